// The players of the running map. So far the component the project drives:
// the frame clock advances it while the project edits or runs a map; the
// players themselves come later.
#pragma once

#include "base/updateable.h"

namespace engine {

class TXProject;

class TXPlayers : public TKRTCadenceAbleComponent {
 public:
  ENGINE_CLASS(TXPlayers)
  using TKRTCadenceAbleComponent::TKRTCadenceAbleComponent;

  TXProject* Project() const { return project_; }
  void SetProject(TXProject* project) { project_ = project; }
  int32_t Count() const { return 0; }

 private:
  TXProject* project_ = nullptr;  // the owner; not owned
};

}  // namespace engine
