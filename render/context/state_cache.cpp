/*
 * Shadows part of the GL state so that calls which would change nothing are skipped, and keeps the
 * stacks of active shaders and frame buffers. Setters compare with the cached value, store the new
 * one and then call GL through a function table. State toggles are also passed to the shader on
 * top of the stack. The cache is right only while changes to the state it covers go through it;
 * after outside changes, the reset methods bring the covered parts back in step.
 */
#include "render/context/state_cache.h"

#include <cstring>
#include <iterator>

#include "base/files/log.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/shader.h"

namespace engine {

namespace {

// Indexed by the numeric value of TKRTGLState, as is the name table below, so both must keep the
// enumeration's order. The assertion checks only their lengths.
const GLenum kStateEnums[] = {GL_ALPHA_TEST,       GL_AUTO_NORMAL,          GL_BLEND,          GL_COLOR_MATERIAL,
                              GL_CULL_FACE,        GL_DEPTH_TEST,           GL_DITHER,         GL_FOG,
                              GL_LIGHTING,         GL_LINE_SMOOTH,          GL_LINE_STIPPLE,   GL_LOGIC_OP,
                              GL_NORMALIZE,        GL_POINT_SMOOTH,         GL_POLYGON_SMOOTH, GL_POLYGON_STIPPLE,
                              GL_SCISSOR_TEST,     GL_STENCIL_TEST,         GL_TEXTURE_1D,     GL_TEXTURE_2D,
                              GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE_NV, GL_CLIP_PLANE0};
const char* const kStateNames[] = {"AlphaTest",      "AutoNormal",  "Blend",       "ColorMaterial", "CullFace",
                                   "DepthTest",      "Dither",      "Fog",         "Lighting",      "LineSmooth",
                                   "LineStipple",    "LogicOp",     "Normalize",   "PointSmooth",   "PolygonSmooth",
                                   "PolygonStipple", "ScissorTest", "StencilTest", "Texture1D",     "Texture2D",
                                   "TextureCubeMap", "TextureRect", "ClipPlane0"};

static_assert(std::size(kStateEnums) == KRTGLStateCount && std::size(kStateNames) == KRTGLStateCount,
              "one GL enum and one name per TKRTGLState");

void DirectLoadIdentity() { glLoadIdentity(); }

bool SameColor(const TVector4f& a, const TVector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

}  // namespace

// Entries are positional and must follow the member order of TKRTStateCacheGL.
const TKRTStateCacheGL KRTDirectGL = {
    glEnable,      glDisable,   glMaterialfv, glMateriali,   glColor4f,          glPolygonMode,
    glBindTexture, glFrontFace, glMatrixMode, glLoadMatrixf, DirectLoadIdentity,
};

// Counts binds that reached GL; those skipped by the cache are not included.
int32_t KRTTextureBindCount = 0;

GLenum GLStateEnum(TKRTGLState state) { return kStateEnums[int(state)]; }
const char* EnumName(TKRTGLState state) { return int(state) < KRTGLStateCount ? kStateNames[int(state)] : ""; }

// Each state owns one bit of EnabledStates: the depth test has index 5, so its bit is 32. If it is
// already set, neither GL nor the top shader is told.
void TKRTStateCache::EnableState(TKRTGLState state) {
  uint32_t bit = 1u << int(state);
  if (EnabledStates & bit) return;
  EnabledStates |= bit;
  GL->Enable(GLStateEnum(state));
  if (TKRTShader* top = GetTopShader()) top->StateEnabled(state);
}

void TKRTStateCache::DisableState(TKRTGLState state) {
  uint32_t bit = 1u << int(state);
  if (!(EnabledStates & bit)) return;
  EnabledStates &= ~bit;
  GL->Disable(GLStateEnum(state));
  if (TKRTShader* top = GetTopShader()) top->StateDisabled(state);
}

int TKRTStateCache::Face(GLenum face) { return face == GL_BACK ? 1 : 0; }

void TKRTStateCache::SetMaterialEmission(GLenum face, const TVector4f& color) { SetColor(face, 0, GL_EMISSION, color); }
void TKRTStateCache::SetMaterialAmbient(GLenum face, const TVector4f& color) { SetColor(face, 1, GL_AMBIENT, color); }
void TKRTStateCache::SetMaterialDiffuse(GLenum face, const TVector4f& color) { SetColor(face, 2, GL_DIFFUSE, color); }
void TKRTStateCache::SetMaterialSpecular(GLenum face, const TVector4f& color) { SetColor(face, 3, GL_SPECULAR, color); }

// The slot selects the cached colour and the name selects the GL parameter; the four setters above
// pair them. Slot 2 is diffuse, which SetMaterialDiffuseAlpha also relies on.
void TKRTStateCache::SetColor(GLenum face, int slot, GLenum name, const TVector4f& color) {
  TVector4f& cached = MaterialColors[Face(face)][slot];
  if (SameColor(cached, color)) return;
  cached = color;
  GL->Materialfv(face, name, &color.x);
}

void TKRTStateCache::SetMaterialShininess(GLenum face, int32_t shininess) {
  int32_t& cached = Shininess[Face(face)];
  if (cached == shininess) return;
  cached = shininess;
  GL->Materiali(face, GL_SHININESS, shininess);
}

void TKRTStateCache::SetMaterialColors(GLenum face, const TVector4f& emission, const TVector4f& ambient,
                                       const TVector4f& diffuse, const TVector4f& specular, int32_t shininess) {
  SetMaterialShininess(face, shininess);
  SetMaterialEmission(face, emission);
  SetMaterialAmbient(face, ambient);
  SetMaterialDiffuse(face, diffuse);
  SetMaterialSpecular(face, specular);
}

// GL accepts only whole colours, so the cached red, green and blue are sent along with the new
// alpha.
void TKRTStateCache::SetMaterialDiffuseAlpha(GLenum face, float alpha) {
  TVector4f& diffuse = MaterialColors[Face(face)][2];
  if (diffuse.w == alpha) return;
  diffuse.w = alpha;
  GL->Materialfv(face, GL_DIFFUSE, &diffuse.x);
}

// Sends the material defaults of GL to both faces without comparing first, because the cache may
// no longer match GL when this is called.
void TKRTStateCache::ResetMaterialColors() {
  const TVector4f ambient{0.2f, 0.2f, 0.2f, 1}, diffuse{0.8f, 0.8f, 0.8f, 1}, black{0, 0, 0, 1};
  GL->Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &ambient.x);
  GL->Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &diffuse.x);
  GL->Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &black.x);
  GL->Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, &black.x);
  GL->Materiali(GL_FRONT_AND_BACK, GL_SHININESS, 0);
  GL->Color4f(1, 1, 1, 1);
  // A byte pattern no real colour equals: the next set of each colour goes to GL.
  std::memset(MaterialColors, 0x7F, sizeof MaterialColors);
  // Matches the 0 just sent, so a following request for shininess 0 is skipped correctly.
  Shininess[0] = Shininess[1] = 0;
}

void TKRTStateCache::SetPolygonMode(GLenum face, GLenum mode) {
  switch (face) {
    case GL_FRONT:
      if (PolygonModes[0] == mode) return;
      PolygonModes[0] = mode;
      break;
    case GL_BACK:
      if (PolygonModes[1] == mode) return;
      PolygonModes[1] = mode;
      break;
    case GL_FRONT_AND_BACK:
      // Both faces must already match for the call to be skipped. With front at GL_LINE and back
      // at GL_FILL, asking for GL_FILL on both still reaches GL.
      if (PolygonModes[0] == mode && PolygonModes[1] == mode) return;
      PolygonModes = {mode, mode};
      break;
    default:
      return;
  }
  GL->PolygonMode(face, mode);
}

// Does not select the unit: the caller must have made it active, since GL binds to the active unit
// and the number here only picks the cache entry.
void TKRTStateCache::BindTexture(int unit, GLenum target, GLuint name) {
  // Units past the cached eight bind every time.
  const bool cached = unit >= 0 && unit < int(BoundTextures.size());
  if (cached && BoundTextures[unit] == name) return;
  GL->BindTexture(target, name);
  if (cached) BoundTextures[unit] = name;
  ++KRTTextureBindCount;
}

// Loads without comparing, as only identity is tracked. The mode returns to GL_MODELVIEW so that
// later matrix calls don't alter the texture matrix.
void TKRTStateCache::LoadTextureMatrix(const TMat4f& matrix) {
  TextureMatrixIdentity = false;
  GL->MatrixMode(GL_TEXTURE);
  GL->LoadMatrixf(matrix.data());
  GL->MatrixMode(GL_MODELVIEW);
}

// Cheap to call after every material: GL is touched only if LoadTextureMatrix has run since the
// last reset.
void TKRTStateCache::ResetTextureMatrix() {
  if (TextureMatrixIdentity) return;
  GL->MatrixMode(GL_TEXTURE);
  GL->LoadIdentity();
  GL->MatrixMode(GL_MODELVIEW);
  TextureMatrixIdentity = true;
}

// Calling it twice restores the earlier winding, so callers can bracket mirrored geometry with a
// pair of calls.
void TKRTStateCache::InvertFrontFace() {
  FrontFaceCCW = !FrontFaceCCW;
  GL->FrontFace(FrontFaceCCW ? GL_CCW : GL_CW);
}

// Sends GL_CCW even if the cache already says so, which repairs a winding changed outside the
// cache.
void TKRTStateCache::ResetFrontFace() {
  GL->FrontFace(GL_CCW);
  FrontFaceCCW = true;
}

// Leaves the enable bits, the texture matrix and both stacks alone; ResetFullState adds the
// texture matrix.
void TKRTStateCache::ResetCachedState() {
  ForgetPolygonModes();
  ResetMaterialColors();
  ForgetTextures();
  ResetFrontFace();
}

void TKRTStateCache::ResetFullState() {
  ResetCachedState();
  ResetTextureMatrix();
}

// Copies the record without any GL call, so it holds only where GL really is in the other cache's
// state. The stacks copy pointers, not ownership, and the GL function table stays this cache's
// own.
void TKRTStateCache::CopyFrom(const TKRTStateCache* other) {
  if (!other) return;
  std::memcpy(MaterialColors, other->MaterialColors, sizeof MaterialColors);
  Shininess[0] = other->Shininess[0];
  Shininess[1] = other->Shininess[1];
  EnabledStates = other->EnabledStates;
  BoundTextures = other->BoundTextures;
  PolygonModes = other->PolygonModes;
  FrontFaceCCW = other->FrontFaceCCW;
  TextureMatrixIdentity = other->TextureMatrixIdentity;
  FramebufferStack = other->FramebufferStack;
  FramebufferCount = other->FramebufferCount;
  ShaderStack = other->ShaderStack;
  ShaderCount = other->ShaderCount;
  ShaderFeatures = other->ShaderFeatures;
  ShaderTexUnits = other->ShaderTexUnits;
  ShaderUniformLocation = other->ShaderUniformLocation;
}

// A frame buffer already on top succeeds without a second entry. When the stack is full, false is
// returned before anything is unbound, so the current target stays in use.
bool TKRTStateCache::PushFramebuffer(TKRTFBOHandle* framebuffer) {
  TKRTFBOHandle* top = TopFramebuffer();
  if (top == framebuffer) return true;
  if (FramebufferCount == StackDepth) {
    LogError("State cache: frame buffer stack full, push refused");
    return false;
  }
  if (top) top->Unbind();
  FramebufferStack[FramebufferCount++] = framebuffer;
  framebuffer->Bind();
  return true;
}

// Removes the entry only if it is on top. Whatever is on top afterwards is bound again, even when
// nothing was removed.
void TKRTStateCache::PopFramebuffer(TKRTFBOHandle* framebuffer) {
  if (FramebufferCount > 0 && TopFramebuffer() == framebuffer) {
    framebuffer->Unbind();
    FramebufferStack[--FramebufferCount] = nullptr;
  }
  if (TKRTFBOHandle* top = TopFramebuffer()) top->Bind();
}

// True means the shader is active, whether newly applied or already on top. A refused push leaves
// the previous shader applied.
bool TKRTStateCache::PushShader(TKRTShader* shader, TRenderContextInfo& rc, TObject* sender) {
  TKRTShader* top = GetTopShader();
  if (shader->IsSameShader(top)) return true;
  if (ShaderCount == StackDepth) {
    LogError("State cache: shader stack full, push refused");
    return false;
  }
  // The selection is saved while the outgoing shader is still applied; PopShader restores it when
  // that shader returns to the top.
  if (top && top->Applied()) {
    top->SaveSelection();
    top->UnApply(rc);
  }
  // Stored before Apply so that state toggles made while applying are reported to the new shader,
  // not the one below.
  ShaderStack[ShaderCount++] = shader;
  shader->Apply(rc, sender);
  return true;
}

void TKRTStateCache::PopShader(TKRTShader* shader, TRenderContextInfo& rc) {
  TKRTShader* top = GetTopShader();
  if (shader->IsSameShader(top)) {
    // Uses top rather than the argument, because IsSameShader can be overridden to match a
    // different object, and the one applied is the one on the stack.
    if (top->Applied()) top->UnApply(rc);
    ShaderStack[--ShaderCount] = nullptr;
  }
  // The shader below resumes with its saved selection restored before Apply, and receives this
  // cache as the sender.
  if (TKRTShader* next = GetTopShader()) {
    next->RestoreSelection();
    next->Apply(rc, this);
  }
}

// Goes through the cache when the context has one, keeping its bits correct and informing the top
// shader; otherwise GL is called directly.
void SetContextState(TRenderContextInfo& ctx, TKRTGLState state, bool on) {
  if (ctx.StateCache)
    ctx.StateCache->SetStateEnabled(state, on);
  else if (on)
    glEnable(GLStateEnum(state));
  else
    glDisable(GLStateEnum(state));
}

// With a cache the answer comes from its bits without a GL query, so changes made outside the
// cache are not seen.
bool ContextStateOn(const TRenderContextInfo& ctx, TKRTGLState state) {
  return ctx.StateCache ? ctx.StateCache->StateEnabled(state) : glIsEnabled(GLStateEnum(state)) == GL_TRUE;
}

}  // namespace engine
