// Helpers of the content tests: class-definition documents in their text
// and binary forms, the binary records of single properties and the fields
// they are made of.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/classes/classes.h"
#include "base/files/tree.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"

namespace engine::test {

// Little-endian fields as the binary records store them.
inline std::string Int32(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}
inline std::string Float(float v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}
inline std::string Text(std::string_view t) { return Int32(int32_t(t.size())) + std::string(t); }
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += char(b);
  return s;
}

// Vectors as arrays, which compare and print.
using V3 = std::array<float, 3>;
using V4 = std::array<float, 4>;
inline V3 Components(const TVec3f& v) { return {v.x, v.y, v.z}; }
inline V4 Components(const TVector4f& v) { return {v.x, v.y, v.z, v.w}; }

inline std::string StreamBytes(TMemoryStream& m) {
  return std::string(reinterpret_cast<const char*>(m.Memory()), size_t(m.Size()));
}

inline std::string DocumentText(TKRTParserEx& doc) {
  TMemoryStream m;
  doc.SaveToStream(&m);
  return StreamBytes(m);
}

// The binary document form: the magic bytes, the section count, then each
// section's nodes.
inline std::string DocumentBinary(const TKRTParserEx& doc) {
  TMemoryStream m;
  m.WriteBuffer(ParserBinaryMagic, 4);
  m.WriteValue<int32_t>(doc.SectionCount());
  for (const TKRTParserStruct* s : doc.Sections()) s->WriteBinary(m);
  return StreamBytes(m);
}

// A whole class definition as a document: one section per slot, in slot
// order.
inline void SaveDefinition(const TXProperties& definition, TKRTParserEx& doc) {
  doc.Clear();
  for (int i = 0; i < PropertySlotCount; ++i) definition.GetProperty(TXPropertySlot(i))->SaveToParser(doc.AddSection());
}

inline std::string DefinitionText(const TXProperties& definition) {
  TKRTParserEx doc;
  SaveDefinition(definition, doc);
  return DocumentText(doc);
}

inline void LoadDefinitionBytes(TXProperties& definition, std::string_view bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  m.SetPosition(0);
  definition.LoadFromStream(&m);
}

// One section's text, loaded into a property.
inline void LoadSection(TXBaseProperty& property, std::string_view body) {
  TKRTParserEx doc;
  TMemoryStream m;
  std::string text = "section.begin\n" + std::string(body) + "\nsection.end\n";
  m.WriteBuffer(text.data(), int64_t(text.size()));
  m.SetPosition(0);
  ASSERT_TRUE(doc.LoadFromStream(&m)) << text;
  ASSERT_EQ(doc.SectionCount(), 1);
  property.LoadFromParser(doc.GetSection(0));
}

// The property's keys as a document's text.
inline std::string SectionText(const TXBaseProperty& property) {
  TKRTParserEx doc;
  property.SaveToParser(doc.AddSection());
  return DocumentText(doc);
}

inline std::string RecordBytes(const TXBaseProperty& property) {
  TMemoryStream m;
  property.WriteToStream(&m);
  return StreamBytes(m);
}

inline void ReadRecord(TXBaseProperty& property, std::string_view bytes) {
  TMemoryStream m;
  m.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  m.SetPosition(0);
  property.ReadFromStream(&m);
}

}  // namespace engine::test
