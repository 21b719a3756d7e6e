// The project's current user profile: the named folder that keeps one
// player's engine options, script variables, settings tree and saved games.
// So far it only takes its name; the profile files come later.
#pragma once

#include <string>

#include "base/classes.h"

namespace engine {

class TXProject;

class TXUserProfile : public TComponent {
 public:
  ENGINE_CLASS(TXUserProfile)
  // Takes the profile "player0"; loads nothing.
  explicit TXUserProfile(TXProject* project);

  TXProject* Project() const { return project_; }
  const std::string& ProfileName() const { return name_; }

 private:
  TXProject* project_;  // the owner; not owned
  std::string name_;
};

}  // namespace engine
