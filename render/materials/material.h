// Materials: face colours, culling, blending, lighting and fog switches and
// textures, set around drawing through the render context's state cache;
// or a link to a library material that draws instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "render/images/color.h"
#include "render/materials/texture.h"

namespace engine {

struct TRenderContextInfo;
class TKRTParserStruct;
class TKRTMaterial;
class TKRTMaterialLibrary;
class TKRTLibMaterial;
class TKRTTextureLibrary;
class TKRTLibTexture;

enum TPolygonMode : uint8_t { pmFill, pmLines, pmPoints };
enum TBlendingMode : uint8_t { bmOpaque, bmTransparency, bmAdditive, bmAlphaTest50, bmAlphaTest100, bmModulate };
enum TFaceCulling : uint8_t { fcBufferDefault, fcCull, fcNoCull };
enum TMaterialOption : uint8_t { moIgnoreFog, moNoLighting };
ENGINE_ENUM_NAMES(TPolygonMode, 3, "pmFill", "pmLines", "pmPoints")
ENGINE_ENUM_NAMES(TBlendingMode, 6, "bmOpaque", "bmTransparency", "bmAdditive", "bmAlphaTest50", "bmAlphaTest100",
                  "bmModulate")
ENGINE_ENUM_NAMES(TFaceCulling, 3, "fcBufferDefault", "fcCull", "fcNoCull")
ENGINE_ENUM_NAMES(TMaterialOption, 2, "moIgnoreFog", "moNoLighting")
using TMaterialOptions = uint8_t;  // bit (1 << option)

class TKRTFaceProperties : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TKRTFaceProperties)
  explicit TKRTFaceProperties(TPersistent* owner);
  TKRTColor Ambient, Diffuse, Emission, Specular;
  TPolygonMode PolygonMode() const { return polygonMode_; }
  void SetPolygonMode(TPolygonMode v);
  int32_t Shininess() const { return shininess_; }
  // 0 is stored as 1; values are kept in 0..128.
  void SetShininess(int32_t v);
  void Apply(TRenderContextInfo& rc, GLenum face);
  void ApplyNoLighting(TRenderContextInfo& rc, GLenum face);
  void Assign(const TPersistent* source) override;
  // A colour node sets its colour; a missing sub-key keeps that component.
  bool LoadFromParser(const TKRTParserStruct* node);

 private:
  TPolygonMode polygonMode_ = pmFill;
  int32_t shininess_ = 1;
};

class TKRTTextureEx;

// Fills matrix with the texture matrix that scales by scale, then moves by
// offset (x, y and z of each); true when that is the identity (offset 0,
// scale 1).
bool MakeTextureMatrix(const TKRTCoordinates& offset, const TKRTCoordinates& scale, TMat4f& matrix);

class TKRTTextureExItem : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TKRTTextureExItem)
  TKRTTextureExItem(TKRTTextureEx* collection, int32_t id);
  TKRTTexture& Texture() { return *texture_; }
  int32_t TextureIndex() const { return textureIndex_; }
  void SetTextureIndex(int32_t v);
  TKRTCoordinates TextureOffset, TextureScale;
  TKRTMaterial* Material() const;
  void RecomputeMatrix();
  bool MatrixIsIdentity() const { return identity_; }
  const TMat4f& Matrix() const { return matrix_; }
  void Assign(const TPersistent* source) override;
  void NotifyChange(TObject* sender) override;
  std::string DisplayName() const { return "Tex [" + std::to_string(textureIndex_) + "]"; }
  void Apply(TRenderContextInfo& rc);
  void UnApply(TRenderContextInfo& rc);

 private:
  TKRTTextureEx* collection_;
  std::unique_ptr<TKRTTexture> texture_;
  int32_t textureIndex_;
  TMat4f matrix_{};
  bool identity_ = true, applied_ = false;
  friend class TKRTTextureEx;
};

class TKRTTextureEx : public TPersistent {
 public:
  ENGINE_CLASS(TKRTTextureEx)
  explicit TKRTTextureEx(TKRTMaterial* owner) : owner_(owner) {}
  TKRTMaterial* Owner() const { return owner_; }
  TKRTTextureExItem* Add();
  int Count() const { return int(items_.size()); }
  TKRTTextureExItem* Items(int i) const { return items_[size_t(i)].get(); }
  void Clear() { items_.clear(); }
  void UpdateMatrices();
  bool IsTextureEnabled(int unit) const;
  void ApplyAll(TRenderContextInfo& rc);
  void UnApplyAll(TRenderContextInfo& rc);
  void Assign(const TPersistent* source) override;

 private:
  TKRTMaterial* owner_;  // not owned
  std::vector<std::unique_ptr<TKRTTextureExItem>> items_;
  int32_t nextID_ = 0;
};

class TKRTMaterial : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TKRTMaterial)
  explicit TKRTMaterial(TPersistent* owner = nullptr);
  ~TKRTMaterial() override;

  TKRTFaceProperties& FrontProperties() { return *front_; }
  // Made on first use.
  TKRTFaceProperties& BackProperties();
  bool HasBackProperties() const { return bool(back_); }
  TBlendingMode BlendingMode() const { return blendingMode_; }
  void SetBlendingMode(TBlendingMode v);
  TFaceCulling FaceCulling() const { return faceCulling_; }
  void SetFaceCulling(TFaceCulling v);
  TMaterialOptions MaterialOptions() const { return options_; }
  void SetMaterialOptions(TMaterialOptions v);
  bool HasOption(TMaterialOption o) const { return (options_ >> o) & 1; }

  // The library texture's when one is linked, else the own (made on first use).
  TKRTTexture& Texture();
  bool HasTexture() const { return bool(texture_) || libTexture_; }
  // Ignored while a library texture is linked; nullptr frees the own texture.
  void SetTexture(const TKRTTexture* value);
  TKRTTextureEx& TextureEx();
  bool HasTextureEx() const { return bool(textureEx_); }

  TKRTTextureLibrary* TextureLibrary() const;
  void SetTextureLibrary(TKRTTextureLibrary* value);
  const std::string& LibTextureName() const { return libTextureName_; }
  void SetLibTextureName(const std::string& name);
  TKRTLibTexture* LibTexture() const { return libTexture_; }

  TKRTMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  void SetMaterialLibrary(TKRTMaterialLibrary* value);
  const std::string& LibMaterialName() const { return libMaterialName_; }
  void SetLibMaterialName(const std::string& name);
  TKRTLibMaterial* LibMaterial() const { return libMaterial_; }
  bool RegUserEnabled = false;
  bool NotifyTexEnabled = false;

  void NotifyChange(TObject* sender) override;
  void NotifyTexMappingChange();
  // The library material is going away.
  void DropLibraryLinks();
  bool IsBlended() const;
  TKRTTexture* EffectiveTexture();
  void PrepareTexture();
  void FreeTextureHandle();
  void UpdateTextureExMatrices();
  void Assign(const TPersistent* source) override;
  bool LoadFromParser(const TKRTParserStruct* node);

  void BindForRender(TRenderContextInfo& rc);
  bool UnbindAfterRender(TRenderContextInfo& rc);
  void BindWithoutTexture(TRenderContextInfo& rc);
  bool UnbindWithoutTexture(TRenderContextInfo& rc);
  void ApplyFaceProperties(TRenderContextInfo& rc);

  // Hooks through which the owner learns of changes (a scene object marks
  // its structure changed on NotifyTexMappingChange).
  TNotifyEvent OnOwnerChange;
  TNotifyEvent OnOwnerTexMappingChange;

 private:
  void BindStates(TRenderContextInfo& rc);
  void UnbindStates(TRenderContextInfo& rc);
  void ReleaseLibTexture();
  std::unique_ptr<TKRTFaceProperties> front_, back_;
  std::unique_ptr<TKRTTexture> texture_;
  std::unique_ptr<TKRTTextureEx> textureEx_;
  TBlendingMode blendingMode_ = bmOpaque;
  TFaceCulling faceCulling_ = fcBufferDefault;
  TMaterialOptions options_ = 0;
  TKRTTextureLibrary* textureLibrary_ = nullptr;  // own override; not owned
  std::string libTextureName_;
  TKRTLibTexture* libTexture_ = nullptr;            // not owned
  TKRTMaterialLibrary* materialLibrary_ = nullptr;  // not owned
  std::string libMaterialName_;
  TKRTLibMaterial* libMaterial_ = nullptr;  // not owned
  // What BindForRender bound, so that unbinding undoes exactly that.
  TKRTTexture* boundTexture_ = nullptr;
  bool exApplied_ = false;
};

}  // namespace engine
