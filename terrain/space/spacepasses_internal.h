// Shared by the space partition's pass and pool sources: a suspension of
// the parent shadow map's shadow receiving that knows whether it holds one.
#pragma once

#include "terrain/space/worldviews.h"

namespace engine {

struct TXShadowPause {
  explicit TXShadowPause(IXShadowReceiving* shadowMap) : map(shadowMap) {}
  IXShadowReceiving* map;  // the partition's parent; nullptr: nothing to suspend
  TXShadowSuspension saved;
  bool suspended = false;
  // With flush, the driver's empty batch after the suspend.
  void Suspend(TRenderContextInfo& ctx, bool flush);
  void Resume(TRenderContextInfo& ctx);
};

}  // namespace engine
