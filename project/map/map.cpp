// Sections:
//   creation and destruction
//   the render tree's parts
//   size and season
//   new map, clearing, ground refresh
//   event states, identity
// The map section of map files is in mapsection.cpp.
#include "project/map/map.h"

#include <x86intrin.h>

#include <cmath>

#include "base/files/log.h"
#include "base/files/tree.h"
#include "content/tiles/cover.h"
#include "content/tiles/seasons.h"
#include "environment/hdr.h"
#include "environment/rendertree.h"
#include "objects/gameobject.h"
#include "objects/world/world.h"
#include "project/camera/cameralist.h"
#include "project/camera/cameratracks.h"
#include "project/map/airegions.h"
#include "project/map/waterfields.h"
#include "project/roles/projectobjects.h"
#include "project/roles/soundlinks.h"
#include "script/statemachine.h"
#include "script/triggers.h"
#include "terrain/decals/decal.h"
#include "terrain/grid/terrainsets.h"
#include "terrain/heightfield/heightfieldmesh.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"

namespace engine {

namespace {

// Gives nullptr both for a null object and for one of another type, so callers of GetTerrain and
// GetCameraList need a single null check.
template <class T>
T* As(TKRTBaseSceneObject* object) {
  return dynamic_cast<T*>(object);
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and destruction

TXMap::TXMap(TXProject* project, std::unique_ptr<IXMapHost> host)
    : project_(project),
      host_(project ? std::move(host) : nullptr),
      pathThread_(CreateProjectObject<IXPathThread>("TPathDataThread")) {
  // Without a project the host is dropped, so GetRenderTree, GetSpacePartition, GetTerrain and
  // GetCameraList return nullptr. The steps that need them are then skipped, while the map's own
  // managers are still created.
  pathThread_->SetProject(project);
  NewUniqueId();
  infoStruct_ = std::make_unique<TKRTParserStruct>();
  world_ = std::make_unique<TXWorld>(4, 4);
  pathThread_->SetWorld(world_.get());
  TXSpacePartition* partition = GetSpacePartition();

  decalManager_ = std::make_unique<TXDecalManager>();
  decalManager_->Map = this;
  waterManager_ = std::make_unique<TXWaterManager>();
  waterManager_->SetMap(this);
  coverManager_ = std::make_unique<TXCoverManager>();
  if (partition) partition->WaterManager = waterManager_.get();
  waterFields_ = std::make_unique<TXWaterFields>();
  waterFields_->ParentSceneObject = partition;
  waterFields_->WaterManager = waterManager_.get();

  phdrCollection_ = std::make_unique<TXPHDRCollection>();
  if (TXRenderTree* tree = GetRenderTree()) {
    // The link runs both ways. The destructor takes the tree's side back before the collection is
    // freed.
    tree->PHDR().SetPHDRCollection(phdrCollection_.get());
    phdrCollection_->SetHDR(&tree->PHDR());
    if (TXShadowMap* shadowMap = tree->ShadowMap()) phdrCollection_->SetLightShader(&shadowMap->LightShader());
  }

  triggerManager_ = std::make_unique<TXTriggerManager>();
  // Triggers, regions and camera tracks start switched off, which is also how Clear leaves them.
  triggerManager_->Enabled = false;
  aiRegionManager_ = std::make_unique<TXAIRegionManager>();
  aiRegionManager_->Enabled = false;
  // The new manager has no regions yet, so the Reset and SetGeometry of the partition below need
  // no SectorsRebuilt.
  aiRegionManager_->SetSpacePartition(partition);
  cameraTrackList_ = std::make_unique<TXCameraTrackList>();
  cameraTrackList_->Enabled = false;
  if (IXMapHost* reader = host_.get()) {
    triggerManager_->SetDateTimeManager(reader->DateTimeManager());
    // The lambda keeps a raw host pointer. It holds because host_ is a member and the destructor
    // body resets triggerManager_ before the members go; replacing host_ earlier would leave it
    // dangling.
    triggerManager_->ProjectMode = [reader] { return reader->Mode(); };
    cameraTrackList_->DateTimeManager = reader->DateTimeManager();
  }
  if (TXCameraList* cameras = GetCameraList()) cameraTrackList_->Camera = cameras->MainCamera();

  if (partition) {
    partition->Reset();
    partition->SetGeometry(1, 1, spacePartitionStep_, spacePartitionStep_);
  }
  if (TXTerrain* terrain = GetTerrain()) {
    terrain->SetSize(1, 1);
    terrain->WaterManager = waterManager_.get();
    if (TXHeightField* field = terrain->HeightField()) {
      // Both callbacks capture this map, so the destructor has to clear them while the height
      // field is still reachable.
      field->OnCellRebuilt = [this](float x, float z) { RefreshGroundAt(x, z); };
      // A run of cells (a row of a pass over the whole grid) asks for the
      // partition once while it holds nothing, as in a load.
      field->OnCellRunRebuilt = [this](float x, float z, int32_t count) {
        const TXSpacePartition* partition = GetSpacePartition();
        if (!partition || partition->GetChildCount() == 0) return;
        // A run keeps x and steps z by one cell: x = 3, z = 5, count = 3 refreshes (3, 5), (3, 6)
        // and (3, 7).
        for (int32_t k = 0; k < count; ++k) RefreshGroundAt(x, z + float(k));
      };
      field->CoverManager = coverManager_.get();  // the cover the height field grows
    }
  }
  if (TXCameraList* cameras = GetCameraList()) cameras->SetMapSize(1, 1);
  decalManager_->SetParent(partition);

  // The debug overlays show this map's grid and regions.
  if (TXRenderTree* tree = GetRenderTree())
    for (TKRTBaseSceneObject* overlay : {tree->WorldViewer(), tree->AIRegionViewer()})
      if (auto* link = dynamic_cast<IXMapDebugOverlayLink*>(overlay)) link->BindMap(this);

  ambientSound_ = CreateProjectObject<IXAmbientSound>("TXAmbientThreadCollection");
  ambientSound_->SetProject(project);
  stateMachine_ = std::make_unique<TXStateMachine>();
}

// Hands the terrain's height field to the decal templates and the templates to the decal manager.
// A call made before the host has a decal collection changes nothing and has to be repeated once
// there is one.
void TXMap::BindResource() {
  TXDecalCollection* templates = host_ ? host_->DecalCollection() : nullptr;
  if (!templates) return;
  if (TXTerrain* terrain = GetTerrain()) templates->HeightField = terrain->HeightField();
  decalManager_->SetDecalCollection(templates);
}

// Undoes the constructor's links first in the overlays, then in the terrain, partition and render
// tree, each before the part it points to is freed. The water, cover and HDR links are cleared
// only if they still point to this map's own managers, so a link that was since set to something
// else survives.
TXMap::~TXMap() {
  if (TXRenderTree* tree = GetRenderTree())
    for (TKRTBaseSceneObject* overlay : {tree->WorldViewer(), tree->AIRegionViewer()})
      if (auto* link = dynamic_cast<IXMapDebugOverlayLink*>(overlay)) link->UnbindMap(this);
  // Goes first because it was given world_, which is freed further down.
  pathThread_.reset();
  TXSpacePartition* partition = GetSpacePartition();
  if (TXTerrain* terrain = GetTerrain()) {
    if (terrain->WaterManager == waterManager_.get()) terrain->WaterManager = nullptr;
    if (TXHeightField* field = terrain->HeightField()) {
      field->OnCellRebuilt = nullptr;
      field->OnCellRunRebuilt = nullptr;
      if (field->CoverManager == coverManager_.get()) field->CoverManager = nullptr;
    }
  }
  world_.reset();
  decalManager_.reset();
  // The fields leave the partition before the manager that draws them goes.
  waterFields_->Clear();
  if (partition && partition->WaterManager == waterManager_.get()) partition->WaterManager = nullptr;
  waterManager_.reset();
  waterFields_.reset();
  coverManager_.reset();
  if (TXRenderTree* tree = GetRenderTree())
    if (tree->PHDR().PHDRCollection() == phdrCollection_.get()) tree->PHDR().SetPHDRCollection(nullptr);
  phdrCollection_.reset();
  triggerManager_.reset();
  // The regions take their counts back from the partition's sectors as they are destroyed, so the
  // partition has to be alive here. The host, a member, is released only after this body.
  aiRegionManager_.reset();
  cameraTrackList_.reset();
  ambientSound_.reset();
  stateMachine_.reset();
  infoStruct_.reset();
}

// ---------------------------------------------------------------------------
// The render tree's parts

TXRenderTree* TXMap::GetRenderTree() const { return host_ ? host_->RenderTree() : nullptr; }
TXSpacePartition* TXMap::GetSpacePartition() const { return host_ ? host_->SpacePartition() : nullptr; }
TXTerrain* TXMap::GetTerrain() const { return host_ ? As<TXTerrain>(host_->Terrain()) : nullptr; }
TXCameraList* TXMap::GetCameraList() const { return host_ ? As<TXCameraList>(host_->CameraList()) : nullptr; }
TKRTBaseSceneObject* TXMap::GetSoundVolumes() const { return host_ ? host_->SoundVolumes() : nullptr; }
TKRTBaseSceneObject* TXMap::GetBaseControl() const { return host_ ? host_->GuiBaseControl() : nullptr; }
// The project makes its resource configuration right after the map.
TXResource* TXMap::GetResource() const { return host_ ? host_->Resource() : nullptr; }

// Names match exactly, case included. The result is nullptr for an unknown name, without a render
// tree, and also when the tree has no such part, so a caller cannot tell these apart.
TKRTBaseSceneObject* TXMap::RenderTreePart(std::string_view name) {
  TXRenderTree* tree = GetRenderTree();
  if (!tree) return nullptr;
  if (name == "Environment") return tree->Environment();
  if (name == "ShadowMap") return tree->ShadowMap();
  if (name == "HorizonRender") return tree->HorizonRender();
  if (name == "Terrain") return tree->Terrain();
  if (name == "SpacePartition") return tree->SpacePartition();
  if (name == "TracerFXRenderer") return tree->TracerFXRenderer();
  if (name == "ThorFXRenderer") return tree->ThorFXRenderer();
  if (name == "FountainFXRenderer") return tree->FountainFXRenderer();
  if (name == "FireFXRenderer") return tree->FireFXRenderer();
  if (name == "TrailFXRenderer") return tree->TrailFXRenderer();
  if (name == "AtmosphereFXRenderer") return tree->AtmosphereFXRenderer();
  if (name == "PerlinFXRenderer") return tree->PerlinFXRenderer();
  if (name == "SpriteFXRenderer") return tree->SpriteFXRenderer();
  if (name == "AnimatedSpriteFXRenderer") return tree->AnimatedSpriteFXRenderer();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Size and season

int32_t TXMap::WorldCells(int32_t cells, uint8_t resolution) {
  // The resolution counts world cells per square map cell, so its root is the factor per side. At
  // resolution 4, 64 map cells give 2 * 64 = 128; at 3, 10 give 17.3, rounded to 17. Resolution 0
  // gives an empty grid.
  return int32_t(std::lround(std::sqrt(double(resolution)) * double(cells)));
}

// Reads width_ and height_, so these must be set before the call. RebuildSize passes false, which
// leaves the terrain's size untouched.
void TXMap::SizeViews(bool terrain) {
  if (terrain)
    if (TXTerrain* t = GetTerrain()) t->SetSize(width_, height_);
  if (TXRenderTree* tree = GetRenderTree())
    for (TKRTBaseSceneObject* overlay : {tree->PatternMask(), tree->MiniMap()})
      if (auto* link = dynamic_cast<IXMapOverlayLink*>(overlay)) link->SetMapSize(width_, height_);
  if (TXCameraList* cameras = GetCameraList()) cameras->SetMapSize(width_, height_);
}

// The unnamed float is ignored: the partition step goes back to 2 whatever the caller passes. A
// different step must therefore be set with SetSpacePartitionStep after sizing.
void TXMap::SetSize(int32_t width, int32_t height, float, uint8_t resolution) {
  width_ = width;
  height_ = height;
  worldResolution_ = resolution;
  spacePartitionStep_ = 2.0f;
  // The world takes rows first, so height comes before width: a 64 by 32 map at resolution 4 asks
  // for 64 rows and 128 columns. If that size is refused, the grid falls back to 0 by 0.
  if (!world_->SetSize(WorldCells(height, resolution), WorldCells(width, resolution))) world_->SetSize(0, 0);
  if (TXSpacePartition* partition = GetSpacePartition()) {
    partition->SetGeometry(float(width), float(height), spacePartitionStep_, spacePartitionStep_);
    // Must follow SetGeometry: the regions' counts went with the old sectors, so each region
    // registers in the new ones and scans again.
    aiRegionManager_->SectorsRebuilt();
  }
  SizeViews(true);
}

// Ends with the same sizes as SetSize, but drops the old sectors and usually the old grid before
// making new ones, so that both need not be held at once. The terrain is not resized here.
void TXMap::RebuildSize(int32_t width, int32_t height, float, uint8_t resolution) {
  width_ = width;
  height_ = height;
  worldResolution_ = resolution;
  spacePartitionStep_ = 2.0f;
  TXSpacePartition* partition = GetSpacePartition();
  if (partition) partition->ClearSectors();
  // The old grid goes before the new one comes, unless it has the size
  // asked for: then it is emptied where it is.
  const int32_t rows = WorldCells(height, resolution), cols = WorldCells(width, resolution);
  if (world_->Height() != rows || world_->Width() != cols) world_->SetSize(0, 0);
  if (!world_->SetSize(rows, cols)) world_->SetSize(0, 0);
  if (partition) {
    partition->SetGeometry(float(width), float(height), spacePartitionStep_, spacePartitionStep_);
    aiRegionManager_->SectorsRebuilt();
  }
  SizeViews(false);
}

// Leaves a 1 by 1 map whose world grid is 2 by 2, as resolution 4 doubles each side. It also sets
// worldResolution_ to 4 and the partition step to 2.
void TXMap::ResetSize() { SetSize(1, 1, spacePartitionStep_, 4); }

// Resizes only the world grid; the map size, the partition and the terrain stay as they are.
void TXMap::SetWorldResolution(uint8_t value) {
  worldResolution_ = value;
  if (!world_->SetSize(WorldCells(height_, value), WorldCells(width_, value))) world_->SetSize(0, 0);
}

void TXMap::SetSpacePartitionStep(float value) {
  // An equal step returns early, which spares new sectors and a rescan of every region.
  if (value == spacePartitionStep_) return;
  spacePartitionStep_ = value;
  if (TXSpacePartition* partition = GetSpacePartition()) {
    partition->SetGeometry(float(width_), float(height_), value, value);
    aiRegionManager_->SectorsRebuilt();
  }
}

void TXMap::SetSeasonSet(TXSeasonSet* set) {
  // A set without a current terrain set is refused, and the previous season set stays in use.
  if (!set || !set->GetCurrentTerrainSet()) return;
  TXTerrain* terrain = GetTerrain();
  if (SeasonSet && terrain) {
    const auto* oldTerrainSet = dynamic_cast<const TXTerrainSet*>(SeasonSet->GetCurrentTerrainSet());
    // The old library's built blocks are dropped when another set comes in, or when the same set
    // now has a different current terrain set than the terrain uses. Setting the same set with
    // nothing changed keeps them.
    if ((set != SeasonSet || terrain->TerrainSet() != oldTerrainSet) && SeasonSet->TerrainSetLibrary())
      SeasonSet->TerrainSetLibrary()->ClearBuiltBlocks();
  }
  // Replaced only now, because the step above reaches the old library through the old set.
  SeasonSet = set;
  if (terrain) {
    terrain->SetTerrainSet(dynamic_cast<TXTerrainSet*>(set->GetCurrentTerrainSet()));
    if (TXHeightField* field = terrain->HeightField()) {
      field->SeasonSet = set;
      field->Season = int32_t(set->DefaultIndex());
    }
  }
  ApplySeason();
}

// Changes no set itself; it makes objects, minimap and decals follow the current one. Only game
// objects that are children of the partition are reached.
void TXMap::ApplySeason() {
  if (TXSpacePartition* partition = GetSpacePartition())
    for (int i = 0; i < partition->GetChildCount(); ++i)
      if (auto* object = dynamic_cast<TXGameObject*>(partition->GetChild(i))) object->ApplySeasonMaterial();
  if (TXRenderTree* tree = GetRenderTree())
    if (auto* link = dynamic_cast<IXMapOverlayLink*>(tree->MiniMap())) link->SeasonChanged();
  decalManager_->ApplySeasonToAll();
}

// ---------------------------------------------------------------------------
// New map, clearing, ground refresh

void TXMap::NewMap(int32_t width, int32_t height, uint8_t tileType) {
  NewUniqueId();
  Clear();
  // worldResolution_ is read after Clear, whose ResetSize has set it to 4. A new 64 by 64 map thus
  // gets 128 by 128 world cells, whatever the resolution was before.
  SetSize(width, height, spacePartitionStep_, worldResolution_);
  TXTerrain* terrain = GetTerrain();
  if (SeasonSet && terrain) {
    // Has to come after SetSize, since Clear has shrunk the terrain to 1 by 1. Without a season
    // set the tile type is not applied.
    terrain->FillTerrainType(tileType);
    terrain->SetTerrainSet(dynamic_cast<TXTerrainSet*>(SeasonSet->GetCurrentTerrainSet()));
    // The cleared terrain let its height field's season set go.
    if (TXHeightField* field = terrain->HeightField()) field->SeasonSet = SeasonSet;
  }
}

// Empties the managers but keeps them, with their links, for the next map. Triggers, regions and
// camera tracks end up disabled and the map 1 by 1.
void TXMap::Clear() {
  // The regions go before the partition makes new sectors, so that they
  // take their counts back from the sectors they were counted in.
  aiRegionManager_->AIRegions().Clear();
  aiRegionManager_->Enabled = false;
  if (TXRenderTree* tree = GetRenderTree()) {
    waterFields_->Clear();
    decalManager_->ClearDecals();
    waterManager_->ResetToDefault();
    tree->ResetForMap();
  }
  triggerManager_->Clear();
  triggerManager_->Enabled = false;
  cameraTrackList_->ClearTracks();
  cameraTrackList_->Enabled = false;
  ambientSound_->Clear();
  if (auto* volumes = dynamic_cast<IXSoundVolumesLink*>(GetSoundVolumes())) volumes->ClearVolumes();
  // The state names and the machine go together, since the names refer to its states. With the
  // flag off both survive, so a caller can keep the map's scripts across a Clear.
  if (StateMachineReset) {
    InitState.clear();
    SaveState.clear();
    LoadState.clear();
    LoadFullState.clear();
    stateMachine_->Clear();
  }
  if (InfoStructReset) infoStruct_->Clear();
  // Comes last, when the regions are already gone, so its SectorsRebuilt has none to register.
  ResetSize();
}

// Brings what stands in the sector at (x, z) in line with changed ground. It works on the whole
// sector, not the one cell: at step 2, neighbouring cells of a run can share a sector, and its
// objects are then placed again for each.
void TXMap::RefreshGroundAt(float x, float z) {
  TXSpacePartition* partition = GetSpacePartition();
  // The terrain reports every cell of a load: on a partition that holds
  // nothing yet, no sector needs looking up.
  if (!partition || partition->GetChildCount() == 0) return;
  TXSpaceSector* sector = partition->SectorAt(x, z);
  if (!sector) return;
  for (int32_t i = 0; i < sector->Count(); ++i) {
    TKRTBaseSceneObject* child = sector->Child(i)->Child();
    if (auto* object = dynamic_cast<TXGameObject*>(child)) {
      // Objects without an automatic offset keep their position here.
      if (object->UsesAutoOffset()) {
        object->PlacedThisFrame = false;
        object->PlaceOnGround(true);
      }
    } else if (auto* water = dynamic_cast<TXWaterProxy*>(child)) {
      water->RayCastIntersected = false;
    } else if (auto* decal = dynamic_cast<TXDecal*>(child)) {
      // Decals are only marked here, so many changed cells in a row cost no more than setting the
      // marks.
      decal->MarkTransformationChanged();
      decal->MarkStructureChanged();
    }
  }
}

// ---------------------------------------------------------------------------
// Event states, identity

void TXMap::RunEventState(const std::string& name) {
  // An event is optional: an empty name or one the machine lacks does nothing and leaves the
  // current state selected. Otherwise the named state stays selected after it has run.
  if (name.empty() || stateMachine_->IndexOfState(name) < 0) return;
  stateMachine_->SelectStateByName(name);
  stateMachine_->ExecuteCurrentState();
}

void TXMap::RunInitState() { RunEventState(InitState); }
void TXMap::RunSaveState() { RunEventState(SaveState); }
void TXMap::RunLoadState() { RunEventState(LoadState); }
void TXMap::RunLoadFullState() { RunEventState(LoadFullState); }

// Built from the processor's time-stamp counter, so a count of 123456 gives UID123456. A 64-bit
// count has at most 20 digits, so the name stays within 23 characters and the cut at 32 is only an
// upper bound.
void TXMap::NewUniqueId() { UniqueId = ("UID" + std::to_string(__rdtsc())).substr(0, 32); }

}  // namespace engine
