// The archive reader on arbitrary archive images: directory, then the file operations on each entry.
#include <cstdint>
#include <cstdio>

#include "base/archive.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    char error[512];
    if (!OpenArchiveFromMemory (data, size, "fuzz.dat", error, sizeof error)) {
        if (error[0] == 0)
            __builtin_trap ();  // a refusal says what is wrong
        return 0;
    }
    for (int i = 0; i < ArchiveEntryCount (); ++i) {
        ArchiveFile* file = ArchiveEntry (i);
        if (FileFind (file->name) != file && FileFind (file->name) == nullptr)
            __builtin_trap ();  // a listed name must be found
        char token[128];
        int value;
        FileScan (file, "%127s", token);
        FileScan (file, "%d", &value);
        FileSeek (file, -3, 1);
        uint8_t block[16];
        FileRead (block, 4, 4, file);
        FileSeek (file, 1, 2);
        FileRead (block, 1, sizeof block, file);
        FileRewind (file);
    }
    CloseArchive (nullptr);
    return 0;
}
