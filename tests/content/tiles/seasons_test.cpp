// Season sets and tile seasons on real files, against a terrain set library
// of our own: terrain sets by exact name with the default set for unknown
// names, the current season and the built cliff blocks, texture matrices,
// the null set, the 257-byte map record, the tile season entries and the
// translation of stored tile indices between seasons.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "../../base/base_fixture.h"
#include "../content_files.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tileseasons.h"

using namespace engine;
using namespace engine::test;

namespace {

struct FakeTerrainSet : IXTerrainSet {
  explicit FakeTerrainSet(std::string n) : name(std::move(n)) {}
  const std::string& TerrainSetName() const override { return name; }
  std::string name;
};

// Sets "green", "snow" and "mud"; "green" is the default.
struct FakeTerrainSetLibrary : IXTerrainSetLibrary {
  IXTerrainSet* FindTerrainSetByName(const std::string& name) override {
    for (auto& s : sets)
      if (s.name == name) return &s;
    return nullptr;
  }
  IXTerrainSet* DefaultTerrainSet() override { return &sets[0]; }
  void ClearBuiltBlocks() override { ++clears; }
  IXTerrainSet* Set(const char* name) { return FindTerrainSetByName(name); }
  FakeTerrainSet sets[3] = {FakeTerrainSet("green"), FakeTerrainSet("snow"), FakeTerrainSet("mud")};
  int clears = 0;
};

const char* kSeasonSets = R"(section.begin
  Name = Temperate
  Default = winter
  CoverDisabled = True
  TextureScale : struct.begin
    X = 2
    Y = 3
  struct.end
  seasons : struct.begin
    Summer = green
    Autumn = Green
    Winter = snow
    Spring = mud
  struct.end
section.end
section.begin
  Default = Autumn
section.end
section.begin
  Name = Arctic
  Default = Monsoon
  TextureScale : struct.begin
    X = 1
    Y = 1
    Z = 1
    W = 5
  struct.end
  TextureOffset : struct.begin
    W = 7
  struct.end
  seasons : struct.begin
    Summer = snow
    Summer = mud
    Winter = null
    Winter = NULL
  struct.end
section.end
section.begin
  Name = Temperate
  CoverDisabled = False
section.end
section.begin
  Name = temperate
section.end
)";

class SeasonFiles : public EngineFolderTest {
 protected:
  void SetUp() override {
    EngineFolderTest::SetUp();
    sets = WriteDocument(folder, "seasonsets.txt", kSeasonSets);
    library.SetTerrainSetLibrary(&terrain);
  }
  FakeTerrainSetLibrary terrain;
  TXSeasonSetLibrary library;
  std::string sets;
};

using enum TXSeasonType;

std::string RecordBytes(const TXSeasonSet& set) {
  TMemoryStream m;
  set.WriteToStream(&m);
  return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
}

void ReadRecord(TXSeasonSet& set, const std::string& bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  m.SetPosition(0);
  set.ReadFromStream(&m);
}

}  // namespace

TEST_F(SeasonFiles, SeasonSetFileNamesTerrainSetsSeasonsAndTextureMatrices) {
  library.LoadFromFile(sets);
  // Sections without a name, or with a name already loaded (letter case
  // counts), are skipped.
  ASSERT_EQ(library.Count(), 3);
  TXSeasonSet* temperate = library.GetSet(0);
  TXSeasonSet* arctic = library.GetSet(1);
  EXPECT_EQ(library.GetSet(2)->SetName, "temperate");
  EXPECT_EQ(temperate->SeasonSetLibrary, &library);
  EXPECT_EQ(temperate->TerrainSetLibrary(), &terrain);

  // Exact names; an unknown name gives the default set.
  EXPECT_EQ(temperate->GetTerrainSet(stSummer), terrain.Set("green"));
  EXPECT_EQ(temperate->GetTerrainSet(stAutumn), terrain.DefaultTerrainSet());
  EXPECT_EQ(temperate->GetTerrainSet(stWinter), terrain.Set("snow"));
  EXPECT_EQ(temperate->GetTerrainSet(stSpring), terrain.Set("mud"));
  EXPECT_EQ(temperate->DefaultIndex(), stWinter);
  EXPECT_EQ(temperate->GetCurrentTerrainSet()->TerrainSetName(), "snow");
  EXPECT_TRUE(temperate->CoverDisabled);
  // A later child wins; "null" in any case leaves the season without a set.
  EXPECT_EQ(arctic->GetTerrainSet(stSummer), terrain.Set("mud"));
  EXPECT_EQ(arctic->GetTerrainSet(stWinter), nullptr);
  EXPECT_EQ(arctic->GetTerrainSet(stAutumn), nullptr);
  EXPECT_EQ(arctic->DefaultIndex(), stSummer);  // an unknown season name
  EXPECT_FALSE(arctic->CoverDisabled);
  EXPECT_EQ(arctic->GetTerrainSet(TXSeasonType(4)), nullptr);

  // Scale with only X and Y: Z and W read 0, so the matrix is no identity;
  // W alone never counts.
  EXPECT_EQ(temperate->TextureScale.z, 0);
  EXPECT_EQ(temperate->TextureScale.w, 0);
  EXPECT_FALSE(temperate->TextureMatrixIsIdentity());
  EXPECT_EQ(temperate->TextureMatrix()[0].x, 2);
  EXPECT_EQ(temperate->TextureMatrix()[1].y, 3);
  EXPECT_EQ(temperate->TextureMatrix()[2].z, 0);
  EXPECT_EQ(arctic->TextureScale.w, 5);
  EXPECT_EQ(arctic->TextureOffset.w, 7);
  EXPECT_TRUE(arctic->TextureMatrixIsIdentity());
  TXSeasonSet moved;
  moved.TextureOffset = {0.5f, 0, 0, 0};
  moved.UpdateTextureMatrix();
  EXPECT_FALSE(moved.TextureMatrixIsIdentity());
  EXPECT_EQ(moved.TextureMatrix()[3].x, 0.5f);
  EXPECT_EQ(moved.TextureMatrix()[0].x, 1);

  // Lookups: exact names, the first by index, the null set when none.
  EXPECT_EQ(library.IndexOfSet("Arctic"), 1);
  EXPECT_EQ(library.IndexOfSet("arctic"), -1);
  EXPECT_EQ(library.FindSet("Arctic"), arctic);
  EXPECT_EQ(library.FindSet("Tundra"), library.NULLSet());
  for (TXSeasonType s : {stSummer, stAutumn, stWinter, stSpring})
    EXPECT_EQ(library.NULLSet()->GetTerrainSet(s), nullptr);
  EXPECT_EQ(library.GetSet(3), library.NULLSet());
  EXPECT_EQ(library.GetSet(-1), library.NULLSet());

  // The library's current set: an invalid index stores -1 and gives the
  // null set; loading leaves the index as it was.
  EXPECT_EQ(library.DefaultIndex(), 0);
  EXPECT_EQ(library.DefaultSet(), temperate);
  EXPECT_TRUE(library.SetDefaultIndex(1));
  EXPECT_EQ(library.GetCurrentSeasonSet(), arctic);
  for (int32_t index : {3, -2}) {
    EXPECT_FALSE(library.SetDefaultIndex(index)) << index;
    EXPECT_EQ(library.DefaultIndex(), -1) << index;
    EXPECT_EQ(library.GetCurrentSeasonSet(), library.NULLSet()) << index;
  }
}

TEST_F(SeasonFiles, SeasonChangesClearBuiltCliffBlocksAndReloadsKeepOldSetsAlive) {
  library.LoadFromFile(sets);
  EXPECT_EQ(terrain.clears, 1);           // Temperate's "Default = winter"; Arctic's stays summer
  TXSeasonSet* held = library.GetSet(1);  // as a map would hold it
  held->SetDefaultIndex(stSummer);
  EXPECT_EQ(terrain.clears, 1);
  held->SetDefaultIndex(stSpring);
  EXPECT_EQ(terrain.clears, 2);
  EXPECT_EQ(held->GetCurrentTerrainSet(), nullptr);

  // A reload and a clear drop the sets from the list, yet the held one
  // lives on until the library goes.
  library.LoadFromStream(nullptr);  // nothing
  EXPECT_EQ(library.Count(), 3);
  library.LoadFromFile(sets);
  EXPECT_NE(library.GetSet(1), held);
  library.Clear();
  EXPECT_EQ(library.Count(), 0);
  EXPECT_EQ(held->SetName, "Arctic");
  EXPECT_EQ(held->DefaultIndex(), stSpring);

  // A missing file changes nothing (the opener logs its name).
  library.LoadFromFile(sets);
  library.LoadFromFile(folder / "none.txt");
  EXPECT_EQ(library.Count(), 3);
  EXPECT_NE(LogText().find("none.txt"), std::string::npos);

  // Without a terrain set library there is no null set and no season uses one.
  TXSeasonSetLibrary bare;
  EXPECT_EQ(bare.NULLSet(), nullptr);
  EXPECT_EQ(bare.GetSet(0), nullptr);
  bare.LoadFromFile(sets);
  ASSERT_EQ(bare.Count(), 3);
  EXPECT_EQ(bare.GetSet(0)->GetTerrainSet(stSummer), nullptr);
  EXPECT_EQ(bare.GetSet(0)->DefaultIndex(), stWinter);
}

TEST_F(SeasonFiles, MapRecordRoundTripsAndRefusesBadSeasons) {
  library.LoadFromFile(sets);
  TXSeasonSet* temperate = library.GetSet(0);
  temperate->SetDefaultIndex(stAutumn);
  std::string bytes = RecordBytes(*temperate);
  ASSERT_EQ(bytes.size(), size_t(SeasonSetRecordSize));
  EXPECT_EQ(bytes[0], char(9));
  EXPECT_EQ(bytes.substr(1, 9), "Temperate");
  EXPECT_EQ(bytes.substr(10, 246), std::string(246, '\0'));
  EXPECT_EQ(bytes[256], char(1));

  // The map loader reads into a temporary set, then takes the library's set
  // of that name and gives it the season read.
  TXSeasonSet loaded;
  loaded.SetTerrainSetLibrary(&terrain);
  loaded.SetTerrainSet(stSummer, terrain.Set("mud"));
  ReadRecord(loaded, bytes);
  EXPECT_EQ(loaded.SetName, "Temperate");
  EXPECT_EQ(loaded.DefaultIndex(), stAutumn);
  EXPECT_EQ(loaded.GetTerrainSet(stSummer), nullptr);
  EXPECT_EQ(RecordBytes(loaded), bytes);
  EXPECT_EQ(library.FindSet(loaded.SetName), temperate);

  // Bytes after the name are ignored; a long name keeps 255 characters.
  std::string noisy = bytes;
  noisy[100] = 'x';
  ReadRecord(loaded, noisy);
  EXPECT_EQ(loaded.SetName, "Temperate");
  TXSeasonSet longName;
  longName.SetName = std::string(300, 'n');
  std::string longBytes = RecordBytes(longName);
  ASSERT_EQ(longBytes.size(), size_t(SeasonSetRecordSize));
  ReadRecord(loaded, longBytes);
  EXPECT_EQ(loaded.SetName, std::string(255, 'n'));

  // A season byte above 3 or a short record is a read error that changes
  // nothing; without a terrain set library nothing is read.
  ReadRecord(loaded, bytes);
  loaded.SetTerrainSet(stSpring, terrain.Set("snow"));
  std::string badSeason = bytes;
  badSeason[256] = char(4);
  EXPECT_THROW(ReadRecord(loaded, badSeason), EReadError);
  EXPECT_THROW(ReadRecord(loaded, bytes.substr(0, 200)), EReadError);
  EXPECT_EQ(loaded.DefaultIndex(), stAutumn);
  EXPECT_EQ(loaded.GetTerrainSet(stSpring), terrain.Set("snow"));
  TXSeasonSet unbound;
  ReadRecord(unbound, bytes);
  EXPECT_EQ(unbound.SetName, "");
  unbound.ReadFromStream(nullptr);
}

TEST_F(SeasonFiles, TileSeasonsFindTheLaterEntryAndAppendOnLoad) {
  std::string file = WriteDocument(folder, "tileseasons.txt", R"(section.begin
  TexName = Grass
  Summer = Grass
  Autumn = GrassDry
  Winter = Snow
  Spring = GrassWet
section.end
section.begin
  TexName = Sand
  Winter = SandFrost
section.end
section.begin
  TexName = grass
  Winter = Ice
section.end
)");
  TXTileSeasonLibrary seasons;
  seasons.LoadFromFile(file);
  ASSERT_EQ(seasons.Count(), 3);
  EXPECT_EQ(seasons.FileName(), file);
  TXTileSeason* grass = seasons.FindTileSeason("GRASS");
  ASSERT_EQ(grass, seasons.GetItem(2));  // the later of two equal names
  EXPECT_EQ(grass->GetSeasonTexName(stWinter), "Ice");
  EXPECT_EQ(grass->GetSeasonTexName(stSummer), "");
  const TXTileSeason* first = seasons.GetItem(0);
  const std::pair<TXSeasonType, const char*> names[] = {
      {stSummer, "Grass"}, {stAutumn, "GrassDry"}, {stWinter, "Snow"}, {stSpring, "GrassWet"}, {TXSeasonType(4), ""}};
  for (auto [season, name] : names) EXPECT_EQ(first->GetSeasonTexName(season), name) << int(season);
  EXPECT_EQ(seasons.FindTileSeason("Rock"), nullptr);
  EXPECT_EQ(seasons.GetItem(3), nullptr);

  // Loading appends; a missing file changes nothing.
  seasons.LoadFromFile(file);
  EXPECT_EQ(seasons.Count(), 6);
  EXPECT_EQ(seasons.FindTileSeason("grass"), seasons.GetItem(5));
  seasons.LoadFromFile(folder / "none.txt");
  EXPECT_EQ(seasons.Count(), 6);
  EXPECT_EQ(seasons.FileName(), file);
  seasons.Delete(6);
  seasons.Delete(-1);
  seasons.Delete(0);
  EXPECT_EQ(seasons.Count(), 5);
  EXPECT_EQ(seasons.GetItem(0)->TexName, "Sand");
  seasons.Clear();
  EXPECT_EQ(seasons.Count(), 0);
}

TEST(TileSeasonTranslation, StoredIndicesTakeTheCurrentSetsSlotsOrStayAsTheyAre) {
  TXTileSeasonLibrary seasons;
  auto entry = [&](const char* texName, const char* winter) {
    TXTileSeason* e = seasons.Add();
    e->TexName = texName;
    e->Winter = winter;
  };
  entry("Grass", "Snow");
  entry("Sand", "");
  entry("Rock", "Granite");
  entry("Mud", "Frost");
  // The native set's blocks by stored index; 5 has none.
  const std::vector<std::string> native = {"Grass", "Sand", "Rock", "Water", "Mud", "-", "GRASS"};
  // The current set: "Snow" at slot 7, "Frost" beyond what a byte holds.
  auto slotOf = [](const std::string& name) { return name == "Snow" ? 7 : name == "Frost" ? 300 : -1; };
  int nameLookups = 0;
  TXTileSeasonTranslation translation(
      seasons, TXSeasonType::stWinter,
      [&](uint8_t index) -> const std::string* {
        ++nameLookups;
        return index < native.size() && native[index] != "-" ? &native[index] : nullptr;
      },
      slotOf);
  const struct {
    uint8_t stored, expected;
    const char* why;
  } cases[] = {
      {0, 7, "entry's winter block in the current set"},
      {1, 1, "entry without a winter name"},
      {2, 2, "winter block missing from the current set"},
      {3, 3, "no entry for the block"},
      {4, 4, "slot above 255"},
      {5, 5, "no native block"},
      {6, 7, "entry found ignoring case"},
      {200, 200, "beyond the native set"},
  };
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& c : cases) EXPECT_EQ(translation.Translate(c.stored), c.expected) << c.why << ", pass " << pass;
  // Each index is looked up once; the second pass answers from the table.
  EXPECT_EQ(nameLookups, int(std::size(cases)));

  // Without lookups every index stays.
  TXTileSeasonTranslation none(seasons, TXSeasonType::stWinter, nullptr, nullptr);
  EXPECT_EQ(none.Translate(0), 0);
  EXPECT_EQ(none.Translate(6), 6);
}
