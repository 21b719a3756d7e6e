// The players of the running map. So far the component the project drives:
// the frame clock advances it while the project edits or runs a map; and
// the lookups the camera makes to find a marked game object again by name.
// The players themselves come later.
#pragma once

#include <string>

#include "base/updateable.h"

namespace engine {

class TKRTBaseSceneObject;
class TXProject;

// A player of the map. So far only what the camera asks of one.
class TXPlayer : public TObject {
 public:
  ENGINE_CLASS(TXPlayer)
  // Its game object of that custom name; none so far.
  TKRTBaseSceneObject* FindGameObjectByName(const std::string& name) const {
    (void)name;
    return nullptr;
  }
};

class TXPlayers : public TKRTCadenceAbleComponent {
 public:
  ENGINE_CLASS(TXPlayers)
  using TKRTCadenceAbleComponent::TKRTCadenceAbleComponent;

  TXProject* Project() const { return project_; }
  void SetProject(TXProject* project) { project_ = project; }
  int32_t Count() const { return 0; }
  // The player of that name; none so far.
  TXPlayer* FindPlayerByName(const std::string& name) const {
    (void)name;
    return nullptr;
  }

 private:
  TXProject* project_ = nullptr;  // the owner; not owned
};

}  // namespace engine
