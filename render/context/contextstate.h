// Capability switches for drawing code that may be handed a context with
// or without the render tree's state cache.
#pragma once

#include "render/context/state_cache.h"

namespace engine {

struct TRenderContextInfo;

// Through the context's state cache when it has one, else glEnable or
// glDisable.
void SetContextState(TRenderContextInfo& ctx, TKRTGLState state, bool on);

// What the context's state cache holds, else what GL reports.
bool ContextStateOn(const TRenderContextInfo& ctx, TKRTGLState state);

}  // namespace engine
