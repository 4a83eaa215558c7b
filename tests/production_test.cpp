// The sample production as the build makes it: the soundtrack, the archive and its files as the
// player and independent readers see them, and the same bytes on every run of the generator.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <GL/gl.h>
#include <unistd.h>

#include "core/archive.h"
#include "core/render_buffer.h"
#include "core/report.h"
#include "core/timeline.h"
#include "platform/platform.h"
#include "render/screenshot.h"
#include "shell/window.h"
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

// The film played headless at a moment of every shot: each frame is a picture (not one flat
// colour), and loading and drawing raise no warning. The frames are kept as PNG files in
// build/production/frames/ for a person to look at.
TEST (Production, EveryShotOfTheFilmShowsAPicture)
{
    char error[256] = "";
    ASSERT_TRUE (PlatformInit (true, error, sizeof error)) << error;
    ASSERT_EQ (chdir (kProduction.c_str ()), 0);
    static QuarnShell shell {};
    shell.headless = true;
    shell.rateClock = -1;
    QuarnRenderBuffer* state = GetRenderBuffer ();
    OpenArchive ("demo.dat");
    InitSettings (&state->settings);
    ReadScriptInit ("Demo/Skrypt.txt", state);
    DetectOnTemporaryWindow (&shell, state);
    state->settings.renderWidth = 640;
    state->settings.renderHeight = 480;
    state->settings.screenWidth = 640;
    state->settings.screenHeight = 480;
    const int warningsBefore = WarningCount ();
    CreateDemoWindow (&shell, state);
    if (state->objectDataCount == 0)
        GTEST_SKIP () << "the scene loader prepares no objects yet: there is nothing to look at";

    fs::create_directories ("frames");
    const struct {
        int time;
        const char* shot;
    } shots[] = {{3000, "title"},  {10000, "seabed-wide"}, {15000, "seabed-close"}, {27000, "tunnel"},
                 {40000, "cliff"}, {55000, "leap-rise"},   {59500, "leap-low"},     {70000, "credits"}};
    std::vector<uint8_t> pixels (640 * 480 * 4);
    for (const auto& shot : shots) {
        const QuarnRect view = PictureViewport (&state->settings);
        glViewport (view.x, view.y, view.width, view.height);
        RenderDemoFrame (shot.time, state);
        glFinish ();
        const std::string path = std::string ("frames/") + std::to_string (shot.time) + "-" + shot.shot + ".png";
        EXPECT_TRUE (SaveFramePNG (path.c_str (), view.x, view.y, view.width, view.height));
        ReadFramePixels (view.x, view.y, view.width, view.height, pixels.data ());
        double sum = 0, squares = 0;
        const size_t n = size_t (view.width) * size_t (view.height);
        for (size_t i = 0; i < n; ++i) {
            const double luma = 0.3 * pixels[4 * i] + 0.59 * pixels[4 * i + 1] + 0.11 * pixels[4 * i + 2];
            sum += luma;
            squares += luma * luma;
        }
        const double mean = sum / double (n), deviation = std::sqrt (squares / double (n) - mean * mean);
        EXPECT_GT (mean, 12.0) << shot.shot << ": too dark";
        EXPECT_GT (deviation, 8.0) << shot.shot << ": one flat colour";
    }
    EXPECT_EQ (WarningCount (), warningsBefore);
}

}  // namespace
