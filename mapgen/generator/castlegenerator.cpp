/*
 * Turns a castle scheme picture into towers, donjons and road points, and works out which of them
 * are joined. LoadFromFile reads a main file and the lists it names, then ResolveLinks turns names
 * into pointers to project objects, so SetProject goes before it. For a castle, Reset comes first,
 * then the type name is set, then SelectCastleType, LoadSchemePicture and RecognizeScheme run in
 * that order. Recognition paints over the blobs it finds in BitMap, and the later line walks read
 * that painted picture. Random picks all go through NextRandom, so the number and order of draws
 * shape the result for a given Key.
 */
#include "mapgen/generator/castlegenerator.h"

#include <algorithm>
#include <cmath>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/maths/scalar.h"
#include "base/maths/seededrandom.h"
#include "mapgen/castles/castles.h"
#include "mapgen/castles/wallconstructor.h"
#include "mapgen/globalmap/projectdecalsets.h"
#include "mapgen/patterns/patterns.h"
#include "project/project.h"
#include "render/materials/graphicformats.h"
#include "terrain/decals/decalsets.h"
#include "terrain/decals/decalstrip.h"

namespace engine {

namespace {

// A file another file names, opened only inside the game folder; nullptr
// for a refused name or a missing file.
std::unique_ptr<TStream> OpenNamedFile(const std::string& name, const char* referrer) {
  if (name.empty()) return nullptr;
  const std::string file = DataTreeFileName(name, referrer);
  if (file.empty() || !FileStreamExists(file)) return nullptr;
  return CreateFileStream(file, fmOpenRead | fmShareDenyNone);
}

// The first section of a file's document; nullptr when it has none.
const TKRTParserStruct* FirstSection(TKRTParserEx& document, const std::string& name, const char* referrer) {
  // The section returned belongs to the document, not to the stream, which closes on return.
  // Callers therefore keep the document alive for as long as they read the node.
  std::unique_ptr<TStream> stream = OpenNamedFile(name, referrer);
  if (!stream || !document.LoadFromStream(stream.get()) || document.SectionCount() == 0) return nullptr;
  return document.GetSection(0);
}

std::string ReadName(const TKRTParserStruct& node, const std::string& current) {
  return node.ReadString("Name", current);
}

// "<path>.Red" + 256 "<path>.Green" + 65536 "<path>.Blue"; a missing part
// reads 0.
int32_t ReadColorValue(const TKRTParserStruct& node, const std::string& path) {
  // Red 10, Green 2, Blue 1 give 10 + 512 + 65536 = 66058. There is no current value to fall back
  // on here: a colour absent from the file becomes 0.
  return SchemeColor(node.ReadInteger(path + ".Red", 0), node.ReadInteger(path + ".Green", 0),
                     node.ReadInteger(path + ".Blue", 0));
}

bool SameRGB(int32_t color, int32_t red, int32_t green, int32_t blue) {
  return SchemeRed(color) == red && SchemeGreen(color) == green && SchemeBlue(color) == blue;
}

}  // namespace

// ---------------------------------------------------------------------------
// Colour maps

void TXCastleBlock::LoadFromNode(const TKRTParserStruct& node) {
  // Each key falls back on the field's present value, so an absent key keeps the default of a new
  // block. Variations are appended, not replaced, so a block should be loaded once, as
  // LoadCastleColorMaps does with the blocks it has just made.
  CastleName = node.ReadString("CastleName", CastleName);
  BlockName = node.ReadString("BlockName", BlockName);
  Frequency = node.ReadSingle("Frequency", Frequency);
  MinHeight = node.ReadSingle("MinHeight", MinHeight);
  MaxHeight = node.ReadSingle("MaxHeight", MaxHeight);
  DeltaHeight = node.ReadSingle("DeltaHeight", DeltaHeight);
  PlateauRadius = node.ReadSingle("PlateauRadius", PlateauRadius);
  PlateauRadiusFactor = node.ReadSingle("PlateauRadiusFactor", PlateauRadiusFactor);
  SmoothRadius = node.ReadSingle("SmoothRadius", SmoothRadius);
  SmoothRadiusFactor = node.ReadSingle("SmoothRadiusFactor", SmoothRadiusFactor);
  SmoothPasses = node.ReadInteger("SmoothPasses", SmoothPasses);
  FinalSmoothMinRadius = node.ReadSingle("FinalSmoothMinRadius", FinalSmoothMinRadius);
  FinalSmoothMaxRadius = node.ReadSingle("FinalSmoothMaxRadius", FinalSmoothMaxRadius);
  FinalSmoothPasses = node.ReadInteger("FinalSmoothPasses", FinalSmoothPasses);
  PatternMaskRadius = node.ReadInteger("PatternMaskRadius", PatternMaskRadius);
  if (const TKRTParserStruct* looks = node.FindPath("Variations"))
    for (const TKRTParserStruct* child : looks->Children()) {
      auto& look = *Variations.emplace_back(std::make_unique<TXVariationItem>());
      look.Green = child->ReadInteger("Green", look.Green);
      look.VariationName = child->ReadString("VariationName", look.VariationName);
      look.Frequency = child->ReadSingle("Frequency", look.Frequency);
    }
}

// Compares the name of the linked block, not the BlockName text, so nothing is found until
// ResolveLinks has set MainBlock. With several matches the first in set order wins.
TXCastleBlock* TXCastleBlockSetList::FindCastleBlock(const std::string& name) const {
  for (const auto& set : Sets)
    for (const auto& block : set->Blocks)
      if (block->MainBlock && block->MainBlock->Name == name) return block.get();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Picture

void TXSchemePicture::Resize(int32_t width, int32_t height, int32_t color) {
  // One bad side empties the whole picture: 0 x 50 becomes 0 x 0, which keeps Width, Height and
  // the size of Colors in agreement.
  if (width <= 0 || height <= 0 || width > MaxSide || height > MaxSide) width = height = 0;
  Width = width;
  Height = height;
  Colors.assign(size_t(width) * size_t(height), color);
}

void TXSchemePicture::FloodFill(int32_t x, int32_t y, int32_t color, int32_t fill) {
  // With color equal to fill, painted pixels would go on matching and the loop would not end.
  if (color == fill || Get(x, y) != color) return;
  // Seeds of spans still to fill; each is widened to its whole run, and
  // the runs above and below it seed the next spans.
  std::vector<std::pair<int32_t, int32_t>> seeds{{x, y}};
  while (!seeds.empty()) {
    auto [sx, sy] = seeds.back();
    seeds.pop_back();
    // Another span may have painted this seed since it was pushed, for instance when two arms of a
    // U-shaped area meet.
    if (Get(sx, sy) != color) continue;
    int32_t left = sx, right = sx;
    while (Get(left - 1, sy) == color) --left;
    while (Get(right + 1, sy) == color) ++right;
    // The run is painted before its neighbours are looked at, so the rows above and below cannot
    // seed it again.
    for (int32_t i = left; i <= right; ++i) Set(i, sy, fill);
    for (int32_t ny : {sy - 1, sy + 1}) {
      bool inRun = false;
      // Looks at the same columns alone, so areas that touch just at a corner are not joined. One
      // seed per run is enough: match, match, other, match pushes two seeds, at the first and the
      // fourth pixel.
      for (int32_t i = left; i <= right; ++i) {
        const bool match = Get(i, ny) == color;
        if (match && !inRun) seeds.emplace_back(i, ny);
        inRun = match;
      }
    }
  }
}

// Walks the running sum up to draw times the total. Weights 1 and 3 with draw 0.5 give total 4 and
// target 2; the sums are 1, then 4, so index 1 is returned. An empty list gives -1, which callers
// must test.
int32_t WeightedIndex(std::span<const float> weights, float draw) {
  const int32_t count = int32_t(weights.size());
  if (count == 0) return -1;
  float total = 0;
  for (float w : weights) total += w;
  // Without any weight the entries are equally likely: 4 entries and draw 0.6 give 2.4, so index
  // 2. The cap covers a draw that reaches 1.
  if (total == 0) return std::min(int32_t(float(draw * float(count))), count - 1);
  const float target = draw * total;
  float sum = 0;
  int32_t lastWeighted = -1;
  for (int32_t i = 0; i < count; ++i) {
    sum += weights[size_t(i)];
    if (weights[size_t(i)] != 0) lastWeighted = i;
    if (sum >= target) return i;
  }
  // Rounding kept the running sum below the target: the last entry that
  // has a weight.
  return lastWeighted >= 0 ? lastWeighted : count - 1;
}

// ---------------------------------------------------------------------------
// TXCastleGenerator: links

TXCastleGenerator::TXCastleGenerator() = default;
TXCastleGenerator::~TXCastleGenerator() = default;

// The links are emptied first, so a null project or an object of another class leaves nullptr,
// which ResolveLinks takes as having no source. The pointers lead into objects of the project and
// are not owned. Data already loaded keeps its former links until ResolveLinks runs again, which
// is also needed after the project's castle types are reloaded.
void TXCastleGenerator::SetProject(TXProject* project) {
  Project = project;
  CastleTypeBlocks = nullptr;
  Patterns = nullptr;
  DecalSets = nullptr;
  if (!project) return;
  if (auto* walls = dynamic_cast<TXWallConstructor*>(&project->WallConstructor()))
    CastleTypeBlocks = &walls->CastleTypes;
  Patterns = dynamic_cast<TXPatternCollection*>(&project->PatternCollection());
  if (auto* decals = dynamic_cast<TXProjectDecalSetManager*>(&project->DecalSetManager()))
    DecalSets = &decals->Strips().DecalSetList();
}

// ---------------------------------------------------------------------------
// Files

void TXCastleGenerator::LoadFromFile(const std::string& fileName) {
  TKRTParserEx document;
  const TKRTParserStruct* s = FirstSection(document, fileName, "The castles file");
  // When the file cannot be opened or parsed, settings, lists and links all stay as they were.
  if (!s) return;
  VariationsFileName = s->ReadString("VariationsFileName", VariationsFileName);
  DonjonsFileName = s->ReadString("DonjonsFileName", DonjonsFileName);
  PatternsFileName = s->ReadString("PatternsFileName", PatternsFileName);
  SchemesFileName = s->ReadString("SchemesFileName", SchemesFileName);
  CastleTypesFileName = s->ReadString("CastleTypesFileName", CastleTypesFileName);
  WallSouth = s->ReadInteger("WallSouth", WallSouth);
  WallNorth = s->ReadInteger("WallNorth", WallNorth);
  WallWest = s->ReadInteger("WallWest", WallWest);
  WallEast = s->ReadInteger("WallEast", WallEast);
  WallPercent = s->ReadSingle("WallPercent", WallPercent);
  SchemeScale = s->ReadSingle("SchemeScale", SchemeScale);
  WallMaskRadius = s->ReadInteger("WallMaskRadius", WallMaskRadius);
  GatesMaskRadius = s->ReadInteger("GatesMaskRadius", GatesMaskRadius);
  FillColor = ReadColorValue(*s, "FillColor");
  PatternColor = ReadColorValue(*s, "PatternColor");
  RoadPointsColor = ReadColorValue(*s, "RoadPointsColor");
  RoadConnectionsColor = ReadColorValue(*s, "RoadConnectionsColor");
  RoadDecalSetName = s->ReadString("RoadDecalSetName", RoadDecalSetName);
  // The file names must have been read by now. Each of these loads keeps its old list when its own
  // file is missing or lacks the expected node.
  LoadCastleColorMaps(VariationsFileName);
  LoadDonjonColorMaps(DonjonsFileName);
  LoadPatternLists(PatternsFileName);
  if (!SchemesFileName.empty()) {
    const std::string schemes = DataTreeFileName(SchemesFileName, "The castles file");
    if (!schemes.empty()) CastleSchemeLists.LoadFromFile(schemes);
  }
  LoadCastleTypes(CastleTypesFileName);
  // Must come last: the loads above replace the items that the castle types point to, and the
  // lookups need all lists in place.
  ResolveLinks();
}

void TXCastleGenerator::LoadCastleColorMaps(const std::string& fileName) {
  TKRTParserEx document;
  const TKRTParserStruct* s = FirstSection(document, fileName, "The castle colour maps");
  const TKRTParserStruct* maps = s ? s->FindPath("CastleColorMaps") : nullptr;
  if (!maps) return;
  // Emptied only once the new maps are known to be there. Castle types still point to the old maps
  // afterwards, so a caller that uses this load on its own has to call ResolveLinks before
  // anything follows those pointers.
  CastleColorMaps.Clear();
  for (const TKRTParserStruct* m : maps->Children()) {
    TXCastleColorMapItem& map = *CastleColorMaps.Add();
    map.Name = ReadName(*m, map.Name);
    const TKRTParserStruct* sets = m->FindPath("CastleBlockSetList");
    // A map without sets stays in the list and can be found by name; it simply recognises no
    // towers.
    if (!sets) continue;
    for (const TKRTParserStruct* c : sets->Children()) {
      TXCastleBlockSet& set = *map.CastleBlockSetList.Sets.emplace_back(std::make_unique<TXCastleBlockSet>());
      set.Red = c->ReadInteger("Red", 0);
      set.Green = c->ReadInteger("Green", 0);
      set.Blue = c->ReadInteger("Blue", 0);
      // File order matters: RecognizeScheme judges by the first block whether the set's colour
      // marks towers or walls.
      if (const TKRTParserStruct* blocks = c->FindPath("CastleBlocks"))
        for (const TKRTParserStruct* b : blocks->Children())
          set.Blocks.emplace_back(std::make_unique<TXCastleBlock>())->LoadFromNode(*b);
    }
  }
}

void TXCastleGenerator::LoadDonjonColorMaps(const std::string& fileName) {
  TKRTParserEx document;
  const TKRTParserStruct* s = FirstSection(document, fileName, "The donjon colour maps");
  const TKRTParserStruct* maps = s ? s->FindPath("DonjonColorMaps") : nullptr;
  if (!maps) return;
  // The old colours own the pattern lists that recognised donjons point to through PatternFreqs,
  // so donjons of an earlier scheme must not be used after this.
  DonjonColorMaps.Clear();
  for (const TKRTParserStruct* m : maps->Children()) {
    TXDonjonColorMapItem& map = *DonjonColorMaps.Add();
    map.Name = ReadName(*m, map.Name);
    const TKRTParserStruct* colors = m->FindPath("DonjonColorList");
    if (!colors) continue;
    for (const TKRTParserStruct* c : colors->Children()) {
      TXDonjonColor& color = *map.DonjonColorList.emplace_back(std::make_unique<TXDonjonColor>());
      color.Name = ReadName(*c, color.Name);
      color.Red = c->ReadInteger("Red", color.Red);
      color.Green = c->ReadInteger("Green", color.Green);
      color.Blue = c->ReadInteger("Blue", color.Blue);
      color.DonjonPatterns.LoadFromNode(c->FindPath("DonjonPatterns"));
    }
  }
}

void TXCastleGenerator::LoadPatternLists(const std::string& fileName) {
  TKRTParserEx document;
  const TKRTParserStruct* s = FirstSection(document, fileName, "The castle pattern lists");
  const TKRTParserStruct* lists = s ? s->FindPath("CastlePatternLists") : nullptr;
  if (!lists) return;
  PatternLists.Clear();
  for (const TKRTParserStruct* l : lists->Children()) {
    TXPatternListItem& list = *PatternLists.Add();
    list.Name = ReadName(*l, list.Name);
    list.PatternFreqs.LoadFromNode(l->FindPath("PatternList"));
  }
}

void TXCastleGenerator::LoadCastleTypes(const std::string& fileName) {
  TKRTParserEx document;
  const TKRTParserStruct* s = FirstSection(document, fileName, "The castle types");
  const TKRTParserStruct* types = s ? s->FindPath("CastleTypes") : nullptr;
  if (!types) return;
  CastleTypes.Clear();
  for (const TKRTParserStruct* t : types->Children()) {
    TXCastleTypeItem& type = *CastleTypes.Add();
    type.Name = ReadName(*t, type.Name);
    // The keys hold names of items in the other lists. Just the text is kept here, so the files
    // can be loaded in any order before ResolveLinks.
    type.CastleColorMapName = t->ReadString("CastleColorMap", type.CastleColorMapName);
    type.DonjonColorMapName = t->ReadString("DonjonColorMap", type.DonjonColorMapName);
    type.PatternListName = t->ReadString("PatternList", type.PatternListName);
    type.CastleSchemesName = t->ReadString("CastleSchemeList", type.CastleSchemesName);
  }
}

// Needs the scheme picked by SelectCastleType. Without one it returns false and logs nothing.
// BitMap is emptied first, so a picture from an earlier castle cannot be taken for the new one.
bool TXCastleGenerator::LoadSchemePicture() {
  BitMap = TXSchemePicture();
  return CurrentCastleScheme && LoadPicture(CurrentCastleScheme->FileName);
}

bool TXCastleGenerator::LoadPicture(const std::string& fileName) {
  BitMap = TXSchemePicture();
  std::unique_ptr<TStream> stream = OpenNamedFile(fileName, "The castle scheme");
  if (!stream) {
    LogError("Castle scheme picture " + fileName + " not found");
    return false;
  }
  TKRTBitmapGraphic graphic;
  // A damaged picture is logged and refused instead of ending the generation; BitMap is still
  // empty at that point.
  try {
    graphic.LoadFromStream(*stream);
  } catch (const std::exception& e) {
    LogError("Castle scheme picture " + fileName + ": " + e.what());
    return false;
  }
  const TBitmapPixels& p = graphic.Pixels;
  // The size is tested before Resize, which would otherwise turn a picture that is too large into
  // an empty one without a word in the log.
  if (graphic.Empty() || p.Width > TXSchemePicture::MaxSide || p.Height > TXSchemePicture::MaxSide) {
    LogError("Castle scheme picture " + fileName + " is empty or larger than " +
             std::to_string(TXSchemePicture::MaxSide) + " pixels a side");
    return false;
  }
  // 24 bits give a step of 3 bytes and 32 bits a step of 4, whose last byte is not read.
  const int32_t bytes = p.BitsPerPixel / 8;
  BitMap.Resize(p.Width, p.Height);
  for (int32_t y = 0; y < p.Height; ++y)
    for (int32_t x = 0; x < p.Width; ++x) {
      // Rows are found through RowBytes because a row can be longer than its pixels. The size_t
      // factors keep the product from overflowing 32 bits.
      const uint8_t* px = p.Pixels.data() + size_t(y) * size_t(p.RowBytes()) + size_t(x) * size_t(bytes);
      // The pixel bytes lie in the order blue, green, red, hence the reversed indices.
      BitMap.Set(x, y, SchemeColor(px[2], px[1], px[0]));
    }
  return true;
}

// ---------------------------------------------------------------------------
// Links

void TXCastleGenerator::ResolveLinks() {
  for (const auto& map : CastleColorMaps)
    for (const auto& set : map->CastleBlockSetList.Sets)
      for (const auto& block : set->Blocks) {
        // Old pointers go before the lookup, because a block whose type is not found leaves the
        // loop body early and would otherwise keep links to objects that may be gone.
        block->MainBlock = nullptr;
        for (const auto& look : block->Variations) look->VariationItem = nullptr;
        const TXCastleItem* type = CastleTypeBlocks ? CastleTypeBlocks->FindCastle(block->CastleName) : nullptr;
        block->MainBlock = type ? type->FindBlock(block->BlockName) : nullptr;
        if (!block->MainBlock) continue;
        for (const auto& look : block->Variations)
          look->VariationItem = block->MainBlock->BlockVariations.FindVariation(look->VariationName);
      }
  // Shared by donjon colours and pattern lists; without a pattern collection the entries are
  // unlinked instead of left as they were.
  auto resolve = [this](TXPatternFreqs& freqs) {
    for (int32_t i = 0; i < freqs.Count(); ++i) {
      TXPatternFreq* freq = freqs.GetItem(i);
      freq->PatternObject = Patterns ? Patterns->FindPattern(freq->Pattern) : nullptr;
    }
  };
  for (const auto& map : DonjonColorMaps)
    for (const auto& color : map->DonjonColorList) resolve(color->DonjonPatterns);
  for (const auto& list : PatternLists) resolve(list->PatternFreqs);
  for (int32_t i = 0; i < CastleSchemeLists.Count(); ++i) {
    TXCastleSchemeList& schemes = CastleSchemeLists.GetItem(i)->CastleSchemeList();
    for (int32_t k = 0; k < schemes.Count(); ++k) {
      TXCastleScheme* scheme = schemes.GetItem(k);
      scheme->Pattern = Patterns && !scheme->PatternName.empty() ? Patterns->FindPattern(scheme->PatternName) : nullptr;
    }
  }
  for (const auto& type : CastleTypes) {
    // A name that matches nothing is tolerated: recognition and scheme selection test these
    // pointers and then skip that kind of mark or pick no scheme.
    type->CastleColorMap = CastleColorMaps.Find(type->CastleColorMapName);
    type->DonjonColorMap = DonjonColorMaps.Find(type->DonjonColorMapName);
    type->PatternList = PatternLists.Find(type->PatternListName);
    type->CastleSchemes = CastleSchemeLists.FindItem(type->CastleSchemesName);
  }
  RoadDecalSet = DecalSets ? DecalSets->FindSet(RoadDecalSetName) : nullptr;
}

// ---------------------------------------------------------------------------
// Picks

void TXCastleGenerator::SelectCastleType() {
  // CurrentCastleTypeName must be set beforehand. An unknown type, or one without schemes, leaves
  // the scheme null and uses no random draw.
  CurrentCastleType = CastleTypes.Find(CurrentCastleTypeName);
  CurrentCastleScheme = nullptr;
  if (!CurrentCastleType || !CurrentCastleType->CastleSchemes) return;
  const TXCastleSchemeList& schemes = CurrentCastleType->CastleSchemes->CastleSchemeList();
  if (schemes.Count() == 0) return;
  // The cap matters if a draw rounds up to 1: with 3 schemes RandomInt would give 3, one past the
  // last index.
  CurrentCastleScheme = schemes.GetItem(std::min(RandomInt(schemes.Count()), schemes.Count() - 1));
}

// RecognizeScheme adds to these collections without emptying them, so this has to run between two
// castles. It also clears the type name, which must therefore be set afterwards. Loaded lists,
// BitMap and Key are left alone.
void TXCastleGenerator::Reset() {
  SchemeTowers.Clear();
  SchemeDonjons.Clear();
  RoadPoints.Clear();
  patternGrid_.clear();
  CastleWidth = CastleHeight = 0;
  CurrentCastleTypeName.clear();
  CurrentCastleType = nullptr;
  CurrentCastleScheme = nullptr;
}

// With a Key the draws follow its seed and can be repeated; without one they come from the
// cosmetic source. One draw more or less anywhere shifts the later picks under the same Key. The
// engine prefix is needed because the member hides the free function.
float TXCastleGenerator::NextRandom() { return Key ? engine::NextRandom(*Key) : float(CosmeticRandom()); }

// Cuts off the fraction: n = 5 and draw 0.7 give 3. The product is forced to single precision, so
// it can round up to n itself when the draw is close to 1.
int32_t TXCastleGenerator::RandomInt(int32_t n) { return int32_t(float(NextRandom() * float(n))); }

namespace {

// Takes one draw even for an empty list, where the index is -1. That keeps the number of draws
// independent of the data.
template <class T>
int32_t PickByFrequency(TXCastleGenerator& generator, const std::vector<std::unique_ptr<T>>& items) {
  std::vector<float> weights;
  weights.reserve(items.size());
  for (const auto& item : items) weights.push_back(item->Frequency);
  return WeightedIndex(weights, generator.NextRandom());
}

}  // namespace

// A missing set still uses up a draw, so the sequence stays in step with the case where there is
// one.
TXCastleBlock* TXCastleGenerator::ChooseBlock(const TXCastleBlockSet* set) {
  if (!set) {
    NextRandom();
    return nullptr;
  }
  const int32_t i = PickByFrequency(*this, set->Blocks);
  return i < 0 ? nullptr : set->Blocks[size_t(i)].get();
}

// RecognizeScheme and TowersConnected pass nullptr when no block was chosen. Thanks to the spare
// draw, a block and its look together cost two draws in every case.
TXVariationItem* TXCastleGenerator::ChooseVariation(const std::vector<std::unique_ptr<TXVariationItem>>* variations) {
  if (!variations) {
    NextRandom();
    return nullptr;
  }
  const int32_t i = PickByFrequency(*this, *variations);
  return i < 0 ? nullptr : (*variations)[size_t(i)].get();
}

// TowersConnected passes the blue part of a wall's colour. South is +z, north -z, east +x and west
// -x; a value that matches no side counts as east. If two settings are equal, the one tested first
// wins.
TVec3f TXCastleGenerator::SideDirection(int32_t value) const {
  if (value == WallSouth) return {0, 0, 1};
  if (value == WallNorth) return {0, 0, -1};
  if (value == WallEast) return {1, 0, 0};
  if (value == WallWest) return {-1, 0, 0};
  return {1, 0, 0};
}

// ---------------------------------------------------------------------------
// Recognition

uint8_t TXCastleGenerator::GetPatternCell(int32_t x, int32_t y) const {
  // Outside the picture, and before recognition or after Reset, cells read 0. The grid is stored
  // row by row: with width 10, cell (3, 2) is at index 23.
  if (x < 0 || y < 0 || x >= CastleWidth || y >= CastleHeight || patternGrid_.empty()) return 0;
  return patternGrid_[size_t(y) * size_t(CastleWidth) + size_t(x)];
}

// Returns the first column past the run, not the last one inside: a run over columns 4 to 6 gives
// 7. It follows row y alone and stops at the picture's edge.
int32_t TXCastleGenerator::BlobEndX(int32_t x, int32_t y, int32_t color) const {
  int32_t i = x;
  while (i < BitMap.Width && BitMap.Get(i, y) == color) ++i;
  return i;
}

// The same downwards: the first row past the run in column x.
int32_t TXCastleGenerator::BlobEndY(int32_t x, int32_t y, int32_t color) const {
  int32_t j = y;
  while (j < BitMap.Height && BitMap.Get(x, j) == color) ++j;
  return j;
}

void TXCastleGenerator::RecognizeScheme() {
  if (!CurrentCastleScheme) return;
  CastleWidth = BitMap.Width;
  CastleHeight = BitMap.Height;
  patternGrid_.assign(size_t(CastleWidth) * size_t(CastleHeight), 0);
  const TXCastleBlockSetList* sets = CurrentCastleType && CurrentCastleType->CastleColorMap
                                         ? &CurrentCastleType->CastleColorMap->CastleBlockSetList
                                         : nullptr;
  const TXDonjonColorMapItem* donjons = CurrentCastleType ? CurrentCastleType->DonjonColorMap : nullptr;
  // The picture's centre, from which positions are measured. The division is in floating point, so
  // a width of 100 gives 50.5.
  const float halfWidth = float(CastleWidth + 1) / 2, halfHeight = float(CastleHeight + 1) / 2;
  // Where a blob whose top-left pixel is (x, y) has its centre.
  auto place = [&](TXSchemeObject* mark, int32_t x, int32_t y, int32_t color) {
    // Must be measured before the blob is painted over. The run along one row and one column
    // stands for the whole blob, so the centre is exact for an upright rectangle. For width 101,
    // columns 10 to 14 give x = 10 and i = 15: position 12.5 - 51 = -38.5 and middle pixel index
    // 12.
    const int32_t i = BlobEndX(x, y, color), j = BlobEndY(x, y, color);
    mark->BMPPosX = float(x + i) / 2 - halfWidth;
    mark->BMPPosY = float(y + j) / 2 - halfHeight;
    mark->BMPIndexX = (x + i) / 2;
    mark->BMPIndexY = (y + j) / 2;
  };
  // Whether a pixel starts a blob depends on its colour alone: the last
  // colour that started none (mostly the background) is passed over.
  int32_t plain = 0;
  bool havePlain = false;
  // Columns outside, rows inside: this order fixes the order of the towers and of their random
  // draws, so swapping the loops would change the castles made from a given Key.
  for (int32_t x = 0; x < CastleWidth; ++x)
    for (int32_t y = 0; y < CastleHeight; ++y) {
      const int32_t c = BitMap.Get(x, y);
      // Has to come before the skip below, since the pattern colour may itself be the colour
      // passed over.
      if (c == PatternColor) patternGrid_[size_t(y) * size_t(CastleWidth) + size_t(x)] = 1;
      if (havePlain && c == plain) continue;
      const int32_t red = SchemeRed(c), green = SchemeGreen(c), blue = SchemeBlue(c);
      // Compared again after the tests to see whether this pixel started a blob.
      const int32_t blobs = SchemeTowers.Count() + SchemeDonjons.Count() + RoadPoints.Count();
      if (sets)
        for (const auto& set : sets->Sets) {
          if (set->Red != red || set->Green != green || set->Blue != blue || set->Blocks.empty()) continue;
          // The first block stands for the whole set. Its name is looked up among the blocks of
          // all castle types. A set of walls starts no blob and stays in the picture, where
          // TowersConnected needs it.
          const TXCastleBlock& first = *set->Blocks[0];
          const TXMainWallBlockItem* m = CastleTypeBlocks ? CastleTypeBlocks->FindMainBlock(first.BlockName) : nullptr;
          if (!m || m->BlockType == TXBlockType::btWall) continue;
          // Each tower overwrites this, so the castle name of the last one recognised remains.
          CastleTypeName = first.CastleName;
          // The block is drawn before its look, because the looks on offer belong to the block.
          TXCastleBlock* block = ChooseBlock(set.get());
          TXVariationItem* look = ChooseVariation(block ? &block->Variations : nullptr);
          TXSchemeTower* tower = SchemeTowers.Add();
          tower->Red = red, tower->Green = green, tower->Blue = blue;
          place(tower, x, y, c);
          tower->CastleBlock = block ? block->MainBlock : nullptr;
          tower->VariationItem = look ? look->VariationItem : nullptr;
          // Painting does two jobs: the blob's other pixels cannot start a second tower, and
          // CountLine can later tell blobs from what lies between them.
          BitMap.FloodFill(x, y, c, FillColor);
        }
      if (donjons)
        for (const auto& color : donjons->DonjonColorList) {
          if (color->Red != red || color->Green != green || color->Blue != blue) continue;
          TXSchemeDonjon* donjon = SchemeDonjons.Add();
          const int32_t i = BlobEndX(x, y, c), j = BlobEndY(x, y, c);
          donjon->BMPPosX = float(x + i) / 2 - halfWidth;
          donjon->BMPPosY = float(y + j) / 2 - halfHeight;
          donjon->BMPIndexX = (x + i) / 2;
          donjon->BMPIndexY = (y + j) / 2;
          // Borrowed from the colour map, so the map must outlive the donjon. Which pattern is
          // used is not drawn here.
          donjon->PatternFreqs = &color->DonjonPatterns;
          BitMap.FloodFill(x, y, c, FillColor);
        }
      if (SameRGB(RoadPointsColor, red, green, blue)) {
        const int32_t i = BlobEndX(x, y, c), j = BlobEndY(x, y, c);
        // Still in picture pixels, not yet centred or scaled, because RoadPointsConnected walks
        // the picture between these positions.
        RoadPoints.AddNode()->SetPosition({float(x + i) / 2, 0, float(y + j) / 2});
        BitMap.FloodFill(x, y, c, FillColor);
      }
      if (SchemeTowers.Count() + SchemeDonjons.Count() + RoadPoints.Count() == blobs) {
        plain = c;
        havePlain = true;
      }
    }
  // Starts only when the scan is complete, since every blob must be painted before lines are
  // judged. Each pair is tested once and linked in both directions. The tests can use random
  // draws, so the order of pairs matters too.
  for (int32_t i = 0; i < SchemeTowers.Count(); ++i)
    for (int32_t j = i + 1; j < SchemeTowers.Count(); ++j) {
      TXSchemeTower* a = SchemeTowers.GetItem(i);
      TXSchemeTower* b = SchemeTowers.GetItem(j);
      if (!TowersConnected(*a, *b)) continue;
      a->ConnectedTowers.Add(b);
      b->ConnectedTowers.Add(a);
    }
  for (int32_t i = 0; i < RoadPoints.Count(); ++i)
    for (int32_t j = i + 1; j < RoadPoints.Count(); ++j) {
      TXDecalTrackNode* a = RoadPoints.GetNode(i);
      TXDecalTrackNode* b = RoadPoints.GetNode(j);
      if (!RoadPointsConnected(*a, *b, RoadConnectionsColor)) continue;
      a->AddNeighbour(b);
      b->AddNeighbour(a);
    }
  // Only now are the points centred and scaled, as the walks above needed pixels. With x = 12.5,
  // half width 51 and scale 2 the result is -77. Tower and donjon positions are left unscaled.
  for (int32_t i = 0; i < RoadPoints.Count(); ++i) {
    TXDecalTrackNode* point = RoadPoints.GetNode(i);
    const TVec3f p{point->Position.x - halfWidth, 0, point->Position.z - halfHeight};
    point->SetPosition({p.x * SchemeScale, p.y * SchemeScale, p.z * SchemeScale});
  }
}

// Gives the colours from one point to the other, both ends included. They come in rising order of
// the coordinate stepped along, so the list may run from b to a.
std::vector<int32_t> TXCastleGenerator::WalkLine(int32_t ax, int32_t ay, int32_t bx, int32_t by, bool alongX) const {
  std::vector<int32_t> pixels;
  // Upright lines are handled apart because the formulas below divide by dx. Two equal points end
  // here too and give a single pixel.
  if (ax == bx) {
    for (int32_t y = std::min(ay, by); y <= std::max(ay, by); ++y) pixels.push_back(BitMap.Get(ax, y));
    return pixels;
  }
  // Level lines have dy = 0 and hence u = 0, by which the walk along y would divide.
  if (ay == by) {
    for (int32_t x = std::min(ax, bx); x <= std::max(ax, bx); ++x) pixels.push_back(BitMap.Get(x, ay));
    return pixels;
  }
  const int32_t dx = bx - ax, dy = by - ay;
  // The line as t y + u x = 1; a line through the picture's origin has no
  // such form (t infinite), and is walked from its end points instead.
  const float t = float(1.0 / (double(ay) - double(dy) * double(ax) / double(dx)));
  // For a = (2, 3) and b = (6, 5), t is 1 / (3 - 1) = 0.5 and u is -0.5 * 2 / 4 = -0.25. At x = 4
  // that gives y = (1 + 1) / 0.5 = 4, which lies on the line.
  const float u = float(-double(t) * double(dy) / double(dx));
  const bool finite = std::isfinite(t) && std::isfinite(u) && t != 0 && u != 0;
  // Pixels outside the picture are passed over.
  auto take = [&](int32_t x, int32_t y) {
    if (BitMap.Inside(x, y)) pixels.push_back(BitMap.Get(x, y));
  };
  // One pixel is taken per step of the chosen axis. Stepping along the longer side leaves no gaps;
  // along the shorter one, pixels would be jumped over.
  if (alongX) {
    for (int32_t x = std::min(ax, bx); x <= std::max(ax, bx); ++x) {
      const double y =
          finite ? (1.0 - double(x) * double(u)) / double(t) : double(ay) + double(dy) * double(x - ax) / double(dx);
      // Floor, not a plain cast: -0.5 must become -1, outside the picture, whereas a cast would
      // give row 0.
      take(x, int32_t(std::floor(y)));
    }
  } else {
    for (int32_t y = std::min(ay, by); y <= std::max(ay, by); ++y) {
      const double x =
          finite ? (1.0 - double(y) * double(t)) / double(u) : double(ax) + double(dx) * double(y - ay) / double(dy);
      take(int32_t(std::floor(x)), y);
    }
  }
  return pixels;
}

// Measures how much of the line between two painted blobs has the given colour. Fill, wall, wall,
// other, wall, fill gives 3 of 4, or 0.75, which passes a WallPercent of 60. Both counts stay in
// the members after the call.
bool TXCastleGenerator::CountLine(const std::vector<int32_t>& pixels, int32_t color) {
  int32_t count = 0, all = 0;
  bool past = false;
  for (int32_t p : pixels) {
    // Fill pixels belong to blobs and are not counted. One met after a matching pixel means the
    // second blob has been reached.
    if (p == FillColor) {
      if (count > 0) past = true;
    } else if (past) {
      // The line left the second blob and went on: not a wall between
      // the two.
      count = 0;
      // One pixel and no match give a share of 0, which fails for any WallPercent of 0 or more.
      all = 1;
      break;
    } else {
      ++all;
      if (p == color) ++count;
    }
  }
  WallPixelCount = count;
  AllPixelCount = all;
  // Blobs that touch leave no pixel between them: no wall.
  if (all == 0) return false;
  // The comparison is strict: a share exactly equal to WallPercent is not enough.
  return double(WallPercent) / 100 < double(count) / double(all);
}

// Walks between the middle pixels of two painted blobs along the longer axis, finds the wall
// colour on the way, then lets CountLine decide. On success WallScheme describes that wall, and
// the next connected pair overwrites it.
bool TXCastleGenerator::TowersConnected(TXSchemeTower& towerA, TXSchemeTower& towerB) {
  if (BitMap.Empty()) return false;
  const int32_t dx = towerB.BMPIndexX - towerA.BMPIndexX, dy = towerB.BMPIndexY - towerA.BMPIndexY;
  const std::vector<int32_t> pixels =
      WalkLine(towerA.BMPIndexX, towerA.BMPIndexY, towerB.BMPIndexX, towerB.BMPIndexY, std::abs(dy) < std::abs(dx));
  const TXCastleBlockSetList* sets = CurrentCastleType && CurrentCastleType->CastleColorMap
                                         ? &CurrentCastleType->CastleColorMap->CastleBlockSetList
                                         : nullptr;
  if (!sets) return false;
  // The wall colour: the first pixel of the walk, at each change of colour,
  // whose red stands for a block set.
  int32_t wall = 0;
  const TXCastleBlockSet* found = nullptr;
  for (size_t k = 0; k < pixels.size() && !found; ++k) {
    if (k > 0 && pixels[k] == pixels[k - 1]) continue;
    for (const auto& set : sets->Sets)
      if (set->Red == SchemeRed(pixels[k])) {
        wall = pixels[k];
        found = set.get();
        break;
      }
  }
  if (!found) return false;
  // Drawn before the line is judged, so a pair that fails CountLine uses the same two draws as one
  // that passes.
  TXCastleBlock* block = ChooseBlock(found);
  TXVariationItem* look = ChooseVariation(block ? &block->Variations : nullptr);
  if (!CountLine(pixels, wall)) return false;
  // Written only for a connected pair; a failed test leaves the values of the previous wall.
  WallScheme.Red = SchemeRed(wall);
  WallScheme.Green = SchemeGreen(wall);
  WallScheme.Blue = SchemeBlue(wall);
  WallScheme.CastleBlock = block ? block->MainBlock : nullptr;
  WallScheme.VariationItem = look ? look->VariationItem : nullptr;
  WallScheme.Direction = SideDirection(SchemeBlue(wall));
  return true;
}

// Expects positions still in picture pixels, so it must run before RecognizeScheme scales the
// points. Unlike the tower test it uses no random draws and leaves WallScheme alone.
bool TXCastleGenerator::RoadPointsConnected(const TXDecalTrackNode& pointA, const TXDecalTrackNode& pointB,
                                            int32_t color) {
  if (BitMap.Empty()) return false;
  const int32_t ax = FloatRound(pointA.Position.x), ay = FloatRound(pointA.Position.z);
  const int32_t bx = FloatRound(pointB.Position.x), by = FloatRound(pointB.Position.z);
  const std::vector<int32_t> pixels = WalkLine(ax, ay, bx, by, by - ay < bx - ax);
  // Roads are matched by their whole colour.
  return CountLine(pixels, color);
}

// Starts at the first tower and keeps stepping to the first unmarked neighbour until there is
// none. In a ring of four it goes 0, 1, 2, 3 and stops, as 0 is marked. It does not turn back, so
// a branch passed on the way stays unmarked. Each step marks one more tower, so the walk must end.
void TXCastleGenerator::MarkReachedTowers() {
  if (SchemeTowers.Count() == 0) return;
  // Marks from an earlier walk would otherwise stop this one too soon.
  for (int32_t i = 0; i < SchemeTowers.Count(); ++i) SchemeTowers.GetItem(i)->Marked = false;
  TXSchemeTower* current = SchemeTowers.GetItem(0);
  current->Marked = true;
  while (current) {
    TXSchemeTower* next = nullptr;
    for (int32_t i = 0; i < current->ConnectedTowers.Count() && !next; ++i) {
      auto* tower = current->ConnectedTowers.GetAs<TXSchemeTower>(i);
      if (!tower->Marked) next = tower;
    }
    if (next) next->Marked = true;
    current = next;
  }
}

}  // namespace engine
