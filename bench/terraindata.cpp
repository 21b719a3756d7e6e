// Terrain data: saving and loading a 512 x 512 grid through a file stream
// against fwrite/fread of the same bytes (bytes per second), and the grid's
// lowest ground height after one vertex change on 1024 x 1024 (the block
// cache recomputes one block) against a scan of every vertex.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "terrain/grid/terraindata.h"

namespace {

using engine::TXTerrainData;

// A grid of size cells has size + 1 vertices a side, so the height loops run up to and including
// size. Heights repeat a pattern from 0 to 4.8: row 10, column 5 gives 135 % 97 = 38, which is
// 1.9. Every fifth row and third column then gets a cell with two quarters one level up, so the
// data holds mixed cliff cells as well as plain ones.
void FillHills(TXTerrainData& data, int32_t size) {
  data.SetSize(size, size);
  for (int32_t row = 0; row <= size; ++row)
    for (int32_t col = 0; col <= size; ++col) data.SetVertexHeight(row, col, float((row * 7 + col * 13) % 97) * 0.05f);
  engine::TXTerrainCliffCell cell;
  cell.Levels = {1, 1, 0, 0};
  for (int32_t row = 0; row < size; row += 5)
    for (int32_t col = 0; col < size; col += 3) data.SetCliffCell(row, col, cell);
}

// Built once and shared by the four file benches. The bytes are a copy of what SaveToStream writes
// for this grid, so the plain fwrite and fread move exactly as much data as the terrain calls.
struct FileFixture {
  std::string folder, path;
  TXTerrainData data;
  std::vector<char> bytes;

  FileFixture() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a string literal.
    char dir[] = "/tmp/bench_terrain_XXXXXX";
    folder = ::mkdtemp(dir);
    path = folder + "/grid.terrain";
    FillHills(data, 512);
    engine::TMemoryStream memory;
    data.SaveToStream(memory);
    bytes.assign(reinterpret_cast<const char*>(memory.Memory()),
                 reinterpret_cast<const char*>(memory.Memory()) + memory.Size());
  }
  // The file goes first, because rmdir removes only an empty folder.
  ~FileFixture() {
    ::unlink(path.c_str());
    ::rmdir(folder.c_str());
  }
};

FileFixture& Files() {
  static FileFixture f;
  return f;
}

void BM_TerrainSave(benchmark::State& state) {
  FileFixture& f = Files();
  // The stream lives for one pass, so opening and closing the file are timed here just as fopen
  // and fclose are in the reference.
  for (auto _ : state) {
    engine::TFileStream stream(f.path, engine::fmCreate);
    f.data.SaveToStream(stream);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

void BM_FwriteSameBytes(benchmark::State& state) {
  FileFixture& f = Files();
  for (auto _ : state) {
    FILE* file = std::fopen(f.path.c_str(), "wb");
    std::fwrite(f.bytes.data(), 1, f.bytes.size(), file);
    std::fclose(file);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

void BM_TerrainLoad(benchmark::State& state) {
  // The load bench writes its own file, so it also works when a filter runs it alone. The inner
  // block closes the stream before the first read.
  FileFixture& f = Files();
  {
    engine::TFileStream stream(f.path, engine::fmCreate);
    f.data.SaveToStream(stream);
  }
  // Declared outside the loop: from the second pass on, the load goes into a grid that has already
  // been filled.
  TXTerrainData loaded;
  for (auto _ : state) {
    engine::TFileStream stream(f.path, engine::fmOpenRead);
    loaded.LoadFromStream(stream);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

void BM_FreadSameBytes(benchmark::State& state) {
  FileFixture& f = Files();
  {
    engine::TFileStream stream(f.path, engine::fmCreate);
    f.data.SaveToStream(stream);
  }
  std::vector<char> buffer(f.bytes.size());
  for (auto _ : state) {
    FILE* file = std::fopen(f.path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), file));
    std::fclose(file);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.bytes.size()));
}

// The row count is 0 only before the first fill, so both height benches share one 1024 x 1024
// grid, along with the changes they make to vertex (517, 301).
TXTerrainData& BigGrid() {
  static TXTerrainData data;
  if (data.Rows() == 0) FillHills(data, 1024);
  return data;
}

void BM_MinHeightAfterVertexChange(benchmark::State& state) {
  TXTerrainData& data = BigGrid();
  // The first query is made before timing starts, so the loop measures only the query after a
  // single change.
  data.GetMinHeight();
  float h = 0;
  for (auto _ : state) {
    // The height grows on each pass, so the grid is given a new value rather than the one it
    // holds.
    data.SetVertexHeight(517, 301, h += 0.001f);
    benchmark::DoNotOptimize(data.GetMinHeight());
  }
}

// The same answer from every vertex: height plus the cliff level of the
// cell whose quarter 0 touches it.
void BM_MinHeightPlainScan(benchmark::State& state) {
  TXTerrainData& data = BigGrid();
  float h = 0;
  for (auto _ : state) {
    data.SetVertexHeight(517, 301, h += 0.001f);
    float low = FLT_MAX;
    // Vertex columns run opposite to cell columns: vertex column 1024 is paired with cell column
    // 0. A pass visits 1025 x 1025 vertices.
    for (int32_t row = 0; row <= data.Rows(); ++row)
      for (int32_t col = 0; col <= data.Cols(); ++col)
        low =
            std::min(low, data.GetVertexHeight(row, col) + float(data.GetCliffCell(row, data.Cols() - col).Levels[0]));
    benchmark::DoNotOptimize(low);
  }
}

}  // namespace

BENCHMARK(BM_TerrainSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TerrainLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinHeightAfterVertexChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MinHeightPlainScan)->Unit(benchmark::kMicrosecond);
