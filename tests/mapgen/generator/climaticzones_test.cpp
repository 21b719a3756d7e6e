// Climatic zones from a map cover file: tile zones with their season
// tiles, pattern covers and their limits, presets and light patterns; the
// selection of zones and presets; Resolve against the season set, the local
// kinds and the patterns; and the sample's set loaded through the project.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../mapgen_fixture.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "mapgen/generator/climaticzones.h"
#include "mapgen/generator/generatorparams.h"
#include "mapgen/generator/mapgenerator.h"
#include "mapgen/patterns/patterns.h"
#include "mapgen/tiles/tilesmoothing.h"
#include "project/resource.h"
#include "terrain/grid/terrainsets.h"

namespace engine {
namespace {

// Feeds a small hand-written map cover text through the zone loader and checks what comes out,
// first as plain names and numbers, then after selection and after resolving. The fixture writes
// the text to a file and loads it afresh for each of its tests, so changes made by one test never
// reach the next. Loading leaves tile indices at -1; Resolve then turns names into indices and
// pointers, taking the season set, local kinds and patterns as inputs. The last two tests use no
// cover text of their own: one asks an empty parameter list for its defaults, the other checks the
// sample project's generator.
constexpr char kCoverText[] = R"(section.begin
   ClimaticZones : struct.begin
      [*] : struct.begin
         Name = Temperate
         HeightTileZones : struct.begin
            [*] : struct.begin
               MinHeight = 0
               MaxHeight = 5
               Tiles : struct.begin
                  [*] : struct.begin
                     Frequency = 2
                     SummerTileName = Grass
                     AutumnTileName = grass
                     WinterTileName = Snow
                     SpringTileName = Mud
                  struct.end
               struct.end
            struct.end
            [*] : struct.begin
               Name = High
               MinHeight = 5
               MaxHeight = 9
            struct.end
         struct.end
         AngleTileZones : struct.begin
            [*] : struct.begin
               MinAngle = 30
               MaxAngle = 90
               SummerTileName = Rock
            struct.end
         struct.end
         PatternCovers : struct.begin
            [*] : struct.begin
               PatternName = Ring
               OnMap = True
               MaxCount = 5
               Pattern Local Zones : struct.begin
                  [*] : struct.begin
                     LocalItemName = hills
                     Frequency = 7
                  struct.end
                  [*] : struct.begin
                     LocalItemName = Marsh
                  struct.end
               struct.end
            struct.end
            [*] : struct.begin
               Name = Capped
               PatternName = Nowhere
               OnMap = True
               OnBorder = True
               MaxCount = 5
               MaxMapCount = 2
               MinDeltaHeight = -3
            struct.end
            [*] : struct.begin
               PatternName = ring
            struct.end
         struct.end
         LocalPresets : struct.begin
            [*] : struct.begin
               Name = Mixed
               Color.Red = 10
               Color.Blue = 30
               LocalParams : struct.begin
                  [*] : struct.begin
                     ItemName = Hills
                     MapFrequency = 2
                     OnMap = True
                  struct.end
                  [*] : struct.begin
                     ItemName = Marsh
                  struct.end
               struct.end
            struct.end
            [*] : struct.begin
               Name = Highland
            struct.end
         struct.end
         LightPatterns : struct.begin
            Winter : struct.begin
               [*] : struct.begin
                  ID = Dusk
                  Frequency = 2
               struct.end
            struct.end
         struct.end
      struct.end
      [*] : struct.begin
         Name = Barren
      struct.end
   struct.end
section.end
)";

// The order of the members matters: inFolder is built from folder's path, and both exist before
// the constructor body writes the relative name cover.cfg. Destruction runs in reverse, so the
// zones go first and the folder last.
class MapCoverFile : public ::testing::Test {
 protected:
  MapCoverFile() {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the next line opens the same file. Binary mode keeps the line ends as they stand in the
    // literal on every platform.
    std::ofstream("cover.cfg", std::ios::binary) << kCoverText;
    zones.LoadFromFile("cover.cfg");
  }
  test::TempFolder folder;
  test::InFolder inFolder{folder.Path()};
  TXClimaticZonesCollection zones;
};

TEST_F(MapCoverFile, ZonesReadTheirTileZonesCoversPresetsAndLightPatterns) {
  ASSERT_EQ(zones.Count(), 2);
  // Loading alone selects no zone; the index stays -1 until SetCurrentIndex or Resolve changes it.
  EXPECT_EQ(zones.CurrentIndex(), -1);
  const TXClimaticZoneItem& zone = *zones.Get(0);
  EXPECT_EQ(zone.Name, "Temperate");
  ASSERT_EQ(zone.HeightTileZones.size(), 2u);
  const TXHeightTileZoneItem& low = *zone.HeightTileZones[0];
  // The first height zone has no Name key and gets a made-up name, while the second keeps its own,
  // High.
  EXPECT_EQ(low.Name, "HeightZone0");
  EXPECT_EQ(low.MaxHeight, 5);
  ASSERT_EQ(low.TileCovers.size(), 1u);
  EXPECT_EQ(low.TileCovers[0]->Frequency, 2);
  // In the order of the tile array: summer, autumn, winter, spring. The lower-case autumn name
  // must survive loading unchanged, because the Resolve test relies on it to miss the block named
  // Grass.
  const char* names[] = {"Grass", "grass", "Snow", "Mud"};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(low.TileCovers[0]->Tiles[size_t(s)].Name, names[s]);
    EXPECT_EQ(low.TileCovers[0]->Tiles[size_t(s)].Index, -1);  // until resolved
  }
  EXPECT_EQ(zone.HeightTileZones[1]->Name, "High");
  EXPECT_TRUE(zone.HeightTileZones[1]->TileCovers.empty());
  ASSERT_EQ(zone.AngleTileZones.size(), 1u);
  EXPECT_EQ(zone.AngleTileZones[0]->Probability, 0);  // absent: 0, never applies
  // An angle zone carries its season names directly, without the Tiles list that a height zone
  // has. Slot 0 is summer, the one name given here.
  EXPECT_EQ(zone.AngleTileZones[0]->Tiles[0].Name, "Rock");
  EXPECT_EQ(zone.LightPatterns[size_t(TXSeasonType::stWinter)].size(), 1u);
  EXPECT_EQ(zone.LightPatterns[size_t(TXSeasonType::stWinter)][0].ID, "Dusk");
  EXPECT_EQ(zone.LightPatterns[size_t(TXSeasonType::stWinter)][0].Frequency, 2);
  EXPECT_TRUE(zone.LightPatterns[size_t(TXSeasonType::stSummer)].empty());
  EXPECT_EQ(zone.ArmyPatterns, nullptr);
  // The second zone has nothing but its name.
  EXPECT_TRUE(zones.Get(1)->PatternCovers.empty());
  EXPECT_EQ(zones.Get(1)->TerrainLocalPresetList.Count(), 0);
}

// MaxCount is a fallback, applied separately to map and border, and only where the cover is
// allowed. Ring is on the map alone, so its 5 becomes the map limit and the border limit stays 0.
// Capped is allowed on both and gives MaxMapCount 2, so that stays 2 and only the missing border
// limit becomes 5.
TEST_F(MapCoverFile, PatternCoversTakeMaxCountForTheLimitsTheyLeaveAtZero) {
  const auto& covers = zones.Get(0)->PatternCovers;
  ASSERT_EQ(covers.size(), 3u);
  const TXPatternCover& ring = *covers[0];
  EXPECT_EQ(ring.Name, "Pattern Item");
  EXPECT_TRUE(ring.OnMap);
  EXPECT_FALSE(ring.OnBorder);
  EXPECT_EQ(ring.MaxMapCount, 5);
  EXPECT_EQ(ring.MaxBorderCount, 0);    // not on the border: stays as read
  EXPECT_EQ(ring.MaxAngle, 0);          // absent: 0
  EXPECT_EQ(ring.MaxDeltaHeight, 100);  // absent: kept
  // These three keys are also absent from the text and keep their preset values, unlike MaxAngle
  // above, which reads as 0 when missing.
  EXPECT_EQ(ring.MaxObjectAngle, 90);
  EXPECT_TRUE(ring.BorderIntersect);
  EXPECT_TRUE(ring.RandomAngle);
  ASSERT_EQ(ring.LocalZones.size(), 2u);
  EXPECT_EQ(ring.LocalZones[0]->Frequency, 7);
  // The text says hills, so the lookup ignores case. It returns a pointer to the zone the cover
  // owns, or null for an unknown name.
  EXPECT_EQ(ring.FindLocalZone("HILLS"), ring.LocalZones[0].get());
  EXPECT_EQ(ring.FindLocalZone("Crags"), nullptr);
  const TXPatternCover& capped = *covers[1];
  EXPECT_EQ(capped.Name, "Capped");
  EXPECT_EQ(capped.MaxMapCount, 2);
  EXPECT_EQ(capped.MaxBorderCount, 5);
  EXPECT_EQ(capped.MinDeltaHeight, -3);
  // Neither OnMap nor OnBorder given: both False.
  EXPECT_FALSE(covers[2]->OnMap);
  EXPECT_FALSE(covers[2]->OnBorder);
  // This cover has no MaxCount either, so there is nothing to fall back on.
  EXPECT_EQ(covers[2]->MaxMapCount, 0);
}

TEST_F(MapCoverFile, PresetsReadAbsentKeysAsZeroAndAreSelectedByName) {
  TXTerrainLocalPresetList& presets = zones.Get(0)->TerrainLocalPresetList;
  ASSERT_EQ(presets.Count(), 2);
  const TXTerrainLocalPreset& mixed = *presets.Get(0);
  EXPECT_EQ(mixed.Red, 10);
  EXPECT_EQ(mixed.Green, 0);
  EXPECT_EQ(mixed.Blue, 30);
  ASSERT_EQ(mixed.Params.size(), 2u);
  EXPECT_EQ(mixed.Params[0]->MapFrequency, 2);
  EXPECT_TRUE(mixed.Params[0]->OnMap);
  EXPECT_FALSE(mixed.Params[0]->OnBorder);  // absent: False
  EXPECT_FALSE(mixed.Params[1]->OnMap);

  // Selecting a zone makes its first preset current, or none.
  zones.SetCurrentIndex(0);
  EXPECT_EQ(presets.CurrentIndex, 0);
  EXPECT_EQ(presets.CurrentName(), "Mixed");
  // Preset names match without regard to case: the file has Highland.
  presets.SetCurrentName("HIGHLAND");
  EXPECT_EQ(presets.CurrentIndex, 1);
  presets.SetCurrentName("Lowland");  // unknown: nothing
  EXPECT_EQ(presets.CurrentIndex, 1);
  zones.SetCurrentIndex(1);
  // Barren has no presets, so its list has nothing to make current.
  EXPECT_EQ(zones.Get(1)->TerrainLocalPresetList.CurrentIndex, -1);
  // An invalid index is only stored.
  zones.SetCurrentIndex(0);
  // Moved off 0 on purpose: if the invalid selection below reset the presets of the zone being
  // left, the index would fall back to 0 and the last check on it would fail.
  presets.CurrentIndex = 1;
  zones.SetCurrentIndex(7);
  EXPECT_EQ(zones.CurrentIndex(), 7);
  // An out-of-range index gives a null zone, so callers must test the result before using it.
  EXPECT_EQ(zones.CurrentZone(), nullptr);
  EXPECT_EQ(presets.CurrentIndex, 1);
  EXPECT_EQ(zones.IndexOfName("barren"), 1);
  EXPECT_EQ(zones.IndexOfName("Tundra"), -1);
}

TEST_F(MapCoverFile, ResolveFindsTilesKindsAndPatternsByName) {
  // A season set of two terrain sets: summer and autumn share one.
  TXTerrainSet meadow, snow;
  // The expected indices are positions in the set, in the order of adding: Grass 0, Rock 1, Mud 2.
  TXTileBlock blocks[3];
  const char* blockNames[] = {"Grass", "Rock", "Mud"};
  for (int i = 0; i < 3; ++i) {
    blocks[i].TileBlockName = blockNames[i];
    meadow.AddBlock(&blocks[i], nullptr);
  }
  // Winter's set holds only Rock, so the cover's winter tile Snow finds no block there.
  snow.AddBlock(&blocks[1], nullptr);
  TXSeasonSet seasons;
  seasons.SetTerrainSet(TXSeasonType::stSummer, &meadow);
  seasons.SetTerrainSet(TXSeasonType::stAutumn, &meadow);
  // Spring is left without a set. Its tile Mud exists in meadow, yet must stay at -1, which shows
  // that each season looks only in its own set.
  seasons.SetTerrainSet(TXSeasonType::stWinter, &snow);
  TXTerrainLocalParamsCollection kinds;
  // Marsh is left out of the kinds, and Nowhere out of the patterns below, so that the null
  // results can be checked.
  kinds.Add()->Name = "Hills";
  TXPatternCollection patterns;
  patterns.AddPattern()->Name = "Ring";

  zones.Resolve(&seasons, kinds, &patterns);
  const TXClimaticZoneItem& zone = *zones.Get(0);
  const TXSeasonTiles& tiles = zone.HeightTileZones[0]->TileCovers[0]->Tiles;
  const struct {
    TXSeasonType season;
    int32_t index;
  } cases[] = {
      {TXSeasonType::stSummer, 0},   // "Grass"
      {TXSeasonType::stAutumn, -1},  // "grass": names are matched exactly
      {TXSeasonType::stWinter, -1},  // "Snow" is not in the winter set
      {TXSeasonType::stSpring, -1},  // no terrain set for spring
  };
  for (const auto& c : cases) EXPECT_EQ(tiles[size_t(c.season)].Index, c.index) << int(c.season);
  EXPECT_EQ(zone.AngleTileZones[0]->Tiles[0].Index, 1);
  const TXTerrainLocalPreset& mixed = *zone.TerrainLocalPresetList.Get(0);
  // The resolved entry points at the very item inside kinds, so that collection must outlive any
  // use of the zones' pointers. An unknown kind such as Marsh gives null and does not stop the
  // rest from resolving.
  EXPECT_EQ(mixed.Params[0]->Item, kinds.Get(0));
  EXPECT_EQ(mixed.Params[1]->Item, nullptr);
  EXPECT_EQ(zone.PatternCovers[0]->Pattern, patterns.GetPattern(0));
  EXPECT_EQ(zone.PatternCovers[1]->Pattern, nullptr);
  // Local kinds match without regard to case, whereas tile names need the exact spelling.
  EXPECT_EQ(zone.PatternCovers[0]->LocalZones[0]->Item, kinds.Get(0));  // "hills"
  EXPECT_EQ(zone.PatternCovers[0]->LocalZones[1]->Item, nullptr);
  // No zone was current: the first becomes current, with its first preset.
  EXPECT_EQ(zones.CurrentIndex(), 0);
  EXPECT_EQ(zone.TerrainLocalPresetList.CurrentIndex, 0);
}

// With no zones to prepare from, a tile lookup answers zone 0, but a preset lookup answers -1,
// even when its first argument is itself negative. Callers must therefore expect -1 as a preset
// index.
TEST(ClimaticZoneParams, AnEmptyListAnswersTheDefaults) {
  TXClimaticZoneParamsList list;
  list.Prepare(nullptr);
  EXPECT_EQ(list.ZoneIndexByTile(0), 0);
  EXPECT_EQ(list.ZoneIndexByTile(3), 0);
  EXPECT_EQ(list.PresetByParams(0, 0, 10, 5), -1);
  EXPECT_EQ(list.PresetByParams(-1, 0, 10, 5), -1);
}

// The sample's generator files, loaded by the resource configuration at
// start-up and resolved against the sample's terrain sets and patterns.
TEST(MapGeneratorSample, TheSampleSetLoadsThroughTheProjectAndResolves) {
  test::SampleProject sample;
  // MapGen hands out the generator by a more general type, so the cast is needed to reach its
  // collections. The assertion ends the test on a failed cast, before the pointer is used.
  auto* generator = dynamic_cast<TXMapGenerator*>(&sample.project->MapGen());
  ASSERT_NE(generator, nullptr);
  // Must come before the index and pointer checks below, as these are filled in by name only when
  // zones are resolved.
  generator->ResolveZones();
  EXPECT_EQ(generator->CellCount(), 4);
  EXPECT_EQ(generator->GlobalParams.TileSmoothPasses, 2);
  EXPECT_EQ(generator->PlayerName(), "Nature");
  EXPECT_EQ(generator->GlobalParams.CastlePlayerName, "castle");
  EXPECT_EQ(generator->TileSmoothList().Count(), 2);
  EXPECT_EQ(generator->CastleGenerator().CastleTypes.Count(), 1);
  ASSERT_EQ(generator->TerrainParamsCollection.Count(), 3);
  EXPECT_EQ(generator->TerrainParamsCollection.Get(2)->Name, "Crags");
  EXPECT_EQ(generator->KindMinimums.size(), 3u);

  TXClimaticZonesCollection& zones = generator->ClimaticZonesCollection;
  ASSERT_EQ(zones.Count(), 1);
  const TXClimaticZoneItem& temperate = *zones.Get(0);
  EXPECT_EQ(temperate.Name, "Temperate");
  // The sample's Meadow set: Grass 0, Rock 1, Mud 2, Path 3; winter's Dunes
  // set has no Grass but a Path at 0.
  const TXSeasonTiles& grass = temperate.HeightTileZones[0]->TileCovers[0]->Tiles;
  EXPECT_EQ(grass[size_t(TXSeasonType::stSummer)].Index, 0);
  EXPECT_EQ(grass[size_t(TXSeasonType::stWinter)].Index, 0);
  EXPECT_EQ(temperate.HeightTileZones[0]->TileCovers[1]->Tiles[0].Index, 2);
  EXPECT_EQ(temperate.HeightTileZones[2]->TileCovers[0]->Tiles[0].Index, 1);
  EXPECT_EQ(temperate.AngleTileZones[0]->Tiles[0].Index, 1);
  EXPECT_EQ(temperate.AngleTileZones[0]->MinAngle, 30);
  ASSERT_EQ(temperate.PatternCovers.size(), 2u);
  for (const auto& cover : temperate.PatternCovers) EXPECT_NE(cover->Pattern, nullptr) << cover->PatternName;
  // The at call throws if the cover has no local zones, so a broken sample shows up as a failed
  // test and not as a read past the end.
  EXPECT_EQ(temperate.PatternCovers[1]->LocalZones.at(0)->Item,
            generator->TerrainParamsCollection.FindByName("Plains"));
  ASSERT_EQ(temperate.TerrainLocalPresetList.Count(), 2);
  for (int32_t p = 0; p < 2; ++p)
    for (const auto& entry : temperate.TerrainLocalPresetList.Get(p)->Params)
      EXPECT_NE(entry->Item, nullptr) << entry->ItemName;
  EXPECT_EQ(temperate.LightPatterns[0].size(), 2u);

  // The project's selection goes through the role.
  generator->SelectZone("TEMPERATE");
  // The zone is chosen first because making a zone current through SetCurrentIndex puts its
  // presets back to the first one. Both names differ in case from the stored ones and still match.
  generator->SelectPreset("highland");
  EXPECT_EQ(temperate.TerrainLocalPresetList.CurrentName(), "Highland");
  // The castle flag is not set directly: naming a castle type turns it on, and the second call
  // turns it off again.
  generator->SetCastleTypeName("Keep");
  EXPECT_TRUE(generator->GlobalParams.IsAddCastles);
  generator->SetCastleTypeName("");
  EXPECT_FALSE(generator->GlobalParams.IsAddCastles);
}

}  // namespace
}  // namespace engine
