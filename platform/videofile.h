// Decoding of video files (libavformat, libavcodec, libswscale): the first
// video stream of a file is decoded frame by frame and scaled to an output
// size as 32-bit RGBA pixels. The bytes come only through the reader the
// caller gives (the engine's file layer, which knows pack archives): the
// demuxer is never allowed to open another file or address by itself.
//
// Writing clips (libavcodec's MPEG-4 encoder in an AVI file) is here too,
// for the tools and tests that make sample videos.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine::platform {

// Where a video's bytes come from.
class IVideoInput {
 public:
  virtual ~IVideoInput() = default;
  // Up to count bytes into buffer; the number read, 0 at the end, below 0 on
  // an error.
  virtual int32_t Read(uint8_t* buffer, int32_t count) = 0;
  // Moves to an absolute position; the new position, or -1.
  virtual int64_t Seek(int64_t position) = 0;
  // The whole size in bytes, -1 when unknown.
  virtual int64_t Size() = 0;
};

// A reader over bytes held in memory (tests and tools).
std::unique_ptr<IVideoInput> MemoryVideoInput(std::string bytes);

class TVideoFile {
 public:
  // nullptr, with the reason in error, when the input holds no video stream
  // that can be decoded.
  static std::unique_ptr<TVideoFile> Open(std::unique_ptr<IVideoInput> input, std::string* error);
  ~TVideoFile();
  TVideoFile(const TVideoFile&) = delete;
  TVideoFile& operator=(const TVideoFile&) = delete;

  int32_t NativeWidth() const { return nativeWidth_; }
  int32_t NativeHeight() const { return nativeHeight_; }
  // Seconds; from the container, else the stream; 0 when neither says.
  double Duration() const { return duration_; }

  // Decodes the frame after the next one into the waiting slot: false at
  // the end of the stream or on a decoding error. Frames are taken from
  // there by TakeFrame.
  bool DecodeNextFrame();
  bool HasWaitingFrame() const { return waiting_; }
  // Start time of the waiting frame in seconds.
  double WaitingFrameTime() const { return waitingTime_; }
  // The waiting frame becomes the current one (not scaled yet).
  bool TakeFrame();
  // Start time of the current frame in seconds (-1 before the first).
  double FrameTime() const { return frameTime_; }
  // The end of the stream was met: no frame is left after the waiting one.
  bool AtEnd() const { return atEnd_; }

  // The size of the scaled picture; at least 1 x 1.
  void SetOutputSize(int32_t width, int32_t height);
  int32_t OutputWidth() const { return outWidth_; }
  int32_t OutputHeight() const { return outHeight_; }
  // Scales the current frame into Pixels(): RGBA, top row first, rows packed.
  bool ScaleFrame();
  const std::vector<uint8_t>& Pixels() const { return pixels_; }

  // Goes to the start of the stream (the next frame decoded is the first).
  bool Rewind();

 private:
  TVideoFile() = default;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int32_t nativeWidth_ = 0, nativeHeight_ = 0;
  double duration_ = 0;
  bool waiting_ = false, atEnd_ = false;
  double waitingTime_ = 0, frameTime_ = -1;
  int32_t outWidth_ = 1, outHeight_ = 1;
  std::vector<uint8_t> pixels_;
};

// A clip of frameCount frames at framesPerSecond, width x height, each frame
// drawn by paint into RGBA pixels (top row first), encoded with MPEG-4 part 2
// into an AVI file's bytes. quality: the encoder's fixed quantiser, 2 (best)
// to 31. false, with the reason in error, when the encoder is missing.
bool WriteVideoClip(int32_t width, int32_t height, int32_t framesPerSecond, int32_t frameCount, int32_t quality,
                    const std::function<void(int32_t frame, std::vector<uint8_t>& rgba)>& paint, std::string& bytes,
                    std::string* error);

}  // namespace engine::platform
