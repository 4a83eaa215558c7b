// The note a video part carries for the join: built by the player, read by the join (both link it).
#include <cstdio>

#include "shell/video_writer.h"

void PartNote (char* text, size_t size, int32_t part, int32_t parts, int64_t first, int64_t count, int64_t total)
{
    std::snprintf (text, size, "quarn part %d/%d frames %lld+%lld of %lld", part, parts, static_cast<long long> (first),
                   static_cast<long long> (count), static_cast<long long> (total));
}

bool ReadPartNote (const char* text, int32_t* part, int32_t* parts, int64_t* first, int64_t* count, int64_t* total)
{
    long long f = 0, c = 0, t = 0;
    int k = 0, n = 0, end = 0;
    if (text == nullptr || std::sscanf (text, "quarn part %d/%d frames %lld+%lld of %lld%n", &k, &n, &f, &c, &t, &end) != 5 ||
        text[end] != 0)
        return false;
    if (n < 1 || k < 0 || k >= n || f < 0 || c < 1 || t < 1 || f > t - c)
        return false;
    *part = k, *parts = n, *first = f, *count = c, *total = t;
    return true;
}
