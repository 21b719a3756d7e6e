#include "project/map.h"

#include "project/airegions.h"
#include "project/cameratracks.h"
#include "project/project.h"
#include "project/projectobjects.h"
#include "script/statemachine.h"
#include "script/triggers.h"

namespace engine {

TXMap::TXMap(TXProject* project)
    : project_(project),
      pathThread_(CreateProjectObject<IXPathThread>("TPathDataThread")),
      triggerManager_(std::make_unique<TXTriggerManager>()),
      aiRegionManager_(std::make_unique<TXAIRegionManager>()),
      cameraTrackList_(std::make_unique<TXCameraTrackList>()),
      ambientSound_(CreateProjectObject<IXAmbientSound>("TXAmbientThreadCollection")),
      stateMachine_(std::make_unique<TXStateMachine>()) {
  pathThread_->SetProject(project);
  if (project) {
    triggerManager_->SetDateTimeManager(project->DateTimeManager());
    triggerManager_->ProjectMode = [project] { return project->Mode(); };
  }
  ambientSound_->SetProject(project);
}

TXMap::~TXMap() {
  pathThread_.reset();
  triggerManager_.reset();
  aiRegionManager_.reset();
  cameraTrackList_.reset();
  ambientSound_.reset();
  stateMachine_.reset();
}

void TXMap::RunInitState() {
  if (InitState.empty() || stateMachine_->IndexOfState(InitState) < 0) return;
  stateMachine_->SelectStateByName(InitState);
  stateMachine_->ExecuteCurrentState();
}

}  // namespace engine
