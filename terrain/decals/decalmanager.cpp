// Decal templates and the decal manager.
//
// Sections:
//   TXDecalItem
//   TXDecalCollection: templates, templates file, CreateDecal, Assign
//   TXDecalManager: links, live decals, distance bands, decal section
#include "terrain/decals/decalmanager.h"

#include <algorithm>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "content/materialinterface.h"
#include "render/materials/materiallibrary.h"
#include "render/shaderlod.h"
#include "scene/tree/sceneobject.h"
#include "terrain/decals/decal.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXDecalItem

TXDecalItem::TXDecalItem(TCollection* collection)
    : TCollectionItem(collection), decal_(std::make_unique<TXDecal>(nullptr)) {
  // The pointer is read once, at creation, and the template is not added to the manager's list.
  // With no manager yet it is null, and SeasonLibMaterialName then returns the material in use.
  if (auto* decals = dynamic_cast<TXDecalCollection*>(collection)) decal_->DecalManager = decals->DecalManager();
}

TXDecalItem::~TXDecalItem() = default;

void TXDecalItem::Assign(const TPersistent* source) {
  const auto* s = dynamic_cast<const TXDecalItem*>(source);
  if (!s) return TCollectionItem::Assign(source);
  Name = s->Name;
  // The template stays with this collection's manager, which frees it.
  TXDecalManager* manager = decal_->DecalManager;
  decal_->Assign(s->decal_.get());
  decal_->DecalManager = manager;
}

// ---------------------------------------------------------------------------
// TXDecalCollection

TXDecalCollection::TXDecalCollection()
    : TCollection([](TCollection* c) { return new TXDecalItem(c); }),
      interface_(std::make_unique<TXMaterialLibraryInterface>()) {}

// The manager may have been given another collection since; its link is then left alone.
// interface_ is a member and would be destroyed before the base class frees the items, so Clear
// has to run in this destructor.
TXDecalCollection::~TXDecalCollection() {
  if (manager_ && manager_->collection_ == this) manager_->collection_ = nullptr;
  // The templates go before the materials they use.
  Clear();
}

TXDecalItem* TXDecalCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? static_cast<TXDecalItem*>(Items(index)) : nullptr;
}

TXDecalItem* TXDecalCollection::AddItem() {
  auto* item = static_cast<TXDecalItem*>(Add());
  item->Name = "DefaultName" + std::to_string(Count() - 1);
  item->Decal()->Material().SetMaterialLibrary(interface_->MaterialLibrary());
  if (HeightField) item->Decal()->HeightField = HeightField;
  return item;
}

// False is returned for a null node alone. A null item or a section without a decal part counts as
// loaded; in the latter case the item gets its name and keeps its other settings.
bool TXDecalCollection::LoadItem(TXDecalItem* item, const TKRTParserStruct* node) {
  if (!node) return false;
  if (!item) return true;
  TXDecal& decal = *item->Decal();
  item->Name = node->ReadString("name", "");
  decal.Name = item->Name;
  const TKRTParserStruct* d = node->FindPath("decal");
  if (!d) return true;
  decal.Material().SetLibMaterialName(d->ReadString("material.libmaterialname", ""));
  decal.SummerLibMaterialName = d->ReadString("SummerLibMaterialName", "");
  decal.AutumnLibMaterialName = d->ReadString("AutumnLibMaterialName", "");
  decal.WinterLibMaterialName = d->ReadString("WinterLibMaterialName", "");
  decal.SpringLibMaterialName = d->ReadString("SpringLibMaterialName", "");
  decal.SetWidth(d->ReadSingle("width", 4));
  decal.SetHeight(d->ReadSingle("height", 4));
  decal.Selected = d->ReadBoolean("selected", false);
  // A vector key reads X and Y (0 when missing) and keeps the default's Z.
  TVec3f v;
  d->ReadAffineVector("position", {0, 0, 0}, v, 2);
  decal.SetPosition({v.x, v.y, v.z, 1});
  d->ReadAffineVector("texoffset", {0, 0, 0}, decal.TexOffset, 2);
  d->ReadAffineVector("scalefactor", {1, 1, 1}, v, 2);
  decal.SetDecalScale(v);
  d->ReadAffineVector("texscale", {1, 1, 1}, decal.TexScale, 2);
  decal.SetTexRollAngle(d->ReadSingle("texrollangle", 0));
  // Templates lie closer to the ground than a new decal's 0.1.
  decal.SetEpsilon(d->ReadSingle("epsilon", 0.01f));
  // Templates have the four texture switches on unless the section says otherwise, while a new
  // TXDecal has them off.
  decal.TexRotateEnable = d->ReadBoolean("texrotateenable", true);
  decal.TexScaleEnable = d->ReadBoolean("texscaleenable", true);
  decal.TexOffsetEnable = d->ReadBoolean("texoffsetenable", true);
  decal.TexOffsetByRotate = d->ReadBoolean("texoffsetbyrotate", true);
  return true;
}

void TXDecalCollection::LoadFromFile(const std::string& fileName) {
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmShareDenyWrite, false);
  // Without a stream the present templates and FileName stay as they are.
  if (!stream) return;
  LoadFromStream(stream.get());
  FileName = fileName;
}

void TXDecalCollection::LoadFromStream(TStream* stream) {
  if (!stream) return;
  TKRTParserEx document;
  document.LoadFromStream(stream);  // a rejected document has no sections
  // Runs even for a rejected document, which therefore leaves the collection empty.
  Clear();
  for (const TKRTParserStruct* section : document.Sections()) LoadItem(AddItem(), section);
  if (manager_) manager_->UpdateDrawDistances();
}

TXDecal* TXDecalCollection::FindTemplateDecal(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(GetItem(i)->Name, name)) return GetItem(i)->Decal();
  return nullptr;
}

TXDecal* TXDecalCollection::CreateDecal(TKRTBaseSceneObject* partition, std::string_view name) {
  if (!partition) return nullptr;
  auto* decal = dynamic_cast<TXDecal*>(partition->CreateChild(&TXDecal::NewObject));
  if (!decal) return nullptr;
  // Set before the search, so that a name without a template still gives a decal with materials
  // and ground rather than null. The names are compared exactly and the first match is taken.
  decal->Material().SetMaterialLibrary(interface_->MaterialLibrary());
  decal->HeightField = HeightField;
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItem(i)->Name == name) {
      // Overwrites the library, height field, name, position and manager with the template's; the
      // parent stays the partition. The season material depends on that manager, so it is applied
      // afterwards.
      decal->Assign(GetItem(i)->Decal());
      decal->ApplySeasonMaterial();
      break;
    }
  return decal;
}

void TXDecalCollection::Assign(const TPersistent* source) {
  const auto* s = dynamic_cast<const TXDecalCollection*>(source);
  if (!s) return TCollection::Assign(source);
  if (s == this) return;
  // Each collection frees its own interface: this one shares the source's
  // materials through a link instead of taking its interface object.
  interface_->SetLinkToMaterialLibraryInterface(s->interface_.get());
  HeightField = s->HeightField;
  FileName = s->FileName;
  TCollection::Assign(source);
}

// ---------------------------------------------------------------------------
// TXDecalManager: links

namespace {

// One entry: the program, no program in the IM passes (decals are not
// drawn there), 0 to maxDist.
std::unique_ptr<TXShaderLODList> MakeLODList(int32_t shaderId, float maxDist) {
  auto list = std::make_unique<TXShaderLODList>();
  TXShaderLOD* lod = list->AddLOD();
  lod->ShaderID = shaderId;
  lod->ShaderIDIM = -2;
  lod->MatDisableInIMMode = true;
  lod->NoRenderInIMMode = true;
  lod->SetMinDist(0);
  lod->SetMaxDist(maxDist);
  list->UpdateRange();
  return list;
}

// The decal program and the cube-map decal program.
constexpr int32_t kDecalShader = -5, kDecalCubeMapShader = -6;

}  // namespace

TXDecalManager::TXDecalManager()
    : first_(MakeLODList(kDecalShader, DefaultMaxDist)), second_(MakeLODList(kDecalCubeMapShader, DefaultMaxDist)) {
  // The list refers to the decals without owning them; DeleteDecalAt does the deleting.
  decals_.ReleaseOnClear = false;
}

TXDecalManager::~TXDecalManager() {
  // A template's destructor calls RemoveDecal on its manager, so the templates have to go while
  // decals_ still exists.
  if (collection_) {
    // The templates point at this manager.
    collection_->Clear();
    if (collection_->manager_ == this) collection_->manager_ = nullptr;
  }
  ClearDecals();
}

void TXDecalManager::SetDecalCollection(TXDecalCollection* collection) {
  collection_ = collection;
  if (collection) collection->manager_ = this;
}

TXSeasonType TXDecalManager::SeasonType() const {
  const TXSeasonSet* set = Map ? Map->CurrentSeasonSet() : nullptr;
  return set ? set->DefaultIndex() : TXSeasonType::stSummer;
}

// ---------------------------------------------------------------------------
// Live decals

TXDecal* TXDecalManager::GetDecal(int32_t index) const {
  return index >= 0 && index < decals_.Count() ? decals_.GetAs<TXDecal>(index) : nullptr;
}

int32_t TXDecalManager::IndexOfDecal(const TXDecal* decal) const { return decal ? decals_.IndexOf(decal) : -1; }

void TXDecalManager::Register(TXDecal* decal) {
  decal->DecalManager = this;
  // The number replaces a name copied from a template. Deleting a decal does not give its number
  // back: after "7" comes "8", even when "7" is gone.
  decal->Name = std::to_string(uniqId_);
  ++uniqId_;
  decals_.Add(decal);
}

TXDecal* TXDecalManager::AddDecal() {
  if (!parent_) return nullptr;
  auto* decal = dynamic_cast<TXDecal*>(parent_->CreateChild(&TXDecal::NewObject));
  if (!decal) return nullptr;
  // Register comes first because ApplySeasonMaterial needs the decal's manager for the season and
  // the render list. Without a collection the decal is given no height field, and until it gets
  // one it draws nothing.
  Register(decal);
  if (collection_) {
    decal->Material().SetMaterialLibrary(collection_->MaterialLibraryInterface().MaterialLibrary());
    decal->HeightField = collection_->HeightField;
    decal->ApplySeasonMaterial();
  }
  return decal;
}

TXDecal* TXDecalManager::AddDecalFromTemplate(std::string_view name) {
  if (!parent_) return nullptr;
  return AddDecalFromTemplateTo(parent_, name);
}

TXDecal* TXDecalManager::AddDecalFromTemplateTo(TKRTBaseSceneObject* partition, std::string_view name) {
  if (!collection_) return nullptr;
  TXDecal* decal = collection_->CreateDecal(partition, name);
  if (!decal) return nullptr;
  Register(decal);
  // CreateDecal applied the material of a template it found with the template's manager. Now that
  // Register has set this one, the season and the distance bands are taken from it.
  decal->ApplySeasonMaterial();
  return decal;
}

void TXDecalManager::DeleteDecalAt(int32_t index) {
  TXDecal* decal = GetDecal(index);
  if (!decal) return;
  // The entry and the pointer go before the delete, so the destructor has no manager to call back
  // and does not search the list.
  decals_.Delete(index);
  decal->DecalManager = nullptr;
  delete decal;
}

// Called from the decal's destructor, so it drops the entry and must not delete. A decal that is
// not listed, such as a template, changes nothing.
void TXDecalManager::RemoveDecal(TXDecal* decal) {
  // Decals usually go last first: search from the end.
  for (int32_t i = decals_.Count() - 1; i >= 0; --i)
    if (decals_[i] == decal) {
      decals_.Delete(i);
      return;
    }
}

// Taking the last entry each time moves no others. Listed decals that belong to game objects go
// too.
void TXDecalManager::ClearDecals() {
  while (decals_.Count() > 0) DeleteDecalAt(decals_.Count() - 1);
}

TXDecal* TXDecalManager::FindDecal(std::string_view name) const {
  for (int32_t i = 0; i < decals_.Count(); ++i)
    if (SameText(GetDecal(i)->Name, name)) return GetDecal(i);
  return nullptr;
}

TXDecal* TXDecalManager::FindDecalByMaterial(std::string_view name, std::string_view libMaterialName) const {
  for (int32_t i = 0; i < decals_.Count(); ++i) {
    TXDecal* decal = GetDecal(i);
    // An empty name or material accepts any decal, so two empty arguments return the first in the
    // list.
    if (!name.empty() && !SameText(decal->Name, name)) continue;
    if (!libMaterialName.empty() && !SameText(decal->Material().LibMaterialName(), libMaterialName)) continue;
    return decal;
  }
  return nullptr;
}

void TXDecalManager::ApplySeasonToAll() {
  for (int32_t i = 0; i < decals_.Count(); ++i) GetDecal(i)->ApplySeasonMaterial();
}

// ---------------------------------------------------------------------------
// Distance bands

float TXDecalManager::GetDecalMaxDist() const {
  float result = 0;
  for (const TXShaderLODList* list : {first_.get(), second_.get()})
    for (int32_t i = 0; i < list->LODCount(); ++i) result = std::max(result, list->GetLOD(i)->MaxDist.Value);
  return result;
}

void TXDecalManager::SetDecalMaxDist(float distance) {
  for (TXShaderLODList* list : {first_.get(), second_.get()}) {
    for (int32_t i = 0; i < list->LODCount(); ++i) list->GetLOD(i)->SetMaxDist(distance);
    list->UpdateRange();
  }
}

void TXDecalManager::UpdateDrawDistances() {
  // Starting from 0 leaves out negative Tags, which name programs: Tags of 300, -7 and 900 give a
  // reach of 900. Bands shorter than that grow to it and longer ones stay, so a call can widen but
  // not narrow them.
  int32_t largest = 0;
  if (collection_)
    if (TKRTMaterialLibrary* library = collection_->MaterialLibraryInterface().MaterialLibrary())
      for (int32_t i = 0; i < library->Materials().Count(); ++i)
        largest = std::max(largest, library->Materials().GetItems(i)->Tag);
  const float reach = float(largest);
  for (TXShaderLODList* list : {first_.get(), second_.get()}) {
    for (int32_t i = 0; i < list->LODCount(); ++i)
      if (list->GetLOD(i)->MaxDist.Value < reach) list->GetLOD(i)->SetMaxDist(reach);
    list->UpdateRange();
  }
}

TXShaderLODList* TXDecalManager::GetTagLODList(int32_t shaderId) {
  for (const auto& list : tagLists_)
    if (list->IndexOfShaderID(shaderId) >= 0) return list.get();
  // A new list takes the reach the two fixed lists have at this moment. It is held by pointer, so
  // the address handed to the render pools stays valid when tagLists_ grows.
  tagLists_.push_back(MakeLODList(shaderId, GetDecalMaxDist()));
  return tagLists_.back().get();
}

// ---------------------------------------------------------------------------
// Decal section

void TXDecalManager::SaveToStream(TStream* stream) const {
  if (!stream) return;
  // The count stands before the records, so it needs a pass of its own. Both loops must use the
  // same test, or the count would not match the records that follow.
  int32_t count = 0;
  for (int32_t i = 0; i < decals_.Count(); ++i)
    if (!GetDecal(i)->Tag) ++count;
  StreamWriteInt32(stream, count);
  for (int32_t i = 0; i < decals_.Count(); ++i)
    if (!GetDecal(i)->Tag) GetDecal(i)->WriteToStream(stream);
  StreamWriteInt32(stream, uniqId_);
}

void TXDecalManager::LoadFromStream(TStream* stream) {
  if (!stream) return;
  // Kept for a refusal: the stream goes back to the section's start, and since ClearDecals comes
  // after the check, the live decals are untouched.
  const int64_t start = stream->Position();
  const int32_t count = StreamReadInt32(stream);
  // The records and the closing UniqID must fit in what is left.
  const int64_t left = stream->Remaining();
  // Two records need at least 2 * 93 + 4 = 190 bytes. The product is taken in 64 bits, as 30
  // million records would need 2.79 billion bytes, more than an int32_t holds.
  if (count < 0 || int64_t(count) * TXDecal::MinRecordSize + 4 > left) {
    stream->SetPosition(start);
    throw EReadError("Decal section: " + std::to_string(count) + " decals cannot fit in the " + std::to_string(left) +
                     " bytes left");
  }
  ClearDecals();
  // Without a parent the records are read into a scratch decal and
  // dropped, so that the stream stays in step.
  std::unique_ptr<TXDecal> scratch;
  for (int32_t i = 0; i < count; ++i) {
    TXDecal* decal = AddDecal();
    if (!decal) {
      // The scratch decal has neither parent nor manager, so ApplySeasonMaterial returns before it
      // reaches a render list.
      if (!scratch) scratch = std::make_unique<TXDecal>(nullptr);
      decal = scratch.get();
    }
    decal->ReadFromStream(stream);
  }
  // Replaces the count that Register raised during the loop. With 12 stored, the next decal
  // registered is named "12".
  uniqId_ = StreamReadInt32(stream);
}

}  // namespace engine
