// The three GLSL passes of the HDR chain: a Gauss blur, a bright-pass
// filter and a tone map in eight variants (with or without depth of
// field, contrast and a gamma colour curve).
//
// Each is a shader that the state cache pushes around a full-screen quad.
// Each has built-in vertex and fragment texts; a text read from a file
// named in the HDR shader names file replaces the built-in one of its slot
// (an empty text, as from a missing file, keeps the built-in one). The
// programs are built on the first apply; a program that fails to compile,
// link or validate raises EXPHDRShader with the driver's log.
//
// Sections:
//   TXPHDRShaderBase       what the three share (enable, support, apply)
//   TXBaseGaussShader, TXPHDRGaussShader
//   TXPHDRFilterShader
//   TXPHDRToneMapShader
//
// Ownership: every shader owns its program handles; the tone map's gamma
// texture is a library material of the HDR chain's library, only pointed
// to here.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "render/context/shader.h"

namespace engine {

class TKRTLibMaterial;
class TKRTProgramHandle;

ENGINE_EXCEPTION(EXPHDRShader, Exception);

// ---------------------------------------------------------------------------
// TXPHDRShaderBase

class TXPHDRShaderBase : public TKRTShader {
 public:
  ENGINE_CLASS(TXPHDRShaderBase)
  // Replaces the material it wraps.
  explicit TXPHDRShaderBase(TComponent* owner = nullptr);

  bool Enable = true;
  // The driver has the ARB shader-object, vertex- and fragment-shader
  // extensions.
  static bool Support();
  // Support and Enable.
  bool EffectiveEnable() const { return Support() && Enable; }

  // Nothing unless the effective enable; else the program is built when
  // missing, used and its uniforms set.
  void DoApply(TRenderContextInfo& rc, TObject* sender) override;
  // No program in use.
  bool DoUnApply(TRenderContextInfo& rc) override;
  void SaveSelection() override {}
  void RestoreSelection() override {}
  int32_t GetAttribLocation(const std::string& name) override;
  int32_t GetUniformLocation(const std::string& name) override;

 protected:
  // A linked and validated program of the two texts.
  static std::unique_ptr<TKRTProgramHandle> BuildProgram(const std::string& vp, const std::string& fp);
  // The program of the present settings, built when missing.
  virtual TKRTProgramHandle* CurrentProgram() = 0;
  virtual void SetUniforms(TKRTProgramHandle& program) = 0;
  // The text of a program file ("" when the name is empty or the file
  // missing).
  static std::string ReadProgramText(const std::string& fileName);

 private:
  TKRTProgramHandle* used_ = nullptr;  // the program in use; one of the subclass's
};

// ---------------------------------------------------------------------------
// TXBaseGaussShader, TXPHDRGaussShader

// The mean of eight samples around each texel, Offset away in texture
// space (the centre is not sampled).
class TXBaseGaussShader : public TXPHDRShaderBase {
 public:
  ENGINE_CLASS(TXBaseGaussShader)
  explicit TXBaseGaussShader(TComponent* owner = nullptr);
  ~TXBaseGaussShader() override;
  float Offset = 0.0039f;
  TKRTProgramHandle* KRTProgram() const { return program_.get(); }
  virtual std::string GetVPProgram() const = 0;
  virtual std::string GetFPProgram() const = 0;
  void DoFinalize() override;

 protected:
  TKRTProgramHandle* CurrentProgram() override;
  void SetUniforms(TKRTProgramHandle& program) override;

 private:
  std::unique_ptr<TKRTProgramHandle> program_;
};

class TXPHDRGaussShader : public TXBaseGaussShader {
 public:
  ENGINE_CLASS(TXPHDRGaussShader)
  using TXBaseGaussShader::TXBaseGaussShader;
  std::string FileVP, FileFP;  // from the names file ("GaussVP", "GaussFP")
  std::string TextVP, TextFP;  // read from them; empty selects the built-in text
  // Reads both texts from FileVP and FileFP (the program is built anew).
  void LoadTexts();
  std::string GetVPProgram() const override;
  std::string GetFPProgram() const override;
};

// ---------------------------------------------------------------------------
// TXPHDRFilterShader

// The bright pass: the colour weighed by FilterColor fades the texel out
// between FilterStart and FilterEnd, and what is left fades in with its
// sum between SmoothStart and SmoothEnd.
class TXPHDRFilterShader : public TXPHDRShaderBase {
 public:
  ENGINE_CLASS(TXPHDRFilterShader)
  explicit TXPHDRFilterShader(TComponent* owner = nullptr);
  ~TXPHDRFilterShader() override;
  TKRTProgramHandle* KRTProgram() const { return program_.get(); }
  std::string FileVP, FileFP;  // from the names file ("FilterVP", "FilterFP")
  std::string TextVP, TextFP;
  void LoadTexts();
  TVector4f FilterColor{0.125f, 0, 1, 1};
  float FilterStart = 0, FilterEnd = 1;
  float SmoothStart = 0.5f, SmoothEnd = 1;
  void DoFinalize() override;

 protected:
  TKRTProgramHandle* CurrentProgram() override;
  void SetUniforms(TKRTProgramHandle& program) override;

 private:
  std::unique_ptr<TKRTProgramHandle> program_;
};

// ---------------------------------------------------------------------------
// TXPHDRToneMapShader

enum class TXToneMapMode : uint8_t { tphdrmTone, tphdrmToneDof };
ENGINE_ENUM_NAMES(TXToneMapMode, 2, "tphdrmTone", "tphdrmToneDof")
enum class TXToneMapEffect : uint8_t { tphdreContrast, tphdreGamma };
ENGINE_ENUM_NAMES(TXToneMapEffect, 2, "tphdreContrast", "tphdreGamma")

// The eight variants in the order of their program handles: bit 0
// contrast, bit 1 gamma, bit 2 depth of field.
enum TXToneVariant : uint8_t {
  tvTone,
  tvToneCont,
  tvToneGamma,
  tvToneContGamma,
  tvToneDOF,
  tvToneDOFCont,
  tvToneDOFGamma,
  tvToneDOFContGamma
};
inline constexpr int kToneVariantCount = 8;

// Scene (unit 0) plus blurred scene (unit 1) times the tone curve plus the
// blurred bright pass (unit 2); optionally the far part blurred by depth
// (unit 3), contrast, saturation and vignette, and a colour curve looked up
// per channel (unit 4).
class TXPHDRToneMapShader : public TXPHDRShaderBase {
 public:
  ENGINE_CLASS(TXPHDRToneMapShader)
  explicit TXPHDRToneMapShader(TComponent* owner = nullptr);
  ~TXPHDRToneMapShader() override;

  TXToneMapMode ToneMapMode = TXToneMapMode::tphdrmToneDof;
  bool EffectContrast = false;  // tphdreContrast in ToneMapEffects
  bool EffectGamma = false;     // tphdreGamma in ToneMapEffects
  // Support and the DOF mode; the setter sets the mode.
  bool DOFEnable() const { return Support() && ToneMapMode == TXToneMapMode::tphdrmToneDof; }
  void SetDOFEnable(bool value) { ToneMapMode = value ? TXToneMapMode::tphdrmToneDof : TXToneMapMode::tphdrmTone; }
  bool ContEnable() const { return Support() && EffectContrast; }
  void SetContEnable(bool value) { EffectContrast = value; }
  bool GammaEnable() const { return Support() && EffectGamma; }
  void SetGammaEnable(bool value) { EffectGamma = value; }

  // The variant the mode and effects select.
  TXToneVariant CurrentVariant() const;
  // The program of a variant (nullptr until built) and the one in use.
  TKRTProgramHandle* Program(TXToneVariant variant) const { return programs_[variant].get(); }
  TKRTProgramHandle* ProgCurrent() const { return current_; }

  float ToneBlurOpacity = 0.4f;
  float ToneHDRIntencity = 0.7f;
  float ToneBrightMax = 0.7f;
  TVector4f MulColor{1, 1, 1, 1};
  float DOFFocalLength = 128, DOFFocalDNear = 256, DOFFocalDFar = 256;
  float ContBright = 1, ContSaturate = 1, ContContrast = 1;
  float ContAvgLumR = 0.5f, ContAvgLumG = 0.5f, ContAvgLumB = 0.5f;
  float ContAfterBlur = 0;
  float ContVignetteInner = 2, ContVignetteOuter = 2, ContVignetteAdjust = 1;
  float GammaFade = 1;
  TKRTLibMaterial* GammaTexture = nullptr;  // not owned

  // Per variant: the file names from the names file and their texts.
  std::array<std::string, kToneVariantCount> FileVP, FileFP, TextVP, TextFP;
  void LoadTexts();
  // The built-in texts of a variant.
  static std::string BuiltInVP(TXToneVariant variant);
  static std::string BuiltInFP(TXToneVariant variant);
  void DoFinalize() override;

 protected:
  // All eight are built when the one needed is missing.
  TKRTProgramHandle* CurrentProgram() override;
  void SetUniforms(TKRTProgramHandle& program) override;

 private:
  std::array<std::unique_ptr<TKRTProgramHandle>, kToneVariantCount> programs_;
  TKRTProgramHandle* current_ = nullptr;  // one of programs_
};

}  // namespace engine
