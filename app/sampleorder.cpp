#include "app/sampleorder.h"

#include "movement/groups/group.h"
#include "project/players/players.h"
#include "project/project.h"

namespace engine::app {

bool OrderSampleGuard(TXProject& project, std::string& error) {
  TXPlayer* aldric = project.Players().FindPlayerByName("Aldric");
  auto* guard = aldric ? dynamic_cast<TXFormationGroup*>(aldric->Groups().FindByName("Guard")) : nullptr;
  if (!guard) {
    error = "the sample map has no group Guard of Aldric's";
    return false;
  }
  guard->DesignTime = false;
  guard->UseArrowAngle = false;
  // No formation blocks: the sample's units have no state that holds them
  // at a block until the others are there, and members that pass their
  // blocks without waiting would pull the others on past theirs.
  guard->MakeCollectingPoints = false;
  guard->SetPosition(kSampleGuardTarget);
  if (!guard->FindPath) {
    error = "the Guard finds no way to the pond";
    return false;
  }
  return true;
}

}  // namespace engine::app
