#include "script/varstack.h"

#include <algorithm>
#include <unordered_map>

#include "base/classes/format.h"
#include "base/exception.h"
#include "base/generalhelpers.h"

namespace engine {

namespace {
// Records of up to this many entries find a repeated name by a search of
// the entries read so far.
constexpr int kShortRecord = 32;

// An object's states set a few variables as it is made: the first takes
// room for this many, so that the next ones do not move the list.
constexpr size_t kFirstRoom = 4;

void Append(std::vector<TXStateMachineStackItem>& items, std::string_view name, std::string_view text) {
  if (items.capacity() == 0) items.reserve(kFirstRoom);
  items.push_back({std::string(name), std::string(text), TXStateMachineStack::kWrittenKind});
}
}  // namespace

TXStateMachineStack::~TXStateMachineStack() = default;

int TXStateMachineStack::IndexOfName(std::string_view name) const {
  for (int i = GetCount() - 1; i >= 0; --i)
    if (SameText(Items[size_t(i)].Name, name)) return i;
  return -1;
}

std::string TXStateMachineStack::GetNameByIndex(int index) const {
  return IsValidIndex(index) ? Items[size_t(index)].Name : std::string();
}

std::string TXStateMachineStack::GetValueByIndex(int index) const {
  return IsValidIndex(index) ? Items[size_t(index)].Value : std::string();
}

std::string TXStateMachineStack::GetLineByIndex(int index) const {
  if (!IsValidIndex(index)) return {};
  const auto& item = Items[size_t(index)];
  return item.Name + "=" + item.Value;
}

uint8_t TXStateMachineStack::GetKindByIndex(int index) const {
  return IsValidIndex(index) ? Items[size_t(index)].Kind : 0;
}

std::string TXStateMachineStack::GetValueByName(std::string_view name) const {
  return GetValueByIndex(IndexOfName(name));
}

std::string_view TXStateMachineStack::ValueTextByName(std::string_view name) const {
  const int index = IndexOfName(name);
  return IsValidIndex(index) ? std::string_view(Items[size_t(index)].Value) : std::string_view();
}

// Written in place: a value no longer than the one it replaces takes no
// new storage.
void TXStateMachineStack::SetValueByIndex(int index, std::string_view text) {
  if (!IsValidIndex(index)) return;
  Items[size_t(index)].Value = text;
  Items[size_t(index)].Kind = kWrittenKind;
}

int TXStateMachineStack::SetValueByName(std::string_view name, std::string_view text) {
  int index = IndexOfName(name);
  if (index >= 0) {
    SetValueByIndex(index, text);
    return index;
  }
  Append(Items, name, text);
  return GetCount() - 1;
}

void TXStateMachineStack::SetNameByIndex(int index, const std::string& name) {
  if (IsValidIndex(index)) Items[size_t(index)].Name = name;
}

int TXStateMachineStack::AddValue(const std::string& name, const std::string& text) {
  if (!name.empty() && IndexOfName(name) >= 0) return SetValueByName(name, text);
  Append(Items, name, text);
  return GetCount() - 1;
}

int TXStateMachineStack::AddLine(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return AddValue(std::string(line), {});
  return AddValue(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
}

void TXStateMachineStack::DeleteByIndex(int index) {
  if (IsValidIndex(index)) Items.erase(Items.begin() + index);
}

void TXStateMachineStack::ToStrings(TStringList& list) const {
  for (int i = 0; i < GetCount(); ++i) list.Add(GetLineByIndex(i));
}

namespace {

std::unique_ptr<TKRTParserStruct> CopyTree(const TKRTParserStruct& source) {
  // The binary node form copies names, values and the order of children
  // exactly (a merge would fold children of equal names together).
  TMemoryStream buffer;
  source.WriteBinary(buffer);
  buffer.SetPosition(0);
  auto copy = std::make_unique<TKRTParserStruct>();
  copy->ReadBinary(buffer);
  return copy;
}

}  // namespace

void TXStateMachineStack::AssignFrom(const TXStateMachineStack& other) {
  if (&other == this) return;
  Items = other.Items;
  parser_ = other.parser_ ? CopyTree(*other.parser_) : nullptr;
}

TKRTParserStruct* TXStateMachineStack::GetParser() {
  if (!parser_) parser_ = std::make_unique<TKRTParserStruct>();
  return parser_.get();
}

void TXStateMachineStack::ReadFromParser(const TKRTParserStruct* node) {
  Clear();
  if (!node || node->ChildCount() == 0) return;
  if (node->GetChild(0)->ChildCount() == 0) {
    for (const TKRTParserStruct* child : node->Children()) SetValueByName(child->Name, child->Value);
    return;
  }
  const TKRTParserStruct* names = node->FindPath("Names");
  const TKRTParserStruct* values = node->FindPath("Values");
  if (!names || !values) return;
  for (const TKRTParserStruct* child : names->Children())
    SetValueByName(child->Value, values->ReadString(child->Name, std::string()));
}

void TXStateMachineStack::WriteToParser(TKRTParserStruct* node) const {
  if (!node) return;
  for (const auto& item : Items) node->WriteString(item.Name, item.Value);
}

void TXStateMachineStack::ReadFromStream(TStream& stream) {
  Clear();
  FreeParser();
  uint32_t header = uint32_t(stream.ReadValue<int32_t>());
  int count = int16_t(header & 0xFFFF);
  int treeFlag = int16_t(header >> 16);
  // As AddLine, with the newest entry of each name kept in an index while
  // the record is read: records of tens of thousands of entries (locale
  // tables) read in linear time. A short record (an object's variables)
  // looks its names up among the entries read so far instead: each name
  // is there at most once.
  const bool indexed = count > kShortRecord;
  std::unordered_map<std::string, int> newest;  // lower-case name -> index
  // Each entry takes at least its string's length field.
  if (count > 0) Items.reserve(size_t(std::min<int64_t>(count, stream.Remaining() / 4)));
  for (int i = 0; i < count; ++i) {
    if (stream.Remaining() < 4) throw EReadError("Variable stack record ends early");
    std::string line = StreamReadString(&stream);
    const size_t eq = line.find('=');
    std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (eq != std::string::npos) line.resize(eq);
    std::string& name = line;
    int index = -1;
    if (!name.empty()) {
      if (!indexed) {
        index = IndexOfName(name);
      } else if (auto found = newest.find(LowerCase(name)); found != newest.end()) {
        index = found->second;
      }
    }
    if (index >= 0) {
      SetValueByIndex(index, value);
    } else {
      index = GetCount();
      if (indexed && !name.empty()) newest[LowerCase(name)] = index;
      Items.push_back({std::move(name), std::move(value), kWrittenKind});
    }
    Items[size_t(index)].Kind = stream.ReadValue<uint8_t>();
  }
  if (treeFlag == 1) GetParser()->ReadBinary(stream);
}

void TXStateMachineStack::WriteToStream(TStream& stream) const {
  if (GetCount() > kMaxStreamCount)
    throw EWriteError(
        Format("Variable stack of %d variables exceeds the record's limit of %d", GetCount(), kMaxStreamCount));
  bool withTree = parser_ && parser_->ChildCount() > 0;
  stream.WriteValue<int32_t>(int32_t(uint32_t(GetCount()) | (withTree ? 0x10000u : 0u)));
  for (int i = 0; i < GetCount(); ++i) {
    StreamWriteString(&stream, GetLineByIndex(i));
    stream.WriteValue<uint8_t>(Items[size_t(i)].Kind);
  }
  if (withTree) parser_->WriteBinary(stream);
}

}  // namespace engine
