/*
 * Decodes the video stream of a caller's byte source into timed RGBA pictures with FFmpeg, and
 * encodes painted RGBA frames into an AVI clip in memory. For playback, DecodeNextFrame fills a
 * waiting frame and its time, TakeFrame makes it the current one, and ScaleFrame converts that
 * into pixels_ at the size from SetOutputSize. Rewind returns to the start and drops whatever the
 * decoder still holds. In both directions FFmpeg reaches the bytes only through callbacks, so the
 * objects behind them must outlive its I/O context.
 */
#include "platform/videofile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace engine::platform {

namespace {

constexpr int kIoBufferSize = 64 * 1024;

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

class MemoryInput : public IVideoInput {
 public:
  explicit MemoryInput(std::string bytes) : bytes_(std::move(bytes)) {}
  int32_t Read(uint8_t* buffer, int32_t count) override {
    // Seek never lets position_ pass the end, so the subtraction can't wrap. With 10 bytes,
    // position 7 and a count of 8, this gives 3; at the end it gives 0.
    const size_t n = std::min(size_t(std::max(count, 0)), bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return int32_t(n);
  }
  int64_t Seek(int64_t position) override {
    if (position < 0 || uint64_t(position) > bytes_.size()) return -1;
    position_ = size_t(position);
    return position;
  }
  int64_t Size() override { return int64_t(bytes_.size()); }

 private:
  std::string bytes_;
  size_t position_ = 0;
};

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
  const int32_t n = static_cast<IVideoInput*>(opaque)->Read(buffer, size);
  if (n < 0) return AVERROR(EIO);
  // FFmpeg wants the end of the data as AVERROR_EOF, not as a read of 0 bytes.
  return n == 0 ? AVERROR_EOF : n;
}

int64_t SeekInput(void* opaque, int64_t offset, int whence) {
  auto* input = static_cast<IVideoInput*>(opaque);
  // AVSEEK_FORCE is a flag added to the request, so it is masked off before comparing. AVSEEK_SIZE
  // moves nothing and only asks for the length.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return input->Size();
    case SEEK_SET:
      return input->Seek(offset);
    case SEEK_END: {
      const int64_t size = input->Size();
      // The offset counts from the end and is normally negative: size 1000 and offset -100 seek to
      // 900. An unknown size makes such a seek fail.
      return size < 0 ? -1 : input->Seek(size + offset);
    }
    default:
      // The I/O context keeps its own position and asks SEEK_CUR only
      // through SEEK_SET.
      return -1;
  }
}

// Nested files (playlists, references to other files or addresses) are
// refused: everything a video shows comes from its own bytes.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

}  // namespace

std::unique_ptr<IVideoInput> MemoryVideoInput(std::string bytes) {
  return std::make_unique<MemoryInput>(std::move(bytes));
}

struct TVideoFile::Impl {
  std::unique_ptr<IVideoInput> input;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* waiting = nullptr;
  AVFrame* current = nullptr;
  int stream = -1;
  double timeBase = 0;
  bool draining = false;
  // The time given to a frame without a timestamp: the previous one's plus
  // one frame.
  double nextTime = 0, frameStep = 0.04;

  // Frees whatever Open got as far as making. The format goes before the I/O context it reads
  // through, and with custom I/O closing it leaves that context to us. The buffer is freed through
  // io->buffer because FFmpeg may have replaced the one first passed in. The input, a member, is
  // destroyed only after this body, so the callbacks' pointer stays valid throughout.
  ~Impl() {
    sws_freeContext(scaler);
    av_frame_free(&waiting);
    av_frame_free(&current);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

TVideoFile::~TVideoFile() = default;

std::unique_ptr<TVideoFile> TVideoFile::Open(std::unique_ptr<IVideoInput> input, std::string* error) {
  // An early return also destroys file, and with it every FFmpeg object stored in Impl so far.
  const auto fail = [&](const std::string& why) -> std::unique_ptr<TVideoFile> {
    if (error) *error = why;
    return nullptr;
  };
  if (!input) return fail("no input");
  std::unique_ptr<TVideoFile> file(new TVideoFile);
  file->impl_ = std::make_unique<Impl>();
  Impl& d = *file->impl_;
  d.input = std::move(input);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  if (!buffer) return fail("out of memory");
  d.io = avio_alloc_context(buffer, kIoBufferSize, 0, d.input.get(), ReadPacket, nullptr, SeekInput);
  if (!d.io) {
    // Until the I/O context exists, nothing else owns the buffer.
    av_free(buffer);
    return fail("out of memory");
  }
  d.format = avformat_alloc_context();
  if (!d.format) return fail("out of memory");
  d.format->pb = d.io;
  d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  d.format->io_open = RefuseNestedOpen;
  // No protocol at all: the bytes come from the reader only.
  av_opt_set(d.format, "protocol_whitelist", "none", 0);
  int code = avformat_open_input(&d.format, nullptr, nullptr, nullptr);
  if (code < 0) {
    d.format = nullptr;  // freed by the failed open
    return fail("not a video file (" + AvErrorText(code) + ")");
  }
  if ((code = avformat_find_stream_info(d.format, nullptr)) < 0)
    return fail("no stream information (" + AvErrorText(code) + ")");
  const AVCodec* decoder = nullptr;
  // Lets FFmpeg choose among the video streams and also finds the decoder; the result is negative
  // when there is none.
  d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (d.stream < 0 || !decoder) return fail("no video stream that can be decoded");
  AVStream* stream = d.format->streams[d.stream];
  d.codec = avcodec_alloc_context3(decoder);
  if (!d.codec || avcodec_parameters_to_context(d.codec, stream->codecpar) < 0) return fail("no decoder");
  // The decoder's own threads (the library's).
  d.codec->thread_count = 0;
  if ((code = avcodec_open2(d.codec, decoder, nullptr)) < 0)
    return fail("the decoder does not open (" + AvErrorText(code) + ")");
  // The same limit as in SetOutputSize. At 16384 by 16384 the RGBA buffer takes 1 GiB.
  if (d.codec->width <= 0 || d.codec->height <= 0 || d.codec->width > 16384 || d.codec->height > 16384)
    return fail("the video has no usable size");
  d.packet = av_packet_alloc();
  d.waiting = av_frame_alloc();
  d.current = av_frame_alloc();
  if (!d.packet || !d.waiting || !d.current) return fail("out of memory");
  d.timeBase = av_q2d(stream->time_base);
  const AVRational rate = av_guess_frame_rate(d.format, stream, nullptr);
  // The step is the inverse of the frame rate: 25 frames per second give 0.04 s. Without a usable
  // rate the default stays.
  if (rate.num > 0 && rate.den > 0) d.frameStep = av_q2d(av_inv_q(rate));
  file->nativeWidth_ = d.codec->width;
  file->nativeHeight_ = d.codec->height;
  // The container's duration is in units of AV_TIME_BASE; the stream's, used only when the
  // container has none, is in the stream's own time base.
  if (d.format->duration > 0)
    file->duration_ = double(d.format->duration) / AV_TIME_BASE;
  else if (stream->duration > 0)
    file->duration_ = double(stream->duration) * d.timeBase;
  file->SetOutputSize(file->nativeWidth_, file->nativeHeight_);
  return file;
}

bool TVideoFile::DecodeNextFrame() {
  Impl& d = *impl_;
  if (atEnd_) return false;
  // Asks the decoder for a frame first and feeds it a packet only when it has none ready, since
  // one packet may yield no frame or several. A waiting frame that was not taken is replaced by
  // the new one.
  for (;;) {
    const int got = avcodec_receive_frame(d.codec, d.waiting);
    if (got == 0) {
      const int64_t pts = d.waiting->best_effort_timestamp;
      // Timestamps count in time base units: 180000 at 1/90000 is 2 seconds.
      waitingTime_ = pts != AV_NOPTS_VALUE ? double(pts) * d.timeBase : d.nextTime;
      d.nextTime = waitingTime_ + d.frameStep;
      waiting_ = true;
      return true;
    }
    if (got == AVERROR_EOF) {
      atEnd_ = true;
      return false;
    }
    // A decoding error returns false but leaves atEnd_ false, which tells it apart from the end of
    // the video.
    if (got != AVERROR(EAGAIN)) return false;
    // Once draining, no more input will come, so a decoder that still asks for some is treated as
    // finished instead of looping forever.
    if (d.draining) {
      atEnd_ = true;
      return false;
    }
    // The decoder wants more: the next packet of the video stream.
    const int read = av_read_frame(d.format, d.packet);
    if (read < 0) {
      // A read error is handled like the end of the file. The null packet tells the decoder to
      // hand out the frames it still holds back, which the next rounds collect.
      d.draining = true;
      avcodec_send_packet(d.codec, nullptr);
      continue;
    }
    if (d.packet->stream_index == d.stream) {
      const int sent = avcodec_send_packet(d.codec, d.packet);
      av_packet_unref(d.packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
    } else {
      // Packets of other streams, such as sound, are dropped, but each holds a reference that must
      // be released before the next read.
      av_packet_unref(d.packet);
    }
  }
}

bool TVideoFile::TakeFrame() {
  if (!waiting_) return false;
  Impl& d = *impl_;
  // av_frame_move_ref overwrites its target without releasing it, so the old picture goes first.
  // The move passes on the reference and copies no pixels.
  av_frame_unref(d.current);
  av_frame_move_ref(d.current, d.waiting);
  frameTime_ = waitingTime_;
  waiting_ = false;
  return true;
}

void TVideoFile::SetOutputSize(int32_t width, int32_t height) {
  width = std::clamp(width, 1, 16384);
  height = std::clamp(height, 1, 16384);
  // Calling again with the same size keeps the picture. A new size clears the pixels until the
  // next ScaleFrame.
  if (width == outWidth_ && height == outHeight_ && !pixels_.empty()) return;
  outWidth_ = width;
  outHeight_ = height;
  pixels_.assign(size_t(width) * size_t(height) * 4, 0);
}

bool TVideoFile::ScaleFrame() {
  Impl& d = *impl_;
  AVFrame* frame = d.current;
  // There is no picture data before the first TakeFrame.
  if (!frame->data[0] || frame->width <= 0 || frame->height <= 0) return false;
  // Reuses the scaler while sizes and format stay the same and makes a new one otherwise, as
  // frames may change size within a stream.
  d.scaler = sws_getCachedContext(d.scaler, frame->width, frame->height, AVPixelFormat(frame->format), outWidth_,
                                  outHeight_, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!d.scaler) return false;
  uint8_t* planes[4] = {pixels_.data(), nullptr, nullptr, nullptr};
  const int strides[4] = {outWidth_ * 4, 0, 0, 0};
  // sws_scale returns the number of rows written; fewer than the full height counts as failure.
  return sws_scale(d.scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) == outHeight_;
}

bool TVideoFile::Rewind() {
  Impl& d = *impl_;
  // Tries the video stream first, then any position at or before time 0 in the file as a whole. If
  // both fail, the playback state is left untouched.
  if (av_seek_frame(d.format, d.stream, 0, AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(d.format, -1, INT64_MIN, 0, 0, 0) < 0)
    return false;
  // Drops frames buffered from the old position and also lets a drained decoder accept packets
  // again.
  avcodec_flush_buffers(d.codec);
  d.draining = false;
  d.nextTime = 0;
  atEnd_ = false;
  waiting_ = false;
  frameTime_ = -1;
  return true;
}

// ---------------------------------------------------------------------------
// Writing clips

namespace {

struct MemoryOutput {
  std::string* bytes;
  size_t position = 0;
};

int WritePacket(void* opaque, uint8_t* buffer, int size) {
  auto* out = static_cast<MemoryOutput*>(opaque);
  // Grows only past the end: 20 bytes at position 90 of 100 make 110, while a write further back,
  // as when the header's sizes are filled in, overwrites in place.
  if (out->position + size_t(size) > out->bytes->size()) out->bytes->resize(out->position + size_t(size));
  std::memcpy(out->bytes->data() + out->position, buffer, size_t(size));
  out->position += size_t(size);
  return size;
}

int64_t SeekOutput(void* opaque, int64_t offset, int whence) {
  auto* out = static_cast<MemoryOutput*>(opaque);
  int64_t target = -1;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return int64_t(out->bytes->size());
    case SEEK_SET:
      target = offset;
      break;
    case SEEK_CUR:
      target = int64_t(out->position) + offset;
      break;
    case SEEK_END:
      target = int64_t(out->bytes->size()) + offset;
      break;
  }
  // A position past the end is allowed; the next write fills the gap with zeros.
  if (target < 0) return -1;
  out->position = size_t(target);
  return target;
}

}  // namespace

bool WriteVideoClip(int32_t width, int32_t height, int32_t framesPerSecond, int32_t frameCount, int32_t quality,
                    const std::function<void(int32_t frame, std::vector<uint8_t>& rgba)>& paint, std::string& bytes,
                    std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Both sides must be even because YUV420P stores colour at half the width and height.
  if (width <= 0 || height <= 0 || width % 2 || height % 2 || framesPerSecond <= 0 || frameCount <= 0)
    return fail("bad clip size");
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  const AVOutputFormat* container = av_guess_format("avi", nullptr, nullptr);
  if (!encoder || !container) return fail("no MPEG-4 encoder or AVI writer in libavcodec");
  bytes.clear();
  MemoryOutput out{&bytes};
  // Releases everything on every return. It is declared after out, so it is destroyed before the
  // memory its I/O context writes to.
  struct Resources {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVIOContext* io = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    ~Resources() {
      sws_freeContext(scaler);
      av_packet_free(&packet);
      av_frame_free(&frame);
      avcodec_free_context(&codec);
      if (format) avformat_free_context(format);
      if (io) av_freep(&io->buffer);
      avio_context_free(&io);
    }
  } r;
  if (avformat_alloc_output_context2(&r.format, container, nullptr, nullptr) < 0) return fail("no AVI writer");
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
  r.io = avio_alloc_context(buffer, kIoBufferSize, 1, &out, nullptr, WritePacket, SeekOutput);
  if (!r.io) return fail("out of memory");
  r.format->pb = r.io;
  // BITEXACT, here and on the codec and scaler, keeps library versions and platform differences
  // out of the output, so that equal input gives equal bytes.
  r.format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
  AVStream* stream = avformat_new_stream(r.format, nullptr);
  r.codec = avcodec_alloc_context3(encoder);
  if (!stream || !r.codec) return fail("out of memory");
  r.codec->width = width;
  r.codec->height = height;
  r.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick per frame, which lets the frame index serve as the timestamp below.
  r.codec->time_base = AVRational{1, framesPerSecond};
  r.codec->framerate = AVRational{framesPerSecond, 1};
  // One key frame at least every second, and no B-frames, so packets come out in display order.
  r.codec->gop_size = framesPerSecond;
  r.codec->max_b_frames = 0;
  r.codec->thread_count = 1;  // the same bytes every time
  r.codec->flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;
  // A fixed quantizer instead of a bit rate: 2 is the finest, 31 the coarsest, and values outside
  // are clamped.
  r.codec->global_quality = FF_QP2LAMBDA * std::clamp(quality, 2, 31);
  if (r.format->oformat->flags & AVFMT_GLOBALHEADER) r.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int code = avcodec_open2(r.codec, encoder, nullptr);
  if (code < 0) return fail("the encoder does not open (" + AvErrorText(code) + ")");
  avcodec_parameters_from_context(stream->codecpar, r.codec);
  stream->time_base = r.codec->time_base;
  if ((code = avformat_write_header(r.format, nullptr)) < 0) return fail("no header (" + AvErrorText(code) + ")");
  r.frame = av_frame_alloc();
  r.packet = av_packet_alloc();
  if (!r.frame || !r.packet) return fail("out of memory");
  r.frame->format = AV_PIX_FMT_YUV420P;
  r.frame->width = width;
  r.frame->height = height;
  if (av_frame_get_buffer(r.frame, 0) < 0) return fail("out of memory");
  r.scaler = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P,
                            SWS_BILINEAR | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (!r.scaler) return fail("no colour converter");
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  const auto drain = [&]() {
    while (avcodec_receive_packet(r.codec, r.packet) == 0) {
      // Writing the header may have changed the stream's time base, so timestamps are converted
      // from the codec's.
      av_packet_rescale_ts(r.packet, r.codec->time_base, stream->time_base);
      r.packet->stream_index = stream->index;
      if (av_interleaved_write_frame(r.format, r.packet) < 0) return false;
    }
    return true;
  };
  for (int32_t i = 0; i < frameCount; ++i) {
    // Each call of paint starts from transparent black, not from the previous frame.
    std::fill(rgba.begin(), rgba.end(), 0);
    paint(i, rgba);
    // The encoder may still refer to the last frame's buffer; this gives the frame a fresh one in
    // that case instead of painting over it.
    if (av_frame_make_writable(r.frame) < 0) return fail("out of memory");
    const uint8_t* source[4] = {rgba.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {width * 4, 0, 0, 0};
    sws_scale(r.scaler, source, strides, 0, height, r.frame->data, r.frame->linesize);
    r.frame->pts = i;
    if (avcodec_send_frame(r.codec, r.frame) < 0 || !drain()) return fail("a frame does not encode");
  }
  // A null frame ends the input, and the drain after it writes the packets the encoder still held.
  avcodec_send_frame(r.codec, nullptr);
  if (!drain()) return fail("a frame does not encode");
  if (av_write_trailer(r.format) < 0) return fail("the file does not end");
  // The I/O context buffers its writes, so the rest has to be pushed into bytes before r is
  // destroyed.
  avio_flush(r.io);
  return true;
}

}  // namespace engine::platform
