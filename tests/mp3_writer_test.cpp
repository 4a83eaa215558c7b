// The mp3 writer: what it encodes decodes back to the same length and the same sound.
#include <gtest/gtest.h>

#include <cmath>

#include "tools/writers/mp3_writer.h"

namespace {

// A rising sweep: its correlation with the decoded sound peaks only at lag 0.
std::vector<int16_t> Sweep (size_t frames, int channels)
{
    std::vector<int16_t> pcm (frames * size_t (channels));
    // The phase is 1e-4 i², so the pitch grows as 2e-4 i radians per sample: 0.2 at sample 1000,
    // 1.2 at sample 6000. Each channel gets the same value.
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            pcm[i * size_t (channels) + size_t (c)] = int16_t (9000 * std::sin (1e-4 * double (i) * double (i)));
    return pcm;
}

TEST (Mp3Writer, DecodesToTheLengthEncoded)
{
    struct Case {
        size_t frames;
        int channels;
        int rate;
    };
    // None of these lengths fills whole mp3 frames, which hold 1152 samples per channel at 44100
    // Hz and 576 at 22050 Hz, so the padding has to be cut off again after decoding.
    const Case cases[] = {{1, 2, 44100}, {1000, 1, 44100}, {44100, 2, 44100}, {123457, 2, 44100}, {30000, 1, 22050}};
    for (const Case& c : cases) {
        const std::vector<int16_t> pcm = Sweep (c.frames, c.channels);
        std::vector<uint8_t> mp3;
        std::string error;
        ASSERT_TRUE (EncodeMp3 ({pcm.data (), c.frames, c.channels, c.rate}, 64, &mp3, &error)) << error;
        std::vector<int16_t> decoded;
        int channels = 0, rate = 0;
        ASSERT_TRUE (DecodeMp3 (mp3, &decoded, &channels, &rate, &error)) << error;
        EXPECT_EQ (channels, c.channels);
        EXPECT_EQ (rate, c.rate);
        // Both sizes count samples over the channels together, so 44100 stereo frames must give
        // 88200.
        EXPECT_EQ (decoded.size (), pcm.size ()) << c.frames << " frames";
    }
}

TEST (Mp3Writer, DecodedSoundIsAlignedWithTheInput)
{
    const size_t frames = 20000;
    const std::vector<int16_t> pcm = Sweep (frames, 1);
    std::vector<uint8_t> mp3;
    std::string error;
    ASSERT_TRUE (EncodeMp3 ({pcm.data (), frames, 1, 44100}, 128, &mp3, &error)) << error;
    std::vector<int16_t> decoded;
    int channels = 0, rate = 0;
    ASSERT_TRUE (DecodeMp3 (mp3, &decoded, &channels, &rate, &error)) << error;
    ASSERT_EQ (decoded.size (), frames);
    // 99 lies outside the lags searched, so a search that finds nothing cannot pass. Silence fails
    // too: its sums are all 0, and the first lag, -40, would win.
    int bestLag = 99;
    double best = -1;
    for (int lag = -40; lag <= 40; ++lag) {
        double sum = 0;
        // With lags up to 40 either way the index into the decoded sound stays between 960 and
        // 6039, well inside the 20000 frames asserted above.
        for (size_t i = 1000; i < 6000; ++i)
            sum += double (pcm[i]) * decoded[size_t (std::ptrdiff_t (i) + lag)];
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_EQ (bestLag, 0);
}

TEST (Mp3Writer, RefusesWhatMp3CannotCarry)
{
    const std::vector<int16_t> pcm (100);
    std::vector<uint8_t> mp3;
    std::string error;
    EXPECT_FALSE (EncodeMp3 ({pcm.data (), 50, 3, 44100}, 128, &mp3, &error));
    EXPECT_NE (error.find ("3 channels"), std::string::npos);
    EXPECT_FALSE (EncodeMp3 ({pcm.data (), 50, 2, 44000}, 128, &mp3, &error));
    EXPECT_NE (error.find ("44000"), std::string::npos);
    std::vector<int16_t> decoded;
    int channels = 0, rate = 0;
    // 0x55 is 01010101 in binary, so the bytes hold no run of eleven set bits, which an mp3 frame
    // header starts with.
    EXPECT_FALSE (DecodeMp3 (std::vector<uint8_t> (500, 0x55), &decoded, &channels, &rate, &error));
}

}  // namespace
