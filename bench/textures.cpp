// TGA loading against SDL2_image on the same files, and the DXT1/DXT5 block
// decoders on a 2048 x 2048 image.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_image.h>

#include <random>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "render/materials/dds.h"
#include "render/materials/tga_internal.h"

using namespace engine;

namespace {

// A 512 x 512 TGA: uncompressed, or run-length with runs of 8 pixels.
std::string MakeTga(bool rle, int bytesPerPixel) {
  const int w = 512, h = 512;
  std::string s(18, '\0');
  s[2] = char(rle ? 10 : 2);
  // Width and height are stored low byte first: 512 becomes 0, 2.
  s[12] = char(w & 255), s[13] = char(w >> 8), s[14] = char(h & 255), s[15] = char(h >> 8);
  s[16] = char(bytesPerPixel * 8);
  // The fixed seed gives both loaders identical files.
  std::mt19937 gen(7);
  for (int i = 0; i < w * h;) {
    if (rle) {
      // The high bit marks a run and the low seven bits hold its length less one, so 0x87 is 8
      // pixels. 512 divides by 8, so no run crosses a row and the count ends exactly at the last
      // pixel.
      s += char(0x87);
      for (int k = 0; k < bytesPerPixel; ++k) s += char(gen());
      i += 8;
    } else {
      for (int k = 0; k < bytesPerPixel; ++k) s += char(gen());
      ++i;
    }
  }
  return s;
}

void OursTga(benchmark::State& state) {
  const std::string file = MakeTga(state.range(0) != 0, int(state.range(1)));
  for (auto _ : state) {
    TMemoryStream m;
    m.WriteBuffer(file.data(), int32_t(file.size()));
    // Writing leaves the position at the end, so the stream must be rewound before loading.
    m.Seek(0, TSeekOrigin::soBeginning);
    TTGAImage img;
    img.LoadFromStream(m);
    benchmark::DoNotOptimize(img.Pixels.Pixels.data());
  }
  // Counts decoded bytes, not file bytes, so the run-length and uncompressed rates can be
  // compared: 786,432 a pass at 3 bytes per pixel.
  state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * state.range(1));
}

void SdlImageTga(benchmark::State& state) {
  const std::string file = MakeTga(state.range(0) != 0, int(state.range(1)));
  for (auto _ : state) {
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), int(file.size()));
    SDL_Surface* surface = IMG_LoadTGA_RW(rw);
    // IMG_LoadTGA_RW leaves the source open, so it is closed here whether or not the load worked.
    SDL_RWclose(rw);
    if (!surface) state.SkipWithError(IMG_GetError());
    benchmark::DoNotOptimize(surface);
    SDL_FreeSurface(surface);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 512 * 512 * state.range(1));
}

// {run-length, bytes per pixel}
BENCHMARK(OursTga)->Args({0, 3})->Args({0, 4})->Args({1, 3})->Args({1, 4});
BENCHMARK(SdlImageTga)->Args({0, 3})->Args({0, 4})->Args({1, 3})->Args({1, 4});

// The decoder is a template argument; BlockSize is the bytes per 4 x 4 block. A 2048 side gives
// 512 x 512 blocks: 2 MiB of input at 8 bytes, 4 MiB at 16, and 16 MiB of output for both.
template <void (*Decode)(const uint8_t*, size_t, uint8_t*, int32_t, int32_t), int BlockSize>
void DecodeDxt(benchmark::State& state) {
  const int side = 2048;
  std::vector<uint8_t> blocks(size_t(side / 4) * (side / 4) * BlockSize);
  std::mt19937 gen(3);
  for (auto& b : blocks) b = uint8_t(gen());
  std::vector<uint8_t> pixels(size_t(side) * side * 4);
  for (auto _ : state) {
    Decode(blocks.data(), blocks.size(), pixels.data(), side, side);
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(DecodeDxt<DecodeDXT1, 8>)->Name("DecodeDXT1_2048");
BENCHMARK(DecodeDxt<DecodeDXT5, 16>)->Name("DecodeDXT5_2048");

}  // namespace
