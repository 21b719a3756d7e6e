// The resource configuration: the sample game's configuration loading its
// libraries, the order of the loaders that reach other objects, the text
// file's round trip, the defaults of blank and missing keys, DirPath joined
// by plain concatenation, and the resource section of map files.
#include <gtest/gtest.h>

#include <map>

#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "content/animations/animation.h"
#include "content/animations/trackpointpresets.h"
#include "content/materialinterface.h"
#include "content/objectcollection.h"
#include "content/properties/collisiontags.h"
#include "content/races.h"
#include "content/tables/texttables.h"
#include "content/tiles/seasons.h"
#include "content/tiles/tiles.h"
#include "content/tiles/tileseasons.h"
#include "objects/actors/lodactorlibrary.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/map/map.h"
#include "project/resource.h"
#include "project/userprofile.h"
#include "project_fixture.h"
#include "script/statemachine.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/water/water.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;

namespace {

std::string SavedText(const TXResource& resource) {
  TMemoryStream stream;
  resource.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// The keys of a saved configuration, in file order, with their values.
std::vector<std::pair<std::string, std::string>> Keys(const std::string& text) {
  TKRTParserEx document;
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), int64_t(text.size()));
  stream.SetPosition(0);
  EXPECT_TRUE(document.LoadFromStream(&stream));
  std::vector<std::pair<std::string, std::string>> keys;
  for (const TKRTParserStruct* child : document.GetSection(0)->Children()) keys.emplace_back(child->Name, child->Value);
  return keys;
}

std::string Config(const std::string& lines) { return "section.begin\n" + lines + "section.end\n"; }

}  // namespace

TEST_F(GameFolderTest, TheSampleConfigurationLoadsTheSampleLibraries) {
  SceneClasses classes;
  classes.Add("TXCameraList", &TXCameraList::NewObject);
  auto project = Make();
  TXResource& r = project->Resource();
  r.LoadFromFile(".\\data\\resources\\sample.res");
  EXPECT_EQ(r.Name, "Ulmar sample resources");
  EXPECT_EQ(r.ProfileName, "player0");
  EXPECT_EQ(r.DisplayMode, TXDisplayMode::dmWindow);
  EXPECT_EQ(r.Races().RaceCount(), 2);
  EXPECT_EQ(r.TileBlockLibrary().Count(), 4);
  EXPECT_EQ(r.CliffBlockSetLibrary().Count(), 1);
  // The terrain sets load after the tile blocks and cliff sets they name.
  ASSERT_EQ(r.TerrainSetlibrary().Count(), 2);
  TXTerrainSet& meadow = *r.TerrainSetlibrary().GetSet(0);
  EXPECT_EQ(meadow.SetName, "Meadow");
  ASSERT_EQ(meadow.GetTileBlockCount(), 4);
  EXPECT_EQ(meadow.GetTileBlock(0)->TileBlockName, "Grass");
  EXPECT_EQ(meadow.GetCliffBlockSet(0)->CliffBlockSetName, "Stone");
  // The season sets after the terrain sets; the map takes the current one.
  EXPECT_EQ(r.SeasonSetLibrary().Count(), 2);
  EXPECT_NE(project->Map().SeasonSet, nullptr);
  EXPECT_EQ(project->Map().SeasonSet, r.SeasonSetLibrary().GetCurrentSeasonSet());
  EXPECT_EQ(project->Map().WaterManager().Collection().Count(), 2);
  // The banners', the arrow's, the keep's and the units' material interfaces.
  EXPECT_EQ(r.MaterialLibraryInterfaceCollection().Count(), 4);
  // The farm yard, the rune circle and the trampled earth where a unit fell.
  EXPECT_EQ(r.DecalCollection().Count(), 3);
  EXPECT_EQ(r.DecalCollectionFileName, "decals\\decals.txt");
  // The LOD actors of the races' classes: the flag and the banner in two
  // animation groups, the arrow, the barrel, the keep's five blocks, the
  // swinging gate and its lantern, the Elves' oak, the archer, the knight,
  // the farm, the ranger and the standard-bearer.
  EXPECT_EQ(r.LODActorLibrary().Count(), 17);
  EXPECT_EQ(r.LODActorLibrary().AnimationGroupPatterns().size(), 2u);
  EXPECT_EQ(r.Races().GetRace(0)->GetObjectCollection()->GetLODActorLibrary(), &r.LODActorLibrary());
  EXPECT_GT(r.TileCollisionTagCollection().Count(), 0);
  EXPECT_GT(r.AngleCollisionTagCollection().Count(), 0);
  EXPECT_GT(r.TileSeasonLibrary().Count(), 0);
  EXPECT_EQ(r.LocaleTableList().Count(), 2);
  EXPECT_EQ(r.LocaleTableFileName, "locale\\main.loc");
  // The animation cycles (the knight's and the units') find the movement
  // presets loaded before them.
  EXPECT_EQ(r.TrackPointLibrary().PresetCount(), 1);
  ASSERT_EQ(r.AnimationsLibrary().Count(), 2);
  EXPECT_EQ(r.AnimationsLibrary().TrackPointLibrary, &r.TrackPointLibrary());
  // The main camera's properties.
  auto* cameras = dynamic_cast<TXCameraList*>(project->CameraList());
  ASSERT_NE(cameras, nullptr);
  EXPECT_EQ(cameras->Camera()->SphereLength, 40);
  EXPECT_EQ(r.CameraElasticFileName, "data\\camera\\elastic.cfg");
}

// The loaders that hand names to other objects run in the fixed order,
// with DirPath joined where the name is below it.
TEST_F(GameFolderTest, TheOtherObjectsLoadInTheirOrder) {
  auto project = Make();
  journal.clear();
  WriteWholeFile("data/resources/order.res", Config("   DirPath = .\\data\\\n"
                                                    "   GlobalMapSettingsFileName = gm.cfg\n"
                                                    "   GenTerrainLocalParamsFileName = .\\data\\local.cfg\n"
                                                    "   CastleVariationsFileName = cv.cfg\n"
                                                    "   CastleTypesFileName = ct.cfg\n"
                                                    "   RiverDecalManagerFileName = rd.cfg\n"
                                                    "   DecalSetListFileName = ds.cfg\n"));
  project->Resource().LoadFromFile("data\\resources\\order.res");
  const std::vector<std::string> expected = {"decal sets .\\data\\ds.cfg",
                                             "river decals .\\data\\rd.cfg",
                                             "castles cleared",
                                             "castle types .\\data\\ct.cfg",
                                             "castle variations .\\data\\cv.cfg",
                                             "global params .\\data\\generator\\globalparams.cfg",
                                             "local params .\\data\\local.cfg",
                                             "map cover .\\data\\generator\\mapcover.cfg",
                                             "global map .\\data\\gm.cfg"};
  EXPECT_EQ(journal, expected);
}

// Save, load and save give the same text, and every key keeps its value,
// those loaded through setters included (their files exist).
TEST_F(GameFolderTest, EveryKeyRoundTrips) {
  auto project = Make();
  TXResource& r = project->Resource();
  const std::map<std::string, std::string> special = {
      {"DirPath", ".\\data\\"},
      {"LocaleTableFileName", "locale\\main.loc"},
      {"WideTableFileName", "locale\\wide.wtb"},
      {"LocaleTableListFileName", "locale\\languages.txt"},
      {"WideTableListFileName", "resources\\widelist.txt"},
      {"UserStateMachineFileName", ".\\data\\scripts\\unit.txt"},
      {"MapStateMachineFileName", ".\\data\\scripts\\unit.txt"},
      {"LightShaderFileName", "data\\shaders\\lightshaders.txt"},
      {"DisplayMode", "dmFullScreen"},
      {"OnLoadScriptFileName", ""},
  };
  WriteWholeFile("data/resources/widelist.txt", Config(""));
  const std::vector<std::pair<std::string, std::string>> keys = Keys(SavedText(r));
  ASSERT_GT(keys.size(), 90u);
  std::string lines;
  std::map<std::string, std::string> given;
  for (const auto& [key, value] : keys) {
    std::string v = key.rfind("Map", 0) == 0 && (value == "True" || value == "False") ? "False" : key + ".x";
    if (auto it = special.find(key); it != special.end()) v = it->second;
    given[key] = v;
    lines += "   " + key + " = " + v + "\n";
  }
  WriteWholeFile("data/resources/all.res", Config(lines));
  r.LoadFromFile("data\\resources\\all.res");
  const std::string first = SavedText(r);
  const auto saved = Keys(first);
  ASSERT_EQ(saved.size(), keys.size());
  for (const auto& [key, value] : saved) EXPECT_EQ(value, given[key]) << key;
  EXPECT_EQ(given.count("HDRCollectionFileName"), 1u);

  WriteWholeFile("data/resources/again.res", first);
  r.Reset();
  r.LoadFromFile("data\\resources\\again.res");
  EXPECT_EQ(SavedText(r), first);
}

TEST_F(GameFolderTest, BlankAndMissingNamesTakeTheirDefaults) {
  auto project = Make();
  TXResource& r = project->Resource();
  const std::pair<std::string, std::string TXResource::*> blanks[] = {
      {".\\data\\generator\\globalparams.cfg", &TXResource::GenTerrainGlobalParamsFileName},
      {".\\data\\generator\\localparams.cfg", &TXResource::GenTerrainLocalParamsFileName},
      {".\\data\\generator\\mapcover.cfg", &TXResource::MapCoverCollectionFileName},
      {".\\data\\pattern\\pattern.cfg", &TXResource::PatternCollectionFileName},
      {".\\data\\pattern\\", &TXResource::PatternRootDir},
      {".pattern", &TXResource::PatternRootExt},
      {".\\data\\tileseason\\tileseason.cfg", &TXResource::TileSeasonLibraryFileName},
  };
  WriteWholeFile("data/resources/blank.res", Config("   GenTerrainGlobalParamsFileName =\n"
                                                    "   GenTerrainLocalParamsFileName =   \n"
                                                    "   MapCoverCollectionFileName =\n"
                                                    "   PatternCollectionFileName =\n"
                                                    "   PatternRootDir =\n"
                                                    "   PatternRootExt =\n"
                                                    "   TileSeasonLibraryFileName =\n"));
  WriteWholeFile("data/resources/missing.res", Config("   Name = Missing\n"));
  for (const char* file : {"data\\resources\\blank.res", "data\\resources\\missing.res"}) {
    r.Reset();
    EXPECT_EQ(r.PatternRootDir, "");  // a reset clears them too
    r.LoadFromFile(file);
    for (const auto& [value, field] : blanks) EXPECT_EQ(r.*field, value) << file;
  }
  // A configuration without section 0 loads nothing.
  WriteWholeFile("data/resources/empty.res", "");
  r.Reset();
  r.LoadFromFile("data\\resources\\empty.res");
  EXPECT_EQ(r.PatternRootDir, "");
}

TEST_F(GameFolderTest, TheDisplayModeIsReadByNameAndUndefinedWhenAbsent) {
  auto project = Make();
  TXResource& r = project->Resource();
  const std::pair<const char*, TXDisplayMode> cases[] = {
      {"   DisplayMode = dmwindowFULLSCREEN\n", TXDisplayMode::dmWindowFullScreen},
      {"", TXDisplayMode::dmUndef},
      {"   DisplayMode = dmFullScreen\n", TXDisplayMode::dmFullScreen},
      {"   DisplayMode = dmTheater\n", TXDisplayMode::dmUndef},
  };
  for (const auto& [line, mode] : cases) {
    WriteWholeFile("data/resources/mode.res", Config(line));
    r.LoadFromFile("data\\resources\\mode.res");
    EXPECT_EQ(r.DisplayMode, mode) << line;
  }
}

// DirPath + name with nothing in between: a DirPath without its trailing
// backslash glues the folder to the file name.
TEST_F(GameFolderTest, DirPathIsJoinedByPlainConcatenation) {
  auto project = Make();
  TXResource& r = project->Resource();
  const std::tuple<const char*, const char*, int> cases[] = {
      {".\\data\\rac", "es\\races.txt", 2},
      {".\\data", "races\\races.txt", 0},
      {".\\data\\", "races\\races.txt", 2},
  };
  for (const auto& [dirPath, races, count] : cases) {
    WriteWholeFile("data/resources/races.res",
                   Config(std::string("   DirPath = ") + dirPath + "\n   RacesFileName = " + races + "\n"));
    r.Reset();
    r.LoadFromFile("data\\resources\\races.res");
    EXPECT_EQ(r.Races().RaceCount(), count) << dirPath;
  }
}

// The configuration's folder and names, and the project file's
// configuration, are read only from inside the game folder: a name that
// starts at the root or climbs out loads nothing, though its file exists.
TEST_F(GameFolderTest, NamesOutsideTheGameFolderLoadNothing) {
  auto project = Make();
  TXResource& r = project->Resource();
  const std::string samples = std::string(ENGINE_SOURCE_DIR) + "/samples/data/";
  const std::tuple<const char*, std::string, std::string> cases[] = {
      {"a folder at the root", "   DirPath = " + samples + "\n   RacesFileName = races\\races.txt\n", ""},
      {"a name climbing out", "   DirPath = .\\data\\\n   RacesFileName = ..\\data\\races\\races.txt\n", ""},
      {"a folder climbing out", "   DirPath = .\\data\\..\\data\\\n   RacesFileName = races\\races.txt\n", ""},
      {"track points at the root", "", "   TrackPointLibraryFileName = " + samples + "animations\\trackpoints.txt\n"},
  };
  for (const auto& [name, folder, names] : cases) {
    SCOPED_TRACE(name);
    WriteWholeFile("data/resources/outside.res", Config(folder + names));
    r.Reset();
    r.LoadFromFile("data\\resources\\outside.res");
    EXPECT_EQ(r.Races().RaceCount(), 0);
    EXPECT_EQ(r.TrackPointLibrary().PresetCount(), 0);
  }
  // The same names inside load.
  WriteWholeFile("data/resources/inside.res", Config("   DirPath = .\\data\\\n   RacesFileName = races\\races.txt\n"));
  r.Reset();
  r.LoadFromFile("data\\resources\\inside.res");
  EXPECT_EQ(r.Races().RaceCount(), 2);

  // A project file naming its configuration at the root loads none.
  auto outside = Make(TXViewerMode::vmNone, nullptr,
                      "section.begin\n   Resource : struct.begin\n      LoadFromFile = " + samples +
                          "resources/sample.res\n   struct.end\nsection.end\n");
  EXPECT_EQ(outside->Resource().FileName, "");
  EXPECT_EQ(outside->Resource().Races().RaceCount(), 0);
}

// ---------------------------------------------------------------------------
// The resource section of map files

namespace {

void WriteStrings(TStream& s, std::initializer_list<std::string> texts) {
  for (const std::string& t : texts) StreamWriteString(&s, t);
}

// A section of the given version whose identity is (name, dirPath,
// fileName) and whose other names are "stored".
void WriteSection(TStream& s, int32_t version, const std::string& name, const std::string& dirPath,
                  const std::string& fileName) {
  WriteStrings(s, {"ResourceBegin", name, dirPath, fileName});
  for (int i = 3; i < 59; ++i) StreamWriteString(&s, "stored");
  StreamWriteInt32(&s, version);
  const int groups[] = {1, 1, 7, 2, 2, 1, 1};
  for (int v = 0; v < version && v < 7; ++v)
    for (int i = 0; i < groups[v]; ++i) StreamWriteString(&s, "stored");
  if (version > 7) {
    for (int i = 0; i < 5; ++i) StreamWriteString(&s, "stored");
    const uint8_t flags[5] = {0, 0, 0, 0, 0};
    s.WriteBuffer(flags, 5);
  }
  StreamWriteString(&s, "ResourceEnd");
}

}  // namespace

// "ResourceBegin", 59 names, version 8, the names of versions 1 to 8 and
// "ResourceEnd".
TEST_F(GameFolderTest, TheSectionHoldsVersion8After59Names) {
  auto project = Make();
  TXResource& r = project->Resource();
  r.LoadFromFile(".\\data\\resources\\sample.res");
  r.FileName = "data\\resources\\sample.res";
  r.HDRCollectionFileName = "hdr.cfg";
  r.PHDRShaderLibFileName = "shaders.cfg";
  project->Map().InitState = "Init";
  project->Map().InfoStructReset = false;
  TMemoryStream s;
  r.WriteMapSection(s);
  s.SetPosition(0);
  EXPECT_EQ(StreamReadString(&s), "ResourceBegin");
  std::vector<std::string> names;
  for (int i = 0; i < 59; ++i) names.push_back(StreamReadString(&s));
  EXPECT_EQ(names[0], r.Name);
  EXPECT_EQ(names[1], ".\\data\\");
  EXPECT_EQ(names[2], "data\\resources\\sample.res");
  EXPECT_EQ(names[3], "races\\races.txt");
  EXPECT_EQ(names[55], "hdr.cfg");
  EXPECT_EQ(StreamReadInt32(&s), 8);
  std::vector<std::string> later;
  for (int i = 0; i < 15 + 5; ++i) later.push_back(StreamReadString(&s));
  EXPECT_EQ(later[14], "shaders.cfg");
  EXPECT_EQ(later[16], "Init");
  uint8_t flags[5];
  s.ReadBuffer(flags, 5);
  EXPECT_EQ(std::vector<uint8_t>(flags, flags + 5), (std::vector<uint8_t>{1, 1, 1, 1, 0}));
  EXPECT_EQ(StreamReadString(&s), "ResourceEnd");
  EXPECT_EQ(s.Position(), s.Size());
}

// A section of another configuration gives Name, DirPath and FileName
// only and loads nothing; one of this configuration (compared ignoring
// case) changes nothing; an old version's section is read to its end.
TEST_F(GameFolderTest, ReadingASectionChangesOnlyTheIdentity) {
  auto project = Make();
  TXResource& r = project->Resource();
  r.LoadFromFile(".\\data\\resources\\sample.res");
  r.FileName = "data\\resources\\sample.res";
  r.DecalSetListFileName = "decals.cfg";
  r.LocaleTableListFileName = "locale\\languages.txt";
  r.PHDRMaterialLibraryFileName = "hdr.mat";
  project->Map().InitState = "Init";
  const std::string racesFile = r.RacesFileName;

  for (int version : {3, 8}) {
    SCOPED_TRACE(version);
    TMemoryStream s;
    WriteSection(s, version, "Other", ".\\other\\", "other.res");
    StreamWriteString(&s, "Next");
    s.SetPosition(0);
    r.ReadMapSection(s);
    EXPECT_EQ(StreamReadString(&s), "Next");
    EXPECT_EQ(r.Name, "Other");
    EXPECT_EQ(r.DirPath, ".\\other\\");
    EXPECT_EQ(r.FileName, "other.res");
    EXPECT_EQ(r.RacesFileName, racesFile);
    EXPECT_EQ(r.DecalSetListFileName, "decals.cfg");
    EXPECT_EQ(r.LocaleTableListFileName, "locale\\languages.txt");
    EXPECT_EQ(r.PHDRMaterialLibraryFileName, "hdr.mat");
    EXPECT_EQ(project->Map().InitState, "Init");
    EXPECT_EQ(r.Races().RaceCount(), 2);
    r.Name = "Ulmar sample resources";
  }

  TMemoryStream same;
  WriteSection(same, 8, "ULMAR SAMPLE RESOURCES", ".\\DATA\\", "DATA\\resources\\sample.res");
  same.SetPosition(0);
  r.DirPath = ".\\data\\";
  r.FileName = "data\\resources\\sample.res";
  r.ReadMapSection(same);
  EXPECT_EQ(r.Name, "Ulmar sample resources");
  EXPECT_EQ(r.DirPath, ".\\data\\");

  // A section cut short raises and changes nothing; a stream without one
  // is left alone.
  TMemoryStream whole, cut;
  WriteSection(whole, 8, "Cut", "cut\\", "cut.res");
  cut.WriteBuffer(whole.Memory(), whole.Size() / 2);
  cut.SetPosition(0);
  EXPECT_THROW(r.ReadMapSection(cut), EReadError);
  EXPECT_EQ(r.Name, "Ulmar sample resources");
  TMemoryStream none;
  StreamWriteString(&none, "Something");
  none.SetPosition(0);
  r.ReadMapSection(none);
  EXPECT_EQ(r.Name, "Ulmar sample resources");
}
