// Opening the archive beside its floor: the same file read and inflated by zlib's uncompress alone.
// The archive is the sample production (QUARN_DEMO names another); run from the build folder.
// OpenArchive / ReadAndUncompress is the share of the floor the layer reaches (1.0 = the floor).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/archive.h"

namespace {

std::string ArchivePath ()
{
    const char* path = std::getenv ("QUARN_DEMO");
    return path != nullptr ? path : "production/demo.dat";
}

// The whole file in one read; empty when it cannot be read.
std::string ReadWhole (const std::string& path)
{
    std::string bytes;
    const int fd = open (path.c_str (), O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat (fd, &info) != 0) {
        if (fd >= 0)
            close (fd);
        return bytes;
    }
    bytes.resize (size_t (info.st_size));
    size_t got = 0;
    while (got < bytes.size ()) {
        const ssize_t n = read (fd, bytes.data () + got, bytes.size () - got);
        if (n <= 0)
            break;
        got += size_t (n);
    }
    close (fd);
    bytes.resize (got);
    return bytes;
}

bool IsCompressed (const std::string& bytes)
{
    return bytes.size () > 5 && bytes[0] == 'c';
}

uint32_t InflatedLength (const std::string& bytes)
{
    uint32_t length;
    std::memcpy (&length, bytes.data () + 1, 4);
    return length;
}

// The layer: read, inflate, build the directory, release.
void OpenArchive (benchmark::State& state)
{
    const std::string path = ArchivePath ();
    char error[256];
    for (auto _ : state) {
        if (!TryOpenArchive (path.c_str (), error, sizeof error)) {
            state.SkipWithError (error);
            break;
        }
        benchmark::DoNotOptimize (ArchiveEntryCount ());
        CloseArchive ("");
    }
}

// The floor: one read of the whole file and uncompress into a block that is not cleared first.
void ReadAndUncompress (benchmark::State& state)
{
    const std::string path = ArchivePath ();
    const std::string probe = ReadWhole (path);
    if (!IsCompressed (probe)) {
        state.SkipWithError ("the archive is missing or stored, not compressed");
        return;
    }
    for (auto _ : state) {
        const std::string bytes = ReadWhole (path);
        const uint32_t length = InflatedLength (bytes);
        std::unique_ptr<uint8_t[]> body (new uint8_t[length]);
        uLongf inflated = length;
        if (uncompress (body.get (), &inflated, reinterpret_cast<const Bytef*> (bytes.data ()) + 5, uLong (bytes.size () - 5)) != Z_OK) {
            state.SkipWithError ("uncompress refused the archive");
            break;
        }
        benchmark::DoNotOptimize (body.get ());
    }
}

// uncompress alone, the file already in memory: what inflating costs without any reading.
void Uncompress (benchmark::State& state)
{
    const std::string bytes = ReadWhole (ArchivePath ());
    if (!IsCompressed (bytes)) {
        state.SkipWithError ("the archive is missing or stored, not compressed");
        return;
    }
    const uint32_t length = InflatedLength (bytes);
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> body (new uint8_t[length]);
        uLongf inflated = length;
        uncompress (body.get (), &inflated, reinterpret_cast<const Bytef*> (bytes.data ()) + 5, uLong (bytes.size () - 5));
        benchmark::DoNotOptimize (body.get ());
    }
}

}  // namespace

BENCHMARK (OpenArchive)->Unit (benchmark::kMillisecond);
BENCHMARK (ReadAndUncompress)->Unit (benchmark::kMillisecond);
BENCHMARK (Uncompress)->Unit (benchmark::kMillisecond);
