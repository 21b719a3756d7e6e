/*
 * Keeps libraries of named materials, reads them from tree documents and lets one interface use
 * another's library through a link. Work goes through three pointers, which lead either to the
 * interface's own objects or to those of its link target; the dependents list records who borrows,
 * and UpdateLinks passes new pointers down to them. A load first clears and unlinks, then adds or
 * updates one material per usable section. Collection items pair an interface with a file name and
 * a loaded state, and pass loading and unloading on to it.
 */
#include "content/materialinterface.h"

#include <algorithm>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/files/typedlists.h"
#include "render/materials/materiallibrary.h"

namespace engine {

namespace {

// What every texture an interface makes starts as.
void SetupInterfaceTexture(TKRTTexture& texture) {
  texture.SetTextureMode(tmModulate);
  texture.SetDisabled(false);
  texture.SetCompression(tcHighSpeed);
}

// "Texture2Name" values that name no material.
bool NamesMaterial(const std::string& name) {
  return !name.empty() && !SameText(name, "[nil]") && !SameText(name, "null");
}

}  // namespace

// ---------------------------------------------------------------------------
// TXMaterialLibraryInterface

TXMaterialLibraryInterface::TXMaterialLibraryInterface(TComponent* owner) : TComponent(owner) { MakeOwnObjects(); }

TXMaterialLibraryInterface::~TXMaterialLibraryInterface() {
  // Must run first: it takes this interface off its target's list and unlinks the dependents,
  // which still point at the objects freed next. Each of them goes on with new, empty objects of
  // its own.
  UpdateLinks(0);
  FreeOwnObjects();
}

void TXMaterialLibraryInterface::MakeOwnObjects() {
  ownImageFileNames_ = std::make_unique<TStringList>();
  ownImageFlags_ = std::make_unique<TByteList>();
  ownLibrary_ = std::make_unique<TKRTMaterialLibrary>(this);
  imageFileNames_ = ownImageFileNames_.get();
  imageFlags_ = ownImageFlags_.get();
  library_ = ownLibrary_.get();
}

void TXMaterialLibraryInterface::FreeOwnObjects() {
  // The working pointers go first so that none is left pointing at a freed object. In a linked
  // interface the own objects are already gone and only the borrowed pointers are dropped.
  imageFileNames_ = nullptr;
  imageFlags_ = nullptr;
  library_ = nullptr;
  ownLibrary_.reset();
  ownImageFlags_.reset();
  ownImageFileNames_.reset();
}

void TXMaterialLibraryInterface::RemoveDependent(TXMaterialLibraryInterface* dependent) {
  dependents_.erase(std::remove(dependents_.begin(), dependents_.end(), dependent), dependents_.end());
}

int32_t TXMaterialLibraryInterface::CountMaterials() const { return library_ ? library_->Materials().Count() : 0; }

void TXMaterialLibraryInterface::SetLinkToMaterialLibraryInterface(TXMaterialLibraryInterface* target) {
  // A ring of links would hand every change round it for ever.
  for (const TXMaterialLibraryInterface* t = target; t; t = t->link_)
    if (t == this) {
      LogError(Format("Material library interface %s: a link to %s would close a ring of links; refused", Name,
                      target->Name));
      return;
    }
  if (target) {
    // If linked before, this interface only borrowed and has to leave the old target's list; if
    // not, it owned its objects and frees them. Its dependents hold the old pointers until
    // UpdateLinks(1) below.
    if (link_)
      link_->RemoveDependent(this);
    else
      FreeOwnObjects();
    link_ = target;
    // Copies pointers, not contents: with A linked to B and B to C, all three use C's objects, so
    // a material added through A shows up in C.
    imageFileNames_ = target->imageFileNames_;
    imageFlags_ = target->imageFlags_;
    library_ = target->library_;
    fileName_ = target->fileName_;
  } else {
    if (link_) {
      // A former borrower needs objects of its own again and starts empty. An interface that had
      // no link keeps its materials and loses only the file name.
      MakeOwnObjects();
      link_->RemoveDependent(this);
    }
    link_ = nullptr;
    fileName_.clear();
  }
  UpdateLinks(1);
}

void TXMaterialLibraryInterface::UpdateLinks(int mode) {
  // Each relink below changes the dependents list: work from a copy.
  std::vector<TXMaterialLibraryInterface*> dependents = dependents_;
  if (mode == 0) {
    if (link_) link_->RemoveDependent(this);
    for (size_t i = dependents.size(); i-- > 0;)
      if (dependents[i]->link_ == this) dependents[i]->SetLinkToMaterialLibraryInterface(nullptr);
    return;
  }
  // Tested before adding, so a target lists each dependent once however often the link is
  // refreshed.
  if (link_ && std::find(link_->dependents_.begin(), link_->dependents_.end(), this) == link_->dependents_.end())
    link_->dependents_.push_back(this);
  // Relinking to the same target makes a dependent fetch the three pointers and the file name
  // again; its own UpdateLinks(1) then carries them further down the chain.
  for (TXMaterialLibraryInterface* d : dependents)
    if (d->link_ == this) d->SetLinkToMaterialLibraryInterface(this);
}

void TXMaterialLibraryInterface::CopyLinkFrom(const TXMaterialLibraryInterface* source) {
  // Links to the source's target, not to the source, so the two become siblings. When the source
  // has no link this one loses its own too; a null source changes nothing.
  if (source) SetLinkToMaterialLibraryInterface(source->link_);
}

void TXMaterialLibraryInterface::SetFileNameMaterialLibrary(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  LoadFromFile(fileName);
  // Set after loading, because LoadFromFile clears the name on its way through ClearMaterials.
  fileName_ = fileName;
}

TKRTLibMaterial* TXMaterialLibraryInterface::AddMaterial(const std::string& name, const std::string& imageFile) {
  if (!FileStreamExists(imageFile)) return AddMaterialWithoutImage(name);
  TKRTLibMaterial* m = library_->AddTextureMaterial(name, imageFile, false);
  SetupInterfaceTexture(m->Material().Texture());
  // Names and flags run parallel to the materials: index i means the same material in all three,
  // so each add must append one entry to both lists. The flag is 1 with an image file and 0
  // without.
  imageFileNames_->Add(imageFile);
  imageFlags_->AppendValue(1);
  return m;
}

TKRTLibMaterial* TXMaterialLibraryInterface::AddMaterialWithoutImage(const std::string& name) {
  TKRTLibMaterial* m = library_->Materials().AddItem();
  m->Material().SetTextureLibrary(library_->TextureLibrary());
  SetupInterfaceTexture(m->Material().Texture());
  m->SetName(name);
  imageFileNames_->Add("");
  imageFlags_->AppendValue(0);
  return m;
}

TKRTLibMaterial* TXMaterialLibraryInterface::GetOrAddMaterial(const std::string& name, const std::string& imageFile) {
  TKRTLibMaterial* m = FindLibMaterial(name);
  if (!m) return AddMaterial(name, imageFile);
  int32_t i = IndexOfLibMaterial(m);
  // The image is replaced only when the name differs from the stored one and the file exists;
  // asking again with the same name does not read it twice.
  if (i >= 0 && i < imageFileNames_->Count() && imageFile != imageFileNames_->Strings(i) &&
      FileStreamExists(imageFile)) {
    m->Material().Texture().Image()->LoadFromFile(imageFile);
    imageFileNames_->SetString(i, imageFile);
    if (i < imageFlags_->Count()) imageFlags_->StoreAt(i, 1);
  }
  return m;
}

TKRTLibMaterial* TXMaterialLibraryInterface::FindLibMaterial(const std::string& name) {
  return library_->FindLibMaterial(name);
}

TKRTLibMaterial* TXMaterialLibraryInterface::GetLibMaterial(int32_t index) const {
  if (index < 0 || index >= CountMaterials()) return nullptr;
  return library_->Materials().GetItems(index);
}

std::string TXMaterialLibraryInterface::GetMaterialName(int32_t index) const {
  TKRTLibMaterial* m = GetLibMaterial(index);
  return m ? m->Name() : std::string();
}

int32_t TXMaterialLibraryInterface::IndexOfMaterial(const std::string& name) {
  return IndexOfLibMaterial(FindLibMaterial(name));
}

int32_t TXMaterialLibraryInterface::IndexOfLibMaterial(const TKRTLibMaterial* material) const {
  if (!material) return -1;
  for (int32_t i = 0; i < CountMaterials(); ++i)
    if (library_->Materials().GetItems(i) == material) return i;
  return -1;
}

void TXMaterialLibraryInterface::ClearMaterials() {
  // Unlinking comes first: a linked interface then clears new objects of its own and the target's
  // materials survive. Without it the three calls below would empty the library shared with the
  // target.
  SetLinkToMaterialLibraryInterface(nullptr);
  library_->Materials().Clear();
  imageFileNames_->Clear();
  imageFlags_->RemoveAllItems();
}

void TXMaterialLibraryInterface::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream.get());
}

void TXMaterialLibraryInterface::LoadFromStream(TStream* stream) {
  ClearMaterials();
  TKRTParserEx document;
  document.LoadFromStream(stream);
  for (const TKRTParserStruct* section : document.Sections()) {
    const TKRTParserStruct* node = section->FindPath("Material");
    if (!node || !node->FindPath("Name")) continue;
    std::string name = node->ReadString("Name", "");
    // A material of the texture library has no image file of its own.
    std::string image = node->ReadString("LibTextureName", "").empty() ? node->ReadString("Texture.Image", "") : "";
    TKRTLibMaterial* m = GetOrAddMaterial(name, image);
    m->Material().LoadFromParser(node);
    TVector4f offset, scale;
    node->ReadVector("TextureOffset", {0, 0, 0, 0}, offset, 3);
    node->ReadVector("TextureScale", {1, 1, 1, 0}, scale, 3);
    // Three components come from the file and W keeps its value. The matrix is recomputed once,
    // after both vectors are in place.
    m->TextureOffset.SetXYZWSilently(offset.x, offset.y, offset.z, m->TextureOffset.W());
    m->TextureScale.SetXYZWSilently(scale.x, scale.y, scale.z, m->TextureScale.W());
    m->RecomputeMatrix();
    m->Tag = node->ReadInteger("Tag", 0);
    std::string second = node->ReadString("Texture2Name", "");
    if (NamesMaterial(second)) {
      // Makes sure the second material exists before its name is set. If "detail" has its own
      // section further on, that section finds this placeholder and fills it, loading its image
      // then, instead of adding a second "detail".
      GetOrAddMaterial(second, "");
      m->SetTexture2Name(second);
    }
    m->ShaderTexEx().LoadFromParser(node->FindPath("ShaderTexEx"));
  }
  // The lookups above marked materials Requested.
  ClearRequested();
  UpdateLinks(1);
}

void TXMaterialLibraryInterface::LoadTextures() {
  for (int32_t i = CountMaterials(); i-- > 0;) {
    TKRTLibMaterial* m = library_->Materials().GetItems(i);
    TKRTTexture& texture = m->Material().Texture();
    if (texture.HasHandle()) continue;
    texture.AcquireHandle();
    m->SetRequested(true);
  }
}

void TXMaterialLibraryInterface::UnloadTextures() {
  for (int32_t i = CountMaterials(); i-- > 0;) {
    TKRTLibMaterial* m = library_->Materials().GetItems(i);
    // Linked interfaces share one library, so this frees the handles for all of them.
    m->Material().Texture().FreeHandle();
    m->SetRequested(false);
  }
}

void TXMaterialLibraryInterface::ReacquireRequestedTextures() {
  for (int32_t i = CountMaterials(); i-- > 0;) {
    TKRTLibMaterial* m = library_->Materials().GetItems(i);
    // The Requested mark alone decides here: LoadTextures sets it when it acquires a handle, and
    // UnloadTextures and the end of a load clear it.
    if (m->Requested()) m->Material().Texture().AcquireHandle();
  }
}

void TXMaterialLibraryInterface::ClearRequested() {
  for (int32_t i = 0; i < CountMaterials(); ++i) library_->Materials().GetItems(i)->SetRequested(false);
}

// ---------------------------------------------------------------------------
// TXMaterialLibraryInterfaceItem

TXMaterialLibraryInterfaceItem::TXMaterialLibraryInterfaceItem(TCollection* collection)
    : TCollectionItem(collection), interface_(std::make_unique<TXMaterialLibraryInterface>()) {
  MaterialLibraryInterfaceName = Format("MaterialLibraryInterface%d", collection ? collection->Count() : 1);
}

TXMaterialLibraryInterfaceItem::~TXMaterialLibraryInterfaceItem() = default;

bool TXMaterialLibraryInterfaceItem::LoadInterface() {
  // The flag says that the file was there, not that its contents were usable. A missing file
  // leaves the interface's materials as they are.
  loaded_ = FileStreamExists(fileName_);
  if (loaded_) interface_->SetFileNameMaterialLibrary(fileName_);
  return loaded_;
}

void TXMaterialLibraryInterfaceItem::UnloadInterface() {
  loaded_ = false;
  // This also ends a link, so an item that borrowed its library leaves the target's materials
  // alone.
  interface_->ClearMaterials();
}

void TXMaterialLibraryInterfaceItem::SetMaterialLibraryInterfaceLoaded(bool value) {
  if (value == loaded_) return;
  if (value)
    LoadInterface();
  else
    UnloadInterface();
}

void TXMaterialLibraryInterfaceItem::SetMaterialLibraryInterfaceFileName(const std::string& value) {
  if (SameText(value, fileName_)) return;
  fileName_ = value;
  // A loaded item switches to the new file at once; one not loaded only remembers the name for a
  // later LoadInterface.
  if (loaded_) LoadInterface();
}

void TXMaterialLibraryInterfaceItem::SetMaterialLibraryInterface(const TXMaterialLibraryInterface* value) {
  interface_->CopyLinkFrom(value);
}

void TXMaterialLibraryInterfaceItem::UnloadTextures() { interface_->UnloadTextures(); }

void TXMaterialLibraryInterfaceItem::Assign(const TPersistent* source) {
  auto* item = dynamic_cast<const TXMaterialLibraryInterfaceItem*>(source);
  if (!item) return TCollectionItem::Assign(source);
  MaterialLibraryInterfaceName = item->MaterialLibraryInterfaceName;
  fileName_ = item->fileName_;
  interface_->CopyLinkFrom(item->interface_.get());
  loaded_ = item->loaded_;
}

// ---------------------------------------------------------------------------
// TXMaterialLibraryInterfaceCollection

TXMaterialLibraryInterfaceCollection::TXMaterialLibraryInterfaceCollection()
    : TCollection([](TCollection* c) { return new TXMaterialLibraryInterfaceItem(c); }) {}

TXMaterialLibraryInterfaceItem* TXMaterialLibraryInterfaceCollection::Add() {
  return static_cast<TXMaterialLibraryInterfaceItem*>(TCollection::Add());
}

TXMaterialLibraryInterfaceItem* TXMaterialLibraryInterfaceCollection::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<TXMaterialLibraryInterfaceItem*>(Items(index));
}

TXMaterialLibraryInterfaceItem* TXMaterialLibraryInterfaceCollection::FindItem(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(GetItem(i)->MaterialLibraryInterfaceName, name)) return GetItem(i);
  return nullptr;
}

void TXMaterialLibraryInterfaceCollection::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  LoadFromStream(stream.get());
}

void TXMaterialLibraryInterfaceCollection::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTParserEx document;
  document.LoadFromStream(stream);
  for (const TKRTParserStruct* section : document.Sections()) {
    // Items are appended and existing ones stay. A section without the name key still makes an
    // item, which keeps the name from its constructor.
    TXMaterialLibraryInterfaceItem* item = Add();
    if (section->FindPath("MaterialLibraryInterfaceName"))
      item->MaterialLibraryInterfaceName = section->ReadString("MaterialLibraryInterfaceName", "");
    if (section->FindPath("MaterialLibraryInterfaceFileName"))
      item->SetMaterialLibraryInterfaceFileName(section->ReadString("MaterialLibraryInterfaceFileName", ""));
  }
}

void TXMaterialLibraryInterfaceCollection::UnloadAll() {
  // The items stay in the collection with their file names, so they can be loaded again.
  for (int32_t i = 0; i < Count(); ++i) GetItem(i)->UnloadInterface();
}

void TXMaterialLibraryInterfaceCollection::UnloadTexturesAll() {
  // Handles and Requested marks go, while the materials and each item's loaded state remain.
  for (int32_t i = 0; i < Count(); ++i) GetItem(i)->UnloadTextures();
}

}  // namespace engine
