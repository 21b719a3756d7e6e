// The material of a render pool item around the drawing of its objects:
// bound (with the extra texture units of its shader when the driver runs
// shader programs), the objects drawn, then drawn again for every further
// pass the material asks for as it unbinds. In a pass that only fills
// depth or an image (onlyAlphaTested) just the alpha-tested materials are
// bound, whose holes must stay; the others draw unbound with alpha testing
// off. The context's current library material is the item's meanwhile.
#pragma once

#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"

namespace engine {

template <class Draw>
void DrawWithPoolMaterial(TRenderContextInfo& ctx, TKRTLibMaterial* material, bool onlyAlphaTested, Draw draw) {
  TKRTLibMaterial* const saved = ctx.CurrentLibMaterial;
  ctx.CurrentLibMaterial = material;
  bool bind = material != nullptr;
  if (bind && onlyAlphaTested) {
    const TBlendingMode mode = material->Material().BlendingMode();
    if (mode != bmAlphaTest50 && mode != bmAlphaTest100) {
      bind = false;
      if (ctx.StateCache) ctx.StateCache->DisableState(TKRTGLState::AlphaTest);
    }
  }
  if (!bind) {
    draw();
  } else {
    material->BindForRender(ctx);
    const bool units = ctx.StateCache && (ctx.StateCache->ShaderFeatures & 4) && material->ShaderTexEx().Count() > 0;
    if (units) material->ShaderTexEx().ApplyUnits(ctx);
    draw();
    if (units) material->ShaderTexEx().RevertUnits(ctx);
    while (material->UnbindAfterRender(ctx)) draw();
  }
  ctx.CurrentLibMaterial = saved;
}

}  // namespace engine
