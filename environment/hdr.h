// The pseudo-HDR chain: the world is drawn into an off-screen frame buffer
// (multisampled where the driver allows), a bright pass and a plain copy
// are reduced to a quarter of the screen and blurred, and the tone map
// combines the scene, the blurred scene and the blurred bright parts on
// the screen, optionally with depth of field, contrast and vignette and a
// gamma colour curve. The colour buffers hold 8 bits per channel.
//
// TXPHDR owns the GL buffers and the three shaders and runs the passes for
// the render tree (BeginCapture, EndCapture, RenderBlur, RenderToneMap, in
// this order, every frame). TXPHDRItem is one named setting;
// TXPHDRCollection holds the settings of a map, selects the current one
// (also from light patterns) and blends settings per frame: a two-sided
// item between its second item and itself by the environment's back-light
// factor, and during a light-pattern blend the current item toward the
// target pattern's.
//
// Sections:
//   TXPHDR              buffers, passes, support tests
//   TXPHDRItem          one setting; the settings file's keys
//   TXPHDRCollection    the map's settings, selection and blends
//
// HDR settings file (structured tree): the first section's node "Items"
// holds one child per item (keys of TXPHDRItem::LoadFromNode), then the
// section's "CurrentHDRIndex" (0) selects the current item. Shader names
// file: the first section's keys "FilterFP", "FilterVP", "GaussFP",
// "GaussVP" and "Tone[DOF][Cont][Gamma]FP" / "...VP" name program files
// inside the data tree; a missing or empty one keeps the built-in text.
//
// Ownership: TXPHDR owns its shaders, GL objects and material library;
// the collection owns its items; the collection, the light patterns and
// the phdr only point at each other (each tells the others when it goes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "environment/hdrshaders.h"

namespace engine {

class TKRTFBOHandle;
class TKRTLibMaterial;
class TKRTMaterialLibrary;
class TKRTParserStruct;
class TKRTRBOHandle;
class TKRTTextureHandle;
class TStream;
class TXLightPatterns;
class TXLightShader;
class TXPHDRCollection;
struct TRenderContextInfo;

// The most passes a blur runs per frame; larger counts from settings files
// are cut to it.
inline constexpr int32_t kMaxHDRBlurPasses = 32;

// ---------------------------------------------------------------------------
// TXPHDR

class TXPHDR {
 public:
  // Base size 800 x 600, blur size 200 x 150; nothing built yet.
  TXPHDR();
  // Frees the shaders, the GL objects and the material library.
  ~TXPHDR();
  TXPHDR(const TXPHDR&) = delete;
  TXPHDR& operator=(const TXPHDR&) = delete;

  // --- Support
  // Frame buffer objects, the ARB shader objects, vertex and fragment
  // shaders, rectangle or non-power-of-two textures and float textures.
  static bool HDRSupport();
  // HDRSupport and several draw buffers.
  static bool DOFSupport();
  // Frame buffer objects with multisample and blit.
  static bool MultisampleSupport();
  // Multisample capture this frame: the driver's maximum sample count is
  // at least 2, MultisampleSupport, the buffer's anti-aliasing asks for
  // more than one sample, the adapter is NVidia's and its driver build is
  // at most 131090.
  bool MultisampleUsable(const TRenderContextInfo& ctx);

  // --- Settings
  // The stored value and HDRSupport.
  bool Enabled() const { return enabled_ && HDRSupport(); }
  void SetEnabled(bool value) { enabled_ = value; }
  // True between BeginCapture and EndCapture.
  bool Applyed() const { return applyed_; }
  // The tone map's DOF mode and DOFSupport; the setter sets the mode only
  // with DOFSupport (else it switches it off).
  bool DOFEnabled() const { return ToneMapShader->DOFEnable() && DOFSupport(); }
  void SetDOFEnabled(bool value) { ToneMapShader->SetDOFEnable(value && DOFSupport()); }
  bool ContrastEnabled() const { return ToneMapShader->ContEnable(); }
  void SetContrastEnabled(bool value) { ToneMapShader->SetContEnable(value); }
  bool GammaEnabled() const { return ToneMapShader->GammaEnable(); }
  void SetGammaEnabled(bool value) { ToneMapShader->SetGammaEnable(value); }
  int32_t NumPassesBlur() const { return numPassesBlur_; }
  int32_t NumPassesHDRBlur() const { return numPassesHDRBlur_; }
  // Cut to 0 .. kMaxHDRBlurPasses.
  void SetNumPassesBlur(int32_t value);
  void SetNumPassesHDRBlur(int32_t value);

  std::unique_ptr<TXPHDRGaussShader> GaussShader;
  std::unique_ptr<TXPHDRFilterShader> FilterShader;
  std::unique_ptr<TXPHDRToneMapShader> ToneMapShader;
  uint32_t TexTarget = 0x0DE1;  // GL_TEXTURE_2D
  bool FSAAReallocationNeeded = true;
  bool BlurTextureReallocationNeeded = true;
  bool BaseTextureReallocationNeeded = true;
  bool DepthTextureReallocationNeeded = true;
  // The map's collection; set by the project (not owned).
  TXPHDRCollection* PHDRCollection() const { return collection_; }
  void SetPHDRCollection(TXPHDRCollection* collection);
  TKRTMaterialLibrary& MaterialLibrary() const { return *materialLibrary_; }
  std::string MaterialLibraryFileName, ShaderLibFileName;

  int32_t BaseWidth() const { return baseWidth_; }
  int32_t BaseHeight() const { return baseHeight_; }
  int32_t BlurWidth() const { return blurWidth_; }
  int32_t BlurHeight() const { return blurHeight_; }
  // A change of either marks the multisample, base and depth buffers for
  // rebuilding.
  void SetBaseSize(int32_t width, int32_t height);
  // A change marks the blur buffers for rebuilding.
  void SetBlurSize(int32_t width, int32_t height);
  bool DepthAttached() const { return depthAttached_; }

  // How often each kind of buffer was built since creation.
  struct TBuildCounts {
    int32_t Base = 0, Depth = 0, Multisample = 0, Blur = 0;
  };
  const TBuildCounts& BuildCounts() const { return buildCounts_; }
  // The GL names of the textures (0 while not built).
  uint32_t BaseTexture() const;
  uint32_t DepthTexture() const;
  uint32_t BlurTexture(int index) const;  // 1, 2, 3
  // The frame buffers of the capture (nullptr while not built).
  TKRTFBOHandle* BaseFrameBuffer() const { return baseFBO_.get(); }
  TKRTFBOHandle* MultisampleFrameBuffer() const { return msFBO_.get(); }
  TKRTRBOHandle* MultisampleColorBuffer() const { return msColor_.get(); }

  // --- Passes (each does nothing unless Enabled; EndCapture unless
  // Applyed)
  // The world that follows is drawn into the base frame buffer (through
  // the multisample one when usable); buffers are (re)built as needed and
  // the depth texture attached or detached by the DOF mode.
  void BeginCapture(TRenderContextInfo& ctx);
  // Back to the frame buffer before the capture; a multisample capture is
  // resolved into the base buffers (colour, then depth).
  void EndCapture(TRenderContextInfo& ctx);
  // Bright pass and plain copy at a quarter of the viewport, then the
  // Gauss ping-pong passes.
  void RenderBlur(TRenderContextInfo& ctx);
  // The tone map onto the current frame buffer over the whole viewport.
  void RenderToneMap(TRenderContextInfo& ctx);

  // Deletes every GL object and marks all buffers for rebuilding.
  void ReleaseBuffers();
  // Marks all buffers for rebuilding (after a map load or a display change).
  void InvalidateBuffers();
  // Reads the shader names file (inside the data tree) and the program
  // texts it names.
  void LoadShaderNames(const std::string& fileName);

 private:
  void BuildBase();
  void ReleaseBase();
  void BuildDepthTexture();
  void ReleaseDepthTexture();
  void BuildMultisample();
  void ReleaseMultisample();
  void BuildBlur();
  void ReleaseBlur();
  void AttachDepthTexture();
  void DetachDepthTexture();
  // Binds the texture and draws the quad of the given size around the
  // origin with texture coordinates 0..1.
  void DrawTexturedQuad(TRenderContextInfo& ctx, uint32_t texture, int32_t width, int32_t height);
  // A blur pass: source texture into the target frame buffer, through the
  // shader when one is given.
  void BlurPass(TRenderContextInfo& ctx, TKRTShader* shader, uint32_t source, TKRTFBOHandle& target);

  bool enabled_ = false;
  bool applyed_ = false;
  bool capturedMultisample_ = false;  // this frame's capture went through the multisample buffer
  bool depthAttached_ = false;
  int32_t numPassesBlur_ = 5, numPassesHDRBlur_ = 5;
  int32_t baseWidth_ = 800, baseHeight_ = 600, blurWidth_ = 200, blurHeight_ = 150;
  int32_t maxSamples_ = -1;   // the driver's maximum, queried once
  uint8_t msSampleCode_ = 1;  // the multisample code of the capture's render buffers
  TBuildCounts buildCounts_;
  TXPHDRCollection* collection_ = nullptr;  // not owned; tells us when it goes

  // Owned GL objects.
  std::unique_ptr<TKRTTextureHandle> baseTexture_, depthTexture_, blurTexture_[3];
  std::unique_ptr<TKRTFBOHandle> baseFBO_, blurFBO_[3], msFBO_;
  std::unique_ptr<TKRTRBOHandle> msColor_, msDepth_;
  std::unique_ptr<TKRTMaterialLibrary> materialLibrary_;
};

// ---------------------------------------------------------------------------
// TXPHDRItem

// One named HDR setting.
class TXPHDRItem {
 public:
  std::string Name = "PHDRDefName";
  bool Enabled = true;
  float BlurOffset = 0.00390625f;
  int32_t BlurNumPasses = 5;
  int32_t HDRNumPasses = 5;
  float ContrastBright = 1, ContrastSaturate = 1, ContrastContrast = 1;
  float ContrastAvgLumR = 0.5f, ContrastAvgLumG = 0.5f, ContrastAvgLumB = 0.5f;
  float ContrastAfterBlur = 0;
  float ContrastVignetteInner = 2, ContrastVignetteOuter = 2, ContrastVignetteAdjust = 1;
  float TMBlurOpacity = 0.4f;
  float TMHDRIntencity = 0.7f;
  TVector4f TMMulColor{1, 1, 1, 1};
  float TMBrightMax = 0.7f;
  bool DOFEnable = false;  // read, never applied
  float FocalLength = 0, FocalDNear = 0, FocalDFar = 0;
  TVector4f HDRFilterColor{0.125f, 0, 1, 1};
  float HDRFilterStart = 0, HDRFilterEnd = 1;
  float HDRSmoothStart = 0.5f, HDRSmoothEnd = 1;
  bool ContrastEnabled = false;
  bool TwoSideHDREnabled = false;
  int32_t SecondHDRIndex = -1;
  bool GammaEnabled = false;
  float GammaFade = 1;
  const std::string& GammaTexName() const { return gammaTexName_; }
  // Also forgets the material found for the old name.
  void SetGammaTexName(const std::string& name);
  // The material of GammaTexName in the library, looked up on first use
  // and kept; a name the library lacks is cleared.
  TKRTLibMaterial* GammaTexture(TKRTMaterialLibrary& library);

  // The keys of an item node (file defaults: name "HDRDefName", focus
  // 128, 256, 256); pass counts are cut to 0 .. kMaxHDRBlurPasses.
  void LoadFromNode(const TKRTParserStruct& node);
  // The setting onto the phdr; the focus values only withFocus.
  void ApplyToPHDR(TXPHDR& phdr, bool withFocus);

 private:
  friend class TXPHDRCollection;
  std::string gammaTexName_;
  TKRTLibMaterial* gammaTexture_ = nullptr;  // in the phdr's library; not owned
  bool gammaLooked_ = false;
};

// ---------------------------------------------------------------------------
// TXPHDRCollection

class TXPHDRCollection {
 public:
  TXPHDRCollection() = default;
  // Leaves the phdr and the light patterns.
  ~TXPHDRCollection();
  TXPHDRCollection(const TXPHDRCollection&) = delete;
  TXPHDRCollection& operator=(const TXPHDRCollection&) = delete;

  int32_t Count() const { return int32_t(items_.size()); }
  TXPHDRItem& AddItem();
  void Clear();
  TXPHDRItem* ItemAt(int32_t index) const;  // nullptr out of range
  int32_t CurrentHDRIndex() const { return currentHDRIndex_; }

  TXPHDR* HDR() const { return hdr_; }
  // Stores it and applies the current item to it with focus.
  void SetHDR(TXPHDR* hdr);
  TXLightShader* LightShader() const { return lightShader_; }
  void SetLightShader(TXLightShader* shader) { lightShader_ = shader; }
  TXLightPatterns* LightPatterns() const { return lightPatterns_; }
  // Also hands the patterns this collection.
  void SetLightPatterns(TXLightPatterns* patterns);

  // A valid index: its item applied with focus, then current; any other:
  // HDR off and no current item.
  void SetCurrentHDRIndex(int32_t index);
  // The settings file (see the header comment); a missing or unreadable
  // file changes nothing.
  void LoadFromFile(const std::string& fileName);
  // The current index as one int32; reading selects it.
  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);

  // Every HDR frame: the blend toward the light patterns' target item when
  // a pattern blend names one, else the current item's two-sided blend at
  // x. Nothing without a current item or an HDR.
  void ApplyFrameSettings(bool withFocus, float x);
  // The effective values of current and target (each its two-sided blend
  // at x) blended at t onto the HDR; the gamma curve of current fades out
  // up to t = 0.5, then the target's fades in.
  void BlendItems(const TXPHDRItem& current, const TXPHDRItem& target, bool withFocus, float t, float x);
  // A two-sided item's blend at x onto the HDR; nothing for a plain item.
  void ApplyTwoSided(const TXPHDRItem& item, bool withFocus, float x);
  // The main camera's focus: into the tone map and into the current item,
  // its second item and the blend target's item.
  void SetDOFFocus(float length, float dnear, float dfar);

  // The phdr or the patterns go.
  void HDRFreed(const TXPHDR* hdr);
  void LightPatternsFreed(const TXLightPatterns* patterns);

 private:
  // The second item of a two-sided item (nullptr for a plain one).
  TXPHDRItem* SecondItem(const TXPHDRItem& item) const;
  // The item the light patterns' running blend heads for (nullptr when
  // none runs or the target names no item).
  TXPHDRItem* BlendTargetItem() const;

  std::vector<std::unique_ptr<TXPHDRItem>> items_;  // owned
  int32_t currentHDRIndex_ = -1;
  TXPHDR* hdr_ = nullptr;                     // not owned; tells us when it goes
  TXLightShader* lightShader_ = nullptr;      // not owned; kept only
  TXLightPatterns* lightPatterns_ = nullptr;  // not owned; tells us when it goes
};

}  // namespace engine
