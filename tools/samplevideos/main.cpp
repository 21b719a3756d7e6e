// Writes the sample game folder's intro videos and their list, when their
// bytes changed: make_sample_videos [game folder] (default: samples).
//   data/video/intro1.avi  2 s, a gold bar crossing a dark blue field
//   data/video/intro2.avi  2 s, a white bar crossing a dark red field
//   data/video/intro.txt   the list: the first may be skipped, the second not
// Both clips are 320 x 180 at 25 frames a second, MPEG-4 in AVI, written
// with libavcodec (the same bytes on every run).
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "platform/videofile.h"
#include "tools/samplemap/writewhenchanged.h"

namespace {

constexpr int32_t kWidth = 320, kHeight = 180, kRate = 25, kFrames = 50, kBarWidth = 40;

struct Clip {
  const char* name;
  uint32_t field, bar;  // 0xRRGGBB
};

void Fill(std::vector<uint8_t>& rgba, int32_t left, int32_t right, uint32_t colour) {
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = std::max(left, 0); x < std::min(right, kWidth); ++x) {
      uint8_t* p = &rgba[(size_t(y) * kWidth + size_t(x)) * 4];
      p[0] = uint8_t(colour >> 16);
      p[1] = uint8_t(colour >> 8);
      p[2] = uint8_t(colour);
      p[3] = 255;
    }
}

bool Write(const std::string& folder, const char* name, const std::string& bytes) {
  engine::TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  return engine::tools::WriteWhenChanged(folder, name, stream);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "samples";
  if (::chdir(folder.c_str()) != 0) {
    std::fprintf(stderr, "Cannot enter the game folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  std::filesystem::create_directories("data/video");
  const Clip clips[] = {{"data\\video\\intro1.avi", 0x102060, 0xE0B030},
                        {"data\\video\\intro2.avi", 0x601010, 0xF0F0F0}};
  for (const Clip& clip : clips) {
    std::string bytes, error;
    const bool made = engine::platform::WriteVideoClip(
        kWidth, kHeight, kRate, kFrames, 3,
        [&](int32_t frame, std::vector<uint8_t>& rgba) {
          Fill(rgba, 0, kWidth, clip.field);
          const int32_t left = frame * (kWidth - kBarWidth) / (kFrames - 1);
          Fill(rgba, left, left + kBarWidth, clip.bar);
        },
        bytes, &error);
    if (!made) {
      std::fprintf(stderr, "%s/%s is not written: %s\n", folder.c_str(), clip.name, error.c_str());
      return 1;
    }
    if (!Write(folder, clip.name, bytes)) return 1;
  }
  const std::string list =
      "// The intro videos, played in this order before the game window shows;\n"
      "// a key or a click skips a video whose CanSkip is True (the default).\n"
      "// tools/samplevideos writes this list and the clips.\n"
      "section.begin\n   FileName = data\\video\\intro1.avi\n   CanSkip = True\nsection.end\n"
      "section.begin\n   FileName = data\\video\\intro2.avi\n   CanSkip = False\nsection.end\n";
  return Write(folder, "data\\video\\intro.txt", list) ? 0 : 1;
}
