// The map's section of map, saved-game and replay files.
//
// Layout (little-endian; a string is an int32 byte count and the bytes; a
// marker is such a string with a fixed text):
//   "TerrainMapBegin", int32 Width, int32 Height, uint8 WorldResolution,
//   float32 step (ignored when read), int32 state per world cell (rows
//   outer), int32 track-node version (4), the track-node set, 4 zero bytes,
//   the terrain's part,
//   "MergeCameraBegin", camera presets, main camera, "MergeCameraEnd",
//   season set record (257 bytes), decals, water type,
//   "MergeModulesBegin", uint8 InfoStructStore, uint8 InfoStructReset, the
//   information tree (binary node form, when stored), triggers, AI regions,
//   camera tracks, sound volumes, ambient sound, uint8 StateMachineStore,
//   uint8 StackStore, uint8 StateMachineReset, the state names and machine
//   (or only its variables), the GUI root's part, "MergeModulesEnd",
//   int32 colour table index + 1, int32 HDR index twice, int32 1, the water
//   fields, "TerrainMapEnd".
// Readers search forward for the markers, so a group skipped or shorter
// than expected is passed over.
//
// Sections: writing | reading (the track-node set writes and reads itself)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/classes/format.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "content/properties/collisiontags.h"
#include "content/tiles/seasons.h"
#include "core/exception.h"
#include "environment/environment.h"
#include "environment/hdr.h"
#include "environment/rendertree.h"
#include "environment/sky/colortables.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "project/camera/camera.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/map/waterfields.h"
#include "project/roles/projectobjects.h"
#include "scene/tree/scene.h"
#include "script/statemachine.h"
#include "script/triggers.h"
#include "script/varstack.h"
#include "terrain/grid/terraindata.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/terrain.h"
#include "terrain/worldground.h"

namespace engine {

namespace {

// The version of the track-node part this code writes.
constexpr int32_t kTrackNodeVersion = 4;

void Skip(TStream& stream, int64_t bytes) {
  if (bytes > stream.Remaining()) throw EReadError("The map section ends inside a track-node record");
  stream.Seek(bytes, TSeekOrigin::soCurrent);
}

// Searches for a marker; when it is missing, the position stays where it
// was.
bool FindMarker(TStream& stream, std::string_view marker) {
  const int64_t start = stream.Position();
  if (StreamSeekMarker(&stream, marker)) return true;
  stream.Seek(start, TSeekOrigin::soBeginning);
  return false;
}

// Enters a group at its begin marker. A group without one is passed over up
// to its end marker; without either, reading goes on where it was.
bool EnterGroup(TStream& stream, std::string_view begin, std::string_view end) {
  if (FindMarker(stream, begin)) return true;
  FindMarker(stream, end);
  return false;
}

bool ReadFlag(TStream& stream) { return stream.ReadValue<uint8_t>() != 0; }

// Holds the scene's change notifications while the section is read.
class TChangeHold {
 public:
  explicit TChangeHold(TKRTScene* scene) : scene_(scene) {
    if (scene_) scene_->HoldChanges();
  }
  ~TChangeHold() { Release(); }
  void Release() {
    if (scene_) scene_->ReleaseChanges();
    scene_ = nullptr;
  }

 private:
  TKRTScene* scene_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Writing

void TXMap::WriteToStream(TStream& stream) {
  RunSaveState();
  StreamWriteString(&stream, "TerrainMapBegin");
  stream.WriteValue<int32_t>(width_);
  stream.WriteValue<int32_t>(height_);
  stream.WriteValue<uint8_t>(worldResolution_);
  stream.WriteValue<float>(spacePartitionStep_);
  // The cell states a row at a time, little-endian as the load reads them.
  {
    std::vector<uint8_t> line(size_t(world_->Width()) * 4);
    for (int32_t row = 0; row < world_->Height(); ++row) {
      uint8_t* out = line.data();
      for (int32_t col = 0; col < world_->Width(); ++col, out += 4) {
        const uint32_t state = uint32_t(world_->CellState(row, col));
        out[0] = uint8_t(state), out[1] = uint8_t(state >> 8), out[2] = uint8_t(state >> 16),
        out[3] = uint8_t(state >> 24);
      }
      stream.WriteBuffer(line.data(), int64_t(line.size()));
    }
  }
  stream.WriteValue<int32_t>(kTrackNodeVersion);
  world_->TrackNodes().WriteToStream(stream);
  stream.WriteValue<int32_t>(0);
  TXTerrain* terrain = GetTerrain();
  if (terrain) terrain->SaveToStream(stream);

  StreamWriteString(&stream, "MergeCameraBegin");
  if (TXCameraList* cameras = GetCameraList()) {
    cameras->SaveToStream(stream);
    if (TXCamera* camera = cameras->Camera()) camera->SaveToStream(stream);
  }
  StreamWriteString(&stream, "MergeCameraEnd");

  if (SeasonSet) {
    SeasonSet->WriteToStream(&stream);
  } else {
    const TXSeasonSet none;
    none.WriteToStream(&stream);
  }
  decalManager_->SaveToStream(&stream);
  waterManager_->WriteToStream(&stream);

  StreamWriteString(&stream, "MergeModulesBegin");
  stream.WriteValue<uint8_t>(InfoStructStore);
  stream.WriteValue<uint8_t>(InfoStructReset);
  if (InfoStructStore) infoStruct_->WriteBinary(stream);
  triggerManager_->WriteToStream(stream);
  aiRegionManager_->WriteToStream(stream);
  cameraTrackList_->SaveToStream(stream);
  if (auto* volumes = dynamic_cast<IXMapSectionPart*>(GetSoundVolumes())) volumes->WriteMapPart(stream);
  ambientSound_->WriteToStream(stream);
  stream.WriteValue<uint8_t>(StateMachineStore);
  stream.WriteValue<uint8_t>(StackStore);
  stream.WriteValue<uint8_t>(StateMachineReset);
  if (StateMachineStore) {
    for (const std::string* name : {&InitState, &SaveState, &LoadState, &LoadFullState})
      StreamWriteString(&stream, *name);
    stateMachine_->WriteToStream(stream);
  } else if (StackStore) {
    stateMachine_->Variables->WriteToStream(stream);
  }
  if (auto* gui = dynamic_cast<IXMapSectionPart*>(GetBaseControl())) gui->WriteMapPart(stream);
  StreamWriteString(&stream, "MergeModulesEnd");

  const TXEnvironment* environment = host_ ? host_->Environment() : nullptr;
  stream.WriteValue<int32_t>(environment ? environment->ColorTableInterface().CurrTableInd() + 1 : 0);
  phdrCollection_->WriteToStream(stream);
  phdrCollection_->WriteToStream(stream);
  stream.WriteValue<int32_t>(1);
  waterFields_->WriteToStream(stream);
  StreamWriteString(&stream, "TerrainMapEnd");
}

// ---------------------------------------------------------------------------
// Reading

void TXMap::ReadSectionSize(TStream& stream, int32_t& width, int32_t& height, uint8_t& resolution) {
  width = stream.ReadValue<int32_t>();
  height = stream.ReadValue<int32_t>();
  resolution = stream.ReadValue<uint8_t>();
  stream.ReadValue<float>();
  if (width < 0 || height < 0 || width > TXTerrainData::MaxSize || height > TXTerrainData::MaxSize)
    throw EReadError(Format("Map size %d x %d is outside 0..%d", width, height, TXTerrainData::MaxSize));
  const int32_t rows = WorldCells(height, resolution), cols = WorldCells(width, resolution);
  if (rows > TXWorld::MaxSize || cols > TXWorld::MaxSize || int64_t(rows) * cols * 4 > stream.Remaining())
    throw EReadError(Format("World grid %d x %d of the map section does not fit the %d bytes left", rows, cols,
                            int32_t(std::min<int64_t>(stream.Remaining(), INT32_MAX))));
}

void TXMap::ReadFromStream(TStream& stream, bool merge) {
  if (!StreamSeekMarker(&stream, "TerrainMapBegin")) return;

  // The size and the world cells it announces are checked before anything
  // of the current map goes.
  int32_t width = 0, height = 0;
  uint8_t resolution = 0;
  ReadSectionSize(stream, width, height, resolution);
  const int32_t rows = WorldCells(height, resolution), cols = WorldCells(width, resolution);

  TChangeHold hold(host_ ? host_->Scene() : nullptr);
  TXSpacePartition* partition = GetSpacePartition();
  TXTerrain* terrain = GetTerrain();
  aiRegionManager_->AIRegions().Clear();
  if (!merge) {
    waterFields_->Clear();
    if (partition) partition->FreeChildren();
    decalManager_->ClearDecals();
    if (terrain) terrain->Clear();
    RebuildSize(width, height, spacePartitionStep_, resolution);
  }

  // The block flags follow the states. Where the states are built from the
  // ground below, that pass ends by taking them; else (or when the load
  // stops on the way) they are taken as soon as the stored states are in.
  TXAngleCollisionTagCollection* angleTags = host_ ? host_->AngleCollisionTags() : nullptr;
  const bool statesFromGround = terrain && terrain->HeightField() && angleTags && angleTags->Count() > 0;
  struct TBlocksTaken {
    TXWorld* world;
    bool pending = true;
    ~TBlocksTaken() {
      if (pending) world->UpdateBlocks();
    }
  } blocksTaken{world_.get()};

  // The cells as stored, a row at a time; in a merge the grid keeps its
  // size and takes the cells that lie in it.
  {
    std::vector<uint8_t> line(size_t(cols) * 4);
    const int32_t takenRows = std::min(rows, world_->Height()), takenCols = std::min(cols, world_->Width());
    for (int32_t row = 0; row < rows; ++row) {
      stream.ReadBuffer(line.data(), int64_t(line.size()));
      if (row >= takenRows) continue;
      const uint8_t* in = line.data();
      for (int32_t col = 0; col < takenCols; ++col, in += 4)
        world_->Cell(row, col).State =
            int32_t(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24);
    }
  }
  if (!statesFromGround) {
    world_->UpdateBlocks();
    blocksTaken.pending = false;
  }
  world_->PathResetPending = true;

  const int32_t version = stream.ReadValue<int32_t>();
  TXTrackNodeSet& nodes = world_->TrackNodes();
  if (version == 0) {
    Skip(stream, 8);
  } else if (version == 1) {
    if (nodes.Count() == 0) nodes.AddList();
    nodes.GetList(0)->ReadFromStream(stream);
    Skip(stream, 8);
  } else if (version == 2) {
    nodes.ReadFromStream(stream);
  } else if (version >= 3) {
    nodes.ReadFromStream(stream);
    Skip(stream, 4);
  }

  if (!merge && terrain) terrain->LoadFromStream(stream);
  if (statesFromGround) {
    const TXWorldGround ground = MakeWorldGround(*terrain->HeightField(), nullptr, nullptr, angleTags);
    world_->BuildStatesFromTerrain(&ground);
    blocksTaken.pending = false;
  }

  if (EnterGroup(stream, "MergeCameraBegin", "MergeCameraEnd")) {
    if (TXCameraList* cameras = GetCameraList()) {
      cameras->LoadFromStream(stream, true);
      if (TXCamera* camera = cameras->Camera()) camera->LoadFromStream(stream);
    }
    FindMarker(stream, "MergeCameraEnd");
  }

  if (!merge) {
    IXTerrainSetLibrary* library = SeasonSet ? SeasonSet->TerrainSetLibrary() : nullptr;
    if (!library && host_) library = host_->TerrainSetLibrary();
    TXSeasonSet stored;
    stored.SetTerrainSetLibrary(library);
    if (library) {
      stored.ReadFromStream(&stream);
    } else {
      Skip(stream, SeasonSetRecordSize);
    }
    if (TXSeasonSetLibrary* seasons = host_ ? host_->SeasonSetLibrary() : nullptr) {
      TXSeasonSet* set = seasons->FindSet(stored.SetName);
      if (set) {
        set->SetDefaultIndex(stored.DefaultIndex());
        SetSeasonSet(set);
      }
    }
    if (terrain) {
      if (SeasonSet) {
        terrain->SetTerrainSet(dynamic_cast<TXTerrainSet*>(SeasonSet->GetCurrentTerrainSet()));
        // The cleared terrain let its height field's season set go.
        if (TXHeightField* field = terrain->HeightField()) field->SeasonSet = SeasonSet;
      }
      if (SeasonSet && SeasonSet->TerrainSetLibrary()) SeasonSet->TerrainSetLibrary()->ClearBuiltBlocks();
      terrain->UpdateTerrain();
    }
    decalManager_->LoadFromStream(&stream);
    waterManager_->ReadFromStream(&stream);
  }

  if (EnterGroup(stream, "MergeModulesBegin", "MergeModulesEnd")) {
    if (version < 3) {
      infoStruct_->ReadBinary(stream);
    } else {
      InfoStructStore = ReadFlag(stream);
      InfoStructReset = ReadFlag(stream);
      if (InfoStructStore)
        infoStruct_->ReadBinary(stream);
      else if (InfoStructReset)
        infoStruct_->Clear();
    }
    triggerManager_->ReadFromStream(stream);
    aiRegionManager_->ReadFromStream(stream);
    cameraTrackList_->LoadFromStream(stream);
    if (auto* volumes = dynamic_cast<IXMapSectionPart*>(GetSoundVolumes())) volumes->ReadMapPart(stream);
    ambientSound_->ReadFromStream(stream);
    if (version < 3) {
      InitState = StreamReadString(&stream);
      stateMachine_->ReadFromStream(stream);
    } else {
      StateMachineStore = ReadFlag(stream);
      StackStore = ReadFlag(stream);
      StateMachineReset = ReadFlag(stream);
      if (StateMachineStore) {
        InitState = StreamReadString(&stream);
        SaveState = StreamReadString(&stream);
        LoadState = StreamReadString(&stream);
        if (version >= 4) LoadFullState = StreamReadString(&stream);
        stateMachine_->ReadFromStream(stream);
      } else if (StackStore) {
        stateMachine_->Variables->ReadFromStream(stream);
      } else if (StateMachineReset) {
        InitState.clear();
        SaveState.clear();
        LoadState.clear();
        LoadFullState.clear();
        stateMachine_->Clear();
      }
    }
    RunLoadState();
    if (auto* gui = dynamic_cast<IXMapSectionPart*>(GetBaseControl())) gui->ReadMapPart(stream);
    FindMarker(stream, "MergeModulesEnd");
  }
  hold.Release();

  // Stored as the index + 1; 0 and the lowest value, which has no index
  // below it, leave no table chosen.
  const int32_t colorTable = stream.ReadValue<int32_t>();
  if (TXEnvironment* environment = host_ ? host_->Environment() : nullptr)
    environment->ColorTableInterface().SetCurrTableInd(colorTable > 0 ? colorTable - 1 : -1);
  phdrCollection_->ReadFromStream(stream);
  stream.ReadValue<int32_t>();
  if (stream.ReadValue<int32_t>() >= 1) waterFields_->ReadFromStream(stream);
  StreamSeekMarker(&stream, "TerrainMapEnd");
}

}  // namespace engine
