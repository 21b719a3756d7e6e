// The intro video player decoding and scaling a 1280 x 720 clip (written
// here with libavcodec: 50 frames, two seconds, a moving bar over a colour
// ramp) to a 1920 x 1080 window, against a plain libavformat / libavcodec
// decode and libswscale scale loop of the same file with the same decoder
// threads and filter. Both report "realtime": seconds of video decoded per
// second of work. Targets: the player at least 4x real time, and within
// 1.2x of the plain loop.
//   build/default/bench/bench_app --benchmark_filter='Loop|Player'
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/video/videoplayer.h"
#include "base/files/fileio.h"
#include "platform/videofile.h"

namespace {

constexpr int32_t kClipWidth = 1280, kClipHeight = 720, kRate = 25, kFrames = 50;
constexpr int32_t kOutWidth = 1920, kOutHeight = 1080;
constexpr double kClipSeconds = double(kFrames) / kRate;

// The clip in a folder of its own, made once; the process works there.
struct ClipFolder {
  std::string folder;
  ClipFolder() {
    char pattern[] = "/tmp/bench_introvideo_XXXXXX";
    folder = ::mkdtemp(pattern);
    std::string bytes, error;
    const bool made = engine::platform::WriteVideoClip(
        kClipWidth, kClipHeight, kRate, kFrames, 4,
        [](int32_t frame, std::vector<uint8_t>& rgba) {
          for (int32_t y = 0; y < kClipHeight; ++y)
            for (int32_t x = 0; x < kClipWidth; ++x) {
              uint8_t* p = &rgba[(size_t(y) * kClipWidth + size_t(x)) * 4];
              const bool bar = x >= frame * 24 && x < frame * 24 + 80;
              p[0] = bar ? 240 : uint8_t(x * 255 / kClipWidth);
              p[1] = bar ? 200 : uint8_t(y * 255 / kClipHeight);
              p[2] = bar ? 40 : uint8_t((x + y + frame * 8) & 255);
              p[3] = 255;
            }
        },
        bytes, &error);
    if (!made) {
      std::fprintf(stderr, "The clip is not written: %s\n", error.c_str());
      std::exit(1);
    }
    std::filesystem::create_directories(folder + "/data");
    std::ofstream(folder + "/data/clip.avi", std::ios::binary) << bytes;
    if (::chdir(folder.c_str()) != 0) std::exit(1);
  }
  ~ClipFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

ClipFolder& Clip() {
  static ClipFolder clip;
  return clip;
}

void BM_Player(benchmark::State& state) {
  Clip();
  engine::app::TXVideoPlayer player;
  player.SetSize(kOutWidth, kOutHeight);
  int64_t frames = 0;
  for (auto _ : state) {
    if (!player.Load("data\\clip.avi")) {
      state.SkipWithError("the clip does not load");
      return;
    }
    while (player.DecodeFrame()) ++frames;
    benchmark::DoNotOptimize(player.Picture().data());
  }
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  state.counters["realtime"] =
      benchmark::Counter(kClipSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Player)->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain loop: open, decode every frame, scale each to the output.
void BM_PlainLoop(benchmark::State& state) {
  Clip();
  std::vector<uint8_t> out(size_t(kOutWidth) * kOutHeight * 4);
  int64_t frames = 0;
  for (auto _ : state) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, "data/clip.avi", nullptr, nullptr) < 0 ||
        avformat_find_stream_info(format, nullptr) < 0) {
      state.SkipWithError("the clip does not open");
      return;
    }
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, format->streams[stream]->codecpar);
    codec->thread_count = 0;
    avcodec_open2(codec, decoder, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scaler = nullptr;
    uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {kOutWidth * 4, 0, 0, 0};
    const auto drain = [&] {
      while (avcodec_receive_frame(codec, frame) == 0) {
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), kOutWidth,
                                      kOutHeight, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        ++frames;
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      av_packet_unref(packet);
      drain();
    }
    avcodec_send_packet(codec, nullptr);
    drain();
    benchmark::DoNotOptimize(out.data());
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
  state.counters["realtime"] =
      benchmark::Counter(kClipSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
