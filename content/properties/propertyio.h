// The key and stream forms shared by the property classes of content/: one
// overload per field type, so that a property lists its keys and fields in
// order and nothing else.
//
// Sections:
//   tree keys     ReadPresent (absent keeps), ReadOrDefault (absent resets), WriteKey
//   tree nodes    CopyChildren
//   stream fields WriteField, ReadField, ReadCount
//
// Binary forms are little-endian: Booleans and enumerations one byte,
// integers and floats four, a text an int32 byte count and the bytes, a
// string list an int32 count and the texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/classes/classes.h"
#include "base/files/gametypes.h"
#include "base/files/tree.h"
#include "base/maths/vectortypes.h"

namespace engine::propertyio {

// ---------------------------------------------------------------------------
// Tree keys

inline void ReadPresent(const TKRTParserStruct& node, std::string_view key, bool& v) { v = node.ReadBoolean(key, v); }
inline void ReadPresent(const TKRTParserStruct& node, std::string_view key, int32_t& v) {
  v = node.ReadInteger(key, v);
}
inline void ReadPresent(const TKRTParserStruct& node, std::string_view key, float& v) { v = node.ReadSingle(key, v); }
inline void ReadPresent(const TKRTParserStruct& node, std::string_view key, std::string& v) {
  if (const TKRTParserStruct* n = node.FindPath(key)) v = n->HasValue() ? n->Value : std::string();
}
// An enumeration by value name (ASCII case ignored); an unknown name keeps v.
template <typename E>
requires std::is_enum_v<E>
void ReadPresent(const TKRTParserStruct& node, std::string_view key, E& v) {
  if (const TKRTParserStruct* n = node.FindPath(key)) v = EnumFromName(n->Value, v);
}

// A vector: each of the children "X", "Y", "Z" that is present is read on
// its own; the others keep their components.
void ReadPresent(const TKRTParserStruct& node, std::string_view key, TVec3f& v);
// X, Y and Z of a four-component vector the same way; files do not hold W.
void ReadPresent(const TKRTParserStruct& node, std::string_view key, TVec4f& v);

// The key's value, or def when the key is absent or does not read.
template <typename T>
void ReadOrDefault(const TKRTParserStruct& node, std::string_view key, T& v, const T& def) {
  v = def;
  ReadPresent(node, key, v);
}
// A vector: an absent key gives def, a present one reads a missing "X",
// "Y" or "Z" as 0.
inline void ReadOrDefault(const TKRTParserStruct& node, std::string_view key, TVec3f& v, const TVec3f& def) {
  node.ReadAffineVector(key, def, v);
}

inline void WriteKey(TKRTParserStruct& node, std::string_view key, bool v) { node.WriteBoolean(key, v); }
inline void WriteKey(TKRTParserStruct& node, std::string_view key, int32_t v) { node.WriteInteger(key, v); }
inline void WriteKey(TKRTParserStruct& node, std::string_view key, float v) { node.WriteSingle(key, v); }
inline void WriteKey(TKRTParserStruct& node, std::string_view key, const std::string& v) { node.WriteString(key, v); }
inline void WriteKey(TKRTParserStruct& node, std::string_view key, const TVec3f& v) { node.WriteAffineVector(key, v); }
// "X", "Y" and "Z" only.
inline void WriteKey(TKRTParserStruct& node, std::string_view key, const TVec4f& v) {
  node.WriteAffineVector(key, TVec3f{v.x, v.y, v.z});
}
template <typename E>
requires std::is_enum_v<E>
void WriteKey(TKRTParserStruct& node, std::string_view key, E v) { node.WriteString(key, EnumToName(v)); }

// ---------------------------------------------------------------------------
// Tree nodes

// Appends to target an exact copy of each child of source, in order, with
// its name, value and whole subtree (children of equal names stay apart).
void CopyChildren(const TKRTParserStruct& source, TKRTParserStruct& target);

// ---------------------------------------------------------------------------
// Stream fields

void WriteField(TStream& s, bool v);
void WriteField(TStream& s, uint8_t v);
void WriteField(TStream& s, int32_t v);
void WriteField(TStream& s, float v);
void WriteField(TStream& s, const std::string& v);
void WriteField(TStream& s, const TVec3f& v);
void WriteField(TStream& s, const TVec4f& v);
void WriteField(TStream& s, const TStringList& v);
template <typename E>
requires std::is_enum_v<E>
void WriteField(TStream& s, E v) { WriteField(s, uint8_t(v)); }

// Each raises EReadError when the stream ends early. A Boolean byte reads
// true when it is not 0.
void ReadField(TStream& s, bool& v);
void ReadField(TStream& s, uint8_t& v);
void ReadField(TStream& s, int32_t& v);
void ReadField(TStream& s, float& v);
void ReadField(TStream& s, std::string& v);
void ReadField(TStream& s, TVec3f& v);
void ReadField(TStream& s, TVec4f& v);
// The list is filled only after the whole list has been read.
void ReadField(TStream& s, TStringList& v);

// EReadError naming what was read: a byte outside the enumeration's values.
[[noreturn]] void RaiseEnumerationByte(int value, size_t valueCount);

// An enumeration byte; a value outside the enumeration raises EReadError
// and v keeps its value.
template <typename E>
requires std::is_enum_v<E>
void ReadField(TStream& s, E& v) {
  uint8_t b = 0;
  ReadField(s, b);
  size_t count = EnumNameTable<E>.size();
  static_assert(sizeof(E) == 1, "enumerations are stored in one byte");
  if (b >= count) RaiseEnumerationByte(b, count);
  v = E(b);
}

// An int32 count of items of at least itemBytes bytes each. A negative
// count, or more items than the bytes left can hold, raises EReadError
// (what names the items in the message).
int32_t ReadCount(TStream& s, int64_t itemBytes, std::string_view what);

}  // namespace engine::propertyio
