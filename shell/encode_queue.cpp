// Writing beside drawing: frame buffers passed between the drawing thread and the writers.
#include "shell/encode_queue.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "render/screenshot.h"
#include "shell/video_writer.h"

namespace {

constexpr int kMaxPngThreads = 16;
// Buffers beyond those being written: one being drawn into, one waiting for each kind of writer.
constexpr int kSpareBuffers = 3;
// Videos handed over (SwitchVideo) that the encoder has not reached yet.
constexpr int kVideosAhead = 4;
// In the encoder's fifo, among the frames: from here on the frames go to the next video ahead.
constexpr int kSwitchVideo = -2;

struct FrameSlot {
    std::vector<uint8_t> pixels;
    int64_t k;
    int users;                            // writers still to finish with the frame
};

// A fixed ring of slot numbers, first in, first out: every slot once, and the encoder's switches.
struct SlotFifo {
    int slots[kMaxPngThreads + kSpareBuffers + kVideosAhead + 1];
    int first;
    int count;
};

void Push (SlotFifo* fifo, int slot)
{
    const int capacity = int (sizeof fifo->slots / sizeof fifo->slots[0]);
    fifo->slots[(fifo->first + fifo->count++) % capacity] = slot;
}

int Pop (SlotFifo* fifo)
{
    const int capacity = int (sizeof fifo->slots / sizeof fifo->slots[0]);
    const int slot = fifo->slots[fifo->first];
    fifo->first = (fifo->first + 1) % capacity;
    --fifo->count;
    return slot;
}

}  // namespace

struct QuarnEncodeQueue {
    QuarnEncodeSettings settings;
    std::vector<FrameSlot> slots;
    std::mutex lock;
    std::condition_variable changed;      // a slot freed, a frame handed over, a failure or the end
    SlotFifo free;
    SlotFifo png;                         // frames waiting for a PNG writer
    SlotFifo video;                       // frames waiting for the encoder, in order, and switches
    QuarnVideoWriter* current;            // the video the encoder writes into
    QuarnVideoWriter* ahead[kVideosAhead];  // videos handed over, first to last, not yet reached
    int aheadFirst;
    int aheadCount;
    std::thread closer;                   // closing the video before current (the encoder's thread's)
    bool ending;                          // no more frames come
    bool failed;
    char reason[640];
    int64_t written;
    std::vector<std::thread> threads;
};

namespace {

// The writer is done with the slot: free once every writer is.
void Release (QuarnEncodeQueue* queue, int slot)
{
    std::lock_guard<std::mutex> hold (queue->lock);
    FrameSlot& frame = queue->slots[size_t (slot)];
    if (--frame.users == 0) {
        Push (&queue->free, slot);
        ++queue->written;
    }
    queue->changed.notify_all ();
}

void Fail (QuarnEncodeQueue* queue, const char* reason)
{
    std::lock_guard<std::mutex> hold (queue->lock);
    if (!queue->failed) {
        queue->failed = true;
        std::snprintf (queue->reason, sizeof queue->reason, "%s", reason);
    }
    queue->changed.notify_all ();
}

// The next slot of the fifo (or kSwitchVideo), or -1 when the queue ends (or has failed) and
// nothing is left.
int Next (QuarnEncodeQueue* queue, SlotFifo* fifo)
{
    std::unique_lock<std::mutex> hold (queue->lock);
    queue->changed.wait (hold, [&] { return fifo->count > 0 || queue->ending || queue->failed; });
    if (queue->failed || fifo->count == 0)
        return -1;
    return Pop (fifo);
}

void WritePngFrames (QuarnEncodeQueue* queue)
{
    std::string path;
    path.reserve (std::strlen (queue->settings.captureDir) + 32);
    std::vector<uint8_t> encoded;         // a frame's PNG bytes, the memory kept from frame to frame
    for (int slot; (slot = Next (queue, &queue->png)) >= 0;) {
        const FrameSlot& frame = queue->slots[size_t (slot)];
        char name[32];
        std::snprintf (name, sizeof name, "/frame_%06lld.png", static_cast<long long> (frame.k));
        path.assign (queue->settings.captureDir).append (name);
        if (!SavePixelsPicture (path.c_str (), frame.pixels.data (), queue->settings.width, queue->settings.height,
                                queue->settings.replace, &encoded)) {
            Fail (queue, (path + ": the frame cannot be written").c_str ());
            Release (queue, slot);
            return;
        }
        Release (queue, slot);
    }
}

void CloseFinishedVideo (QuarnEncodeQueue* queue, QuarnVideoWriter* video)
{
    char error[640];
    if (!CloseVideoWriter (video, error, sizeof error))
        Fail (queue, error);
}

// The encoder goes on into the next video; the one it leaves is closed beside it (one at a time).
void MoveToNextVideo (QuarnEncodeQueue* queue)
{
    QuarnVideoWriter* finished = queue->current;
    {
        std::lock_guard<std::mutex> hold (queue->lock);
        queue->current = queue->ahead[queue->aheadFirst];
        queue->aheadFirst = (queue->aheadFirst + 1) % kVideosAhead;
        --queue->aheadCount;
        queue->changed.notify_all ();
    }
    if (queue->closer.joinable ())
        queue->closer.join ();
    try {
        queue->closer = std::thread (CloseFinishedVideo, queue, finished);
    } catch (const std::exception&) {
        CloseFinishedVideo (queue, finished);
    }
}

void WriteVideoFrames (QuarnEncodeQueue* queue)
{
    char error[640];
    for (int slot; (slot = Next (queue, &queue->video)) != -1;) {
        if (slot == kSwitchVideo) {
            MoveToNextVideo (queue);
            continue;
        }
        if (!WriteVideoFrame (queue->current, queue->slots[size_t (slot)].pixels.data (), error, sizeof error)) {
            Fail (queue, error);
            Release (queue, slot);
            return;
        }
        Release (queue, slot);
    }
}

}  // namespace

QuarnEncodeQueue* StartEncodeQueue (const QuarnEncodeSettings* settings)
{
    QuarnEncodeQueue* queue = new (std::nothrow) QuarnEncodeQueue {};
    if (queue == nullptr)
        return nullptr;
    queue->settings = *settings;
    queue->current = settings->video;
    int pngThreads = settings->pngThreads < 1 ? 1 : settings->pngThreads > kMaxPngThreads ? kMaxPngThreads : settings->pngThreads;
    if (settings->captureDir == nullptr)
        pngThreads = 0;
    const size_t bytes = size_t (settings->width) * size_t (settings->height) * 4;
    try {
        queue->slots.resize (size_t (pngThreads + kSpareBuffers));
        for (size_t i = 0; i < queue->slots.size (); ++i) {
            queue->slots[i].pixels.resize (bytes);
            Push (&queue->free, int (i));
        }
        for (int i = 0; i < pngThreads; ++i)
            queue->threads.emplace_back (WritePngFrames, queue);
        if (settings->video != nullptr)
            queue->threads.emplace_back (WriteVideoFrames, queue);
    } catch (const std::exception&) {
        // The video is not taken: it stays the caller's.
        queue->current = nullptr;
        char ignored[8];
        int64_t none = 0;
        FinishEncodeQueue (queue, &none, ignored, sizeof ignored);
        return nullptr;
    }
    return queue;
}

uint8_t* TakeFrameBuffer (QuarnEncodeQueue* queue)
{
    std::unique_lock<std::mutex> hold (queue->lock);
    queue->changed.wait (hold, [&] { return queue->free.count > 0 || queue->failed; });
    if (queue->failed)
        return nullptr;
    return queue->slots[size_t (Pop (&queue->free))].pixels.data ();
}

void SubmitFrame (QuarnEncodeQueue* queue, uint8_t* pixels, int64_t k)
{
    std::lock_guard<std::mutex> hold (queue->lock);
    size_t slot = 0;
    while (queue->slots[slot].pixels.data () != pixels)
        ++slot;
    FrameSlot& frame = queue->slots[slot];
    frame.k = k;
    frame.users = (queue->settings.captureDir != nullptr ? 1 : 0) + (queue->settings.video != nullptr ? 1 : 0);
    if (frame.users == 0) {
        Push (&queue->free, int (slot));
        ++queue->written;
    }
    if (queue->settings.captureDir != nullptr)
        Push (&queue->png, int (slot));
    if (queue->settings.video != nullptr)
        Push (&queue->video, int (slot));
    queue->changed.notify_all ();
}

void SwitchVideo (QuarnEncodeQueue* queue, QuarnVideoWriter* video)
{
    {
        std::unique_lock<std::mutex> hold (queue->lock);
        queue->changed.wait (hold, [&] { return queue->aheadCount < kVideosAhead || queue->failed; });
        if (!queue->failed) {
            queue->ahead[(queue->aheadFirst + queue->aheadCount++) % kVideosAhead] = video;
            Push (&queue->video, kSwitchVideo);
            queue->changed.notify_all ();
            return;
        }
    }
    char ignored[8];
    CloseVideoWriter (video, ignored, sizeof ignored);
}

int64_t FramesWritten (QuarnEncodeQueue* queue)
{
    std::lock_guard<std::mutex> hold (queue->lock);
    return queue->written;
}

bool FinishEncodeQueue (QuarnEncodeQueue* queue, int64_t* written, char* error, size_t errorSize)
{
    {
        std::lock_guard<std::mutex> hold (queue->lock);
        queue->ending = true;
        queue->changed.notify_all ();
    }
    for (std::thread& thread : queue->threads)
        thread.join ();
    if (queue->closer.joinable ())
        queue->closer.join ();
    // The last video is drained and put at its name; after a failure, those the encoder never
    // reached are closed too.
    char reason[640];
    if (queue->current != nullptr && !CloseVideoWriter (queue->current, reason, sizeof reason))
        Fail (queue, reason);
    for (; queue->aheadCount > 0; --queue->aheadCount, queue->aheadFirst = (queue->aheadFirst + 1) % kVideosAhead)
        CloseVideoWriter (queue->ahead[queue->aheadFirst], reason, sizeof reason);
    const bool ok = !queue->failed;
    *written = queue->written;
    if (!ok)
        std::snprintf (error, errorSize, "%s", queue->reason);
    delete queue;
    return ok;
}
