// Slots 7 and 8: TXActorProperty, and TXMaterialProperty with its
// TXMeshMaterialProperty elements.
#include <algorithm>
#include <string>
#include <vector>

#include "base/files/tree.h"
#include "content/properties/objectproperties.h"
#include "content/properties/propertyio.h"

namespace engine {

using namespace propertyio;

// ---------------------------------------------------------------------------
// TXActorProperty

namespace {
// These bits are part of the stream format: WriteToStream packs them into one byte and
// ReadFromStream tests them, so changing a value breaks streams already written.
constexpr uint8_t kRandomMeshNameFlag = 1;
constexpr uint8_t kUseParentTLFFlag = 2;
}  // namespace

// Resizes the array while keeping the entries that remain. The first kMeshBits entries are bits of
// one integer and the rest sit in a vector, so short arrays need no allocation. A negative count
// is treated as 0.
void TXActorProperty::SetCountUseableMeshes(int32_t count) {
  count = std::max(count, 0);
  // Shrinking from 5 to 3 masks with (1 << 3) - 1 = 7, which clears bits 3 and 4. The kMeshBits
  // test keeps the shift in range; at or above that count no bit of the integer has to go.
  if (count < useableMeshCount_ && count < kMeshBits)
    // Entries past the count read False when the array grows again.
    firstUseableMeshes_ &= (uint64_t(1) << count) - 1;
  // The vector holds just the entries from kMeshBits up, so it is empty for smaller counts. New
  // entries start False.
  laterUseableMeshes_.resize(size_t(std::max(count - kMeshBits, 0)), false);
  useableMeshCount_ = count;
}

bool TXActorProperty::GetUseableMesh(int32_t index) const {
  // The range check comes first, so any index outside the array reads False and neither the shift
  // nor the vector access sees a bad index.
  if (index < 0 || index >= useableMeshCount_) return false;
  if (index < kMeshBits) return (firstUseableMeshes_ >> index) & 1;
  return laterUseableMeshes_[size_t(index - kMeshBits)];
}

void TXActorProperty::SetUseableMesh(int32_t index, bool value) {
  if (index < 0) return;
  // Writing past the end grows the array. Setting entry 5 of an empty one makes the count 6, with
  // entries 0 to 4 False, even when the value written is False.
  if (index >= useableMeshCount_) SetCountUseableMeshes(index + 1);
  if (index >= kMeshBits) {
    laterUseableMeshes_[size_t(index - kMeshBits)] = value;
    return;
  }
  // The 64-bit constant matters: shifting a plain int would fail for the higher entries.
  const uint64_t bit = uint64_t(1) << index;
  firstUseableMeshes_ = value ? firstUseableMeshes_ | bit : firstUseableMeshes_ & ~bit;
}

bool TXActorProperty::LoadFromParser(const TKRTParserStruct* node) {
  // When the base class refuses the node, this class reads none of its own fields and they keep
  // their values.
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "LODActorName", LODActorName);
  ReadPresent(*node, "RandomMeshName", RandomMeshName);
  ReadPresent(*node, "DefaultMeshName", DefaultMeshName);
  ReadOrDefault(*node, "UseParentTLFToPosition", UseParentTLFToPosition, false);
  // Child i sets entry i; the children's names are not used.
  SetCountUseableMeshes(0);
  if (const TKRTParserStruct* meshes = node->FindPath("UseableMeshes"))
    for (const TKRTParserStruct* child : meshes->Children())
      SetUseableMesh(useableMeshCount_, child->GetValueAsBoolean());
  return true;
}

bool TXActorProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "LODActorName", LODActorName);
  WriteKey(*node, "RandomMeshName", RandomMeshName);
  WriteKey(*node, "DefaultMeshName", DefaultMeshName);
  WriteKey(*node, "UseParentTLFToPosition", UseParentTLFToPosition);
  // An empty array writes no "UseableMeshes" node, which LoadFromParser reads back as a count of
  // 0. Otherwise children are named "0", "1" and so on, and it is their order that matters when
  // loading.
  if (useableMeshCount_ > 0) {
    TKRTParserStruct* meshes = node->ForcePath("UseableMeshes");
    for (int32_t i = 0; i < useableMeshCount_; ++i) meshes->WriteBoolean(std::to_string(i), GetUseableMesh(i));
  }
  return true;
}

void TXActorProperty::CopyFields(const TXActorProperty& s) {
  LODActorName = s.LODActorName;
  RandomMeshName = s.RandomMeshName;
  DefaultMeshName = s.DefaultMeshName;
  // Bits, vector and count describe one array and must be copied together; the vector's size has
  // to match the count for GetUseableMesh to index it.
  firstUseableMeshes_ = s.firstUseableMeshes_;
  laterUseableMeshes_ = s.laterUseableMeshes_;
  useableMeshCount_ = s.useableMeshCount_;
}

void TXActorProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXActorProperty>(source)) CopyFields(*s);
}

// Differs from Assign in not calling the base Assign here, and in reporting whether there was a
// source to copy from. On false, none of the fields in CopyFields were touched.
bool TXActorProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXActorProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

void TXActorProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  // The stream carries no field names, so ReadFromStream must read the same fields in the same
  // order and sizes.
  WriteField(*stream, LODActorName);
  // RandomMeshName alone gives 1, UseParentTLFToPosition alone gives 2, both give 3.
  uint8_t flags =
      uint8_t((RandomMeshName ? kRandomMeshNameFlag : 0) | (UseParentTLFToPosition ? kUseParentTLFFlag : 0));
  WriteField(*stream, flags);
  WriteField(*stream, DefaultMeshName);
  WriteField(*stream, CountUseableMeshes());
  for (int32_t i = 0; i < useableMeshCount_; ++i) WriteField(*stream, GetUseableMesh(i));
}

void TXActorProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, LODActorName);
  uint8_t flags = 0;
  ReadField(*stream, flags);
  RandomMeshName = flags & kRandomMeshNameFlag;
  UseParentTLFToPosition = flags & kUseParentTLFFlag;
  ReadField(*stream, DefaultMeshName);
  // The 1 is the size of an entry in bytes: each useable-mesh Boolean was written as a single
  // byte, which is also why the entries can be read as one block below.
  int32_t count = ReadCount(*stream, 1, "useable-mesh entries");
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  if (count > 0) stream->ReadBuffer(bytes.data(), count);
  // Going through 0 clears every old entry, so only the nonzero bytes need setting afterwards.
  // Bytes 1, 0, 1 set entries 0 and 2 and leave entry 1 False.
  SetCountUseableMeshes(0);
  SetCountUseableMeshes(count);
  for (int32_t i = 0; i < count; ++i)
    if (bytes[size_t(i)]) SetUseableMesh(i, true);
}

// ---------------------------------------------------------------------------
// TXMeshMaterialProperty

namespace {
// The bytes of the smallest element record: the two flags, an empty name,
// two Booleans and five empty lists.
constexpr int64_t kMinMeshMaterialBytes = 2 + 4 + 1 + 1 + 5 * 4;
}  // namespace

bool TXMeshMaterialProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "DefaultMaterialName", DefaultMaterialName);
  ReadPresent(*node, "RandomMaterialName", RandomMaterialName);
  // The lists are filled through Edit, which gives a list to write into, while saving and
  // streaming go through Get.
  node->ReadStringList("UseableMaterials", &UseableMaterials.Edit());
  ReadPresent(*node, "UseSeasonMaterial", UseSeasonMaterial);
  node->ReadStringList("UseableSummerMaterials", &UseableSummerMaterials.Edit());
  node->ReadStringList("UseableAutumnMaterials", &UseableAutumnMaterials.Edit());
  node->ReadStringList("UseableWinterMaterials", &UseableWinterMaterials.Edit());
  node->ReadStringList("UseableSpringMaterials", &UseableSpringMaterials.Edit());
  return true;
}

bool TXMeshMaterialProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "DefaultMaterialName", DefaultMaterialName);
  WriteKey(*node, "RandomMaterialName", RandomMaterialName);
  node->WriteStringList("UseableMaterials", &UseableMaterials.Get());
  WriteKey(*node, "UseSeasonMaterial", UseSeasonMaterial);
  // The season lists are written whatever UseSeasonMaterial says, so turning it off does not lose
  // them.
  node->WriteStringList("UseableSummerMaterials", &UseableSummerMaterials.Get());
  node->WriteStringList("UseableAutumnMaterials", &UseableAutumnMaterials.Get());
  node->WriteStringList("UseableWinterMaterials", &UseableWinterMaterials.Get());
  node->WriteStringList("UseableSpringMaterials", &UseableSpringMaterials.Get());
  return true;
}

// Copies only what this class adds. TXMaterialProperty::UpdateFrom calls it directly on new
// elements, whereas Assign runs the base class part as well.
void TXMeshMaterialProperty::CopyFields(const TXMeshMaterialProperty& s) {
  DefaultMaterialName = s.DefaultMaterialName;
  RandomMaterialName = s.RandomMaterialName;
  UseableMaterials.Assign(s.UseableMaterials);
  UseSeasonMaterial = s.UseSeasonMaterial;
  UseableSummerMaterials.Assign(s.UseableSummerMaterials);
  UseableAutumnMaterials.Assign(s.UseableAutumnMaterials);
  UseableWinterMaterials.Assign(s.UseableWinterMaterials);
  UseableSpringMaterials.Assign(s.UseableSpringMaterials);
}

void TXMeshMaterialProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXMeshMaterialProperty>(source)) CopyFields(*s);
}

void TXMeshMaterialProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  // ReadFromStream mirrors this order. Adding or removing a field here also changes the smallest
  // record size in kMinMeshMaterialBytes.
  WriteField(*stream, DefaultMaterialName);
  WriteField(*stream, RandomMaterialName);
  WriteField(*stream, UseableMaterials.Get());
  WriteField(*stream, UseSeasonMaterial);
  WriteField(*stream, UseableSummerMaterials.Get());
  WriteField(*stream, UseableAutumnMaterials.Get());
  WriteField(*stream, UseableWinterMaterials.Get());
  WriteField(*stream, UseableSpringMaterials.Get());
}

void TXMeshMaterialProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, DefaultMaterialName);
  ReadField(*stream, RandomMaterialName);
  ReadField(*stream, UseableMaterials.Edit());
  ReadField(*stream, UseSeasonMaterial);
  ReadField(*stream, UseableSummerMaterials.Edit());
  ReadField(*stream, UseableAutumnMaterials.Edit());
  ReadField(*stream, UseableWinterMaterials.Edit());
  ReadField(*stream, UseableSpringMaterials.Edit());
}

// ---------------------------------------------------------------------------
// TXMaterialProperty

TXMeshMaterialProperty* TXMaterialProperty::AddMeshMaterial() {
  // Element 0 lives inside the property and later ones are allocated singly, so growing the vector
  // never moves an element and returned pointers last until the elements are cleared. The vector
  // is used only once element 0 exists.
  if (!firstMeshMaterial_) return &firstMeshMaterial_.emplace(OwnerProperties());
  laterMeshMaterials_.push_back(std::make_unique<TXMeshMaterialProperty>(OwnerProperties()));
  return laterMeshMaterials_.back().get();
}

// Front to back, as the elements went when they were all allocated.
void TXMaterialProperty::ClearMeshMaterials() {
  // Both parts must go together: with element 0 gone but later ones kept, the next AddMeshMaterial
  // would fill slot 0 in front of old elements.
  firstMeshMaterial_.reset();
  laterMeshMaterials_.clear();
}

void TXMaterialProperty::ReserveMeshMaterials(size_t count) {
  // The count is the total, of which element 0 needs no room in the vector: 5 elements reserve 4.
  // The test also stops count - 1 from wrapping around when count is 0.
  if (count > 1) laterMeshMaterials_.reserve(count - 1);
}

template <class F>
void TXMaterialProperty::ForEachMeshMaterial(F&& visit) const {
  // No first element means no later ones either, so nothing is missed. The visit runs in index
  // order, which saving and streaming depend on.
  if (!firstMeshMaterial_) return;
  visit(*firstMeshMaterial_);
  for (const auto& element : laterMeshMaterials_) visit(*element);
}

void TXMaterialProperty::SetMeshMaterialsCount(int32_t count) {
  // This only grows the list: a count at or below the present one, negative ones included, removes
  // nothing.
  if (count > MeshMaterialsCount()) ReserveMeshMaterials(size_t(count));
  while (MeshMaterialsCount() < count) AddMeshMaterial();
}

TXMeshMaterialProperty* TXMaterialProperty::GetMeshMaterial(int32_t index) const {
  if (index < 0 || index >= MeshMaterialsCount()) return nullptr;
  // The elements are this property's to change, as when each was allocated.
  if (index == 0) return const_cast<TXMeshMaterialProperty*>(&*firstMeshMaterial_);
  // Index 1 is the first element of the vector, hence the shift by one.
  return laterMeshMaterials_[size_t(index - 1)].get();
}

bool TXMaterialProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ClearMeshMaterials();
  if (const TKRTParserStruct* meshes = node->FindPath("Mesh")) {
    ReserveMeshMaterials(size_t(meshes->ChildCount()));
    // The result of each element's load is not used, so a child that is refused still takes up its
    // place and later elements keep the index of their node.
    for (const TKRTParserStruct* child : meshes->Children()) AddMeshMaterial()->LoadFromParser(child);
  }
  return true;
}

bool TXMaterialProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  // Without elements no "Mesh" node is made, and loading such a node gives an empty list again.
  if (!firstMeshMaterial_) return true;
  TKRTParserStruct* meshes = node->ForcePath("Mesh");
  size_t i = 0;
  ForEachMeshMaterial(
      [&](const TXMeshMaterialProperty& element) { element.SaveToParser(meshes->ForcePath(std::to_string(i++))); });
  return true;
}

void TXMaterialProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  const auto* s = SourceOfClass<TXMaterialProperty>(source);
  // Assigning a property to itself must stop here, because clearing the elements would destroy the
  // source before it is copied.
  if (!s || s == this) return;
  ClearMeshMaterials();
  ReserveMeshMaterials(size_t(s->MeshMaterialsCount()));
  s->ForEachMeshMaterial([&](const TXMeshMaterialProperty& element) { AddMeshMaterial()->Assign(&element); });
}

bool TXMaterialProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXMaterialProperty>(source);
  if (!s) return false;
  ClearMeshMaterials();
  ReserveMeshMaterials(size_t(s->MeshMaterialsCount()));
  // Elements are newly made, and only their own fields are copied; the base class part stays as
  // the constructor left it.
  s->ForEachMeshMaterial([&](const TXMeshMaterialProperty& element) { AddMeshMaterial()->CopyFields(element); });
  return true;
}

void TXMaterialProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  // The count goes first so that ReadFromStream knows how many records follow; for 0 there are
  // none.
  WriteField(*stream, MeshMaterialsCount());
  ForEachMeshMaterial([&](const TXMeshMaterialProperty& element) { element.WriteToStream(stream); });
}

void TXMaterialProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  // The smallest record takes 2 + 4 + 1 + 1 + 20 = 28 bytes. The count is read before the old
  // elements are cleared, and each record is then read by a new element in index order.
  int32_t count = ReadCount(*stream, kMinMeshMaterialBytes, "mesh-material elements");
  ClearMeshMaterials();
  ReserveMeshMaterials(size_t(count));
  for (int32_t i = 0; i < count; ++i) AddMeshMaterial()->ReadFromStream(stream);
}

}  // namespace engine
