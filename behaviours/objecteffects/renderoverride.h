// How an object effect overrides the fixed-function state while its owner
// is drawn, and puts it back afterwards: the option flags that choose what
// is overridden, the look (material colours, alpha, shininess, texture
// offset and scale, colour) the values come from, and the steps that apply
// and undo each group of state.
//
// Every step keeps what it found (capabilities from the state cache, the
// rest read back from GL) and the undo puts back exactly what the applying
// steps changed, whatever the options say by then. The no-colour pass
// changes nothing; the shadow pass leaves blending alone.
//
// Sections: TXOverrideOption and TXOverrideOptions | TXMaterialLook |
//           TXMaterialOverride
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/maths/vectortypes.h"
#include "render/context/gltypes.h"
#include "render/context/rendercontext.h"
#include "render/materials/material.h"
#include "render/shaders/lightshader.h"
#include "scene/tree/propertytable.h"

namespace engine {

class TKRTBaseSceneObject;
class TKRTStateCache;

// ---------------------------------------------------------------------------
// Options: bit i of the stored 16-bit word for the first fifteen, bits 0
// and 1 of the stored byte for the faces (here bits 16 and 17).

enum class TXOverrideOption : uint8_t {
  UseAmbient = 0,
  UseDiffuse = 1,
  UseEmission = 2,
  UseSpecular = 3,
  UseAlphaChannel = 4,
  UseShininess = 5,
  UseTexOffset = 6,
  UseTexScale = 7,
  UseShaderID = 8,
  UseIgnoreFog = 9,
  UseNoLighting = 10,
  UseBlendMode = 11,
  UseColor = 12,
  UseJustColorIfNoLight = 13,
  UseCullFace = 14,
  UseFrontFace = 16,
  UseBackFace = 17,
};

struct TXOverrideOptions {
  uint32_t Bits = 0x2006 | (3u << 16);  // diffuse, emission, colour when unlit, both faces

  bool Has(TXOverrideOption option) const { return (Bits >> int(option)) & 1; }
  void Set(TXOverrideOption option, bool on) {
    if (on)
      Bits |= 1u << int(option);
    else
      Bits &= ~(1u << int(option));
  }
  // The stored word (bit 15 always 0) and byte.
  uint16_t Word() const { return uint16_t(Bits & 0x7FFF); }
  uint8_t Byte() const { return uint8_t((Bits >> 16) & 3); }
  void SetStored(uint16_t word, uint8_t byte) { Bits = (word & 0x7FFFu) | (uint32_t(byte & 3) << 16); }
};

struct TXOverrideOptionKey {
  std::string_view Name;
  TXOverrideOption Option;
};
// The option keys in the order tree nodes hold them.
inline constexpr std::array<TXOverrideOptionKey, 17> OverrideOptionKeys{{
    {"UseAmbient", TXOverrideOption::UseAmbient},
    {"UseDiffuse", TXOverrideOption::UseDiffuse},
    {"UseEmission", TXOverrideOption::UseEmission},
    {"UseSpecular", TXOverrideOption::UseSpecular},
    {"UseAlphaChannel", TXOverrideOption::UseAlphaChannel},
    {"UseShininess", TXOverrideOption::UseShininess},
    {"UseTexOffset", TXOverrideOption::UseTexOffset},
    {"UseTexScale", TXOverrideOption::UseTexScale},
    {"UseShaderID", TXOverrideOption::UseShaderID},
    {"UseBlendMode", TXOverrideOption::UseBlendMode},
    {"UseColor", TXOverrideOption::UseColor},
    {"UseJustColorIfNoLight", TXOverrideOption::UseJustColorIfNoLight},
    {"UseFrontFace", TXOverrideOption::UseFrontFace},
    {"UseBackFace", TXOverrideOption::UseBackFace},
    {"UseIgnoreFog", TXOverrideOption::UseIgnoreFog},
    {"UseNoLighting", TXOverrideOption::UseNoLighting},
    {"UseCullFace", TXOverrideOption::UseCullFace},
}};
// The option of a key name (ASCII case ignored); nullptr for another name.
const TXOverrideOptionKey* FindOverrideOption(std::string_view name);
// Rows of E for the options of its Options field, one Boolean a key: every
// option, or only those of a class that publishes some.
template <class E>
std::vector<TPropertyRow<E>> OverrideOptionRows(std::span<const TXOverrideOption> only = {}) {
  std::vector<TPropertyRow<E>> rows = []<size_t... I>(std::index_sequence<I...>) {
    return std::vector<TPropertyRow<E>>{TPropertyRows<E>::Bool(
        OverrideOptionKeys[I].Name, [](const E& e) { return e.Options.Has(OverrideOptionKeys[I].Option); },
        [](E& e, bool v) { e.Options.Set(OverrideOptionKeys[I].Option, v); })...};
  }
  (std::make_index_sequence<OverrideOptionKeys.size()>());
  if (only.empty()) return rows;
  std::vector<TPropertyRow<E>> kept;
  for (size_t i = 0; i < rows.size(); ++i)
    if (std::find(only.begin(), only.end(), OverrideOptionKeys[i].Option) != only.end()) kept.push_back(rows[i]);
  return kept;
}

// ---------------------------------------------------------------------------
// TXMaterialLook

struct TXMaterialLook {
  TVector4f Ambient{0.2f, 0.2f, 0.2f, 1};
  TVector4f Diffuse{0.8f, 0.8f, 0.8f, 1};
  TVector4f Emission{0, 0, 0, 1};
  TVector4f Specular{0, 0, 0, 1};
  float Alpha = 1;
  int32_t Shininess = 1;
  TVec3f TexOffset{0, 0, 0};
  TVec3f TexScale{1, 1, 1};
  TVector4f Color{1, 1, 1, 1};
};

// Bit-for-bit comparisons of the texture vectors.
bool IsZeroVector(const TVec3f& v);
bool IsUnitScale(const TVec3f& v);

// ---------------------------------------------------------------------------
// TXMaterialOverride

// The bookkeeping of one render: Apply* steps in the order the effect
// calls them, then the Undo* steps (UndoAll in the order that restores
// them). Each step that changes anything sets ChangedState. All steps
// need ctx.StateCache; without it they do nothing.
class TXMaterialOverride {
 public:
  bool ChangedState = false;

  // Shader: the world light shader reached from the owner's root game
  // object, when it runs GLSL programs, selects shaderId while the owner
  // draws.
  void ApplyShader(TKRTBaseSceneObject* owner, int32_t shaderId, TRenderContextInfo& ctx);
  void ApplyCulling(TFaceCulling culling, TRenderContextInfo& ctx);
  void ApplyDepth(bool zWrite, bool zTest, TRenderContextInfo& ctx);
  // Nothing in the shadow pass.
  void ApplyBlending(TBlendingMode mode, TRenderContextInfo& ctx);
  void ApplyFog(TRenderContextInfo& ctx);
  // Keeps the cached material colours and shininess of both faces.
  void SaveMaterial(TRenderContextInfo& ctx);
  // The look's values the options ask for (only the colour when the owner
  // draws unlit and the options say so). published receives the alpha the
  // effect applied last, when it applied one.
  void ApplyLook(const TXOverrideOptions& options, const TXMaterialLook& look, TRenderContextInfo& ctx,
                 std::optional<float>& published);
  // Loads the look's offset and scale as texture matrix (nothing when
  // both leave it as the identity).
  void ApplyTextureMatrix(const TXOverrideOptions& options, const TXMaterialLook& look, TRenderContextInfo& ctx);
  // Loads the identity with a translation as texture matrix.
  void ApplyTextureTranslation(const TVec3f& offset, TRenderContextInfo& ctx);

  void UndoTextureMatrix(TRenderContextInfo& ctx);
  void UndoLook(TRenderContextInfo& ctx);
  void UndoFog(TRenderContextInfo& ctx);
  void UndoBlending(TRenderContextInfo& ctx);
  void UndoDepth(TRenderContextInfo& ctx);
  void UndoCulling(TRenderContextInfo& ctx);
  void UndoShader(TRenderContextInfo& ctx);
  // Every group, texture matrix first, shader last; ChangedState := False.
  void UndoAll(TRenderContextInfo& ctx);

 private:
  // The alpha-test reference rule: a new alpha under blending and alpha
  // test lowers the reference below it. Keeps the pair found in saved.
  void LowerAlphaReference(float alpha, TRenderContextInfo& ctx, GLint& savedFunc, GLfloat& savedRef);
  void ApplyColor(const TVector4f& color, TRenderContextInfo& ctx, std::optional<float>& published);
  void UndoColor(TRenderContextInfo& ctx);

  // What the apply steps did, so that the undo steps repeat none of the
  // decisions.
  enum Group : uint16_t {
    gShader = 1,
    gCulling = 2,
    gDepthMask = 4,
    gDepthTest = 8,
    gBlending = 16,
    gFog = 32,
    gTexture = 64,
    gAmbient = 128,
    gDiffuse = 256,
    gEmission = 512,
    gSpecular = 1024,
    gAlpha = 2048,
    gShininess = 4096,
    gColor = 8192,
    gMaterialSaved = 16384,
  };
  uint16_t applied_ = 0;
  bool front_ = true, back_ = true;  // the faces the look went to

  // Shader.
  TXLightShader* shader_ = nullptr;  // not owned
  bool shaderWasApplied_ = false;
  int32_t savedShaderId_ = -1;
  TXShaderTarget savedShaderTarget_ = TXShaderTarget::stDef;
  TXShaderType savedShaderLevel_ = TXShaderType::stNone;
  // Culling, depth, blending, fog.
  bool savedCullFace_ = false;
  GLboolean savedDepthMask_ = 1;
  bool savedDepthTest_ = false;
  bool savedBlend_ = false, savedAlphaTest_ = false;
  GLint savedBlendSrc_ = 0, savedBlendDst_ = 0, savedAlphaFunc_ = 0;
  GLfloat savedAlphaRef_ = 0;
  // Material of GL_FRONT and GL_BACK.
  TVector4f savedEmission_[2]{}, savedAmbient_[2]{}, savedDiffuse_[2]{}, savedSpecular_[2]{};
  int32_t savedShininess_[2]{};
  // Colour material.
  bool savedColorMaterial_ = false;
  GLint savedColorMaterialParameter_ = 0, savedColorMaterialFace_ = 0;
  GLfloat savedCurrentColor_[4]{};
  // The alpha-test pairs the colour, diffuse and alpha steps found.
  GLint colorAlphaFunc_ = 0, diffuseAlphaFunc_ = 0, alphaAlphaFunc_ = 0;
  GLfloat colorAlphaRef_ = 0, diffuseAlphaRef_ = 0, alphaAlphaRef_ = 0;
};

}  // namespace engine
