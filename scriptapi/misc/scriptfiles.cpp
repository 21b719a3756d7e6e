#include <filesystem>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

namespace {

bool Acceptable(const std::string& name) {
  if (IsRelativeInsideName(name)) return true;
  LogError("Script file name refused: " + name);
  return false;
}

std::string InSaveFolder(const std::string& name) {
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  return GetSaveDirectory() + path;
}

}  // namespace

std::string ScriptReadFileName(const std::string& name) {
  if (!Acceptable(name)) return {};
  const std::string saved = InSaveFolder(name);
  std::error_code error;
  if (std::filesystem::is_regular_file(saved, error)) return saved;
  return name;
}

std::string ScriptWriteFileName(const std::string& name) {
  return Acceptable(name) ? InSaveFolder(name) : std::string();
}

}  // namespace engine::scriptapi
