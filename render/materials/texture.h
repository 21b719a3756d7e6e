// A texture: turns its texture image into an OpenGL texture and binds it.
// Setters only mark what changed; the next bind uploads image and
// parameters together.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "base/ground/coordinates.h"
#include "render/context/handles.h"
#include "render/images/color.h"
#include "render/materials/textureimage.h"

namespace engine {

// Forward declarations are enough here because these types appear in this header only behind
// pointers and references.
struct TRenderContextInfo;
class TKRTParserStruct;
class TKRTLibMaterial;

// The name list below repeats these values in the same order and with their count, so a new value
// has to be added in both places.
enum TKRTTextureMode : uint8_t { tmDecal, tmModulate, tmBlend, tmReplace };
enum TKRTTextureWrap : uint8_t { twBoth, twNone, twVertical, twHorizontal };
// A new float or depth format also belongs in IsFloatFormat or IsDepthFormat, which compare
// against listed values and not against a range.
enum TKRTTextureFormat : uint8_t {
  tfDefault,
  tfRGB,
  tfRGBA,
  tfRGB16,
  tfRGBA16,
  tfAlpha,
  tfLuminance,
  tfLuminanceAlpha,
  tfIntensity,
  tfDepth,
  tfDepth16,
  tfDepth24,
  tfNormalMap,
  tfRGBAFloat16,
  tfRGBAFloat32
};
enum TKRTTextureCompression : uint8_t { tcDefault, tcNone, tcStandard, tcHighQuality, tcHighSpeed };
// These enums are unscoped, so tfNone and its neighbours share one namespace with the tf values of
// TKRTTextureFormat, and no name may appear in both.
enum TKRTTextureFilteringQuality : uint8_t {
  tfNone,
  tfIsotropic,
  tfAnisotropic,
  tfAnisotropic4x,
  tfAnisotropic8x,
  tfAnisotropic16x
};
enum TKRTTextureImageAlpha : uint8_t {
  tiaDefault,
  tiaAlphaFromIntensity,
  tiaSuperBlackTransparent,
  tiaLuminance,
  tiaLuminanceSqrt,
  tiaOpaque,
  tiaTopLeftPointColorTransparent,
  tiaInverseLuminance,
  tiaInverseLuminanceSqrt
};
enum TKRTTextureMappingMode : uint8_t {
  tmmUser,
  tmmObjectLinear,
  tmmEyeLinear,
  tmmSphere,
  tmmCubeMapReflection,
  tmmCubeMapNormal,
  tmmCubeMapLight0,
  tmmEyePlane,
  tmmCubeMapCamera
};
ENGINE_ENUM_NAMES(TKRTTextureMode, 4, "tmDecal", "tmModulate", "tmBlend", "tmReplace")
ENGINE_ENUM_NAMES(TKRTTextureWrap, 4, "twBoth", "twNone", "twVertical", "twHorizontal")
ENGINE_ENUM_NAMES(TKRTTextureFormat, 15, "tfDefault", "tfRGB", "tfRGBA", "tfRGB16", "tfRGBA16", "tfAlpha",
                  "tfLuminance", "tfLuminanceAlpha", "tfIntensity", "tfDepth", "tfDepth16", "tfDepth24", "tfNormalMap",
                  "tfRGBAFloat16", "tfRGBAFloat32")
ENGINE_ENUM_NAMES(TKRTTextureCompression, 5, "tcDefault", "tcNone", "tcStandard", "tcHighQuality", "tcHighSpeed")
ENGINE_ENUM_NAMES(TKRTTextureFilteringQuality, 6, "tfNone", "tfIsotropic", "tfAnisotropic", "tfAnisotropic4x",
                  "tfAnisotropic8x", "tfAnisotropic16x")
ENGINE_ENUM_NAMES(TKRTTextureImageAlpha, 9, "tiaDefault", "tiaAlphaFromIntensity", "tiaSuperBlackTransparent",
                  "tiaLuminance", "tiaLuminanceSqrt", "tiaOpaque", "tiaTopLeftPointColorTransparent",
                  "tiaInverseLuminance", "tiaInverseLuminanceSqrt")
ENGINE_ENUM_NAMES(TKRTTextureMappingMode, 9, "tmmUser", "tmmObjectLinear", "tmmEyeLinear", "tmmSphere",
                  "tmmCubeMapReflection", "tmmCubeMapNormal", "tmmCubeMapLight0", "tmmEyePlane", "tmmCubeMapCamera")

// Engine-wide settings.
extern TKRTTextureFormat DefaultTextureFormat;                       // tfRGBA
extern TKRTTextureCompression DefaultTextureCompression;             // tcNone
extern TKRTTextureFilteringQuality TextureFilteringQualityOverride;  // tfNone: no override
// The override the textures follow: TextureFilteringQualityOverride when
// one is chosen; without a choice, isotropic filtering on a software
// renderer (GLRendererIsSoftware), else none.
TKRTTextureFilteringQuality TextureFilteringQualityInForce();

// The GL internal format for a format and compression (defaults resolved);
// sets the compression hint when compressing.
GLint ChooseInternalFormatFor(TKRTTextureFormat format, TKRTTextureCompression compression);

// Owns its image, GL handle, environment colour and mapping coordinates through unique_ptr. Two
// dirty flags tell image changes from parameter changes, so a filter or wrap change need not mean
// new pixels.
class TKRTTexture : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TKRTTexture)
  explicit TKRTTexture(TPersistent* owner = nullptr);
  ~TKRTTexture() override;

  // --- image
  TKRTTextureImage* Image() const { return image_.get(); }
  // nullptr: a fresh persistent image; else an image of the value's class
  // assigned from the value.
  void SetImage(const TKRTTextureImage* value);
  // Needs an image to be present, since image_ is dereferenced without a test.
  std::string ImageClassName() const { return image_->ClassName(); }
  // An unknown name leaves the image as it is.
  void SetImageClassName(const std::string& name);

  // --- settings
  TKRTTextureImageAlpha ImageAlpha() const { return imageAlpha_; }
  void SetImageAlpha(TKRTTextureImageAlpha v);
  float ImageBrightness() const { return brightness_; }
  void SetImageBrightness(float v);
  float ImageGamma() const { return gamma_; }
  void SetImageGamma(float v);
  TGLMagFilter MagFilter() const { return magFilter_; }
  void SetMagFilter(TGLMagFilter v);
  TGLMinFilter MinFilter() const { return minFilter_; }
  void SetMinFilter(TGLMinFilter v);
  TKRTTextureMode TextureMode() const { return textureMode_; }
  void SetTextureMode(TKRTTextureMode v);
  TKRTTextureWrap TextureWrap() const { return textureWrap_; }
  void SetTextureWrap(TKRTTextureWrap v);
  TKRTTextureFormat TextureFormat() const { return textureFormat_; }
  void SetTextureFormat(TKRTTextureFormat v);
  TKRTTextureCompression Compression() const { return compression_; }
  void SetCompression(TKRTTextureCompression v);
  TKRTTextureFilteringQuality FilteringQuality() const { return filteringQuality_; }
  void SetFilteringQuality(TKRTTextureFilteringQuality v);
  TKRTTextureMappingMode MappingMode() const { return mappingMode_; }
  void SetMappingMode(TKRTTextureMappingMode v);
  bool Disabled() const { return disabled_; }
  void SetDisabled(bool v);
  // The inverse of the one stored flag, so the two cannot disagree: SetEnabled(true) runs
  // SetDisabled(false) and has the same effects.
  bool Enabled() const { return !disabled_; }
  void SetEnabled(bool v) { SetDisabled(!v); }
  // Hands out the texture's own colour object, so the reference must not be kept beyond the
  // texture's life.
  TKRTColor& EnvColor() { return *envColor_; }
  void SetEnvColor(const TKRTColor& v);
  float NormalMapScale() const { return normalMapScale_; }
  void SetNormalMapScale(float v);
  // Made on first use: S (1,0,0,0), T (0,1,0,0), R (0,0,1,0), Q (0,0,0,1).
  TKRTCoordinates4& MappingCoordinates(int index);

  // --- state
  bool ImageChanged = true, ParametersChanged = true;
  int32_t TexWidth = 0, TexHeight = 0;
  TKRTTextureNeededEvent OnTextureNeeded;
  std::function<void(TKRTTexture* sender, GLenum target)> OnUploadImage;
  TKRTTextureHandle& Handle() { return *handle_; }

  // The sender differs by route: ImageChange and ParamChange pass the texture itself, while an
  // image reporting a change passes the image.
  void NotifyChange(TObject* sender) override;
  void Assign(const TPersistent* source) override;
  void AssignPixels(const TBitmapPixels& pixels);

  // OpenGL never gives a texture object the name 0, so 0 can stand for "none yet".
  bool HasHandle() const { return handle_->Name() != 0; }
  void FreeHandle();
  // Relies on the order of TGLMinFilter: whatever comes after miLinear counts as mipmapped.
  // Reordering that enum would change the answer without a compile error.
  bool UsesMipmaps() const { return minFilter_ > miLinear; }
  // Tests the stored format as it stands. With textureFormat_ at tfDefault the answer is false,
  // even when DefaultTextureFormat is tfRGBAFloat16.
  bool IsFloatFormat() const { return textureFormat_ == tfRGBAFloat16 || textureFormat_ == tfRGBAFloat32; }
  // Like IsFloatFormat, looks at the stored value without resolving tfDefault.
  bool IsDepthFormat() const {
    return textureFormat_ == tfDepth || textureFormat_ == tfDepth16 || textureFormat_ == tfDepth24;
  }
  virtual GLuint AcquireHandle();
  GLint ChooseInternalFormat() const;
  virtual void UploadImage(GLenum target);
  virtual void UploadParameters(GLenum target);

  void BindForRender(TRenderContextInfo& rc);
  void UnbindAfterRender(TRenderContextInfo& rc);
  // n counts from 1, not from 0: the second unit is n = 2, which is GL unit 1. Pair each call with
  // UnApplyAsTextureN using the same n.
  void ApplyAsTextureN(int n, TRenderContextInfo& rc, TKRTLibMaterial* libMaterial);
  void UnApplyAsTextureN(int n, TRenderContextInfo& rc, TKRTLibMaterial* libMaterial);
  void ApplyAsTexture2(TRenderContextInfo& rc, TKRTLibMaterial* lm) { ApplyAsTextureN(2, rc, lm); }
  void UnApplyAsTexture2(TRenderContextInfo& rc, TKRTLibMaterial* lm) { UnApplyAsTextureN(2, rc, lm); }
  // The second texture unit (unit 1).
  void ApplyOnSecondUnit(TRenderContextInfo& rc, TKRTLibMaterial* lm) { ApplyAsTexture2(rc, lm); }
  void UnApplyOnSecondUnit(TRenderContextInfo& rc, TKRTLibMaterial* lm) { UnApplyAsTexture2(rc, lm); }

  bool LoadFromParser(const TKRTParserStruct* node);

 private:
  void WireImage();
  // For changes that make the uploaded pixels stale. The flag is set before the notification, so a
  // listener that reacts at once already finds the texture marked.
  void ImageChange() {
    ImageChanged = true;
    NotifyChange(this);
  }
  // For changes that leave the pixels valid. Only ParametersChanged is set, again before listeners
  // hear of it; a setting that alters the pixels needs ImageChange instead.
  void ParamChange() {
    ParametersChanged = true;
    NotifyChange(this);
  }
  void SetupTexGen(TRenderContextInfo& rc);
  void LoadCubeMapMatrix(TRenderContextInfo& rc);
  // Tells the owning material that texture mapping changed; false when the
  // owner is no material.
  bool NotifyOwnerTexMapping();

  // The image keeps a plain pointer back to its texture, so an image taken out of here must not go
  // on reporting changes after the texture is gone.
  std::unique_ptr<TKRTTextureImage> image_;
  std::unique_ptr<TKRTTextureHandle> handle_;
  std::unique_ptr<TKRTColor> envColor_;
  // Slots 0 to 3 hold S, T, R and Q. A slot stays null until MappingCoordinates first asks for it,
  // so code reading the array directly must test for null.
  std::array<std::unique_ptr<TKRTCoordinates4>, 4> mapping_;
  TKRTTextureImageAlpha imageAlpha_ = tiaDefault;
  float brightness_ = 1, gamma_ = 1, normalMapScale_ = 0.125f;
  TGLMagFilter magFilter_ = maLinear;
  // The default is a mipmapped filter, so UsesMipmaps() is true for a new texture until another
  // filter is chosen.
  TGLMinFilter minFilter_ = miLinearMipmapLinear;
  TKRTTextureMode textureMode_ = tmDecal;
  TKRTTextureWrap textureWrap_ = twBoth;
  // tfDefault here and tcDefault below are placeholders for the engine-wide settings, resolved
  // when the GL internal format is chosen, so they are not formats to hand to OpenGL.
  TKRTTextureFormat textureFormat_ = tfDefault;
  TKRTTextureCompression compression_ = tcDefault;
  TKRTTextureFilteringQuality filteringQuality_ = tfIsotropic;
  TKRTTextureMappingMode mappingMode_ = tmmUser;
  // A new texture starts switched off: Enabled() is false until this flag is cleared, even if an
  // image has already been set.
  bool disabled_ = true;
};

}  // namespace engine
