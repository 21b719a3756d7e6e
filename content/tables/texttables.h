// Text tables: where every user-visible text of the game comes from.
//
// Sections:
//   TXLocaleTable, TXLocaleTableList   8-bit texts by key; include macros
//   TXWideStack, TXWideTable,          UTF-16 texts by 8-bit key, with the
//   TXWideTableList                    code range the Unicode fonts build
//
// A table list holds several tables, each with a textual ID (the language
// or the text group), read from a structured-tree list file whose first
// section has one child per table ("FileName", "ID"). Keys compare without
// regard to ASCII case; of equal keys the last one counts. Unknown keys,
// IDs and indices give empty texts.
//
// Locale texts may hold include macros, "%include(ID;key,key2)%": each
// entry names a key, optionally after a table ID and ";" (no ID: the
// default table). The macro is replaced by the entries' texts joined, after
// expanding macros in them in turn; a macro whose texts are all empty, or
// one that would include a text already being expanded, stays as written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

class TKRTParserStruct;
class TXStateMachineStack;

// ---------------------------------------------------------------------------
// TXLocaleTable

class TXLocaleTable : public TObject {
 public:
  ENGINE_CLASS(TXLocaleTable)
  TXLocaleTable();
  ~TXLocaleTable() override;
  TXLocaleTable(const TXLocaleTable&) = delete;
  TXLocaleTable& operator=(const TXLocaleTable&) = delete;

  // The entries: variable name = key, value = text.
  const TXStateMachineStack& Store() const { return *store_; }
  std::string FileName;
  std::string ID;

  void Clear();
  // Clear, then the file's entries in the variable stack's binary form when
  // the file exists; a corrupt file leaves the table empty (ERROR line).
  // FileName is not changed.
  void LoadFromFile(const std::string& fileName);
  // The text of the last entry whose key equals key ignoring case; empty
  // when none.
  std::string GetText(std::string_view key) const;

 private:
  std::unique_ptr<TXStateMachineStack> store_;  // owned
  // ASCII-folded key -> index of the last entry of that key, rebuilt with
  // every change of the store (which only Clear and LoadFromFile make).
  std::unordered_map<std::string, int32_t> index_;
};

// ---------------------------------------------------------------------------
// TXLocaleTableList

class TXLocaleTableList : public TObject {
 public:
  ENGINE_CLASS(TXLocaleTableList)
  TXLocaleTableList();
  ~TXLocaleTableList() override;
  TXLocaleTableList(const TXLocaleTableList&) = delete;
  TXLocaleTableList& operator=(const TXLocaleTableList&) = delete;

  std::string FileName;
  // Where macro entries without a table ID look; not owned (nullptr: they
  // look in a table whose ID is empty).
  TXLocaleTable* DefaultTable = nullptr;
  // Whether the list's users ask for include expansion; the list itself
  // never reads it.
  bool UseTags = false;

  // Frees the tables.
  void Clear();
  int32_t Count() const { return int32_t(tables_.size()); }
  // A new empty table whose ID is its index in decimal.
  TXLocaleTable* AddTable();
  // The first table whose ID equals id ignoring case; -1.
  int32_t IndexOfTable(std::string_view id) const;
  // nullptr outside 0..Count-1.
  TXLocaleTable* GetTable(int32_t index) const;

  // The table's text for key, expanded when expand is set; empty for an
  // index or ID outside the list.
  std::string GetTableTextByIndex(int32_t index, std::string_view key, bool expand) const;
  std::string GetTableText(std::string_view tableId, std::string_view key, bool expand) const;
  // Replaces the include macros of text (see the header comment). Nesting
  // stops at MaxIncludeDepth: deeper macros stay as written.
  std::string ExpandIncludes(const std::string& text) const;
  static constexpr int MaxIncludeDepth = 16;

  // The list file's first section, when the file exists.
  void LoadFromFile(const std::string& fileName);
  // Clear, then one table per child: its "FileName" and "ID" (both empty
  // when absent), loaded when that file exists (the name as written,
  // relative to the current folder).
  void LoadFromNode(const TKRTParserStruct* node);

 private:
  struct Matchers;
  struct Entry;
  std::string Expand(const std::string& text, std::vector<Entry>& chain, int depth) const;

  std::vector<std::unique_ptr<TXLocaleTable>> tables_;  // owned
  std::unique_ptr<Matchers> matchers_;                  // owned: the compiled macro expressions
};

// ---------------------------------------------------------------------------
// TXWideStack

struct TXWideStackItem {
  std::string Name;  // the key, 8-bit
  std::u16string Value;
};

class TXWideStack : public TObject {
 public:
  ENGINE_CLASS(TXWideStack)
  std::vector<TXWideStackItem> Items;

  void Clear() { Items.clear(); }
  int32_t Count() const { return int32_t(Items.size()); }
  // The last item whose Name equals name ignoring case; -1.
  int32_t IndexOf(std::string_view name) const;
  // Empty outside 0..Count-1.
  std::u16string GetValue(int32_t index) const;
  std::u16string GetValueByName(std::string_view name) const;
  // A present non-empty name gets the value; anything else is appended (so
  // an empty name always appends).
  void SetValue(const std::string& name, const std::u16string& value);
  // "key=text", split at the first "=" (no "=": the whole text is the key
  // and the value is empty); the key is narrowed to 8 bits.
  void AddFromText(std::u16string_view text);
  // Clear, then the wide table file form: an int32 count, then per string
  // an int32 length in UTF-16 code units and the code units. A count or
  // length the stream cannot hold raises EReadError and leaves the stack
  // empty.
  void ReadFromStream(TStream& stream);
};

// ---------------------------------------------------------------------------
// TXWideTable

class TXWideTable : public TObject {
 public:
  ENGINE_CLASS(TXWideTable)
  TXWideTable();
  ~TXWideTable() override;

  TXWideStack& Store() const { return *store_; }
  // The lowest and highest UTF-16 code unit of the texts, as the last
  // UpdateCharRange found them (0..255 before any load).
  int32_t MinCharCode = 0;
  int32_t MaxCharCode = 255;
  std::string FileName;
  std::string ID;

  // Empties the store; the range stays.
  void Clear();
  // Clear, then the file when it exists (a corrupt one leaves the table
  // empty, with an ERROR line), then UpdateCharRange in every case.
  void LoadFromFile(const std::string& fileName);
  std::u16string GetText(std::string_view key) const;
  // Min/Max over every text's lowest and highest code unit, an empty text
  // counting as 0..0; with no texts 2147483647 / -2147483647.
  void UpdateCharRange();

 private:
  std::unique_ptr<TXWideStack> store_;  // owned
};

// ---------------------------------------------------------------------------
// TXWideTableList

class TXWideTableList : public TObject {
 public:
  ENGINE_CLASS(TXWideTableList)
  TXWideTableList();
  ~TXWideTableList() override;
  TXWideTableList(const TXWideTableList&) = delete;
  TXWideTableList& operator=(const TXWideTableList&) = delete;

  std::string FileName;

  // Frees the tables.
  void Clear();
  int32_t Count() const { return int32_t(tables_.size()); }
  // A new empty table whose ID is its index in decimal.
  TXWideTable* AddTable();
  // The first table whose ID equals id ignoring case; -1.
  int32_t IndexOfTable(std::string_view id) const;
  // nullptr outside 0..Count-1.
  TXWideTable* GetTable(int32_t index) const;
  // Empty for an index or ID outside the list.
  std::u16string GetWideTextByIndex(int32_t index, std::string_view key) const;
  std::u16string GetWideText(std::string_view tableId, std::string_view key) const;

  // The list file's first section, when the file exists; FileName :=
  // fileName.
  void LoadFromFile(const std::string& fileName);
  // Clear, then one table per child: its "FileName" and "ID" (both empty
  // when absent), then the table's LoadFromFile (the name as written,
  // relative to the current folder).
  void LoadFromNode(const TKRTParserStruct* node);

 private:
  std::vector<std::unique_ptr<TXWideTable>> tables_;  // owned
};

}  // namespace engine
