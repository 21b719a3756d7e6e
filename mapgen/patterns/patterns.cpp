// Terrain patterns and the pattern collection.
//
// Sections: records | TXPattern: description, grid file, objects and
// decals | TXPatternCollection
#include "mapgen/patterns/patterns.h"

#include <algorithm>
#include <cstring>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/maths/seededrandom.h"
#include "project/managers/editmanager.h"
#include "project/map/map.h"
#include "project/project.h"
#include "project/resource.h"
#include "terrain/terrain.h"

namespace engine {

// ---------------------------------------------------------------------------
// Records

namespace {

// Each overload passes the field's present value as the default, so a missing key leaves the field
// as its initialiser set it: an object without "Scaling" keeps 1, 1, 1, 1.
void Key(const TKRTParserStruct& node, const char* name, std::string& v) { v = node.ReadString(name, v); }
void Key(const TKRTParserStruct& node, const char* name, float& v) { v = node.ReadSingle(name, v); }
void Key(const TKRTParserStruct& node, const char* name, bool& v) { v = node.ReadBoolean(name, v); }
void Key(const TKRTParserStruct& node, const char* name, TVec4f& v) { node.ReadVector(name, v, v); }
void Key(const TKRTParserStruct& node, const char* name, TVec3f& v) { node.ReadAffineVector(name, v, v); }

}  // namespace

bool TXPatternObject::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return false;
  Key(*node, "RaceName", RaceName);
  Key(*node, "BaseName", BaseName);
  Key(*node, "Position", Position);
  Key(*node, "Direction", Direction);
  Key(*node, "Up", Up);
  Key(*node, "Scaling", Scaling);
  return true;
}

bool TXPatternDecal::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return false;
  Key(*node, "Width", Width);
  Key(*node, "Height", Height);
  Key(*node, "Position", Position);
  Key(*node, "TexOffset", TexOffset);
  Key(*node, "ScaleFactor", ScaleFactor);
  Key(*node, "TexScale", TexScale);
  Key(*node, "TexRollAngle", TexRollAngle);
  Key(*node, "Epsilon", Epsilon);
  Key(*node, "TexRotateEnable", TexRotateEnable);
  Key(*node, "TexScaleEnable", TexScaleEnable);
  Key(*node, "TexOffsetEnable", TexOffsetEnable);
  Key(*node, "TexOffsetByRotate", TexOffsetByRotate);
  Key(*node, "LibMaterialName", LibMaterialName);
  Key(*node, "Name", Name);
  Key(*node, "SummerLibMaterialName", SummerLibMaterialName);
  Key(*node, "AutumnLibMaterialName", AutumnLibMaterialName);
  Key(*node, "WinterLibMaterialName", WinterLibMaterialName);
  Key(*node, "SpringLibMaterialName", SpringLibMaterialName);
  return true;
}

// Two dots in a row are refused anywhere in the name, so "a..b" fails as well. An empty name
// passes.
bool PatternNameIsSafe(const std::string& name) {
  return name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

// ---------------------------------------------------------------------------
// TXPattern: description

TXPattern::~TXPattern() = default;

// A null section returns before Clear and leaves the pattern untouched. Otherwise the loaded flags
// drop with the old data, and grid, objects and decals wait for the next load call. Some defaults
// differ from the field initialisers: HeightFieldSmoothRadius becomes 0 here but is 3 in a pattern
// that was only added.
bool TXPattern::LoadFromParser(const TKRTParserStruct* section) {
  if (!section) return false;
  Clear();
  const TKRTParserStruct& s = *section;
  // The loader's defaults: what a pattern from a file gets for a missing
  // key.
  Name = s.ReadString("Name", "");
  // Both sizes are provisional: ReadGrid replaces them with the sizes from the grid file.
  Width = s.ReadInteger("Width", 0);
  Height = s.ReadInteger("Height", 0);
  TilesStand = s.ReadBoolean("TilesStand", true);
  GameObjectsStand = s.ReadBoolean("GameObjectsStand", true);
  DecalsStand = s.ReadBoolean("DecalsStand", true);
  HeightFieldStand = s.ReadBoolean("HeightFieldStand", true);
  HeightFieldReplace = s.ReadBoolean("HeightFieldReplace", false);
  HeightFieldReplaceForWater = s.ReadBoolean("HeightFieldReplaceForWater", false);
  HeightFieldUseRndScale = s.ReadBoolean("HeightFieldUseRndScale", false);
  HeightFieldMinScale = s.ReadSingle("HeightFieldMinScale", 1);
  HeightFieldMaxScale = s.ReadSingle("HeightFieldMaxScale", 1);
  HeightFieldScale = s.ReadSingle("HeightFieldScale", 1);
  HeightFieldSmooth = s.ReadBoolean("HeightFieldSmooth", false);
  HeightFieldSmoothRadius = s.ReadInteger("HeightFieldSmoothRadius", 0);
  HeightFieldSmoothFactor = s.ReadInteger("HeightFieldSmoothFactor", 0);
  HeightFieldSmoothOffset = s.ReadInteger("HeightFieldSmoothOffset", 2);
  TerrainScale = s.ReadSingle("TerrainScale", 1);
  ObjectsScale = s.ReadSingle("ObjectsScale", 1);
  RotationAngle = s.ReadSingle("RotationAngle", 1);
  PatternMaskStand = s.ReadBoolean("PatternMaskStand", false);
  PatternMaskReverceStand = s.ReadBoolean("PatternMaskReverceStand", false);
  CollisionStand = s.ReadBoolean("CollisionStand", true);
  OffsetX = s.ReadSingle("OffsetX", 0);
  OffsetZ = s.ReadSingle("OffsetZ", 0);
  ObjectsOffset = s.ReadBoolean("ObjectsOffset", false);
  ObjectsHeightOffset = s.ReadBoolean("ObjectsHeightOffset", false);
  IgnoreMatrix = s.ReadBoolean("IgnoreMatrix", false);
  ObjAutoOffset = s.ReadBoolean("ObjAutoOffset", false);
  HeightFieldMin = s.ReadSingle("HeightFieldMin", 1);
  HeightFieldMax = s.ReadSingle("HeightFieldMax", 1);
  HeightFieldOffset = s.ReadSingle("HeightFieldOffset", 0);
  // Season names in any case; anything else is summer.
  NativeSeason = TXSeasonType::stSummer;
  const std::string season = s.ReadString("NativeSeason", "Summer");
  for (int32_t i = 0; i < SeasonTypeCount; ++i)
    if (SameText(season, TXSeasonTypeNames[i])) NativeSeason = TXSeasonType(i);
  Summer = s.ReadBoolean("Summer", true);
  Autumn = s.ReadBoolean("Autumn", true);
  Winter = s.ReadBoolean("Winter", true);
  Spring = s.ReadBoolean("Spring", true);
  return true;
}

// The flags must fall together with the data, or LoadGrid, LoadObjects and LoadDecals would return
// at once and leave the pattern empty. The description fields stay.
void TXPattern::Clear() {
  ClearGrid();
  objects_.clear();
  decals_.clear();
  binLoaded_ = objLoaded_ = decalLoaded_ = false;
}

// Leaves binLoaded_ alone, because ReadGrid calls this after LoadGrid has already set the flag.
// Width and Height stay too, so they can describe a grid whose arrays are empty.
void TXPattern::ClearGrid() {
  StandMask.clear();
  VertexHeights.clear();
  TileCells.clear();
  CollisionValues.clear();
  CellRecords.clear();
  HasCellRecords = false;
}

// ---------------------------------------------------------------------------
// TXPattern: grid file

std::string TXPattern::GridFileName() const {
  // The name is tested before it is joined to the folder. With the default folder and extension,
  // "hill" becomes ".\data\pattern\hill.pattern", which DataTreeFileName then resolves.
  if (!PatternNameIsSafe(Name)) return {};
  const std::string root = PatternCollection ? PatternCollection->PatternRootDir : ".\\data\\pattern\\";
  const std::string ext = PatternCollection ? PatternCollection->PatternRootExt : ".pattern";
  return DataTreeFileName(root + Name + ext, "The pattern " + Name);
}

void TXPattern::LoadGrid() {
  if (binLoaded_) return;
  // Set before anything can fail, so a missing or refused file is tried once and not again on
  // every call. UnloadGrid or Clear allows another try.
  binLoaded_ = true;
  const std::string file = GridFileName();
  if (file.empty()) {
    // A name refused by the check never reached DataTreeFileName, so it gets its own log line
    // here.
    if (!PatternNameIsSafe(Name)) LogError("The pattern name \"" + Name + "\" cannot name a grid file: refused");
    return;
  }
  if (!FileStreamExists(file)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(file);
  if (stream) ReadGrid(*stream);
}

namespace {

// Joins the bytes by shifts, low byte first, so the result depends neither on the host's byte
// order nor on the alignment of p: the bytes 1, 2, 0, 0 give 1 + 2 * 256 = 513.
int32_t Int32At(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Up to count records of size bytes, as many as the stream still holds;
// decode(bytes, index) takes each.
template <class F>
void ReadRecords(TStream& stream, size_t count, size_t size, F decode) {
  std::vector<uint8_t> block(count * size);
  size_t got = 0;
  while (got < block.size()) {
    // A read may return fewer bytes than asked for, so the loop goes on until the block is full or
    // a read brings nothing. The cap keeps each request within int32_t.
    const int32_t n = stream.Read(block.data() + got, int32_t(std::min<size_t>(block.size() - got, 1 << 30)));
    if (n <= 0) break;
    got += size_t(n);
  }
  // The division drops a record cut off by the end of the stream: 40 bytes of 16-byte records
  // decode two, and the last 8 bytes are ignored. Entries not reached keep what the caller put
  // there.
  for (size_t i = 0; i < got / size; ++i) decode(block.data() + i * size, i);
}

}  // namespace

// Sizes every array in full before reading the blocks in file order, so a file that ends early
// leaves default entries and not short arrays. A header that is cut short or refused leaves the
// arrays empty and the described Width and Height in place.
void TXPattern::ReadGrid(TStream& stream) {
  ClearGrid();
  uint8_t head[8];
  if (stream.Read(head, 8) != 8) return;
  const int32_t w = Int32At(head), h = Int32At(head + 4);
  if (w < MinGridSize || w > MaxGridSize || h < MinGridSize || h > MaxGridSize) {
    LogError("The grid of pattern " + Name + " has " + std::to_string(w) + " x " + std::to_string(h) +
             " vertices: not read");
    return;
  }
  // The stand mask and the heights must be there before anything is sized:
  // the arrays then stay within a few times the file's own size.
  const int64_t cells = int64_t(w - 1) * (h - 1), vertices = int64_t(w) * h;
  // The 8 header bytes are already consumed and do not count here. A grid of 3 x 3 vertices has 4
  // cells, so it needs 4 + 4 * 9 = 40 more bytes; the later blocks may be short or absent.
  if (stream.Remaining() < cells + 4 * vertices) {
    LogError("The grid file of pattern " + Name + " ends before its heights: not read");
    return;
  }
  // The file counts vertices while the members count cells: 3 vertex columns make a Width of 2.
  Width = w - 1;
  Height = h - 1;
  StandMask.assign(size_t(cells), 0);
  VertexHeights.assign(size_t(vertices), 0.0f);
  TileCells.assign(size_t(cells), TXTerrainCell{});
  CollisionValues.assign(size_t(cells), {0, 0, 0, 0});
  // Records stay all zero bytes when the file has none.
  CellRecords.assign(size_t(cells), ReadTerrainCliffCell(std::array<uint8_t, TerrainCliffCellBytes>{}.data()));
  ReadRecords(stream, size_t(cells), 1, [&](const uint8_t* p, size_t i) { StandMask[i] = *p; });
  ReadRecords(stream, size_t(vertices), 4, [&](const uint8_t* p, size_t i) {
    // The bytes already are the float's bit pattern, so they are copied as they stand; a cast from
    // the integer would convert its value instead.
    const uint32_t bits = uint32_t(Int32At(p));
    std::memcpy(&VertexHeights[i], &bits, 4);
  });
  ReadRecords(stream, size_t(cells), TerrainCellBytes,
              [&](const uint8_t* p, size_t i) { TileCells[i] = ReadTerrainCell(p); });
  ReadRecords(stream, size_t(cells), 16, [&](const uint8_t* p, size_t i) {
    for (int k = 0; k < 4; ++k) CollisionValues[i][size_t(k)] = Int32At(p + 4 * k);
  });
  // Any byte left counts as the record block, even if the block is cut short; records past its end
  // stay zero.
  if (stream.Remaining() > 0) {
    HasCellRecords = true;
    ReadRecords(stream, size_t(cells), TerrainCliffCellBytes,
                [&](const uint8_t* p, size_t i) { CellRecords[i] = ReadTerrainCliffCell(p); });
  }
}

// Dropping the flag lets the next LoadGrid read the file again.
void TXPattern::UnloadGrid() {
  ClearGrid();
  binLoaded_ = false;
}

// Outside cells answer 1, the value of a cell that is not the pattern's, so neighbours past the
// edge can be asked for without a test. The size comparison covers a pattern whose Width and
// Height come from the description while the mask is still empty; without it the index would run
// past the mask.
uint8_t TXPattern::GetMaskValue(int32_t row, int32_t col) const {
  if (row < 0 || col < 0 || row >= Height || col >= Width || StandMask.size() != size_t(Width) * size_t(Height))
    return 1;
  return StandMask[size_t(row) * size_t(Width) + size_t(col)];
}

// ---------------------------------------------------------------------------
// TXPattern: objects and decals

void TXPattern::LoadObjects() {
  if (objLoaded_) return;
  if (PatternCollection) PatternCollection->LoadPatternObjects(*this);
  // Set whether or not anything was found, so a pattern without an "Objects" node is not looked up
  // again. Objects read are appended to those already added by hand.
  objLoaded_ = true;
}

// Works as LoadObjects does but with a flag of its own, so either list can be loaded or dropped
// without the other.
void TXPattern::LoadDecals() {
  if (decalLoaded_) return;
  if (PatternCollection) PatternCollection->LoadPatternDecals(*this);
  decalLoaded_ = true;
}

// Takes objects added by AddObject as well; a later LoadObjects brings back only those in the
// description file.
void TXPattern::UnloadObjects() {
  while (!objects_.empty()) objects_.pop_back();
  objLoaded_ = false;
}

void TXPattern::UnloadDecals() {
  while (!decals_.empty()) decals_.pop_back();
  decalLoaded_ = false;
}

// The list holds each record through a unique_ptr, so the returned pointer stays valid when later
// additions move the list. It ends when the object is deleted or unloaded, or the pattern is
// cleared.
TXPatternObject* TXPattern::AddObject() { return objects_.emplace_back(std::make_unique<TXPatternObject>()).get(); }
TXPatternDecal* TXPattern::AddDecal() { return decals_.emplace_back(std::make_unique<TXPatternDecal>()).get(); }

TXPatternObject* TXPattern::GetObject(int32_t index) const {
  return index >= 0 && index < Count() ? objects_[size_t(index)].get() : nullptr;
}

TXPatternDecal* TXPattern::GetDecal(int32_t index) const {
  return index >= 0 && index < DecalCount() ? decals_[size_t(index)].get() : nullptr;
}

// Later objects move down by one index, so a loop that deletes as it goes should run from the end.
void TXPattern::DeleteObject(int32_t index) {
  if (index >= 0 && index < Count()) objects_.erase(objects_.begin() + index);
}

void TXPattern::DeleteDecal(int32_t index) {
  if (index >= 0 && index < DecalCount()) decals_.erase(decals_.begin() + index);
}

// ---------------------------------------------------------------------------
// TXPatternCollection

TXPatternCollection::TXPatternCollection() : heightScaleKey_(PlatformRandomKey()) {}

TXPatternCollection::~TXPatternCollection() { Clear(); }

TXPattern* TXPatternCollection::GetPattern(int32_t index) const {
  return index >= 0 && index < Count() ? patterns_[size_t(index)].get() : nullptr;
}

TXPattern* TXPatternCollection::FindPattern(const std::string& name) const {
  for (const auto& p : patterns_)
    if (SameText(p->Name, name)) return p.get();
  return nullptr;
}

// The back pointer gives the pattern its folder, extension and description file; without it
// LoadObjects and LoadDecals find nothing. Names are not compared, so two patterns may share one.
TXPattern* TXPatternCollection::AddPattern() {
  auto pattern = std::make_unique<TXPattern>();
  pattern->PatternCollection = this;
  return patterns_.emplace_back(std::move(pattern)).get();
}

// The patterns after it move down and no longer line up with their sections in the description
// file; SectionOf then falls back on the name.
void TXPatternCollection::DeletePattern(int32_t index) {
  if (index >= 0 && index < Count()) patterns_.erase(patterns_.begin() + index);
}

void TXPatternCollection::Clear() {
  while (!patterns_.empty()) patterns_.pop_back();
}

void TXPatternCollection::LoadFromFile(const std::string& fileName) {
  const std::string file = DataTreeFileName(fileName, "The pattern collection");
  if (file.empty() || !FileStreamExists(file)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(file);
  if (!stream) return;
  LoadFromStream(stream.get());
  // Kept because objects and decals are parsed from this file later. A second load replaces the
  // name, although the patterns of the first stay in the list.
  FileName = file;
}

// Reads descriptions only and leaves FileName alone, so objects and decals are later looked for in
// whatever file that already names.
void TXPatternCollection::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTParserEx document;
  document.LoadFromStream(stream);
  // One pattern is added per section, in order, so in a collection that was empty each pattern has
  // the index of its section. SectionOf relies on this.
  for (const TKRTParserStruct* section : document.Sections()) AddPattern()->LoadFromParser(section);
}

TKRTParserStruct* TXPatternCollection::FindSection(const TKRTParserEx& document, const std::string& name) {
  for (TKRTParserStruct* section : document.Sections())
    if (SameText(section->ReadString("Name", ""), name)) return section;
  return nullptr;
}

// Compares addresses and not names, which tells patterns of the same name apart; a pattern of
// another collection gives -1.
int32_t TXPatternCollection::IndexOf(const TXPattern& pattern) const {
  for (size_t i = 0; i < patterns_.size(); ++i)
    if (patterns_[i].get() == &pattern) return int32_t(i);
  return -1;
}

// The position is tried first so that patterns of the same name each get their own section: with
// "Hill" at 0 and 2, pattern 2 gets section 2, where a search by name would stop at section 0. The
// name test catches a shifted list: once pattern 0 is deleted, the former pattern 1 sits at index
// 0, section 0 bears another name, and the search finds section 1.
TKRTParserStruct* TXPatternCollection::SectionOf(const TKRTParserEx& document, const TXPattern& pattern) const {
  const int32_t index = IndexOf(pattern);
  if (index >= 0 && index < document.SectionCount()) {
    TKRTParserStruct* own = document.GetSection(index);
    if (SameText(own->ReadString("Name", ""), pattern.Name)) return own;
  }
  return FindSection(document, pattern.Name);
}

bool TXPatternCollection::ParseFile(TKRTParserEx& document) const {
  if (FileName.empty() || !FileStreamExists(FileName)) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(FileName);
  return stream && document.LoadFromStream(stream.get());
}

namespace {

// Every child of the section's node becomes a record; True when the node is
// there.
template <class Add>
bool ReadChildren(const TKRTParserStruct* section, const char* node, Add add) {
  // A null section counts as a missing node, so callers can pass the result of SectionOf
  // unchecked. A node without children still gives True.
  const TKRTParserStruct* list = section ? section->FindPath(node) : nullptr;
  if (!list) return false;
  for (const TKRTParserStruct* child : list->Children()) add()->LoadFromParser(child);
  return true;
}

}  // namespace

// Neither tests nor sets objLoaded_, so two direct calls append the objects twice; LoadObjects is
// the guarded way in. Membership is tested first, which spares a foreign pattern the parse.
bool TXPatternCollection::LoadPatternObjects(TXPattern& pattern) {
  TKRTParserEx document;
  if (IndexOf(pattern) < 0 || !ParseFile(document)) return false;
  return ReadChildren(SectionOf(document, pattern), "Objects", [&] { return pattern.AddObject(); });
}

bool TXPatternCollection::LoadPatternDecals(TXPattern& pattern) {
  TKRTParserEx document;
  if (IndexOf(pattern) < 0 || !ParseFile(document)) return false;
  return ReadChildren(SectionOf(document, pattern), "Decals", [&] { return pattern.AddDecal(); });
}

// Shares one parsed document among the patterns. LoadObjects and LoadDecals each parse the file
// per call, which for 100 patterns would make 200 parses.
void TXPatternCollection::LoadPatterns(bool grids, bool objects) {
  TKRTParserEx document;
  bool parsed = false, readable = false;
  for (const auto& p : patterns_) {
    TXPattern& pattern = *p;
    if (grids && !pattern.BinLoaded()) pattern.LoadGrid();
    if (!objects || (pattern.ObjLoaded() && pattern.DecalLoaded())) continue;
    if (!parsed) {
      readable = ParseFile(document);
      // Set even when the parse failed, so an unreadable file is tried once and not for each
      // pattern; readable keeps the outcome.
      parsed = true;
    }
    const TKRTParserStruct* section = readable ? SectionOf(document, pattern) : nullptr;
    // Each list is tested by itself, so a pattern with only its decals loaded does not get them
    // twice. The flags are set even without a section, and such patterns then count as loaded with
    // nothing added.
    if (!pattern.ObjLoaded()) {
      ReadChildren(section, "Objects", [&] { return pattern.AddObject(); });
      pattern.objLoaded_ = true;
    }
    if (!pattern.DecalLoaded()) {
      ReadChildren(section, "Decals", [&] { return pattern.AddDecal(); });
      pattern.decalLoaded_ = true;
    }
  }
}

// The objects switch covers the decals too. A list whose flag is not set is skipped, so objects
// added by hand to a pattern that was never loaded stay.
void TXPatternCollection::UnloadPatterns(bool grids, bool objects) {
  for (const auto& p : patterns_) {
    if (grids && p->BinLoaded()) p->UnloadGrid();
    if (objects) {
      if (p->ObjLoaded()) p->UnloadObjects();
      if (p->DecalLoaded()) p->UnloadDecals();
    }
  }
}

// GridFileName joins the parts without adding anything, so the folder must end in a separator and
// the extension must begin with its dot. Grids already loaded are not read again.
void TXPatternCollection::SetPatternRoot(const std::string& folder, const std::string& extension) {
  PatternRootDir = folder;
  PatternRootExt = extension;
}

TXPatternTarget TXPatternCollection::CurrentTarget() const {
  // Works on a copy: parts taken from the project are not stored in Target, so the next call sees
  // a changed project or map.
  TXPatternTarget t = Target;
  if (TXProject* project = Project()) {
    // The cast gives nullptr when the project's terrain is of another class, and the part then
    // stays empty.
    if (!t.Terrain) t.Terrain = dynamic_cast<TXTerrain*>(project->Terrain());
    if (!t.World) t.World = &project->Map().World();
    if (!t.PatternMask) t.PatternMask = project->EditManager().PatternMask();
    if (!t.DecalManager) t.DecalManager = &project->Map().DecalManager();
    if (!t.SeasonSet) t.SeasonSet = project->Map().SeasonSet;
    if (!t.TileSeasonLibrary) t.TileSeasonLibrary = &project->Resource().TileSeasonLibrary();
  }
  return t;
}

// Each draw steps the key, so the order of calls decides which stamp gets which value. Peers with
// the same seed must stamp in the same order to get equal heights.
float TXPatternCollection::NextHeightScaleRandom() { return NextRandom(heightScaleKey_); }

// The angle comes before x and z here but after them in TXPattern::Stand. All three are floats, so
// the compiler would not notice a mix-up. An unknown name does nothing.
void TXPatternCollection::Stand(const std::string& name, TXPlayer* player, bool fromEditor, float angle, float x,
                                float z) {
  if (TXPattern* pattern = FindPattern(name)) pattern->Stand(player, fromEditor, x, z, angle);
}

// Reorders the arguments as Stand does, and drops the group that the pattern returns, since this
// call returns nothing.
void TXPatternCollection::StandAsGroup(const std::string& name, TXPlayer* player, bool fromEditor, float angle, float x,
                                       float z) {
  if (TXPattern* pattern = FindPattern(name)) pattern->StandAsGroup(player, fromEditor, x, z, angle);
}

// On False the outputs keep their old values. The sizes are in cells and may change once the grid
// is loaded, and the angle is in degrees, whereas stamping takes radians.
bool TXPatternCollection::FindPattern(const std::string& name, int32_t& width, int32_t& depth, float& angle) const {
  const TXPattern* pattern = FindPattern(name);
  if (!pattern) return false;
  width = pattern->Width;
  depth = pattern->Height;
  angle = pattern->RotationAngle;
  return true;
}

}  // namespace engine
