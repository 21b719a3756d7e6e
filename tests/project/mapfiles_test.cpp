// Map, saved-game and replay files through the project: the layout and its
// round trip, files refused before anything changes, the identifier and
// merging, the map type, the current player, saving through a temporary
// file, replays with and without their origin, the snapshot taken from
// real OpenGL pixels (Mesa off screen), and no frame tick inside a load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/generalhelpers.h"
#include "content/animations/animation.h"
#include "content/tiles/seasons.h"
#include "objects/gameobject.h"
#include "project/camera/cameralist.h"
#include "project/managers/gamemanager.h"
#include "project/map/map.h"
#include "project/players/players.h"
#include "project/resource.h"
#include "project_fixture.h"
#include "render/context/opengl.h"
#include "render/images/bitmap32.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "terrain/grid/cliffblocks.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"
#include "tests/support/cliff_and_water.h"
#include "tests/support/test_paths.h"

using namespace engine;
using namespace engine::test;
namespace fs = std::filesystem;

namespace {

std::string Save(TXProject& project) {
  TMemoryStream stream;
  project.SaveGameMapToStream(&stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

std::unique_ptr<TMemoryStream> StreamOf(const std::string& bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(bytes.data(), int64_t(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

bool Load(TXProject& project, const std::string& bytes, const std::string& player = "", bool merge = false) {
  return project.LoadGameMapFromStream(StreamOf(bytes).get(), player, merge);
}

// The offset of a marker's text (after its length) in bytes; npos when
// missing.
size_t MarkerAt(const std::string& bytes, const std::string& marker, size_t from = 0) {
  std::string framed(4, '\0');
  const uint32_t n = uint32_t(marker.size());
  std::memcpy(framed.data(), &n, 4);
  framed += marker;
  const size_t at = bytes.find(framed, from);
  return at == std::string::npos ? at : at + 4;
}

int32_t Int32At(const std::string& bytes, size_t at) {
  int32_t value;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

void PutInt32(std::string& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

// The offset just after the version text.
size_t AfterVersion(const std::string& bytes) { return 4 + size_t(Int32At(bytes, 0)); }

// Offset of the map type byte.
size_t MapTypeAt(const std::string& bytes) {
  return MarkerAt(bytes, "GameMapRecordBegin") + std::strlen("GameMapRecordBegin");
}

// Offset of the player-name count.
size_t PlayerCountAt(const std::string& bytes) {
  return MarkerAt(bytes, "GameMapBegin") + std::strlen("GameMapBegin") + 8;
}

TXPlayer* AddPlayer(TXProject& project, const std::string& name, TXControlMode mode) {
  TXPlayer* player = project.Players().AddPlayer();
  player->PlayerName = name;
  player->ControlMode = mode;
  return player;
}

// A 256 x 192 snapshot of one colour (red, green, blue bytes).
void FillSnapShot(TXProject& project, uint8_t r, uint8_t g, uint8_t b) {
  TKRTBitmap32& bitmap = project.SnapShotBitmap();
  bitmap.SetWidth(256);
  bitmap.SetHeight(192);
  for (int32_t i = 0; i < 256 * 192; ++i) {
    uint8_t* p = bitmap.Data() + size_t(i) * 4;
    p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
  }
}

// The wall section's stand-in, which runs the test's hooks while a map is
// written or read.
struct HookedWall : IXWallConstructor {
  static inline std::function<void()> onWrite, onRead;
  void WriteToStream(TStream&) override {
    if (onWrite) onWrite();
  }
  void ReadFromStream(TStream&) override {
    if (onRead) onRead();
  }
};

struct HookedWallRegistration {
  HookedWallRegistration() {
    HookedWall::onWrite = nullptr;
    HookedWall::onRead = nullptr;
    RegisterProjectObject("TXWallConstructor", [] { return std::unique_ptr<TComponent>(new HookedWall); });
  }
  ~HookedWallRegistration() {
    HookedWall::onWrite = nullptr;
    HookedWall::onRead = nullptr;
  }
};

class MapFileTest : public ProjectTest {
 protected:
  HookedWallRegistration wall;
};

class MapFileFolderTest : public GameFolderTest {
 protected:
  HookedWallRegistration wall;
  static std::string Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // Files whose names show a write in progress.
  int LeftOverFiles() const {
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(game.Path()))
      if (entry.path().filename().string().find(".writing") != std::string::npos) ++count;
    return count;
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// The layout

TEST_F(MapFileTest, ASavedMapHasTheLayoutAndLoadsAndSavesToTheSameBytes) {
  std::unique_ptr<TXProject> source = Make();
  source->MapName = "North";
  source->MapDescription = "Hills and a river";
  AddPlayer(*source, "Anna", TXControlMode::cmPlayer);
  AddPlayer(*source, "Bert", TXControlMode::cmNone);
  const std::string bytes = Save(*source);

  // The version text, the identifier block, then the markers in order.
  const std::string version = "KRTMap13.Map.Ver[0.0]Build.Ver[" + EngineBuildVersion() + "]Core.Ver[1]";
  EXPECT_EQ(bytes.substr(4, size_t(Int32At(bytes, 0))), version);
  const size_t id = AfterVersion(bytes);
  EXPECT_EQ(Int32At(bytes, id), 32);
  EXPECT_EQ(bytes.substr(id + 5, uint8_t(bytes[id + 4])), source->Map().UniqueId);
  size_t at = id + 36;
  for (const char* marker : {"GameMapSnapShotBegin", "GameMapSnapShotEnd", "GameMapRecordBegin", "GameMapRecordEnd",
                             "GameMapBegin", "ResourceBegin", "ResourceEnd", "TerrainMapBegin", "TerrainMapEnd",
                             "EnvironmentBegin", "EnvironmentEnd", "PlayersBegin", "PlayersEnd", "GameMapEnd"}) {
    const size_t found = MarkerAt(bytes, marker, at);
    ASSERT_NE(found, std::string::npos) << marker;
    at = found;
  }
  EXPECT_EQ(at + std::strlen("GameMapEnd"), bytes.size()) << "the file ends with its end marker";
  // No picture; the map type; one player name (the cmPlayer one); the
  // current player's name stands before the wall section.
  EXPECT_EQ(Int32At(bytes, MarkerAt(bytes, "GameMapSnapShotBegin") + 20), 0);
  EXPECT_EQ(bytes[MapTypeAt(bytes)], char(TXGameMapType::gmtOriginal));
  EXPECT_EQ(Int32At(bytes, PlayerCountAt(bytes)), 1);
  const size_t playersEnd = MarkerAt(bytes, "PlayersEnd") + std::strlen("PlayersEnd");
  EXPECT_EQ(bytes.substr(playersEnd, 8), std::string("\x04\0\0\0Anna", 8));

  // Another project loads it and writes the same bytes.
  std::unique_ptr<TXProject> copy = Make();
  AddPlayer(*copy, "Anna", TXControlMode::cmPlayer);
  AddPlayer(*copy, "Bert", TXControlMode::cmNone);
  ASSERT_TRUE(Load(*copy, bytes));
  EXPECT_EQ(copy->MapName, "North");
  EXPECT_EQ(copy->MapDescription, "Hills and a river");
  EXPECT_EQ(copy->Map().UniqueId, source->Map().UniqueId);
  EXPECT_EQ(copy->FileGameMapVersion, version);
  EXPECT_EQ(copy->MapCoreVersion(), 1);
  EXPECT_EQ(Save(*copy), bytes);
}

// The error lines the log file receives while the object lives.
class LoggedErrors {
 public:
  LoggedErrors() {
    LogSettings().LogFileEnabled = true;
    LogSettings().LogFileRoot = false;
    SetLogSaveFolderProvider([] { return Folder().Path(); });
  }
  ~LoggedErrors() {
    CloseLogFile();
    LogSettings().LogFileEnabled = false;
    SetLogSaveFolderProvider(nullptr);
  }
  // The error lines written since the last call.
  std::vector<std::string> Take() {
    const std::string path = LogFilePath();
    CloseLogFile();
    std::vector<std::string> lines;
    if (path.empty()) return lines;
    std::istringstream log(ReadWholeFile(path));
    std::filesystem::remove(path);
    for (std::string line; std::getline(log, line);)
      if (line.rfind("ERROR|", 0) == 0) lines.push_back(line);
    return lines;
  }

 private:
  static TempFolder& Folder() {
    static TempFolder folder;
    return folder;
  }
};

// Files that are not maps, whose head is damaged, that end before their
// game map's end or lack one of the sections every map carries, are refused
// before anything changes: one error line says why, and the running map,
// its mode and its names stay.
TEST_F(MapFileTest, ADamagedOrForeignFileIsRefusedAndChangesNothing) {
  SceneClasses classes;
  classes.Add("TXBaseControl", &TestGuiRoot::NewObject);
  std::unique_ptr<TXProject> source = Make();
  FillSnapShot(*source, 10, 20, 30);
  const std::string good = Save(*source);
  const size_t picture = MarkerAt(good, "GameMapSnapShotBegin") + 20 + 4;  // the BMP file
  ASSERT_EQ(good.substr(picture, 2), "BM");
  auto cutAt = [&](const char* marker) { return good.substr(0, MarkerAt(good, marker) + 2); };
  auto without = [&](const char* begin, const char* end) {
    const size_t from = MarkerAt(good, begin) - 4, to = MarkerAt(good, end) + std::strlen(end);
    return good.substr(0, from) + good.substr(to);
  };

  struct Case {
    const char* name;
    std::function<std::string()> bytes;
    const char* logged;  // what the error line says; nullptr: not checked
  };
  const Case cases[] = {
      {"empty", [] { return std::string(); }, nullptr},
      {"no map tag",
       [&] {
         std::string b = good;
         b.replace(4, 8, "KRTMap12");
         return b;
       },
       "it is not a map file"},
      {"no game map", [&] { return good.substr(0, MarkerAt(good, "GameMapBegin") - 4); }, "it has no game map"},
      {"picture wider than 4096",
       [&] {
         std::string b = good;
         PutInt32(b, picture + 18, 5000);
         return b;
       },
       "beyond 4096 x 4096"},
      {"picture taller than 4096",
       [&] {
         std::string b = good;
         PutInt32(b, picture + 22, -5000);
         return b;
       },
       "beyond 4096 x 4096"},
      {"picture beyond the file", [&] { return good.substr(0, picture + 1000); }, "larger than its file"},
      {"player-name count beyond the file",
       [&] {
         std::string b = good;
         PutInt32(b, PlayerCountAt(b), 0x7FFFFFFF);
         return b;
       },
       "player-name count"},
      {"negative player-name count",
       [&] {
         std::string b = good;
         PutInt32(b, PlayerCountAt(b), -1);
         return b;
       },
       "player-name count"},
      {"cut in the names", [&] { return good.substr(0, PlayerCountAt(good) + 30); }, nullptr},
      {"cut before the resource section", [&] { return cutAt("ResourceBegin"); }, "it has no resource section"},
      {"cut in the resource section", [&] { return cutAt("ResourceEnd"); }, "ends inside its resource section"},
      {"cut before the map section", [&] { return cutAt("TerrainMapBegin"); }, "it has no map section"},
      {"cut in the map section", [&] { return cutAt("TerrainMapEnd"); }, "ends inside its map section"},
      {"cut before the environment", [&] { return cutAt("EnvironmentBegin"); }, "it has no environment section"},
      {"cut in the environment", [&] { return cutAt("EnvironmentEnd"); }, "ends inside its environment section"},
      {"cut before the players", [&] { return cutAt("PlayersBegin"); }, "it has no players section"},
      {"cut in the players", [&] { return cutAt("PlayersEnd"); }, "ends inside its players section"},
      {"cut before the end", [&] { return cutAt("GameMapEnd"); }, "ends before its game map's end"},
      {"no resource section", [&] { return without("ResourceBegin", "ResourceEnd"); }, "it has no resource section"},
      {"no map section", [&] { return without("TerrainMapBegin", "TerrainMapEnd"); }, "it has no map section"},
      {"no environment section", [&] { return without("EnvironmentBegin", "EnvironmentEnd"); },
       "it has no environment section"},
      {"no players section", [&] { return without("PlayersBegin", "PlayersEnd"); }, "it has no players section"},
      {"environment section twice",
       [&] {
         const size_t from = MarkerAt(good, "EnvironmentBegin") - 4;
         const size_t to = MarkerAt(good, "EnvironmentEnd") + std::strlen("EnvironmentEnd");
         return good.substr(0, to) + good.substr(from, to - from) + good.substr(to);
       },
       "its environment section comes twice"},
      {"bytes after the end", [&] { return good + "garbage"; }, "it has 7 bytes after its game map's end"},
      {"map width 2^31-1",
       [&] {
         std::string b = good;
         PutInt32(b, MarkerAt(b, "TerrainMapBegin") + std::strlen("TerrainMapBegin"), 0x7FFFFFFF);
         return b;
       },
       "its map section: Map size 2147483647 x"},
      {"negative map height",
       [&] {
         std::string b = good;
         PutInt32(b, MarkerAt(b, "TerrainMapBegin") + std::strlen("TerrainMapBegin") + 4, -1);
         return b;
       },
       "its map section: Map size"},
      {"world grid beyond the file",
       [&] {
         std::string b = good;
         const size_t size = MarkerAt(b, "TerrainMapBegin") + std::strlen("TerrainMapBegin");
         PutInt32(b, size, 2048);
         PutInt32(b, size + 4, 2048);
         return b;
       },
       "its map section: World grid"},
  };
  std::unique_ptr<TXProject> project = Make();
  project->SetMode(TXProjectMode::pmRun);
  project->MapName = "Kept";
  const std::string id = project->Map().UniqueId;
  const std::string version = project->FileGameMapVersion;
  LoggedErrors errors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    errors.Take();
    auto stream = StreamOf(c.bytes());
    EXPECT_FALSE(project->LoadGameMapFromStream(stream.get(), "", false));
    const std::vector<std::string> lines = errors.Take();
    ASSERT_EQ(lines.size(), 1u);
    if (c.logged) {
      EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    }
    EXPECT_EQ(stream->Position(), 0);
    EXPECT_EQ(project->Mode(), TXProjectMode::pmRun);
    EXPECT_EQ(project->MapName, "Kept");
    EXPECT_EQ(project->Map().UniqueId, id);
    EXPECT_EQ(project->FileGameMapVersion, version);
    EXPECT_TRUE(project->SnapShotBitmap().IsEmpty());
    EXPECT_EQ(journal, std::vector<std::string>{}) << "no GUI state ran";
    EXPECT_TRUE(project->Cadencer().Enabled());
  }
  EXPECT_FALSE(project->LoadGameMapFromStream(nullptr, "", false));
  // The sound file loads, in pmRun, with the GUI's states around it.
  journal.clear();
  ASSERT_TRUE(Load(*project, good));
  EXPECT_EQ(project->Mode(), TXProjectMode::pmRun);
  EXPECT_EQ(project->SnapShotBitmap().Width(), 256);
  EXPECT_EQ(journal, (std::vector<std::string>{"destroy GUI", "after full load GUI", "create GUI", "update GUI"}));
}

// ---------------------------------------------------------------------------
// Identifier and merging (a merge does not read the header fields, so the
// map's name tells a merge from a full load)

TEST_F(MapFileTest, OnlyAFileOfTheSameMapMerges) {
  std::unique_ptr<TXProject> other = Make();
  other->MapName = "Other";
  const std::string otherBytes = Save(*other);
  std::unique_ptr<TXProject> project = Make();
  project->MapName = "Own";
  const std::string ownBytes = Save(*project);
  const std::string ownId = project->Map().UniqueId;

  // The map's own file merges: the header fields are not read.
  project->MapName = "Changed";
  ASSERT_TRUE(Load(*project, ownBytes, "", true));
  EXPECT_EQ(project->MapName, "Changed");
  EXPECT_EQ(project->Map().UniqueId, ownId);

  // Another map's file is loaded whole, and its identifier taken.
  ASSERT_TRUE(Load(*project, otherBytes, "", true));
  EXPECT_EQ(project->MapName, "Other");
  EXPECT_EQ(project->Map().UniqueId, other->Map().UniqueId);

  // A file without the identifier block (older files): loaded whole with
  // a fresh identifier, never merged.
  const std::string current = project->Map().UniqueId;
  std::string old = ownBytes;
  old.erase(AfterVersion(old), 36);
  project->MapName = "Changed";
  ASSERT_TRUE(Load(*project, old, "", true));
  EXPECT_EQ(project->MapName, "Own");
  EXPECT_NE(project->Map().UniqueId, current);
  EXPECT_NE(project->Map().UniqueId, ownId);
  EXPECT_FALSE(project->Map().UniqueId.empty());
}

TEST_F(MapFileTest, AnIdentifierLengthAbove31IsCutTo31) {
  std::unique_ptr<TXProject> project = Make();
  std::string bytes = Save(*project);
  const size_t id = AfterVersion(bytes) + 4;
  for (size_t i = 1; i < 32; ++i) bytes[id + i] = char('a' + i % 26);
  bytes[id] = char(200);
  ASSERT_TRUE(Load(*project, bytes));
  EXPECT_EQ(project->Map().UniqueId, bytes.substr(id + 1, 31));
  // Written back as 31 characters.
  const std::string again = Save(*project);
  EXPECT_EQ(uint8_t(again[id]), 31);
}

// ---------------------------------------------------------------------------
// Map type and current player

TEST_F(MapFileTest, AReplayFileReplaysAndIsSavedAsAReplay) {
  std::unique_ptr<TXProject> project = Make();
  std::string bytes = Save(*project);
  bytes[MapTypeAt(bytes)] = char(TXGameMapType::gmtReplay);
  ASSERT_TRUE(Load(*project, bytes));
  EXPECT_EQ(project->GameMapType(), TXGameMapType::gmtReplay);
  project->SetMode(TXProjectMode::pmRun);
  EXPECT_EQ(LoggedRecordManager::recordMode, 1);
  EXPECT_EQ(Save(*project)[MapTypeAt(bytes)], char(TXGameMapType::gmtReplay));

  // A type the layout does not know loads as an original map.
  bytes[MapTypeAt(bytes)] = char(7);
  ASSERT_TRUE(Load(*project, bytes));
  EXPECT_EQ(project->GameMapType(), TXGameMapType::gmtOriginal);
}

TEST_F(MapFileTest, TheCurrentPlayerIsTheLanClientsThenTheNamedThenTheStoredOne) {
  std::unique_ptr<TXProject> project = Make();
  AddPlayer(*project, "Anna", TXControlMode::cmPlayer);
  TXPlayer* bert = AddPlayer(*project, "Bert", TXControlMode::cmPlayer);
  AddPlayer(*project, "Carl", TXControlMode::cmNone);
  project->GameManager().SetPlayer(bert);
  const std::string bytes = Save(*project);  // field 27: "Bert"

  struct Case {
    const char* argument;
    int32_t lanPhase;
    const char* lanClient;
    const char* expected;
  };
  for (const Case& c : {Case{"", 0, "", "Bert"}, Case{"Anna", 0, "", "Anna"}, Case{"Nobody", 0, "", "Bert"},
                        Case{"anna", 0, "", "Anna"}, Case{"Anna", 1, "Carl", "Carl"}}) {
    SCOPED_TRACE(std::string(c.argument) + " / " + c.lanClient);
    LoggedRecordManager::lanPhase = c.lanPhase;
    LoggedRecordManager::lanClientName = c.lanClient;
    project->GameManager().SetDirectPlayer(nullptr);
    ASSERT_TRUE(Load(*project, bytes, c.argument));
    TXPlayer* current = project->GameManager().Player();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->PlayerName, c.expected);
    EXPECT_EQ(current->ControlMode, TXControlMode::cmPlayer);
  }
}

// The game's own texts may equal the markers that frame the sections: a
// player named like one (the name stands inside the players section, and
// the current player's after it) neither cuts a section short nor passes
// for a section written twice. Such a game loads, as the current player,
// and saves to the same bytes.
TEST_F(MapFileTest, PlayersNamedLikeTheSectionMarkersLoad) {
  for (const char* marker : {"ResourceBegin", "ResourceEnd", "TerrainMapBegin", "TerrainMapEnd", "EnvironmentBegin",
                             "EnvironmentEnd", "PlayersBegin", "PlayersEnd", "GameMapBegin", "GameMapEnd"}) {
    SCOPED_TRACE(marker);
    std::unique_ptr<TXProject> project = Make();
    AddPlayer(*project, "Anna", TXControlMode::cmPlayer);
    project->GameManager().SetPlayer(AddPlayer(*project, marker, TXControlMode::cmPlayer));
    const std::string bytes = Save(*project);
    project->GameManager().SetDirectPlayer(nullptr);
    ASSERT_TRUE(Load(*project, bytes));
    ASSERT_NE(project->GameManager().Player(), nullptr);
    EXPECT_EQ(project->GameManager().Player()->PlayerName, marker);
    EXPECT_EQ(Save(*project), bytes);
  }
}

// ---------------------------------------------------------------------------
// No frame inside a load

TEST_F(MapFileTest, NoFrameTickOrOtherLoadRunsInsideALoad) {
  std::unique_ptr<TXProject> project = Make();
  project->SetMode(TXProjectMode::pmRun);
  Tick(*project, 0.1);
  const std::string bytes = Save(*project);
  bool nestedLoad = true;
  HookedWall::onRead = [&] {
    // What message processing for the progress display could do.
    EXPECT_TRUE(project->MapJobRunning());
    Tick(*project, 0.5);
    nestedLoad = Load(*project, bytes);
  };
  journal.clear();
  ASSERT_TRUE(Load(*project, bytes));
  EXPECT_FALSE(nestedLoad);
  EXPECT_EQ(journal, std::vector<std::string>{}) << "no frame step ran";
  EXPECT_FALSE(project->MapJobRunning());
  EXPECT_TRUE(project->Cadencer().Enabled());
  HookedWall::onRead = nullptr;
  Tick(*project, 0.6);
  EXPECT_NE(std::find(journal.begin(), journal.end(), "end"), journal.end()) << "frames run again";
}

// ---------------------------------------------------------------------------
// Saving to files

TEST_F(MapFileFolderTest, ASaveReplacesTheFileOnlyWhenItIsWrittenWhole) {
  std::unique_ptr<TXProject> project = Make();
  project->MapName = "First";
  ASSERT_TRUE(project->SaveGameMapFile("maps/first.map"));
  EXPECT_EQ(project->FileNameGameMap, "maps/first.map");
  EXPECT_EQ(Read("maps/first.map"), Save(*project));
  const std::string firstBytes = Read("maps/first.map");

  Write("blocker", "a file, not a folder");
  fs::create_directories("folder.map");
  struct Case {
    const char* name;
    const char* file;
    bool throws;
  };
  for (const Case& c :
       {Case{"a folder that cannot be made", "blocker/x.map", false},
        Case{"a folder in the file's place", "folder.map", false}, Case{"a section that fails", "maps/first.map", true},
        Case{"a name outside the game and save folders", "/tmp/x.map", false}}) {
    SCOPED_TRACE(c.name);
    HookedWall::onWrite = [&] {
      if (c.throws) throw std::runtime_error("the wall section failed");
    };
    project->MapName = "Second";
    EXPECT_FALSE(project->SaveGameMapFile(c.file));
    EXPECT_EQ(project->FileNameGameMap, "maps/first.map");
    EXPECT_EQ(Read("maps/first.map"), firstBytes);
    EXPECT_EQ(LeftOverFiles(), 0);
  }
  EXPECT_TRUE(fs::is_directory("folder.map"));
  EXPECT_FALSE(fs::exists("/tmp/x.map"));
}

// A map file is read through a window of its bytes, not copied whole: a map
// file several windows long (the head's check reads to its end, the load
// goes back to the head's end) loads, and saves to the bytes of its file.
TEST_F(MapFileFolderTest, AMapFileOfManyReadWindowsLoadsToItsBytes) {
  std::unique_ptr<TXProject> source = Make();
  source->Map().NewMap(512, 512, 0);
  source->MapName = "Wide";
  AddPlayer(*source, "Anna", TXControlMode::cmPlayer);
  ASSERT_TRUE(source->SaveGameMapFile("maps/wide.map"));
  const std::string bytes = Read("maps/wide.map");
  ASSERT_GT(bytes.size(), size_t(3) << 20) << "a file of several 1 MB windows";

  std::unique_ptr<TXProject> copy = Make();
  AddPlayer(*copy, "Anna", TXControlMode::cmPlayer);
  ASSERT_TRUE(copy->LoadGameMapFile("maps/wide.map", "", false));
  EXPECT_EQ(copy->MapName, "Wide");
  EXPECT_EQ(Save(*copy), bytes);
}

// A map file damaged inside a section is refused whole: one error line names
// the file and the section, followed by what was wrong there, and the game
// that ran is read back as it was (a save of it has the same bytes).
TEST_F(MapFileFolderTest, ADamagedMapFileIsNamedWithItsSectionAndTheGameStays) {
  std::unique_ptr<TXProject> project = Make();
  AddPlayer(*project, "Anna", TXControlMode::cmPlayer);
  project->MapName = "Kept";
  project->SetMode(TXProjectMode::pmRun);
  const std::string good = Save(*project);
  fs::create_directories("maps");
  struct Case {
    const char* section;
    std::function<void(std::string&)> damage;
  };
  const Case cases[] = {
      {"resource section",
       [](std::string& b) { PutInt32(b, MarkerAt(b, "ResourceBegin") + std::strlen("ResourceBegin"), 10354688); }},
      {"players section",
       [](std::string& b) {
         const size_t name = b.find(std::string("\x04\0\0\0Anna", 8), MarkerAt(b, "PlayersBegin"));
         ASSERT_NE(name, std::string::npos);
         PutInt32(b, name, 10354688);
       }},
      // Only the file's wall section fails, not the running game's copy.
      {"wall section",
       [](std::string&) {
         HookedWall::onRead = [] {
           HookedWall::onRead = nullptr;
           throw EReadError("the wall's count is not valid");
         };
       }},
  };
  LoggedErrors errors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.section);
    std::string bytes = good;
    c.damage(bytes);
    Write("maps/damaged.map", bytes);
    errors.Take();
    project->MapName = "Changed";
    const std::string running = Save(*project);
    EXPECT_FALSE(project->LoadGameMapFile("maps/damaged.map", "", false));
    const std::vector<std::string> lines = errors.Take();
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "The map file maps/damaged.map is damaged in its " + std::string(c.section) + ": ";
    const size_t at = lines[0].find(prefix);
    EXPECT_NE(at, std::string::npos) << lines[0];
    EXPECT_GT(lines[0].size(), at + prefix.size()) << "the reason follows";
    HookedWall::onRead = nullptr;
    EXPECT_FALSE(project->MapJobRunning());
    EXPECT_EQ(project->Mode(), TXProjectMode::pmRun);
    EXPECT_EQ(project->MapName, "Changed");
    EXPECT_EQ(Save(*project), running);
  }
}

// A copy of the running game that cannot be read back either (here its
// wall section fails as well) leaves an error that names the file, its
// damage and the copy's.
TEST_F(MapFileFolderTest, ARunningGameThatCannotBeReadBackRaisesAnError) {
  std::unique_ptr<TXProject> project = Make();
  Write("damaged.map", Save(*project));
  HookedWall::onRead = [] { throw EReadError("the wall's count is not valid"); };
  try {
    project->LoadGameMapFile("damaged.map", "", false);
    ADD_FAILURE() << "the damaged file loaded";
  } catch (const EReadError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind("The map file damaged.map is damaged in its wall section: ", 0), 0u) << message;
    EXPECT_NE(message.find("; the running game is not read back: "), std::string::npos) << message;
  }
  HookedWall::onRead = nullptr;
  EXPECT_FALSE(project->MapJobRunning());
}

// A load that a script or a key asks for runs in the frame step: a file
// damaged inside a section is reported there, and the frames go on in the
// mode they ran in.
TEST_F(MapFileFolderTest, ADamagedFileLoadedInTheFrameStepIsReportedAndTheGameGoesOn) {
  std::unique_ptr<TXProject> project = Make();
  AddPlayer(*project, "Anna", TXControlMode::cmPlayer);
  std::string bytes = Save(*project);
  fs::create_directories("maps");
  const size_t name = bytes.find(std::string("\x04\0\0\0Anna", 8), MarkerAt(bytes, "PlayersBegin"));
  ASSERT_NE(name, std::string::npos);
  PutInt32(bytes, name, 10354688);
  Write("maps/quick.map", bytes);
  project->SetMode(TXProjectMode::pmRun);
  LoggedErrors errors;
  errors.Take();
  project->NeededMap = true;
  project->NeededMapFileName = "maps/quick.map";
  EXPECT_NO_THROW(Tick(*project, 0.1));
  const std::vector<std::string> lines = errors.Take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("The map file maps/quick.map is damaged in its players section: "), std::string::npos)
      << lines[0];
  EXPECT_FALSE(project->NeededMap);
  EXPECT_FALSE(project->MapJobRunning());
  EXPECT_EQ(project->Mode(), TXProjectMode::pmRun);
  EXPECT_TRUE(project->Cadencer().Enabled());
  EXPECT_NO_THROW(Tick(*project, 0.2));
}

TEST_F(MapFileFolderTest, AReplayOfAMapFileCopiesItWithTheRecordReplaced) {
  std::unique_ptr<TXProject> project = Make();
  AddPlayer(*project, "Anna", TXControlMode::cmPlayer);
  FillSnapShot(*project, 200, 100, 50);
  ASSERT_TRUE(project->SaveGameMapFile("maps/origin.map"));
  const std::string origin = Read("maps/origin.map");

  ASSERT_TRUE(project->SaveReplayFile("replays/one.rep", "maps/origin.map"));
  const std::string replay = Read("replays/one.rep");
  EXPECT_EQ(replay[MapTypeAt(replay)], char(TXGameMapType::gmtReplay));
  // Head and picture as the origin's; the game map copied byte for byte.
  EXPECT_EQ(replay.substr(0, MapTypeAt(replay)), origin.substr(0, MapTypeAt(origin)));
  const size_t game = MarkerAt(origin, "GameMapBegin") - 4;
  EXPECT_EQ(replay.substr(MarkerAt(replay, "GameMapBegin") - 4), origin.substr(game));

  // An origin without the snapshot fields gives a replay without them, and
  // loading it keeps the picture there is.
  std::string bare = origin;
  const size_t from = MarkerAt(bare, "GameMapSnapShotBegin") - 4;
  const size_t to = MarkerAt(bare, "GameMapSnapShotEnd") + std::strlen("GameMapSnapShotEnd");
  bare.erase(from, to - from);
  Write("maps/bare.map", bare);
  ASSERT_TRUE(project->SaveReplayFile("replays/bare.rep", "maps/bare.map"));
  const std::string bareReplay = Read("replays/bare.rep");
  EXPECT_EQ(MarkerAt(bareReplay, "GameMapSnapShotBegin"), std::string::npos);
  FillSnapShot(*project, 1, 2, 3);
  ASSERT_TRUE(project->LoadGameMapFile("replays/bare.rep", "", false));
  EXPECT_EQ(project->GameMapType(), TXGameMapType::gmtReplay);
  ASSERT_EQ(project->SnapShotBitmap().Width(), 256);
  EXPECT_EQ(project->SnapShotBitmap().Data()[0], 1);

  // An origin that is not a map file: no replay, and a file of that name
  // stays as it was.
  Write("maps/text.map", std::string("\x05\0\0\0Hello", 9));
  Write("replays/kept.rep", "kept");
  EXPECT_FALSE(project->SaveReplayFile("replays/new.rep", "maps/text.map"));
  EXPECT_FALSE(project->SaveReplayFile("replays/kept.rep", "maps/text.map"));
  EXPECT_FALSE(fs::exists("replays/new.rep"));
  EXPECT_EQ(Read("replays/kept.rep"), "kept");
  EXPECT_EQ(LeftOverFiles(), 0);
}

TEST_F(MapFileTest, AReplayWithoutOriginIsTheGameWithoutPlayerNames) {
  std::unique_ptr<TXProject> project = Make();
  AddPlayer(*project, "Anna", TXControlMode::cmPlayer);
  AddPlayer(*project, "Nature", TXControlMode::cmNone);
  TMemoryStream stream;
  ASSERT_TRUE(project->SaveReplayToStream(&stream, folder / "missing.map"));
  const std::string bytes(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  EXPECT_EQ(bytes[MapTypeAt(bytes)], char(TXGameMapType::gmtReplay));
  EXPECT_EQ(Int32At(bytes, PlayerCountAt(bytes)), 0);
  // Only the player no one controls is in it.
  std::unique_ptr<TXProject> watcher = Make();
  ASSERT_TRUE(Load(*watcher, bytes));
  ASSERT_EQ(watcher->Players().GetPlayerCount(), 1);
  EXPECT_EQ(watcher->Players().GetPlayerAt(0)->PlayerName, "Nature");
  EXPECT_EQ(watcher->GameMapType(), TXGameMapType::gmtReplay);
  // The game itself keeps its type.
  EXPECT_EQ(project->GameMapType(), TXGameMapType::gmtOriginal);
  EXPECT_FALSE(project->SaveReplayToStream(nullptr, ""));
}

TEST_F(MapFileTest, LoadingAMissingFileChangesOnlyTheRequest) {
  std::unique_ptr<TXProject> project = Make();
  project->NeededMap = true;
  project->NeededMapFileName = folder / "missing.map";
  project->FileNameGameMap = "before.map";
  EXPECT_FALSE(project->LoadGameMapFile(folder / "missing.map", "", false));
  EXPECT_FALSE(project->NeededMap);
  EXPECT_EQ(project->NeededMapFileName, "");
  EXPECT_EQ(project->FileNameGameMap, "before.map");
}

// ---------------------------------------------------------------------------
// One map after another: the sample project with the real terrain and space
// partition, its map loaded from the game folder.

namespace {

class SampleMapFileTest : public MapFileFolderTest {
 protected:
  void SetUp() override {
    MapFileFolderTest::SetUp();
    classes.Add("TXSpacePartition", &TXSpacePartition::NewObject);
    classes.Add("TXTerrain", &TXTerrain::NewObject);
    classes.Add("TXCameraList", &TXCameraList::NewObject);
    sounds = std::make_unique<MapSoundClasses>(classes);
    project = Make(TXViewerMode::vmNone, nullptr, Read(std::string(ENGINE_SOURCE_DIR) + "/samples/" + kProject));
    ASSERT_TRUE(project->LoadGameMapFile(kSampleMap, "", false));
    terrain = project->Map().GetTerrain();
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(project->SpacePartition(), nullptr);
  }
  void TearDown() override {
    project.reset();
    MapFileFolderTest::TearDown();
  }
  // The sample map with a cliff quarter in one cell and water in another.
  std::string CliffAndWaterMap() {
    enginetest::AddCliffAndWater(*terrain);
    return Save(*project);
  }
  // Every filled proxy slot holds a child of the partition, and every proxy
  // child of the partition is held by the slot of its cell; the number of
  // each kind.
  std::pair<int, int> ProxiesHeld() const {
    TXSpacePartition& partition = *project->SpacePartition();
    const TXTerrainData& data = *terrain->TerrainData();
    std::set<const TKRTBaseSceneObject*> children;
    int cliffs = 0, waters = 0;
    for (int i = 0; i < partition.GetChildCount(); ++i) {
      children.insert(partition.GetChild(i));
      if (auto* c = dynamic_cast<TXCliffProxy*>(partition.GetChild(i))) {
        ++cliffs;
        EXPECT_EQ(data.GetCliffProxy(c->Slot.Row, c->Slot.Col), c);
      }
      if (auto* w = dynamic_cast<TXWaterProxy*>(partition.GetChild(i))) {
        ++waters;
        EXPECT_EQ(data.GetWaterProxy(w->Slot.Row, w->Slot.Col), w);
      }
    }
    int heldCliffs = 0, heldWaters = 0;
    for (int32_t row = 0; row < data.Rows(); ++row)
      for (int32_t col = 0; col < data.Cols(); ++col) {
        if (const TXCliffProxy* c = data.GetCliffProxy(row, col)) {
          ++heldCliffs;
          EXPECT_TRUE(children.count(c)) << "cliff slot " << row << ", " << col << " holds a freed proxy";
        }
        if (const TXWaterProxy* w = data.GetWaterProxy(row, col)) {
          ++heldWaters;
          EXPECT_TRUE(children.count(w)) << "water slot " << row << ", " << col << " holds a freed proxy";
        }
      }
    EXPECT_EQ(heldCliffs, cliffs);
    EXPECT_EQ(heldWaters, waters);
    return {cliffs, waters};
  }
  // The terrain set the map's season set gives now.
  const TXTerrainSet* SeasonTerrainSet() const {
    const TXSeasonSet* set = project->Map().SeasonSet;
    return set ? dynamic_cast<const TXTerrainSet*>(set->GetCurrentTerrainSet()) : nullptr;
  }

  // Structural mutants of good, each loaded in the running game.
  void MutantsLoadWholeOrAreRefusedWhole(const std::string& good);

  static constexpr const char* kProject = "data/projects/project.main.prj";
  static constexpr const char* kSampleMap = "data\\maps\\sample.map";
  SceneClasses classes;
  std::unique_ptr<MapSoundClasses> sounds;
  std::unique_ptr<TXProject> project;
  TXTerrain* terrain = nullptr;
};

}  // namespace

// The map load frees the partition's children, the terrain's proxies among
// them: the terrain's slots forget them, so that the next load does not
// free them again (run under the address sanitizer, a second free or a read
// of a freed proxy fails the test).
TEST_F(SampleMapFileTest, AMapWithCliffsAndWaterLoadsAfterAndBeforeAnotherMap) {
  const std::pair<int, int> sample = ProxiesHeld();
  const std::string cliffs = CliffAndWaterMap();
  const std::pair<int, int> edited = ProxiesHeld();
  EXPECT_EQ(edited.first, sample.first + 1);
  EXPECT_EQ(edited.second, sample.second + 1);

  ASSERT_TRUE(project->LoadGameMapFile(kSampleMap, "", false));
  EXPECT_EQ(ProxiesHeld(), sample);
  EXPECT_EQ(terrain->TerrainData()->GetCliffProxy(3, 4), nullptr);
  ASSERT_TRUE(Load(*project, cliffs));
  EXPECT_EQ(ProxiesHeld(), edited);
  EXPECT_NE(terrain->TerrainData()->GetCliffProxy(3, 4), nullptr);
  EXPECT_NE(terrain->TerrainData()->GetWaterProxy(10, 12), nullptr);
  ASSERT_TRUE(Load(*project, cliffs));
  EXPECT_EQ(ProxiesHeld(), edited);
  ASSERT_TRUE(project->LoadGameMapFile(kSampleMap, "", false));
  EXPECT_EQ(ProxiesHeld(), sample);
  // A proxy freed by its owner leaves no slot behind either.
  ASSERT_TRUE(Load(*project, cliffs));
  delete terrain->TerrainData()->GetWaterProxy(10, 12);
  EXPECT_EQ(terrain->TerrainData()->GetWaterProxy(10, 12), nullptr);
  EXPECT_EQ(ProxiesHeld().second, sample.second);
}

// A map that names another project file reloads the project's libraries
// inside the load: the terrain makes its proxies with the reloaded terrain
// set, never with the one the reload freed.
TEST_F(SampleMapFileTest, AMapNamingAnotherProjectFileLoadsAfterAMapWithCliffs) {
  const std::string own = CliffAndWaterMap();
  const std::string current = project->FileNameProject;
  project->FileNameProject = "data\\projects\\other.prj";
  const std::string other = Save(*project);
  project->FileNameProject = current;
  const std::pair<int, int> edited = ProxiesHeld();

  ASSERT_TRUE(Load(*project, own));
  ASSERT_TRUE(Load(*project, other));
  EXPECT_EQ(project->FileNameProject, current) << "the current project file was read again";
  EXPECT_EQ(ProxiesHeld(), edited);
  ASSERT_NE(SeasonTerrainSet(), nullptr);
  EXPECT_EQ(terrain->TerrainSet(), SeasonTerrainSet());
  EXPECT_EQ(terrain->HeightField()->TerrainSet(), SeasonTerrainSet());
  ASSERT_TRUE(Load(*project, other));
  ASSERT_TRUE(project->LoadGameMapFile(kSampleMap, "", false));
  EXPECT_EQ(terrain->TerrainSet(), SeasonTerrainSet());
}

namespace {

// The offsets of the lengths of strings that lie deep inside the bytes
// from..to: of the framed texts there (a length of 1 to 64, printable
// bytes) that are not group markers, those a quarter, half and three
// quarters of the way through.
std::set<size_t> DeepStringsAt(const std::string& bytes, size_t from, size_t to) {
  std::vector<size_t> found;
  for (size_t at = from; at + 4 < to; ++at) {
    const int32_t n = Int32At(bytes, at);
    if (n < 1 || n > 64 || at + 4 + size_t(n) > to) continue;
    const std::string text = bytes.substr(at + 4, size_t(n));
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; })) continue;
    if (text.ends_with("Begin") || text.ends_with("End")) continue;
    found.push_back(at);
    at += 3 + size_t(n);
  }
  std::set<size_t> deep;
  for (size_t quarter = 1; quarter <= 3 && !found.empty(); ++quarter) deep.insert(found[found.size() * quarter / 4]);
  return deep;
}

// A save without the part of its map section from the camera group's end
// to the modules group: the season record, the decals and the water type.
// (The sample map's load script lays its road decals on every load, so the
// decal manager's id counter moves on by their number with each load.)
std::string WithoutDecals(const std::string& save) {
  const size_t from = MarkerAt(save, "MergeCameraEnd"), to = MarkerAt(save, "MergeModulesBegin");
  if (from == std::string::npos || to == std::string::npos) return save;
  return save.substr(0, from) + save.substr(to);
}

// The game objects of the space partition (unique id, states, animation,
// frame and position) and the game seed, as text.
std::string GameDigest(TXProject& project) {
  std::ostringstream out;
  const TPersistentObjectList& list = project.SpacePartition()->UniqueGOList();
  for (int32_t i = 0; i < list.Count(); ++i)
    if (auto* object = dynamic_cast<TXGameObject*>(list[i])) {
      const TVec3f p = object->Position().GetAsAffine();
      out << i << ' ' << object->StatesTag << ' ' << object->GetAnimationIndex() << ' ' << object->GetCurrentFrame()
          << ' ' << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
  out << GetAnimationRandomKey();
  return out.str();
}

// Where two saves part: npos when they are the same, else the offset of
// the first byte that differs and the last marker before it.
std::string WhereSavesPart(const std::string& a, const std::string& b) {
  if (a == b) return "the same";
  const auto [at, unused] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  const size_t offset = size_t(at - a.begin());
  std::string marker = "none";
  for (const char* m : {"GameMapRecordBegin", "GameMapBegin", "ResourceBegin", "TerrainMapBegin", "MergeCameraBegin",
                        "MergeModulesBegin", "EnvironmentBegin", "PlayersBegin", "PlayersEnd"})
    if (const size_t found = MarkerAt(a, m); found != std::string::npos && found < offset) marker = m;
  return "they part at byte " + std::to_string(offset) + " of " + std::to_string(a.size()) + " / " +
         std::to_string(b.size()) + ", after " + marker;
}

}  // namespace

// A save of the sample game damaged deep inside one of its sections (a
// string there claims 2 GB) is refused whole: one error line names the
// file and the section, and the game that ran is read back from the copy
// the load took before anything went. Its game objects, their states and
// places, the game seed and the rest of a save of it stay as they were.
// (The test's project has no environment, record manager or walls of its
// own: those sections are not read here.)
TEST_F(SampleMapFileTest, ASaveDamagedDeepInASectionLeavesTheRunningGameAsItWas) {
  project->SetMode(TXProjectMode::pmRun);
  Tick(*project, 0.1);
  const std::string before = Save(*project);
  const std::string digest = GameDigest(*project);
  const std::string fileName = project->FileNameGameMap;
  ASSERT_GT(project->SpacePartition()->UniqueGOList().Count(), 5) << "the sample's game objects";
  struct Section {
    const char* begin;
    const char* end;
    const char* name;
  };
  LoggedErrors errors;
  for (const Section& section : {Section{"ResourceBegin", "ResourceEnd", "resource section"},
                                 Section{"TerrainMapBegin", "TerrainMapEnd", "map section"},
                                 Section{"PlayersBegin", "PlayersEnd", "players section"}}) {
    const std::set<size_t> deep = DeepStringsAt(before, MarkerAt(before, section.begin) + std::strlen(section.begin),
                                                MarkerAt(before, section.end) - 4);
    ASSERT_FALSE(deep.empty()) << section.name;
    for (const size_t at : deep) {
      SCOPED_TRACE(std::string(section.name) + ", the string at " + std::to_string(at));
      std::string bytes = before;
      PutInt32(bytes, at, 0x7FFFFF00);
      Write("damaged.sav", bytes);
      errors.Take();
      EXPECT_FALSE(project->LoadGameMapFile("damaged.sav", "", false));
      // (The test program reads no model files, and the sample's scripts
      // find no natives: their lines come with every load of the sample.)
      std::vector<std::string> lines = errors.Take();
      std::erase_if(lines, [](const std::string& line) { return line.find("damaged.sav") == std::string::npos; });
      ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
      EXPECT_NE(lines[0].find("The map file damaged.sav is damaged in its " + std::string(section.name) + ": "),
                std::string::npos)
          << lines[0];
      EXPECT_EQ(project->Mode(), TXProjectMode::pmRun);
      EXPECT_EQ(project->FileNameGameMap, fileName);
      EXPECT_EQ(GameDigest(*project), digest);
      EXPECT_EQ(WhereSavesPart(WithoutDecals(Save(*project)), WithoutDecals(before)), "the same");
    }
  }
  EXPECT_NO_THROW(Tick(*project, 0.1));
}

namespace {

// A group of a save: where its begin marker's length starts and where its
// end marker's text ends.
struct Group {
  std::string name;
  size_t from, to;
};

// The groups of a save by their markers ("...Begin" and the next "...End"
// of the same name), each name once: the first of its kind.
std::vector<Group> GroupsOf(const std::string& bytes) {
  std::vector<Group> groups;
  std::set<std::string> seen;
  for (size_t at = 0; at + 4 < bytes.size(); ++at) {
    const int32_t n = Int32At(bytes, at);
    if (n < 6 || n > 40 || at + 4 + size_t(n) > bytes.size()) continue;
    const std::string text = bytes.substr(at + 4, size_t(n));
    if (!text.ends_with("Begin") || !std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c <= '~'; }))
      continue;
    const std::string name = text.substr(0, text.size() - 5);
    if (!seen.insert(name).second) continue;
    const size_t end = MarkerAt(bytes, name + "End", at);
    if (end != std::string::npos) groups.push_back({name, at, end + name.size() + 3});
  }
  return groups;
}

}  // namespace

// A map or save taken apart by its groups: cut before, inside and after
// each, each left out or written twice, and the first number of each set to
// 0, -1 and 2^31-1; the whole with bytes after its end. Each such file
// either loads, and the game it gives saves and loads again, or is refused
// whole with one error line that names it, and the game that ran goes on as
// it was. A file cut short or with bytes after its end, and one without the
// game map or one of the sections every map carries, or with one of them
// twice, is always refused. (Readers search forward for the markers of the
// groups inside a section, so such a group left out or written twice loads:
// the first one found is read.) The game that runs is good's, loaded.
void SampleMapFileTest::MutantsLoadWholeOrAreRefusedWhole(const std::string& good) {
  std::string digest = GameDigest(*project), running = WithoutDecals(Save(*project));
  const std::vector<Group> groups = GroupsOf(good);
  ASSERT_GE(groups.size(), 10u);
  struct Mutant {
    std::string name, bytes;
    bool refused;  // else either
  };
  const std::set<std::string> carried = {"GameMap", "Resource", "TerrainMap", "Environment", "Players"};
  std::vector<Mutant> mutants;
  for (const Group& g : groups) {
    const bool whole = carried.count(g.name) > 0;
    mutants.push_back({"cut before " + g.name, good.substr(0, g.from), true});
    mutants.push_back({"cut inside " + g.name, good.substr(0, (g.from + g.to) / 2), true});
    if (g.to < good.size()) mutants.push_back({"cut after " + g.name, good.substr(0, g.to), true});
    mutants.push_back({"without " + g.name, good.substr(0, g.from) + good.substr(g.to), whole});
    mutants.push_back(
        {"twice " + g.name, good.substr(0, g.to) + good.substr(g.from, g.to - g.from) + good.substr(g.to), whole});
    const size_t first = g.from + 4 + g.name.size() + 5;
    for (const int32_t value : {0, -1, 0x7FFFFFFF}) {
      std::string bytes = good;
      PutInt32(bytes, first, value);
      mutants.push_back({"first number of " + g.name + " " + std::to_string(value), bytes, false});
    }
  }
  mutants.push_back({"a zero after the end", good + std::string(4, '\0'), true});
  mutants.push_back({"text after the end", good + "trailing bytes", true});
  mutants.push_back({"the file twice", good + good, true});
  LoggedErrors errors;
  for (const Mutant& m : mutants) {
    SCOPED_TRACE(m.name);
    Write("mutant.sav", m.bytes);
    errors.Take();
    if (project->LoadGameMapFile("mutant.sav", "", false)) {
      EXPECT_FALSE(m.refused) << "loaded";
      const std::string again = Save(*project);
      errors.Take();
      EXPECT_TRUE(Load(*project, again)) << "the game a mutant gave saves and loads again: "
                                         << ::testing::PrintToString(errors.Take());
      // The game as it was, for the mutants after this one (a load draws
      // from the game seed).
      ASSERT_TRUE(Load(*project, good));
      digest = GameDigest(*project);
      running = WithoutDecals(Save(*project));
      continue;
    }
    std::vector<std::string> lines = errors.Take();
    std::erase_if(lines, [](const std::string& line) { return line.find("mutant.sav") == std::string::npos; });
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("The map file mutant.sav "), std::string::npos) << lines[0];
    EXPECT_EQ(project->Mode(), TXProjectMode::pmRun);
    EXPECT_EQ(GameDigest(*project), digest);
    EXPECT_EQ(WhereSavesPart(WithoutDecals(Save(*project)), running), "the same");
  }
}

TEST_F(SampleMapFileTest, StructuralMutantsOfASaveLoadWholeOrAreRefusedWhole) {
  project->SetMode(TXProjectMode::pmRun);
  MutantsLoadWholeOrAreRefusedWhole(Save(*project));
}

// The sample map as the build writes it (what a game folder ships), loaded
// in a running game, taken apart the same way.
TEST_F(SampleMapFileTest, StructuralMutantsOfTheSampleMapLoadWholeOrAreRefusedWhole) {
  project->SetMode(TXProjectMode::pmRun);
  const std::string map = Read("data/maps/sample.map");
  ASSERT_TRUE(Load(*project, map));
  MutantsLoadWholeOrAreRefusedWhole(map);
}

// ---------------------------------------------------------------------------
// The snapshot in real OpenGL pixels

namespace {

// A GUI root that counts its draws.
class DrawnGuiRoot : public TestGuiRoot {
 public:
  ENGINE_SCENE_OBJECT(DrawnGuiRoot)
  explicit DrawnGuiRoot(TComponent* owner) : TestGuiRoot(owner) {
    IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  }
  static inline int draws = 0;
  void DrawGeometry(TRenderContextInfo&) override { ++draws; }
};

}  // namespace

TEST_F(MapFileTest, TheSnapShotIsTheRenderedViewWithoutTheGui) {
  SceneClasses classes;
  classes.Add("TXBaseControl", &DrawnGuiRoot::NewObject);
  std::unique_ptr<TXProject> project = Make(TXViewerMode::vmMemory);
  TXViewer& viewer = project->Viewer();
  viewer.SetWidth(320);
  viewer.SetHeight(240);
  TKRTCamera* camera = project->Scene().CameraRoot().CreateChild<TKRTCamera>();
  viewer.SetCamera(camera);
  project->Scene().CurrentCamera = camera;
  viewer.Buffer()->SetBackgroundColor(0x0040C0);  // red C0, green 40, blue 00
  viewer.Render();
  TKRTBaseSceneObject* gui = project->GuiBaseControl();
  ASSERT_NE(gui, nullptr);
  gui->SetVisible(true);

  DrawnGuiRoot::draws = 0;
  project->TakeSnapShot(false);
  EXPECT_GT(DrawnGuiRoot::draws, 0) << "the GUI root is drawn in a frame";
  DrawnGuiRoot::draws = 0;
  project->TakeSnapShot(true);
  EXPECT_EQ(DrawnGuiRoot::draws, 0) << "hidden for the snapshot";
  EXPECT_TRUE(gui->Visible()) << "and shown again";

  TKRTBitmap32& shot = project->SnapShotBitmap();
  ASSERT_EQ(shot.Width(), 256);
  ASSERT_EQ(shot.Height(), 192);
  for (int32_t i : {0, 256 * 96 + 128, 256 * 192 - 1}) {
    const uint8_t* p = shot.Data() + size_t(i) * 4;
    EXPECT_NEAR(p[0], 0xC0, 2);
    EXPECT_NEAR(p[1], 0x40, 2);
    EXPECT_NEAR(p[2], 0x00, 2);
  }

  // Written as a 24-bit picture, read back the same.
  TMemoryStream stream;
  project->SaveGameMapToStream(&stream);
  const std::string bytes(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
  const size_t picture = MarkerAt(bytes, "GameMapSnapShotBegin") + 24;
  EXPECT_EQ(uint8_t(bytes[picture + 28]), 24);
  stream.SetPosition(0);
  TKRTBitmap32 read;
  ASSERT_TRUE(project->ReadMapSnapShot(&stream, read));
  ASSERT_EQ(read.Width(), 256);
  ASSERT_EQ(read.Height(), 192);
  EXPECT_EQ(std::memcmp(read.Data(), shot.Data(), size_t(shot.DataSize())), 0);

  // Flag 0: False and an empty bitmap.
  shot.SetWidth(0);
  shot.SetHeight(0);
  TMemoryStream empty;
  project->SaveGameMapToStream(&empty);
  empty.SetPosition(0);
  EXPECT_FALSE(project->ReadMapSnapShot(&empty, read));
  EXPECT_EQ(read.Width(), 0);
  EXPECT_EQ(read.Height(), 0);

  // A replay written as such takes a snapshot when there is none.
  TMemoryStream replay;
  project->SaveGameMapToStreamAs(&replay, TXGameMapType::gmtReplay);
  EXPECT_EQ(shot.Width(), 256);
}

// ---------------------------------------------------------------------------
// Map generation

namespace {

class LoggedProgressBar : public TKRTBaseSceneObject, public IXProgressBarLink {
 public:
  ENGINE_SCENE_OBJECT(LoggedProgressBar)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;
  void SetProject(TXProject*) override {}
  void ShowSteps(const std::vector<int32_t>& weights, const std::string&) override {
    journal.push_back("progress shown " + std::to_string(weights.size()));
  }
  void HideSteps() override { journal.push_back("progress hidden"); }
};

// A generator that journals what the job asks of it, and can fail.
struct JournalGenerator : IXMapGenerator {
  static inline bool fails = false;
  void InitTables() override { journal.push_back("tables"); }
  void SelectZone(const std::string& name) override { journal.push_back("zone " + name); }
  void SetRandomKey(int64_t key) override { journal.push_back("key " + std::to_string(key)); }
  void Generate(const std::string& light, bool) override {
    journal.push_back("generate " + light);
    if (fails) throw std::runtime_error("no map");
  }
};

class GenerationTest : public ProjectTest {
 protected:
  GenerationTest() {
    JournalGenerator::fails = false;
    RegisterProjectObject("TXMapGenerator", [] { return std::unique_ptr<TComponent>(new JournalGenerator); });
    classes.Add("TXBaseControl", &TestGuiRoot::NewObject);
    classes.Add("TXProgressBar", &LoggedProgressBar::NewObject);
  }
  ~GenerationTest() override { JournalGenerator::fails = false; }
  // Only the entries of these kinds, in order.
  static std::vector<std::string> Journal(const std::vector<std::string>& kinds) {
    std::vector<std::string> out;
    for (const std::string& line : journal)
      for (const std::string& kind : kinds)
        if (line.rfind(kind, 0) == 0) out.push_back(line);
    return out;
  }
  SceneClasses classes;
};

}  // namespace

TEST_F(GenerationTest, ARequestMadeInEditModeEndsInEditModeWithANewUnnamedMap) {
  std::unique_ptr<TXProject> project = Make();
  project->SetMode(TXProjectMode::pmEdit);
  project->MapName = "Old";
  project->MapDescription = "Old map";
  project->FileNameGameMap = "old.map";
  std::string bytes = Save(*project);
  bytes[MapTypeAt(bytes)] = char(TXGameMapType::gmtReplay);
  ASSERT_TRUE(Load(*project, bytes));
  const std::string id = project->Map().UniqueId;
  project->NeededGenMap = true;
  project->NeededGenMapFile = "maps\\made.map";
  project->NeededGenZone = "North";
  project->NeededGenRandKey = 1234;
  project->NeededGenLightName = "Dawn";
  project->NeededGenWidth = 48;
  project->NeededGenHeight = 32;
  journal.clear();
  Tick(*project, 0.1);  // the frame step serves the request

  EXPECT_FALSE(project->NeededGenMap);
  EXPECT_EQ(project->Mode(), TXProjectMode::pmEdit);
  EXPECT_EQ(project->GameMapType(), TXGameMapType::gmtOriginal);
  EXPECT_NE(project->Map().UniqueId, id);
  EXPECT_EQ(project->MapName, "");
  EXPECT_EQ(project->MapDescription, "");
  EXPECT_EQ(project->FileNameGameMap, "maps\\made.map");
  EXPECT_EQ(project->MapWidth(), 48);
  EXPECT_EQ(project->MapHeight(), 32);
  EXPECT_EQ(Journal({"destroy GUI", "update GUI", "progress", "tables", "zone", "key", "generate"}),
            (std::vector<std::string>{"progress shown 4", "tables", "zone North", "key 1234", "generate Dawn",
                                      "progress hidden"}));
  EXPECT_TRUE(project->Cadencer().Enabled());

  // In pmRun the GUI goes before and is updated after.
  project->SetMode(TXProjectMode::pmRun);
  project->NeededGenMap = true;
  journal.clear();
  project->GenerateNeededMap();
  EXPECT_EQ(project->Mode(), TXProjectMode::pmRun);
  EXPECT_EQ(Journal({"destroy GUI", "update GUI"}), (std::vector<std::string>{"destroy GUI", "update GUI"}));
}

TEST_F(GenerationTest, TheRequestsSeasonSetIsSelectedBeforeTheMapReadsIt) {
  std::unique_ptr<TXProject> project = Make();
  TXSeasonSetLibrary& seasons = project->Resource().SeasonSetLibrary();
  seasons.LoadFromFile(std::string(ENGINE_SOURCE_DIR) + "/samples/data/tiles/seasonsets.txt");
  ASSERT_EQ(seasons.Count(), 2);
  seasons.SetDefaultIndex(0);
  project->NeededGenMap = true;
  project->NeededGenSeasonSetLibInd = 1;
  project->GenerateNeededMap();
  EXPECT_EQ(seasons.DefaultIndex(), 1);
  EXPECT_EQ(project->Map().SeasonSet, seasons.GetSet(1));
  EXPECT_EQ(project->Map().SeasonSet->SetName, "Desert");
}

TEST_F(GenerationTest, AFailedGenerationClearsItsRequestHidesTheBarAndKeepsTheMode) {
  std::unique_ptr<TXProject> project = Make();
  project->SetMode(TXProjectMode::pmRun);
  JournalGenerator::fails = true;
  project->NeededGenMap = true;
  journal.clear();
  EXPECT_THROW(Tick(*project, 0.1), std::runtime_error);
  EXPECT_FALSE(project->NeededGenMap) << "the next frame does not fail again";
  EXPECT_EQ(project->Mode(), TXProjectMode::pmRun);
  EXPECT_FALSE(project->MapJobRunning());
  EXPECT_EQ(Journal({"progress"}), (std::vector<std::string>{"progress shown 4", "progress hidden"}));
}
