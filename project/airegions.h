// The map's AI regions. So far the manager the project drives: it follows
// the project's frame clock and is switched on with the project's modes;
// the regions themselves come later.
#pragma once

#include "scene/cadencer.h"

namespace engine {

class TXPlayers;

class TXAIRegionManager : public TKRTCustomCadencedComponent {
 public:
  ENGINE_CLASS(TXAIRegionManager)
  using TKRTCustomCadencedComponent::TKRTCustomCadencedComponent;

  TXPlayers* Players() const { return players_; }
  void SetPlayers(TXPlayers* players) { players_ = players; }

  bool Enabled = false;

 private:
  TXPlayers* players_ = nullptr;  // not owned
};

}  // namespace engine
