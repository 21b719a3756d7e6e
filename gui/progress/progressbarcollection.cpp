/*
 * Reads the list of loading-screen definitions from a parsed document and answers lookups by index
 * or by name. A load replaces the entries with one per section, in file order, and IndexOfName's
 * result can go straight into GetFileName, which answers -1 with an empty string.
 */
#include "gui/progress/progressbarcollection.h"

#include <memory>

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"

namespace engine {

void TXProgressBarCollection::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone);
  if (stream) LoadFromStream(stream.get());
}

void TXProgressBarCollection::LoadFromStream(TStream* stream) {
  // Cleared before parsing, so a null stream or a document that fails to parse leaves an empty
  // list.
  Clear();
  TKRTParserEx document;
  if (!stream || !document.LoadFromStream(stream)) return;
  for (const TKRTParserStruct* section : document.Sections()) {
    TXProgressBarCollectionItem& item = Add();
    item.Name = section->ReadString("name", "");
    item.FileName = section->ReadString("filename", "");
  }
}

std::string TXProgressBarCollection::GetFileName(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].FileName : std::string();
}

std::string TXProgressBarCollection::GetName(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].Name : std::string();
}

int32_t TXProgressBarCollection::IndexOfName(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(items_[size_t(i)].Name, name)) return i;
  return -1;
}

}  // namespace engine
