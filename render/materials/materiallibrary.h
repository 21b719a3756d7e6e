// Material libraries: named library materials that models, terrain,
// effects and the GUI refer to by name, with a texture offset and scale,
// a second texture from another library material, an optional shader and
// extra shader texture units; loaded from "Material" sections of tree
// files and from a tagged binary stream. Also the shared-texture library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/classes/updateable.h"
#include "base/ground/coordinates.h"
#include "render/context/shader.h"
#include "render/materials/material.h"

namespace engine {

class TKRTMaterialLibrary;
class TKRTLibMaterials;

class TKRTShaderTexExItem {
 public:
  std::string LibName() const { return libName_; }
  void SetLibName(const std::string& v);
  int32_t TexIndex = 0, Tag = 0;
  std::function<void(TKRTShaderTexExItem* item, TRenderContextInfo& rc)> OnApply;
  TKRTLibMaterial* LibMaterial();  // resolved lazily
  void Apply(TRenderContextInfo& rc);
  void UnApply(TRenderContextInfo& rc);

 private:
  friend class TKRTShaderTexEx;
  TKRTLibMaterials* collection_ = nullptr;  // not owned
  std::string libName_;
  TKRTLibMaterial* libMaterial_ = nullptr;  // cache; not owned
  bool applied_ = false;
};

class TKRTShaderTexEx {
 public:
  explicit TKRTShaderTexEx(TKRTLibMaterials* collection) : collection_(collection) {}
  int Count() const { return int(items_.size()); }
  TKRTShaderTexExItem* Items(int i) const { return items_[size_t(i)].get(); }
  TKRTShaderTexExItem* Add();
  void Clean() { items_.clear(); }
  void Assign(const TKRTShaderTexEx& other);
  void SetRequested(bool value);
  void PrepareAll();
  void LoadFromParser(const TKRTParserStruct* node);
  void ApplyUnits(TRenderContextInfo& rc);
  void RevertUnits(TRenderContextInfo& rc);

 private:
  TKRTLibMaterials* collection_;  // not owned
  std::vector<std::unique_ptr<TKRTShaderTexExItem>> items_;
};

class TKRTLibMaterial : public TKRTUpdateAbleObject, public IKRTShaderUser {
 public:
  ENGINE_CLASS(TKRTLibMaterial)
  explicit TKRTLibMaterial(TKRTLibMaterials* collection);
  ~TKRTLibMaterial() override;

  const std::string& Name() const { return name_; }
  void SetName(const std::string& value);
  uint32_t NameHash() const { return hash_; }
  TKRTMaterial& Material() { return *material_; }
  void SetMaterial(const TKRTMaterial& value) { material_->Assign(&value); }
  int32_t Tag = 0;
  TKRTCoordinates TextureOffset, TextureScale;
  const TMat4f& TextureMatrix() const { return matrix_; }
  bool TextureMatrixIsIdentity() const { return identity_; }
  const std::string& Texture2Name() const { return texture2Name_; }
  void SetTexture2Name(const std::string& value);
  TKRTLibMaterial* LibMaterial2();
  void SetLibMaterial2(TKRTLibMaterial* value);
  TKRTShader* Shader() const { return shader_; }
  void SetShader(TKRTShader* value);
  TKRTShaderTexEx& ShaderTexEx() { return *shaderTexEx_; }
  bool Requested() const { return requested_; }
  void SetRequested(bool value);
  TKRTLibMaterials* Collection() const { return collection_; }

  // Users: materials with RegUserEnabled, library materials using this one
  // as second texture, and other update-able objects.
  void RegisterUser(TObject* user);
  void UnregisterUser(TObject* user);
  // Makes room for count users at once: a pool whose objects take turns on
  // the material (the clouds) then registers them without allocating.
  void ReserveUsers(size_t count) { users_.reserve(count); }
  void NotifyUsers() override;
  void NotifyUsersOfTexMapChange();
  void ShaderGone(TKRTShader* shader) override;
  void NotifyChange(TObject* sender) override;

  void RecomputeMatrix();
  void PrepareMaterial();
  void FreeTextureHandles();
  void DoOnTextureNeeded(TObject* sender, std::string& fileName);
  void Assign(const TPersistent* source) override;

  void BindForRender(TRenderContextInfo& rc);
  bool UnbindAfterRender(TRenderContextInfo& rc);
  void BindWithMatrix(TRenderContextInfo& rc, const TMat4f& matrix);
  bool UnbindWithMatrix(TRenderContextInfo& rc);
  void BindMaterialOnly(TRenderContextInfo& rc) { material_->BindWithoutTexture(rc); }
  bool UnbindMaterialOnly(TRenderContextInfo& rc) { return material_->UnbindWithoutTexture(rc); }

 private:
  void Bind(TRenderContextInfo& rc, const TMat4f* forced);
  bool Unbind(TRenderContextInfo& rc, bool forced);
  void FreeTextureHandlesOnce(std::vector<TKRTLibMaterial*>& done);
  TKRTLibMaterials* collection_;  // the owning collection; not owned
  std::string name_;
  uint32_t hash_ = 0;
  std::unique_ptr<TKRTMaterial> material_;
  TMat4f matrix_{};
  bool identity_ = true;
  std::string texture2Name_;
  TKRTLibMaterial* libMaterial2_ = nullptr;  // not owned
  TKRTShader* shader_ = nullptr;             // not owned
  std::unique_ptr<TKRTShaderTexEx> shaderTexEx_;
  bool requested_ = false;
  std::vector<TObject*> users_;  // not owned
  bool notifying_ = false;
};

uint32_t LibMaterialNameHash(const std::string& name);

class TKRTLibMaterials : public TPersistent {
 public:
  ENGINE_CLASS(TKRTLibMaterials)
  explicit TKRTLibMaterials(TKRTMaterialLibrary* owner) : owner_(owner) {}
  ~TKRTLibMaterials() override { Clear(); }
  TKRTMaterialLibrary* Owner() const { return owner_; }
  TPersistent* GetOwner() const override;
  int Count() const { return int(items_.size()); }
  TKRTLibMaterial* GetItems(int i) const { return items_[size_t(i)].get(); }
  TKRTLibMaterial* AddItem();
  void Clear();
  void Delete(int index);
  TKRTLibMaterial* FindByName(const std::string& name);
  int IndexOfName(const std::string& name);
  std::string MakeUniqueName(const std::string& base);
  void PrepareMaterials();
  void PrepareTextures();
  void FreeTextureHandles();
  bool Loading = false;  // names are taken as given while set

 private:
  TKRTMaterialLibrary* owner_;  // not owned
  std::vector<std::unique_ptr<TKRTLibMaterial>> items_;
};

class TKRTLibTexture {
 public:
  explicit TKRTLibTexture(TPersistent* owner) : texture_(std::make_unique<TKRTTexture>(owner)) {}
  std::string Name;
  TKRTTexture& Texture() { return *texture_; }
  void AddUser() { ++users_; }
  void RemoveUser() {
    if (--users_ <= 0) users_ = 0, texture_->FreeHandle();
  }
  int32_t UserCount() const { return users_; }

 private:
  std::unique_ptr<TKRTTexture> texture_;
  int32_t users_ = 0;
};

class TKRTTextureLibrary : public TPersistent {
 public:
  ENGINE_CLASS(TKRTTextureLibrary)
  int Count() const { return int(items_.size()); }
  TKRTLibTexture* Items(int i) const { return items_[size_t(i)].get(); }
  TKRTLibTexture* Add();
  // The last item whose name matches, case ignored.
  TKRTLibTexture* FindByName(const std::string& name) const;
  void LoadFromFile(const std::string& fileName);
  std::string FileName;

 private:
  std::vector<std::unique_ptr<TKRTLibTexture>> items_;
};

class TKRTMaterialLibrary : public TKRTCadenceAbleComponent {
 public:
  ENGINE_CLASS(TKRTMaterialLibrary)
  explicit TKRTMaterialLibrary(TComponent* owner = nullptr);
  ~TKRTMaterialLibrary() override;

  TKRTLibMaterials& Materials() { return *materials_; }
  const std::string& TexturePaths() const { return texturePaths_; }
  void SetTexturePaths(const std::string& value);
  const std::vector<std::string>& TexturePathList() const { return pathList_; }
  TKRTTextureNeededEvent OnTextureNeeded;
  TKRTTextureLibrary* TextureLibrary() const { return textureLibrary_; }
  void SetTextureLibrary(TKRTTextureLibrary* value);
  bool KeepMaterials = false;

  void Loaded();
  TKRTLibMaterial* FindLibMaterial(const std::string& name);
  TKRTLibMaterial* AddTextureMaterial(const std::string& name, const std::string& imageFile, bool persistent);
  TKRTLibMaterial* AddTextureMaterialFromBitmap(const std::string& name, const TBitmapPixels& bitmap);
  void LoadFromFile(const std::string& fileName);
  void FreeTextureHandles() { materials_->FreeTextureHandles(); }
  void FreeOwnTextureHandles();
  virtual void WriteToStream(TStream& stream);
  // Damaged streams raise an engine exception; counts are bounded by what
  // the stream holds.
  virtual void ReadFromStream(TStream& stream);

 private:
  std::unique_ptr<TKRTLibMaterials> materials_;
  std::string texturePaths_;
  std::vector<std::string> pathList_;
  TKRTTextureLibrary* textureLibrary_ = nullptr;  // not owned
};

}  // namespace engine
