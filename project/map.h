// The container of the one map a running project has loaded, generated or
// is editing. So far it owns the per-map managers the project drives (the
// water types, the terrain cover, the triggers, AI regions and camera
// tracks that follow the frame clock, the ambient sound, the world's path
// thread) and the map's state machine with the names of its event states
// and how it is stored, and keeps the map's size and season set; loading
// and saving come later.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/classes.h"

namespace engine {

class IXAmbientSound;
class IXPathThread;
class TXAIRegionManager;
class TXCameraTrackList;
class TXCoverManager;
class TXProject;
class TXSeasonSet;
class TXStateMachine;
class TXTriggerManager;
class TXWaterManager;
class TStream;

class TXMap : public TComponent {
 public:
  ENGINE_CLASS(TXMap)
  // 1 x 1 cells; the triggers, AI regions and camera tracks disabled, the
  // triggers on the project's game clock; the ambient sound ("TXAmbient-
  // ThreadCollection") and the path thread ("TPathDataThread") created by
  // class name.
  explicit TXMap(TXProject* project);
  // The path thread, water manager, cover manager, triggers, AI regions,
  // camera tracks, ambient sound, state machine.
  ~TXMap() override;

  TXProject* Project() const { return project_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  TXWaterManager& WaterManager() const { return *waterManager_; }
  TXCoverManager& CoverManager() const { return *coverManager_; }
  TXTriggerManager& TriggerManager() const { return *triggerManager_; }
  TXAIRegionManager& AIRegionManager() const { return *aiRegionManager_; }
  TXCameraTrackList& CameraTrackList() const { return *cameraTrackList_; }
  IXAmbientSound& AmbientSound() const { return *ambientSound_; }
  IXPathThread& PathThread() const { return *pathThread_; }
  TXStateMachine& StateMachine() const { return *stateMachine_; }

  // Empties what the map holds so far: the water manager back on its
  // default type and the render tree's map content reset; triggers cleared;
  // triggers, AI regions and camera tracks disabled; with StateMachineReset
  // the four event state names emptied and the state machine cleared.
  void Clear();
  // Selects the state named InitState and runs it through the record
  // manager's gate; nothing when unnamed or unknown.
  void RunInitState();

  // The map's identity: "UID" and the processor's time-stamp counter, at
  // most 32 characters; a fresh one at creation.
  std::string UniqueId;
  void NewUniqueId();
  // The map section of map, save and replay files, "TerrainMapBegin" to
  // "TerrainMapEnd". So far only the two markers are written, and the
  // reader passes over the section to its end marker.
  void WriteToStream(TStream& stream);
  void ReadFromStream(TStream& stream, bool merge);
  // The names of the map's event states; empty at creation.
  std::string InitState, SaveState, LoadState, LoadFullState;
  // Whether the state machine and its variables are saved with the map and
  // reset when it is cleared, and the same of the information tree.
  bool StateMachineStore = true, StackStore = true, StateMachineReset = true;
  bool InfoStructStore = true, InfoStructReset = true;
  // The current season set: an entry of the resource's season-set library
  // (not owned); nullptr at creation.
  TXSeasonSet* SeasonSet = nullptr;
  // Indices into the resource's progress-bar collection of the bars shown
  // while loading and while saving.
  int32_t PBarActiveLoadIndex = 0, PBarActiveSaveIndex = 0;

 private:
  TXProject* project_;  // the owner; not owned
  int32_t width_ = 1, height_ = 1;
  std::unique_ptr<IXPathThread> pathThread_;
  std::unique_ptr<TXWaterManager> waterManager_;
  std::unique_ptr<TXCoverManager> coverManager_;
  std::unique_ptr<TXTriggerManager> triggerManager_;
  std::unique_ptr<TXAIRegionManager> aiRegionManager_;
  std::unique_ptr<TXCameraTrackList> cameraTrackList_;
  std::unique_ptr<IXAmbientSound> ambientSound_;
  std::unique_ptr<TXStateMachine> stateMachine_;
};

}  // namespace engine
