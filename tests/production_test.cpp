// The sample production as the build makes it: the soundtrack, the archive and its files as the
// player and independent readers see them, and the same bytes on every run of the generator.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/writers/mp3_writer.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProduction = fs::path (QUARN_BINARY_DIR) / "production";

std::vector<uint8_t> ReadBytes (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::vector<uint8_t> (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

// Runs a command; its standard output and error together, and its exit status.
std::string RunCommand (const std::string& command, int* status)
{
    std::string output;
    FILE* pipe = popen ((command + " 2>&1").c_str (), "r");
    if (pipe == nullptr) {
        *status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread (buffer, 1, sizeof buffer, pipe)) > 0)
        output.append (buffer, n);
    const int code = pclose (pipe);
    *status = WIFEXITED (code) ? WEXITSTATUS (code) : -1;
    return output;
}

std::string Tool (const std::string& arguments, int* status)
{
    return RunCommand ((fs::path (QUARN_BINARY_DIR) / "quarn-tool").string () + " " + arguments, status);
}

TEST (Production, SoundtrackDecodesToTheFilmsLength)
{
    const std::vector<uint8_t> mp3 = ReadBytes (kProduction / "Ondrel.mp3");
    ASSERT_FALSE (mp3.empty ());
    // The player holds the file in a buffer of this size.
    EXPECT_LT (mp3.size (), 2300000u);
    std::vector<int16_t> pcm;
    int channels = 0, rate = 0;
    std::string error;
    ASSERT_TRUE (DecodeMp3 (mp3, &pcm, &channels, &rate, &error)) << error;
    EXPECT_EQ (channels, 2);
    EXPECT_EQ (rate, 44100);
    EXPECT_EQ (pcm.size () / 2, 80u * 44100u);
    // Not silence: some of every few seconds is loud.
    for (size_t second = 0; second + 4 < 80; second += 4) {
        int peak = 0;
        for (size_t i = second * 44100 * 2; i < (second + 4) * 44100 * 2; ++i)
            peak = std::max (peak, std::abs (int (pcm[i])));
        EXPECT_GT (peak, 3000) << "seconds " << second << " to " << second + 4;
    }
}

TEST (Production, ArchiveListsWithoutWarnings)
{
    int status = 0;
    const std::string listing = Tool ("list " + (kProduction / "demo.dat").string (), &status);
    EXPECT_EQ (status, 0) << listing;
    EXPECT_EQ (listing.find ("warning"), std::string::npos) << listing;
    for (const char* name : {"Demo/Skrypt.txt", "Demo/glow_h.fp", "Demo/glow_v.fp"})
        EXPECT_NE (listing.find (std::string (" ") + name + "\n"), std::string::npos) << name;
}

TEST (Production, GeneratorWritesTheSameBytesEveryRun)
{
    const fs::path again = fs::temp_directory_path () / ("quarn-production-again-" + std::to_string (getpid ()));
    fs::remove_all (again);
    int status = 0;
    const std::string output =
        RunCommand ((fs::path (QUARN_BINARY_DIR) / "make-production").string () + " " + (again / "data").string () + " " +
                 (again / "Ondrel.mp3").string (),
             &status);
    ASSERT_EQ (status, 0) << output;
    EXPECT_EQ (ReadBytes (again / "Ondrel.mp3"), ReadBytes (kProduction / "Ondrel.mp3"));
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator (kProduction / "data")) {
        if (!entry.is_regular_file ())
            continue;
        ++files;
        const fs::path relative = fs::relative (entry.path (), kProduction / "data");
        EXPECT_EQ (ReadBytes (again / "data" / relative), ReadBytes (entry.path ())) << relative;
    }
    EXPECT_GT (files, 0u);
    fs::remove_all (again);
}

}  // namespace
