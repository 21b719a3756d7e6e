// The map's camera tracks. So far the list the project drives: it follows
// the project's frame clock and is switched on with the project's modes;
// the tracks themselves come later.
#pragma once

#include "scene/cadencer.h"

namespace engine {

class TXCameraTrackList : public TKRTCustomCadencedComponent {
 public:
  ENGINE_CLASS(TXCameraTrackList)
  using TKRTCustomCadencedComponent::TKRTCustomCadencedComponent;

  bool Enabled = false;
};

}  // namespace engine
