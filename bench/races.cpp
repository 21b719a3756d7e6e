// Loading a project's races: 8 races of 200 classes each, every class a
// full definition (identity, texts, collision footprint and volume, actor,
// materials, state machine; all 200 classes share one state-machine file),
// from files on disk in the text and in the binary tree form. The reference
// is parsing the same 1,610 documents into trees without applying them, so
// the difference is what building races, collections and definitions costs.
// Then 10k class lookups by base name (mixed letter case) in a collection of
// 200, against std::unordered_map keyed by the folded name.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/objectcollection.h"
#include "content/races.h"

using namespace engine;

namespace {

// Folder() writes the documents in both forms on its first call and makes their folder the working
// directory of the process. BM_LoadRaces and BM_ParseOnly open them by relative name, so both call
// it before their timed loops. The count of documents follows from the constants: 8 races of 1 +
// 200 files, plus the race list and the state-machine file, make 1,610. The two lookup benchmarks
// need no files; they share Queries(), so both see the same names in the same order.
constexpr int kRaces = 8;
constexpr int kClasses = 200;
constexpr int kLookups = 10000;

// Builds the seven sections of one class. Race and class number make the base name unique, and the
// priority repeats after 90 classes: class 95 gets 5. The state-machine path is written without a
// form folder; GameFolder inserts it, finding the path by its exact text, so the two must be
// changed together.
std::string ClassText(int race, int cls) {
  std::string name = "Unit" + std::to_string(race) + "_" + std::to_string(cls);
  return "section.begin\n   ClassName = MainProperty\n   Enabled = True\n   BaseName = " + name +
         "\n   Priority = " + std::to_string(cls % 90) +
         "\n   PlayableObject = True\nsection.end\n"
         "section.begin\n   ClassName = StringProperty\n   Enabled = True\n   CategorieName = Infantry\n"
         "   Description[*] = A soldier of the line, trained to hold formation.\n"
         "   Description[*] = Cheap, slow, and dependable.\n"
         "   Classification[*] = Kind=infantry\n   Classification[*] = Armour=mail\nsection.end\n"
         "section.begin\n   ClassName = CollisionMaskProperty\n   Enabled = True\n   Static = True\n"
         "   Mask[0] = 0110\n   Mask[1] = 1111\n   Mask[2] = 0110\n   Options.coTest = True\n"
         "   Options.coWrite = True\n   TestBaseNameUnitList[*] = Wall\nsection.end\n"
         "section.begin\n   ClassName = CollisionMeshProperty\n   Enabled = True\n   Detection = True\n"
         "   CollidedStateName = OnHit\n   UncollidedStateName = OnFree\n   CIEnabled = True\nsection.end\n"
         "section.begin\n   ClassName = ActorProperty\n   Enabled = True\n   LODActorName = " +
         name +
         "_lod\n   DefaultMeshName = body\n   UseableMeshes[0] = True\n   UseableMeshes[1] = True\nsection.end\n"
         "section.begin\n   ClassName = MaterialProperty\n   Enabled = True\n"
         "   Mesh[0].DefaultMaterialName = steel\n   Mesh[0].UseableMaterials[*] = steel\n"
         "   Mesh[0].UseableMaterials[*] = bronze\n   Mesh[1].DefaultMaterialName = cloth\nsection.end\n"
         "section.begin\n   ClassName = StateMachineProperty\n   Enabled = True\n   Active = True\n"
         "   StateMachine.LoadFromFile = scripts\\unit.txt\n   DefaultInitStateName = Init\n"
         "   DefaultRunStateName = Idle\n   StateMachineProgressOption = smpoVisible\n"
         "   StateMachineInterval = 250\nsection.end\n";
}

// The state names Init and Idle are the ones ClassText gives as default init and run states;
// rename them in both places.
constexpr const char* kMachineText =
    "section.begin\n   Name = Init\n   Code[*] = ;SetIntValueByName('Health', 100);\nsection.end\n"
    "section.begin\n   Name = Idle\n   Code[*] = ;SetIntValueByName('Steps', GetIntValueByName('Steps') + 1);\n"
    "section.end\n";

// The temporary stream closes at the end of the statement, so the file is complete on disk when
// the function returns. Binary mode keeps the bytes as given, which the binary form depends on.
void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The binary document form of a text document.
std::string BinaryForm(const std::string& text) {
  TMemoryStream in;
  in.WriteBuffer(text.data(), int64_t(text.size()));
  in.SetPosition(0);
  TKRTParserEx doc;
  doc.LoadFromStream(&in);
  TMemoryStream out;
  // The layout is the 4 magic bytes, the section count as a 32-bit integer, then the sections in
  // document order. The count has to come before the sections it announces.
  out.WriteBuffer(ParserBinaryMagic, 4);
  out.WriteValue<int32_t>(doc.SectionCount());
  for (const TKRTParserStruct* s : doc.Sections()) s->WriteBinary(out);
  // The length is passed explicitly because binary data can contain zero bytes, at which a plain C
  // string would end.
  return std::string(reinterpret_cast<const char*>(out.Memory()), size_t(out.Size()));
}

// A game folder with both forms ("text\..." and "binary\..."), made once
// and removed at exit; the working folder is its root.
class GameFolder {
 public:
  GameFolder() {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array, not a
    // pointer to a literal.
    char pattern[] = "/tmp/ulmar_bench_races_XXXXXX";
    root_ = ::mkdtemp(pattern);
    for (const char* form : {"text", "binary"}) {
      bool binary = form[0] == 'b';
      // Writes one document and records the name to open it by. The disk path is built from root_,
      // while the recorded name is relative and joins the form with a backslash, as in
      // "text\races/r0/c0.txt". The bool serves as index: 0 for text, 1 for binary.
      auto write = [&](const std::string& name, const std::string& text) {
        WriteFile(root_ / form / name, binary ? BinaryForm(text) : text);
        documents_[binary].push_back(std::string(form) + "\\" + name);
      };
      std::string prefix = std::string(form) + "\\";
      std::string races;
      for (int r = 0; r < kRaces; ++r) {
        std::string folder = "races/r" + std::to_string(r) + "/";
        // Paths inside the documents carry the form folder as well, so loading the binary race
        // list leads to binary collections, classes and machines, and never mixes the forms.
        races += "section.begin\n   Name = Race" + std::to_string(r) + "\n   Enabled = True\n" +
                 "   GlobalStateMachine.LoadFromFile = " + prefix + "scripts\\unit.txt\n" +
                 "   ObjectCollection.LoadFromFile = " + prefix + "races\\r" + std::to_string(r) +
                 "\\objects.txt\n   Tag = " + std::to_string(r) + "\nsection.end\n";
        std::string items = "section.begin\n   ObjectItems : struct.begin\n";
        for (int c = 0; c < kClasses; ++c)
          items += "      [*] : struct.begin\n         PropertiesFileName = " + prefix + "races\\r" +
                   std::to_string(r) + "\\c" + std::to_string(c) + ".txt\n      struct.end\n";
        items += "   struct.end\nsection.end\n";
        write(folder + "objects.txt", items);
        for (int c = 0; c < kClasses; ++c) {
          std::string text = ClassText(r, c);
          // Classes name the machine file of their own form.
          text.replace(text.find("scripts\\unit.txt"), 0, prefix);
          write(folder + "c" + std::to_string(c) + ".txt", text);
        }
      }
      write("races.txt", races);
      write("scripts/unit.txt", kMachineText);
    }
    // Without this change of folder the relative names would be looked up wherever the program was
    // started, so a failure ends the run.
    if (::chdir(root_.c_str()) != 0) std::abort();
  }
  // The error_code overload reports failure through ec instead of throwing, which matters in a
  // destructor that runs at program exit.
  ~GameFolder() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::vector<std::string>& Documents(bool binary) const { return documents_[binary]; }

 private:
  std::filesystem::path root_;
  std::vector<std::string> documents_[2];  // every document of a form, as files name them
};

// The static local is built on the first call and shared by later ones, so the files are written
// once however often the benchmarks run.
GameFolder& Folder() {
  static GameFolder folder;
  return folder;
}

void BM_LoadRaces(benchmark::State& state) {
  std::string racesFile = state.range(0) ? "binary\\races.txt" : "text\\races.txt";
  // Called for its side effect alone: it creates the files and sets the working directory before
  // the clock starts.
  Folder();
  for (auto _ : state) {
    TXRaces races;
    races.LoadFromFile(racesFile);
    // The race count is tested first, so the last race is fetched only if it exists. Only that
    // race's collection is counted. The races are destroyed at the end of the loop body, inside
    // the measured time.
    if (races.RaceCount() != kRaces || races.GetRace(kRaces - 1)->CountObjectCollection() != kClasses)
      state.SkipWithError("the races did not load");
    benchmark::DoNotOptimize(races.GetRace(0));
  }
}
BENCHMARK(BM_LoadRaces)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: the same documents opened and parsed, nothing applied.
void BM_ParseOnly(benchmark::State& state) {
  const std::vector<std::string>& documents = Folder().Documents(state.range(0) != 0);
  for (auto _ : state)
    for (const std::string& name : documents) {
      if (!FileStreamExists(name)) state.SkipWithError("a document is missing");
      // The stream is opened anew for each document, so the measured time includes opening the
      // files as well as parsing them.
      std::unique_ptr<TStream> stream = CreateFileStream(name, fmOpenRead | fmShareDenyWrite, true);
      TKRTParserEx document;
      document.LoadFromStream(stream.get());
      benchmark::DoNotOptimize(document.SectionCount());
    }
}
BENCHMARK(BM_ParseOnly)->ArgName("binary")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Queries: every base name in turn, every other one in capitals.
std::vector<std::string> Queries() {
  std::vector<std::string> queries;
  for (int i = 0; i < kLookups; ++i) {
    // 10,000 queries over 200 names ask for each name 50 times. As 200 is even, a class keeps its
    // letter case throughout: queries 5 and 205 are both "UNIT0_5", while class 4 stays in mixed
    // case.
    std::string name = "Unit0_" + std::to_string(i % kClasses);
    queries.push_back(i % 2 ? UpperCase(name) : name);
  }
  return queries;
}

void BM_FindItemByBaseName(benchmark::State& state) {
  TXObjectCollection collection(nullptr);
  // The names are those of Queries() for race 0, so the queries name existing items, up to letter
  // case.
  for (int c = 0; c < kClasses; ++c) collection.AddItem()->SetBaseName("Unit0_" + std::to_string(c));
  const std::vector<std::string> queries = Queries();
  for (auto _ : state)
    for (const std::string& q : queries) benchmark::DoNotOptimize(collection.FindItemByBaseName(q));
}
BENCHMARK(BM_FindItemByBaseName)->Unit(benchmark::kMicrosecond);

// The keys are folded once while the map is filled, but each query is folded inside the timed
// loop, so the cost of making the lower-case string counts as part of the lookup.
void BM_UnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<std::string, int> index;
  for (int c = 0; c < kClasses; ++c) index.emplace(LowerCase("Unit0_" + std::to_string(c)), c);
  const std::vector<std::string> queries = Queries();
  for (auto _ : state)
    for (const std::string& q : queries) benchmark::DoNotOptimize(index.find(LowerCase(q)));
}
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
