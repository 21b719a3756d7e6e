// The container of the one map a running project has loaded, generated or
// is editing. So far it owns the per-map managers the project drives (the
// triggers, AI regions and camera tracks that follow the frame clock, the
// ambient sound, the world's path thread) and the map's state machine with
// its init state, and keeps the map's size; loading and saving come later.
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
class TXProject;
class TXStateMachine;
class TXTriggerManager;

class TXMap : public TComponent {
 public:
  ENGINE_CLASS(TXMap)
  // 1 x 1 cells; the triggers, AI regions and camera tracks disabled, the
  // triggers on the project's game clock; the ambient sound ("TXAmbient-
  // ThreadCollection") and the path thread ("TPathDataThread") created by
  // class name.
  explicit TXMap(TXProject* project);
  // The path thread, triggers, AI regions, camera tracks, ambient sound,
  // state machine.
  ~TXMap() override;

  TXProject* Project() const { return project_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

  TXTriggerManager& TriggerManager() const { return *triggerManager_; }
  TXAIRegionManager& AIRegionManager() const { return *aiRegionManager_; }
  TXCameraTrackList& CameraTrackList() const { return *cameraTrackList_; }
  IXAmbientSound& AmbientSound() const { return *ambientSound_; }
  IXPathThread& PathThread() const { return *pathThread_; }
  TXStateMachine& StateMachine() const { return *stateMachine_; }

  // Selects the state named InitState and runs it through the record
  // manager's gate; nothing when unnamed or unknown.
  void RunInitState();
  std::string InitState;

 private:
  TXProject* project_;  // the owner; not owned
  int32_t width_ = 1, height_ = 1;
  std::unique_ptr<IXPathThread> pathThread_;
  std::unique_ptr<TXTriggerManager> triggerManager_;
  std::unique_ptr<TXAIRegionManager> aiRegionManager_;
  std::unique_ptr<TXCameraTrackList> cameraTrackList_;
  std::unique_ptr<IXAmbientSound> ambientSound_;
  std::unique_ptr<TXStateMachine> stateMachine_;
};

}  // namespace engine
