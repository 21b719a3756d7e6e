/*
 * Moves a list of scene objects along with the whole-model transform of another object's animation
 * frames. ProgressFrame takes the current frame from the TLF object's proxy actor and gives the
 * listed objects their base matrix times the frame's matrix. lastFrame_ lets it skip a frame
 * already applied, so changes to the list or to the TLF object set it back to -1. Entries pair a
 * checked reference with a cached pointer, Live, and DropFreed has to run before Live is used.
 * Saving turns objects into records of ids and names; loading looks them up from the owner and
 * attaches them afresh, so base matrices are not stored but taken at load time.
 */
#include "behaviours/animation/tlfanimation.h"

#include <algorithm>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "behaviours/core/behaviourlinks.h"
#include "core/exception.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "scene/tree/sceneobject.h"

namespace engine {

namespace {

// An object as the records name it.
struct TObjectRecord {
  bool IsChild = false;
  int32_t UniqueId = 0;
  std::string CustomName, PlayerName;
};

// A game object by its ids and names; another scene object (which no
// record can find again) as a child of its name.
TObjectRecord RecordOf(const TKRTBaseSceneObject* object) {
  // No object gives the default record: not a child, id 0, both names empty. SaveItemData writes
  // it like any other, so the layout stays the same without a TLF object.
  if (!object) return {};
  // The child flag is simply "not a world object"; Resolve uses it to choose between a search by
  // custom name and one by id.
  if (auto* gameObject = dynamic_cast<const TXGameObject*>(object))
    return {!gameObject->IsWorldObject(), gameObject->UniqueId, gameObject->GetCustomName(),
            gameObject->GetPlayerName()};
  return {true, 0, object->Name, ""};
}

// ReadRecord takes the four fields back in this order, and kMinRecordBytes counts them. No field
// names are written, so a change here has to be made in all three places.
void WriteRecord(TVirtualWriter& writer, const TObjectRecord& record) {
  writer.WriteBoolValue(record.IsChild);
  writer.WriteIntValue(record.UniqueId);
  writer.WriteStrValue(record.CustomName);
  writer.WriteStrValue(record.PlayerName);
}

TObjectRecord ReadRecord(TVirtualReader& reader) {
  TObjectRecord record;
  record.IsChild = reader.ReadBoolValue();
  record.UniqueId = reader.ReadIntValue();
  record.CustomName = reader.ReadStrValue();
  record.PlayerName = reader.ReadStrValue();
  return record;
}

// The fewest bytes one record takes: a Boolean tag, a one-byte integer with
// its tag, and two empty strings (tag and length each).
constexpr int64_t kMinRecordBytes = 1 + 2 + 2 + 2;

}  // namespace

// ---------------------------------------------------------------------------
// The list

void TXTLFAnimationBehaviour::DropFreed() const {
  // An equal count means that no id was withdrawn since the last check, so the cached Live
  // pointers still hold and the scan can be skipped.
  const uint64_t withdrawn = ScriptHandles().WithdrawnCount();
  if (withdrawn == checkedAt_) return;
  // The remaining entries keep their order but move down: with three entries and the first one
  // freed, old index 2 becomes 1.
  std::erase_if(entries_, [](TEntry& entry) {
    entry.Live = entry.Object.Get();
    return !entry.Live;
  });
  // This is the count read before the scan, so an id withdrawn after that reading makes the next
  // call scan again.
  checkedAt_ = withdrawn;
}

// Duplicates are not refused. An object listed twice has two entries with a base each, and as
// ProgressFrame runs from last to first, the entry with the lower index decides its final matrix.
void TXTLFAnimationBehaviour::AddObject(TKRTBaseSceneObject* object) {
  if (!object) return;
  DropFreed();  // the entries' Live pointers are checked at the same count as this one
  TEntry entry;
  entry.Object.Set(object);
  entry.Live = entry.Object.Get();
  if (!entry.Live) return;  // no script id: it could not be followed
  // Whatever the local matrix holds now becomes the base, including a frame matrix left in it by
  // an earlier attachment.
  object->CopyLocalMatrix(entry.Base);
  entries_.push_back(entry);
  lastFrame_ = -1;
}

void TXTLFAnimationBehaviour::DeleteObject(int32_t index) {
  DropFreed();
  // RemoveObject passes on the result of IndexOfObject unchecked; its -1 for an unlisted object
  // ends here.
  if (index < 0 || index >= int32_t(entries_.size())) return;
  entries_.erase(entries_.begin() + index);
  lastFrame_ = -1;
}

// checkedAt_ can stay as it is: an empty list has no Live pointer to vouch for, and AddObject
// checks again before it appends.
void TXTLFAnimationBehaviour::Clear() {
  entries_.clear();
  lastFrame_ = -1;
}

void TXTLFAnimationBehaviour::DeleteAndDestroyObject(int32_t index) {
  DropFreed();
  if (index < 0 || index >= int32_t(entries_.size())) return;
  // The pointer is copied out first because the erase destroys the entry or overwrites it with the
  // next one.
  TKRTBaseSceneObject* object = entries_[size_t(index)].Live;
  entries_.erase(entries_.begin() + index);
  lastFrame_ = -1;
  delete object;  // last: it may be the owner, and this behaviour go with it
}

void TXTLFAnimationBehaviour::CleanObjects() {
  // The entries move to a local vector, so the loop still walks its own memory if one of the frees
  // destroys this behaviour. It asks each reference again instead of using Live, which an earlier
  // free may have left dangling; deleting a null pointer does nothing.
  std::vector<TEntry> entries;
  entries.swap(entries_);
  lastFrame_ = -1;
  // One at a time: freeing one object may free another listed one (or the
  // owner and this behaviour), whose reference then reads none.
  for (TEntry& entry : entries) delete entry.Object.Get();
}

// The count can fall between two calls without any removal, because objects freed elsewhere are
// dropped here first. A loop that may free objects must not keep an old count.
int32_t TXTLFAnimationBehaviour::GetCount() const {
  DropFreed();
  return int32_t(entries_.size());
}

TKRTBaseSceneObject* TXTLFAnimationBehaviour::GetObject(int32_t index) const {
  DropFreed();
  return index >= 0 && index < int32_t(entries_.size()) ? entries_[size_t(index)].Live : nullptr;
}

int32_t TXTLFAnimationBehaviour::IndexOfObject(const TKRTBaseSceneObject* object) const {
  DropFreed();
  if (!object) return -1;
  // The first match wins: for an object listed at 1 and 3 this gives 1, so RemoveObject takes out
  // the earlier entry and leaves the other.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Live == object) return int32_t(i);
  return -1;
}

TMat4f TXTLFAnimationBehaviour::GetBaseMatrix(int32_t index) const {
  DropFreed();
  return index >= 0 && index < int32_t(entries_.size()) ? entries_[size_t(index)].Base : IdentityMat4f;
}

TXGameObject* TXTLFAnimationBehaviour::TLFObject() const { return tlfObject_.Get(); }

void TXTLFAnimationBehaviour::SetTLFObject(TXGameObject* object) {
  tlfObject_.Set(object);
  // The new object may stand at the same frame number as the old one. With both at 12,
  // ProgressFrame would otherwise return early and leave the old object's matrix in place.
  lastFrame_ = -1;
}

void TXTLFAnimationBehaviour::Assign(const TPersistent* source) {
  // A TXTLFAnimationChildrenBehaviour passes the cast but fails the ItemClass comparison, so lists
  // are not exchanged between the two classes.
  if (auto* other = dynamic_cast<const TXTLFAnimationBehaviour*>(source);
      other && other != this && other->ItemClass() == ItemClass()) {
    // The source is pruned first, so that the copied Live pointers and the copied checkedAt_
    // belong together.
    other->DropFreed();
    entries_ = other->entries_;
    checkedAt_ = other->checkedAt_;
    tlfObject_ = other->tlfObject_;
    lastFrame_ = -1;
  }
  TKRTBehaviour::Assign(source);
}

// ---------------------------------------------------------------------------
// Records

TXGameObject* TXTLFAnimationBehaviour::Resolve(bool isChild, int32_t uniqueId, const std::string& customName,
                                               const std::string& playerName) const {
  // Each search starts from the owner. Without one nothing resolves, and a load leaves the list
  // empty.
  TXGameObject* owner = OwnerGameObject(*this);
  if (!owner) return nullptr;
  // For a child with a custom name this search is final: if it finds nothing, the unique id is not
  // tried.
  if (!customName.empty() && isChild) return owner->FindChildByCustomName(customName, true);
  // Only a name names the owner: an object without one is found by its id.
  if (!customName.empty() && SameText(customName, owner->GetCustomName())) return owner;
  return FindRecordedGameObject(owner, uniqueId, playerName, customName);
}

void TXTLFAnimationBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  // Pruning comes before the count is written, so the count matches the records that follow and
  // RecordOf gets live pointers.
  DropFreed();
  writer.WriteIntValue(0);
  writer.WriteIntValue(int32_t(entries_.size()));
  for (const TEntry& entry : entries_) WriteRecord(writer, RecordOf(entry.Live));
  WriteRecord(writer, RecordOf(TLFObject()));
}

void TXTLFAnimationBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  // A record takes at least 7 bytes, and the TLF object's record needs room too, hence >= in the
  // test. With 21 bytes left, 21 / 7 = 3: a count of 2 passes (three records in all), a count of 3
  // is refused.
  const int32_t count = reader.ReadIntValue();
  // Each object's record, and the TLF object's after them.
  if (count < 0 || count >= reader.Stream().Remaining() / kMinRecordBytes)
    throw EReadError("TXTLFAnimationBehaviour: object count " + std::to_string(count) + " exceeds the record");
  // All records are read before Clear, so a read that throws leaves the present list and TLF
  // object alone.
  std::vector<TObjectRecord> records;
  for (int32_t i = 0; i < count; ++i) records.push_back(ReadRecord(reader));
  const TObjectRecord tlf = ReadRecord(reader);
  Clear();
  for (const TObjectRecord& r : records) AddObject(Resolve(r.IsChild, r.UniqueId, r.CustomName, r.PlayerName));
  TXGameObject* object = Resolve(tlf.IsChild, tlf.UniqueId, tlf.CustomName, tlf.PlayerName);
  SetTLFObject(object ? object : OwnerGameObject(*this));
}

bool TXTLFAnimationBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  // Cleared even when there is no "Objects" node, since SaveToParserStruct leaves that node out
  // for an empty list.
  Clear();
  const TKRTParserStruct* list = node->FindPath("Objects");
  if (list && OwnerGameObject(*this)) {
    for (int i = 0; i < list->ChildCount(); ++i) {
      const TKRTParserStruct& item = *list->GetChild(i);
      AddObject(Resolve(item.ReadBoolean("IsChild", false), item.ReadInteger("UniqId", 0),
                        item.ReadString("CustomName", ""), item.ReadString("PlayerName", "")));
    }
  }
  TXGameObject* object = Resolve(node->ReadBoolean("TLFObjectChild", false), node->ReadInteger("TLFObjectID", 0),
                                 node->ReadString("TLFObjectCustom", ""), node->ReadString("TLFObjectPlayer", ""));
  SetTLFObject(object ? object : OwnerGameObject(*this));
  return true;
}

bool TXTLFAnimationBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  DropFreed();
  if (!entries_.empty()) {
    TKRTParserStruct* list = node->ForcePath("Objects");
    for (const TEntry& entry : entries_) {
      const TObjectRecord r = RecordOf(entry.Live);
      TKRTParserStruct* item = list->ForcePath("*");
      item->WriteBoolean("IsChild", r.IsChild);
      item->WriteInteger("UniqId", r.UniqueId);
      item->WriteString("PlayerName", r.PlayerName);
      item->WriteString("CustomName", r.CustomName);
    }
  }
  const TObjectRecord tlf = RecordOf(TLFObject());
  node->WriteBoolean("TLFObjectChild", tlf.IsChild);
  node->WriteInteger("TLFObjectID", tlf.UniqueId);
  node->WriteString("TLFObjectCustom", tlf.CustomName);
  node->WriteString("TLFObjectPlayer", tlf.PlayerName);
  return true;
}

// ---------------------------------------------------------------------------
// Access by name

const TPropertyTable& TXTLFAnimationBehaviour::Properties() {
  using B = TXTLFAnimationBehaviour;
  using P = TPropertyRows<B>;
  // Integer commands; a handle that names no live object does nothing.
  static const TPropertyTableOf<B> table(
      TKRTBehaviour::Properties(),
      {
          P::Int("AddObject", nullptr, [](B& b, int32_t v) { b.AddObject(CheckScriptHandle<TKRTBaseSceneObject>(v)); }),
          P::Int("SetTLFObject", nullptr, [](B& b, int32_t v) { b.SetTLFObject(CheckScriptHandle<TXGameObject>(v)); }),
          P::Int("RemoveAndDestroyObject", nullptr,
                 [](B& b, int32_t v) {
                   // The handle only has to name a live scene object. The call then goes through
                   // IndexOfObject, so an object that is not listed is neither removed nor freed.
                   if (TKRTBaseSceneObject* listed = CheckScriptHandle<TKRTBaseSceneObject>(v))
                     b.RemoveAndDestroyObject(listed);
                 }),
          P::Int("DeleteAndDestroyObject", nullptr, [](B& b, int32_t v) { b.DeleteAndDestroyObject(v); }),
          P::Int("CleanObjects", nullptr, [](B& b, int32_t) { b.CleanObjects(); }),
          P::Int("RemoveObject", nullptr,
                 [](B& b, int32_t v) {
                   if (TKRTBaseSceneObject* listed = CheckScriptHandle<TKRTBaseSceneObject>(v)) b.RemoveObject(listed);
                 }),
          P::Int("DeleteObject", nullptr, [](B& b, int32_t v) { b.DeleteObject(v); }),
          P::Int(
              "GetCount", [](const B& b) { return b.GetCount(); }, nullptr),
          P::ItemName(),
      });
  // The table is built at the first call and shared by all instances, which is why the lambdas get
  // the behaviour as an argument and capture nothing.
  return table;
}

// Any other Integer name clears the list.
bool TXTLFAnimationBehaviour::SetComputedProperty(std::string_view name, const TPropertyValue& value) {
  // For an Integer neither the name nor the number is read: a misspelt command empties the list
  // and returns true.
  if (!std::holds_alternative<int32_t>(value)) return TKRTBehaviour::SetComputedProperty(name, value);
  Clear();
  return true;
}

// ---------------------------------------------------------------------------
// Frame

void TXTLFAnimationBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  (void)times;  // the TLF object's frame decides, not the time
  TXGameObject* tlf = TLFObject();
  TXLODProxyActor* proxy = tlf ? tlf->ProxyActor() : nullptr;
  const TXLODActor* actor = proxy ? proxy->LODActor() : nullptr;
  // Returning before lastFrame_ is touched means the frame is still applied once an actor is
  // there.
  if (!actor) return;
  const int32_t frame = proxy->CurrentFrame();
  // This also holds during a blend: the weight below is worked out anew only when the frame number
  // changes.
  if (frame == lastFrame_) return;
  lastFrame_ = frame;

  // While a blend runs, the frame's matrix moves from the blend frame's
  // (at the blend's start) to the current frame's (at its end). A blend
  // range of no length has ended.
  TMat4f matrix = actor->GetTransformationFrameMatrix(frame);
  int32_t blend, start, end;
  proxy->GetBlendState(blend, start, end);
  if (blend >= 0 && end != start) {
    // k is the weight of the blend frame, falling from 1 to 0 over the range. With start 10, end
    // 20, blend 12 and a delta of 0.5 it is (20 - 12.5) / 10 = 0.75. The clamp keeps positions
    // outside the range from extrapolating the matrices.
    const float k =
        std::clamp((float(end) - (float(blend) + proxy->CurrentFrameDelta)) / float(end - start), 0.0f, 1.0f);
    matrix = Mat4fLerp(matrix, actor->GetTransformationFrameMatrix(blend), k);
  }

  // Both loops use Live without a null test and rely on this call.
  DropFreed();
  if (SetsObjectValues()) {
    // The test comes before the decrement, so the unsigned index visits 2, 1, 0 for three entries
    // and the body is not entered for none. The base goes first in the product: the object's own
    // placement applies, then the frame's transform.
    for (size_t i = entries_.size(); i-- > 0;)
      entries_[i].Live->SetLocalMatrix(Mat4fMultiply(entries_[i].Base, matrix));
  } else {
    for (size_t i = entries_.size(); i-- > 0;)
      entries_[i].Live->SetLocalMatrixRaw(Mat4fMultiply(entries_[i].Base, matrix));
  }
}

}  // namespace engine
