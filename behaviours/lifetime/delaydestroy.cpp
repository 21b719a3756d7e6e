/*
 * Destroys objects after a delay. One behaviour counts down for its own owner and then removes
 * itself; the other keeps a list of objects, each with its own delay. Countdowns that run out do
 * not free the object on the spot but put it on the running project's destroy list, whereas the
 * explicit destroy operations of the list delete at once. List entries hold checked references,
 * and freed ones are pruned before the list is used, so an index is good only until the next
 * operation. Stored lists identify objects by record or name and look them up again on loading.
 */
#include "behaviours/lifetime/delaydestroy.h"

#include <algorithm>

#include "base/classes/indexednames.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "behaviours/core/behaviourlinks.h"
#include "core/exception.h"
#include "objects/gameobject.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/space/spacepartition.h"

namespace engine {

namespace {

// Queues a scene object on the running project's destroy list; nothing
// without a project.
void QueueDestroy(TObject* object) {
  // A null object fails the cast and is ignored as well, so callers need not test for it.
  auto* sceneObject = dynamic_cast<TKRTBaseSceneObject*>(object);
  if (TXSpacePartition* space = CurrentSpacePartition(); space && sceneObject) space->AddToDestroyList(sceneObject);
}

}  // namespace

// Tries the handle as a game object first and as a decal second. The property code takes a null
// result as no object and changes nothing.
TObject* DestroyableObjectOfHandle(int32_t handle) {
  if (auto* object = CheckScriptHandle<TXGameObject>(handle)) return object;
  return CheckScriptHandle<TXDecal>(handle);
}

// ---------------------------------------------------------------------------
// TXDelayDestroyBehaviour

void TXDelayDestroyBehaviour::Assign(const TPersistent* source) {
  // The copy takes over the time still left, not the delay the source started with, because
  // DelayTime itself is counted down.
  if (auto* other = dynamic_cast<const TXDelayDestroyBehaviour*>(source)) DelayTime = other->DelayTime;
  TKRTBehaviour::Assign(source);
}

void TXDelayDestroyBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  // The data version; LoadItemData reads past it, so the delay must stay the next value.
  writer.WriteIntValue(0);
  writer.WriteFloatValue(DelayTime);
}

void TXDelayDestroyBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  DelayTime = float(reader.ReadFloatValue());
}

bool TXDelayDestroyBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  // A missing key keeps the current delay.
  DelayTime = node->ReadSingle("DelayTime", DelayTime);
  return true;
}

bool TXDelayDestroyBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteSingle("DelayTime", DelayTime);
  return true;
}

const TPropertyTable& TXDelayDestroyBehaviour::Properties() {
  // Reading DelayTime through this row gives the time left, and writing it restarts the countdown
  // from the new value.
  static const TPropertyTableOf<TXDelayDestroyBehaviour> table(
      TKRTBehaviour::Properties(), {ENGINE_PROPERTY_FIELD(TXDelayDestroyBehaviour, DelayTime)});
  return table;
}

void TXDelayDestroyBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  // A delay of 1 with steps of 0.4 goes to 0.6, 0.2 and -0.2, so the owner is queued on the third
  // step. A delay of 0 is due on the first.
  DelayTime -= float(GameDeltaTime(times.DeltaTime));
  if (DelayTime > 0) return;
  // The owner must be fetched before the delete below; no member may be touched after it.
  QueueDestroy(GetOrigin());
  delete this;  // leaves the owner's collection; its progress loop allows it
}

// ---------------------------------------------------------------------------
// TXDelayDestroyListBehaviour

TXDelayDestroyListBehaviour::~TXDelayDestroyListBehaviour() {
  // Without the flag the entries simply go and the listed objects live on.
  if (CleanOnDestroy) Clean();
}

void TXDelayDestroyListBehaviour::DropFreed() const {
  // Runs from const methods too, so even a plain query such as Count can shorten the list and
  // shift later indices.
  std::erase_if(entries_, [](const TXDelayDestroyObject& entry) { return !entry.Object.Get(); });
}

int32_t TXDelayDestroyListBehaviour::Count() const {
  DropFreed();
  return int32_t(entries_.size());
}

TXDelayDestroyObject* TXDelayDestroyListBehaviour::GetEntry(int32_t index) const {
  DropFreed();
  // The pointer leads into the vector: adding, deleting or pruning entries can invalidate it, so
  // use it at once and do not keep it.
  return index >= 0 && index < int32_t(entries_.size()) ? &entries_[size_t(index)] : nullptr;
}

TXDelayDestroyObject* TXDelayDestroyListBehaviour::AddEntry(TObject* object) {
  // Null and objects already listed are refused, so adding an object twice does not reset its
  // delay.
  if (!object || IndexOfObject(object) >= 0) return nullptr;
  TXDelayDestroyObject entry;
  entry.Object.Set(object);
  // If the reference does not read back, the entry would be pruned at the next operation, so it is
  // not added at all.
  if (!entry.Object.Get()) return nullptr;
  entries_.push_back(entry);
  return &entries_.back();
}

void TXDelayDestroyListBehaviour::DeleteEntry(int32_t index) {
  // Pruning comes first, so the index counts live entries only. An index outside the list, such as
  // the -1 of IndexOfObject, changes nothing.
  DropFreed();
  if (index >= 0 && index < int32_t(entries_.size())) entries_.erase(entries_.begin() + index);
}

void TXDelayDestroyListBehaviour::DeleteDestroyEntry(int32_t index) {
  DropFreed();
  if (index < 0 || index >= int32_t(entries_.size())) return;
  // The entry leaves the list before the object is freed: code run by the object's destructor may
  // reach this list, and the erase must not depend on an index that has gone stale.
  TObject* object = entries_[size_t(index)].Object.Get();
  entries_.erase(entries_.begin() + index);
  delete object;
}

// Forgets the objects without freeing them, unlike Clean.
void TXDelayDestroyListBehaviour::Clear() { entries_.clear(); }

void TXDelayDestroyListBehaviour::Clean() {
  std::vector<TXDelayDestroyObject> entries;
  // The entries are moved to a local list first, so anything that reaches this behaviour while
  // objects are being freed finds it empty and cannot disturb the loop.
  entries.swap(entries_);
  // One at a time: freeing an object may free another listed one (a game
  // object its child objects and decals), whose reference then reads none.
  for (TXDelayDestroyObject& entry : entries) delete entry.Object.Get();
}

int32_t TXDelayDestroyListBehaviour::IndexOfObject(const TObject* object) const {
  DropFreed();
  // Null is never found, which lets callers pass on a failed lookup unchecked.
  if (!object) return -1;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Object.Get() == object) return int32_t(i);
  return -1;
}

void TXDelayDestroyListBehaviour::Assign(const TPersistent* source) {
  // Assigning to itself is left out. Otherwise the source is pruned and its list replaces this
  // one; objects listed here before are forgotten, not freed. Both lists then name the same
  // objects but count their own delays.
  if (auto* other = dynamic_cast<const TXDelayDestroyListBehaviour*>(source); other && other != this) {
    CleanOnDestroy = other->CleanOnDestroy;
    other->DropFreed();
    entries_ = other->entries_;
  }
  TKRTBehaviour::Assign(source);
}

// ---------------------------------------------------------------------------
// Records

namespace {

// Stored in records, so the values must not change. kOtherKind keeps the place of an object that
// is neither a game object nor a decal.
constexpr int32_t kGameObjectKind = 0, kDecalKind = 1, kOtherKind = -1;
// The fewest bytes one entry takes: the kind (a one-byte integer and its
// tag) and the delay as a Float value (tag and 10 bytes).
constexpr int64_t kMinDelayEntryBytes = 2 + 11;

}  // namespace

void TXDelayDestroyListBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  DropFreed();
  writer.WriteIntValue(0);
  writer.WriteBoolValue(CleanOnDestroy);
  writer.WriteIntValue(int32_t(entries_.size()));
  for (const TXDelayDestroyObject& entry : entries_) {
    TObject* object = entry.Object.Get();
    if (auto* gameObject = dynamic_cast<TXGameObject*>(object)) {
      // No kind is written ahead of this record: LoadItemData takes the first integer of each
      // entry as its kind, so the record has to begin with kGameObjectKind.
      TXGameObjectRecord::Of(*gameObject).Write(writer);
    } else if (auto* decal = dynamic_cast<TXDecal*>(object)) {
      writer.WriteIntValue(kDecalKind);
      writer.WriteStrValue(decal->Name);
    } else {
      writer.WriteIntValue(kOtherKind);
    }
    writer.WriteFloatValue(entry.Delay);
  }
}

void TXDelayDestroyListBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  // The whole record is read before anything changes: a damaged one
  // leaves the list as it was.
  reader.ReadIntValue();  // the data version
  const bool cleanOnDestroy = reader.ReadBoolValue();
  const int32_t count = reader.ReadIntValue();
  // Stops a damaged count before the loop starts. With 100 bytes left, 100 / 13 allows at most 7
  // entries.
  if (count < 0 || count > reader.Stream().Remaining() / kMinDelayEntryBytes)
    throw EReadError("TXDelayDestroyListBehaviour: entry count " + std::to_string(count) + " exceeds the record");
  // Holds one entry as read, before any lookup: record is filled for a game object, decalName for
  // a decal, and neither for other kinds.
  struct TStored {
    int32_t kind;
    TXGameObjectRecord record;
    std::string decalName;
    float delay;
  };
  std::vector<TStored> stored;
  for (int32_t i = 0; i < count; ++i) {
    TStored entry{reader.ReadIntValue(), {}, {}, 0};
    if (entry.kind == kGameObjectKind)
      entry.record.ReadFields(reader);
    else if (entry.kind == kDecalKind)
      entry.decalName = reader.ReadStrValue();
    else if (entry.kind != kOtherKind)
      throw EReadError("TXDelayDestroyListBehaviour: unknown object kind " + std::to_string(entry.kind));
    // The delay follows every kind, kOtherKind included; it has to be read even for an entry that
    // will be dropped, or the next one would start at the wrong place.
    entry.delay = float(reader.ReadFloatValue());
    stored.push_back(std::move(entry));
  }
  // Reading is over, so changes may begin. The old list goes even when there is no space partition
  // to fill a new one from.
  Clear();
  CleanOnDestroy = cleanOnDestroy;
  if (!CurrentSpacePartition()) return;  // nothing to resolve the records in
  TXDecalManager* decals = CurrentDecalManager();
  for (const TStored& entry : stored) {
    TObject* object = nullptr;
    if (entry.kind == kGameObjectKind)
      object = entry.record.Resolve();
    else if (entry.kind == kDecalKind && !entry.decalName.empty() && decals)
      object = decals->FindDecal(entry.decalName);
    // An object that was not found arrives as null and adds nothing, and its delay is dropped with
    // it. If two stored entries resolve to one object, the first one's delay stands.
    if (TXDelayDestroyObject* added = AddEntry(object)) added->Delay = entry.delay;
  }
}

bool TXDelayDestroyListBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  CleanOnDestroy = node->ReadBoolean("CleanOnDestroy", CleanOnDestroy);
  const TKRTParserStruct* list = node->FindPath("DestroyList");
  // Without a DestroyList node the current list is kept; with one, even an empty one, it is
  // replaced.
  if (!list) return true;
  Clear();
  for (int i = 0; i < list->ChildCount(); ++i) {
    const TKRTParserStruct& item = *list->GetChild(i);
    const std::string className = item.ReadString("ClassName", "");
    // Stays null for an unknown class name or a failed lookup, and AddEntry then skips the item.
    TObject* object = nullptr;
    if (SameText(className, "TXGameObject")) {
      TXGameObjectRecord record;
      record.ReadFrom(item);
      object = record.Resolve();
    } else if (SameText(className, "TXDecal")) {
      const std::string name = item.ReadString("Name", "");
      TXDecalManager* decals = CurrentDecalManager();
      if (!name.empty() && decals && CurrentSpacePartition()) object = decals->FindDecal(name);
    }
    // A missing Delay reads as 0, which makes the object due on the next step.
    if (TXDelayDestroyObject* entry = AddEntry(object)) entry->Delay = item.ReadSingle("Delay", 0);
  }
  return true;
}

bool TXDelayDestroyListBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  node->WriteBoolean("CleanOnDestroy", CleanOnDestroy);
  DropFreed();
  // An empty list writes no node, so loading that tree leaves the loader's entries in place.
  if (entries_.empty()) return true;
  TKRTParserStruct* list = node->ForcePath("DestroyList");
  for (const TXDelayDestroyObject& entry : entries_) {
    TObject* object = entry.Object.Get();
    auto* gameObject = dynamic_cast<TXGameObject*>(object);
    auto* decal = dynamic_cast<TXDecal*>(object);
    // Other objects are left out of the tree, while the binary record keeps a placeholder for
    // them.
    if (!gameObject && !decal) continue;
    TKRTParserStruct* item = list->ForcePath("*");
    // The loader chooses between record and name by this text.
    item->WriteString("ClassName", object->ClassName());
    if (gameObject)
      TXGameObjectRecord::Of(*gameObject).WriteTo(*item);
    else
      item->WriteString("Name", decal->Name);
    item->WriteSingle("Delay", entry.Delay);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Access by name

const TPropertyTable& TXDelayDestroyListBehaviour::Properties() {
  using B = TXDelayDestroyListBehaviour;
  using P = TPropertyRows<B>;
  // Shared by the two count rows; it goes through Count, so freed objects are not counted.
  const auto count = [](const B& b) { return b.Count(); };
  // Add, Remove and RemoveDestroy take a script handle, while Delete and DeleteDestroy take a
  // position in the list. These five have no getter.
  static const TPropertyTableOf<B> table(
      TKRTBehaviour::Properties(),
      {
          ENGINE_PROPERTY_FIELD(B, CleanOnDestroy),
          P::Int("Add", nullptr, [](B& b, int32_t v) { b.AddEntry(DestroyableObjectOfHandle(v)); }),
          P::Int("Remove", nullptr,
                 [](B& b, int32_t v) {
                   if (TObject* object = DestroyableObjectOfHandle(v)) b.RemoveEntry(object);
                 }),
          P::Int("Delete", nullptr, [](B& b, int32_t v) { b.DeleteEntry(v); }),
          P::Int("RemoveDestroy", nullptr,
                 [](B& b, int32_t v) {
                   if (TObject* object = DestroyableObjectOfHandle(v)) b.RemoveDestroyEntry(object);
                 }),
          P::Int("DeleteDestroy", nullptr, [](B& b, int32_t v) { b.DeleteDestroyEntry(v); }),
          // Commands in both directions; reading answers 0.
          P::Int(
              "Clear",
              [](const B& b) {
                // A getter receives a const object, so the cast is what lets a mere read run the
                // command.
                const_cast<B&>(b).Clear();
                return int32_t(0);
              },
              [](B& b, int32_t) { b.Clear(); }),
          P::Int(
              "Clean",
              [](const B& b) {
                const_cast<B&>(b).Clean();
                return int32_t(0);
              },
              [](B& b, int32_t) { b.Clean(); }),
          P::Int("Count", count, nullptr),
          P::Int("GetCount", count, nullptr),
      });
  return table;
}

// An entry by index: "Set[i]" or "Object[i]" takes an object's handle,
// "Get[i]" or "Object[i]" answers it; "Set[i]" or "Delay[i]" takes the
// delay, "Get[i]" or "Delay[i]" answers it.
bool TXDelayDestroyListBehaviour::SetComputedProperty(std::string_view name, const TPropertyValue& value) {
  std::string field;
  const int32_t index = ParseIndexedName(name, field);
  // The type of the value decides what is set: an integer sent to Set[2] replaces the object of
  // entry 2, a float sent to the same name replaces its delay.
  if (const int32_t* handle = std::get_if<int32_t>(&value);
      handle && (SameText(field, "Set") || SameText(field, "Object"))) {
    TObject* object = DestroyableObjectOfHandle(*handle);
    TXDelayDestroyObject* entry = GetEntry(index);
    // Only the reference changes and the entry's delay runs on. A bad index or handle changes
    // nothing, yet the name still counts as handled.
    if (entry && object) entry->Object.Set(object);
    return true;
  }
  if (const float* delay = std::get_if<float>(&value); delay && (SameText(field, "Set") || SameText(field, "Delay"))) {
    if (TXDelayDestroyObject* entry = GetEntry(index)) entry->Delay = *delay;
    return true;
  }
  return TKRTBehaviour::SetComputedProperty(name, value);
}

bool TXDelayDestroyListBehaviour::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  std::string field;
  const int32_t index = ParseIndexedName(name, field);
  const TXDelayDestroyObject* entry = GetEntry(index);
  // The type already held by value says which answer the caller wants, the handle or the delay.
  // For an index outside the list, value is left untouched and the result is still true.
  if (std::holds_alternative<int32_t>(value) && (SameText(field, "Get") || SameText(field, "Object"))) {
    if (entry) value = int32_t(entry->Object.Handle());
    return true;
  }
  if (std::holds_alternative<float>(value) && (SameText(field, "Get") || SameText(field, "Delay"))) {
    if (entry) value = entry->Delay;
    return true;
  }
  return TKRTBehaviour::GetComputedProperty(name, value);
}

// ---------------------------------------------------------------------------
// Frame

void TXDelayDestroyListBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  const float a = float(GameDeltaTime(times.DeltaTime));
  DropFreed();
  // Goes from back to front so that an erase moves only entries already counted down. With delays
  // 0.5, 0.1 and 0.3 and a step of 0.2, the middle one is queued and erased, and the first still
  // gets its step.
  for (int32_t i = int32_t(entries_.size()) - 1; i >= 0; --i) {
    TXDelayDestroyObject& entry = entries_[size_t(i)];
    entry.Delay -= a;
    if (entry.Delay > 0) continue;
    // Must come before the erase, which ends the life of entry. From here the object is left to
    // the destroy list, and a later Clean no longer finds it here.
    QueueDestroy(entry.Object.Get());
    entries_.erase(entries_.begin() + i);
  }
}

}  // namespace engine
