// The input as a one-entry archive, for the harnesses.
#include "tests/fuzz/fuzz_support.h"

#include <string>
#include <vector>

#include "base/archive.h"
#include "base/report.h"
#include "tools/writers/archive_writer.h"

// Copies the input into an in-memory archive image with one uncompared entry, then opens that
// image as fuzz.dat. A failed build or open gives false, and its message is dropped.
bool OpenInputAsEntry (const char* name, const uint8_t* data, size_t size)
{
    SetWarningsQuiet (true);
    std::vector<uint8_t> image;
    std::string error;
    if (!BuildArchive ({{name, std::vector<uint8_t> (data, data + size)}}, false, &image, &error))
        return false;
    char message[256];
    return OpenArchiveFromMemory (image.data (), image.size (), "fuzz.dat", message, sizeof message);
}
