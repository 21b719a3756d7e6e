/*
 * Changes GL and shader state for one draw and afterwards puts back what was in force. The Apply
 * methods read the current values into members, make their change and set a bit in applied_; the
 * Undo methods act on those bits and clear them, so a step that was skipped is not undone.
 * ApplyLook saves no material colours itself, so SaveMaterial has to run before it. A group has a
 * single set of saved values, so applying it twice without an undo between them loses the first
 * set. Except for the shader and the material snapshot, state goes through ctx.StateCache where
 * the cache tracks it and straight to GL otherwise.
 */
#include "behaviours/objecteffects/renderoverride.h"

#include <cstring>

#include "objects/gameobject.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"

namespace engine {

// Returns a pointer into the OverrideOptionKeys table itself, so the caller frees nothing; nullptr
// means the name is not an option.
const TXOverrideOptionKey* FindOverrideOption(std::string_view name) {
  for (const TXOverrideOptionKey& key : OverrideOptionKeys)
    if (SameText(key.Name, name)) return &key;
  return nullptr;
}

// Compares bits, not values: -0.0 differs from 0 in its sign bit and so does not count as zero.
// For ApplyTextureMatrix that only costs a matrix load.
bool IsZeroVector(const TVec3f& v) {
  static constexpr TVec3f zero{0, 0, 0};
  return std::memcmp(&v, &zero, sizeof v) == 0;
}

// An exact bitwise match as well, with no tolerance: a scale of 1.0001 counts as a real scale.
bool IsUnitScale(const TVec3f& v) {
  static constexpr TVec3f unit{1, 1, 1};
  return std::memcmp(&v, &unit, sizeof v) == 0;
}

namespace {

// GL_FRONT is face 0 of the saved colours, GL_BACK face 1.
constexpr GLenum kFaces[2] = {GL_FRONT, GL_BACK};

}  // namespace

// ---------------------------------------------------------------------------
// Shader, culling, depth, blending, fog

void TXMaterialOverride::ApplyShader(TKRTBaseSceneObject* owner, int32_t shaderId, TRenderContextInfo& ctx) {
  // The shader belongs to the root of the owner's tree. A null owner, or one that is not a game
  // object, gives no root, and the method returns without setting its bit.
  auto* object = dynamic_cast<TXGameObject*>(owner);
  TXGameObject* root = object ? object->GetRootObject() : nullptr;
  TXLightShader* shader = root ? root->GetLightShader() : nullptr;
  if (!ctx.StateCache || !shader || !shader->Enabled() || !shader->GLSLSupport()) return;
  shader_ = shader;
  // The state is read before the pop and the selection below, since both change what the shader
  // reports. UndoShader needs to know whether a program was running to decide on pushing it again.
  shaderWasApplied_ = shader->AppliedShader() != nullptr;
  savedShaderId_ = shader->ShaderID;
  savedShaderTarget_ = shader->ShaderTarget();
  savedShaderLevel_ = shader->ShaderLevel();
  // The old program comes off the cache before another is selected, so that pops and pushes stay
  // paired on the same shader object.
  if (shaderWasApplied_) ctx.StateCache->PopShader(shader, ctx);
  shader->SelectShaderByID(shaderId);
  ctx.StateCache->PushShader(shader, ctx, owner);
  applied_ |= gShader;
  ChangedState = true;
}

void TXMaterialOverride::ApplyCulling(TFaceCulling culling, TRenderContextInfo& ctx) {
  TKRTStateCache* cache = ctx.StateCache;
  if (!cache) return;
  // The bit is set even when culling already suits the mode; UndoCulling compares the state first
  // and then has nothing to switch. fcBufferDefault follows ctx.FaceCulling: with culling on and
  // that flag false, culling goes off.
  savedCullFace_ = cache->StateEnabled(TKRTGLState::CullFace);
  if (savedCullFace_) {
    if (culling == fcNoCull || (culling == fcBufferDefault && !ctx.FaceCulling))
      cache->DisableState(TKRTGLState::CullFace);
  } else if (culling == fcCull || (culling == fcBufferDefault && ctx.FaceCulling)) {
    cache->EnableState(TKRTGLState::CullFace);
  }
  applied_ |= gCulling;
  ChangedState = true;
}

void TXMaterialOverride::ApplyDepth(bool zWrite, bool zTest, TRenderContextInfo& ctx) {
  TKRTStateCache* cache = ctx.StateCache;
  if (!cache) return;
  // The depth mask is asked from GL, the depth test from the cache. Mask and test have separate
  // bits, set only when the value really changes, so a draw that already matches leaves
  // ChangedState alone.
  glGetBooleanv(GL_DEPTH_WRITEMASK, &savedDepthMask_);
  savedDepthTest_ = cache->StateEnabled(TKRTGLState::DepthTest);
  if ((savedDepthMask_ != GL_FALSE) != zWrite) {
    glDepthMask(zWrite ? GL_TRUE : GL_FALSE);
    applied_ |= gDepthMask;
    ChangedState = true;
  }
  if (savedDepthTest_ != zTest) {
    cache->SetStateEnabled(TKRTGLState::DepthTest, zTest);
    applied_ |= gDepthTest;
    ChangedState = true;
  }
}

void TXMaterialOverride::ApplyBlending(TBlendingMode mode, TRenderContextInfo& ctx) {
  TKRTStateCache* cache = ctx.StateCache;
  // In a shadow pass the blend and alpha-test state stays as the pass set it.
  if (!cache || ctx.ShadowPass) return;
  savedBlend_ = cache->StateEnabled(TKRTGLState::Blend);
  savedAlphaTest_ = cache->StateEnabled(TKRTGLState::AlphaTest);
  glGetIntegerv(GL_BLEND_SRC, &savedBlendSrc_);
  glGetIntegerv(GL_BLEND_DST, &savedBlendDst_);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &savedAlphaFunc_);
  glGetFloatv(GL_ALPHA_TEST_REF, &savedAlphaRef_);
  // The two alpha-test modes draw without blending, and bmOpaque turns both blending and the alpha
  // test off. In the three blending modes the alpha test is on with the function and reference
  // already in force, which LowerAlphaReference may then adjust.
  const bool blend = mode == bmTransparency || mode == bmAdditive || mode == bmModulate;
  cache->SetStateEnabled(TKRTGLState::Blend, blend);
  cache->SetStateEnabled(TKRTGLState::AlphaTest, mode != bmOpaque);
  switch (mode) {
    case bmTransparency:
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case bmAdditive:
      // Adds the source, weighted by its alpha, to what is there: 0.4 at alpha 0.5 over 0.3 gives
      // 0.5.
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      break;
    case bmAlphaTest50:
      glAlphaFunc(GL_GEQUAL, 0.5f);
      break;
    case bmAlphaTest100:
      glAlphaFunc(GL_GEQUAL, 1.0f);
      break;
    case bmModulate:
      // Multiplies source and destination: 0.5 over 0.8 gives 0.4. The source alpha has no part in
      // it.
      glBlendFunc(GL_DST_COLOR, GL_ZERO);
      break;
    case bmOpaque:
      break;
  }
  applied_ |= gBlending;
  ChangedState = true;
}

void TXMaterialOverride::ApplyFog(TRenderContextInfo& ctx) {
  TKRTStateCache* cache = ctx.StateCache;
  if (!cache || !cache->StateEnabled(TKRTGLState::Fog)) return;
  cache->DisableState(TKRTGLState::Fog);
  // The count in the context is shared with other code that turns fog off, so that fog returns
  // only when the last of them is done.
  ++ctx.FogDisableCount;
  applied_ |= gFog;
  ChangedState = true;
}

// ---------------------------------------------------------------------------
// Material, colour, texture matrix

void TXMaterialOverride::SaveMaterial(TRenderContextInfo& ctx) {
  TKRTStateCache* cache = ctx.StateCache;
  if (!cache) return;
  // Both faces are kept whatever the options say, because the faces to override are only chosen in
  // ApplyLook. Nothing is changed here, so ChangedState stays as it is.
  for (int f = 0; f < 2; ++f) {
    savedEmission_[f] = cache->GetMaterialEmission(kFaces[f]);
    savedAmbient_[f] = cache->GetMaterialAmbient(kFaces[f]);
    savedDiffuse_[f] = cache->GetMaterialDiffuse(kFaces[f]);
    savedSpecular_[f] = cache->GetMaterialSpecular(kFaces[f]);
    savedShininess_[f] = cache->GetMaterialShininess(kFaces[f]);
  }
  applied_ |= gMaterialSaved;
}

void TXMaterialOverride::LowerAlphaReference(float alpha, TRenderContextInfo& ctx, GLint& savedFunc,
                                             GLfloat& savedRef) {
  // Keeps a faded object from being cut away by the alpha test. With a reference of 0.5 and alpha
  // 0.3, 0.6 > 0.3, so the reference drops to 0.2; with alpha 0.7 it stays at 0.5. The old pair is
  // stored even when nothing is lowered, since the undo writes it back unconditionally. The caller
  // must have checked ctx.StateCache.
  glGetFloatv(GL_ALPHA_TEST_REF, &savedRef);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &savedFunc);
  const TKRTStateCache& cache = *ctx.StateCache;
  if (cache.StateEnabled(TKRTGLState::Blend) && cache.StateEnabled(TKRTGLState::AlphaTest) && !ctx.ShadowPass &&
      savedRef + 0.1f > alpha)
    glAlphaFunc(GLenum(savedFunc), alpha - 0.1f);
}

void TXMaterialOverride::ApplyColor(const TVector4f& color, TRenderContextInfo& ctx, std::optional<float>& published) {
  TKRTStateCache& cache = *ctx.StateCache;
  // Colour material and its tracking are saved before the switch; UndoColor needs the face and
  // parameter to restore the caller's tracking.
  savedColorMaterial_ = cache.StateEnabled(TKRTGLState::ColorMaterial);
  glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &savedColorMaterialParameter_);
  glGetIntegerv(GL_COLOR_MATERIAL_FACE, &savedColorMaterialFace_);
  glGetFloatv(GL_CURRENT_COLOR, savedCurrentColor_);
  // The tracking before the switch: switching it on copies the current
  // colour into whatever the tracking names at that moment.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  cache.EnableState(TKRTGLState::ColorMaterial);
  glColor4fv(&color.x);
  LowerAlphaReference(color.w, ctx, colorAlphaFunc_, colorAlphaRef_);
  // The caller learns the alpha in force through this value. When several steps set it, the last
  // one wins: diffuse, then alpha channel, then colour.
  published = color.w;
  applied_ |= gColor;
  ChangedState = true;
}

void TXMaterialOverride::ApplyLook(const TXOverrideOptions& options, const TXMaterialLook& look,
                                   TRenderContextInfo& ctx, std::optional<float>& published) {
  TKRTStateCache* cache = ctx.StateCache;
  if (!cache) return;
  // In this case the colour replaces the whole look: the material options are ignored, and the
  // colour is applied even without UseColor.
  const bool colorOnly =
      (options.Has(TXOverrideOption::UseJustColorIfNoLight) && !cache->StateEnabled(TKRTGLState::Lighting)) ||
      options.Has(TXOverrideOption::UseNoLighting);
  if (colorOnly) {
    ApplyColor(look.Color, ctx, published);
    return;
  }
  // Kept as members because UndoLook has to restore the same faces that were overridden here.
  front_ = options.Has(TXOverrideOption::UseFrontFace);
  back_ = options.Has(TXOverrideOption::UseBackFace);
  auto eachFace = [&](auto&& set) {
    if (front_) set(GLenum(GL_FRONT));
    if (back_) set(GLenum(GL_BACK));
  };
  auto mark = [&](Group group) {
    applied_ |= group;
    ChangedState = true;
  };
  if (options.Has(TXOverrideOption::UseAmbient)) {
    eachFace([&](GLenum face) { cache->SetMaterialAmbient(face, look.Ambient); });
    mark(gAmbient);
  }
  if (options.Has(TXOverrideOption::UseDiffuse)) {
    eachFace([&](GLenum face) { cache->SetMaterialDiffuse(face, look.Diffuse); });
    LowerAlphaReference(look.Diffuse.w, ctx, diffuseAlphaFunc_, diffuseAlphaRef_);
    published = look.Diffuse.w;
    mark(gDiffuse);
  }
  if (options.Has(TXOverrideOption::UseEmission)) {
    eachFace([&](GLenum face) { cache->SetMaterialEmission(face, look.Emission); });
    mark(gEmission);
  }
  if (options.Has(TXOverrideOption::UseSpecular)) {
    eachFace([&](GLenum face) { cache->SetMaterialSpecular(face, look.Specular); });
    mark(gSpecular);
  }
  // Runs after the diffuse step, because that one writes a full colour including its alpha and
  // would overwrite this value.
  if (options.Has(TXOverrideOption::UseAlphaChannel)) {
    eachFace([&](GLenum face) { cache->SetMaterialDiffuseAlpha(face, look.Alpha); });
    LowerAlphaReference(look.Alpha, ctx, alphaAlphaFunc_, alphaAlphaRef_);
    published = look.Alpha;
    mark(gAlpha);
  }
  if (options.Has(TXOverrideOption::UseShininess)) {
    eachFace([&](GLenum face) { cache->SetMaterialShininess(face, look.Shininess); });
    mark(gShininess);
  }
  if (options.Has(TXOverrideOption::UseColor)) ApplyColor(look.Color, ctx, published);
}

void TXMaterialOverride::ApplyTextureMatrix(const TXOverrideOptions& options, const TXMaterialLook& look,
                                            TRenderContextInfo& ctx) {
  const bool useOffset = options.Has(TXOverrideOption::UseTexOffset);
  const bool useScale = options.Has(TXOverrideOption::UseTexScale);
  if (!ctx.StateCache || (!useOffset && !useScale)) return;
  const TVec3f o = useOffset ? look.TexOffset : TVec3f{0, 0, 0};
  const TVec3f s = useScale ? look.TexScale : TVec3f{1, 1, 1};
  // An identity matrix is not loaded and the bit stays clear, so UndoTextureMatrix leaves the
  // texture matrix alone.
  if (IsZeroVector(o) && IsUnitScale(s)) return;
  TMat4f m{};
  m[0].x = s.x;
  m[1].y = s.y;
  m[2].z = s.z;
  // The last vector holds the translation, so a coordinate is scaled first and then moved: 0.5
  // with scale 2 and offset 0.25 becomes 1.25.
  m[3] = {o.x, o.y, o.z, 1};
  ctx.StateCache->LoadTextureMatrix(m);
  applied_ |= gTexture;
  ChangedState = true;
}

// Unlike ApplyTextureMatrix, this loads the matrix even for a zero offset. Both use the same bit,
// so one reset covers either.
void TXMaterialOverride::ApplyTextureTranslation(const TVec3f& offset, TRenderContextInfo& ctx) {
  if (!ctx.StateCache) return;
  TMat4f m{};
  m[0].x = m[1].y = m[2].z = 1;
  m[3] = {offset.x, offset.y, offset.z, 1};
  ctx.StateCache->LoadTextureMatrix(m);
  applied_ |= gTexture;
  ChangedState = true;
}

// ---------------------------------------------------------------------------
// Undo

void TXMaterialOverride::UndoTextureMatrix(TRenderContextInfo& ctx) {
  if (!(applied_ & gTexture) || !ctx.StateCache) return;
  // No earlier matrix is saved; the undo goes back to the cache's reset state.
  ctx.StateCache->ResetTextureMatrix();
  applied_ &= uint16_t(~gTexture);
}

void TXMaterialOverride::UndoColor(TRenderContextInfo& ctx) {
  TKRTStateCache& cache = *ctx.StateCache;
  // Colour material goes off first when it was off: while it is on, the
  // colour and the tracking set below would be copied into the material.
  if (!savedColorMaterial_) cache.DisableState(TKRTGLState::ColorMaterial);
  glColor4fv(savedCurrentColor_);
  glColorMaterial(GLenum(savedColorMaterialFace_), GLenum(savedColorMaterialParameter_));
  // While colour material was on, GL copied the colour into the ambient
  // and diffuse of both faces behind the cache's back: give GL the values
  // the cache holds again, where the tracking put back does not own them.
  const GLint tracked = savedColorMaterial_ ? savedColorMaterialParameter_ : 0;
  // Example: if colour material was on and tracked GL_DIFFUSE, only the ambient values are sent
  // again. If it was off, tracked is 0 and both are sent. The calls go directly to GL because the
  // cache already holds these values.
  const bool ambientTracked = tracked == GL_AMBIENT || tracked == GL_AMBIENT_AND_DIFFUSE;
  const bool diffuseTracked = tracked == GL_DIFFUSE || tracked == GL_AMBIENT_AND_DIFFUSE;
  for (GLenum face : kFaces) {
    if (!ambientTracked) cache.GL->Materialfv(face, GL_AMBIENT, &cache.GetMaterialAmbient(face).x);
    if (!diffuseTracked) cache.GL->Materialfv(face, GL_DIFFUSE, &cache.GetMaterialDiffuse(face).x);
  }
  glAlphaFunc(GLenum(colorAlphaFunc_), colorAlphaRef_);
}

void TXMaterialOverride::UndoLook(TRenderContextInfo& ctx) {
  TKRTStateCache* cache = ctx.StateCache;
  if (!cache) return;
  // Last applied, first undone: the alpha-test pair that the first step
  // found is the one left in force.
  auto eachFace = [&](auto&& set) {
    // The second argument is the index into the saved arrays and must match the order of kFaces.
    if (front_) set(GLenum(GL_FRONT), 0);
    if (back_) set(GLenum(GL_BACK), 1);
  };
  if (applied_ & gColor) UndoColor(ctx);
  if (applied_ & gShininess)
    eachFace([&](GLenum face, int f) { cache->SetMaterialShininess(face, savedShininess_[f]); });
  // Example of the nesting: with reference 0.5, a diffuse alpha of 0.3 lowers it to 0.2, and an
  // alpha channel of 0.2 then lowers it to 0.1. Undoing alpha gives 0.2 back, undoing diffuse 0.5.
  // The saved diffuse colour brings its own alpha with it.
  if (applied_ & gAlpha) {
    eachFace([&](GLenum face, int f) { cache->SetMaterialDiffuse(face, savedDiffuse_[f]); });
    glAlphaFunc(GLenum(alphaAlphaFunc_), alphaAlphaRef_);
  }
  if (applied_ & gSpecular) eachFace([&](GLenum face, int f) { cache->SetMaterialSpecular(face, savedSpecular_[f]); });
  if (applied_ & gEmission) eachFace([&](GLenum face, int f) { cache->SetMaterialEmission(face, savedEmission_[f]); });
  if (applied_ & gDiffuse) {
    eachFace([&](GLenum face, int f) { cache->SetMaterialDiffuse(face, savedDiffuse_[f]); });
    glAlphaFunc(GLenum(diffuseAlphaFunc_), diffuseAlphaRef_);
  }
  if (applied_ & gAmbient) eachFace([&](GLenum face, int f) { cache->SetMaterialAmbient(face, savedAmbient_[f]); });
  applied_ &= uint16_t(~(gColor | gShininess | gAlpha | gSpecular | gEmission | gDiffuse | gAmbient | gMaterialSaved));
}

void TXMaterialOverride::UndoFog(TRenderContextInfo& ctx) {
  if (!(applied_ & gFog) || !ctx.StateCache) return;
  // A count of 2 drops to 1 and fog stays off for the other holder; only the step from 1 to 0
  // turns it on again.
  if (ctx.FogDisableCount > 0 && --ctx.FogDisableCount == 0) ctx.StateCache->EnableState(TKRTGLState::Fog);
  applied_ &= uint16_t(~gFog);
}

void TXMaterialOverride::UndoBlending(TRenderContextInfo& ctx) {
  if (!(applied_ & gBlending) || !ctx.StateCache) return;
  ctx.StateCache->SetStateEnabled(TKRTGLState::Blend, savedBlend_);
  ctx.StateCache->SetStateEnabled(TKRTGLState::AlphaTest, savedAlphaTest_);
  glBlendFunc(GLenum(savedBlendSrc_), GLenum(savedBlendDst_));
  glAlphaFunc(GLenum(savedAlphaFunc_), savedAlphaRef_);
  applied_ &= uint16_t(~gBlending);
}

void TXMaterialOverride::UndoDepth(TRenderContextInfo& ctx) {
  if (!ctx.StateCache) return;
  // The bits are tested one by one, as ApplyDepth may have changed only one of the two.
  if (applied_ & gDepthTest) ctx.StateCache->SetStateEnabled(TKRTGLState::DepthTest, savedDepthTest_);
  if (applied_ & gDepthMask) glDepthMask(savedDepthMask_);
  applied_ &= uint16_t(~(gDepthTest | gDepthMask));
}

void TXMaterialOverride::UndoCulling(TRenderContextInfo& ctx) {
  if (!(applied_ & gCulling) || !ctx.StateCache) return;
  if (ctx.StateCache->StateEnabled(TKRTGLState::CullFace) != savedCullFace_)
    ctx.StateCache->SetStateEnabled(TKRTGLState::CullFace, savedCullFace_);
  applied_ &= uint16_t(~gCulling);
}

void TXMaterialOverride::UndoShader(TRenderContextInfo& ctx) {
  if (!(applied_ & gShader)) return;
  // Bit and pointer are cleared before the checks below, so the undo runs at most once per apply,
  // even when it returns early. The pointer is not owned: the shader has to live until this call.
  applied_ &= uint16_t(~gShader);
  TXLightShader* shader = shader_;
  shader_ = nullptr;
  if (!ctx.StateCache || !shader->Enabled() || !shader->GLSLSupport()) return;
  ctx.StateCache->PopShader(shader, ctx);
  // The selection comes back whether or not a program ran before: an id
  // that switched the level off (-2) switched it off for this draw only.
  if (shader->ShaderLevel() != savedShaderLevel_) shader->SetShaderLevel(savedShaderLevel_);
  shader->ShaderID = savedShaderId_;
  shader->SetShaderTarget(savedShaderTarget_);
  // Pushed only if a program was running before ApplyShader; otherwise the draw ends with none, as
  // it began.
  if (shaderWasApplied_) ctx.StateCache->PushShader(shader, ctx, nullptr);
}

void TXMaterialOverride::UndoAll(TRenderContextInfo& ctx) {
  UndoTextureMatrix(ctx);
  // The look goes before blending because both write the alpha function and reference. When
  // ApplyBlending ran first, the look's undo restores the pair that mode set, and UndoBlending
  // then restores the pair from before it; the other order would leave the mode's pair in force.
  UndoLook(ctx);
  UndoFog(ctx);
  UndoBlending(ctx);
  UndoDepth(ctx);
  UndoCulling(ctx);
  UndoShader(ctx);
  ChangedState = false;
}

}  // namespace engine
