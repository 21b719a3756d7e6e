/*
 * Reads vector keys out of a parsed tree, copies subtrees from one node to another, and moves
 * property fields to and from a binary stream. Fields carry no tag or name in the stream, so a
 * record has to be read back with the same types in the same order as it was written. Lists are
 * built from the int32 and text overloads, and vectors and lists are read into a local first, so a
 * record that ends early leaves the caller's value as it was.
 */
#include <utility>
#include <vector>

#include "base/classes/format.h"
#include "base/generalhelpers.h"
#include "content/properties/propertyio.h"

namespace engine::propertyio {

namespace {
constexpr std::string_view kComponentKeys[] = {"X", "Y", "Z"};

// Shared by both vector types: only indices 0 to 2 are touched, so the W of a four-component
// vector survives a load.
template <class V>
void ReadComponentsPresent(const TKRTParserStruct& node, std::string_view key, V& v) {
  const TKRTParserStruct* vector = node.FindPath(key);
  if (!vector) return;
  // The current component doubles as the default, which is what lets a file override Y alone.
  for (int i = 0; i < 3; ++i) v[i] = vector->ReadSingle(kComponentKeys[i], v[i]);
}
}  // namespace

void ReadPresent(const TKRTParserStruct& node, std::string_view key, TVec3f& v) { ReadComponentsPresent(node, key, v); }
void ReadPresent(const TKRTParserStruct& node, std::string_view key, TVec4f& v) { ReadComponentsPresent(node, key, v); }

void CopyChildren(const TKRTParserStruct& source, TKRTParserStruct& target) {
  // Depth first without recursion: each source node is copied below the
  // copy of its parent, children in order.
  std::vector<std::pair<const TKRTParserStruct*, TKRTParserStruct*>> pending;
  // Pushed last to first because the stack pops from the back. With children A and B, A is popped
  // first and its own children go on above B, so A's subtree is finished before B is attached.
  for (size_t i = source.Children().size(); i-- > 0;) pending.emplace_back(source.Children()[i], &target);
  while (!pending.empty()) {
    auto [from, parent] = pending.back();
    pending.pop_back();
    auto* copy = new TKRTParserStruct(parent);  // owned by parent
    copy->Name = from->Name;
    copy->Value = from->Value;
    for (size_t i = from->Children().size(); i-- > 0;) pending.emplace_back(from->Children()[i], copy);
  }
}

void WriteField(TStream& s, bool v) { s.WriteValue<uint8_t>(v ? 1 : 0); }
void WriteField(TStream& s, uint8_t v) { s.WriteValue<uint8_t>(v); }
void WriteField(TStream& s, int32_t v) { s.WriteValue<int32_t>(v); }
void WriteField(TStream& s, float v) { s.WriteValue<float>(v); }
void WriteField(TStream& s, const std::string& v) { StreamWriteString(&s, v); }
void WriteField(TStream& s, const TVec3f& v) {
  for (int i = 0; i < 3; ++i) s.WriteValue<float>(v[i]);
}
void WriteField(TStream& s, const TVec4f& v) {
  for (int i = 0; i < 4; ++i) s.WriteValue<float>(v[i]);
}
void WriteField(TStream& s, const TStringList& v) {
  // The cast selects the four-byte overload, matching the int32 that ReadCount takes back.
  WriteField(s, int32_t(v.Count()));
  for (int i = 0; i < v.Count(); ++i) WriteField(s, v[i]);
}

void ReadField(TStream& s, bool& v) { v = s.ReadValue<uint8_t>() != 0; }
void ReadField(TStream& s, uint8_t& v) { v = s.ReadValue<uint8_t>(); }
void ReadField(TStream& s, int32_t& v) { v = s.ReadValue<int32_t>(); }
void ReadField(TStream& s, float& v) { v = s.ReadValue<float>(); }

void ReadField(TStream& s, std::string& v) {
  // The string helper reads a missing length as an empty text; a property
  // record that ends there is truncated.
  if (s.Remaining() < 4) throw EReadError("Property record ends before a text");
  v = StreamReadString(&s);
}

void ReadField(TStream& s, TVec3f& v) {
  TVec3f r;
  for (int i = 0; i < 3; ++i) r[i] = s.ReadValue<float>();
  v = r;
}

void ReadField(TStream& s, TVec4f& v) {
  TVec4f r;
  for (int i = 0; i < 4; ++i) r[i] = s.ReadValue<float>();
  v = r;
}

void ReadField(TStream& s, TStringList& v) {
  // 4 is the size of an empty text, its length alone: with 12 bytes left after the count, at most
  // 3 texts are accepted.
  int32_t count = ReadCount(s, 4, "texts");
  TStringList lines;
  for (int32_t i = 0; i < count; ++i) {
    std::string line;
    // Longer texts can still run out of bytes here, after the count has passed its check; the
    // exception then leaves v untouched.
    ReadField(s, line);
    lines.Add(std::move(line));
  }
  v.Assign(&lines);
}

void RaiseEnumerationByte(int value, size_t valueCount) {
  throw EReadError(Format("Enumeration byte %d outside its %d values", value, int(valueCount)));
}

int32_t ReadCount(TStream& s, int64_t itemBytes, std::string_view what) {
  int32_t count = s.ReadValue<int32_t>();
  // Widened before multiplying: 1073741824 items of 4 bytes make 4294967296, which does not fit in
  // 32 bits. Remaining is taken after the count itself has been consumed.
  if (count < 0 || int64_t(count) * itemBytes > s.Remaining())
    throw EReadError(Format("Property record with %d %s, more than the stream holds", count, what));
  return count;
}

}  // namespace engine::propertyio
