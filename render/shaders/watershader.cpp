/*
 * Draws a water surface in two stages: a mirrored view of chosen objects is rendered into a
 * texture, and the surface shader then projects that texture onto the waves. RenderReflection
 * creates the texture on first use, so it has to run before DoApply can take the GLSL path.
 * DoApply picks the custom, GLSL or fixed-function path and records it in applied_; DoUnApply
 * reads that record to undo the same path, so the two calls must be paired. The program is built
 * at the first GLSL apply and dropped when a shader text is loaded.
 */
#include "render/shaders/watershader.h"

#include <algorithm>

#include "base/files/texthelpers.h"
#include "render/context/combiners.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "render/shaders/glslvendor_internal.h"
#include "render/shaders/lightshader.h"

namespace engine {

namespace {
// A power of two shares no bit with its predecessor: 512 & 511 is 0, 768 & 767 is 512. The v > 0
// test is needed because 0 & -1 is 0 as well.
bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// The text stops inside main(): BuiltInVertexText adds the fog coordinate and the closing brace.
// The red vertex colour carries the depth alpha, which the fragment shader writes out as its
// alpha.
const char* const kVertexHead = R"(uniform vec4 eyePosition;
uniform float time;
uniform float waveFreq;
uniform float waveAmp;
uniform float texScaleS;
uniform float texScaleT;
uniform vec2 waveDir0;
uniform vec2 waveDir1;
uniform int FogEnabled;
varying vec3 eyeVector;
varying float alphaDepth;
varying float FogFragCoord;
void main()
{
  vec4 P = gl_Vertex;
  float angle = dot(waveDir0, P.xz) * waveFreq + time * 0.5;
  P.y += waveAmp * sin(angle);
  angle = dot(waveDir1, P.xz) * (3.0 * waveFreq) + time * 1.7;
  P.y += 0.33 * waveAmp * sin(angle);
  gl_Position = gl_ModelViewProjectionMatrix * P;
  gl_TexCoord[0] = gl_TextureMatrix[0] * P;
  gl_TexCoord[1] = vec4(P.xz * texScaleS + vec2(time * 0.02), 0.0, 1.0);
  gl_TexCoord[2] = vec4(P.xz * texScaleT + vec2(time * 0.02), 0.0, 1.0);
  eyeVector = P.xyz - eyePosition.xyz;
  alphaDepth = gl_Color.r;
)";

const char* const kFragmentText = R"(uniform sampler2D waveMap;
uniform sampler2D reflectionMap;
uniform vec4 deepColor;
uniform vec4 shallowColor;
uniform float reflectionAmount;
uniform float waterAmount;
uniform float fresnelPower;
uniform float fresnelBias;
uniform float hdrMultiplier;
uniform float distFactor;
uniform float bumpFactor;
uniform int FogEnabled;
varying vec3 eyeVector;
varying float alphaDepth;
varying float FogFragCoord;
void main()
{
  vec3 t = normalize(texture2D(waveMap, gl_TexCoord[1].xy).xyz +
                     texture2D(waveMap, gl_TexCoord[2].xy).xyz - vec3(1.0, 1.0, 0.0));
  float fDist = distFactor / length(eyeVector);
  float facing = 1.0 + eyeVector.y * fDist * (0.1 - t.y * bumpFactor);
  float fresnel = clamp(fresnelBias + pow(abs(facing), fresnelPower), 0.0, 1.0);
  vec4 projected = gl_TexCoord[0];
  vec2 shift = t.xy * fDist;
  shift.y = abs(shift.y);
  projected.xy += shift * projected.w;
  vec4 reflection = texture2DProj(reflectionMap, projected);
  reflection *= (reflection.r + reflection.g + reflection.b) * hdrMultiplier;
  vec4 waterColor = mix(shallowColor, deepColor, facing) * waterAmount;
  vec4 color = waterColor + mix(waterColor, reflection, fresnel) * reflectionAmount;
  float fog = 1.0;
  if (FogEnabled == 1) fog = (gl_Fog.end - FogFragCoord) * gl_Fog.scale;
  else if (FogEnabled == 2) fog = exp2(-gl_Fog.density * FogFragCoord * 1.442695);
  else if (FogEnabled == 3) fog = exp2(-gl_Fog.density * gl_Fog.density * FogFragCoord * FogFragCoord * 1.442695);
  fog = clamp(fog, 0.0, 1.0);
  gl_FragColor = vec4(mix(gl_Fog.color.rgb, color.rgb, fog), alphaDepth);
}
)";
}  // namespace

// ---------------------------------------------------------------------------
// IXWaterShaderHost

TKRTLibMaterial* IXWaterShaderHost::FindLibMaterial(TKRTMaterialLibrary* library, const std::string& name) {
  return library && !name.empty() ? library->FindLibMaterial(name) : nullptr;
}

// The 0 for a missing material or texture goes straight into the bind calls of DoApply, where it
// selects GL's default texture.
GLuint IXWaterShaderHost::LibMaterialTexture(TKRTLibMaterial* material) {
  if (!material || !material->Material().HasTexture()) return 0;
  return material->Material().EffectiveTexture()->AcquireHandle();
}

void IXWaterShaderHost::ApplyLibMaterial(TRenderContextInfo& rc, TKRTLibMaterial* material, bool extensions) {
  rc.CurrentLibMaterial = material;
  material->BindForRender(rc);
  if (extensions) material->ShaderTexEx().ApplyUnits(rc);
}

// Works backwards through ApplyLibMaterial: extra units, then the material, then the current
// pointer, which becomes nullptr and not the material that was current before.
void IXWaterShaderHost::UnApplyLibMaterial(TRenderContextInfo& rc, TKRTLibMaterial* material) {
  if (material->ShaderTexEx().Count() > 0) material->ShaderTexEx().RevertUnits(rc);
  material->UnbindAfterRender(rc);
  rc.CurrentLibMaterial = nullptr;
}

// One instance, made at the first call and shared by the water shaders that keep the default Host,
// so it must not be deleted or given state of a single shader.
IXWaterShaderHost& IXWaterShaderHost::Default() {
  static IXWaterShaderHost host;
  return host;
}

// ---------------------------------------------------------------------------
// TXWaterShader

std::string TXWaterShader::BuiltInVertexText() {
  // Vendor 1's drivers take the eye-space depth for fog, the others the distance.
  return std::string(kVertexHead) + (GLGetVendorID() == 1 ? "  FogFragCoord = abs(gl_Position.z);\n}\n"
                                                          : "  FogFragCoord = length(gl_Position);\n}\n");
}

std::string TXWaterShader::BuiltInFragmentText() { return kFragmentText; }

// Only the handle objects are made here; the texture gets its GL name in RenderReflection, where a
// context is current.
TXWaterShader::TXWaterShader(TComponent* owner)
    : TKRTShader(owner),
      ReflectionFBO(std::make_unique<TKRTFBOHandle>()),
      ReflectionTexture(std::make_unique<TKRTTextureHandle>()) {
  ShaderStyle = TKRTShaderStyle::ssReplaceMaterial;
  SetDefaults();
}

TXWaterShader::~TXWaterShader() {
  FinalizeShader();
  Program.reset();
  ReflectionTexture.reset();
  ReflectionFBO.reset();
}

// The values repeat the initialisers in the header, so change both together. The library,
// reflection objects, light shader, target size, shader texts and built program are left as they
// are.
void TXWaterShader::SetDefaults() {
  UseGLSL = true;
  Active = true;
  MaxDepth = 1, MinDepth = 0, MaxAlpha = 1, MinAlpha = 0;
  DeepColor = ShallowColor = {0, 0, 0, 0.5f};
  ReflectionAmount = 0.4f, WaterAmount = 0.3f, FresnelPower = 4, FresnelBias = 0.1f;
  HDRMultiplier = 0.5f, WaveFreq = 1, WaveAmp = 0.05f, DistFactor = 2, BumpFactor = 0.02f;
  TexScaleS = 0.4f, TexScaleT = 0.8f;
  WaveDir0 = {-1, 0}, WaveDir1 = {-0.7f, 0.7f};
  Speed = 1;
  Time = 0;
  ClipPlaneEnabled = false;
  // The plane 0x + 0y + 0z + 1 >= 0 holds for every point, so it cuts nothing away until a real
  // plane is set.
  ClipPlane[0] = ClipPlane[1] = ClipPlane[2] = 0, ClipPlane[3] = 1;
  NormalMap = DiffuseMap = CustomMaterial = nullptr;
  ReflectionDepthOfView = 50;
  CustomEnable = false;
  CustomShaderID = 0;
  CustomDynamicUniforms.Clear();
  CustomReflection = false;
  CustomReflectionUnit = 0;
  CustomTexCoord = true;
  CustomTexCoordScale = 1;
  CustomTexReflectMatrix = false;
  CustomTexReflectMatrixUnit = 0;
}

// The old references came from the previous library, so the material names have to be set again
// after this call.
void TXWaterShader::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  library_ = library;
  NormalMap = DiffuseMap = CustomMaterial = nullptr;
}

// Without a library the result is nullptr, so a name set before SetMaterialLibrary is not
// remembered.
TKRTLibMaterial* TXWaterShader::Lookup(const std::string& name) {
  return library_ && Host ? Host->FindLibMaterial(library_, name) : nullptr;
}

// A null Program is what makes BuildProgram compile again at the next GLSL apply.
void TXWaterShader::LoadVertexText(const std::string& fileName) {
  Program.reset();
  vertexText_.clear();
  ReadTextFile(fileName, vertexText_);
}

void TXWaterShader::LoadFragmentText(const std::string& fileName) {
  Program.reset();
  fragmentText_.clear();
  ReadTextFile(fileName, fragmentText_);
}

// An empty text is replaced by the built-in one at first use and then kept, so the vendor test
// runs at that moment and not in the constructor.
const std::string& TXWaterShader::GetVertexText() {
  if (vertexText_.empty()) vertexText_ = BuiltInVertexText();
  return vertexText_;
}

const std::string& TXWaterShader::GetFragmentText() {
  if (fragmentText_.empty()) fragmentText_ = BuiltInFragmentText();
  return fragmentText_;
}

bool TXWaterShader::IsGLSLSupported() const {
  return GLCaps.ARB_shader_objects && GLCaps.ARB_fragment_shader && GLCaps.ARB_vertex_shader;
}

// Both sides must pass or neither changes: 1024 x 512 is taken, 1000 x 512 is ignored whole.
// Releasing the texture makes RenderReflection allocate it at the new size; until then DoApply
// finds no reflection to use.
void TXWaterShader::SetRenderTargetSize(int32_t width, int32_t height) {
  if ((width == targetWidth_ && height == targetHeight_) || !IsPowerOfTwo(width) || !IsPowerOfTwo(height)) return;
  targetWidth_ = width;
  targetHeight_ = height;
  ReflectionFBO->Release();
  ReflectionTexture->Release();
}

float TXWaterShader::AlphaFromDepth(float depth) const {
  // An empty or reversed range becomes a step at MaxDepth. This also avoids a division by zero and
  // keeps the bounds of std::clamp in order.
  if (MaxDepth <= MinDepth) return depth >= MaxDepth ? MaxAlpha : MinAlpha;
  float d = std::clamp(depth, MinDepth, MaxDepth);
  // For depths 1 to 5 and alphas 0.2 to 1, a depth of 3 gives t = 0.5 and an alpha of 0.6.
  float t = (d - MinDepth) / (MaxDepth - MinDepth);
  return MinAlpha + (MaxAlpha - MinAlpha) * t;
}

void TXWaterShader::BuildProgram() {
  if (Program) return;
  auto program = TKRTContextHandle::CreateAllocated<TKRTProgramHandle>(true);
  GLSLVendorPreprocess(vertexText_);
  GLSLVendorPreprocess(fragmentText_);
  program->AddShader<TKRTVertexShaderHandle>(GetVertexText());
  program->AddShader<TKRTFragmentShaderHandle>(GetFragmentText());
  // The member is assigned only after this check, so a failed build leaves Program null, and the
  // exception carries the GL info log.
  if (!program->LinkProgram() || !program->ValidateProgram()) throw Exception(program->GetInfoLog());
  Program = std::move(program);
}

void TXWaterShader::LoadReflectionMatrix(TRenderContextInfo& rc) {
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // Halving and then adding 0.5 maps clip coordinates -1..1 to texture coordinates 0..1: -1
  // becomes 0 and 1 becomes 1. The zero depth scale does no harm, as the projective lookup uses
  // only x, y and w.
  glTranslatef(0.5f, 0.5f, 0);
  glScalef(0.5f, 0.5f, 0);
  const TMat4f m = Host ? Host->CameraProjectionView(rc) : IdentityMat4f;
  glMultMatrixf(m.data());
  // Being multiplied last, this acts on the vertex first: y is negated before the camera
  // transform.
  glScalef(1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
}

// Leaves the given unit active, so callers switch back to unit 0. Each push needs the matching
// popTextureMatrix in DoUnApply.
void TXWaterShader::PushReflectionMatrix(TRenderContextInfo& rc, int unit) {
  glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  LoadReflectionMatrix(rc);
}

void TXWaterShader::DoApply(TRenderContextInfo& rc, TObject* sender) {
  // Cleared first, so that an inactive shader leaves DoUnApply nothing to undo.
  applied_ = Path::None;
  if (!Active) return;
  TKRTStateCache* cache = rc.StateCache;
  const bool fbo = GLCaps.EXT_framebuffer_object;

  if (CustomEnable) {
    applied_ = Path::Custom;
    // These flags note which optional steps really ran, because DoUnApply cannot tell that from
    // the settings alone.
    customLightShaderApplied_ = customMaterialApplied_ = false;
    customReflectionPushed_ = customMatrixPushed_ = false;
    // The id is checked and selected before the apply, since LightShader applies whatever program
    // is selected at that time.
    if (IsGLSLActive() && LightShader && LightShader->IsValidShaderID(CustomShaderID)) {
      LightShader->SelectShaderByID(CustomShaderID);
      LightShader->DoApply(rc, sender);
      customLightShaderApplied_ = true;
    }
    if (CustomMaterial && Host) {
      Host->ApplyLibMaterial(rc, CustomMaterial, cache && (cache->ShaderFeatures & 4));
      customMaterialApplied_ = true;
    }
    if (CustomReflection && fbo) {
      glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(CustomReflectionUnit));
      if (cache)
        cache->BindTexture(CustomReflectionUnit, GL_TEXTURE_2D, ReflectionTexture->Name());
      else
        glBindTexture(GL_TEXTURE_2D, ReflectionTexture->Name());
      PushReflectionMatrix(rc, CustomReflectionUnit);
      customReflectionPushed_ = true;
    }
    // Independent of CustomReflection: it puts the same matrix on a unit of the material's choice
    // without binding a texture there.
    if (CustomTexReflectMatrix) {
      PushReflectionMatrix(rc, CustomTexReflectMatrixUnit);
      customMatrixPushed_ = true;
    }
    glActiveTextureARB(GL_TEXTURE0_ARB);
    return;
  }

  // The unit is made active even when the cache does the binding, because the matrix and enable
  // calls that follow a bind act on the active unit.
  auto bind = [cache](int unit, GLuint name) {
    glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
    if (cache)
      cache->BindTexture(unit, GL_TEXTURE_2D, name);
    else
      glBindTexture(GL_TEXTURE_2D, name);
  };

  // The texture name is 0 until RenderReflection has run, so water drawn before that uses the
  // fixed-function path.
  if (IsGLSLActive() && fbo && NormalMap && ReflectionTexture->Name() != 0) {
    applied_ = Path::GLSL;
    BuildProgram();
    bind(1, TextureOf(NormalMap));
    bind(0, ReflectionTexture->Name());
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // Texture matrices are not covered by glPushAttrib, hence the separate push.
    PushReflectionMatrix(rc, 0);
    glActiveTextureARB(GL_TEXTURE0_ARB);
    Program->UseProgram();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    TKRTProgramHandle& p = *Program;
    // The sampler values are the units bound above: 0 for the reflection, 1 for the wave map.
    p.SetUniform1i("reflectionMap", 0);
    p.SetUniform1i("waveMap", 1);
    p.SetUniform1f("time", float(Time * Speed));
    // The shader subtracts this from the untransformed vertex, so the water's vertices must be in
    // the same space as the camera position.
    p.SetUniform4f("eyePosition", {rc.CameraPosition.x, rc.CameraPosition.y, rc.CameraPosition.z, 1});
    p.SetUniform4f("deepColor", DeepColor);
    p.SetUniform4f("shallowColor", ShallowColor);
    p.SetUniform1f("reflectionAmount", ReflectionAmount);
    p.SetUniform1f("waterAmount", WaterAmount);
    p.SetUniform1f("fresnelPower", FresnelPower);
    p.SetUniform1f("fresnelBias", FresnelBias);
    p.SetUniform1f("hdrMultiplier", HDRMultiplier);
    p.SetUniform1f("waveFreq", WaveFreq);
    p.SetUniform1f("waveAmp", WaveAmp);
    p.SetUniform1f("distFactor", DistFactor);
    p.SetUniform1f("bumpFactor", BumpFactor);
    p.SetUniform1f("texScaleS", TexScaleS);
    p.SetUniform1f("texScaleT", TexScaleT);
    p.SetUniform2f("waveDir0", WaveDir0);
    p.SetUniform2f("waveDir1", WaveDir1);
    // The shader reads 0 as no fog, and 1, 2 and 3 as linear, exponential and squared exponential,
    // so FogMode is moved up by one.
    int32_t fog = 0;
    if (cache && cache->StateEnabled(TKRTGLState::Fog)) fog = rc.FogMode + 1;
    p.SetUniform1i("FogEnabled", fog);
    return;
  }

  // Fixed-function fallback: diffuse map, wave map and reflection through
  // the texture combiners.
  applied_ = Path::Fixed;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  const GLfloat black[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &DeepColor.x);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &ShallowColor.x);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
  glMateriali(GL_FRONT_AND_BACK, GL_SHININESS, 64);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // At Speed 1, t reaches 1 after 40 units of Time. The matrix translates before it scales, so
  // with TexScaleS 0.4 the diffuse map has then moved by 1 * 0.8 texture units.
  const float t = float(Time * Speed / 40);
  auto textureMatrix = [](float scale, float tx, float ty) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(scale, scale, 1);
    glTranslatef(tx, ty, 0);
    glMatrixMode(GL_MODELVIEW);
  };
  bind(0, TextureOf(DiffuseMap));
  textureMatrix(2 * TexScaleS, t, t);
  glEnable(GL_TEXTURE_2D);
  bool reflection = false;
  if (GLCaps.ARB_multitexture) {
    bind(1, TextureOf(NormalMap));
    textureMatrix(2 * TexScaleT, 3 * t, 0.33f * t);
    glEnable(GL_TEXTURE_2D);
    if (ReflectionTexture->Name() != 0) {
      reflection = true;
      bind(2, ReflectionTexture->Name());
      LoadReflectionMatrix(rc);
      glEnable(GL_TEXTURE_2D);
    }
  }
  glActiveTextureARB(GL_TEXTURE0_ARB);
  // The third line is used only when unit 2 was set up above. Taking off 0.5 makes a reflection
  // value of 0.5 neutral, while 0.7 adds 0.2.
  SetupTextureCombiners(reflection ? "Tex0:=Tex1*Tex0;\r\nTex1:=Tex0+Col;\r\nTex2:=Tex1+Tex2-0.5;"
                                   : "Tex0:=Tex1*Tex0;\r\nTex1:=Tex0+Col;");
}

bool TXWaterShader::DoUnApply(TRenderContextInfo& rc) {
  TKRTStateCache* cache = rc.StateCache;
  auto popTextureMatrix = [](int unit) {
    glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  };
  switch (applied_) {
    case Path::None:
      return false;
    case Path::Custom:
      // Undone in the reverse order of DoApply. The unit numbers and CustomMaterial are read again
      // here, so they must not change between apply and unapply.
      if (customMatrixPushed_) popTextureMatrix(CustomTexReflectMatrixUnit);
      if (customReflectionPushed_) popTextureMatrix(CustomReflectionUnit);
      if (customMaterialApplied_ && Host) Host->UnApplyLibMaterial(rc, CustomMaterial);
      if (customLightShaderApplied_ && LightShader) LightShader->DoUnApply(rc);
      break;
    case Path::GLSL:
      Program->EndUseProgram();
      // Must come before glPopAttrib, which then brings back the caller's matrix mode and active
      // unit.
      popTextureMatrix(0);
      glPopAttrib();
      break;
    case Path::Fixed:
      // This path loads its texture matrices without pushing them, so they are set to identity
      // here. Units 1 and 2 were touched only with multi-texturing.
      for (int unit : {2, 1, 0}) {
        if (unit > 0 && !GLCaps.ARB_multitexture) continue;
        glActiveTextureARB(GL_TEXTURE0_ARB + GLenum(unit));
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
      }
      glPopAttrib();
      break;
  }
  applied_ = Path::None;
  if (cache) {
    // The texture binds and material colours went past the cache.
    cache->ForgetPolygonModes();
    cache->ResetMaterialColors();
    cache->ResetFrontFace();
    cache->ForgetTextures();
  }
  return false;
}

// Tests IsGLSLSupported and not IsGLSLActive, because with UseGLSL off the fixed-function path
// still reads the reflection on unit 2. A custom setup without CustomReflection has no use for the
// texture and skips the pass.
void TXWaterShader::RenderReflection(TRenderContextInfo& rc) {
  if ((CustomEnable && !CustomReflection) || !Active || !GLCaps.EXT_framebuffer_object || !IsGLSLSupported()) return;
  TKRTStateCache* cache = rc.StateCache;
  if (ReflectionTexture->Name() == 0) {
    // A frame buffer in use is taken off the cache's stack while the target is created, then
    // pushed back so that the pass below nests on it.
    TKRTFBOHandle* outer = cache ? cache->TopFramebuffer() : nullptr;
    if (outer) cache->PopFramebuffer(outer);
    ReflectionTexture->Allocate();
    glBindTexture(GL_TEXTURE_2D, ReflectionTexture->Name());
    // Wave shifts can move lookups outside 0..1; clamping then repeats the edge instead of showing
    // the opposite side.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL's default minifying filter needs mipmaps, and only level 0 is allocated here, so the
    // texture would be incomplete without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, targetWidth_, targetHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    ReflectionFBO->AttachTexture(GL_TEXTURE_2D, ReflectionTexture->Name(), targetWidth_, targetHeight_, nullptr, false);
    if (outer) cache->PushFramebuffer(outer);
  }
  // The copy is the cache's counterpart of glPushAttrib: both are restored at the end, so that
  // cache and GL agree again.
  TKRTStateCache saved;
  if (cache) saved.CopyFrom(cache);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // A 512 target for a 1024 wide viewport gives 0.5, fitting the camera's scene scale to the
  // smaller image. An empty viewport gives 1 and avoids the division by zero.
  const float scaleX = rc.ViewportWidth > 0 ? float(targetWidth_) / float(rc.ViewportWidth) : 1;
  const float scaleY = rc.ViewportHeight > 0 ? float(targetHeight_) / float(rc.ViewportHeight) : 1;
  if (cache)
    cache->PushFramebuffer(ReflectionFBO.get());
  else
    ReflectionFBO->Bind();
  if (ClipPlaneEnabled) {
    glClear(GL_DEPTH_BUFFER_BIT);
    // Mirroring reverses the winding of triangles, so clockwise faces count as front faces during
    // the pass.
    glFrontFace(GL_CW);
    // GL transforms the plane by the model-view matrix in force at this call, so ClipPlane is
    // given in the caller's coordinates, not the mirrored camera's.
    glClipPlane(GL_CLIP_PLANE0, ClipPlane);
    glEnable(GL_CLIP_PLANE0);
  }
  if (cache) cache->ReflectionPass = 1;
  if (Host)
    Host->RenderMirrored(rc, ReflectionObjects, targetWidth_, targetHeight_, scaleX, scaleY, ReflectionDepthOfView);
  if (cache) cache->ReflectionPass = 0;
  if (ClipPlaneEnabled) {
    glFrontFace(GL_CCW);
    glDisable(GL_CLIP_PLANE0);
  }
  // The frame buffer binding is not part of the attribute stack, so it has to be undone
  // explicitly.
  if (cache)
    cache->PopFramebuffer(ReflectionFBO.get());
  else
    ReflectionFBO->Unbind();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
  if (cache) {
    cache->CopyFrom(&saved);
    cache->ResetCachedState();
  }
}

void TXWaterShader::RenderReflectionPass(TRenderContextInfo& rc) {
  glActiveTextureARB(GL_TEXTURE3_ARB);
  // Reads the state of the active unit, so unit 3 must be selected first; it is turned on again
  // below only if it was on before.
  GLboolean unit3 = glIsEnabled(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_2D);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  RenderReflection(rc);
  if (unit3) {
    glActiveTextureARB(GL_TEXTURE3_ARB);
    glEnable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  // Updated even when RenderReflection returned early without drawing.
  PreviousTime = Time;
}

// Before the first GLSL apply the answer is -1, the same as GL gives for an unknown name.
int32_t TXWaterShader::GetAttribLocation(const std::string& name) {
  return Program ? Program->GetAttribLocation(name) : -1;
}

int32_t TXWaterShader::GetUniformLocation(const std::string& name) {
  return Program ? Program->GetUniformLocation(name) : -1;
}

}  // namespace engine
