// The variable stack of a state machine: an ordered list of named text
// variables (what scripts read and write by name), with an optional free
// tree that scripts may attach. Also used on its own as a plain key-to-text
// store. Names compare without regard to ASCII case; lookups run from the
// last entry, so the newest of equal names is found first.
//
// Forms: a flat list of keys in a tree node (read and written), the
// "Names"/"Values" pair form (read only), and a binary record:
//   int32 header   low 16 bits: count n (read back as signed),
//                  high 16 bits: 1 when a tree with children follows
//   n x (string "name=value", byte kind)
//   [tree in the tree's binary node form]
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/tree.h"

namespace engine {

struct TXStateMachineStackItem {
  std::string Name;
  std::string Value;
  uint8_t Kind = 3;  // flag bits; 2 marks a variable sent when peers synchronise
};

class TXStateMachineStack : public TObject {
 public:
  ENGINE_CLASS(TXStateMachineStack)
  // Every write by the engine stores this kind.
  static constexpr uint8_t kWrittenKind = 3;
  // The most variables a binary record can hold (its count is a signed 16-bit number).
  static constexpr int kMaxStreamCount = 32767;

  TXStateMachineStack() = default;
  ~TXStateMachineStack() override;
  TXStateMachineStack(const TXStateMachineStack&) = delete;
  TXStateMachineStack& operator=(const TXStateMachineStack&) = delete;

  // Removes every variable; the attached tree stays.
  void Clear() { Items.clear(); }
  int GetCount() const { return int(Items.size()); }
  bool IsValidIndex(int index) const { return index >= 0 && index < GetCount(); }
  int IndexOfName(std::string_view name) const;
  bool ValueExists(std::string_view name) const { return IndexOfName(name) >= 0; }

  std::string GetNameByIndex(int index) const;
  std::string GetValueByIndex(int index) const;
  std::string GetLineByIndex(int index) const;  // "name=value"
  uint8_t GetKindByIndex(int index) const;
  std::string GetValueByName(std::string_view name) const;
  // The stored text itself, valid until the list next changes; empty for
  // an unknown name.
  std::string_view ValueTextByName(std::string_view name) const;

  void SetValueByIndex(int index, std::string_view text);
  // Gives the index of the entry written.
  int SetValueByName(std::string_view name, std::string_view text);
  void SetNameByIndex(int index, const std::string& name);
  // A present non-empty name is updated; anything else is appended (so an
  // empty name always grows the list). Gives the index of the entry.
  int AddValue(const std::string& name, const std::string& text);
  // "name=value", split at the first "="; no "=" gives an empty value.
  int AddLine(std::string_view line);
  void DeleteByIndex(int index);
  // Appends one "name=value" line per variable.
  void ToStrings(TStringList& list) const;
  // A copy of the other's variables and a deep copy of its tree.
  void AssignFrom(const TXStateMachineStack& other);

  // The attached tree, created empty when absent.
  TKRTParserStruct* GetParser();
  TKRTParserStruct* Parser() const { return parser_.get(); }
  void FreeParser() { parser_.reset(); }

  void ReadFromParser(const TKRTParserStruct* node);
  void WriteToParser(TKRTParserStruct* node) const;
  // A truncated or corrupt record raises EReadError; the list keeps what
  // was read before.
  void ReadFromStream(TStream& stream);
  // More than kMaxStreamCount variables cannot be represented: EWriteError,
  // and nothing is written.
  void WriteToStream(TStream& stream) const;

  std::vector<TXStateMachineStackItem> Items;

 private:
  std::unique_ptr<TKRTParserStruct> parser_;  // owned
};

}  // namespace engine
