// Slot 19: TXAutoChildrenProperty with its TXMeshChildrenProperty and
// TXChildProperty elements.
#include <string>
#include <utility>
#include <vector>

#include "base/files/tree.h"
#include "content/properties/propertyio.h"
#include "content/properties/slotproperties.h"

namespace engine {

using namespace propertyio;

namespace {
// The bytes of the smallest element records: a child with empty texts and
// lists, and a mesh-children element without children.
constexpr int64_t kMinChildBytes = 2 + 3 * 4 + 1 + 4 + 4 + 1 + 4 + 1 + 4 + 1;
// The 4 is the int32 count that WriteElements puts ahead of the children. The sum for a child
// comes to 34 bytes, and its terms after the leading 2 follow the field order of
// TXChildProperty::WriteToStream. A field added to either record has to be added to its sum as
// well, because ReadElements passes these sizes to ReadCount.
constexpr int64_t kMinMeshChildrenBytes = 2 + 4;

// One element per child of the key's node, in order, each loaded from its
// child; none without the key. The children's names are not used.
template <class Add>
void LoadElements(const TKRTParserStruct& node, std::string_view key, Add add) {
  // The element joins its list before it loads, and the result of the load is ignored. A child
  // whose load returns false therefore still takes a place, and element i goes on matching child i
  // of the node.
  if (const TKRTParserStruct* list = node.FindPath(key))
    for (const TKRTParserStruct* child : list->Children()) add()->LoadFromParser(child);
}

// The elements under the key, each under its decimal index; nothing for
// none.
template <class Element>
void SaveElements(TKRTParserStruct& node, std::string_view key, const std::vector<std::unique_ptr<Element>>& elements) {
  // Leaving before ForcePath keeps an empty list from putting a bare key into the tree.
  if (elements.empty()) return;
  TKRTParserStruct* list = node.ForcePath(key);
  // Three elements go under "0", "1" and "2". The names only keep the paths apart, since loading
  // goes by the order of the children.
  for (size_t i = 0; i < elements.size(); ++i) elements[i]->SaveToParser(list->ForcePath(std::to_string(i)));
}

template <class Element>
void WriteElements(TStream& stream, const std::vector<std::unique_ptr<Element>>& elements) {
  // The count is written for an empty list too, as the reader has no key to tell it that the list
  // is absent.
  WriteField(stream, int32_t(elements.size()));
  for (const auto& element : elements) element->WriteToStream(&stream);
}

// The elements of a record, read aside: elements changes only once every
// one has been read.
template <class Element>
void ReadElements(TStream& stream, TXProperties* ownerProperties, int64_t minBytes, std::string_view what,
                  std::vector<std::unique_ptr<Element>>& elements) {
  int32_t count = ReadCount(stream, minBytes, what);
  std::vector<std::unique_ptr<Element>> read;
  // Room for the whole count is set aside only after ReadCount has accepted it against minBytes.
  read.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    read.push_back(std::make_unique<Element>(ownerProperties));
    // If a read throws here, the local vector frees the elements made so far and the caller's list
    // stays as it was.
    read.back()->ReadFromStream(&stream);
  }
  // The old elements move into the local vector and die with it on return, so pointers handed out
  // earlier by the Get and Add methods of the owner no longer hold.
  elements.swap(read);
}
}  // namespace

// ---------------------------------------------------------------------------
// TXChildProperty

bool TXChildProperty::LoadFromParser(const TKRTParserStruct* node) {
  // The base part decides first: when it returns false, no field of this class has been touched.
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "BaseName", BaseName);
  ReadPresent(*node, "RaceName", RaceName);
  // Here a fallback is passed along, empty text or false, while the ReadPresent calls pass none.
  // Swapping one helper for the other changes what loading into an already filled object does when
  // the key is missing.
  ReadOrDefault(*node, "DefaultMeshName", DefaultMeshName, std::string());
  ReadOrDefault(*node, "RandomMeshName", RandomMeshName, false);
  node->ReadStringList("Mesh", &Mesh);
  ReadOrDefault(*node, "DefaultMaterialName", DefaultMaterialName, std::string());
  ReadOrDefault(*node, "RandomMaterialName", RandomMaterialName, false);
  node->ReadStringList("Materials", &Materials);
  ReadPresent(*node, "Option", Option);
  ReadPresent(*node, "StartStateName", StartStateName);
  ReadPresent(*node, "Useable", Useable);
  return true;
}

bool TXChildProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "BaseName", BaseName);
  WriteKey(*node, "RaceName", RaceName);
  WriteKey(*node, "DefaultMeshName", DefaultMeshName);
  WriteKey(*node, "RandomMeshName", RandomMeshName);
  node->WriteStringList("Mesh", &Mesh);
  WriteKey(*node, "DefaultMaterialName", DefaultMaterialName);
  WriteKey(*node, "RandomMaterialName", RandomMaterialName);
  node->WriteStringList("Materials", &Materials);
  WriteKey(*node, "Option", Option);
  WriteKey(*node, "StartStateName", StartStateName);
  WriteKey(*node, "Useable", Useable);
  return true;
}

// Copies the eleven fields this class adds and leaves the base part to the callers. A new field
// belongs here, in both parser methods, in both stream methods and in kMinChildBytes; if one is
// left out, the field is lost on that route.
void TXChildProperty::CopyFields(const TXChildProperty& s) {
  BaseName = s.BaseName;
  RaceName = s.RaceName;
  DefaultMeshName = s.DefaultMeshName;
  RandomMeshName = s.RandomMeshName;
  Mesh.Assign(&s.Mesh);
  DefaultMaterialName = s.DefaultMaterialName;
  RandomMaterialName = s.RandomMaterialName;
  Materials.Assign(&s.Materials);
  Option = s.Option;
  StartStateName = s.StartStateName;
  Useable = s.Useable;
}

void TXChildProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  // A source that SourceOfClass turns down still goes through the base Assign above, but the
  // fields of this class then keep their values.
  if (const auto* s = SourceOfClass<TXChildProperty>(source)) CopyFields(*s);
}

// Returns false without copying when UpdateSource yields no source, so the caller can tell a
// refused update from a finished one; Assign gives no such answer.
bool TXChildProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXChildProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

void TXChildProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  // The fields carry no keys in the stream, only their position. The base part must come first,
  // and the order below must stay the same as in ReadFromStream.
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, BaseName);
  WriteField(*stream, RaceName);
  WriteField(*stream, DefaultMeshName);
  WriteField(*stream, RandomMeshName);
  WriteField(*stream, Mesh);
  WriteField(*stream, DefaultMaterialName);
  WriteField(*stream, RandomMaterialName);
  WriteField(*stream, Materials);
  WriteField(*stream, Option);
  WriteField(*stream, StartStateName);
  WriteField(*stream, Useable);
}

// Reads straight into the fields, so a read that throws halfway leaves the earlier ones changed.
// ReadElements avoids this for lists by calling it on new objects that are not yet in the list.
void TXChildProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, BaseName);
  ReadField(*stream, RaceName);
  ReadField(*stream, DefaultMeshName);
  ReadField(*stream, RandomMeshName);
  ReadField(*stream, Mesh);
  ReadField(*stream, DefaultMaterialName);
  ReadField(*stream, RandomMaterialName);
  ReadField(*stream, Materials);
  ReadField(*stream, Option);
  ReadField(*stream, StartStateName);
  ReadField(*stream, Useable);
}

// ---------------------------------------------------------------------------
// TXMeshChildrenProperty

TXMeshChildrenProperty::~TXMeshChildrenProperty() = default;

// The list owns the child and the caller only borrows the pointer. It survives further additions,
// as the vector moves the unique_ptr and not the child, but it ends when the list is cleared or
// read anew.
TXChildProperty* TXMeshChildrenProperty::AddChildProperty() {
  children_.push_back(std::make_unique<TXChildProperty>(OwnerProperties()));
  return children_.back().get();
}

TXChildProperty* TXMeshChildrenProperty::GetChildProperty(int32_t index) const {
  // The sign is tested before the cast, which would turn -1 into a huge index. With two children,
  // 0 and 1 give a child, while -1 and 2 give nullptr.
  return index >= 0 && index < ChildCount() ? children_[size_t(index)].get() : nullptr;
}

bool TXMeshChildrenProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  // Clearing makes a second load replace the children instead of adding to them. It comes after
  // the base load, so a refused node leaves the old children in place.
  children_.clear();
  LoadElements(*node, "Children", [this] { return AddChildProperty(); });
  return true;
}

bool TXMeshChildrenProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  SaveElements(*node, "Children", children_);
  return true;
}

void TXMeshChildrenProperty::CopyChildren(const TXMeshChildrenProperty& s) {
  // Without this test, copying from itself would clear the source before the loop could read it.
  if (&s == this) return;
  children_.clear();
  // Each child is a new object made with this object's OwnerProperties and then filled by Assign,
  // so the two lists share no children.
  for (const auto& child : s.children_) AddChildProperty()->Assign(child.get());
}

void TXMeshChildrenProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXMeshChildrenProperty>(source)) CopyChildren(*s);
}

bool TXMeshChildrenProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXMeshChildrenProperty>(source);
  if (!s) return false;
  CopyChildren(*s);
  return true;
}

void TXMeshChildrenProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteElements(*stream, children_);
}

void TXMeshChildrenProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  // The new children get the same owner that AddChildProperty would give them. The base part has
  // already been read by now and is not restored if this fails.
  ReadElements(*stream, OwnerProperties(), kMinChildBytes, "child elements", children_);
}

// ---------------------------------------------------------------------------
// TXAutoChildrenProperty

TXAutoChildrenProperty::~TXAutoChildrenProperty() = default;

TXMeshChildrenProperty* TXAutoChildrenProperty::AddMeshChildren() {
  meshList_.push_back(std::make_unique<TXMeshChildrenProperty>(OwnerProperties()));
  return meshList_.back().get();
}

TXMeshChildrenProperty* TXAutoChildrenProperty::GetMeshChildren(int32_t index) const {
  return index >= 0 && index < MeshChildrenCount() ? meshList_[size_t(index)].get() : nullptr;
}

bool TXAutoChildrenProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  meshList_.clear();
  // At this level "Mesh" holds nested elements, whereas in TXChildProperty the same key holds a
  // string list. Each element loads its own "Children", so this one call builds both levels.
  LoadElements(*node, "Mesh", [this] { return AddMeshChildren(); });
  ReadPresent(*node, "Custom", Custom);
  return true;
}

bool TXAutoChildrenProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  SaveElements(*node, "Mesh", meshList_);
  WriteKey(*node, "Custom", Custom);
  return true;
}

void TXAutoChildrenProperty::CopyEntries(const TXAutoChildrenProperty& s) {
  if (&s == this) return;
  meshList_.clear();
  // Assign on each entry leads to CopyChildren, which makes the copy deep: entries and their
  // children are all new objects.
  for (const auto& entry : s.meshList_) AddMeshChildren()->Assign(entry.get());
  Custom = s.Custom;
}

void TXAutoChildrenProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXAutoChildrenProperty>(source)) CopyEntries(*s);
}

bool TXAutoChildrenProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXAutoChildrenProperty>(source);
  if (!s) return false;
  CopyEntries(*s);
  return true;
}

void TXAutoChildrenProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  // The list goes out before Custom and must be read back in that order. An empty list still takes
  // its four count bytes here.
  WriteElements(*stream, meshList_);
  WriteField(*stream, Custom);
}

void TXAutoChildrenProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadElements(*stream, OwnerProperties(), kMinMeshChildrenBytes, "mesh-children entries", meshList_);
  // The list has already been swapped in at this point, so a failure here leaves new entries
  // beside the old Custom.
  ReadField(*stream, Custom);
}

}  // namespace engine
