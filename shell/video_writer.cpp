// The capture's video file: H.264 through libavcodec, the mp3 remuxed from memory by libavformat.
#include "shell/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/output_file.h"

// The soundtrack's bytes as libavformat reads them: a view of memory with a position.
struct QuarnMemoryReader {
    // Borrowed from the settings, not copied: the soundtrack has to stay in memory until the
    // writer is closed.
    const uint8_t* bytes;
    size_t length;
    // Stays within 0 … length; the read and seek callbacks both keep to this, so length - position
    // cannot wrap around.
    size_t position;
};

struct QuarnVideoWriter {
    QuarnVideoSettings settings;          // its path is the writer's own copy, below
    char path[kOutputPathLength];
    QuarnOutputFile file;                 // the temporary file the container is written into
    AVIOContext* fileIO;                  // libavformat's writer over it
    AVFormatContext* output;
    AVStream* videoStream;
    AVCodecContext* encoder;
    SwsContext* scaler;
    AVFrame* frame;                       // the encoder's YUV picture, reused for every frame
    AVPacket* packet;                     // the encoder's output, reused
    // Also the time stamp of the next frame, and, once a frame is sent, the video's length in
    // frames up to which sound is written.
    int64_t frames;                       // frames given to the encoder
    // The soundtrack: its reader, the input stream, its copy in the file and the next packet.
    QuarnMemoryReader memory;
    AVIOContext* audioIO;
    AVFormatContext* audioInput;
    AVStream* audioIn;
    AVStream* audioOut;
    AVPacket* audioPacket;
    bool audioPending;                    // audioPacket holds the next packet, not yet written
    int64_t audioFirst;                   // the input's first time stamp (input time base)
    int64_t audioSkip;                    // audioStartMs in the input time base
    // Tells CloseVideoWriter whether a trailer may be written; a trailer needs a header before it.
    bool headerWritten;
};

namespace {

constexpr int kAudioBufferBytes = 32768;  // libavformat's read buffer over the soundtrack
constexpr int kFileBufferBytes = 1 << 16;  // libavformat's write buffer over the file
// An mp3 frame may take part of its data from the frames before it (the bit reservoir): a capture
// that starts inside the music keeps this many packets before the one that holds its start, to be
// decoded and cut away by the container's edit list.
constexpr int kAudioPrerollPackets = 2;

int ReadMemory (void* opaque, uint8_t* buffer, int size)
{
    QuarnMemoryReader* memory = static_cast<QuarnMemoryReader*> (opaque);
    const size_t left = memory->length - memory->position;
    // The end has to be reported as AVERROR_EOF; libavformat does not take 0 bytes as the end.
    if (left == 0)
        return AVERROR_EOF;
    // A request larger than the rest gets a short read: with 100 bytes left, a read of 32768
    // returns 100.
    const size_t n = size_t (size) < left ? size_t (size) : left;
    std::memcpy (buffer, memory->bytes + memory->position, n);
    memory->position += n;
    return int (n);
}

int64_t SeekMemory (void* opaque, int64_t offset, int whence)
{
    QuarnMemoryReader* memory = static_cast<QuarnMemoryReader*> (opaque);
    // libavformat asks for the total size this way; the position must not move.
    if ((whence & AVSEEK_SIZE) != 0)
        return int64_t (memory->length);
    int64_t target = offset;
    // AVSEEK_FORCE is a hint that may be combined with the origin, so it is masked off before the
    // comparison.
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: target += int64_t (memory->position); break;
    case SEEK_END: target += int64_t (memory->length); break;
    default: return AVERROR (EINVAL);
    }
    // A target equal to the length is allowed, and the next read then reports the end. A refused
    // seek leaves the position as it was.
    if (target < 0 || target > int64_t (memory->length))
        return AVERROR (EINVAL);
    memory->position = size_t (target);
    return target;
}

// libavformat's writer over an output file's descriptor (the opaque pointer is the QuarnOutputFile).
int WriteFile (void* opaque, uint8_t* buffer, int size)
{
    const QuarnOutputFile* file = static_cast<const QuarnOutputFile*> (opaque);
    int done = 0;
    while (done < size) {
        const ssize_t n = write (file->fd, buffer + done, size_t (size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return AVERROR (n < 0 ? errno : ENOSPC);
        done += int (n);
    }
    return size;
}

int64_t SeekFile (void* opaque, int64_t offset, int whence)
{
    const QuarnOutputFile* file = static_cast<const QuarnOutputFile*> (opaque);
    if ((whence & AVSEEK_SIZE) != 0) {
        struct stat info {};
        return fstat (file->fd, &info) != 0 ? AVERROR (errno) : int64_t (info.st_size);
    }
    const off_t at = lseek (file->fd, off_t (offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR (errno) : int64_t (at);
}

// The container goes into a new file beside the name, through our own writer: libavformat's
// would open the name itself, following a link or cutting an old file short. *io is freed with
// FreeFileWriter.
bool AttachOutputFile (AVFormatContext* output, QuarnOutputFile* file, AVIOContext** io)
{
    uint8_t* buffer = static_cast<uint8_t*> (av_malloc (kFileBufferBytes));
    *io = buffer != nullptr ? avio_alloc_context (buffer, kFileBufferBytes, 1, file, nullptr, WriteFile, SeekFile) : nullptr;
    if (*io == nullptr) {
        av_free (buffer);
        return false;
    }
    output->pb = *io;
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

void FreeFileWriter (AVIOContext** io)
{
    if (*io != nullptr) {
        av_freep (&(*io)->buffer);
        avio_context_free (io);
    }
}

// "FILE: what (FFmpeg's words)"; always false, for returning.
bool Fail (const QuarnVideoWriter* writer, char* error, size_t errorSize, const char* what, int code = 0)
{
    // Stays empty unless FFmpeg gave a negative code, so the message then ends after "what",
    // without brackets.
    char reason[AV_ERROR_MAX_STRING_SIZE] = "";
    if (code < 0)
        av_strerror (code, reason, sizeof reason);
    std::snprintf (error, errorSize, "%s: %s%s%s%s", writer->settings.path, what, code < 0 ? " (" : "", reason,
                   code < 0 ? ")" : "");
    return false;
}

void FreeWriter (QuarnVideoWriter* writer)
{
    av_packet_free (&writer->audioPacket);
    avformat_close_input (&writer->audioInput);
    if (writer->audioIO != nullptr) {
        av_freep (&writer->audioIO->buffer);
        avio_context_free (&writer->audioIO);
    }
    av_packet_free (&writer->packet);
    av_frame_free (&writer->frame);
    sws_freeContext (writer->scaler);
    avcodec_free_context (&writer->encoder);
    if (writer->output != nullptr) {
        writer->output->pb = nullptr;
        avformat_free_context (writer->output);
    }
    FreeFileWriter (&writer->fileIO);
    AbandonOutputFile (&writer->file);
    delete writer;
}

// The soundtrack's input over memory and its stream in the file, copied without decoding.
bool OpenSoundtrack (QuarnVideoWriter* writer, char* error, size_t errorSize)
{
    writer->memory = {writer->settings.mp3, writer->settings.mp3Length, 0};
    uint8_t* buffer = static_cast<uint8_t*> (av_malloc (kAudioBufferBytes));
    if (buffer == nullptr)
        return Fail (writer, error, errorSize, "no memory for the soundtrack's reader");
    // The 0 and the null callback make the context read-only; the seek callback lets the demuxer
    // move about in the data.
    writer->audioIO = avio_alloc_context (buffer, kAudioBufferBytes, 0, &writer->memory, ReadMemory, nullptr, SeekMemory);
    if (writer->audioIO == nullptr) {
        // No context owns the buffer yet, so it is freed here; from the next line on FreeWriter
        // does it.
        av_free (buffer);
        return Fail (writer, error, errorSize, "no memory for the soundtrack's reader");
    }
    writer->audioInput = avformat_alloc_context ();
    if (writer->audioInput == nullptr)
        return Fail (writer, error, errorSize, "no memory for the soundtrack's reader");
    writer->audioInput->pb = writer->audioIO;
    // With pb already set, no file name is needed. On failure FFmpeg frees the context and nulls
    // the pointer, so FreeWriter does not free it twice.
    int code = avformat_open_input (&writer->audioInput, nullptr, av_find_input_format ("mp3"), nullptr);
    if (code < 0)
        return Fail (writer, error, errorSize, "the soundtrack is not an mp3 stream", code);
    code = avformat_find_stream_info (writer->audioInput, nullptr);
    if (code < 0)
        return Fail (writer, error, errorSize, "the soundtrack's mp3 stream cannot be read", code);
    // An mp3 with a cover picture has a further stream for it, so the audio is picked by codec; if
    // several match, the last is used.
    for (unsigned i = 0; i < writer->audioInput->nb_streams; ++i)
        if (writer->audioInput->streams[i]->codecpar->codec_id == AV_CODEC_ID_MP3)
            writer->audioIn = writer->audioInput->streams[i];
    if (writer->audioIn == nullptr)
        return Fail (writer, error, errorSize, "the soundtrack holds no mp3 audio");
    writer->audioOut = avformat_new_stream (writer->output, nullptr);
    if (writer->audioOut == nullptr)
        return Fail (writer, error, errorSize, "no memory for the audio track");
    code = avcodec_parameters_copy (writer->audioOut->codecpar, writer->audioIn->codecpar);
    if (code < 0)
        return Fail (writer, error, errorSize, "the audio track cannot take the mp3's parameters", code);
    writer->audioOut->codecpar->codec_tag = 0;  // the container picks its own tag for mp3
    // A wish rather than a fixed value: writing the header may change it, which is why packets are
    // rescaled to it later.
    writer->audioOut->time_base = writer->audioIn->time_base;
    writer->audioFirst = writer->audioIn->start_time != AV_NOPTS_VALUE ? writer->audioIn->start_time : 0;
    // Milliseconds become ticks of the input: with a time base of 1/14112000, for example, 1500 ms
    // are 21168000 ticks.
    writer->audioSkip = av_rescale_q (writer->settings.audioStartMs, AVRational {1, 1000}, writer->audioIn->time_base);
    writer->audioPacket = av_packet_alloc ();
    if (writer->audioPacket == nullptr)
        return Fail (writer, error, errorSize, "no memory for the audio packets");
    return true;
}

// Takes the soundtrack's next packet into audioPacket; false at its end.
bool ReadSoundtrack (QuarnVideoWriter* writer)
{
    for (;;) {
        // Any negative code, not just the end of the data, finishes the soundtrack.
        if (av_read_frame (writer->audioInput, writer->audioPacket) < 0)
            return false;
        if (writer->audioPacket->stream_index == writer->audioIn->index)
            return true;
        // A packet of another stream is released before the next read reuses the same AVPacket.
        av_packet_unref (writer->audioPacket);
    }
}

// Writes the soundtrack's packets that start before frames / fps seconds of the video. Packets that
// end before the capture's start are left out, but for the preroll; the one that holds the start
// keeps its place across time 0, so the sound at the first frame is the music at the capture's start.
bool WriteSoundtrackUntil (QuarnVideoWriter* writer, int64_t frames, char* error, size_t errorSize)
{
    if (writer->audioIn == nullptr)
        return true;
    const AVRational frameBase {1, writer->settings.fps};
    for (;;) {
        // A packet read by an earlier call but lying beyond its limit is still waiting here;
        // reading again would lose it.
        if (!writer->audioPending) {
            if (!ReadSoundtrack (writer))
                return true;
            writer->audioPending = true;
        }
        AVPacket* packet = writer->audioPacket;
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // Ticks relative to the capture's start: negative for sound that begins before it.
        const int64_t at = pts - writer->audioFirst - writer->audioSkip;
        // With packets of 24 ms and the capture starting 10 ms into one, that packet is at -10 and
        // those before it at -34, -58 and -82. Adding 72 leaves -58 at 14, so it is kept, and -82
        // at -10, so it is dropped: two packets of preroll.
        if (pts == AV_NOPTS_VALUE || at + packet->duration * (1 + kAudioPrerollPackets) <= 0) {
            av_packet_unref (packet);
            writer->audioPending = false;
            continue;
        }
        // At 50 fps the first frame sets the limit at 20 ms: packets at -10 and 14 are written,
        // while the one at 38 stays pending for a later call.
        if (av_compare_ts (at, writer->audioIn->time_base, frames, frameBase) >= 0)
            return true;
        // Mp3 packets are stored in playing order, so both time stamps are the same.
        packet->pts = packet->dts = at;
        // The byte position belonged to the input and means nothing in the new file; -1 stands for
        // unknown.
        packet->pos = -1;
        av_packet_rescale_ts (packet, writer->audioIn->time_base, writer->audioOut->time_base);
        packet->stream_index = writer->audioOut->index;
        // Cleared before the write, because av_interleaved_write_frame takes over the packet's
        // data even when it fails.
        writer->audioPending = false;
        const int code = av_interleaved_write_frame (writer->output, packet);
        if (code < 0)
            return Fail (writer, error, errorSize, "the audio track cannot be written", code);
    }
}

// Sends a frame (nullptr: the end) and writes every packet the encoder gives back.
bool Encode (QuarnVideoWriter* writer, const AVFrame* frame, char* error, size_t errorSize)
{
    int code = avcodec_send_frame (writer->encoder, frame);
    if (code < 0)
        return Fail (writer, error, errorSize, "the H.264 encoder refused a frame", code);
    for (;;) {
        code = avcodec_receive_packet (writer->encoder, writer->packet);
        // EAGAIN means the encoder wants more input, EOF that it is drained; both end the call
        // normally. The encoder may hold frames back, so one frame in can give no packet or
        // several.
        if (code == AVERROR (EAGAIN) || code == AVERROR_EOF)
            return true;
        if (code < 0)
            return Fail (writer, error, errorSize, "the H.264 encoder failed", code);
        // The encoder counts in frames, the stream in the container's ticks: with 50 fps and a
        // stream time base of 1/12800, frame 3 becomes 768.
        av_packet_rescale_ts (writer->packet, writer->encoder->time_base, writer->videoStream->time_base);
        writer->packet->stream_index = writer->videoStream->index;
        code = av_interleaved_write_frame (writer->output, writer->packet);
        if (code < 0)
            return Fail (writer, error, errorSize, "the video track cannot be written", code);
    }
}

bool OpenVideo (QuarnVideoWriter* writer, char* error, size_t errorSize)
{
    const QuarnVideoSettings& s = writer->settings;
    if (s.width <= 0 || s.height <= 0 || s.width % 2 != 0 || s.height % 2 != 0) {
        std::snprintf (error, errorSize, "%s: a video needs an even width and height, not %d x %d (choose another --mode)",
                       s.path, s.width, s.height);
        return false;
    }
    const char* container = VideoContainerOf (s.path);
    if (container == nullptr) {
        std::snprintf (error, errorSize, "%s: not a video name (.mp4, .mkv or .mov)", s.path);
        return false;
    }
    int code = avformat_alloc_output_context2 (&writer->output, nullptr, container, s.path);
    if (writer->output == nullptr)
        return Fail (writer, error, errorSize, "no container for the video", code);
    const AVCodec* codec = avcodec_find_encoder_by_name ("libx264");
    if (codec == nullptr)
        codec = avcodec_find_encoder (AV_CODEC_ID_H264);
    if (codec == nullptr)
        return Fail (writer, error, errorSize, "this FFmpeg has no H.264 encoder");
    writer->videoStream = avformat_new_stream (writer->output, nullptr);
    writer->encoder = avcodec_alloc_context3 (codec);
    writer->frame = av_frame_alloc ();
    writer->packet = av_packet_alloc ();
    if (writer->videoStream == nullptr || writer->encoder == nullptr || writer->frame == nullptr || writer->packet == nullptr)
        return Fail (writer, error, errorSize, "no memory for the video encoder");
    AVCodecContext* encoder = writer->encoder;
    encoder->width = s.width;
    encoder->height = s.height;
    encoder->time_base = AVRational {1, s.fps};
    encoder->framerate = AVRational {s.fps, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // The scaler converts with the standard-definition matrix into the limited range: say so.
    encoder->colorspace = AVCOL_SPC_SMPTE170M;
    encoder->color_range = AVCOL_RANGE_MPEG;
    if ((writer->output->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    char crf[16];
    std::snprintf (crf, sizeof crf, "%d", s.crf);
    av_opt_set (encoder->priv_data, "crf", crf, 0);
    encoder->thread_count = s.threads > 0 ? s.threads : 0;
    code = avcodec_open2 (encoder, codec, nullptr);
    if (code < 0)
        return Fail (writer, error, errorSize, "the H.264 encoder cannot be opened", code);
    code = avcodec_parameters_from_context (writer->videoStream->codecpar, encoder);
    if (code < 0)
        return Fail (writer, error, errorSize, "the video track cannot take the encoder's parameters", code);
    writer->videoStream->time_base = encoder->time_base;
    writer->videoStream->avg_frame_rate = encoder->framerate;

    writer->frame->format = encoder->pix_fmt;
    writer->frame->width = s.width;
    writer->frame->height = s.height;
    code = av_frame_get_buffer (writer->frame, 0);
    if (code < 0)
        return Fail (writer, error, errorSize, "no memory for the video frame", code);
    writer->scaler = sws_getContext (s.width, s.height, AV_PIX_FMT_RGBA, s.width, s.height, AV_PIX_FMT_YUV420P,
                                     SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (writer->scaler == nullptr)
        return Fail (writer, error, errorSize, "no colour converter from RGBA to YUV 4:2:0");
    return true;
}

}  // namespace

QuarnVideoWriter* OpenVideoWriter (const QuarnVideoSettings* settings, char* error, size_t errorSize)
{
    QuarnVideoWriter* writer = new QuarnVideoWriter {};
    writer->settings = *settings;
    writer->file.fd = -1;
    av_log_set_level (AV_LOG_ERROR);
    // The file's name stays with the writer, for its messages, while the caller's may go.
    bool ok = std::snprintf (writer->path, sizeof writer->path, "%s", settings->path) < int (sizeof writer->path);
    writer->settings.path = writer->path;
    if (!ok)
        std::snprintf (error, errorSize, "%.200s...: the name is too long", settings->path);
    ok = ok && OpenVideo (writer, error, errorSize);
    if (ok && settings->mp3 != nullptr && settings->mp3Length > 0)
        ok = OpenSoundtrack (writer, error, errorSize);
    if (ok)
        ok = BeginOutputFile (&writer->file, writer->path, settings->replace, error, errorSize);
    if (ok && !AttachOutputFile (writer->output, &writer->file, &writer->fileIO))
        ok = Fail (writer, error, errorSize, "no memory for the file's writer");
    if (ok && settings->part != nullptr)
        av_dict_set (&writer->output->metadata, "comment", settings->part, 0);
    if (ok) {
        const int code = avformat_write_header (writer->output, nullptr);
        if (code < 0)
            ok = Fail (writer, error, errorSize, "the container's header cannot be written", code);
        writer->headerWritten = code >= 0;
    }
    if (!ok) {
        FreeWriter (writer);
        return nullptr;
    }
    return writer;
}

bool WriteVideoFrame (QuarnVideoWriter* writer, const uint8_t* rgba, char* error, size_t errorSize)
{
    // The encoder may still hold a reference to the previous picture; this gives the frame a
    // buffer of its own instead of overwriting that one.
    const int code = av_frame_make_writable (writer->frame);
    if (code < 0)
        return Fail (writer, error, errorSize, "no memory for the video frame", code);
    // The rows come bottom first: start at the last one and walk up.
    const int stride = writer->settings.width * 4;
    // For 640 x 480 a row has 2560 bytes, so reading starts at 479 * 2560 = 1226240 and each step
    // goes back by 2560.
    const uint8_t* source[1] = {rgba + size_t (writer->settings.height - 1) * size_t (stride)};
    const int strides[1] = {-stride};
    sws_scale (writer->scaler, source, strides, 0, writer->settings.height, writer->frame->data, writer->frame->linesize);
    // The first frame gets 0 and the count becomes 1, so the soundtrack below is written up to the
    // end of this frame.
    writer->frame->pts = writer->frames++;
    return Encode (writer, writer->frame, error, errorSize) &&
           WriteSoundtrackUntil (writer, writer->frames, error, errorSize);
}

bool CloseVideoWriter (QuarnVideoWriter* writer, char* error, size_t errorSize)
{
    if (writer == nullptr)
        return true;
    const int64_t soundFrames =
        writer->settings.soundFrames > writer->frames ? writer->settings.soundFrames : writer->frames;
    bool ok = writer->headerWritten && Encode (writer, nullptr, error, errorSize) &&
              WriteSoundtrackUntil (writer, soundFrames, error, errorSize);
    if (writer->headerWritten) {
        const int code = av_write_trailer (writer->output);
        if (ok && code < 0)
            ok = Fail (writer, error, errorSize, "the container cannot be finished", code);
    }
    if (writer->fileIO != nullptr)
        avio_flush (writer->fileIO);
    if (ok && writer->fileIO != nullptr && writer->fileIO->error < 0)
        ok = Fail (writer, error, errorSize, "cannot be written whole", writer->fileIO->error);
    if (ok)
        ok = FinishOutputFile (&writer->file, error, errorSize);
    FreeWriter (writer);
    return ok;
}

namespace {

// One part being joined: its file, its note and its video stream.
struct QuarnJoinPart {
    const char* path;
    AVFormatContext* input;
    AVStream* video;
    int32_t part;
    int32_t parts;
    int64_t first;
    int64_t count;
    int64_t total;
};

bool JoinFail (char* error, size_t errorSize, const char* path, const char* what, int code = 0)
{
    char reason[AV_ERROR_MAX_STRING_SIZE] = "";
    if (code < 0)
        av_strerror (code, reason, sizeof reason);
    std::snprintf (error, errorSize, "%s: %s%s%s%s", path, what, code < 0 ? " (" : "", reason, code < 0 ? ")" : "");
    return false;
}

AVStream* FirstStream (AVFormatContext* input, AVMediaType type)
{
    for (unsigned i = 0; i < input->nb_streams; ++i)
        if (input->streams[i]->codecpar->codec_type == type)
            return input->streams[i];
    return nullptr;
}

bool OpenPart (QuarnJoinPart* part, char* error, size_t errorSize)
{
    int code = avformat_open_input (&part->input, part->path, nullptr, nullptr);
    if (code < 0)
        return JoinFail (error, errorSize, part->path, "cannot be read as a video", code);
    code = avformat_find_stream_info (part->input, nullptr);
    if (code < 0)
        return JoinFail (error, errorSize, part->path, "its streams cannot be read", code);
    const AVDictionaryEntry* note = av_dict_get (part->input->metadata, "comment", nullptr, 0);
    if (note == nullptr || !ReadPartNote (note->value, &part->part, &part->parts, &part->first, &part->count, &part->total))
        return JoinFail (error, errorSize, part->path, "is no part of a capture (made with --part K/N --video)");
    part->video = FirstStream (part->input, AVMEDIA_TYPE_VIDEO);
    if (part->video == nullptr || part->video->codecpar->codec_id != AV_CODEC_ID_H264)
        return JoinFail (error, errorSize, part->path, "holds no H.264 video");
    return true;
}

// Parts encoded alike: the same codec, size, frame rate and stream headers.
bool SameEncoding (const AVStream* a, const AVStream* b)
{
    const AVCodecParameters* p = a->codecpar;
    const AVCodecParameters* q = b->codecpar;
    return p->codec_id == q->codec_id && p->width == q->width && p->height == q->height && p->format == q->format &&
           av_cmp_q (a->avg_frame_rate, b->avg_frame_rate) == 0 && p->extradata_size == q->extradata_size &&
           (p->extradata_size == 0 || std::memcmp (p->extradata, q->extradata, size_t (p->extradata_size)) == 0);
}

// The next packet of the given stream of input; false at its end.
bool ReadStreamPacket (AVFormatContext* input, const AVStream* stream, AVPacket* packet)
{
    for (;;) {
        if (av_read_frame (input, packet) < 0)
            return false;
        if (packet->stream_index == stream->index)
            return true;
        av_packet_unref (packet);
    }
}

// Everything the join holds open, freed in one place.
struct QuarnJoin {
    QuarnJoinPart parts[kMaxVideoParts];
    int32_t count;
    AVFormatContext* output;
    AVFormatContext* soundInput;          // the first part opened again, for its soundtrack
    AVPacket* packet;
    AVPacket* sound;
    QuarnOutputFile file;                 // the joined file, written beside its name
    AVIOContext* fileIO;
    AVStream* videoOut;                   // the tracks of output (the contexts own the streams)
    AVStream* soundIn;                    // the soundtrack in soundInput, nullptr when the parts have none
    AVStream* soundOut;
    bool soundPending;                    // sound holds the soundtrack's next packet
};

void FreeJoin (QuarnJoin* join)
{
    av_packet_free (&join->packet);
    av_packet_free (&join->sound);
    avformat_close_input (&join->soundInput);
    for (int32_t i = 0; i < join->count; ++i)
        avformat_close_input (&join->parts[i].input);
    if (join->output != nullptr) {
        join->output->pb = nullptr;
        avformat_free_context (join->output);
    }
    FreeFileWriter (&join->fileIO);
    AbandonOutputFile (&join->file);
}

// The parts in order, each once, one after the other, all of one capture and encoded alike.
bool CheckJoinedParts (QuarnJoin* join, const char* path, char* error, size_t errorSize)
{
    QuarnJoinPart* parts = join->parts;
    std::sort (parts, parts + join->count, [] (const QuarnJoinPart& a, const QuarnJoinPart& b) { return a.part < b.part; });
    int64_t next = 0;
    for (int32_t i = 0; i < join->count; ++i) {
        const QuarnJoinPart& part = parts[i];
        if (part.parts != parts[0].parts || part.total != parts[0].total) {
            char text[128];
            std::snprintf (text, sizeof text, "is part %d of %d of a capture of %lld frames, not of the one %s is of",
                           part.part, part.parts, static_cast<long long> (part.total), parts[0].path);
            return JoinFail (error, errorSize, part.path, text);
        }
        if (i > 0 && part.part == parts[i - 1].part)
            return JoinFail (error, errorSize, part.path, "is given twice");
        if (part.part != i) {
            char text[64];
            std::snprintf (text, sizeof text, "part %d of %d is missing", i, part.parts);
            return JoinFail (error, errorSize, path, text);
        }
        if (part.first != next)
            return JoinFail (error, errorSize, part.path, "does not begin where the part before it ends");
        if (!SameEncoding (part.video, parts[0].video))
            return JoinFail (error, errorSize, part.path, "is encoded otherwise than the first part");
        next += part.count;
    }
    if (join->count < parts[0].parts) {
        char text[64];
        std::snprintf (text, sizeof text, "part %d of %d is missing", join->count, parts[0].parts);
        return JoinFail (error, errorSize, path, text);
    }
    if (next != parts[0].total)
        return JoinFail (error, errorSize, path, "the parts do not add up to the whole capture");
    return true;
}

// The joined file's container with the first part's video track and, when the first part has
// one, its soundtrack, which it carries for the whole range.
bool AddJoinedTracks (QuarnJoin* join, const char* path, char* error, size_t errorSize)
{
    const QuarnJoinPart& first = join->parts[0];
    const char* container = VideoContainerOf (path);
    if (container == nullptr)
        return JoinFail (error, errorSize, path, "not a video name (.mp4, .mkv or .mov)");
    int code = avformat_alloc_output_context2 (&join->output, nullptr, container, path);
    if (join->output == nullptr)
        return JoinFail (error, errorSize, path, "no container for the video", code);
    AVStream* videoIn = first.video;
    join->videoOut = avformat_new_stream (join->output, nullptr);
    if (join->videoOut == nullptr || avcodec_parameters_copy (join->videoOut->codecpar, videoIn->codecpar) < 0)
        return JoinFail (error, errorSize, path, "no memory for the video track");
    join->videoOut->codecpar->codec_tag = 0;
    join->videoOut->time_base = videoIn->time_base;
    join->videoOut->avg_frame_rate = videoIn->avg_frame_rate;
    if (FirstStream (first.input, AVMEDIA_TYPE_AUDIO) == nullptr)
        return true;
    // Read beside the first part's video, from a second opening of its file.
    code = avformat_open_input (&join->soundInput, first.path, nullptr, nullptr);
    if (code < 0 || (code = avformat_find_stream_info (join->soundInput, nullptr)) < 0)
        return JoinFail (error, errorSize, first.path, "its soundtrack cannot be read", code);
    join->soundIn = FirstStream (join->soundInput, AVMEDIA_TYPE_AUDIO);
    join->soundOut = avformat_new_stream (join->output, nullptr);
    if (join->soundIn == nullptr || join->soundOut == nullptr ||
        avcodec_parameters_copy (join->soundOut->codecpar, join->soundIn->codecpar) < 0)
        return JoinFail (error, errorSize, path, "no memory for the audio track");
    join->soundOut->codecpar->codec_tag = 0;
    join->soundOut->time_base = join->soundIn->time_base;
    return true;
}

// The packets, the file beside path and the container's header in it.
bool BeginJoinedFile (QuarnJoin* join, const char* path, bool replace, char* error, size_t errorSize)
{
    join->packet = av_packet_alloc ();
    join->sound = av_packet_alloc ();
    if (join->packet == nullptr || join->sound == nullptr)
        return JoinFail (error, errorSize, path, "no memory for the packets");
    if (!BeginOutputFile (&join->file, path, replace, error, errorSize))
        return false;
    if (!AttachOutputFile (join->output, &join->file, &join->fileIO))
        return JoinFail (error, errorSize, path, "no memory for the file's writer");
    const int code = avformat_write_header (join->output, nullptr);
    if (code < 0)
        return JoinFail (error, errorSize, path, "the container's header cannot be written", code);
    join->soundPending = join->soundIn != nullptr && ReadStreamPacket (join->soundInput, join->soundIn, join->sound);
    return true;
}

// Sound packets up to the given time in base (a base of 0/1: all that are left), in the file's order.
bool WriteSoundUntil (QuarnJoin* join, const char* path, int64_t until, AVRational base, char* error, size_t errorSize)
{
    while (join->soundPending &&
           (base.num == 0 || av_compare_ts (join->sound->dts, join->soundIn->time_base, until, base) < 0)) {
        av_packet_rescale_ts (join->sound, join->soundIn->time_base, join->soundOut->time_base);
        join->sound->stream_index = join->soundOut->index;
        join->sound->pos = -1;
        const int written = av_interleaved_write_frame (join->output, join->sound);
        if (written < 0)
            return JoinFail (error, errorSize, path, "the audio track cannot be written", written);
        join->soundPending = ReadStreamPacket (join->soundInput, join->soundIn, join->sound);
    }
    return true;
}

// A part's video packets, moved to its place in the whole, with the sound that comes before each.
bool CopyPartVideo (QuarnJoin* join, const QuarnJoinPart& part, const char* path, char* error, size_t errorSize)
{
    const AVRational frameBase = av_inv_q (join->parts[0].video->avg_frame_rate);
    const int64_t offset = av_rescale_q (part.first, frameBase, part.video->time_base);
    int64_t frames = 0;
    while (ReadStreamPacket (part.input, part.video, join->packet)) {
        AVPacket* packet = join->packet;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += offset;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts += offset;
        ++frames;
        if (!WriteSoundUntil (join, path, packet->dts, part.video->time_base, error, errorSize))
            return false;
        av_packet_rescale_ts (packet, part.video->time_base, join->videoOut->time_base);
        packet->stream_index = join->videoOut->index;
        packet->pos = -1;
        const int code = av_interleaved_write_frame (join->output, packet);
        if (code < 0)
            return JoinFail (error, errorSize, path, "the video track cannot be written", code);
    }
    if (frames != part.count)
        return JoinFail (error, errorSize, part.path, "holds fewer or more frames than its note says");
    return true;
}

// The container finished and the file put in its place whole, so a failed join leaves an old
// file as it was.
bool FinishJoinedFile (QuarnJoin* join, const char* path, char* error, size_t errorSize)
{
    const int code = av_write_trailer (join->output);
    if (code < 0)
        return JoinFail (error, errorSize, path, "the container cannot be finished", code);
    avio_flush (join->fileIO);
    if (join->fileIO->error < 0)
        return JoinFail (error, errorSize, path, "cannot be written whole", join->fileIO->error);
    return FinishOutputFile (&join->file, error, errorSize);
}

bool WriteJoined (QuarnJoin* join, const char* path, bool replace, char* error, size_t errorSize)
{
    if (!CheckJoinedParts (join, path, error, errorSize) || !AddJoinedTracks (join, path, error, errorSize) ||
        !BeginJoinedFile (join, path, replace, error, errorSize))
        return false;
    for (int32_t i = 0; i < join->count; ++i)
        if (!CopyPartVideo (join, join->parts[i], path, error, errorSize))
            return false;
    return WriteSoundUntil (join, path, 0, AVRational {0, 1}, error, errorSize) &&
           FinishJoinedFile (join, path, error, errorSize);
}

}  // namespace

bool JoinVideoChunks (const QuarnVideoJoin* request, char* error, size_t errorSize)
{
    av_log_set_level (AV_LOG_ERROR);
    if (request->partCount < 1 || request->partCount > kMaxVideoParts) {
        std::snprintf (error, errorSize, "%s: a join takes 1 to %d parts, not %d", request->path, kMaxVideoParts,
                       request->partCount);
        return false;
    }
    QuarnJoin join {};
    join.file.fd = -1;
    bool ok = true;
    for (int32_t i = 0; i < request->partCount && ok; ++i) {
        join.parts[i].path = request->parts[i];
        join.count = i + 1;
        ok = OpenPart (&join.parts[i], error, errorSize);
    }
    ok = ok && WriteJoined (&join, request->path, request->replace, error, errorSize);
    FreeJoin (&join);
    return ok;
}
