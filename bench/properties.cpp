// Per-object class definitions: SetOwner of 10k definitions from one class
// definition whose slots are all enabled and not static (every slot is
// copied), against the reference, a plain C++ copy of the same fields into
// 10k structs. The per_object counter is the time per definition.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"

using namespace engine;

namespace {

// Both benchmarks start from one definition parsed from kClassText: LoadClass fills a
// TXProperties, and PlainFrom reads that object back into a PlainDefinition. BM_SetOwner then
// hands the class object to 10,000 ready TXProperties, while BM_PlainCopy assigns the struct to as
// many elements. Parsing and the building of the target arrays happen before the timed loops, so
// they stay out of the result. PerObject divides by kObjects, so one iteration has to handle
// exactly that many objects.
constexpr int kObjects = 10000;

// The class definition: filled slots 1-8, and every slot enabled.
constexpr std::string_view kClassText = R"(
section.begin
   ClassName = MainProperty
   CustomName = Sir Roland
   RaceName = Men
   BaseName = Knight
   PlayerName = Red
   Priority = 60
section.end
section.begin
   ClassName = StringProperty
   CategorieName = Cavalry
   Description[*] = A mounted knight, strong against infantry and archers in the open field.
   Classification[*] = Kind=cavalry
   Classification[*] = Armour=plate
section.end
section.begin
   ClassName = CollisionMaskProperty
   Mask[0] = 01110
   Mask[1] = 11111
   Mask[2] = 01110
   Options.coTest = True
   TestBaseNameUnitList[*] = Tower
section.end
section.begin
   ClassName = CollisionMeshProperty
   CollidedStateName = OnHit
   UncollidedStateName = OnFree
section.end
section.begin
   ClassName = ActorProperty
   LODActorName = knight.lod
   DefaultMeshName = rider
   UseableMeshes[*] = True
   UseableMeshes[*] = False
   UseableMeshes[*] = True
section.end
section.begin
   ClassName = MaterialProperty
   Mesh[0].DefaultMaterialName = steel
   Mesh[0].UseableMaterials[*] = steel
   Mesh[0].UseableMaterials[*] = bronze
   Mesh[1].DefaultMaterialName = leather
   Mesh[1].UseableMaterials[*] = leather
section.end
)";

// Parses the text through a memory stream, then switches the slots on by hand, since the text
// itself has no Enabled lines.
void LoadClass(TXProperties& cls) {
  TMemoryStream m;
  m.WriteBuffer(kClassText.data(), int64_t(kClassText.size()));
  // Writing leaves the stream at its end; without the rewind the load would start after the text.
  m.SetPosition(0);
  cls.LoadFromStream(&m);
  for (int i = 0; i < PropertySlotCount; ++i) cls.GetProperty(TXPropertySlot(i))->Enabled = true;
}

// The same fields as plain C++ data.
struct PlainMeshMaterial {
  std::string DefaultMaterialName;
  bool RandomMaterialName = false, UseSeasonMaterial = false;
  std::vector<std::string> Useable, Summer, Autumn, Winter, Spring;
};
struct PlainDefinition {
  // Two flags per slot. PlainFrom leaves them false; they are here so that the copy moves their
  // bytes too.
  bool Flags[PropertySlotCount][2] = {};
  std::string CustomName, RaceName, BaseName, PlayerName;
  int32_t PlayerID = 0, Priority = 0;
  bool Playable = false, StaticObject = false, Target = false;
  bool DebugAxes = false, DebugBox = false, Visible = false;
  int32_t DesignPriority = 0;
  std::string CategorieName, Description;
  std::vector<std::string> Classification;
  int32_t StringTag = 0;
  int32_t MaskPriority = 0, NullPriority = 0, Rotate = 0;
  float ScaleFactor = 0;
  int32_t MaskHeight = 0, MaskWidth = 0;
  // Cells row after row, in the order PlainFrom pushes them: in a mask 5 wide, row 1, column 2 is
  // at 1 * 5 + 2 = 7.
  std::vector<uint8_t> MaskCells;
  uint8_t Sets[5] = {}, Options[4] = {};
  std::vector<std::string> ClassificationUnits, BaseNameUnits;
  TXCollisionMeshFields Mesh;
  std::string LODActorName, DefaultMeshName;
  bool RandomMesh = false, UseParentTLF = false;
  std::vector<bool> UseableMeshes;
  std::vector<PlainMeshMaterial> Materials;
};

std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

// Copies only the fields that the class text fills; the others, such as StringTag or the season
// lists, keep their defaults. The slot pointers are dereferenced unchecked, so cls must have its
// slots.
PlainDefinition PlainFrom(const TXProperties& cls) {
  PlainDefinition p;
  const TXMainProperty& main = *cls.MainProperty();
  p.CustomName = main.CustomName;
  p.RaceName = main.RaceName;
  p.BaseName = main.BaseName;
  p.PlayerName = main.PlayerName;
  p.Priority = main.Priority;
  const TXStringProperty& text = *cls.StringProperty();
  p.CategorieName = text.CategorieName;
  p.Description = text.Description();
  p.Classification = Lines(text.Classification());
  const TXCollisionMaskProperty& mask = *cls.CollisionMaskProperty();
  p.MaskHeight = mask.Mask.Height();
  p.MaskWidth = mask.Mask.Width();
  for (int32_t r = 0; r < p.MaskHeight; ++r)
    for (int32_t c = 0; c < p.MaskWidth; ++c) p.MaskCells.push_back(mask.Mask.Get(r, c));
  p.BaseNameUnits = Lines(mask.TestBaseNameUnitList);
  p.Mesh = *cls.CollisionMeshProperty();
  const TXActorProperty& actor = *cls.ActorProperty();
  p.LODActorName = actor.LODActorName;
  p.DefaultMeshName = actor.DefaultMeshName;
  for (int32_t i = 0; i < actor.CountUseableMeshes(); ++i) p.UseableMeshes.push_back(actor.GetUseableMesh(i));
  const TXMaterialProperty& material = *cls.MaterialProperty();
  for (int32_t i = 0; i < material.MeshMaterialsCount(); ++i) {
    PlainMeshMaterial m;
    m.DefaultMaterialName = material.GetMeshMaterial(i)->DefaultMaterialName;
    m.Useable = Lines(material.GetMeshMaterial(i)->UseableMaterials.Get());
    p.Materials.push_back(std::move(m));
  }
  return p;
}

// The rate counter multiplies kObjects by the iterations and divides by the time; kInvert turns
// that into seconds per object. An iteration of 20 ms gives 20 ms / 10,000 = 2 us.
void PerObject(benchmark::State& state) {
  state.counters["per_object"] =
      benchmark::Counter(kObjects, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SetOwner(benchmark::State& state) {
  TXProperties cls;
  LoadClass(cls);
  // Declared after cls, so the objects are destroyed while their owner still exists. They are also
  // kept between iterations: from the second one on, SetOwner runs on objects that already have
  // this owner.
  std::vector<std::unique_ptr<TXProperties>> objects;
  for (int i = 0; i < kObjects; ++i) objects.push_back(std::make_unique<TXProperties>());
  for (auto _ : state)
    for (auto& object : objects) object->SetOwner(&cls);
  benchmark::DoNotOptimize(objects.back()->MainProperty());
  PerObject(state);
}
BENCHMARK(BM_SetOwner)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State& state) {
  TXProperties cls;
  LoadClass(cls);
  const PlainDefinition source = PlainFrom(cls);
  // The elements exist before timing starts. Each assignment moves a fresh copy in, so releasing
  // the strings and vectors of the previous iteration is part of the measured time.
  std::vector<PlainDefinition> objects(kObjects);
  for (auto _ : state) {
    // Each object's copy is built afresh, as SetOwner builds new slots.
    for (auto& object : objects) object = PlainDefinition(source);
    // Makes the compiler treat the written structs as observed, so the copies can't be dropped as
    // unused.
    benchmark::ClobberMemory();
  }
  PerObject(state);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace
