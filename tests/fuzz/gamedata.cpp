// The readers of the game data libraries: races, object collections, class
// definitions (the text file, each property's binary record and the
// collision mask), tile blocks, season sets (the file and the map's record),
// tile seasons, cover, locale and wide tables and their lists, tile and
// angle collision tags, track-point presets, animation cycles (the
// animations library, a cycles file and the controller's record). The sample game folder is the current folder, so the
// names the inputs carry reach real files.
#include <span>

#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"
#include "content/objectcollection.h"
#include "content/properties/collisionmask.h"
#include "content/properties/collisiontags.h"
#include "content/properties/properties.h"
#include "content/races.h"
#include "content/tables/texttables.h"
#include "content/tiles/cover.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "content/tiles/tileseasons.h"
#include "fuzz_support.h"
#include "readers.h"
#include "terrain/grid/terrainsets.h"

namespace {

using namespace engine;
using namespace engine::fuzz;

// The first byte picks the slot whose binary record the rest is.
void ClassRecord(const uint8_t* data, size_t size) {
  if (size < 1) return;
  TXProperties properties;
  TXBaseProperty* property = properties.GetProperty(TXPropertySlot(data[0] % PropertySlotCount));
  if (property) property->ReadFromStream(StreamOf(data + 1, size - 1).get());
}

void SeasonSets(const uint8_t* data, size_t size) {
  TXTerrainSetLibrary terrainSets;
  TXSeasonSetLibrary library;
  library.SetTerrainSetLibrary(&terrainSets);
  library.LoadFromStream(StreamOf(data, size).get());
}

void SeasonSetRecord(const uint8_t* data, size_t size) {
  TXTerrainSetLibrary terrainSets;
  TXSeasonSet set;
  set.SetTerrainSetLibrary(&terrainSets);
  set.ReadFromStream(StreamOf(data, size).get());
}

void Cover(const uint8_t* data, size_t size) {
  EnterGameFolder();
  std::unique_ptr<TKRTParserEx> document = DocumentOf(data, size);
  if (!document) return;
  TXCoverManager manager;
  manager.LoadFromNode(document->GetSection(0));
}

void LocaleTable(const uint8_t* data, size_t size) {
  TXLocaleTable table;
  table.LoadFromFile(WriteTempFile("table.loc", {reinterpret_cast<const char*>(data), size}));
  table.GetText("GameName");
}

void WideTable(const uint8_t* data, size_t size) {
  TXWideTable table;
  table.LoadFromFile(WriteTempFile("table.wtb", {reinterpret_cast<const char*>(data), size}));
  table.GetText("GameName");
}

void LocaleList(const uint8_t* data, size_t size) {
  EnterGameFolder();
  std::unique_ptr<TKRTParserEx> document = DocumentOf(data, size);
  if (!document) return;
  TXLocaleTableList list;
  list.LoadFromNode(document->GetSection(0));
  list.GetTableTextByIndex(0, "GameName", true);
}

void WideList(const uint8_t* data, size_t size) {
  EnterGameFolder();
  std::unique_ptr<TKRTParserEx> document = DocumentOf(data, size);
  if (!document) return;
  TXWideTableList list;
  list.LoadFromNode(document->GetSection(0));
  list.GetWideTextByIndex(0, "GameName");
}

void TrackPoints(const uint8_t* data, size_t size) {
  std::unique_ptr<TKRTParserEx> document = DocumentOf(data, size);
  if (!document) return;
  TXTrackPointLibrary library;
  library.LoadFromParser(document->GetSection(0));
}

// The animations library's file, whose sections name cycles files of the
// sample game.
void Animations(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXTrackPointLibrary presets;
  presets.LoadFromFile("data\\animations\\trackpoints.txt");
  TXAnimationsLibrary library;
  library.TrackPointLibrary = &presets;
  library.LoadFromFile(WriteTempFile("animations.txt", {reinterpret_cast<const char*>(data), size}));
}

// A cycles file, read as one list of the library.
void AnimationCycles(const uint8_t* data, size_t size) {
  EnterGameFolder();
  std::unique_ptr<TKRTParserEx> document = DocumentOf(data, size);
  if (!document) return;
  TXTrackPointLibrary presets;
  presets.LoadFromFile("data\\animations\\trackpoints.txt");
  TXAnimationsLibrary library;
  library.TrackPointLibrary = &presets;
  library.AddList("fuzz")->LoadFromNode(document->GetSection(0));
}

void AnimationRecord(const uint8_t* data, size_t size) {
  TXAnimationController controller;
  controller.ReadFromStream(StreamOf(data, size).get());
}

constexpr Reader kReaders[] = {
    {"races", LoadStream<TXRaces>},
    {"objectcollection", LoadStream<TXObjectCollection, nullptr>},
    // The class file, a property's record, a collision mask.
    {"classdefinition", Parts<LoadStream<TXProperties>, ClassRecord, LoadStream<TXCollisionMask>>},
    {"tileblocks", LoadStream<TXTileBlockLibrary>},
    // The season set file, the map's season set record.
    {"seasonsets", Parts<SeasonSets, SeasonSetRecord>},
    {"tileseasons", LoadStream<TXTileSeasonLibrary>},
    {"cover", Cover},
    // A locale table, a wide table, a list of each.
    {"texttables", Parts<LocaleTable, WideTable, LocaleList, WideList>},
    // Tile tags, angle tags.
    {"collisiontags", Parts<LoadStream<TXTileCollisionTagCollection>, LoadStream<TXAngleCollisionTagCollection>>},
    {"trackpoints", TrackPoints},
    // The animations library, a cycles file, the controller's record.
    {"animationcycles", Parts<Animations, AnimationCycles, AnimationRecord>},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
