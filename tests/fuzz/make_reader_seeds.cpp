// Writes the seeds of the game data readers' corpora that the engine writes
// itself (binary records and sections, and the text files its savers
// make), from the sample project with the sample map loaded:
//   build/default/tests/fuzz/fuzz_seeds tests/fuzz/corpus
// Each seed is a file of <corpus>/<reader>/, after the number of its part
// for readers of several parts (tests/fuzz/readers.h); files are
// rewritten, nothing else is touched. The copies of the sample game's own files and
// the damaged inputs are tests/fuzz/make_seeds.py's.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/startup.h"
#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/animations/animation.h"
#include "content/objectcollection.h"
#include "content/properties/collisionmask.h"
#include "content/properties/properties.h"
#include "content/races.h"
#include "content/tiles/seasons.h"
#include "environment/environment.h"
#include "environment/hdr.h"
#include "mapgen/castles/castles.h"
#include "net/package/package.h"
#include "net/record/recordmanager.h"
#include "objects/gameobject.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/map/waterfields.h"
#include "project/players/armies.h"
#include "project/players/players.h"
#include "project/players/scenarios.h"
#include "project/project.h"
#include "project/resource.h"
#include "project/userprofile.h"
#include "readers.h"
#include "samplegame/samplemap.h"
#include "scene/viewers/engineviewer.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/grid/terraindata.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"

namespace {

using namespace engine;
namespace fs = std::filesystem;

fs::path corpus;

void Put(const std::string& reader, const std::string& name, const std::string& bytes) {
  fs::create_directories(corpus / reader);
  std::ofstream(corpus / reader / name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Bytes(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()), size_t(stream.Size()));
}

// What write writes, as <reader>/<name>.bin after the part bytes.
template <class Write>
void PutWritten(const std::string& reader, const std::string& name, const std::string& part, Write&& write) {
  TMemoryStream stream;
  write(stream);
  Put(reader, name + ".bin", part + Bytes(stream));
}

// A file through the file layer (names with '\\' as the engine writes
// them).
std::string ReadFile(const std::string& name) {
  std::unique_ptr<TStream> stream = CreateFileStream(name, fmOpenRead, true);
  if (!stream) return {};
  std::string bytes(size_t(stream->Size()), '\0');
  stream->ReadBuffer(bytes.data(), int32_t(bytes.size()));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds CORPUS_FOLDER\n");
    return 2;
  }
  corpus = fs::absolute(argv[1]);
  fuzz::EnterGameFolder();
  samplegame::RegisterEngineClasses();
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
  if (!project->LoadGameMapFile("data\\maps\\sample.map", "", false)) {
    std::fprintf(stderr, "fuzz_seeds: the sample map does not load\n");
    return 1;
  }
  TXMap& map = project->Map();
  TXPlayers& players = project->Players();
  auto& cameras = *dynamic_cast<TXCameraList*>(project->CameraList());

  // Game data.
  TXObjectItem* knight = project->Resource().Races().FindRace("Men")->FindObjectItem("Knight");
  for (int slot = 0; slot < PropertySlotCount; ++slot) {
    const TXBaseProperty* property = knight->GetProperties()->GetProperty(TXPropertySlot(slot));
    if (!property || !property->Enabled) continue;
    TMemoryStream stream;
    property->WriteToStream(&stream);
    Put("classdefinition", "knight" + std::to_string(slot) + ".bin",
        "\x01" + std::string(1, char(slot)) + Bytes(stream));
  }
  TXCollisionMask mask(3, 5);
  PutWritten("classdefinition", "mask", "\x02", [&](TStream& s) { mask.SaveToStream(&s); });
  PutWritten("seasonsets", "record", "\x01", [&](TStream& s) { map.SeasonSet->WriteToStream(&s); });
  TXAnimationController controller;
  PutWritten("animationcycles", "record", "\x02", [&](TStream& s) { controller.WriteToStream(&s); });

  // Terrain and world space.
  PutWritten("terraindata", "section", "\x01", [&](TStream& s) { map.GetTerrain()->SaveToStream(s); });
  PutWritten("decaltemplates", "section", "\x01", [&](TStream& s) { map.DecalManager().SaveToStream(&s); });

  // Environment.
  PutWritten("environmentsection", "sample", "", [&](TStream& s) { project->Environment()->WriteToStream(&s); });
  PutWritten("hdr", "record", "\x01", [&](TStream& s) { map.PHDRCollection().WriteToStream(s); });

  // Project and game state.
  PutWritten("resourceconfiguration", "section", "\x01", [&](TStream& s) { project->Resource().WriteMapSection(s); });
  PutWritten("camerapresets", "records", "\x01", [&](TStream& s) { cameras.SaveToStream(s); });
  PutWritten("camerarecord", "sample", std::string(1, '\0'), [&](TStream& s) { cameras.Camera()->SaveToStream(s); });
  PutWritten("camerarecord", "tracks", "\x01", [&](TStream& s) { map.CameraTrackList().SaveToStream(s); });
  PutWritten("mapsection", "sample", std::string(2, '\0'), [&](TStream& s) { map.WriteToStream(s); });
  PutWritten("mapsection", "merge", std::string(1, '\0') + "\x01", [&](TStream& s) { map.WriteToStream(s); });
  PutWritten("mapsection", "waterfields", "\x01", [&](TStream& s) { map.WaterFields().WriteToStream(s); });
  PutWritten("mapsection", "water", "\x02", [&](TStream& s) { map.WaterManager().WriteToStream(&s); });
  PutWritten("players", "sample", std::string(1, '\0'), [&](TStream& s) { players.WriteToStream(s); });
  PutWritten("armies", "sample", "", [&](TStream& s) { players.GetPlayerAt(0)->Armies().WriteToStream(s); });
  PutWritten("airegions", "sample", std::string(1, '\0'), [&](TStream& s) { map.AIRegionManager().WriteToStream(s); });
  PutWritten("scenarios", "sample", std::string(1, '\0'), [&](TStream& s) { players.ScenarioList().WriteToStream(s); });
  {
    TKRTParserEx document;
    cameras.SaveToNode(document.AddSection());
    TMemoryStream stream;
    document.SaveToStream(&stream);
    Put("camerapresets", "sample.txt", std::string(1, '\0') + Bytes(stream));
  }
  const std::string profile = project->UserProfile().ProfileFolder() + "\\";
  if (players.GetPlayerAt(0)->SaveToFile(profile + "player.ply"))
    Put("players", "file.ply", "\x01" + ReadFile(profile + "player.ply"));
  if (map.AIRegionManager().SaveToFile(profile + "regions.txt"))
    Put("airegions", "file.txt", "\x01" + ReadFile(profile + "regions.txt"));
  Put("profile", "sample.cfg", ReadFile(profile + "profile.cfg"));

  // Sound, map generation, recorded actions.
  if (auto* volumes = dynamic_cast<IXMapSectionPart*>(map.GetSoundVolumes()))
    PutWritten("soundvolumes", "sample", "", [&](TStream& s) { volumes->WriteMapPart(s); });
  {
    TXCastleCollection castles;
    castles.LoadTypesFromFile("data\\castles\\castletypes.cfg");
    PutWritten("castles", "types", "\x02", [&](TStream& s) { castles.WriteToStream(&s); });
  }
  {
    // The tracks of the sample map's first objects as a recording writes
    // them: a package's body, and a record section holding the package.
    auto& records = *dynamic_cast<TXRecordManager*>(project->RecordManager());
    records.SetRecordMode(2);
    records.RecordEnabled = true;
    const TPersistentObjectList& objects = project->SpacePartition()->UniqueGOList();
    for (int32_t i = 0, recorded = 0; i < objects.Count() && recorded < 3; ++i)
      if (auto* object = dynamic_cast<TXGameObject*>(objects[i])) {
        object->MakeOwnTrackPoint();
        if (records.RecordMovementMode(object)) ++recorded;
      }
    const TXPackage& frame = records.FramePackage();
    const std::string body(reinterpret_cast<const char*>(frame.Body()), size_t(frame.BodyLength()));
    Put("recordings", "tracks.bin", std::string(1, '\0') + body);
    auto package = std::make_shared<TXPackage>();
    package->Clear(frame.Code());
    package->WriteData(body.data(), int32_t(body.size()));
    records.AppendRecordPackage(package);
    PutWritten("recordings", "section", "\x01", [&](TStream& s) { records.WriteRecordSection(s); });
    records.SetRecordMode(0);
    records.ResetRecording();
  }

  // Inputs that found faults: a camera record whose target and eye lie
  // near 1e38 (its ground queries overflowed), alone and in the map; the
  // sample map with a cliff quarter and water, which the next map load
  // freed twice (the replay loads the map files one after another).
  TMemoryStream record;
  cameras.Camera()->SaveToStream(record);
  std::string far = Bytes(record);
  const float huge[6] = {1e38f, -1e38f, 1e38f, 1e38f, 1e38f, -1e38f};
  std::memcpy(far.data() + 1 + CameraNameLength, huge, sizeof huge);
  Put("camerarecord", "far.bin", std::string(1, '\0') + far);
  TMemoryStream whole;
  project->SaveGameMapToStream(&whole);
  std::string farMap = Bytes(whole);
  farMap.replace(farMap.find(Bytes(record)), far.size(), far);
  Put("mapfile", "camera_far.map", farMap);
  TXTerrainData& data = *map.GetTerrain()->TerrainData();
  TXTerrainCliffCell cell = data.GetCliffCell(3, 4);
  cell.Levels = {1, 0, 0, 0};
  cell.Changed = 1;
  data.SetCliffCell(3, 4, cell);
  cell = data.GetCliffCell(10, 12);
  cell.WaterType = 0;
  cell.WaterLevel = 1;
  cell.Changed = 1;
  data.SetCliffCell(10, 12, cell);
  map.GetTerrain()->UpdateTerrain();
  TMemoryStream cliffs;
  project->SaveGameMapToStream(&cliffs);
  Put("mapfile", "cliffs_and_water.map", Bytes(cliffs));
  return 0;
}
