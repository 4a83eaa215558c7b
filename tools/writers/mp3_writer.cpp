// The mp3 writer: libmp3lame at a constant bit rate, with the Info tag written back into the first
// frame; and a decoder for checking what was written.
#include "tools/writers/mp3_writer.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstring>

namespace {

// libmp3lame's decoder lags its input by this many samples (the mpglib synthesis delay).
constexpr int kDecoderDelay = 528 + 1;

bool IsMpegRate (int rate)
{
    const int rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    return std::find (std::begin (rates), std::end (rates), rate) != std::end (rates);
}

}  // namespace

bool EncodeMp3 (const Mp3Pcm& pcm, int bitrateKbps, std::vector<uint8_t>* mp3, std::string* error)
{
    if (pcm.channels != 1 && pcm.channels != 2) {
        *error = "mp3: " + std::to_string (pcm.channels) + " channels (1 or 2 expected)";
        return false;
    }
    if (!IsMpegRate (pcm.sampleRate)) {
        *error = "mp3: sample rate " + std::to_string (pcm.sampleRate) + " Hz is not an MPEG rate";
        return false;
    }
    if (pcm.frameCount > 0 && pcm.samples == nullptr) {
        *error = "mp3: no samples given";
        return false;
    }
    lame_global_flags* lame = lame_init ();
    if (lame == nullptr) {
        *error = "mp3: the encoder cannot be created";
        return false;
    }
    lame_set_in_samplerate (lame, pcm.sampleRate);
    lame_set_out_samplerate (lame, pcm.sampleRate);
    lame_set_num_channels (lame, pcm.channels);
    lame_set_mode (lame, pcm.channels == 2 ? JOINT_STEREO : MONO);
    lame_set_brate (lame, bitrateKbps);
    lame_set_VBR (lame, vbr_off);
    lame_set_quality (lame, 5);
    lame_set_bWriteVbrTag (lame, 1);
    if (lame_init_params (lame) < 0) {
        lame_close (lame);
        *error = "mp3: the encoder refuses " + std::to_string (bitrateKbps) + " kbit/s at " +
                 std::to_string (pcm.sampleRate) + " Hz";
        return false;
    }

    mp3->clear ();
    // Worst case per call as libmp3lame documents it: 1.25 × samples + 7200 bytes.
    constexpr size_t kChunk = 8192;
    std::vector<unsigned char> buffer (kChunk * 5 / 4 + 7200);
    for (size_t done = 0; done < pcm.frameCount;) {
        const size_t n = std::min (kChunk, pcm.frameCount - done);
        const int16_t* in = pcm.samples + done * size_t (pcm.channels);
        int written = pcm.channels == 2
                          ? lame_encode_buffer_interleaved (lame, const_cast<short*> (in), int (n), buffer.data (),
                                                            int (buffer.size ()))
                          : lame_encode_buffer (lame, in, in, int (n), buffer.data (), int (buffer.size ()));
        if (written < 0) {
            lame_close (lame);
            *error = "mp3: encoding failed (libmp3lame code " + std::to_string (written) + ")";
            return false;
        }
        mp3->insert (mp3->end (), buffer.data (), buffer.data () + written);
        done += n;
    }
    const int flushed = lame_encode_flush (lame, buffer.data (), int (buffer.size ()));
    if (flushed < 0) {
        lame_close (lame);
        *error = "mp3: flushing the encoder failed";
        return false;
    }
    mp3->insert (mp3->end (), buffer.data (), buffer.data () + flushed);

    // The encoder reserved the first frame for the Info tag; it is known only now.
    const size_t tagSize = lame_get_lametag_frame (lame, buffer.data (), buffer.size ());
    if (tagSize > 0 && tagSize <= mp3->size ())
        std::memcpy (mp3->data (), buffer.data (), tagSize);
    lame_close (lame);
    return true;
}

bool DecodeMp3 (const std::vector<uint8_t>& mp3, std::vector<int16_t>* samples, int* channels, int* sampleRate,
                std::string* error)
{
    hip_t hip = hip_decode_init ();
    if (hip == nullptr) {
        *error = "mp3: the decoder cannot be created";
        return false;
    }
    samples->clear ();
    *channels = 0;
    *sampleRate = 0;
    int delay = -1, padding = -1;
    // hip decodes at most one frame per call into these (1152 samples per channel at most).
    std::vector<short> left (1152 * 4), right (1152 * 4);
    std::vector<unsigned char> input (mp3.begin (), mp3.end ());
    size_t offset = 0;
    // Fed in small pieces, as libmp3lame's own front end does.
    constexpr size_t kFeed = 1024;
    constexpr int kIdleCallsAtEnd = 4;
    int idleCalls = 0;
    for (;;) {
        mp3data_struct info = {};
        int enc_delay = -1, enc_padding = -1;
        unsigned char* in = input.data () + offset;
        const size_t n = std::min (kFeed, input.size () - offset);
        const int got = hip_decode1_headersB (hip, in, n, left.data (), right.data (), &info, &enc_delay, &enc_padding);
        offset += n;
        if (enc_delay >= 0) {
            delay = enc_delay;
            padding = enc_padding;
        }
        if (got < 0) {
            hip_decode_exit (hip);
            *error = "mp3: the stream does not decode";
            return false;
        }
        if (info.header_parsed && *channels == 0) {
            *channels = info.stereo;
            *sampleRate = info.samplerate;
        }
        for (int i = 0; i < got; ++i) {
            samples->push_back (left[size_t (i)]);
            if (*channels == 2)
                samples->push_back (right[size_t (i)]);
        }
        // A call can end a step without output (the Info tag frame, a header) while whole frames are
        // still buffered, so at the end of the input the decoder is called until several calls in a
        // row give nothing.
        if (got > 0)
            idleCalls = 0;
        else if (offset < input.size ())
            continue;
        else if (++idleCalls == kIdleCallsAtEnd)
            break;
    }
    hip_decode_exit (hip);
    if (*channels == 0 || samples->empty ()) {
        *error = "mp3: no frame decodes";
        return false;
    }
    // Trim the encoder's delay and padding when the Info tag tells them.
    if (delay >= 0 && padding >= 0) {
        const size_t skip = size_t (delay + kDecoderDelay) * size_t (*channels);
        const size_t cut = size_t (std::max (0, padding - kDecoderDelay)) * size_t (*channels);
        if (skip + cut <= samples->size ()) {
            samples->erase (samples->end () - std::ptrdiff_t (cut), samples->end ());
            samples->erase (samples->begin (), samples->begin () + std::ptrdiff_t (skip));
        }
    }
    return true;
}
