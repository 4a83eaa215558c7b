// Image descriptions: the file names of an image's frames.
#include "assets/image.h"

#include <cstdio>

bool ImageFrameFileName (const QuarnSimpleImage* image, int frame, char* out, int size)
{
    int length;
    if (image->digitCount == 0)
        length = std::snprintf (out, size_t (size), "%s", image->name);
    else if (image->digitCount >= 1 && image->digitCount <= 3)
        length = std::snprintf (out, size_t (size), "%s%.*d%s", image->name, image->digitCount, frame, image->suffix);
    else
        return false;
    // snprintf returns the length the whole name needs, without its terminator, so a length equal
    // to size already means a cut name; a negative one is a formatting error.
    return length >= 0 && length < size;
}
