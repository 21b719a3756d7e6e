// The readers of map generation: the generator's global and local parameter
// files, climatic zones, terrain patterns (the description file, then the
// grids and objects of the patterns it lists from the sample game's folder;
// a grid file), castle types and variations (over
// the sample's types) and the castle records of map files, and the global
// map generator's settings. The sample game folder is the current folder.
#include "fuzz_support.h"
#include "mapgen/castles/castles.h"
#include "mapgen/generator/climaticzones.h"
#include "mapgen/generator/generatorparams.h"
#include "mapgen/globalmap/globalmapgenerator.h"
#include "mapgen/patterns/patterns.h"
#include "readers.h"

namespace {

using namespace engine;
using namespace engine::fuzz;

void GlobalParams(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXGlobalParams params;
  params.LoadFromStream(StreamOf(data, size).get());
}

void LocalParams(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXTerrainLocalParamsCollection params;
  params.LoadFromStream(StreamOf(data, size).get());
}

void ClimaticZones(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXTerrainLocalParamsCollection local;
  local.LoadFromFile("data\\generator\\localparams.cfg");
  TXClimaticZonesCollection zones;
  zones.LoadFromStream(StreamOf(data, size).get());
  zones.Resolve(nullptr, local, nullptr);
}

// The description file, with every grid and the objects and decals of its
// patterns loaded.
void PatternList(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXPatternCollection patterns;
  patterns.LoadFromStream(StreamOf(data, size).get());
  patterns.LoadPatterns(true, true);
}

// A grid file.
void PatternGrid(const uint8_t* data, size_t size) {
  TXPattern pattern;
  pattern.ReadGrid(*StreamOf(data, size));
}

void CastleTypes(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXCastleCollection castles;
  castles.LoadTypesFromStream(*StreamOf(data, size));
}

void CastleVariations(const uint8_t* data, size_t size) {
  EnterGameFolder();
  TXCastleCollection castles;
  castles.LoadTypesFromFile("data\\castles\\castletypes.cfg");
  castles.LoadVariationsFromStream(*StreamOf(data, size));
}

void CastleRecords(const uint8_t* data, size_t size) {
  TXCastleCollection castles;
  castles.ReadFromStream(*StreamOf(data, size));
}

void GlobalMap(const uint8_t* data, size_t size) {
  EnterGameFolder();
  std::unique_ptr<TKRTParserEx> document = DocumentOf(data, size);
  if (!document) return;
  TXGlobalMapGenerator generator;
  generator.LoadFromNode(*document->GetSection(0));
}

constexpr Reader kReaders[] = {
    // The global parameters, the local parameters.
    {"generatorparams", Parts<GlobalParams, LocalParams>},
    {"climaticzones", ClimaticZones},
    // The description file, a grid file.
    {"patterns", Parts<PatternList, PatternGrid>},
    // Castle types, variations, the map file's castle records.
    {"castles", Parts<CastleTypes, CastleVariations, CastleRecords>},
    {"globalmap", GlobalMap},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return RunReader(kReaders, data, size); }
