// Wide text tables: UTF-16 texts by 8-bit key, their binary file and the
// list file of several tables.
//
// Sections:
//   TXWideStack
//   TXWideTable
//   TXWideTableList
#include <climits>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/texthelpers.h"
#include "base/files/tree.h"
#include "content/properties/propertyio.h"
#include "content/tables/texttables.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXWideStack

int32_t TXWideStack::IndexOf(std::string_view name) const {
  // Searching backwards gives the last of several items with the same name. SetValue overwrites a
  // repeated non-empty name, so through it only empty names can occur twice; Items is public,
  // though, and code that fills it directly relies on this order.
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (SameText(Items[size_t(i)].Name, name)) return i;
  return -1;
}

std::u16string TXWideStack::GetValue(int32_t index) const {
  // GetValueByName passes the -1 of a failed search straight in, so this range check is also what
  // turns an unknown key into an empty text.
  return index >= 0 && index < Count() ? Items[size_t(index)].Value : std::u16string();
}

std::u16string TXWideStack::GetValueByName(std::string_view name) const { return GetValue(IndexOf(name)); }

void TXWideStack::SetValue(const std::string& name, const std::u16string& value) {
  // The search walks the whole stack, so loading a table costs one such walk per string with a
  // non-empty key.
  int32_t index = name.empty() ? -1 : IndexOf(name);
  if (index >= 0) {
    // Only the value changes: the item keeps its place and the spelling of its first key. "Menu=a"
    // followed by "MENU=b" leaves one item named "Menu" with the value "b".
    Items[size_t(index)].Value = value;
    return;
  }
  Items.push_back({name, value});
}

void TXWideStack::AddFromText(std::u16string_view text) {
  // Later "=" signs belong to the text: "k=a=b" gives the key "k" and the value "a=b".
  size_t eq = text.find(u'=');
  if (eq == std::u16string_view::npos) {
    SetValue(WideToAnsi(text), {});
    return;
  }
  SetValue(WideToAnsi(text.substr(0, eq)), std::u16string(text.substr(eq + 1)));
}

void TXWideStack::ReadFromStream(TStream& stream) {
  Clear();
  try {
    if (stream.Remaining() < 4) throw EReadError("Wide table ends before its string count");
    const auto count = stream.ReadValue<int32_t>();
    // Every string takes at least its 4-byte length.
    if (count > stream.Remaining() / 4)
      throw EReadError(Format("Wide table of %d strings in %d bytes", count, stream.Remaining()));
    std::u16string text;
    std::string bytes;
    for (int32_t i = 0; i < count; ++i) {
      if (stream.Remaining() < 4) throw EReadError(Format("Wide table ends before string %d", i));
      const auto length = stream.ReadValue<int32_t>();
      // The product is taken in 64 bits because doubling a length of 2^30 or more would overflow
      // an int32. The test must stay ahead of the resize, which would turn a negative length into
      // a huge size.
      if (length < 0 || 2 * int64_t(length) > stream.Remaining())
        throw EReadError(Format("Wide table string %d of length %d does not fit the file", i, length));
      bytes.resize(2 * size_t(length));
      if (length > 0) stream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
      text.resize(size_t(length));
      // Units are put together low byte first whatever the processor's byte order: the bytes 41 04
      // give 0x0441. The uint8_t casts keep a byte of 0x80 or more from being sign-extended into
      // the other half.
      for (size_t k = 0; k < text.size(); ++k)
        text[k] = char16_t(uint8_t(bytes[2 * k]) | uint16_t(uint8_t(bytes[2 * k + 1])) << 8);
      AddFromText(text);
    }
  } catch (...) {
    // Strings read before the failure are dropped too, so a caller sees either the whole file or
    // nothing.
    Clear();
    throw;
  }
}

// ---------------------------------------------------------------------------
// TXWideTable

TXWideTable::TXWideTable() : store_(std::make_unique<TXWideStack>()) {}

TXWideTable::~TXWideTable() { Clear(); }

void TXWideTable::Clear() { store_->Clear(); }

void TXWideTable::LoadFromFile(const std::string& fileName) {
  // Clearing before the file test means that a missing file also removes the texts of the previous
  // load.
  Clear();
  if (FileStreamExists(fileName)) {
    if (std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone)) {
      try {
        store_->ReadFromStream(*stream);
      } catch (const Exception& e) {
        // The stack has already emptied itself here, so the range below is computed over no texts.
        LogError("Wide table " + fileName + " not loaded : " + e.Message());
      }
    }
  }
  UpdateCharRange();
}

std::u16string TXWideTable::GetText(std::string_view key) const { return store_->GetValueByName(key); }

void TXWideTable::UpdateCharRange() {
  // The bounds start inverted so that the first text replaces both. An empty text pulls the
  // minimum down to 0: "AZ" (65..90) together with "" gives 0..90.
  MinCharCode = INT32_MAX;
  MaxCharCode = -INT32_MAX;
  for (const TXWideStackItem& item : store_->Items) {
    uint16_t lowest, highest;
    WideTextCodeRange(item.Value, lowest, highest);  // 0 and 0 for an empty text
    if (lowest < MinCharCode) MinCharCode = lowest;
    if (highest > MaxCharCode) MaxCharCode = highest;
  }
}

// ---------------------------------------------------------------------------
// TXWideTableList

TXWideTableList::TXWideTableList() = default;

TXWideTableList::~TXWideTableList() = default;

void TXWideTableList::Clear() { tables_.clear(); }

TXWideTable* TXWideTableList::AddTable() {
  auto table = std::make_unique<TXWideTable>();
  // Read before the push, the size is the new table's own index, so the first table gets "0".
  table->ID = std::to_string(tables_.size());
  tables_.push_back(std::move(table));
  // The vector holds pointers, so this address stays valid while further tables are added, until
  // Clear or the list's end.
  return tables_.back().get();
}

int32_t TXWideTableList::IndexOfTable(std::string_view id) const {
  // Here the first match wins, unlike with keys. Tables loaded without an "ID" share the empty
  // one, and only the first of them is found by it.
  for (size_t i = 0; i < tables_.size(); ++i)
    if (SameText(tables_[i]->ID, id)) return int32_t(i);
  return -1;
}

TXWideTable* TXWideTableList::GetTable(int32_t index) const {
  return index >= 0 && index < Count() ? tables_[size_t(index)].get() : nullptr;
}

std::u16string TXWideTableList::GetWideTextByIndex(int32_t index, std::string_view key) const {
  const TXWideTable* table = GetTable(index);
  return table ? table->GetText(key) : std::u16string();
}

std::u16string TXWideTableList::GetWideText(std::string_view tableId, std::string_view key) const {
  return GetWideTextByIndex(IndexOfTable(tableId), key);
}

void TXWideTableList::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  TKRTParserEx doc;
  // A file that cannot be parsed or has no section leaves the present tables alone, while FileName
  // still takes the new name.
  if (doc.LoadFromFile(fileName) && doc.SectionCount() > 0) LoadFromNode(doc.GetSection(0));
  FileName = fileName;
}

void TXWideTableList::LoadFromNode(const TKRTParserStruct* node) {
  Clear();
  if (!node) return;
  for (const TKRTParserStruct* child : node->Children()) {
    TXWideTable* table = AddTable();
    propertyio::ReadOrDefault(*child, "FileName", table->FileName, std::string());
    // The default replaces the number AddTable gave, so a table without "ID" ends up with an empty
    // ID, not its index.
    propertyio::ReadOrDefault(*child, "ID", table->ID, std::string());
    // The argument is a reference to the table's own FileName. This works only as long as the
    // table's LoadFromFile and Clear leave that field alone.
    table->LoadFromFile(table->FileName);
  }
}

}  // namespace engine
