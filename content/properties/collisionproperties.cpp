// Slots 5 and 6: TXCollisionMaskProperty and TXCollisionMeshProperty.
//
// Sections:
//   TXCollisionMaskProperty   footprint rows, option sets, test options
//   TXCollisionMeshProperty   one key table for the tree form, one field
//                             order for the binary form
#include <string>
#include <variant>

#include "base/files/tree.h"
#include "content/properties/objectproperties.h"
#include "content/properties/propertyio.h"

namespace engine {

using namespace propertyio;

// ---------------------------------------------------------------------------
// TXCollisionMaskProperty

namespace {

// An option set node: one Boolean child per value name. Reading adds the
// values whose child reads true; other names are ignored.
template <typename E>
void ReadOptionSet(const TKRTParserStruct& node, std::string_view key, TXOptionSet<E>& set) {
  // An absent node leaves the set as it was, and a present one only adds values, so the caller has
  // to empty the set first.
  const TKRTParserStruct* n = node.FindPath(key);
  if (!n) return;
  auto names = EnumNameTable<E>;
  int index = -1;
  for (const TKRTParserStruct* child : n->Children())
    if (ParserStructFlagIndex(names, int(names.size()) - 1, child, index)) set.Include(E(index));
}

// Writes a child for every name in the table, those that are off included. Value i goes under
// names[i], so the name table must keep the order of the enumerators.
template <typename E>
void WriteOptionSet(TKRTParserStruct& node, std::string_view key, const TXOptionSet<E>& set) {
  TKRTParserStruct* n = node.ForcePath(key);
  auto names = EnumNameTable<E>;
  for (size_t i = 0; i < names.size(); ++i) n->WriteBoolean(names[i], set.Contains(E(i)));
}

// The binary form of a set: one byte (0 or 1) per value written, the first
// count values of the enumeration.
template <typename E>
void WriteOptionBytes(TStream& s, const TXOptionSet<E>& set, int count) {
  for (int i = 0; i < count; ++i) WriteField(s, set.Contains(E(i)));
}

// Collects the values in a local set and stores it after the last byte, so a read that throws part
// way leaves set unchanged. Values from count upwards come back off: a transform set of tmoScale
// and tmoIntervalRotate has Bits 5, is written as the bytes 1 and 0, and returns with Bits 1.
template <typename E>
void ReadOptionBytes(TStream& s, TXOptionSet<E>& set, int count) {
  TXOptionSet<E> read;
  for (int i = 0; i < count; ++i) {
    bool on = false;
    ReadField(s, on);
    read.Set(E(i), on);
  }
  set = read;
}

// The values of the transform sets that the binary form keeps.
constexpr int kStreamedTransformOptions = 2;  // tmoScale, tmoRotate

}  // namespace

bool TXCollisionMaskProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  // The lists, sets and mask start empty because the steps below only include values in the sets
  // and only store 1 in cells; without this a second load would mix with the first. The plain
  // values and the test options are not reset here.
  TestClassificationUnitList.Clear();
  TestBaseNameUnitList.Clear();
  TransformMaskOptions = {};
  TransformChildrenMaskOptions = {};
  LayerOptions = {};
  Options = {};
  ChildrenOptions = {};
  Mask.Zero();
  // Shrinking to 0 x 0 drops the old cells, which SetSize would otherwise keep where the old and
  // new sizes overlap. It is also the final size when the node has no mask rows.
  Mask.SetSize(0, 0);

  ReadPresent(*node, "Priority", Priority);
  ReadPresent(*node, "NullPriority", NullPriority);
  ReadPresent(*node, "Rotate", Rotate);
  ReadPresent(*node, "ScaleFactor", ScaleFactor);

  // One child per row, in order (names unused). The first row fixes the
  // width; a cell is covered exactly where its row text has '1'.
  const TKRTParserStruct* rows = node->FindPath("Mask");
  if (rows && rows->ChildCount() > 0) {
    // A row without a value counts as empty text. As the first row it makes the width 0, and the
    // mask then has rows but no cells.
    auto rowText = [](const TKRTParserStruct* row) -> std::string_view {
      return row->HasValue() ? std::string_view(row->Value) : std::string_view();
    };
    int32_t width = int32_t(rowText(rows->GetChild(0)).size());
    int32_t height = rows->ChildCount();
    Mask.SetSize(height, width);
    for (int32_t r = 0; r < height; ++r) {
      std::string_view text = rowText(rows->GetChild(r));
      // Short rows are padded with uncovered cells and long ones cut at the width. Rows "011", "1"
      // and "0101" give a 3 x 3 mask with the cells 011, 100 and 010.
      for (int32_t c = 0; c < width && size_t(c) < text.size(); ++c)
        if (text[size_t(c)] == '1') Mask.SetCell(r, c, 1);
    }
  }

  ReadOptionSet(*node, "TransformMaskOptions", TransformMaskOptions);
  ReadOptionSet(*node, "TransformChildrenMaskOptions", TransformChildrenMaskOptions);
  ReadOptionSet(*node, "LayerOptions", LayerOptions);
  ReadOptionSet(*node, "Options", Options);
  ReadOptionSet(*node, "ChildrenOptions", ChildrenOptions);

  ReadPresent(*node, "TestTypeOption", TestTypeOption);
  ReadPresent(*node, "TestPriorityOption", TestPriorityOption);
  ReadPresent(*node, "TestClassificationUnitOption", TestClassificationUnitOption);
  node->ReadStringList("TestClassificationUnitList", &TestClassificationUnitList);
  ReadPresent(*node, "TestBaseNameUnitOption", TestBaseNameUnitOption);
  node->ReadStringList("TestBaseNameUnitList", &TestBaseNameUnitList);
  return true;
}

bool TXCollisionMaskProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "Priority", Priority);
  WriteKey(*node, "NullPriority", NullPriority);
  WriteKey(*node, "Rotate", Rotate);
  WriteKey(*node, "ScaleFactor", ScaleFactor);
  // A mask without rows writes no node and loads as 0 x 0, so a width kept with height 0 does not
  // survive the tree form.
  if (Mask.Height() > 0) {
    TKRTParserStruct* rows = node->ForcePath("Mask");
    for (int32_t r = 0; r < Mask.Height(); ++r) {
      // The text form keeps only covered or not covered: a cell holding 7 is written as '1' and
      // loads as 1. The binary form keeps the byte itself.
      std::string text(size_t(Mask.Width()), '0');
      for (int32_t c = 0; c < Mask.Width(); ++c)
        if (Mask.Get(r, c)) text[size_t(c)] = '1';
      // The row number only gives each child a name; loading goes by the order of the children, so
      // rows must be written from 0 upwards.
      rows->WriteString(std::to_string(r), text);
    }
  }
  WriteOptionSet(*node, "TransformMaskOptions", TransformMaskOptions);
  WriteOptionSet(*node, "TransformChildrenMaskOptions", TransformChildrenMaskOptions);
  WriteOptionSet(*node, "LayerOptions", LayerOptions);
  WriteOptionSet(*node, "Options", Options);
  WriteOptionSet(*node, "ChildrenOptions", ChildrenOptions);
  WriteKey(*node, "TestTypeOption", TestTypeOption);
  WriteKey(*node, "TestPriorityOption", TestPriorityOption);
  WriteKey(*node, "TestClassificationUnitOption", TestClassificationUnitOption);
  node->WriteStringList("TestClassificationUnitList", &TestClassificationUnitList);
  WriteKey(*node, "TestBaseNameUnitOption", TestBaseNameUnitOption);
  node->WriteStringList("TestBaseNameUnitList", &TestBaseNameUnitList);
  return true;
}

// Shared by Assign and UpdateFrom. It copies the fields of this class and leaves those of
// TXBaseProperty to the caller. A new field belongs here as well as in the two tree methods and
// the two stream methods.
void TXCollisionMaskProperty::CopyFields(const TXCollisionMaskProperty& s) {
  Priority = s.Priority;
  NullPriority = s.NullPriority;
  Rotate = s.Rotate;
  ScaleFactor = s.ScaleFactor;
  // This brings along the source mask's OnChange handler too, so later changes to this mask are
  // reported to the source's handler.
  Mask.Assign(&s.Mask);
  TransformMaskOptions = s.TransformMaskOptions;
  TransformChildrenMaskOptions = s.TransformChildrenMaskOptions;
  LayerOptions = s.LayerOptions;
  Options = s.Options;
  ChildrenOptions = s.ChildrenOptions;
  TestTypeOption = s.TestTypeOption;
  TestPriorityOption = s.TestPriorityOption;
  TestClassificationUnitOption = s.TestClassificationUnitOption;
  TestClassificationUnitList.Assign(&s.TestClassificationUnitList);
  TestBaseNameUnitOption = s.TestBaseNameUnitOption;
  TestBaseNameUnitList.Assign(&s.TestBaseNameUnitList);
}

// The base part is assigned whatever the class of source; the footprint fields follow only when
// SourceOfClass yields a source of this class.
void TXCollisionMaskProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXCollisionMaskProperty>(source)) CopyFields(*s);
}

// Unlike Assign, this does not call the base class's Assign. The result tells the caller whether
// the fields were copied.
bool TXCollisionMaskProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXCollisionMaskProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

// The record holds no keys or field marks, so the order and width of these writes are the format
// itself. ReadFromStream must repeat them step by step; a field added to one alone shifts
// everything after it.
void TXCollisionMaskProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  TStream& s = *stream;
  WriteField(s, Priority);
  WriteField(s, NullPriority);
  WriteField(s, Rotate);
  WriteField(s, ScaleFactor);
  Mask.SaveToStream(stream);
  WriteOptionBytes(s, TransformMaskOptions, kStreamedTransformOptions);
  WriteOptionBytes(s, TransformChildrenMaskOptions, kStreamedTransformOptions);
  // The counts 3, 2 and 2 cover the whole of their enumerations. Raising one when a value is added
  // lengthens the record, and the matching count in ReadFromStream has to change with it.
  WriteOptionBytes(s, LayerOptions, 3);
  WriteOptionBytes(s, Options, 2);
  WriteOptionBytes(s, ChildrenOptions, 2);
  WriteField(s, TestTypeOption);
  WriteField(s, TestPriorityOption);
  WriteField(s, TestClassificationUnitOption);
  WriteField(s, TestClassificationUnitList);
  WriteField(s, TestBaseNameUnitOption);
  WriteField(s, TestBaseNameUnitList);
}

void TXCollisionMaskProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  TStream& s = *stream;
  ReadField(s, Priority);
  ReadField(s, NullPriority);
  ReadField(s, Rotate);
  ReadField(s, ScaleFactor);
  // The mask checks its sizes and reads its cells before it changes. When it raises EReadError,
  // the four values above have already been replaced, while the mask and the fields below keep
  // their old contents.
  Mask.LoadFromStream(stream);
  ReadOptionBytes(s, TransformMaskOptions, kStreamedTransformOptions);
  ReadOptionBytes(s, TransformChildrenMaskOptions, kStreamedTransformOptions);
  ReadOptionBytes(s, LayerOptions, 3);
  ReadOptionBytes(s, Options, 2);
  ReadOptionBytes(s, ChildrenOptions, 2);
  ReadField(s, TestTypeOption);
  ReadField(s, TestPriorityOption);
  ReadField(s, TestClassificationUnitOption);
  ReadField(s, TestClassificationUnitList);
  ReadField(s, TestBaseNameUnitOption);
  ReadField(s, TestBaseNameUnitList);
}

// ---------------------------------------------------------------------------
// TXCollisionMeshProperty

namespace {

using F = TXCollisionMeshFields;

// A field of the collision-volume slot, by member.
using TMeshField =
    std::variant<bool F::*, int32_t F::*, float F::*, std::string F::*, TVec3f F::*, TXCollisionBoundingMode F::*,
                 TXCollisionBoundingData F::*, TXCollisionBoundingSpace F::*>;

// Pairs a key with a pointer to the member it fills. The variant records the member's type, so
// std::visit can pick the matching read or write for each entry and the loops need no code per
// field.
struct TMeshKey {
  std::string_view key;
  TMeshField field;
};

// The keys in the order they are read and written. "BVTestShpereRadius"
// keeps its historical spelling.
const TMeshKey kMeshKeys[] = {
    {"Detection", &F::Detection},
    {"RayCastIntersect", &F::RayCastIntersect},
    {"Priority", &F::Priority},
    {"BoundingMode", &F::BoundingMode},
    {"BoundingData", &F::BoundingData},
    {"BoundingSpace", &F::BoundingSpace},
    {"CustomBoundingAABBMin", &F::CustomBoundingAABBMin},
    {"CustomBoundingAABBMax", &F::CustomBoundingAABBMax},
    {"CustomBoundingSphere", &F::CustomBoundingSphere},
    {"CollidedStateName", &F::CollidedStateName},
    {"UncollidedStateName", &F::UncollidedStateName},
    {"UseCustAABBinSP", &F::UseCustAABBinSP},
    {"UseCameraCollision", &F::UseCameraCollision},
    {"UseNoSPCull", &F::UseNoSPCull},
    {"UncollideDelta", &F::UncollideDelta},
    {"RayCastUsingTLF", &F::RayCastUsingTLF},
    {"RayCastNotifyState", &F::RayCastNotifyState},
    {"CIEnabled", &F::CIEnabled},
    {"CIMovable", &F::CIMovable},
    {"CIMass", &F::CIMass},
    {"CIIntersectRadius", &F::CIIntersectRadius},
    {"CIMaxDistKoef", &F::CIMaxDistKoef},
    {"CIDeltaStep", &F::CIDeltaStep},
    {"CIRotationSpeed", &F::CIRotationSpeed},
    {"CIStuckAngle", &F::CIStuckAngle},
    {"CIEpsilonAngle", &F::CIEpsilonAngle},
    {"CIEpsilonShift", &F::CIEpsilonShift},
    {"CIEpsilonMove", &F::CIEpsilonMove},
    {"CIDistExtPointEpsilon", &F::CIDistExtPointEpsilon},
    {"CIAvoidPointMaxAngle", &F::CIAvoidPointMaxAngle},
    {"CIMaxCollideCounter", &F::CIMaxCollideCounter},
    {"BVTestEnabled", &F::BVTestEnabled},
    {"BVTestShpereRadius", &F::BVTestShpereRadius},
    {"BVRayCastIntersect", &F::BVRayCastIntersect},
    {"BVUseTrackNode", &F::BVUseTrackNode},
};

// The binary form's order, which differs from the keys' (the state names
// come early, the two AABB corners are one block).
const TMeshField kMeshStreamOrder[] = {
    &F::Detection,
    &F::RayCastIntersect,
    &F::Priority,
    &F::CollidedStateName,
    &F::UncollidedStateName,
    &F::BoundingMode,
    &F::BoundingData,
    &F::BoundingSpace,
    &F::CustomBoundingAABBMin,
    &F::CustomBoundingAABBMax,
    &F::CustomBoundingSphere,
    &F::UseCustAABBinSP,
    &F::UseCameraCollision,
    &F::UseNoSPCull,
    &F::UncollideDelta,
    &F::RayCastUsingTLF,
    &F::RayCastNotifyState,
    &F::CIEnabled,
    &F::CIMovable,
    &F::CIMass,
    &F::CIIntersectRadius,
    &F::CIMaxDistKoef,
    &F::CIDeltaStep,
    &F::CIRotationSpeed,
    &F::CIStuckAngle,
    &F::CIEpsilonAngle,
    &F::CIEpsilonShift,
    &F::CIEpsilonMove,
    &F::CIDistExtPointEpsilon,
    &F::CIAvoidPointMaxAngle,
    &F::CIMaxCollideCounter,
    &F::BVTestEnabled,
    &F::BVTestShpereRadius,
    &F::BVRayCastIntersect,
    &F::BVUseTrackNode,
};
// Compares the lengths of the tables, not their contents. A new field needs one entry in each, and
// its place in the stream table decides its place in the binary record.
static_assert(std::size(kMeshKeys) == std::size(kMeshStreamOrder), "every field has a key and a stream place");

}  // namespace

// Walks the key table once, and each entry reads straight into its member. In contrast to the mask
// slot, no reset is needed beforehand, since every field is handed its own default.
bool TXCollisionMeshProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  // Built once, on the first load, and shared by later ones. It holds the values that a newly
  // constructed field block starts with, so changing an initial value there also changes what an
  // absent key means.
  static const TXCollisionMeshFields defaults;
  // The member pointers belong to TXCollisionMeshFields, so the table is applied to that part of
  // the property.
  TXCollisionMeshFields& fields = *this;
  for (const TMeshKey& k : kMeshKeys)
    std::visit([&](auto member) { ReadOrDefault(*node, k.key, fields.*member, defaults.*member); }, k.field);
  return true;
}

bool TXCollisionMeshProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  const TXCollisionMeshFields& fields = *this;
  // Writes every key, including those whose field still has its default, so a saved node does not
  // depend on the defaults in force when it is loaded.
  for (const TMeshKey& k : kMeshKeys) std::visit([&](auto member) { WriteKey(*node, k.key, fields.*member); }, k.field);
  return true;
}

// The casts limit the copy to the TXCollisionMeshFields part; the base part is handled by the call
// to TXBaseProperty::Assign. Fields added to that struct are copied without a change here.
void TXCollisionMeshProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXCollisionMeshProperty>(source))
    static_cast<TXCollisionMeshFields&>(*this) = static_cast<const TXCollisionMeshFields&>(*s);
}

bool TXCollisionMeshProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXCollisionMeshProperty>(source);
  if (!s) return false;
  // The same block copy as in Assign, but without the base class's Assign.
  static_cast<TXCollisionMeshFields&>(*this) = static_cast<const TXCollisionMeshFields&>(*s);
  return true;
}

void TXCollisionMeshProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  const TXCollisionMeshFields& fields = *this;
  // Uses the stream table rather than the key table. Reordering kMeshKeys leaves the binary form
  // alone, while reordering kMeshStreamOrder changes the record and makes data written before
  // unreadable in the new order.
  for (const TMeshField& f : kMeshStreamOrder) std::visit([&](auto member) { WriteField(*stream, fields.*member); }, f);
}

// Must walk the same table as WriteToStream, because each value's length follows from the member
// type at that position. Fields are filled one by one, so a read that throws leaves the earlier
// ones already replaced.
void TXCollisionMeshProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  TXCollisionMeshFields& fields = *this;
  for (const TMeshField& f : kMeshStreamOrder) std::visit([&](auto member) { ReadField(*stream, fields.*member); }, f);
}

}  // namespace engine
