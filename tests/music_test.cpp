// The soundtrack: decoded from a copy in memory, played to its end, and the two failure messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "shell/music.h"
#include "tools/writers/mp3_writer.h"

namespace {

namespace fs = std::filesystem;

// A short stereo tone at 44100 Hz.
std::vector<uint8_t> ToneMp3 (double seconds)
{
    // The cast drops any part frame: 1.0 second gives 44100 frames, and so 88200 samples, left and
    // right interleaved with the same value.
    const size_t frames = size_t (seconds * 44100);
    std::vector<int16_t> samples (frames * 2);
    for (size_t i = 0; i < frames; ++i)
        samples[2 * i] = samples[2 * i + 1] = int16_t (8000 * std::sin (2 * M_PI * 440 * double (i) / 44100));
    std::vector<uint8_t> mp3;
    std::string error;
    // EXPECT rather than ASSERT, since a fatal assertion returns without a value and cannot stand
    // in a function that returns a vector.
    EXPECT_TRUE (EncodeMp3 ({samples.data (), frames, 2, 44100}, kMp3DefaultBitrate, &mp3, &error)) << error;
    return mp3;
}

class MusicTest : public testing::Test {
protected:
    // The process id keeps test programs running at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path () / ("quarn-music-test-" + std::to_string (getpid ()));
    // Read when the fixture is constructed, before SetUp changes the directory, so TearDown can go
    // back.
    fs::path previous = fs::current_path ();
    void SetUp () override
    {
        fs::create_directories (folder);
        // The tests pass the bare name demo.dat, so the folder that holds the music must be the
        // current one.
        fs::current_path (folder);
    }
    void TearDown () override
    {
        // Runs after every test, even one that never called MusicInit or has already called
        // MusicFree, so MusicFree must bear both.
        MusicFree ();
        // Step out of the folder before it is deleted.
        fs::current_path (previous);
        fs::remove_all (folder);
    }
    void WriteMusic (const std::vector<uint8_t>& bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // MusicInit looks. An empty vector still creates a file.
        std::ofstream (folder / "Ondrel.mp3", std::ios::binary)
            .write (reinterpret_cast<const char*> (bytes.data ()), std::streamsize (bytes.size ()));
    }
};

TEST_F (MusicTest, StreamFromMemoryDecodesAndPlaysToItsEnd)
{
    const std::vector<uint8_t> mp3 = ToneMp3 (0.3);
    WriteMusic (mp3);
    testing::internal::CaptureStderr ();
    MusicInit ("demo.dat", false);
    EXPECT_EQ (testing::internal::GetCapturedStderr (), "");
    EXPECT_FALSE (MusicPlaying ());
    MusicStart ();
    EXPECT_TRUE (MusicPlaying ());
    // A 0.3 second tone ends long before this; the limit keeps a stuck stream from hanging the
    // run.
    const auto deadline = std::chrono::steady_clock::now () + std::chrono::seconds (10);
    while (MusicPlaying () && std::chrono::steady_clock::now () < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_FALSE (MusicPlaying ()) << "the stream did not end";
}

TEST_F (MusicTest, DecoderSeesTheWholeLength)
{
    const std::vector<uint8_t> mp3 = ToneMp3 (1.0);
    char error[256] = "";
    ASSERT_TRUE (PlatformAudioOpen (true, error, sizeof error)) << error;
    PlatformAudioStream* stream = PlatformAudioLoad (mp3.data (), mp3.size (), error, sizeof error);
    ASSERT_NE (stream, nullptr) << error;
    // MP3 holds whole frames of 1152 samples, so 44100 need at least 39, about 1.019 seconds: the
    // length cannot match exactly.
    EXPECT_NEAR (PlatformAudioDuration (stream), 1.0, 0.05);
    PlatformAudioFree (stream);
    PlatformAudioClose ();
}

TEST_F (MusicTest, FailuresTellAndThePlayerGoesOnWithoutMusic)
{
    struct Case {
        const char* what;
        // Tells a missing file from an empty one, as both cases have no bytes.
        bool write;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", false, {}, "warning: Brak pilku muzycznego.\nOndrel.mp3 not found beside demo.dat: playing without music\n"},
        {"empty", true, {}, "Ondrel.mp3 is empty: playing without music"},
        {"not music", true, std::vector<uint8_t> (4096, 0x1A), "Ondrel.mp3 is not music the decoder can play ("},
    };
    for (const Case& c : cases) {
        // Clears the file of the case before; removing one that isn't there is no error.
        fs::remove (folder / "Ondrel.mp3");
        if (c.write)
            WriteMusic (c.bytes);
        testing::internal::CaptureStderr ();
        MusicInit ("demo.dat", false);
        // Starting after a failed load must leave the player silent, not stop the program.
        MusicStart ();
        const std::string out = testing::internal::GetCapturedStderr ();
        EXPECT_NE (out.find (c.reason), std::string::npos) << c.what << ": " << out;
        EXPECT_NE (out.find ("warning: Brak pilku muzycznego."), std::string::npos) << c.what << ": " << out;
        EXPECT_FALSE (MusicPlaying ()) << c.what;
        MusicFree ();
    }
}

TEST_F (MusicTest, NoMusicChosenTellsNothing)
{
    testing::internal::CaptureStderr ();
    // No file was written, which with false gives the "missing" warning above; true must silence
    // it.
    MusicInit ("demo.dat", true);
    EXPECT_EQ (testing::internal::GetCapturedStderr (), "");
    EXPECT_FALSE (MusicPlaying ());
}

}  // namespace
