// Readers of outside files on inputs built to make them slow, at 8,000 and
// 32,000 items: the time must grow with the items (a ratio of about 4 from
// one size to the next, as the fitted complexity shows), not with their
// square.
//
//   ObjMaterialChanges  an OBJ file changing between two materials N times
//   ObjLongFaceLine     an OBJ polygon of N corners on one line
//   LwoSharedPoint      an LWO fan of N smoothed triangles around one point
//   MarkupOpenings      N unclosed "%a(" and "%href(" through the markup counts
//   MarkupLines         N lines "\r%a(" placed right-aligned (TextPosData)
//   PakListing          listing a pack archive of N entries in one folder
//   TreeKeys            tree text with N distinct keys in one node
//   CollectionLoad      a collection of N items (one singleton among them)
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "base/collections.h"
#include "base/files/pak.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "mesh/basemesh.h"
#include "mesh/modelformats.h"
#include "mesh/vectorfile.h"
#include "render/materials/materiallibrary.h"
#include "scene/text/bitmapfont.h"

using namespace engine;

namespace {

// The benchmarks build their whole input from range(0) before the timed loop, run the reader on it
// in each iteration, and then report the size through SetComplexityN, which the fit requested by
// Complexity() here needs as its N. The three model cases go through LoadModel, which reads from
// memory; the pack listing alone needs a file on disk. An input whose item count doesn't follow
// range(0) would make the fitted growth meaningless.
void Sizes(benchmark::internal::Benchmark* b) { b->Arg(8000)->Arg(32000)->Complexity()->Unit(benchmark::kMillisecond); }

// Reads bytes as a model file named name into a fresh mesh; the mesh
// objects made.
int32_t LoadModel(const std::string& name, const std::string& bytes) {
  RegisterModelFileFormats();
  // Declared before the mesh, so the library is destroyed after the mesh that points to it.
  TKRTMaterialLibrary library;
  TKRTBaseMesh mesh;
  mesh.SetMaterialLibrary(&library);
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  s.SetPosition(0);
  // The name only selects the reader by its extension, "m.obj" or "m.lwo"; the bytes come from the
  // stream. The lookup result is called with the mesh to fill and is used without a check, so the
  // name must belong to a registered format.
  std::unique_ptr<TVectorFile> file = GetVectorFileFormats().FindFromFileName(name)(&mesh);
  file->ReadStream(s);
  return mesh.GetMeshObjects().Count();
}

// The corners of a unit square. OBJ counts vertices from 1, so faces 1 2 3 and 1 3 4 are its two
// halves.
const char* kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

void ObjMaterialChanges(benchmark::State& state) {
  std::string text = kSquare;
  // One turn adds two material changes, hence the halved count: 8,000 items take 4,000 turns.
  for (int64_t i = 0; i < state.range(0) / 2; ++i) text += "usemtl a\nf 1 2 3\nusemtl b\nf 1 3 4\n";
  for (auto _ : state) benchmark::DoNotOptimize(LoadModel("m.obj", text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(ObjMaterialChanges)->Apply(Sizes);

void ObjLongFaceLine(benchmark::State& state) {
  std::string text = std::string(kSquare) + "f";
  // The corners alternate between vertices 1 and 2, giving "f 1 2 1 2 ...". The shape is
  // degenerate on purpose of size alone: the line grows with N while the vertex list stays at
  // four.
  for (int64_t i = 0; i < state.range(0); ++i) text += i % 2 ? " 2" : " 1";
  text += "\n";
  for (auto _ : state) benchmark::DoNotOptimize(LoadModel("m.obj", text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(ObjLongFaceLine)->Apply(Sizes);

// Big-endian LWO2 pieces.
struct BE {
  std::string s;
  // High byte first: 0x1234 becomes 12 34. Bits above the low 16 are dropped, so callers must stay
  // below 65,536. Returning the object lets calls be chained in file order.
  BE& U16(uint32_t v) {
    s += char(v >> 8), s += char(v);
    return *this;
  }
  BE& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
  // Sends the bit pattern of the float, not its rounded value, through U32: 1.0 becomes 3F 80 00
  // 00.
  BE& F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return U32(u);
  }
  BE& Str(const std::string& t) {
    s += t;
    return *this;
  }
};
// The stored length counts the data without padding; an odd length is followed by one zero byte.
// Five bytes of data give a length of 5 and a chunk of 4 + 4 + 6 = 14 bytes.
std::string Chunk(const std::string& id, const std::string& data) {
  return BE().Str(id).U32(uint32_t(data.size())).Str(data).s + (data.size() % 2 ? std::string(1, '\0') : "");
}

void LwoSharedPoint(benchmark::State& state) {
  const int n = int(state.range(0));
  BE points, polygons, tags;
  // Point 0 is the hub, and points 1 to n + 1 form a row at y = 1. Triangle i joins 0, i and i +
  // 1, so all n share the hub. The highest index, 32,001, still fits the two-byte form.
  points.F32(0).F32(0).F32(0);
  for (int i = 1; i <= n + 1; ++i) points.F32(float(i)).F32(1).F32(0);
  polygons.Str("FACE");
  tags.Str("SURF");
  for (int i = 1; i <= n; ++i) {
    polygons.U16(3).U16(0).U16(uint32_t(i)).U16(uint32_t(i + 1));
    // Pairs a polygon number, counted from 0, with tag 0, the single surface name "Soft".
    tags.U16(uint32_t(i - 1)).U16(0);
  }
  // The explicit lengths keep the zero bytes that end the names and pad them to an even size. SMAN
  // is a subchunk, whose length takes two bytes, so Chunk with its four-byte length can't write
  // it. Its smoothing angle is in radians: 1.6 is about 92 degrees.
  const std::string surface = std::string("Soft\0\0", 6) + std::string("\0\0", 2) + BE().Str("SMAN").U16(4).F32(1.6f).s;
  const std::string chunks = Chunk("TAGS", std::string("Soft\0\0", 6)) + Chunk("SURF", surface) +
                             Chunk("LAYR", BE().U16(0).U16(0).F32(0).F32(0).F32(0).Str(std::string("\0\0", 2)).s) +
                             Chunk("PNTS", points.s) + Chunk("POLS", polygons.s) + Chunk("PTAG", tags.s);
  // The FORM length includes the four bytes of "LWO2" but not the eight bytes of "FORM" and the
  // length itself.
  const std::string file = BE().Str("FORM").U32(uint32_t(4 + chunks.size())).Str("LWO2").Str(chunks).s;
  for (auto _ : state) benchmark::DoNotOptimize(LoadModel("m.lwo", file));
  state.SetComplexityN(n);
}
BENCHMARK(LwoSharedPoint)->Apply(Sizes);

void MarkupOpenings(benchmark::State& state) {
  std::string tags, refs;
  // The comma makes both appends the loop body, so both strings get one opening per turn.
  for (int64_t i = 0; i < state.range(0); ++i) tags += "%a(", refs += "%href(";
  for (auto _ : state) {
    benchmark::DoNotOptimize(MarkupTagCount(tags, ""));
    benchmark::DoNotOptimize(MarkupStripTags(tags, "a"));
    benchmark::DoNotOptimize(MarkupRefCount(refs));
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(MarkupOpenings)->Apply(Sizes);

void MarkupLines(benchmark::State& state) {
  TKRTBitmapFont font;
  font.SetMaxChar(128);
  font.CharHeight = 10;
  for (int c = 32; c < 127; ++c) font.GetCharInfo(c)->Width = 8;
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += "\r%a(";
  const TKRTTextColors colors;
  for (auto _ : state)
    benchmark::DoNotOptimize(font.TextPosData(text, int32_t(text.size()), fhaRight, fvaTop, true, colors));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(MarkupLines)->Apply(Sizes);

void PakListing(benchmark::State& state) {
  char dir[] = "/tmp/bench_readerscale_XXXXXX";
  const std::string path = std::string(::mkdtemp(dir)) + "/list.pak";
  const int64_t n = state.range(0);
  std::string data, directory;
  // Appends the lowest byte first: 258 in four bytes becomes 02 01 00 00.
  auto put = [](std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
  };
  for (int64_t i = 0; i < n; ++i) {
    const std::string name = ".\\data\\file" + std::to_string(i) + ".dat";
    // The offset is taken before this entry's byte is appended. With one byte per entry, entry i
    // starts at PakHeaderSize + i. The record goes on with the length, the name length, a zero
    // field and the name, in that order.
    put(directory, PakHeaderSize + data.size(), 8);
    put(directory, 1, 8);
    put(directory, name.size(), 4);
    put(directory, 0, 4);
    directory += name;
    data += char(i);
  }
  std::string image = "PACK";
  put(image, 0, 4);
  // The directory follows the data, so its offset is the header size plus all data bytes. The file
  // is then written in the same order: header, data, directory.
  put(image, PakHeaderSize + data.size(), 8);
  put(image, uint64_t(n), 8);
  std::ofstream(path, std::ios::binary) << image << data << directory;
  {
    // The inner block destroys the collection before the archive and its folder are deleted.
    TKRTPakCollection paks;
    TKRTPak* pak = paks.Mount(path);
    for (auto _ : state) {
      TStringList list;
      pak->ListEntries(pak->Folder() + "data\\*.*", list);
      if (list.Count() != n) state.SkipWithError("not every entry listed");
    }
  }
  ::unlink(path.c_str());
  ::rmdir(dir);
  state.SetComplexityN(n);
}
BENCHMARK(PakListing)->Apply(Sizes);

void TreeKeys(benchmark::State& state) {
  std::string text = "section.begin\n";
  for (int64_t i = 0; i < state.range(0); ++i) text += "key" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  text += "section.end\n";
  TMemoryStream m;
  m.WriteBuffer(text.data(), int64_t(text.size()));
  for (auto _ : state) {
    TKRTParserEx doc;
    // The stream is shared by the iterations and stands at its end after writing or a previous
    // parse, so each pass has to rewind it.
    m.SetPosition(0);
    if (!doc.LoadFromStream(&m)) state.SkipWithError("text refused");
    benchmark::DoNotOptimize(doc.GetSection(0)->ChildCount());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(TreeKeys)->Apply(Sizes);

class TBenchItem : public TKRTCollectionItem {
 public:
  ENGINE_COLLECTION_ITEM(TBenchItem, TKRTCollectionItem)
  explicit TBenchItem(TKRTCollection* c) : TKRTCollectionItem(c) {}
  static std::string ItemTypeCaption() { return "Item"; }
};

class TBenchSingleton : public TKRTCollectionItem {
 public:
  ENGINE_COLLECTION_ITEM(TBenchSingleton, TKRTCollectionItem)
  explicit TBenchSingleton(TKRTCollection* c) : TKRTCollectionItem(c) {}
  static std::string ItemTypeCaption() { return "Single"; }
  static bool IsSingletonItem() { return true; }
};

void CollectionLoad(benchmark::State& state) {
  // Both classes are registered before loading, as LoadItems gets nothing but the stream to tell
  // it which items to create.
  RegisterCollectionItemClass<TBenchItem>();
  RegisterCollectionItemClass<TBenchSingleton>();
  TMemoryStream m;
  {
    TKRTCollection source;
    source.AddNew<TBenchSingleton>();
    // Counts from 1 because the singleton is already in, so the collection holds exactly range(0)
    // items.
    for (int64_t i = 1; i < state.range(0); ++i) source.AddNew<TBenchItem>();
    TBinaryWriter w(m);
    source.SaveItems(w);
  }
  for (auto _ : state) {
    m.SetPosition(0);
    TBinaryReader r(m);
    // A fresh collection per iteration keeps items from piling up; its destruction is part of the
    // measured time.
    TKRTCollection loaded;
    loaded.LoadItems(r);
    benchmark::DoNotOptimize(loaded.Count());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(CollectionLoad)->Apply(Sizes);

}  // namespace
