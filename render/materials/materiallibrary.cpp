/*
 * Keeps materials in a collection addressed by name, binds them around drawing, and loads and
 * saves them. Links between materials are held as names and turned into cached pointers on first
 * use, so a material can refer to one that is added later. Changes to offset, scale, second
 * texture or shader end in NotifyUsers, which passes them to the registered users. Drawing goes
 * between a bind and its matching unbind, and the shader's style decides whether it runs before,
 * after or instead of the material. The tree file loader and the binary reader fill the same
 * collection.
 */
#include "render/materials/materiallibrary.h"

#include <algorithm>
#include <cstring>

#include "base/files/fileio.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/images/texcoord_mapping.h"

namespace engine {

// Caps on counts read from a binary library stream.
constexpr int32_t MaxStreamMaterials = 65536;
constexpr int32_t MaxStreamTextureExItems = 64;

// Starts from the length and doubles before adding each byte: "ab" gives 2, then 97 + 4 = 101,
// then 98 + 202 = 300. The value wraps at 32 bits, so bytes further than 32 from the end no longer
// count, and equal hashes must still be followed by a comparison of the names.
uint32_t LibMaterialNameHash(const std::string& name) {
  uint32_t h = uint32_t(name.size());
  for (unsigned char c : name) h = c + 2 * h;
  return h;
}

// ---------------------------------------------------------------------------
// Shader texture units

void TKRTShaderTexExItem::SetLibName(const std::string& v) {
  // The cached pointer belongs to the old name. Setting the same name again keeps it and saves a
  // new search.
  if (v != libName_) libMaterial_ = nullptr;
  libName_ = v;
}

TKRTLibMaterial* TKRTShaderTexExItem::LibMaterial() {
  if (!libMaterial_ && !libName_.empty() && collection_) {
    libMaterial_ = collection_->FindByName(libName_);
    // An unknown name is forgotten, so the search is not repeated on each call. The name has to be
    // set again once such a material exists.
    if (!libMaterial_) libName_.clear();
  }
  return libMaterial_;
}

void TKRTShaderTexExItem::Apply(TRenderContextInfo& rc) {
  applied_ = false;
  // A handler replaces the normal path completely. applied_ stays false, so UnApply will not undo
  // anything the handler has set.
  if (OnApply) {
    OnApply(this, rc);
    return;
  }
  TKRTLibMaterial* lm = LibMaterial();
  if (lm && lm->Material().Texture().Enabled()) {
    // TexIndex counts from 0 while the texture call gets the number plus one, so TexIndex 0 is
    // passed as 1. UnApply must use the same shift.
    lm->Material().Texture().ApplyAsTextureN(TexIndex + 1, rc, lm);
    applied_ = true;
  }
}

void TKRTShaderTexExItem::UnApply(TRenderContextInfo& rc) {
  if (!applied_) return;
  // Uses the cached pointer directly, since undoing a unit must not start a new name search.
  if (libMaterial_) libMaterial_->Material().Texture().UnApplyAsTextureN(TexIndex + 1, rc, libMaterial_);
  applied_ = false;
}

TKRTShaderTexExItem* TKRTShaderTexEx::Add() {
  items_.push_back(std::make_unique<TKRTShaderTexExItem>());
  // Without the collection the new item could not resolve its name, and LibMaterial would return
  // null.
  items_.back()->collection_ = collection_;
  return items_.back().get();
}

void TKRTShaderTexEx::Assign(const TKRTShaderTexEx& other) {
  Clean();
  for (auto& i : other.items_) {
    TKRTShaderTexExItem* n = Add();
    n->libName_ = i->libName_;
    n->libMaterial_ = i->libMaterial_;
    n->TexIndex = i->TexIndex;
    n->OnApply = i->OnApply;
    n->Tag = i->Tag;
  }
}

// Reaches only items whose name has already been resolved; it does not resolve names itself.
void TKRTShaderTexEx::SetRequested(bool value) {
  for (auto& i : items_)
    if (i->libMaterial_) i->libMaterial_->SetRequested(value);
}

void TKRTShaderTexEx::PrepareAll() {
  for (auto& i : items_)
    if (i->libMaterial_) i->libMaterial_->PrepareMaterial();
}

void TKRTShaderTexEx::LoadFromParser(const TKRTParserStruct* node) {
  // Emptied before the node is checked, so a null node or one without a "List" leaves no items
  // behind.
  Clean();
  if (!node) return;
  const TKRTParserStruct* list = node->FindPath("List");
  if (!list) return;
  for (auto* child : list->Children()) {
    TKRTShaderTexExItem* item = Add();
    item->SetLibName(child->ReadString("LibName", ""));
    item->TexIndex = child->ReadInteger("TexIndex", 0);
    item->Tag = child->ReadInteger("Tag", 0);
  }
}

// ShaderTexUnits is a bit mask with one bit for each TexIndex: the value 5 (binary 101) applies
// items with index 0 and 2. The range test comes first and also keeps the shift count valid.
void TKRTShaderTexEx::ApplyUnits(TRenderContextInfo& rc) {
  if (!GLCaps.ARB_multitexture) return;
  for (auto& i : items_)
    if (i->TexIndex >= 0 && i->TexIndex <= 7 && (rc.StateCache->ShaderTexUnits >> i->TexIndex) & 1) i->Apply(rc);
}

void TKRTShaderTexEx::RevertUnits(TRenderContextInfo& rc) {
  if (!GLCaps.ARB_multitexture) return;
  // Goes through every item and leaves the choice to each item's applied_ flag, so the result does
  // not depend on the mask still being what it was in ApplyUnits.
  for (auto& i : items_) i->UnApply(rc);
}

// ---------------------------------------------------------------------------
// Library material

TKRTLibMaterial::TKRTLibMaterial(TKRTLibMaterials* collection)
    : TKRTUpdateAbleObject(collection),
      TextureOffset(this, {0, 0, 0, 0}),
      TextureScale(this, {1, 1, 1, 0}),
      collection_(collection),
      material_(std::make_unique<TKRTMaterial>(this)),
      shaderTexEx_(std::make_unique<TKRTShaderTexEx>(collection)) {
  // Routes the texture's file requests to this material, which knows the library and its search
  // paths.
  material_->Texture().OnTextureNeeded = [this](TObject* s, std::string& f) { DoOnTextureNeeded(s, f); };
  RecomputeMatrix();
}

TKRTLibMaterial::~TKRTLibMaterial() {
  // Dropping the shader and the second texture first unregisters this object from both, so neither
  // keeps a pointer to it.
  SetShader(nullptr);
  SetTexture2Name("");
  // Set for good, so that users reacting to the loss of their links cannot start another round of
  // notifications from here.
  notifying_ = true;
  // Works on a copy because users may unregister, and so change users_, while they are being told.
  for (TObject* u : std::vector<TObject*>(users_)) {
    if (auto* m = dynamic_cast<TKRTMaterial*>(u))
      m->DropLibraryLinks();
    else if (auto* lm = dynamic_cast<TKRTLibMaterial*>(u)) {
      if (lm->libMaterial2_ == this) lm->libMaterial2_ = nullptr, lm->texture2Name_.clear();
    }
  }
}

void TKRTLibMaterial::SetName(const std::string& value) {
  if (value == name_) return;
  // During Loading the name is stored as given, duplicates included. Otherwise a name held by
  // another material gets a number appended: "Wood" becomes "Wood1" if that is free.
  if (collection_ && !collection_->Loading) {
    TKRTLibMaterial* other = nullptr;
    uint32_t h = LibMaterialNameHash(value);
    for (int i = 0; i < collection_->Count(); ++i) {
      TKRTLibMaterial* m = collection_->GetItems(i);
      if (m != this && m->hash_ == h && m->name_ == value) other = m;
    }
    name_ = other ? collection_->MakeUniqueName(value) : value;
  } else {
    name_ = value;
  }
  hash_ = LibMaterialNameHash(name_);
}

// A user is listed once however often it registers, so a single UnregisterUser removes it.
void TKRTLibMaterial::RegisterUser(TObject* user) {
  if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void TKRTLibMaterial::UnregisterUser(TObject* user) {
  users_.erase(std::remove(users_.begin(), users_.end(), user), users_.end());
}

// The notifying_ flag ends the recursion when materials use each other as second texture, and the
// copied list allows users to register or unregister meanwhile. Library materials are tested first
// because they are update-able objects too.
void TKRTLibMaterial::NotifyUsers() {
  if (notifying_) return;
  notifying_ = true;
  for (TObject* u : std::vector<TObject*>(users_)) {
    if (auto* lm = dynamic_cast<TKRTLibMaterial*>(u))
      lm->NotifyUsers();
    else if (auto* o = dynamic_cast<TKRTUpdateAbleObject*>(u))
      o->NotifyChange(this);
    else if (auto* c = dynamic_cast<TKRTUpdateAbleComponent*>(u))
      c->NotifyChange(this);
  }
  notifying_ = false;
}

// Same guard and copy as NotifyUsers, but materials get the narrower NotifyTexMappingChange. The
// order of the casts matters: a library material caught by the general case would receive
// NotifyChange and turn this into an ordinary change.
void TKRTLibMaterial::NotifyUsersOfTexMapChange() {
  if (notifying_) return;
  notifying_ = true;
  for (TObject* u : std::vector<TObject*>(users_)) {
    if (auto* m = dynamic_cast<TKRTMaterial*>(u))
      m->NotifyTexMappingChange();
    else if (auto* lm = dynamic_cast<TKRTLibMaterial*>(u))
      lm->NotifyUsersOfTexMapChange();
    else if (auto* o = dynamic_cast<TKRTUpdateAbleObject*>(u))
      o->NotifyChange(this);
    else if (auto* c = dynamic_cast<TKRTUpdateAbleComponent*>(u))
      c->NotifyChange(this);
  }
  notifying_ = false;
}

// Both branches end in NotifyUsers, the first one through RecomputeMatrix, so users hear of the
// change only after the matrix is up to date.
void TKRTLibMaterial::NotifyChange(TObject* sender) {
  // Offset and scale report here: the matrix follows them.
  if (sender == &TextureOffset || sender == &TextureScale)
    RecomputeMatrix();
  else
    NotifyUsers();
}

// Clears the pointer without calling RemoveUser, unlike SetShader, and does not notify users.
void TKRTLibMaterial::ShaderGone(TKRTShader* shader) {
  if (shader_ == shader) shader_ = nullptr;
}

// Stores just the name and drops the old link; LibMaterial2 does the search when the material is
// next needed. Unregistering has to come before the pointer is cleared.
void TKRTLibMaterial::SetTexture2Name(const std::string& value) {
  if (value == texture2Name_) return;
  if (libMaterial2_) libMaterial2_->UnregisterUser(this);
  libMaterial2_ = nullptr;
  texture2Name_ = value;
  NotifyUsers();
}

TKRTLibMaterial* TKRTLibMaterial::LibMaterial2() {
  // Without multitexture the name is kept but not resolved, and the result is null. When a search
  // does run and fails, the name is cleared and not tried again.
  if (!libMaterial2_ && !texture2Name_.empty() && GLCaps.ARB_multitexture && collection_) {
    libMaterial2_ = collection_->FindByName(texture2Name_);
    if (libMaterial2_)
      libMaterial2_->RegisterUser(this);
    else
      texture2Name_.clear();
  }
  return libMaterial2_;
}

// The old link is unregistered before the new one is registered, so passing the current second
// material again leaves it registered. The name is taken over too, because that is what
// WriteToStream saves.
void TKRTLibMaterial::SetLibMaterial2(TKRTLibMaterial* value) {
  if (libMaterial2_) libMaterial2_->UnregisterUser(this);
  libMaterial2_ = value;
  if (value) value->RegisterUser(this);
  texture2Name_ = value ? value->name_ : std::string();
  NotifyUsers();
}

void TKRTLibMaterial::SetShader(TKRTShader* value) {
  if (value == shader_) return;
  if (shader_) shader_->RemoveUser(this);
  shader_ = value;
  if (shader_) shader_->AddUser(this);
  NotifyUsers();
}

void TKRTLibMaterial::SetRequested(bool value) {
  // The early return also ends the recursion through materials whose texture units refer to each
  // other, which is why requested_ is set before the value is passed on.
  if (value == requested_) return;
  requested_ = value;
  shaderTexEx_->SetRequested(value);
}

// Must be called after SetXYZWSilently on the offset or scale, which leaves matrix_ and identity_
// as they were. Binding relies on identity_ to skip loading a matrix that changes nothing.
void TKRTLibMaterial::RecomputeMatrix() {
  identity_ = MakeTextureMatrix(TextureOffset, TextureScale, matrix_);
  NotifyUsers();
}

void TKRTLibMaterial::PrepareMaterial() {
  RecomputeMatrix();
  material_->UpdateTextureExMatrices();
  shaderTexEx_->PrepareAll();
}

// Frees this material's texture and then that of its second texture. The done list stops two
// materials that name each other from recursing forever. The second one is looked up by comparing
// names directly, which works before the link is resolved and, unlike FindByName, does not mark it
// as requested.
void TKRTLibMaterial::FreeTextureHandlesOnce(std::vector<TKRTLibMaterial*>& done) {
  if (std::find(done.begin(), done.end(), this) != done.end()) return;
  done.push_back(this);
  material_->FreeTextureHandle();
  if (!texture2Name_.empty() && collection_)
    for (int i = 0; i < collection_->Count(); ++i) {
      TKRTLibMaterial* m = collection_->GetItems(i);
      if (m != this && m->name_ == texture2Name_) m->FreeTextureHandlesOnce(done);
    }
}

void TKRTLibMaterial::FreeTextureHandles() {
  std::vector<TKRTLibMaterial*> done;
  FreeTextureHandlesOnce(done);
}

// The library's handler runs first and may rewrite the name. A name with a colon or a leading
// backslash is then taken as complete. Otherwise the first search path under which the file exists
// is put in front, and if there is none the name stays unchanged.
void TKRTLibMaterial::DoOnTextureNeeded(TObject*, std::string& fileName) {
  TKRTMaterialLibrary* lib = collection_ ? collection_->Owner() : nullptr;
  if (!lib) return;
  if (lib->OnTextureNeeded) lib->OnTextureNeeded(lib, fileName);
  if (fileName.find(':') != std::string::npos || (!fileName.empty() && fileName[0] == '\\')) return;
  for (const std::string& path : lib->TexturePathList())
    if (FileStreamExists(path + fileName)) {
      fileName = path + fileName;
      return;
    }
}

// The copy keeps its own shader, Tag and users. Within one collection the source already holds its
// name, so a copy of "Wood" becomes "Wood1" or the next free number.
void TKRTLibMaterial::Assign(const TPersistent* source) {
  auto* s = dynamic_cast<const TKRTLibMaterial*>(source);
  if (!s) return TKRTUpdateAbleObject::Assign(source);
  name_ = collection_ ? collection_->MakeUniqueName(s->name_) : s->name_;
  hash_ = LibMaterialNameHash(name_);
  material_->Assign(s->material_.get());
  // Set silently so that the matrix is computed once at the end instead of after each of the two
  // changes.
  TextureOffset.SetXYZWSilently(s->TextureOffset.X(), s->TextureOffset.Y(), s->TextureOffset.Z(), s->TextureOffset.W());
  TextureScale.SetXYZWSilently(s->TextureScale.X(), s->TextureScale.Y(), s->TextureScale.Z(), s->TextureScale.W());
  texture2Name_ = s->texture2Name_;
  libMaterial2_ = nullptr;
  shaderTexEx_->Assign(*s->shaderTexEx_);
  RecomputeMatrix();
}

// Order matters here: a shader in ssBeforeMaterial style, then texture matrix and material, then
// the second texture, then a shader in ssAfterMaterial style. A non-null forced matrix takes the
// place of the material's own.
void TKRTLibMaterial::Bind(TRenderContextInfo& rc, const TMat4f* forced) {
  BeginTexCoordUpdate();
  if (shader_) {
    if (shader_->ShaderStyle == TKRTShaderStyle::ssBeforeMaterial)
      shader_->Apply(rc, this);
    else if (shader_->ShaderStyle == TKRTShaderStyle::ssReplaceMaterial) {
      shader_->Apply(rc, this);
      // The early exit has to close the update opened at the top as well.
      EndTexCoordUpdate();
      return;
    }
  }
  TKRTLibMaterial* second = nullptr;
  if (!texture2Name_.empty() && GLCaps.ARB_multitexture && !TexCoordSecondUnitBlocked()) {
    second = LibMaterial2();
    // A second texture that is switched off counts as none, so the single-texture path is taken.
    if (second && !second->Material().Texture().Enabled()) second = nullptr;
  }
  TKRTTexture& tex = material_->Texture();
  auto loadMatrix = [&] {
    if (forced)
      rc.StateCache->LoadTextureMatrix(*forced);
    else if (!identity_)
      rc.StateCache->LoadTextureMatrix(matrix_);
  };
  if (second) {
    if (forced ? tex.Enabled() : !identity_) loadMatrix();
    material_->BindForRender(rc);
    TKRTTexture& tex2 = second->Material().Texture();
    tex2.ApplyAsTexture2(rc, second);
    bool gen2 = tex2.MappingMode() != tmmUser;
    // Picks which units receive the model's texture coordinates. A second texture in tmmUser mode
    // needs them: the mode is dual if the first texture is enabled and also in tmmUser mode, and
    // second if it is not. With any other mapping of the second texture, the main mode is enough.
    if (tex.Disabled() || tex.MappingMode() != tmmUser) {
      if (gen2)
        SetTexCoordModeMain();
      else
        SetTexCoordModeSecond();
    } else {
      if (gen2)
        SetTexCoordModeMain();
      else
        SetTexCoordModeDual();
    }
  } else {
    if (tex.Enabled() && (forced || !identity_)) loadMatrix();
    material_->BindForRender(rc);
  }
  if (shader_ && shader_->ShaderStyle == TKRTShaderStyle::ssAfterMaterial) shader_->Apply(rc, this);
  EndTexCoordUpdate();
}

// A true result from an ssAfterMaterial shader returns at once and leaves the material bound;
// textures, material and matrix are undone only in the call where it returns false. An
// ssBeforeMaterial shader is undone last, the reverse of Bind.
bool TKRTLibMaterial::Unbind(TRenderContextInfo& rc, bool forced) {
  bool result = false;
  if (shader_) {
    if (shader_->ShaderStyle == TKRTShaderStyle::ssAfterMaterial)
      result = shader_->UnApply(rc);
    else if (shader_->ShaderStyle == TKRTShaderStyle::ssReplaceMaterial)
      return shader_->UnApply(rc);
  }
  if (result) return true;
  if (libMaterial2_ && !TexCoordSecondUnitBlocked()) {
    libMaterial2_->Material().Texture().UnApplyAsTexture2(rc, libMaterial2_);
    SetTexCoordModeMain();
  }
  material_->UnbindAfterRender(rc);
  // The forced flag stands for a matrix loaded by BindWithMatrix, which must be reset even when
  // the material's own matrix is the identity.
  if (material_->Texture().Enabled() && (forced || !identity_)) rc.StateCache->ResetTextureMatrix();
  if (shader_ && shader_->ShaderStyle == TKRTShaderStyle::ssBeforeMaterial) return shader_->UnApply(rc);
  return result;
}

void TKRTLibMaterial::BindForRender(TRenderContextInfo& rc) { Bind(rc, nullptr); }
bool TKRTLibMaterial::UnbindAfterRender(TRenderContextInfo& rc) { return Unbind(rc, false); }
void TKRTLibMaterial::BindWithMatrix(TRenderContextInfo& rc, const TMat4f& matrix) { Bind(rc, &matrix); }
// Pairs with BindWithMatrix. Ending that call with UnbindAfterRender would leave the forced matrix
// loaded whenever identity_ is set.
bool TKRTLibMaterial::UnbindWithMatrix(TRenderContextInfo& rc) { return Unbind(rc, true); }

// ---------------------------------------------------------------------------
// Collection

TPersistent* TKRTLibMaterials::GetOwner() const { return owner_; }

// The returned pointer stays valid while more items are added, since the vector holds owning
// pointers and not the materials themselves. It ends with Delete or Clear.
TKRTLibMaterial* TKRTLibMaterials::AddItem() {
  items_.push_back(std::make_unique<TKRTLibMaterial>(this));
  TKRTLibMaterial* m = items_.back().get();
  m->SetName(MakeUniqueName("LibMaterial"));
  if (owner_ && owner_->TextureLibrary()) m->Material().SetTextureLibrary(owner_->TextureLibrary());
  return m;
}

void TKRTLibMaterials::Clear() {
  while (!items_.empty()) Delete(Count() - 1);
}

// The index is not checked, so it must lie between 0 and Count() - 1.
void TKRTLibMaterials::Delete(int index) {
  // Moved out first, so that the destructor's users no longer find it.
  std::unique_ptr<TKRTLibMaterial> m = std::move(items_[size_t(index)]);
  items_.erase(items_.begin() + index);
  m.reset();
}

// The hash sorts out most names cheaply before the full, case-sensitive comparison. If names
// repeat, the first item wins. A hit also marks the material as requested, so this is not a pure
// query.
TKRTLibMaterial* TKRTLibMaterials::FindByName(const std::string& name) {
  uint32_t h = LibMaterialNameHash(name);
  for (auto& m : items_)
    if (m && m->NameHash() == h && m->Name() == name) {
      m->SetRequested(true);
      return m.get();
    }
  return nullptr;
}

// Searches through FindByName and so marks the material as requested too. An unknown name gives
// -1.
int TKRTLibMaterials::IndexOfName(const std::string& name) {
  TKRTLibMaterial* m = FindByName(name);
  for (int i = 0; i < Count(); ++i)
    if (items_[size_t(i)].get() == m) return i;
  return -1;
}

// Returns base itself if it is free, then tries base1, base2 and so on. Each taken name it meets
// is marked as requested by FindByName.
std::string TKRTLibMaterials::MakeUniqueName(const std::string& base) {
  if (!FindByName(base)) return base;
  for (int i = 1;; ++i)
    if (!FindByName(base + std::to_string(i))) return base + std::to_string(i);
}

void TKRTLibMaterials::PrepareMaterials() {
  for (auto& m : items_) m->PrepareMaterial();
}

void TKRTLibMaterials::PrepareTextures() {
  for (auto& m : items_) m->Material().PrepareTexture();
}

void TKRTLibMaterials::FreeTextureHandles() {
  for (auto& m : items_) m->FreeTextureHandles();
}

// ---------------------------------------------------------------------------
// Texture library

TKRTLibTexture* TKRTTextureLibrary::Add() {
  items_.push_back(std::make_unique<TKRTLibTexture>(this));
  return items_.back().get();
}

TKRTLibTexture* TKRTTextureLibrary::FindByName(const std::string& name) const {
  // The test compares before it decrements, so the unsigned index works down to 0 and an empty
  // list skips the loop.
  for (size_t i = items_.size(); i-- > 0;)
    if (SameText(items_[i]->Name, name)) return items_[i].get();
  return nullptr;
}

// The old items go before the file is read, so a failed load leaves the library empty, with
// FileName still set to the new name.
void TKRTTextureLibrary::LoadFromFile(const std::string& fileName) {
  items_.clear();
  TKRTParserEx doc;
  if (doc.LoadFromFile(fileName)) {
    for (auto* section : doc.Sections()) {
      TKRTLibTexture* t = Add();
      // Count() already includes the new item, so the first default name is "libtexture1". It
      // stands when the section has no "LibTextureName".
      t->Name = "libtexture" + std::to_string(Count());
      t->Name = section->ReadString("LibTextureName", t->Name);
      t->Texture().LoadFromParser(section);
    }
  }
  FileName = fileName;
}

// ---------------------------------------------------------------------------
// Material library

TKRTMaterialLibrary::TKRTMaterialLibrary(TComponent* owner)
    : TKRTCadenceAbleComponent(owner), materials_(std::make_unique<TKRTLibMaterials>(this)) {}

// materials_ would otherwise be destroyed after the path members declared below it, although its
// materials can reach them through their owner.
TKRTMaterialLibrary::~TKRTMaterialLibrary() { materials_.reset(); }

void TKRTMaterialLibrary::Loaded() { materials_->PrepareMaterials(); }

// Splits at semicolons, trims blanks and tabs, skips empty pieces and makes each path end in a
// backslash, because DoOnTextureNeeded simply joins path and file name. For example "tex; maps ;"
// yields two entries, for tex and maps.
void TKRTMaterialLibrary::SetTexturePaths(const std::string& value) {
  pathList_.clear();
  texturePaths_ = value;
  size_t start = 0;
  while (start <= value.size() && !value.empty()) {
    size_t end = value.find(';', start);
    if (end == std::string::npos) end = value.size();
    std::string piece = value.substr(start, end - start);
    size_t a = piece.find_first_not_of(" \t"), b = piece.find_last_not_of(" \t");
    piece = a == std::string::npos ? std::string() : piece.substr(a, b - a + 1);
    if (!piece.empty()) {
      if (piece.back() != '\\') piece += '\\';
      pathList_.push_back(piece);
    }
    start = end + 1;
  }
}

void TKRTMaterialLibrary::SetTextureLibrary(TKRTTextureLibrary* value) {
  textureLibrary_ = value;
  // Covers the materials that exist now; AddItem passes the library to those added later.
  for (int i = materials_->Count(); i-- > 0;) materials_->GetItems(i)->Material().SetTextureLibrary(value);
}

TKRTLibMaterial* TKRTMaterialLibrary::FindLibMaterial(const std::string& name) { return materials_->FindByName(name); }

namespace {
// A new material named name whose texture is on, modulates and filters
// through mipmaps: what every added texture material starts as.
TKRTLibMaterial* AddModulatedTextureMaterial(TKRTLibMaterials& materials, const std::string& name) {
  TKRTLibMaterial* m = materials.AddItem();
  // Outside Loading, a name already taken is numbered, so the returned material's Name() can
  // differ from the one asked for.
  m->SetName(name);
  TKRTTexture& t = m->Material().Texture();
  t.SetMinFilter(miLinearMipmapLinear);
  t.SetMagFilter(maLinear);
  t.SetTextureMode(tmModulate);
  t.SetDisabled(false);
  return m;
}
}  // namespace

// A persistent image is loaded here and now, while the other two kinds are just given the file
// name. Each static_cast depends on the SetImageClassName call right before it having chosen that
// image class.
TKRTLibMaterial* TKRTMaterialLibrary::AddTextureMaterial(const std::string& name, const std::string& imageFile,
                                                         bool persistent) {
  TKRTLibMaterial* m = AddModulatedTextureMaterial(*materials_, name);
  TKRTTexture& t = m->Material().Texture();
  if (persistent) {
    t.SetImageClassName("TKRTPersistentImage");
    if (!imageFile.empty()) t.Image()->LoadFromFile(imageFile);
  } else if (IsDDSFileName(imageFile)) {
    t.SetImageClassName("TKRTDDSImage");
    static_cast<TKRTDDSImage*>(t.Image())->SetDDSFileName(imageFile);
  } else {
    t.SetImageClassName("TKRTPicFileImage");
    static_cast<TKRTPicFileImage*>(t.Image())->SetPictureFileName(imageFile);
  }
  return m;
}

TKRTLibMaterial* TKRTMaterialLibrary::AddTextureMaterialFromBitmap(const std::string& name,
                                                                   const TBitmapPixels& bitmap) {
  TKRTLibMaterial* m = AddModulatedTextureMaterial(*materials_, name);
  m->Material().Texture().AssignPixels(bitmap);
  return m;
}

void TKRTMaterialLibrary::LoadFromFile(const std::string& fileName) {
  // Clears regardless of KeepMaterials, which affects ReadFromStream alone.
  materials_->Clear();
  TKRTParserEx doc;
  doc.LoadFromFile(fileName);
  for (auto* section : doc.Sections()) {
    const TKRTParserStruct* node = section->FindPath("Material");
    if (!node || !node->FindPath("Name")) continue;
    std::string name = node->ReadString("Name", "");
    std::string image = node->ReadString("Texture.Image", "");
    // After the clearing above, a match is either a material created earlier in this loop as
    // someone's second texture or a repeated section. It is filled in place, so a name keeps a
    // single material.
    TKRTLibMaterial* m = FindLibMaterial(name);
    if (m)
      m->Material().Texture().Image()->LoadFromFile(image);
    else
      m = AddTextureMaterial(name, image, false);
    // The searches by name set the requested mark; loading is not meant to count as use, so it is
    // taken back.
    m->SetRequested(false);
    m->Material().LoadFromParser(node);
    // Each missing sub-key keeps its default.
    auto readXYZ = [&](const std::string& key, float def, TVector4f& v) {
      v.x = node->ReadSingle(key + ".X", def), v.y = node->ReadSingle(key + ".Y", def);
      v.z = node->ReadSingle(key + ".Z", def);
    };
    TVector4f offset{0, 0, 0, 0}, scale{1, 1, 1, 1};
    readXYZ("TextureOffset", 0, offset);
    readXYZ("TextureScale", 1, scale);
    m->TextureOffset.SetXYZWSilently(offset.x, offset.y, offset.z, 0);
    m->TextureScale.SetXYZWSilently(scale.x, scale.y, scale.z, 1);
    m->RecomputeMatrix();
    m->Tag = node->ReadInteger("Tag", 0);
    std::string t2 = node->ReadString("Texture2Name", "[nil]");
    if (!t2.empty() && !SameText(t2, "[nil]") && !SameText(t2, "null")) {
      TKRTLibMaterial* second = FindLibMaterial(t2);
      // The section for the second texture may come later in the file or not at all. An entry
      // without an image holds the name until then, and the search above finds it when its section
      // is read.
      if (!second) second = AddTextureMaterial(t2, "", false);
      m->SetTexture2Name(t2);
      second->SetRequested(false);
    }
    m->ShaderTexEx().LoadFromParser(node->FindPath("ShaderTexEx"));
  }
}

void TKRTMaterialLibrary::FreeOwnTextureHandles() {
  for (int i = materials_->Count(); i-- > 0;) {
    TKRTMaterial& m = materials_->GetItems(i)->Material();
    // A material using a shared library texture is skipped, since that handle is released by
    // TKRTLibTexture when its last user leaves.
    if (!m.LibTexture() && m.Texture().HasHandle()) m.Texture().FreeHandle();
  }
}

// ---------------------------------------------------------------------------
// Binary stream

namespace {

// n counts floats, not bytes: a colour without alpha is 3 floats, or 12 bytes.
void WriteFloats(TVirtualWriter& w, const float* v, int n) { w.WriteRaw(v, 4 * n); }
void ReadFloats(TVirtualReader& r, float* v, int n) { r.ReadRaw(v, 4 * n); }

// The picture flag with its bitmap-file bytes.
void WritePicture(TVirtualWriter& w, TKRTTexture& t) {
  auto* p = dynamic_cast<TKRTPersistentImage*>(t.Image());
  // A disabled texture, or one whose image is not a filled TKRTPersistentImage, writes just the
  // false flag, so a picture referred to by file name is not stored.
  bool has = t.Enabled() && p && p->Picture().Graphic() && !p->Picture().Graphic()->Empty();
  w.WriteBoolValue(has);
  if (has) {
    TMemoryStream m;
    SaveBitmapFile(p->Picture().Graphic()->Pixels, m);
    w.WriteStrValue(std::string_view(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size())));
  }
}

TBitmapPixels ReadBitmapBytes(const std::string& bytes) {
  TMemoryStream m;
  if (!bytes.empty()) m.WriteBuffer(bytes.data(), int32_t(bytes.size()));
  // Writing leaves the position at the end, so the bitmap loader needs it moved back to the start.
  m.Seek(0, TSeekOrigin::soBeginning);
  TKRTBitmapGraphic g;
  g.LoadFromStream(m);
  return g.Pixels;
}

// Writes 3 + 4 + 3 + 3 floats, 52 bytes of colour, then one shininess byte and the polygon mode.
// ReadColors followed by ReadShininessAndMode must take them back in this order.
void WriteFace(TVirtualWriter& w, TKRTFaceProperties& f) {
  WriteFloats(w, f.Ambient.GetColorPointer(), 3);
  WriteFloats(w, f.Diffuse.GetColorPointer(), 4);
  WriteFloats(w, f.Emission.GetColorPointer(), 3);
  WriteFloats(w, f.Specular.GetColorPointer(), 3);
  uint8_t shininess = uint8_t(f.Shininess());
  w.WriteRaw(&shininess, 1);
  w.WriteIntValue(int32_t(f.PolygonMode()));
}

void ReadColors(TVirtualReader& r, TKRTFaceProperties& f) {
  // Starts from the current colours because the stream holds alpha for the diffuse colour alone;
  // the other three keep theirs.
  TVector4f a = f.Ambient.Color(), d = f.Diffuse.Color(), e = f.Emission.Color(), s = f.Specular.Color();
  ReadFloats(r, &a.x, 3);
  ReadFloats(r, &d.x, 4);
  ReadFloats(r, &e.x, 3);
  ReadFloats(r, &s.x, 3);
  f.Ambient.SetColor(a), f.Diffuse.SetColor(d), f.Emission.SetColor(e), f.Specular.SetColor(s);
}

void ReadShininessAndMode(TVirtualReader& r, TKRTFaceProperties& f) {
  uint8_t shininess;
  r.ReadRaw(&shininess, 1);
  f.SetShininess(shininess);
  int32_t mode = r.ReadIntValue();
  // Checked before the cast, so a damaged stream cannot produce a polygon mode outside the
  // enumeration.
  if (mode < 0 || mode > pmPoints) throw EFilerException("Invalid polygon mode in material library stream");
  f.SetPolygonMode(TPolygonMode(mode));
}

void WriteCoords(TVirtualWriter& w, const TKRTCoordinates& c) { WriteFloats(w, c.AsAddress(), 3); }
// Keeps the current W, which is not stored, and notifies nobody, so the caller has to call
// RecomputeMatrix afterwards.
void ReadCoords(TVirtualReader& r, TKRTCoordinates& c) {
  float v[3];
  ReadFloats(r, v, 3);
  c.SetXYZWSilently(v[0], v[1], v[2], c.W());
}

}  // namespace

// Writes version 2. The field order is fixed by ReadFromStream, so a new field needs a higher
// version number and a matching branch there.
void TKRTMaterialLibrary::WriteToStream(TStream& stream) {
  TBinaryWriter w(stream);
  w.WriteIntValue(2);
  w.WriteIntValue(materials_->Count());
  for (int i = 0; i < materials_->Count(); ++i) {
    TKRTLibMaterial* lm = materials_->GetItems(i);
    TKRTMaterial& m = lm->Material();
    w.WriteStrValue(lm->Name());
    WritePicture(w, m.Texture());
    WriteFace(w, m.FrontProperties());
    WriteFace(w, m.BackProperties());
    w.WriteIntValue(int32_t(m.BlendingMode()));
    // The size of the option block that follows, in bytes; the reader uses it to take in blocks
    // longer than the one byte written here.
    w.WriteIntValue(1);
    uint8_t options = m.MaterialOptions();
    w.WriteRaw(&options, 1);
    WriteCoords(w, lm->TextureOffset);
    WriteCoords(w, lm->TextureScale);
    w.WriteStrValue(lm->Texture2Name());
    int32_t exCount = m.HasTextureEx() ? m.TextureEx().Count() : 0;
    w.WriteIntValue(exCount);
    for (int k = 0; k < exCount; ++k) {
      TKRTTextureExItem* item = m.TextureEx().Items(k);
      WritePicture(w, item->Texture());
      w.WriteIntValue(item->TextureIndex());
      WriteCoords(w, item->TextureOffset);
      WriteCoords(w, item->TextureScale);
    }
  }
}

// Version 0 ends each material after the front colours, version 1 goes on to the second texture's
// name, and version 2 adds the extra texture units. Each continue below moves to the next material
// at the point where its version's data ends.
void TKRTMaterialLibrary::ReadFromStream(TStream& stream) {
  TBinaryReader r(stream);
  int32_t version = r.ReadIntValue();
  if (version < 0 || version > 2) RaiseUnknownArchiveVersion(ClassName(), version);
  // The count is held against the bytes left before anything is created: with 400 bytes remaining,
  // at most 10 materials are accepted.
  int32_t count = r.ReadIntValue();
  // Every material takes well over 40 bytes.
  if (count < 0 || count > MaxStreamMaterials || int64_t(count) * 40 > stream.Size() - stream.Position())
    throw EFilerException("Invalid material count in material library stream");
  // Done after version and count have passed, so a stream rejected for either leaves the existing
  // materials untouched. An error further on leaves those read so far.
  if (!KeepMaterials) materials_->Clear();
  for (int i = 0; i < count; ++i) {
    std::string name = r.ReadStrValue();
    // With KeepMaterials a material of the same name is updated in place, so pointers held by its
    // users stay valid.
    TKRTLibMaterial* lm = KeepMaterials ? FindLibMaterial(name) : nullptr;
    if (r.ReadBoolValue()) {
      TBitmapPixels pixels = ReadBitmapBytes(r.ReadStrValue());
      if (lm)
        lm->Material().Texture().AssignPixels(pixels);
      else
        lm = AddTextureMaterialFromBitmap(name, pixels);
    } else if (!lm) {
      lm = materials_->AddItem();
      lm->SetName(name);
    }
    TKRTMaterial& m = lm->Material();
    ReadColors(r, m.FrontProperties());
    if (version < 1) continue;
    ReadShininessAndMode(r, m.FrontProperties());
    ReadColors(r, m.BackProperties());
    ReadShininessAndMode(r, m.BackProperties());
    int32_t blending = r.ReadIntValue();
    if (blending < 0 || blending > bmModulate)
      throw EFilerException("Invalid blending mode in material library stream");
    m.SetBlendingMode(TBlendingMode(blending));
    int32_t optionBytes = r.ReadIntValue();
    // The upper limit is the size of the buffer below. The whole block is read so that the next
    // field starts at the right position, though just its first byte is used.
    if (optionBytes < 0 || optionBytes > 64) throw EFilerException("Invalid option size in material library stream");
    uint8_t options[64] = {};
    if (optionBytes) r.ReadRaw(options, optionBytes);
    // Only the two defined option bits are kept.
    m.SetMaterialOptions(uint8_t(options[0] & 3));
    ReadCoords(r, lm->TextureOffset);
    ReadCoords(r, lm->TextureScale);
    lm->RecomputeMatrix();
    // The name may belong to a material further on in the stream, as it is resolved on first use.
    lm->SetTexture2Name(r.ReadStrValue());
    if (version < 2) continue;
    // A material is limited to 64 extra texture units, checked before the first one is added.
    int32_t exCount = r.ReadIntValue();
    if (exCount < 0 || exCount > MaxStreamTextureExItems)
      throw EFilerException("Invalid texture unit count in material library stream");
    for (int k = 0; k < exCount; ++k) {
      TKRTTextureExItem* item = m.TextureEx().Add();
      if (r.ReadBoolValue()) {
        item->Texture().AssignPixels(ReadBitmapBytes(r.ReadStrValue()));
        item->Texture().SetDisabled(false);
      }
      item->SetTextureIndex(r.ReadIntValue());
      ReadCoords(r, item->TextureOffset);
      ReadCoords(r, item->TextureScale);
      // Needed because ReadCoords sets offset and scale silently.
      item->RecomputeMatrix();
    }
  }
}

}  // namespace engine
