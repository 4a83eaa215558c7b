// Encodes 16-bit PCM into an mp3 stream with libmp3lame (the sample soundtrack, small test mp3s).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Mp3Pcm {
    const int16_t* samples;               // interleaved frames: left, right, left, ... for two channels
    size_t frameCount;                    // samples per channel
    int channels;                         // 1 or 2
    int sampleRate;                       // Hz, one of the MPEG-1/2/2.5 rates (44100, 22050, ...)
};

// Constant bit rate in kbit/s; the stream carries an "Info" tag frame with the encoder delay and
// padding, so decoders that honour it give back exactly frameCount samples per channel.
constexpr int kMp3DefaultBitrate = 128;

// Encodes the whole input. False with a message when the input or the encoder set-up is refused.
bool EncodeMp3 (const Mp3Pcm& pcm, int bitrateKbps, std::vector<uint8_t>* mp3, std::string* error);

// Decodes an mp3 stream back to interleaved 16-bit PCM with libmp3lame's decoder (tests use it to
// check lengths and content). False when no frame decodes.
bool DecodeMp3 (const std::vector<uint8_t>& mp3, std::vector<int16_t>* samples, int* channels, int* sampleRate,
                std::string* error);
