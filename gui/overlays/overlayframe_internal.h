// The drawing frame the world viewer, the AI-region viewer and the pattern
// mask share: every attribute group pushed, face culling, lighting and
// texturing off, additive blending (GL_ONE, GL_ONE) in the overlay's colour;
// afterwards the attributes popped and the state cache reset, since the
// drawing bypassed it.
#pragma once

#include "base/maths/vectortypes.h"

namespace engine {

struct TRenderContextInfo;

void BeginOverlayFrame(const TVector4f& color);
void EndOverlayFrame(TRenderContextInfo& ctx);

}  // namespace engine
