// Helpers of the sound tests: RIFF byte fixtures, the sample sounds, a
// message service that records what the engine shows, and levels of frames
// rendered on a loopback device.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "platform/audio.h"
#include "platform/messages.h"
#include "tests/support/test_paths.h"

namespace engine::soundtest {

// The sample game folder (its sounds are under data/sounds/).
inline std::string SamplesFolder() { return std::string(ENGINE_SOURCE_DIR) + "/samples"; }
inline std::string SampleSound(const std::string& name) { return SamplesFolder() + "/data/sounds/" + name; }

// Little-endian byte builder for RIFF fixtures.
struct TBytes {
  std::vector<uint8_t> data;
  TBytes& Id(const char* id) {
    data.insert(data.end(), id, id + 4);
    return *this;
  }
  TBytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  TBytes& U16(uint16_t v) {
    data.push_back(uint8_t(v));
    data.push_back(uint8_t(v >> 8));
    return *this;
  }
  TBytes& Zeros(size_t n) {
    data.insert(data.end(), n, 0);
    return *this;
  }
  // A chunk header and its body of n bytes filled with fill.
  TBytes& Chunk(const char* id, uint32_t n, uint8_t fill = 0) {
    Id(id).U32(n);
    data.insert(data.end(), n, fill);
    return *this;
  }
  // A 16-byte "fmt " body.
  TBytes& Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    Id("fmt ").U32(16).U16(tag).U16(channels).U32(rate).U32(rate * channels * bits / 8);
    return U16(uint16_t(channels * bits / 8)).U16(bits);
  }
  // Sets the RIFF size field to the bytes after it.
  TBytes& CloseRiff() {
    uint32_t n = uint32_t(data.size() - 8);
    std::memcpy(data.data() + 4, &n, 4);
    return *this;
  }
};

// A RIFF WAVE header start: "RIFF", size (patched by CloseRiff), "WAVE".
inline TBytes RiffStart() {
  TBytes b;
  b.Id("RIFF").U32(0).Id("WAVE");
  return b;
}

inline TMemoryStream* StreamOf(TMemoryStream& stream, const std::vector<uint8_t>& bytes) {
  stream.Clear();
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream.SetPosition(0);
  return &stream;
}

// A mono 16-bit PCM WAV image of a sine tone.
inline std::vector<uint8_t> ToneWav(double hz, int rate, double seconds, double amplitude = 0.5) {
  const uint32_t frames = uint32_t(seconds * rate);
  TBytes b = RiffStart();
  b.Fmt(1, 1, uint32_t(rate), 16).Id("data").U32(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    auto v = int16_t(std::lround(amplitude * 32767 * std::sin(2 * 3.14159265358979 * hz * i / rate)));
    b.U16(uint16_t(v));
  }
  return b.CloseRiff().data;
}

// Records the dialogs the engine shows and answers mrOk.
class TRecordingMessages final : public platform::TMessageService {
 public:
  TRecordingMessages() { previous_ = platform::SetMessageService(this); }
  ~TRecordingMessages() override { platform::SetMessageService(previous_); }
  platform::TModalResult ShowMessage(const platform::TMessageRequest& request) override {
    Texts.push_back(request.Text);
    return platform::TModalResult::mrOk;
  }
  bool AskText(const std::string&, const std::string&, const std::string& defaultText, std::string& text) override {
    text = defaultText;
    return false;
  }
  std::vector<std::string> Texts;

 private:
  platform::TMessageService* previous_;
};

// Root mean square of one channel (0 left, 1 right) of interleaved stereo.
inline double ChannelRms(const std::vector<int16_t>& frames, int channel) {
  double sum = 0;
  size_t n = frames.size() / 2;
  for (size_t i = 0; i < n; ++i) sum += double(frames[2 * i + size_t(channel)]) * frames[2 * i + size_t(channel)];
  return n ? std::sqrt(sum / double(n)) : 0;
}

// The dominant frequency near hz: the level of the correlation with a sine
// and cosine at hz, relative to the channel's RMS (about 1 for a pure tone).
inline double ToneShare(const std::vector<int16_t>& frames, int channel, double hz, int rate) {
  double s = 0, c = 0, sum = 0;
  size_t n = frames.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    double v = frames[2 * i + size_t(channel)];
    double a = 2 * 3.14159265358979 * hz * double(i) / rate;
    s += v * std::sin(a);
    c += v * std::cos(a);
    sum += v * v;
  }
  if (sum <= 0 || n == 0) return 0;
  double amplitude = 2 * std::sqrt(s * s + c * c) / double(n);
  return amplitude / std::sqrt(2 * sum / double(n));
}

}  // namespace engine::soundtest
