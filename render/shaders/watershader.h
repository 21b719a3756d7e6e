// The water surface shader: a material shader applied instead of the water
// material while the water proxies draw their quads. It renders a
// reflection of chosen scene objects into a texture through a frame buffer
// and draws the water with a built-in GLSL program (two summed sine waves,
// a wave normal map, a Fresnel term, depth colours, the projected
// reflection), with a multi-texture fixed-function fallback when GLSL or
// frame buffers are missing, or with a light-shader program and material
// chosen by the water's data (the custom path).
//
// What it needs of materials, cameras and the scene it asks of its host
// (IXWaterShaderHost), which the layers above provide.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/files/persistent.h"
#include "render/context/shader.h"
#include "render/shaders/customshader.h"

namespace engine {

class TKRTLibMaterial;
class TKRTMaterialLibrary;
class TXLightShader;

// What the water shader needs of the layers around it. The material
// operations default to the material library's own; the camera and scene
// operations do nothing until the scene layer overrides them.
class IXWaterShaderHost {
 public:
  virtual ~IXWaterShaderHost() = default;
  // The material of that name in library; nullptr when none.
  virtual TKRTLibMaterial* FindLibMaterial(TKRTMaterialLibrary* library, const std::string& name);
  // The GL name of a material's texture, made when needed; 0 when none.
  virtual GLuint LibMaterialTexture(TKRTLibMaterial* material);
  // Makes the material rc's current one and binds it (with extensions, its
  // extra texture units too); and the reverse.
  virtual void ApplyLibMaterial(TRenderContextInfo& rc, TKRTLibMaterial* material, bool extensions);
  virtual void UnApplyLibMaterial(TRenderContextInfo& rc, TKRTLibMaterial* material);
  // The projection (resolution 96, rc's viewport) times the view of the
  // scene's current camera, as glMultMatrixf takes it.
  virtual TMat4f CameraProjectionView(TRenderContextInfo&) { return IdentityMat4f; }
  // Renders objects with the scene's current camera, mirrored, into the
  // bound frame buffer over (0, 0, width, height); the camera's scene scale
  // is multiplied by scaleX, scaleY and its depth of view is depthOfView
  // for the pass, and restored after.
  virtual void RenderMirrored(TRenderContextInfo&, const TPersistentObjectList& /*objects*/, int32_t /*width*/,
                              int32_t /*height*/, float /*scaleX*/, float /*scaleY*/, float /*depthOfView*/) {}
  // The host used when a water shader has none of its own.
  static IXWaterShaderHost& Default();
};

class TXWaterShader : public TKRTShader {
 public:
  ENGINE_CLASS(TXWaterShader)
  explicit TXWaterShader(TComponent* owner = nullptr);
  ~TXWaterShader() override;

  IXWaterShaderHost* Host = &IXWaterShaderHost::Default();  // not owned; never nullptr
  std::unique_ptr<TKRTFBOHandle> ReflectionFBO;
  std::unique_ptr<TKRTTextureHandle> ReflectionTexture;
  std::unique_ptr<TKRTProgramHandle> Program;  // nullptr until built
  bool UseGLSL = true;
  bool Active = true;
  float MaxDepth = 1, MinDepth = 0, MaxAlpha = 1, MinAlpha = 0;
  TVector4f DeepColor{0, 0, 0, 0.5f}, ShallowColor{0, 0, 0, 0.5f};
  float ReflectionAmount = 0.4f, WaterAmount = 0.3f, FresnelPower = 4, FresnelBias = 0.1f, HDRMultiplier = 0.5f,
        WaveFreq = 1, WaveAmp = 0.05f, DistFactor = 2, BumpFactor = 0.02f, TexScaleS = 0.4f, TexScaleT = 0.8f;
  TTexPoint WaveDir0{-1, 0}, WaveDir1{-0.7f, 0.7f};
  float Speed = 1;
  double Time = 0, PreviousTime = 0;
  bool ClipPlaneEnabled = false;
  double ClipPlane[4] = {0, 0, 0, 1};
  int32_t RenderTargetWidth() const { return targetWidth_; }
  int32_t RenderTargetHeight() const { return targetHeight_; }
  TKRTMaterialLibrary* MaterialLibrary() const { return library_; }
  TKRTLibMaterial* NormalMap = nullptr;     // not owned
  TKRTLibMaterial* DiffuseMap = nullptr;    // not owned
  TPersistentObjectList ReflectionObjects;  // objects not owned
  float ReflectionDepthOfView = 50;
  bool CustomEnable = false;
  int32_t CustomShaderID = 0;
  TXDynamicUniforms CustomDynamicUniforms;
  bool CustomReflection = false;
  int32_t CustomReflectionUnit = 0;
  TKRTLibMaterial* CustomMaterial = nullptr;  // not owned
  bool CustomTexCoord = true;
  float CustomTexCoordScale = 1;
  bool CustomTexReflectMatrix = false;
  int32_t CustomTexReflectMatrixUnit = 0;
  TXLightShader* LightShader = nullptr;  // not owned

  void SetDefaults();
  // Stores the library and clears the three material references.
  void SetMaterialLibrary(TKRTMaterialLibrary* library);
  void SetNormalMapName(const std::string& name) { NormalMap = Lookup(name); }
  void SetDiffuseMapName(const std::string& name) { DiffuseMap = Lookup(name); }
  void SetCustomMaterialName(const std::string& name) { CustomMaterial = Lookup(name); }
  // Drop the program and read the file (an empty text means the built-in one).
  void LoadVertexText(const std::string& fileName);
  void LoadFragmentText(const std::string& fileName);
  const std::string& GetVertexText();
  const std::string& GetFragmentText();
  bool IsGLSLSupported() const;
  bool IsGLSLActive() const { return IsGLSLSupported() && UseGLSL; }
  // Ignored when unchanged or not powers of two; else the target is made
  // again at the next reflection.
  void SetRenderTargetSize(int32_t width, int32_t height);
  // MinAlpha .. MaxAlpha over MinDepth .. MaxDepth, clamped.
  float AlphaFromDepth(float depth) const;
  void AddReflectionObject(TObject* object) { ReflectionObjects.Add(object); }
  void ClearReflectionObjects() { ReflectionObjects.Clear(); }
  void RenderReflection(TRenderContextInfo& rc);
  // RenderReflection with texture unit 3's 2D texturing off for the pass.
  void RenderReflectionPass(TRenderContextInfo& rc);

  void DoApply(TRenderContextInfo& rc, TObject* sender) override;
  bool DoUnApply(TRenderContextInfo& rc) override;
  void SaveSelection() override {}
  void RestoreSelection() override {}
  int32_t GetAttribLocation(const std::string& name) override;
  int32_t GetUniformLocation(const std::string& name) override;

  // The built-in texts for the running vendor.
  static std::string BuiltInVertexText();
  static std::string BuiltInFragmentText();

 private:
  enum class Path : uint8_t { None, Custom, GLSL, Fixed };
  TKRTLibMaterial* Lookup(const std::string& name);
  void BuildProgram();
  // The texture matrix (of the active unit) that maps a vertex into the
  // reflection texture: the camera's projection and view, flipped in t and
  // moved into 0..1. Leaves the model-view matrix mode selected.
  void LoadReflectionMatrix(TRenderContextInfo& rc);
  // The same on unit, with the unit's previous texture matrix pushed.
  void PushReflectionMatrix(TRenderContextInfo& rc, int unit);
  GLuint TextureOf(TKRTLibMaterial* m) { return m && Host ? Host->LibMaterialTexture(m) : 0; }
  int32_t targetWidth_ = 512, targetHeight_ = 512;
  TKRTMaterialLibrary* library_ = nullptr;  // not owned
  std::string vertexText_, fragmentText_;
  Path applied_ = Path::None;
  bool customLightShaderApplied_ = false, customMaterialApplied_ = false;
  bool customReflectionPushed_ = false, customMatrixPushed_ = false;
};

}  // namespace engine
