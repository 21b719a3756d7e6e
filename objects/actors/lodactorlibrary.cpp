// The LOD actor library: entries, their load state, the name index, the
// library file and the animation groups.
//
// Sections:
//   TXLODActorLibItem   actor, names, load state, materials
//   TXLODActorLibrary   entries, name index, files, animation groups
#include "objects/actors/lodactorlibrary.h"

#include <algorithm>
#include <charconv>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "content/materialinterface.h"
#include "objects/actors/dummycollection.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/meshobjectslibrary.h"
#include "render/materials/material.h"

namespace engine {

namespace {

// text with every occurrence of pattern (ASCII case ignored) replaced by
// replacement; text itself for an empty pattern.
std::string ReplaceAllText(const std::string& text, const std::string& pattern, const std::string& replacement) {
  // An empty pattern would match at position 0 again and again without moving forward, and the
  // loop below would not end.
  if (pattern.empty()) return text;
  // The search runs on upper-case copies while the output is cut from the original text, which
  // works because ASCII case conversion keeps every position. "Hero_Walk" with the pattern "walk"
  // and the replacement "Run" gives "Hero_Run".
  const std::string upperText = UpperCase(text), upperPattern = UpperCase(pattern);
  std::string result;
  size_t from = 0;
  for (size_t at = upperText.find(upperPattern); at != std::string::npos; at = upperText.find(upperPattern, from)) {
    result.append(text, from, at - from);
    result += replacement;
    // Continues behind the match in the original text, so the inserted replacement is not searched
    // again.
    from = at + pattern.size();
  }
  result.append(text, from);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXLODActorLibItem

TXLODActorLibItem::TXLODActorLibItem(TCollection* library) : TCollectionItem(library), actor_(new TXLODActor(nullptr)) {
  TXLODActorLibrary* owner = Library();
  actor_->LibItemOwner = this;
  actor_->Material().SetMaterialLibrary(nullptr);
  // A plain pointer into the library: its entries share one mesh library, which has to outlive
  // their actors.
  if (owner) actor_->MeshObjectsLibrary = &owner->MeshObjectsLibrary();
  // The count includes this entry: the first is LibActor1.
  actor_->LibActorName = Format("LibActor%d", library ? library->Count() : 1);
  // The dummy collection becomes the scene parent only. The entry still owns the actor and deletes
  // it.
  if (owner && owner->DummyCollection()) owner->DummyCollection()->AppendChild(actor_);
}

TXLODActorLibItem::~TXLODActorLibItem() {
  // A scene child leaves its parent when freed.
  delete actor_;
}

TXLODActorLibrary* TXLODActorLibItem::Library() const { return static_cast<TXLODActorLibrary*>(Collection()); }

void TXLODActorLibItem::SetLODActor(const TXLODActor& actor) { actor_->Assign(&actor); }

const std::string& TXLODActorLibItem::LibActorName() const { return actor_->LibActorName; }

// The name is stored in the actor, but the library's index is sorted by it. Renaming must go
// through here, since writing the actor's field directly would leave the index out of date.
void TXLODActorLibItem::SetLibActorName(const std::string& name) {
  actor_->LibActorName = name;
  if (TXLODActorLibrary* library = Library()) library->MarkIndexDirty();
}

// The comparison ignores case, so a name that differs only in case is no change. A new name
// reloads the actor only if it was loaded; otherwise it is just kept for a later Load.
void TXLODActorLibItem::SetLODActorFileName(const std::string& fileName) {
  if (SameText(fileName, fileName_)) return;
  fileName_ = fileName;
  if (GetLODActorLoaded()) Load();
}

// Setting true on an entry that is not loaded loads it at once, while on a loaded one it only
// renews the request. Setting false matters for a loaded entry only.
void TXLODActorLibItem::SetLODActorLoaded(bool loaded) {
  if (GetLODActorLoaded()) {
    if (loaded)
      Request();
    else
      Unload();
  } else if (loaded) {
    Load();
  }
}

// Leaves state_ at 3 after loading and at 2 when the file does not exist; Unload sets it to 0.
// Request adds the 2 bit, so 0 becomes 2 and 3 stays 3.
bool TXLODActorLibItem::Load() {
  if (!FileStreamExists(fileName_)) {
    state_ = 2;
    return false;
  }
  // The material library is loaded before the actor, so that its materials are there when the
  // actor file brings in its meshes.
  if (interfaceItem_ && !interfaceItem_->MaterialLibraryInterfaceLoaded())
    interfaceItem_->SetMaterialLibraryInterfaceLoaded(true);
  actor_->LoadFromFile(fileName_);
  state_ = 3;
  return true;
}

// Gives up the variants but keeps the file name and the entry's names, so Load can bring the actor
// back.
void TXLODActorLibItem::Unload() {
  state_ = 0;
  actor_->ClearVariants();
}

void TXLODActorLibItem::Request() {
  if (!holdRequested_) state_ |= 2;
}

void TXLODActorLibItem::SetMaterialLibraryInterfaceName(const std::string& name) {
  // The name is stored even when there is no collection to look it up in.
  // SetMaterialLibraryInterfaceCollection later passes it in again and resolves it then.
  interfaceItem_ = nullptr;
  interfaceName_ = name;
  TXMaterialLibraryInterfaceCollection* interfaces = MaterialLibraryInterfaceCollection();
  if (!interfaces) return;
  interfaceItem_ = interfaces->FindItem(name);
  TXMaterialLibraryInterface* found = MaterialLibraryInterface();
  actor_->Material().SetMaterialLibrary(found ? found->MaterialLibrary() : nullptr);
}

TXMaterialLibraryInterface* TXLODActorLibItem::MaterialLibraryInterface() const {
  return interfaceItem_ ? interfaceItem_->MaterialLibraryInterface() : nullptr;
}

TXDummyCollection* TXLODActorLibItem::DummyCollection() const {
  return Library() ? Library()->DummyCollection() : nullptr;
}

TXMaterialLibraryInterfaceCollection* TXLODActorLibItem::MaterialLibraryInterfaceCollection() const {
  return Library() ? Library()->MaterialLibraryInterfaceCollection() : nullptr;
}

void TXLODActorLibItem::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TXLODActorLibItem*>(source);
  if (!src) return TCollectionItem::Assign(source);
  if (src == this) return;
  fileName_ = src->fileName_;
  interfaceName_ = src->interfaceName_;
  interfaceItem_ = src->interfaceItem_;
  actor_->Assign(src->actor_);
  // Done through the setter, after the actor was copied, so that this library's name index is
  // marked for rebuilding.
  SetLibActorName(src->LibActorName());
  state_ = src->state_;
}

// ---------------------------------------------------------------------------
// TXLODActorLibrary

TXLODActorLibrary::TXLODActorLibrary()
    : TCollection([](TCollection* c) { return new TXLODActorLibItem(c); }),
      meshObjectsLibrary_(std::make_unique<TXMeshObjectsLibrary>()) {}

// Frees the entries while the mesh library member still exists, as their actors point to it.
TXLODActorLibrary::~TXLODActorLibrary() { Clear(); }

void TXLODActorLibrary::SetDummyCollection(TXDummyCollection* collection) {
  if (collection == dummyCollection_) return;
  dummyCollection_ = collection;
  // Moves the actors that already exist. Entries added later attach themselves in their
  // constructor.
  for (int32_t i = 0; i < Count(); ++i) GetLibItem(i)->GetLODActor()->Reparent(collection);
}

void TXLODActorLibrary::SetMaterialLibraryInterfaceCollection(TXMaterialLibraryInterfaceCollection* collection) {
  if (collection == interfaces_) return;
  interfaces_ = collection;
  for (int32_t i = 0; i < Count(); ++i) {
    TXLODActorLibItem* item = GetLibItem(i);
    // Setting the unchanged name again repeats the lookup, this time in the new collection, and
    // passes the found material library on to the actor.
    item->SetMaterialLibraryInterfaceName(item->MaterialLibraryInterfaceName());
  }
}

TXLODActorLibItem* TXLODActorLibrary::AddItem() {
  indexDirty_ = true;
  return static_cast<TXLODActorLibItem*>(Add());
}

// Returns null for an index out of range. FindLibItem depends on this, because it passes on the -1
// that IndexOfName gives for an unknown name.
TXLODActorLibItem* TXLODActorLibrary::GetLibItem(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<TXLODActorLibItem*>(Items(index));
}

// Only marks the index. The sort is put off until the next lookup, so adding many entries in a row
// costs one rebuild.
void TXLODActorLibrary::Update(TCollectionItem*) { indexDirty_ = true; }

void TXLODActorLibrary::BuildIndex() {
  index_.clear();
  index_.reserve(size_t(Count()));
  for (int32_t i = 0; i < Count(); ++i) index_.emplace_back(GetLibItem(i)->LibActorName(), i);
  // Equal names are ordered by entry index, so the result does not depend on std::sort, which is
  // not stable. The entries "b", "A", "a" give A with 1, a with 2, b with 0, and looking up "a"
  // returns 1.
  std::sort(index_.begin(), index_.end(), [](const auto& a, const auto& b) {
    const int c = CompareText(a.first, b.first);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  indexDirty_ = false;
}

int32_t TXLODActorLibrary::IndexOfName(std::string_view name) {
  if (name.empty()) return -1;
  if (indexDirty_) BuildIndex();
  // The first entry of the name: duplicates sort by their entry index.
  auto it = std::lower_bound(index_.begin(), index_.end(), name,
                             [](const auto& entry, std::string_view n) { return CompareText(entry.first, n) < 0; });
  // lower_bound stops at the first name that is not smaller, which may be a different one, so the
  // name is checked again.
  return it != index_.end() && SameText(it->first, name) ? it->second : -1;
}

TXLODActorLibItem* TXLODActorLibrary::FindLibItem(std::string_view name) { return GetLibItem(IndexOfName(name)); }

void TXLODActorLibrary::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  if (std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite))
    LoadFromStream(*stream);
}

// Adds one entry per section to those already present. On a parse error it returns before adding
// any.
void TXLODActorLibrary::LoadFromStream(TStream& stream) {
  TKRTParserEx document;
  try {
    document.LoadFromStream(&stream);
  } catch (const Exception& e) {
    LogError(std::string("LOD actor library: ") + e.what());
    return;
  }
  document.Saving = false;
  for (const TKRTParserStruct* section : document.Sections()) {
    TXLODActorLibItem* item = AddItem();
    // The name comes first because the refusal line for the file name below uses it. A section
    // without this key keeps the generated name.
    if (const TKRTParserStruct* name = section->FindPath("LODActorName"))
      item->SetLibActorName(name->HasValue() ? name->Value : std::string());
    // The actor file lies inside the data tree; a refused name leaves the
    // entry without one (it stays unloaded).
    const std::string file = section->ReadString("LODActorFileName", "");
    if (!file.empty()) item->SetLODActorFileName(DataTreeFileName(file, "LOD actor " + item->LibActorName()));
    if (section->FindPath("MaterialLibraryInterfaceName"))
      item->SetMaterialLibraryInterfaceName(section->ReadString("MaterialLibraryInterfaceName", ""));
    item->holdRequested_ = section->ReadBoolean("HoldRequested", false);
    // The default -1 belongs to no group; such an entry gets no alternatives.
    item->GetLODActor()->AAGroup = section->ReadInteger("AAGroup", -1);
  }
  indexDirty_ = true;
}

void TXLODActorLibrary::UnloadAll() {
  for (int32_t i = 0; i < Count(); ++i) GetLibItem(i)->Unload();
}

void TXLODActorLibrary::DestroyImposterHandles() {
  for (int32_t i = 0; i < Count(); ++i) GetLibItem(i)->GetLODActor()->DestroyImposterHandles();
}

void TXLODActorLibrary::LoadAnimationGroupsFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  if (std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite))
    LoadAnimationGroupsFromStream(*stream);
}

// Each child's name is a group number and its value is the text that marks the group in entry
// names. The old patterns are cleared first, so a failed load leaves none.
void TXLODActorLibrary::LoadAnimationGroupsFromStream(TStream& stream) {
  patterns_.clear();
  TKRTParserEx document;
  try {
    document.LoadFromStream(&stream);
  } catch (const Exception& e) {
    LogError(std::string("LOD actor animation groups: ") + e.what());
    return;
  }
  if (document.SectionCount() == 0) return;
  for (const TKRTParserStruct* node : document.GetSection(0)->Children()) {
    int32_t group = -1;
    const char* end = node->Name.data() + node->Name.size();
    const auto [ptr, ec] = std::from_chars(node->Name.data(), end, group);
    // The whole name must be a number: "12" is taken, "12a" leaves a rest and is skipped, and "-1"
    // is parsed but refused as negative.
    if (ec != std::errc() || ptr != end || group < 0) continue;
    // Every group below the number gets an entry: a large one would claim
    // memory for nothing.
    if (group > MaxAnimationGroup) {
      LogError(Format("LOD actor animation groups: group %d is above %d and is ignored", group, MaxAnimationGroup));
      continue;
    }
    // Gaps get empty patterns: groups 0 and 3 alone give four entries, with 1 and 2 empty.
    if (size_t(group) >= patterns_.size()) patterns_.resize(size_t(group) + 1);
    patterns_[size_t(group)] = node->HasValue() ? node->Value : std::string();
  }
}

TXLODActorLibItem* TXLODActorLibrary::AlternativeItem(const TXLODActorLibItem& item, int32_t group) {
  const int32_t own = item.GetLODActor()->AAGroup, count = int32_t(patterns_.size());
  if (own < 0 || own >= count || group < 0 || group >= count) return nullptr;
  // With the patterns "walk" and "run", the entry "Hero_walk" leads to a lookup of "Hero_run". An
  // unknown name gives null.
  return FindLibItem(ReplaceAllText(item.LibActorName(), patterns_[size_t(own)], patterns_[size_t(group)]));
}

// Has to run after both the entries and the patterns are loaded, and again after either changes,
// because the links are plain pointers to the actors of other entries.
void TXLODActorLibrary::LinkAnimationGroups() {
  const int32_t count = int32_t(patterns_.size());
  for (int32_t i = 0; i < Count(); ++i) {
    TXLODActorLibItem& item = *GetLibItem(i);
    TXLODActor& actor = *item.GetLODActor();
    // The list has one slot per group even for an actor without a valid group, so it can be
    // indexed by any group number; unfilled slots stay null.
    actor.AAGroups.assign(size_t(count), nullptr);
    if (actor.AAGroup < 0 || actor.AAGroup >= count) continue;
    for (int32_t g = 0; g < count; ++g)
      if (TXLODActorLibItem* alternative = AlternativeItem(item, g))
        actor.AAGroups[size_t(g)] = alternative->GetLODActor();
  }
}

void TXLODActorLibrary::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TXLODActorLibrary*>(source);
  // The entries are copied first, so that the two setters below also reach them when they reparent
  // actors and look up interfaces.
  TCollection::Assign(source);
  if (src && src != this) {
    SetDummyCollection(src->dummyCollection_);
    SetMaterialLibraryInterfaceCollection(src->interfaces_);
  }
  indexDirty_ = true;
}

}  // namespace engine
