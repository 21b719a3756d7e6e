// The list of loading screens: each entry pairs a name (case ignored) with
// the file of a loading-screen definition. The list file is a document
// whose top-level sections are the entries, each with "name" and
// "filename".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class TStream;

struct TXProgressBarCollectionItem {
  std::string Name;
  std::string FileName;
};

class TXProgressBarCollection {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  const TXProgressBarCollectionItem& Item(int32_t index) const { return items_.at(size_t(index)); }
  // An empty entry at the end.
  TXProgressBarCollectionItem& Add() { return items_.emplace_back(); }
  void Clear() { items_.clear(); }

  // A missing file leaves the list as it was.
  void LoadFromFile(const std::string& fileName);
  // The list empties; a document that parses gives one entry per section.
  void LoadFromStream(TStream* stream);

  // Empty outside 0 .. Count - 1.
  std::string GetFileName(int32_t index) const;
  std::string GetName(int32_t index) const;
  // The first entry of that name, case ignored; -1.
  int32_t IndexOfName(std::string_view name) const;

 private:
  std::vector<TXProgressBarCollectionItem> items_;
};

}  // namespace engine
