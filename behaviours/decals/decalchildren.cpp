/*
 * Keeps a list of decals that follow the owner: each frame puts every decal at the owner's
 * position plus its entry's offset. A decal may be freed elsewhere, so lookups first drop the
 * entries whose decal is gone, which can shift indices. Entries leave in two ways: deleting or
 * clearing lets the decal live, while destroying or cleaning frees it. Decals made here carry the
 * owner as their Tag until they are released. The list is filled from a binary record, a parser
 * node or script properties, which all go through the same adding methods.
 */
#include "behaviours/decals/decalchildren.h"

#include <algorithm>
#include <utility>

#include "base/classes/indexednames.h"
#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/files/tree.h"
#include "behaviours/core/behaviourlinks.h"
#include "core/exception.h"
#include "objects/gameobject.h"
#include "render/materials/material.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/space/spacepartition.h"

namespace engine {

// Clear leaves the decals in place but takes the owner's tag off those made here.
TXDecalChildrenBehaviour::~TXDecalChildrenBehaviour() {
  if (DoCleanOnDestroy)
    Clean();
  else
    Clear();
}

// Runs from const methods too, so even a plain query can shorten the list. Later entries move up:
// when the decal of entry 1 is freed, the former entry 2 answers to index 1.
void TXDecalChildrenBehaviour::DropFreed() const {
  std::erase_if(children_, [](const TXDecalChild& entry) { return !entry.Decal.Get(); });
}

int32_t TXDecalChildrenBehaviour::Count() const {
  DropFreed();
  return int32_t(children_.size());
}

// The pointer leads into the vector, so it holds only until the list next changes. An index of -1
// gives nullptr, which lets callers pass on a failed search unchecked.
TXDecalChild* TXDecalChildrenBehaviour::GetEntry(int32_t index) const {
  DropFreed();
  return index >= 0 && index < int32_t(children_.size()) ? &children_[size_t(index)] : nullptr;
}

// A decal is listed at most once; a second attempt answers nullptr and leaves the first entry
// alone. IndexOfDecal has also dropped the freed entries by the time the new one is appended.
TXDecalChild* TXDecalChildrenBehaviour::AddDecal(TXDecal* decal) {
  if (!decal || IndexOfDecal(decal) >= 0) return nullptr;
  TXDecalChild entry;
  entry.Decal.Set(decal);
  if (!entry.Decal.Get()) return nullptr;  // a decal without a script id cannot be followed
  children_.push_back(entry);
  return &children_.back();
}

// A decal already in the list keeps its old offset, because AddDecal then returns no entry to
// write to.
TXDecalChild* TXDecalChildrenBehaviour::AddDecalAt(TXDecal* decal, const TVec3f& offset) {
  TXDecalChild* entry = AddDecal(decal);
  if (entry) entry->Offset = offset;
  return entry;
}

TXDecalManager* TXDecalChildrenBehaviour::OwnerDecalManager() const { return DecalManagerOf(OwnerGameObject(*this)); }

TXDecalChild* TXDecalChildrenBehaviour::AddNewDecal(const std::string& templateName, const TVec3f& offset) {
  TXGameObject* owner = OwnerGameObject(*this);
  TXDecalManager* manager = DecalManagerOf(owner);
  if (!manager) return nullptr;
  TXDecal* decal = manager->AddDecalFromTemplateTo(SpacePartitionOf(owner), templateName);
  TXDecalChild* entry = AddDecalAt(decal, offset);
  // This covers two cases: no decal was made, where the delete does nothing, or the new decal
  // could not be entered in the list and would otherwise stay behind with no entry following it.
  if (!entry) {
    delete decal;
    return nullptr;
  }
  // The decal belongs to the owner, which makes it again from its class:
  // the map does not store it among its own decals.
  decal->Tag = owner;
  entry->MadeHere = true;
  return entry;
}

// The tag is cleared only while it still names this owner; one set by someone else since then
// stays. The decal itself is not freed.
void TXDecalChildrenBehaviour::Release(TXDecalChild& entry) const {
  TXDecal* decal = entry.Decal.Get();
  if (entry.MadeHere && decal && decal->Tag == GetOrigin()) decal->Tag = nullptr;
}

void TXDecalChildrenBehaviour::DeleteEntry(int32_t index) {
  // The index is meant for the list without freed entries, so the drop has to come before the
  // range check.
  DropFreed();
  if (index < 0 || index >= int32_t(children_.size())) return;
  Release(children_[size_t(index)]);
  children_.erase(children_.begin() + index);
}

void TXDecalChildrenBehaviour::Clear() {
  // Freed entries need no dropping first, as Release passes over an entry without a decal.
  for (TXDecalChild& entry : children_) Release(entry);
  children_.clear();
}

void TXDecalChildrenBehaviour::DeleteAndDestroy(int32_t index) {
  DropFreed();
  if (index < 0 || index >= int32_t(children_.size())) return;
  // The pointer is fetched before the erase destroys the entry, and the entry goes before the
  // decal, so a call coming back during the delete no longer finds it in the list.
  TXDecal* decal = children_[size_t(index)].Decal.Get();
  children_.erase(children_.begin() + index);
  delete decal;  // leaves its manager's list and its parent
}

void TXDecalChildrenBehaviour::Clean() {
  // Taken out of the list first: freeing a decal may reach this behaviour
  // again through the decal's notifications.
  std::vector<TXDecalChild> entries;
  // The handle is asked anew for each entry, so a decal that went away with an earlier one reads
  // as nullptr and its delete does nothing. Entries added during the loop land in children_ and
  // stay.
  entries.swap(children_);
  for (TXDecalChild& entry : entries) delete entry.Decal.Get();
}

int32_t TXDecalChildrenBehaviour::IndexOfDecal(const TXDecal* decal) const {
  DropFreed();
  if (!decal) return -1;
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i].Decal.Get() == decal) return int32_t(i);
  return -1;
}

// Of several decals with the same name the first in the list wins. Get is used untested because
// DropFreed has just removed the entries that would give nullptr.
int32_t TXDecalChildrenBehaviour::IndexOfDecalName(const std::string& name) const {
  DropFreed();
  for (size_t i = 0; i < children_.size(); ++i)
    if (SameText(children_[i].Decal.Get()->Name, name)) return int32_t(i);
  return -1;
}

// Assigning from itself skips the list and runs just the parent's part.
void TXDecalChildrenBehaviour::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXDecalChildrenBehaviour*>(source); other && other != this) {
    Clear();
    DoCleanOnDestroy = other->DoCleanOnDestroy;
    other->DropFreed();
    // The decals are shared, not copied: both behaviours then list the same ones. MadeHere is not
    // carried over, so the copy does not take on the source's claim to the tag.
    for (const TXDecalChild& entry : other->children_) AddDecalAt(entry.Decal.Get(), entry.Offset);
  }
  TKRTBehaviour::Assign(source);
}

// ---------------------------------------------------------------------------
// Records

namespace {

// The fewest bytes one entry of the record takes: a short string's tag and
// length, and the 12 bytes of the offset.
constexpr int64_t kMinChildEntryBytes = 2 + 12;

}  // namespace

// Only names and offsets are stored, not the decals' looks; LoadItemData finds the decals again by
// name through the owner's decal manager.
void TXDecalChildrenBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  DropFreed();
  writer.WriteIntValue(0);
  writer.WriteBoolValue(DoCleanOnDestroy);
  writer.WriteIntValue(int32_t(children_.size()));
  for (const TXDecalChild& entry : children_) {
    TXDecal* decal = entry.Decal.Get();
    writer.WriteStrValue(decal ? decal->Name : std::string());
    WriteRawVector(writer, entry.Offset);
  }
}

void TXDecalChildrenBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  // The whole record is read before anything changes: a damaged one
  // leaves the list as it was.
  reader.ReadIntValue();  // the data version
  const bool doClean = reader.ReadBoolValue();
  const int32_t count = reader.ReadIntValue();
  // Checked before the loop, so a damaged count cannot start a huge read: with 140 bytes left, at
  // most 140 / 14 = 10 entries are accepted and 11 throws.
  if (count < 0 || count > reader.Stream().Remaining() / kMinChildEntryBytes)
    throw EReadError("TXDecalChildrenBehaviour: decal count " + std::to_string(count) + " exceeds the record");
  std::vector<std::pair<std::string, TVec3f>> stored;
  for (int32_t i = 0; i < count; ++i) {
    // The name is read in a statement of its own because C++ does not fix the order in which
    // arguments are evaluated; with both reads in one call, the offset could be read first.
    std::string name = reader.ReadStrValue();
    stored.emplace_back(std::move(name), ReadRawVector(reader));
  }
  // Frees the decals held so far, whatever DoCleanOnDestroy says. It precedes the lookups, so a
  // stored name can match only a decal that still exists.
  Clean();
  DoCleanOnDestroy = doClean;
  TXDecalManager* manager = OwnerDecalManager();
  // Entries with an empty or unknown name are skipped, and names leading to the same decal enter
  // it once, so the list may end up shorter than the stored count.
  for (const auto& [name, offset] : stored)
    if (!name.empty() && manager)
      if (TXDecal* decal = manager->FindDecal(name)) AddDecalAt(decal, offset);
}

bool TXDecalChildrenBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  DoCleanOnDestroy = node->ReadBoolean("DoCleanOnDestroy", DoCleanOnDestroy);
  // The order matters when both apply: "Clear" set to true releases the old decals first, and
  // Clean then finds an empty list. That is how a node starts afresh and lets the old decals live.
  if (node->ReadBoolean("Clear", false)) Clear();
  // A node without "Clean" frees the decals attached so far: a node
  // describes the whole list.
  if (node->ReadBoolean("Clean", true)) Clean();
  const TKRTParserStruct* decals = node->FindPath("Decals");
  TXDecalManager* manager = OwnerDecalManager();
  // The flag and the emptying above have already taken effect here, and the load still counts as
  // successful.
  if (!decals || !manager) return true;
  for (int i = 0; i < decals->ChildCount(); ++i) {
    const TKRTParserStruct& d = *decals->GetChild(i);
    const bool get = d.ReadBoolean("Get", false);
    const bool isNew = d.ReadBoolean("New", true);
    const std::string name = d.ReadString("Name", "");
    const std::string lib = d.ReadString("Lib", "");
    // Stays -1 until an attached, found or new decal is chosen; GetEntry turns a remaining -1 into
    // nullptr and the item is skipped.
    int32_t index = -1;
    if (get && !name.empty()) {
      // A decal already attached is reused with its offset. Otherwise a live one is taken from the
      // manager, and its entry is the last, hence Count() - 1.
      index = IndexOfDecalName(name);
      if (index < 0)
        if (TXDecal* live = manager->FindDecal(name); live && AddDecal(live)) index = Count() - 1;
    }
    // Since "New" defaults to true, this is also the fallback for a "Get" that found nothing. With
    // "Get" true, "New" false and an unknown name, no decal is made.
    if (isNew && index < 0 && AddNewDecal(lib, {0, 0, 0})) index = Count() - 1;
    TXDecalChild* entry = GetEntry(index);
    TXDecal* decal = entry ? entry->Decal.Get() : nullptr;
    if (!decal) continue;
    if (!name.empty()) decal->Name = name;
    // Each read below takes the current value as its default, so a missing key leaves that setting
    // alone. The offset's y is not read from the node.
    entry->Offset.x = d.ReadSingle("PositionX", entry->Offset.x);
    entry->Offset.z = d.ReadSingle("PositionZ", entry->Offset.z);
    // The setters are called only for a value that differs, so a node repeating the present size
    // does not trigger them.
    if (float v = d.ReadSingle("Width", decal->Width()); v != decal->Width()) decal->SetWidth(v);
    if (float v = d.ReadSingle("Height", decal->Height()); v != decal->Height()) decal->SetHeight(v);
    decal->TexOffset.x = d.ReadSingle("TexOffset0", decal->TexOffset.x);
    decal->TexOffset.y = d.ReadSingle("TexOffset1", decal->TexOffset.y);
    // Works on a copy so that both factors go in with a single call and the remaining component
    // keeps its value.
    TVec3f scale = decal->DecalScale();
    scale.x = d.ReadSingle("ScaleFactor0", scale.x);
    scale.y = d.ReadSingle("ScaleFactor1", scale.y);
    if (scale.x != decal->DecalScale().x || scale.y != decal->DecalScale().y) decal->SetDecalScale(scale);
    decal->TexScale.x = d.ReadSingle("TexScale0", decal->TexScale.x);
    decal->TexScale.y = d.ReadSingle("TexScale1", decal->TexScale.y);
    if (float v = d.ReadSingle("TexRollAngle", decal->TexRollAngle()); v != decal->TexRollAngle())
      decal->SetTexRollAngle(v);
    if (float v = d.ReadSingle("Epsilon", decal->Epsilon()); v != decal->Epsilon()) decal->SetEpsilon(v);
    decal->TexRotateEnable = d.ReadBoolean("TexRotateEnable", decal->TexRotateEnable);
    decal->TexScaleEnable = d.ReadBoolean("TexScaleEnable", decal->TexScaleEnable);
    decal->TexOffsetEnable = d.ReadBoolean("TexOffsetEnable", decal->TexOffsetEnable);
    decal->TexOffsetByRotate = d.ReadBoolean("TexOffsetByRotate", decal->TexOffsetByRotate);
    const std::string material = d.ReadString("LibMaterialName", decal->Material().LibMaterialName());
    if (!SameText(material, decal->Material().LibMaterialName())) decal->Material().SetLibMaterialName(material);
    // Puts the decal in place at once instead of leaving it where it was until the next frame.
    Place(*entry);
  }
  return true;
}

bool TXDecalChildrenBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteBoolean("DoCleanOnDestroy", DoCleanOnDestroy);
  DropFreed();
  // An empty list writes no "Decals" node, which the loader takes as nothing to attach.
  if (children_.empty()) return true;
  TKRTParserStruct* decals = node->ForcePath("Decals");
  for (const TXDecalChild& entry : children_) {
    TKRTParserStruct* d = decals->ForcePath("*");
    TXDecal* decal = entry.Decal.Get();
    // With this pair the loader looks the decal up by name and never makes one from a template.
    d->WriteBoolean("Get", true);
    d->WriteBoolean("New", false);
    d->WriteString("Name", decal ? decal->Name : std::string());
    d->WriteSingle("PositionX", entry.Offset.x);
    d->WriteSingle("PositionZ", entry.Offset.z);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Access by name

const TPropertyTable& TXDecalChildrenBehaviour::Properties() {
  using B = TXDecalChildrenBehaviour;
  using P = TPropertyRows<B>;
  const auto count = [](const B& b) { return b.Count(); };
  // An unknown name gives index -1, which DeleteEntry and DeleteAndDestroy ignore, so these
  // commands do nothing then.
  const auto deleteNamed = [](B& b, std::string v) { b.DeleteEntry(b.IndexOfDecalName(v)); };
  const auto destroyNamed = [](B& b, std::string v) { b.DeleteAndDestroy(b.IndexOfDecalName(v)); };
  const auto none = [](const B&) { return int32_t(-1); };  // what other Integer names read
  // Built once, on the first call, and shared by all instances; the parent's table is passed in so
  // its properties are reachable too.
  static const TPropertyTableOf<B> table(
      TKRTBehaviour::Properties(),
      {
          ENGINE_PROPERTY_FIELD(B, DoCleanOnDestroy),
          // Integer commands take a decal's handle or an entry's index.
          P::Int("Add", none, [](B& b, int32_t v) { b.AddDecal(CheckScriptHandle<TXDecal>(v)); }),
          P::Int("Remove", none,
                 [](B& b, int32_t v) {
                   if (TXDecal* decal = CheckScriptHandle<TXDecal>(v)) b.RemoveDecal(decal);
                 }),
          P::Int("Delete", none, [](B& b, int32_t v) { b.DeleteEntry(v); }),
          P::Int("RemoveAndDestroy", none,
                 [](B& b, int32_t v) {
                   if (TXDecal* decal = CheckScriptHandle<TXDecal>(v)) b.RemoveAndDestroy(decal);
                 }),
          P::Int("DeleteAndDestroy", none, [](B& b, int32_t v) { b.DeleteAndDestroy(v); }),
          P::Int("Count", count, nullptr),
          P::Int("GetCount", count, nullptr),
          // String commands take a decal's name; "Clear" and "Clean" act when
          // read too, answering nothing.
          P::String("AddNewDecal", nullptr,
                    [](B& b, std::string v) {
                      // The new decal starts at the owner's position; "Position[i]" can move it
                      // afterwards.
                      b.AddNewDecal(v, {0, 0, 0});
                    }),
          P::String("Remove", nullptr, deleteNamed),
          P::String("Delete", nullptr, deleteNamed),
          P::String("RemoveAndDestroy", nullptr, destroyNamed),
          P::String("DeleteAndDestroy", nullptr, destroyNamed),
          P::String(
              "Clear",
              [](const B& b) {
                // A getter receives a const behaviour, so the cast is what lets a mere read carry
                // out the command.
                const_cast<B&>(b).Clear();
                return std::string();
              },
              [](B& b, std::string) { b.Clear(); }),
          P::String(
              "Clean",
              [](const B& b) {
                const_cast<B&>(b).Clean();
                return std::string();
              },
              [](B& b, std::string) { b.Clean(); }),
      });
  return table;
}

// Entries by index: "Get[i]" or "Decal[i]" answers the decal's handle (-1
// without entry), "IndexOf[h]" the index of the decal of handle h; "Name[i]"
// and "Position[i]" (read also as "Get[i]") its name and offset. Another
// Integer name reads -1, another string reads empty and another vector
// leaves the outputs as they are.
bool TXDecalChildrenBehaviour::SetComputedProperty(std::string_view name, const TPropertyValue& value) {
  // "Name[2]" splits into the field "Name" and the index 2.
  std::string field;
  const int32_t index = ParseIndexedName(name, field);
  // A known field answers true even when no entry has that index, so the parent is not asked about
  // it.
  if (const std::string* text = std::get_if<std::string>(&value); text && SameText(field, "Name")) {
    if (TXDecalChild* entry = GetEntry(index)) entry->Decal.Get()->Name = *text;
    return true;
  }
  if (const TVec3f* offset = std::get_if<TVec3f>(&value); offset && SameText(field, "Position")) {
    // Only the offset changes here; the decal itself moves when ProgressFrame next places it.
    if (TXDecalChild* entry = GetEntry(index)) entry->Offset = *offset;
    return true;
  }
  return TKRTBehaviour::SetComputedProperty(name, value);
}

bool TXDecalChildrenBehaviour::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  std::string field;
  const int32_t index = ParseIndexedName(name, field);
  const TXDecalChild* entry = GetEntry(index);
  // The type already held by value selects the question: "Get[0]" answers a handle for an integer,
  // the name for a string and the offset for a vector.
  if (std::holds_alternative<int32_t>(value)) {
    value = int32_t(-1);
    if (SameText(field, "Get") || SameText(field, "Decal")) {
      if (entry) value = int32_t(entry->Decal.Handle());
    } else if (SameText(field, "IndexOf") && !entry) {
      // The number in the brackets is a decal's script handle in this case, not a position in the
      // list.
      if (TXDecal* decal = CheckScriptHandle<TXDecal>(index)) value = int32_t(IndexOfDecal(decal));
    }
    // Integer, string and vector reads all end here or below without reaching the parent; other
    // types go on to it.
    return true;
  }
  if (std::holds_alternative<std::string>(value)) {
    if ((SameText(field, "Get") || SameText(field, "Name")) && entry) value = entry->Decal.Get()->Name;
    return true;
  }
  if (std::holds_alternative<TVec3f>(value)) {
    if ((SameText(field, "Get") || SameText(field, "Position")) && entry) value = entry->Offset;
    return true;
  }
  return TKRTBehaviour::GetComputedProperty(name, value);
}

// ---------------------------------------------------------------------------
// Frame

void TXDecalChildrenBehaviour::Place(TXDecalChild& entry) const {
  TKRTBaseSceneObject* owner = GetOrigin();
  TXDecal* decal = entry.Decal.Get();
  if (!owner || !decal) return;
  // Only the owner's position counts, not its rotation or scale: an owner at (10, 0, 5) and an
  // offset of (2, 0, -1) put the decal at (12, 0, 4).
  const TVector4f& p = owner->Position().AsVector();
  decal->Position().SetPoint(p.x + entry.Offset.x, p.y + entry.Offset.y, p.z + entry.Offset.z);
}

// Positions are written anew every frame, so moving a listed decal directly does not last while
// the behaviour runs; change its entry's offset instead.
void TXDecalChildrenBehaviour::ProgressFrame(const TKRTProgressTimes&) {
  if (!GetOrigin()) return;
  DropFreed();
  for (TXDecalChild& entry : children_) Place(entry);
}

}  // namespace engine
