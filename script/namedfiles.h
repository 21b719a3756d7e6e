// Files the editor and scripts name (players, armies, AI regions and camera
// presets written and read by name): a name to write must stay inside the
// game folder or the save folder (a refused one is logged and writes
// nothing); a file to read that does not exist reads nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "script/scripthost.h"

namespace engine {

// The binary form written by write; False when the name is refused or the
// file cannot be made.
inline bool WriteNamedFile(const std::string& fileName, const std::function<void(TStream&)>& write) {
  const std::string name = ScriptSafeFileName(fileName);
  if (name.empty()) return false;
  std::unique_ptr<TStream> stream = CreateFileStream(name, fmCreate);
  if (!stream) return false;
  write(*stream);
  return true;
}

inline void ReadNamedFile(const std::string& fileName, const std::function<void(TStream&)>& read) {
  if (!FileStreamExists(fileName)) return;
  if (std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyNone)) read(*stream);
}

// The tree form: one section, filled by save.
inline bool WriteNamedTreeFile(const std::string& fileName, const std::function<void(TKRTParserStruct*)>& save) {
  const std::string name = ScriptSafeFileName(fileName);
  if (name.empty()) return false;
  TKRTParserEx document;
  save(document.AddSection());
  return document.SaveToFile(name);
}

// The first section of the file, when it has one, handed to load.
inline void ReadNamedTreeFile(const std::string& fileName, const std::function<void(const TKRTParserStruct*)>& load) {
  if (!FileStreamExists(fileName)) return;
  TKRTParserEx document;
  if (document.LoadFromFile(fileName) && document.SectionCount() > 0) load(document.GetSection(0));
}

}  // namespace engine
