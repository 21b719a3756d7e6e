/*
 * Builds, resets and tears down the managers that belong to one map, and wires them to the project
 * that owns it. The constructor hands the project to the path thread, the ambient sound and the
 * triggers; Clear returns the content to its starting state without replacing the manager objects.
 * RunInitState starts the map's own script state by name, so the state machine must be filled
 * before it is called.
 */
#include "project/map.h"

#include <x86intrin.h>

#include "base/classes.h"
#include "base/generalhelpers.h"
#include "content/cover.h"
#include "environment/rendertree.h"
#include "project/airegions.h"
#include "project/cameratracks.h"
#include "project/project.h"
#include "project/projectobjects.h"
#include "script/statemachine.h"
#include "script/triggers.h"
#include "terrain/water.h"

namespace engine {

TXMap::TXMap(TXProject* project)
    : project_(project),
      pathThread_(CreateProjectObject<IXPathThread>("TPathDataThread")),
      waterManager_(std::make_unique<TXWaterManager>()),
      coverManager_(std::make_unique<TXCoverManager>()),
      triggerManager_(std::make_unique<TXTriggerManager>()),
      aiRegionManager_(std::make_unique<TXAIRegionManager>()),
      cameraTrackList_(std::make_unique<TXCameraTrackList>()),
      ambientSound_(CreateProjectObject<IXAmbientSound>("TXAmbientThreadCollection")),
      stateMachine_(std::make_unique<TXStateMachine>()) {
  pathThread_->SetProject(project);
  if (project) {
    triggerManager_->SetDateTimeManager(project->DateTimeManager());
    // The lambda keeps the raw project pointer, so the project must outlive every call of
    // ProjectMode.
    triggerManager_->ProjectMode = [project] { return project->Mode(); };
  }
  ambientSound_->SetProject(project);
  NewUniqueId();
}

TXMap::~TXMap() {
  // The explicit resets fix the order, path thread first; left to the compiler, the members would
  // go in reverse order of declaration.
  pathThread_.reset();
  waterManager_.reset();
  coverManager_.reset();
  triggerManager_.reset();
  aiRegionManager_.reset();
  cameraTrackList_.reset();
  ambientSound_.reset();
  stateMachine_.reset();
}

void TXMap::Clear() {
  if (project_) {
    waterManager_->ResetToDefault();
    project_->RenderTree().ResetForMap();
  }
  triggerManager_->Clear();
  triggerManager_->Enabled = false;
  aiRegionManager_->Enabled = false;
  cameraTrackList_->Enabled = false;
  if (StateMachineReset) {
    InitState.clear();
    SaveState.clear();
    LoadState.clear();
    LoadFullState.clear();
    stateMachine_->Clear();
  }
}

void TXMap::RunInitState() {
  if (InitState.empty() || stateMachine_->IndexOfState(InitState) < 0) return;
  stateMachine_->SelectStateByName(InitState);
  stateMachine_->ExecuteCurrentState();
}

// A 64-bit counter has at most 20 digits, so the text is at most 23 characters and the cut at 32
// leaves it whole.
void TXMap::NewUniqueId() { UniqueId = ("UID" + std::to_string(__rdtsc())).substr(0, 32); }

void TXMap::WriteToStream(TStream& stream) {
  StreamWriteString(&stream, "TerrainMapBegin");
  StreamWriteString(&stream, "TerrainMapEnd");
}

void TXMap::ReadFromStream(TStream& stream, bool merge) {
  (void)merge;
  StreamSeekMarker(&stream, "TerrainMapEnd");
}

}  // namespace engine
