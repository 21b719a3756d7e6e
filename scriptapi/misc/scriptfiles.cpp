/*
 * Turns a file name given by a script into a path: a read prefers a regular file in the save
 * folder and else keeps the name as given, a write goes to the save folder, and a refused name
 * gives an empty string.
 */
#include <filesystem>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

namespace misc_scriptfiles {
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
}  // namespace misc_scriptfiles

std::string ScriptReadFileName(const std::string& name) {
  if (!misc_scriptfiles::Acceptable(name)) return {};
  const std::string saved = misc_scriptfiles::InSaveFolder(name);
  // Taking an error code keeps a failed lookup from throwing; it counts as not saved.
  std::error_code error;
  if (std::filesystem::is_regular_file(saved, error)) return saved;
  return name;
}

std::string ScriptWriteFileName(const std::string& name) {
  return misc_scriptfiles::Acceptable(name) ? misc_scriptfiles::InSaveFolder(name) : std::string();
}

}  // namespace engine::scriptapi
