// Writing beside drawing: a capture's frames go through a bounded queue of frame buffers to
// threads of their own, which write the PNG files (several at once) and feed the video encoder
// (in order), so drawing waits only when every buffer is still being written. A capture drawn in
// pieces hands the queue each piece's video in turn; the one before is finished beside the drawing.
#pragma once

#include <cstddef>
#include <cstdint>

struct QuarnVideoWriter;
struct QuarnEncodeQueue;

struct QuarnEncodeSettings {
    const char* captureDir;               // PNG frames as DIR/frame_NNNNNN.png, nullptr for none
    QuarnVideoWriter* video;              // the open video, nullptr for none; the queue writes its
                                          // frames and closes it (FinishEncodeQueue)
    int32_t width;                        // pixels of every frame
    int32_t height;
    int32_t pngThreads;                   // threads writing PNG files, at least 1
    bool replace;                         // an existing frame file may be replaced
};

// Starts the writing threads with their buffers. nullptr when there is no memory for them (the
// video then stays the caller's to close).
QuarnEncodeQueue* StartEncodeQueue (const QuarnEncodeSettings* settings);

// A free buffer for the next frame (width x height RGBA), waiting while every buffer is in use;
// nullptr once a write has failed: the capture stops there.
uint8_t* TakeFrameBuffer (QuarnEncodeQueue* queue);

// Hands the buffer TakeFrameBuffer gave, now holding frame number k, to the writers.
void SubmitFrame (QuarnEncodeQueue* queue, uint8_t* pixels, int64_t k);

// From the next frame handed over on, the video's frames go to `video` (open, from OpenVideoWriter),
// which the queue now owns. The video before it is closed on a thread of its own once its frames
// are in the encoder, so that the encoder's drain runs beside the next frames; a failure to close
// it stops the capture. Waits while a few videos are still ahead of the encoder; once a write
// has failed the video is closed at once.
void SwitchVideo (QuarnEncodeQueue* queue, QuarnVideoWriter* video);

// Frames every writer has finished with so far.
int64_t FramesWritten (QuarnEncodeQueue* queue);

// Waits for the frames handed over, stops the threads, closes the videos (CloseVideoWriter: the
// last one drained and put at its name) and frees the queue; written is the frames every writer
// finished. False with the first failure's reason in error (the PNG writer also says it on stderr).
bool FinishEncodeQueue (QuarnEncodeQueue* queue, int64_t* written, char* error, size_t errorSize);
