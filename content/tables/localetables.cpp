// Locale tables and table lists, and the expansion of include macros.
//
// Sections:
//   TXLocaleTable
//   TXLocaleTableList: tables, lookups, list file
//   TXLocaleTableList: include macros
#include <utility>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "content/properties/propertyio.h"
#include "content/tables/texttables.h"
#include "platform/regexpr.h"
#include "script/varstack.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXLocaleTable

TXLocaleTable::TXLocaleTable() : store_(std::make_unique<TXStateMachineStack>()) {}

TXLocaleTable::~TXLocaleTable() { Clear(); }

void TXLocaleTable::Clear() {
  store_->Clear();
  index_.clear();
}

void TXLocaleTable::LoadFromFile(const std::string& fileName) {
  Clear();
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  if (!stream) return;
  try {
    store_->ReadFromStream(*stream);
  } catch (const Exception& e) {
    Clear();
    LogError("Locale table " + fileName + " not loaded : " + e.Message());
    return;
  }
  index_.reserve(size_t(store_->GetCount()));
  for (int32_t i = 0; i < store_->GetCount(); ++i) index_[LowerCase(store_->Items[size_t(i)].Name)] = i;
}

std::string TXLocaleTable::GetText(std::string_view key) const {
  auto it = index_.find(LowerCase(key));
  return it == index_.end() ? std::string() : store_->Items[size_t(it->second)].Value;
}

// ---------------------------------------------------------------------------
// TXLocaleTableList: tables, lookups, list file

// The three expressions of a macro: the macro itself (lazy: it ends at the
// first ")%"), the entries of its argument (each up to the next comma) and
// the table ID and key of an entry. "\z" is the end of the input only.
struct TXLocaleTableList::Matchers {
  platform::TRegExpr macro{R"(%include\((.*?)\)%)"};
  platform::TRegExpr entry{R"((.*?)(\,|\z))"};
  platform::TRegExpr part{R"((.*?)(\;|\z))"};
};

// One (table, key) of a macro whose text is being expanded.
struct TXLocaleTableList::Entry {
  const TXLocaleTable* table;
  std::string key;
};

TXLocaleTableList::TXLocaleTableList() : matchers_(std::make_unique<Matchers>()) {}

TXLocaleTableList::~TXLocaleTableList() = default;

void TXLocaleTableList::Clear() { tables_.clear(); }

TXLocaleTable* TXLocaleTableList::AddTable() {
  auto table = std::make_unique<TXLocaleTable>();
  table->ID = std::to_string(tables_.size());
  tables_.push_back(std::move(table));
  return tables_.back().get();
}

int32_t TXLocaleTableList::IndexOfTable(std::string_view id) const {
  for (size_t i = 0; i < tables_.size(); ++i)
    if (SameText(tables_[i]->ID, id)) return int32_t(i);
  return -1;
}

TXLocaleTable* TXLocaleTableList::GetTable(int32_t index) const {
  return index >= 0 && index < Count() ? tables_[size_t(index)].get() : nullptr;
}

std::string TXLocaleTableList::GetTableTextByIndex(int32_t index, std::string_view key, bool expand) const {
  const TXLocaleTable* table = GetTable(index);
  if (!table) return {};
  std::string text = table->GetText(key);
  return expand ? ExpandIncludes(text) : text;
}

std::string TXLocaleTableList::GetTableText(std::string_view tableId, std::string_view key, bool expand) const {
  return GetTableTextByIndex(IndexOfTable(tableId), key, expand);
}

void TXLocaleTableList::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  TKRTParserEx doc;
  if (!doc.LoadFromFile(fileName) || doc.SectionCount() == 0) return;
  LoadFromNode(doc.GetSection(0));
}

void TXLocaleTableList::LoadFromNode(const TKRTParserStruct* node) {
  Clear();
  if (!node) return;
  for (const TKRTParserStruct* child : node->Children()) {
    TXLocaleTable* table = AddTable();
    propertyio::ReadOrDefault(*child, "FileName", table->FileName, std::string());
    propertyio::ReadOrDefault(*child, "ID", table->ID, std::string());
    if (FileStreamExists(table->FileName)) table->LoadFromFile(table->FileName);
  }
}

// ---------------------------------------------------------------------------
// TXLocaleTableList: include macros

namespace {

// Every match of expression in text, in order, as (group 1, group 2). The
// search never tries a match at the very end of the text, so an empty text
// gives nothing and no empty piece follows one that ends at the end.
std::vector<std::pair<std::string, std::string>> Pieces(platform::TRegExpr& expression, const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto end = int32_t(text.size());
  int32_t from = 1;
  while (from <= end && expression.Exec(text, from)) {
    out.emplace_back(expression.Match(1), expression.Match(2));
    int32_t next = expression.MatchPos(0) + expression.MatchLen(0);
    from = next > from ? next : from + 1;
  }
  return out;
}

std::string WithoutQuotes(std::string s) {
  std::erase(s, '"');
  return s;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

}  // namespace

std::string TXLocaleTableList::ExpandIncludes(const std::string& text) const {
  std::vector<Entry> chain;
  return Expand(text, chain, 0);
}

std::string TXLocaleTableList::Expand(const std::string& text, std::vector<Entry>& chain, int depth) const {
  std::string result = text;
  if (text.empty() || depth >= MaxIncludeDepth) return result;

  // The macros of the text as it is now: the expansion of one is not
  // searched for the next.
  std::vector<std::pair<std::string, std::string>> macros;
  {
    platform::TRegExpr& macro = matchers_->macro;
    int32_t from = 1;
    while (from <= int32_t(text.size()) && macro.Exec(text, from)) {
      macros.emplace_back(macro.Match(0), macro.Match(1));
      from = macro.MatchPos(0) + macro.MatchLen(0);
    }
  }

  for (const auto& [whole, argument] : macros) {
    std::vector<Entry> entries;
    for (const auto& [entryText, separator] : Pieces(matchers_->entry, argument)) {
      std::vector<std::pair<std::string, std::string>> parts = Pieces(matchers_->part, entryText);
      std::string id, key;
      if (!parts.empty() && parts[0].second == ";") {
        id = WithoutQuotes(parts[0].first);
        if (parts.size() > 1) key = WithoutQuotes(parts[1].first);
      } else if (!parts.empty()) {
        key = WithoutQuotes(parts[0].first);
      }
      const TXLocaleTable* table = id.empty() && DefaultTable ? DefaultTable : GetTable(IndexOfTable(id));
      entries.push_back({table, std::move(key)});
    }

    // A text that includes itself, directly or through others, keeps the
    // macro that would repeat it.
    bool repeats = false;
    for (const Entry& e : entries)
      for (const Entry& open : chain)
        if (e.table && e.table == open.table && SameText(e.key, open.key)) repeats = true;
    if (repeats) continue;

    std::string acc;
    for (const Entry& e : entries)
      if (e.table) acc += e.table->GetText(e.key);
    chain.insert(chain.end(), entries.begin(), entries.end());
    acc = Expand(acc, chain, depth + 1);
    chain.resize(chain.size() - entries.size());
    if (!acc.empty()) ReplaceAll(result, whole, acc);
  }
  return result;
}

}  // namespace engine
