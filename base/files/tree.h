// The structured tree: the in-memory form of nearly every configuration and
// content file the engine loads (project, resources, libraries, GUI setups,
// state machines, profiles), and its text and binary forms.
//
// Sections:
//   ParserNoValue, limits, exceptions
//   TKRTParserStruct  one node: name, value, ordered children, typed access
//   TKRTParserEx      one document: the ordered section roots, load and save
//   Name tables       enumeration values stored by name
//
// Ownership: a node owns its children; a document owns its section roots.
// Deleting a node unlinks it from its parent (or its document) first.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"
#include "core/exception.h"

namespace engine {

class TKRTParserEx;
class TIntegerList;

// The value of a node that has none: the one character with code 0. Used as
// a path it stands for the node the accessor is called on.
inline const std::string ParserNoValue(1, '\0');
inline bool IsParserNoValue(std::string_view s) { return s.size() == 1 && s[0] == '\0'; }

// Nesting deeper than this is refused by the text and binary readers: real
// files nest a few levels, and the cap keeps hostile input from exhausting
// the stack.
constexpr int ParserMaxDepth = 512;
// A binary node occupies at least this many bytes (three int32 fields).
constexpr int ParserMinNodeBytes = 12;

// Raised by the binary node reader for a corrupt or truncated node.
ENGINE_EXCEPTION(EParserReadError, EReadError);

// ---------------------------------------------------------------------------
// TKRTParserStruct

class TKRTParserStruct : public TObject {
 public:
  ENGINE_CLASS(TKRTParserStruct)
  // Appended at the end of the parent's children; takes the parent's document.
  explicit TKRTParserStruct(TKRTParserStruct* parent = nullptr);
  // Unlinks the node from its parent or document, then frees its subtree.
  ~TKRTParserStruct() override;
  TKRTParserStruct(const TKRTParserStruct&) = delete;
  TKRTParserStruct& operator=(const TKRTParserStruct&) = delete;

  std::string Name;
  std::string Value = ParserNoValue;

  TKRTParserStruct* Parent() const { return parent_; }
  TKRTParserEx* Document() const { return document_; }
  bool HasValue() const { return !IsParserNoValue(Value); }

  // Frees every child; Value := ParserNoValue.
  void Clear();
  int ChildCount() const { return int(children_.size()); }
  TKRTParserStruct* GetChild(int index) const { return children_[size_t(index)]; }
  const std::vector<TKRTParserStruct*>& Children() const { return children_; }
  int IndexOfChild(const TKRTParserStruct* node) const;
  // First child whose Value equals text ignoring ASCII case, else -1.
  int IndexOfChildValue(std::string_view text) const;
  // Removes the node from its parent or document without freeing it.
  void Detach();
  // Names of the node and its ancestors below the section root, joined ".".
  std::string GetPathName() const;

  // Node at a dotted path below this node, or nullptr; creates nothing.
  TKRTParserStruct* FindPath(std::string_view path) const;
  // Node at a dotted path, created where missing; "*" alone always appends.
  TKRTParserStruct* ForcePath(std::string_view path);
  bool HasPath(std::string_view path) const;

  // Value views.
  bool GetValueAsBoolean() const;
  int32_t GetValueAsInteger() const;  // -1 when Value is no integer
  float GetValueAsSingle() const;     // -1 when Value is no number
  std::u16string GetValueAsWideString() const;
  void SetValueAsBoolean(bool v);
  void SetValueAsInteger(int32_t v);
  void SetValueAsSingle(float v);
  void SetValueAsWideString(std::u16string_view v);

  // Merges source (and its subtree) into this node: values overwrite, names
  // are matched with ForcePath. childrenOnly merges source's children here.
  void MergeTree(const TKRTParserStruct* source, bool childrenOnly);

  // --- Typed accessors. Paths are relative to this node; ParserNoValue
  // addresses this node itself. Read never creates nodes, Write creates the
  // path, Exchange reads or writes by the document's Saving flag.
  bool ReadBoolean(std::string_view path, bool def) const;
  int32_t ReadInteger(std::string_view path, int32_t def) const;
  uint16_t ReadWord(std::string_view path, uint16_t def) const;
  uint8_t ReadByte(std::string_view path, uint8_t def) const;
  float ReadSingle(std::string_view path, float def) const;
  double ReadDouble(std::string_view path, double def) const;
  std::string ReadString(std::string_view path, const std::string& def) const;
  std::u16string ReadWideString(std::string_view path, std::u16string_view def) const;
  void ReadVector(std::string_view path, const TVector4f& def, TVector4f& out, int count = 4) const;
  void ReadAffineVector(std::string_view path, const TVec3f& def, TVec3f& out, int count = 3) const;
  void ReadVector2(std::string_view path, const TTexPoint& def, TTexPoint& out) const;
  void ReadColor(std::string_view path, const TVector4f& def, TVector4f& out, int count = 4) const;
  void ReadStringList(std::string_view path, TStringList* list, bool protect = false) const;
  // Lines of the children joined with CR LF after each line.
  std::string ReadText(std::string_view path, std::string_view def, bool protect = false) const;
  void ReadIntegerList(std::string_view path, TIntegerList* list) const;
  // set: setSize bytes, bit i (byte i/8, bit i%8) stands for names[i].
  void ReadFlagSet(std::string_view path, std::span<const std::string_view> names, uint8_t* set, int setSize) const;

  void WriteBoolean(std::string_view path, bool v);
  void WriteInteger(std::string_view path, int32_t v);
  void WriteWord(std::string_view path, uint16_t v);
  void WriteLongWord(std::string_view path, uint32_t v);
  void WriteSingle(std::string_view path, float v);
  void WriteDouble(std::string_view path, double v);
  void WriteString(std::string_view path, std::string_view v);
  void WriteWideString(std::string_view path, std::u16string_view v);
  void WriteVector(std::string_view path, const TVector4f& v, int count = 4);
  void WriteAffineVector(std::string_view path, const TVec3f& v, int count = 3);
  void WriteColor(std::string_view path, const TVector4f& v, int count = 4);
  void WriteStringList(std::string_view path, const TStringList* list, bool protect = false);
  void WriteText(std::string_view path, std::string_view text, bool protect = false);
  void WriteIntegerList(std::string_view path, const TIntegerList* list);
  void WriteFlagSet(std::string_view path, std::span<const std::string_view> names, const uint8_t* set, int setSize);

  // Remove the node at path when the value equals the default.
  void WriteIntegerOrRemove(std::string_view path, int32_t v, int32_t def);
  void WriteStringOrRemove(std::string_view path, std::string_view v, std::string_view def);
  void WriteSingleOrRemove(std::string_view path, float v, float def);
  void WriteBooleanOrRemove(std::string_view path, bool v, bool def);

  bool ExchangeBoolean(bool& v, std::string_view path);
  bool ExchangeInteger(int32_t& v, std::string_view path);
  bool ExchangeWord(uint16_t& v, std::string_view path);
  bool ExchangeByte(uint8_t& v, std::string_view path);
  bool ExchangeSingle(float& v, std::string_view path);
  bool ExchangeString(std::string& v, std::string_view path);
  bool ExchangeVector(TVector4f& v, std::string_view path, int count = 4);
  bool ExchangeAffineVector(TVec3f& v, std::string_view path, int count = 3);
  bool ExchangeColor(TVector4f& v, std::string_view path, int count = 4);
  bool ExchangeStrings(TStringList* list, std::string_view path, bool protect = false);
  bool ExchangeText(std::string& text, std::string_view path, bool protect = false);

  // Generic exchange through a convertor class C with the class functions
  // TextFromValue(value, text) and ValueFromText(text, value).
  template <class C, class V>
  bool ExchangeValue(V& value, std::string_view path) {
    if (Saving()) {
      TKRTParserStruct* n = WriteNode(path);
      return C::TextFromValue(value, n->Value);
    }
    const TKRTParserStruct* n = ReadNode(path);
    return n && C::ValueFromText(n->Value, value);
  }

  // --- Binary node layout: name, value, child count, children.
  // Writes this node and its subtree.
  bool WriteBinary(TStream& stream) const;
  // Replaces this node's name, value and subtree. Every length and count is
  // checked against the bytes left; a corrupt node raises EParserReadError
  // and leaves this node cleared.
  bool ReadBinary(TStream& stream);
  // The same with tighter caps for trees from other machines: nodes nested
  // deeper than maxDepth below this one, or more than maxNodes nodes below
  // it, are refused as corrupt.
  bool ReadBinary(TStream& stream, int maxDepth, int64_t maxNodes);

  // The direction of the Exchange accessors: the document's Saving flag
  // (reading for a node outside any document).
  bool Saving() const;

 private:
  friend class TKRTParserEx;
  struct BinaryReadContext;
  void ReadBinaryNode(BinaryReadContext& ctx, int depth);
  // Removes the node from its parent's children or its document's sections.
  void Unlink();
  void SetDocumentTree(TKRTParserEx* document);
  // Node for a read (nullptr when missing) or write (forced) at path.
  const TKRTParserStruct* ReadNode(std::string_view path) const;
  TKRTParserStruct* WriteNode(std::string_view path);
  void RemovePath(std::string_view path);

  TKRTParserStruct* parent_ = nullptr;       // only pointed to from here
  TKRTParserEx* document_ = nullptr;         // only pointed to from here
  std::vector<TKRTParserStruct*> children_;  // owned: freed by Clear / the destructor
};

// ---------------------------------------------------------------------------
// TKRTParserEx

class TKRTParserEx : public TObject {
 public:
  ENGINE_CLASS(TKRTParserEx)
  TKRTParserEx() = default;
  ~TKRTParserEx() override;
  TKRTParserEx(const TKRTParserEx&) = delete;
  TKRTParserEx& operator=(const TKRTParserEx&) = delete;

  // Direction flag of the Exchange accessors: set by SaveToStream (True) and
  // LoadFromStream (False).
  bool Saving = true;
  // 0-based index of the faulty line after a failed text load, else -1.
  int LastErrorLine = -1;

  void Clear();
  int SectionCount() const { return int(sections_.size()); }
  TKRTParserStruct* GetSection(int index) const;
  const std::vector<TKRTParserStruct*>& Sections() const { return sections_; }
  // Appends node (a new one for nullptr) as a section root; a node owned
  // elsewhere (a parent or another document) is taken from its owner first.
  TKRTParserStruct* AddSection(TKRTParserStruct* node = nullptr);
  // Removes node from the sections without freeing it.
  void RemoveSection(TKRTParserStruct* node);

  // Loads the binary document form or, failing that, the text form. Gives
  // False (and logs) for a malformed file; the document is then empty.
  bool LoadFromStream(TStream* stream);
  bool LoadFromFile(const std::string& fileName);
  // The binary document form; False when the magic bytes differ. A corrupt
  // body raises EParserReadError.
  bool LoadBinary(TStream& stream);
  // The text form.
  bool SaveToStream(TStream* stream);
  bool SaveToFile(const std::string& fileName);

 private:
  friend class TKRTParserStruct;
  bool LoadText(std::string_view text);
  std::vector<TKRTParserStruct*> sections_;  // owned: freed by Clear / the destructor
};

// The first bytes of the binary document form.
constexpr uint8_t ParserBinaryMagic[4] = {0x14, 0x15, 0x16, 0x17};

// ---------------------------------------------------------------------------
// Name tables: enumeration values are stored by their names.

// Index of text among names[0..highIndex] ignoring ASCII case, searched from
// the last entry down (a later duplicate wins); def when absent.
int NameTableIndexOf(std::span<const std::string_view> names, int highIndex, std::string_view text, int def);
// When node's Value reads true: index := its Name's index in names; True
// when found.
bool ParserStructFlagIndex(std::span<const std::string_view> names, int highIndex, const TKRTParserStruct* node,
                           int& index);

}  // namespace engine
