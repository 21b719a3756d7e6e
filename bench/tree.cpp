// Structured tree text: parse and save throughput on a generated 10 MB
// document, against the floor of splitting the same bytes into lines with
// memchr.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "base/classes/format.h"
#include "base/files/tree.h"

using namespace engine;

namespace {

// A document shaped like the game's content files: sections of keyed
// values, nested blocks, vectors and "*" lists, saved in the writer's form.
const std::string& GeneratedText() {
  // The lambda runs once, on the first call, and the text is kept for the whole run. Each
  // benchmark fetches it before its timed loop, so generation is never measured and all of them
  // work on the same bytes.
  static const std::string text = [] {
    auto addSection = [](TKRTParserEx& doc, int s) {
      TKRTParserStruct* root = doc.AddSection();
      root->WriteString("Name", Format("Object%d", s));
      root->WriteString("Model", Format("data\\models\\unit%d.krm", s % 97));
      root->WriteInteger("Health", 100 + s % 50);
      root->WriteSingle("Speed", 1.5f + float(s % 7) * 0.1f);
      root->WriteBoolean("Flying", s % 3 == 0);
      root->WriteAffineVector("Position", TVec3f{float(s), float(s) * 0.5f, 2});
      root->WriteColor("Light.Color", TVector4f{1, 0.5f, 0.25f, 1});
      for (int a = 0; a < 4; ++a) {
        TKRTParserStruct* anim = root->ForcePath(Format("Anims.Anim%d", a));
        anim->WriteInteger("Start", a * 10);
        anim->WriteInteger("End", a * 10 + 9);
        anim->WriteSingle("Speed", 0.25f * float(a + 1));
      }
      for (int i = 0; i < 6; ++i) root->ForcePath("Items")->WriteString("*", Format("item%d", i));
    };
    auto save = [](TKRTParserEx& doc) {
      TMemoryStream m;
      doc.SaveToStream(&m);
      // Copies the bytes out, because the stream and its memory end with this call.
      return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
    };
    TKRTParserEx one;
    addSection(one, 0);
    // One saved section gives the size estimate: if it took 600 bytes, 10485760 / 600 + 1 would
    // give 17477 sections. The + 1 makes up for the truncating division.
    size_t sections = (10u << 20) / save(one).size() + 1;
    TKRTParserEx doc;
    for (size_t s = 0; s < sections; ++s) addSection(doc, int(s));
    return save(doc);
  }();
  return text;
}

void BM_SplitLinesMemchr(benchmark::State& state) {
  const std::string& text = GeneratedText();
  for (auto _ : state) {
    size_t lines = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      // The search length shrinks with p, so it never reads past the end. Text after the last
      // newline still counts as a line: "a\nb" gives 2, "a\n" gives 1.
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
      ++lines;
      if (!nl) break;
      p = nl + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_SplitLinesMemchr)->Unit(benchmark::kMillisecond);

void BM_TreeParseText(benchmark::State& state) {
  const std::string& text = GeneratedText();
  TMemoryStream m;
  m.WriteBuffer(text.data(), int64_t(text.size()));
  for (auto _ : state) {
    // Writing leaves the position at the end, and so does a load that reads everything, so each
    // pass has to rewind first.
    m.SetPosition(0);
    // A fresh document per pass keeps sections from piling up; building and freeing it are part of
    // the time.
    TKRTParserEx doc;
    if (!doc.LoadFromStream(&m)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(doc.SectionCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TreeParseText)->Unit(benchmark::kMillisecond);

void BM_TreeSaveText(benchmark::State& state) {
  const std::string& text = GeneratedText();
  TMemoryStream in;
  in.WriteBuffer(text.data(), int64_t(text.size()));
  in.SetPosition(0);
  TKRTParserEx doc;
  // Parsed once outside the loop, so only saving is timed.
  doc.LoadFromStream(&in);
  for (auto _ : state) {
    // Starts empty each pass, so the growth of its memory is timed too.
    TMemoryStream out;
    doc.SaveToStream(&out);
    benchmark::DoNotOptimize(out.Size());
  }
  // Counts the length of the source text rather than out.Size(), the same measure as in the other
  // two benchmarks.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_TreeSaveText)->Unit(benchmark::kMillisecond);

}  // namespace
