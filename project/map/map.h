// The container of the one map a running project has loaded, generated or
// is editing. The project makes one at its start and reuses it for every
// map: loading, generating and clearing refill the same object.
//
// The map owns the per-map managers (the world cell grid, decals, water
// types and water fields, terrain cover, HDR settings, triggers, AI regions
// and camera tracks that follow the frame clock, the ambient sound, the
// world's path thread), the map's state machine with the names of its event
// states and how it is stored, and a free information tree; it keeps the
// map's size and season set, and writes and reads the map's section of map,
// saved-game and replay files. The scene objects that draw the map
// (terrain, space partition, cameras, sound volumes, GUI root) belong to
// the project's render tree: the map reaches them through the project at
// call time, by the host the project gives it (IXMapHost).
//
// Sections: IXMapHost | TXMap (creation, owned objects, the render tree's parts, size
// and season, clearing, event states, identity, the map section in
// mapsection.cpp)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/water/water.h"

namespace engine {

class IXAmbientSound;
class IXPathThread;
class TKRTBaseSceneObject;
class TKRTParserStruct;
class TKRTScene;
class TXAIRegionManager;
class TXAngleCollisionTagCollection;
class TXCameraList;
class TXCameraTrackList;
class TXCoverManager;
class TXDateTimeManager;
class TXDecalCollection;
class TXEnvironment;
class TXPHDRCollection;
class TXProject;
class TXRenderTree;
class TXResource;
class TXSeasonSet;
class TXSeasonSetLibrary;
class TXSpacePartition;
class TXStateMachine;
class TXTerrain;
class TXTerrainSetLibrary;
class TXTriggerManager;
class TXWaterFields;
class TXWorld;
class TStream;

// ---------------------------------------------------------------------------
// IXMapHost

// What the map reads of its project, at call time: the render tree and the
// scene objects in its slots, the clocks and the libraries of the resource
// configuration. Each is nullptr when the project has none at the time.
class IXMapHost {
 public:
  virtual ~IXMapHost() = default;
  virtual TXRenderTree* RenderTree() const = 0;
  virtual TKRTScene* Scene() const = 0;
  virtual TXSpacePartition* SpacePartition() const = 0;
  virtual TKRTBaseSceneObject* Terrain() const = 0;
  virtual TKRTBaseSceneObject* CameraList() const = 0;
  virtual TKRTBaseSceneObject* SoundVolumes() const = 0;
  virtual TKRTBaseSceneObject* GuiBaseControl() const = 0;
  virtual TXEnvironment* Environment() const = 0;
  virtual TXDateTimeManager* DateTimeManager() const = 0;
  virtual TXProjectMode Mode() const = 0;
  // The resource configuration and the libraries of it the map reads.
  virtual TXResource* Resource() const = 0;
  virtual TXDecalCollection* DecalCollection() const = 0;
  virtual TXAngleCollisionTagCollection* AngleCollisionTags() const = 0;
  virtual TXTerrainSetLibrary* TerrainSetLibrary() const = 0;
  virtual TXSeasonSetLibrary* SeasonSetLibrary() const = 0;
};

// ---------------------------------------------------------------------------
// TXMap

class TXMap : public TComponent, public IXDecalMap, public IXWaterMap {
 public:
  ENGINE_CLASS(TXMap)
  // --- Creation
  // A fresh UniqueId; 1 x 1 cells, WorldResolution 4, step 2.0 (a 4 x 4
  // world at first); the managers made and bound to the render tree's
  // parts; the triggers, AI regions and camera tracks on the project's
  // frame clock and game clock, disabled; the space partition reset to
  // 1 x 1 and the terrain to 1 x 1 without a terrain set. The ambient sound
  // ("TXAmbientThreadCollection") and the path thread ("TPathDataThread")
  // are made by class name. project may be nullptr (a map on its own);
  // host reads the project for the map (owned).
  TXMap(TXProject* project, std::unique_ptr<IXMapHost> host);
  // The world, decal manager, water manager, water fields, cover manager,
  // HDR collection, triggers, AI regions, camera tracks, ambient sound,
  // state machine and information tree, in this order; the path thread
  // first.
  ~TXMap() override;
  // The project made its resource configuration after the map: the decal
  // manager takes its decal templates, which take the terrain's height
  // field.
  void BindResource();

  // --- Owned objects
  TXProject* Project() const { return project_; }
  TXWorld& World() const { return *world_; }
  TXDecalManager& DecalManager() const { return *decalManager_; }
  TXWaterManager& WaterManager() const { return *waterManager_; }
  TXWaterFields& WaterFields() const { return *waterFields_; }
  TXCoverManager& CoverManager() const { return *coverManager_; }
  TXPHDRCollection& PHDRCollection() const { return *phdrCollection_; }
  TXTriggerManager& TriggerManager() const { return *triggerManager_; }
  TXAIRegionManager& AIRegionManager() const { return *aiRegionManager_; }
  TXCameraTrackList& CameraTrackList() const { return *cameraTrackList_; }
  IXAmbientSound& AmbientSound() const { return *ambientSound_; }
  IXPathThread& PathThread() const { return *pathThread_; }
  TXStateMachine& StateMachine() const { return *stateMachine_; }
  // A free information tree that scripts fill.
  TKRTParserStruct& InfoStruct() const { return *infoStruct_; }

  // --- The render tree's parts, read through the project at call time
  // (nullptr without a project or when the slot is empty)
  TXRenderTree* GetRenderTree() const;
  TXSpacePartition* GetSpacePartition() const;
  TXTerrain* GetTerrain() const;
  TXCameraList* GetCameraList() const;
  TKRTBaseSceneObject* GetSoundVolumes() const;
  TKRTBaseSceneObject* GetBaseControl() const;
  TXResource* GetResource() const;

  // --- Size and season
  // Cells: columns along x, rows along z.
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetWidth(int32_t value) { SetSize(value, height_, spacePartitionStep_, worldResolution_); }
  void SetHeight(int32_t value) { SetSize(width_, value, spacePartitionStep_, worldResolution_); }
  // World cells per terrain cell: the world grid has round(sqrt(it) x
  // Height) rows and round(sqrt(it) x Width) columns. Setting resizes the
  // world grid only.
  uint8_t WorldResolution() const { return worldResolution_; }
  void SetWorldResolution(uint8_t value);
  // The space partition's sector step; a different value re-grids the
  // partition.
  float SpacePartitionStep() const { return spacePartitionStep_; }
  void SetSpacePartitionStep(float value);
  // Stores the size and resolution; the step becomes 2.0 whatever is
  // passed. Then the world grid, the space partition's geometry, the
  // terrain, the pattern mask, the camera list's bounds and the minimap
  // take the size.
  void SetSize(int32_t width, int32_t height, float step, uint8_t resolution);
  // The load path's variant: the partition's sectors freed and the world
  // rebuilt from 0 x 0; the terrain is left to its own stream part.
  void RebuildSize(int32_t width, int32_t height, float step, uint8_t resolution);
  // SetSize (1, 1, SpacePartitionStep, 4).
  void ResetSize();
  // The world grid's size for a map size and resolution.
  static int32_t WorldCells(int32_t cells, uint8_t resolution);

  // The current season set: an entry of the resource's season-set library
  // (not owned); nullptr at creation.
  TXSeasonSet* SeasonSet = nullptr;
  // Refuses a set without a terrain set for its current season. Otherwise
  // the cliff blocks built for the old set go when the set or its terrain
  // set changes, the terrain and height field take the season's terrain set
  // and season, then ApplySeason.
  void SetSeasonSet(TXSeasonSet* set);
  // Every game object of the space partition and every live decal re-picks
  // its season material; the minimap is told.
  void ApplySeason();

  // A fresh UniqueId, Clear, the size; with a season set and a terrain the
  // terrain is filled with the tile type and wears the season's terrain set.
  void NewMap(int32_t width, int32_t height, uint8_t tileType);
  // Empties the map: with a project the water fields, decals, water type
  // and the render tree's map content; always triggers, AI regions, camera
  // tracks (all disabled) and ambient sound; the state machine and its
  // names with StateMachineReset, the information tree with
  // InfoStructReset; then ResetSize.
  void Clear();

  // The height field rebuilt the cell at world point (x, z): the game
  // objects that keep to the ground in that sector are placed again, water
  // proxies sample their ground anew and decals drape anew.
  void RefreshGroundAt(float x, float z);

  // --- Event states: each selects the state named so and runs it through
  // the record manager's gate; nothing when unnamed or unknown.
  void RunInitState();
  void RunSaveState();
  void RunLoadState();
  void RunLoadFullState();
  // The names of the map's event states; empty at creation.
  std::string InitState, SaveState, LoadState, LoadFullState;
  // Whether the state machine and its variables are saved with the map and
  // reset when it is cleared, and the same of the information tree.
  bool StateMachineStore = true, StackStore = true, StateMachineReset = true;
  bool InfoStructStore = true, InfoStructReset = true;
  // Indices into the resource's progress-bar collection of the bars shown
  // while loading and while saving.
  int32_t PBarActiveLoadIndex = 0, PBarActiveSaveIndex = 0;

  // --- Identity: "UID" and the processor's time-stamp counter, at most
  // 32 characters; a fresh one at creation.
  std::string UniqueId;
  void NewUniqueId();

  // --- The map section of map, save and replay files, "TerrainMapBegin"
  // to "TerrainMapEnd" (mapsection.cpp). Writing runs the save state first.
  void WriteToStream(TStream& stream);
  // merge: keep the current terrain, size, season, decals and water type
  // and take the rest. A section without its begin marker changes nothing.
  // A damaged section raises EReadError; what was read until then stays.
  void ReadFromStream(TStream& stream, bool merge);
  // The size fields that follow "TerrainMapBegin" (the stream stands just
  // after the marker and is left after them): width and height within the
  // terrain's bounds, and the world grid they announce within the bytes
  // left. Raises EReadError otherwise. A load checks them before anything
  // of the running map goes.
  static void ReadSectionSize(TStream& stream, int32_t& width, int32_t& height, uint8_t& resolution);

  // --- IXDecalMap, IXWaterMap
  const TXSeasonSet* CurrentSeasonSet() const override { return SeasonSet; }
  TKRTBaseSceneObject* RenderTreePart(std::string_view name) override;

 private:
  void RunEventState(const std::string& name);
  // Terrain, pattern mask, camera bounds and minimap take the size.
  void SizeViews(bool terrain);

  TXProject* project_;               // the owner; not owned
  std::unique_ptr<IXMapHost> host_;  // owned: reads project_; nullptr without one
  int32_t width_ = 1, height_ = 1;
  uint8_t worldResolution_ = 4;
  float spacePartitionStep_ = 2.0f;
  std::unique_ptr<IXPathThread> pathThread_;
  std::unique_ptr<TXWorld> world_;
  std::unique_ptr<TXDecalManager> decalManager_;
  std::unique_ptr<TXWaterManager> waterManager_;
  std::unique_ptr<TXWaterFields> waterFields_;
  std::unique_ptr<TXCoverManager> coverManager_;
  std::unique_ptr<TXPHDRCollection> phdrCollection_;
  std::unique_ptr<TXTriggerManager> triggerManager_;
  std::unique_ptr<TXAIRegionManager> aiRegionManager_;
  std::unique_ptr<TXCameraTrackList> cameraTrackList_;
  std::unique_ptr<IXAmbientSound> ambientSound_;
  std::unique_ptr<TXStateMachine> stateMachine_;
  std::unique_ptr<TKRTParserStruct> infoStruct_;
};

// The map section's parts of the render tree's sound volumes ("TXSoundVolumes")
// and GUI root ("TXBaseControl"): an object without this role has none.
class IXMapSectionPart {
 public:
  virtual ~IXMapSectionPart() = default;
  virtual void WriteMapPart(TStream& stream) = 0;
  virtual void ReadMapPart(TStream& stream) = 0;
};

// What the map asks of the GUI's overlays that show the whole map (the
// minimap "TXMiniMap" and the pattern mask "TXPatternMask"): the map's
// size, and that the season changed.
class IXMapOverlayLink {
 public:
  virtual ~IXMapOverlayLink() = default;
  virtual void SetMapSize(int32_t width, int32_t height) = 0;
  virtual void SeasonChanged() {}
};

// What the map gives the render tree's debug overlays ("TXWorldViewer",
// "TXAIRegionViewer") when it is made: the world viewer takes its cell grid
// and the map, the AI-region viewer its AI regions. When the map goes they
// let go of what they took from it.
class IXMapDebugOverlayLink {
 public:
  virtual ~IXMapDebugOverlayLink() = default;
  virtual void BindMap(TXMap* map) = 0;
  virtual void UnbindMap(TXMap* map) = 0;
};

}  // namespace engine
