// The shadow copy of OpenGL state through which all drawing sets
// capabilities, material colours, polygon modes, the front face, bound
// textures and the texture matrix: a call that would set what the cache
// already holds is skipped. Two small stacks keep the bound frame buffers
// and the applied shaders of nested passes.
//
// The cache assumes every capability is off until it is enabled through the
// cache; code that changes GL state directly calls ResetCachedState after.
// Main thread only; one cache per rendering path; nothing here allocates.
#pragma once

#include <array>
#include <cstdint>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "render/context/gltypes.h"

namespace engine {

class TKRTFBOHandle;
class TKRTShader;
struct TRenderContextInfo;

enum class TKRTGLState : uint8_t {
  AlphaTest,
  AutoNormal,
  Blend,
  ColorMaterial,
  CullFace,
  DepthTest,
  Dither,
  Fog,
  Lighting,
  LineSmooth,
  LineStipple,
  LogicOp,
  Normalize,
  PointSmooth,
  PolygonSmooth,
  PolygonStipple,
  ScissorTest,
  StencilTest,
  Texture1D,
  Texture2D,
  TextureCubeMap,
  TextureRect,
  ClipPlane0
};
// One past the last state; the tables in state_cache.cpp hold this many.
inline constexpr int KRTGLStateCount = int(TKRTGLState::ClipPlane0) + 1;
static_assert(EnumHasExactly<TKRTGLState, KRTGLStateCount>(),
              "a state after ClipPlane0: make it the end of KRTGLStateCount and add it to the tables");
GLenum GLStateEnum(TKRTGLState state);
const char* EnumName(TKRTGLState state);

// The GL calls the cache makes. The cache calls GL through such a table so
// that a wrapper can watch what reaches GL; KRTDirectGL calls GL itself.
struct TKRTStateCacheGL {
  void (*Enable)(GLenum cap);
  void (*Disable)(GLenum cap);
  void (*Materialfv)(GLenum face, GLenum name, const GLfloat* values);
  void (*Materiali)(GLenum face, GLenum name, GLint value);
  void (*Color4f)(GLfloat r, GLfloat g, GLfloat b, GLfloat a);
  void (*PolygonMode)(GLenum face, GLenum mode);
  void (*BindTexture)(GLenum target, GLuint name);
  void (*FrontFace)(GLenum mode);
  void (*MatrixMode)(GLenum mode);
  void (*LoadMatrixf)(const GLfloat* m);
  void (*LoadIdentity)();
};
extern const TKRTStateCacheGL KRTDirectGL;

// Texture binds that got past a cache; the render tree zeroes it per frame.
extern int32_t KRTTextureBindCount;

class TKRTStateCache : public TObject {
 public:
  ENGINE_CLASS(TKRTStateCache)
  static constexpr int StackDepth = 8;
  static constexpr GLuint UnknownTexture = 0xFFFFFFFFu;

  explicit TKRTStateCache(const TKRTStateCacheGL* gl = &KRTDirectGL) : GL(gl) {}

  // Capabilities.
  void EnableState(TKRTGLState state);
  void DisableState(TKRTGLState state);
  void SetStateEnabled(TKRTGLState state, bool enabled) { enabled ? EnableState(state) : DisableState(state); }
  bool StateEnabled(TKRTGLState state) const { return (EnabledStates >> int(state)) & 1; }

  // Material colours; face is GL_FRONT or GL_BACK.
  void SetMaterialColors(GLenum face, const TVector4f& emission, const TVector4f& ambient, const TVector4f& diffuse,
                         const TVector4f& specular, int32_t shininess);
  void SetMaterialEmission(GLenum face, const TVector4f& color);
  void SetMaterialAmbient(GLenum face, const TVector4f& color);
  void SetMaterialDiffuse(GLenum face, const TVector4f& color);
  void SetMaterialSpecular(GLenum face, const TVector4f& color);
  void SetMaterialShininess(GLenum face, int32_t shininess);
  void SetMaterialDiffuseAlpha(GLenum face, float alpha);
  const TVector4f& GetMaterialEmission(GLenum face) const { return MaterialColors[Face(face)][0]; }
  const TVector4f& GetMaterialAmbient(GLenum face) const { return MaterialColors[Face(face)][1]; }
  const TVector4f& GetMaterialDiffuse(GLenum face) const { return MaterialColors[Face(face)][2]; }
  const TVector4f& GetMaterialSpecular(GLenum face) const { return MaterialColors[Face(face)][3]; }
  float GetMaterialDiffuseAlpha(GLenum face) const { return MaterialColors[Face(face)][2].w; }
  int32_t GetMaterialShininess(GLenum face) const { return Shininess[Face(face)]; }
  // Sends GL's default material and a white current colour, and forgets the
  // cached colours so that the next set of each reaches GL.
  void ResetMaterialColors();

  void SetPolygonMode(GLenum face, GLenum mode);
  void ForgetPolygonModes() { PolygonModes = {0, 0}; }
  // The caller made the unit active; units 0 to 7 are cached, others
  // (and negative ones) bind every time.
  void BindTexture(int unit, GLenum target, GLuint name);
  void ForgetTextures() { BoundTextures.fill(UnknownTexture); }
  void LoadTextureMatrix(const TMat4f& matrix);
  void ResetTextureMatrix();
  void InvertFrontFace();
  void ResetFrontFace();
  void ResetCachedState();
  void ResetFullState();
  // Copies everything but ReflectionPass; nothing for nullptr.
  void CopyFrom(const TKRTStateCache* other);

  // Frame buffers.
  TKRTFBOHandle* TopFramebuffer() const { return FramebufferCount ? FramebufferStack[FramebufferCount - 1] : nullptr; }
  // False (and logged) when the stack is full.
  bool PushFramebuffer(TKRTFBOHandle* framebuffer);
  void PopFramebuffer(TKRTFBOHandle* framebuffer);

  // Shaders.
  TKRTShader* GetTopShader() const { return ShaderCount ? ShaderStack[ShaderCount - 1] : nullptr; }
  // False (and logged) when the stack is full.
  bool PushShader(TKRTShader* shader, TRenderContextInfo& rc, TObject* sender);
  void PopShader(TKRTShader* shader, TRenderContextInfo& rc);

  // Shader information; bits above 7 are ignored.
  void IncludeShaderFeature(int bit) {
    if (bit >= 0 && bit <= 7) ShaderFeatures |= uint8_t(1 << bit);
  }
  void ExcludeShaderFeature(int bit) {
    if (bit >= 0 && bit <= 7) ShaderFeatures &= uint8_t(~(1 << bit));
  }
  void IncludeShaderTexUnit(int unit) {
    if (unit >= 0 && unit <= 7) ShaderTexUnits |= uint8_t(1 << unit);
  }

  const TKRTStateCacheGL* GL;  // not owned
  // Faces (front, back) x (emission, ambient, diffuse, specular).
  TVector4f MaterialColors[2][4] = {};
  int32_t Shininess[2] = {0, 0};
  uint32_t EnabledStates = 0;
  std::array<GLuint, 8> BoundTextures{0, 0, 0, 0, 0, 0, 0, 0};
  std::array<GLenum, 2> PolygonModes{0, 0};
  bool FrontFaceCCW = true;
  bool TextureMatrixIdentity = false;
  std::array<TKRTFBOHandle*, StackDepth> FramebufferStack{};
  int32_t FramebufferCount = 0;
  std::array<TKRTShader*, StackDepth> ShaderStack{};
  int32_t ShaderCount = 0;
  // Bit 0 tangent space, 1 GPU skinning, 2 extra texture units (in
  // ShaderTexUnits), 3 a per-object uniform at ShaderUniformLocation.
  uint8_t ShaderFeatures = 0;
  uint8_t ShaderTexUnits = 0;
  int32_t ShaderUniformLocation = -1;
  // 1 while the water shader renders its reflection.
  int32_t ReflectionPass = 0;

 private:
  static int Face(GLenum face);
  void SetColor(GLenum face, int slot, GLenum name, const TVector4f& color);
};

}  // namespace engine
