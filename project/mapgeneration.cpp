// Map generation: a request the scripts leave for the next frame (or the
// main window's first paint) replaces the whole map by a new one that the
// map generator makes from the request's parameters. The same parameters
// give the same map on every machine.
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "content/races.h"
#include "content/tiles/seasons.h"
#include "environment/rendertree.h"
#include "project/managers/editmanager.h"
#include "project/managers/gamemanager.h"
#include "project/map/airegions.h"
#include "project/map/map.h"
#include "project/mapfiles_internal.h"
#include "project/players/players.h"
#include "project/players/scenarios.h"
#include "project/resource.h"
#include "project/roles/projectlinks.h"
#include "scene/tree/scene.h"
#include "script/statemachine.h"
#include "script/triggers.h"
#include "terrain/borders/terrainborders.h"
#include "terrain/space/spacepartition.h"
#include "terrain/terrain.h"
#include "terrain/water/water.h"

namespace engine {

void TXProject::GenerateNeededMap() {
  if (!NeededGenMap) return;
  // The request's season set is selected before the map reads it.
  TXSeasonSetLibrary& seasons = resource_->SeasonSetLibrary();
  seasons.SetDefaultIndex(NeededGenSeasonSetLibInd);
  map_->SeasonSet = seasons.GetCurrentSeasonSet();
  if (map_->SeasonSet) map_->SeasonSet->SetDefaultIndex(TXSeasonType(NeededGenSeasonInd));
  GenerateMap(NeededGenMapFile, NeededGenZone, NeededGenPreset, NeededGenWidth, NeededGenHeight, NeededGenNumCells,
              NeededGenRandKey, map_->SeasonSet, NeededGenWaterInd, NeededGenMapInfoFile, NeededGenTrigFile,
              NeededGenSndVolFile, NeededGenAmbSndFile, NeededGenInitMachineFile, NeededGenInitMachineState,
              NeededGenGuiFile, NeededGenGuiState, NeededGenLightName, NeededGenCastleTypeName, NeededGenBorder,
              NeededGenPostGenerationState);
}

void TXProject::GenerateMap(const std::string& mapFile, const std::string& zone, const std::string& preset,
                            int32_t width, int32_t height, int32_t numCells, int64_t randKey, TXSeasonSet* seasonSet,
                            int32_t waterIndex, const std::string& mapInfoFile, const std::string& triggerFile,
                            const std::string& soundVolumeFile, const std::string& ambientSoundFile,
                            const std::string& initMachineFile, const std::string& initMachineState,
                            const std::string& guiFile, const std::string& guiState, const std::string& lightName,
                            const std::string& castleTypeName, bool border, const std::string& postGenerationState) {
  if (mapJobDepth_ > 0) {
    LogError("A map generation is refused while another load or generation runs");
    return;
  }
  // Requests come from scripts and peers: sizes the generator cannot take
  // are refused before anything of the current map changes.
  if (const std::string why = mapGen_->CheckRequest(width, height, border, numCells); !why.empty()) {
    LogError("A map generation is refused: " + why);
    NeededGenMap = false;
    return;
  }
  TMapJob job(*this);

  // 1.
  FlushPathJobs();
  const TXProjectMode mode = mode_;
  auto* gui = LinkOf<IXGuiRootLink>(GuiBaseControl());
  if (mode == TXProjectMode::pmRun && gui) gui->RunDestroyGUIState();
  mode_ = TXProjectMode::pmNone;
  bool progressShown = false;

  try {
    // 2.
    resource_->PFXCollection().DropLiveTracers();
    gameMapType_ = TXGameMapType::gmtOriginal;
    if (auto* viewer = LinkOf<IXGroupDataViewerLink>(RenderTree().GroupDataViewer())) viewer->ClearAll();
    map_->AIRegionManager().AIRegions().Clear();
    gameManager_->SetPlayer(nullptr);
    editManager_->Reset();

    // 3.
    IXPathThread& thread = map_->PathThread();
    thread.Suspend();
    players_->ClearPlayers();
    thread.Resume();

    // 5. (The races' actors are loaded again as the new map's objects ask.)
    map_->SeasonSet = seasonSet;
    if (auto* terrain = dynamic_cast<TXTerrain*>(Terrain()); terrain && terrain->Borders) {
      terrain->Borders->SetEnabled(border);
      terrain->Borders->SetVisible(border);
    }
    map_->NewMap(width, height, 0);

    // 6.
    ShowProgress(kLoadProgressWeights, map_->PBarActiveLoadIndex);
    progressShown = true;

    // 7 - 9.
    MapName.clear();
    MapDescription.clear();
    NeededMap = false;
    NeededMapFileName.clear();
    wallConstructor_->ClearCastles();
    FileGameMapVersion = MapFileVersionText();
    recordManager_->Reset();
    mapGen_->InitTables();
    recordManager_->Reset();
    FileNameGameMap = mapFile;

    // 10.
    if (TXSpacePartition* space = SpacePartition()) space->ClearUniqueIds();
    FreeMapResources();

    // 11.
    mapGen_->SetProgressEvent([this](int32_t percent) { SetProgress(0, percent); });
    mapGen_->SelectZone(zone);
    mapGen_->SelectPreset(preset);
    if (mapGen_->CellCount() != numCells) mapGen_->SetCellCount(numCells);
    mapGen_->SetCastleTypeName(castleTypeName);
    mapGen_->SetRandomKey(randKey);
    mapGen_->AssignCellTerrainTypes();
    mapGen_->Generate(lightName, false);
    mapGen_->SetProgressEvent(nullptr);

    // 12.
    if (TXPlayer* player = players_->FindPlayerByName(mapGen_->PlayerName());
        player && !mapGen_->PlayerName().empty()) {
      player->ControlMode = TXControlMode::cmNone;
      player->SetPlayerRace(resource_->Races().FindRace(mapGen_->RaceName()));
    }

    // 13.
    map_->WaterManager().SetCurrentWaterIndex(waterIndex);

    // 14. Files that are named and exist.
    auto exists = [](const std::string& name) { return !name.empty() && FileStreamExists(name); };
    if (exists(mapInfoFile)) {
      TKRTParserEx info;
      if (info.LoadFromFile(mapInfoFile) && info.SectionCount() > 0)
        map_->InfoStruct().MergeTree(info.GetSection(0), true);
    }
    if (exists(triggerFile)) map_->TriggerManager().LoadFromBinFile(triggerFile);
    // The sound files' names are taken only inside the game folder.
    BindSoundVolumesLibrary(*this);
    if (auto* volumes = dynamic_cast<IXFileLoadLink*>(SoundVolumes()); volumes && exists(soundVolumeFile))
      volumes->LoadFromFile(soundVolumeFile);
    if (auto* ambient = dynamic_cast<IXFileLoadLink*>(&map_->AmbientSound()); ambient && exists(ambientSoundFile))
      ambient->LoadFromFile(ambientSoundFile);
    if (exists(initMachineFile)) map_->StateMachine().LoadFromFile(initMachineFile);
    map_->InitState = initMachineState;
    if (auto* loader = LinkOf<IXFileLoadLink>(GuiBaseControl()); loader && exists(guiFile))
      loader->LoadFromFile(guiFile);

    // 15.
    CompileMapStateMachines();

    // 16.
    if (!postGenerationState.empty()) map_->StateMachine().ExecuteStateByName(postGenerationState);
    if (!guiState.empty() && gui) gui->RunStateByName(guiState);

    // 17.
    BuildMapGeometry();
    SetModeHoldingScene(mode);

    // 18.
    CloseMapJob();
    recordManager_->RestoreProcessing();
    NeededGenMap = false;
    if (mode_ == TXProjectMode::pmRun && gui) gui->RunUpdateGUIState();
    if (TXSpacePartition* space = SpacePartition()) space->PrepareSpaceChildren();
    HideProgress();
  } catch (...) {
    // The request goes (it would fail again at every frame), the bar goes
    // and the mode comes back; then the frame clock hears of it.
    NeededGenMap = false;
    if (progressShown) HideProgress();
    mapGen_->SetProgressEvent(nullptr);
    if (mode_ != mode) mode_ = mode;
    throw;
  }
}

}  // namespace engine
