// The object reader's reads: messages naming the chunk path and the byte, names, LWO3's FORM groups.
#include "assets/lwo_reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/report.h"
#include "base/status.h"

// Frames the detail with path, chunk and byte, records it in r.error and throws, so no caller goes
// on with a bad value or needs a check after the call. A detail over 255 characters is cut.
[[noreturn]] void Fail (const ObjectReader& r, uint32_t at, const char* format, ...)
{
    char what[256];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (what, sizeof what, format, arguments);
    va_end (arguments);
    Failf (r.error, 1, "Object %s: chunk %s at byte %u: %s", r.path, r.context, at, what);
    throw ObjectRefusal {};
}

// Builds the same text as Fail but returns, so the caller must carry on with a fallback.
void Warn (const ObjectReader& r, uint32_t at, const char* format, ...)
{
    char what[256];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (what, sizeof what, format, arguments);
    va_end (arguments);
    Warning ("Object %s: chunk %s at byte %u: %s", r.path, r.context, at, what);
}

// Returns the old length, which PopContext needs to undo the push. "POLS" and then "PTCH" gives
// "POLS/PTCH", length 9; an id that does not fit leaves the path as it was.
size_t PushContext (ObjectReader& r, const char id[4])
{
    const size_t length = r.contextLength;
    char* out = r.context + length;
    if (length > 0 && length + 5 < sizeof r.context)
        *out++ = '/';
    if (size_t (out - r.context) + 4 < sizeof r.context) {
        for (int i = 0; i < 4; ++i)
            out[i] = id[i] >= 0x20 && id[i] < 0x7F ? id[i] : '?';
        out[4] = '\0';
        r.contextLength = size_t (out - r.context) + 4;
    }
    return length;
}

void PopContext (ObjectReader& r, size_t length)
{
    r.context[length] = '\0';
    r.contextLength = length;
}

void SetContext (ObjectReader& r, const char* text)
{
    std::snprintf (r.context, sizeof r.context, "%s", text);
    r.contextLength = std::strlen (r.context);
}

double ReadF8 (ObjectReader& r, uint32_t end)
{
    // The high half needs its own statement: the operands of | have no fixed order of evaluation,
    // and the file holds this half first.
    const uint64_t high = ReadU4 (r, end);
    const uint64_t bits = high << 32 | ReadU4 (r, end);
    double value;
    std::memcpy (&value, &bits, 8);
    return value;
}

void ReadName (ObjectReader& r, uint32_t end, char* out, int maxLength, const char* what)
{
    const uint32_t at = r.offset;
    int length = 0;
    for (;;) {
        if (r.offset == end)
            Fail (r, at, "%s has no terminating zero before the end of the chunk", what);
        const char c = char (ReadU1 (r, end));
        if (c == '\0')
            break;
        // Tested after the zero, so a name of exactly maxLength characters passes; out needs one
        // byte more for the zero.
        if (length == maxLength)
            Fail (r, at, "%s is longer than %d characters", what, maxLength);
        out[length++] = c;
    }
    out[length] = '\0';
    // Names fill an even number of bytes, zero included: "wood" takes 5 and skips one, "box" takes
    // 4 and skips none. A pad byte missing at the chunk's end is accepted.
    if ((length + 1) % 2 != 0 && r.offset < end)
        Seek (r, r.offset + 1);
}

void SkipName (ObjectReader& r, uint32_t end, const char* what)
{
    char scratch[kMaxTagName + 1];
    ReadName (r, end, scratch, kMaxTagName, what);
}

void EnterForm (ObjectReader& r, char id[4], uint32_t end)
{
    ReadId (r, id, end);
    if (end - r.offset < 8)
        return;
    const uint32_t at = r.offset;
    char blank[4];
    ReadId (r, blank, end);
    if (!Is (blank, "    ")) {
        // No leading data here: the bytes just read belong to what follows, so they are given
        // back.
        Seek (r, at);
        return;
    }
    const uint32_t size = ReadU4 (r, end);
    if (size > end - r.offset)
        Fail (r, at, "the FORM's leading data of %u bytes runs past the FORM (%u bytes left)", size, end - r.offset);
}

int FindName (const char (*names)[kMaxUVMapName + 1], int count, const char* name)
{
    for (int i = 0; i < count; ++i)
        if (std::strcmp (names[i], name) == 0)
            return i;
    return -1;
}
