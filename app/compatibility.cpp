/*
 * Keeps one marker value per program name in a value store file, with a check and a writer built
 * from the same steps. Each call opens its own store, turns an empty name into the program's own
 * file through ProgramName and reads with RegReadStringValue, so both agree on what counts as
 * already set.
 */
#include "app/compatibility.h"

#include "base/classes/classes.h"
#include "platform/process.h"
#include "platform/valuestore.h"

namespace engine::app {

namespace {
std::string ProgramName(const std::string& exeName) { return exeName.empty() ? platform::OwnProgramFile() : exeName; }
}  // namespace

std::string CompatibilityValuesFile() {
  const std::string folder = platform::ConfigFolder();
  // The parts are joined without a separator, so the folder has to end with one.
  return folder.empty() ? std::string() : folder + "ulmar/compatibility.values";
}

bool DisableDataExecutionPrevention() { return false; }

std::string RegReadStringValue(const platform::TValueStore& store, const std::string& name) {
  platform::TRegDataType type;
  std::string data;
  if (!store.ReadValue(name, type, data) || data.empty()) return {};
  if (type != platform::TRegDataType::rdString && type != platform::TRegDataType::rdExpandString) return {};
  // Without a zero byte find gives npos, and substr then keeps the whole text.
  return data.substr(0, data.find('\0'));
}

bool RegWriteStringValue(platform::TValueStore& store, const std::string& name, const std::string& text) {
  return store.WriteValue(name, platform::TRegDataType::rdString, text);
}

bool CheckDisableNXShowUI(const std::string& exeName, const std::string& valuesFile) {
  platform::TValueStore store;
  if (valuesFile.empty() || !store.Open(valuesFile)) return false;
  return SameText(RegReadStringValue(store, ProgramName(exeName)), kDisableNXShowUI);
}

bool WriteDisableNXShowUI(const std::string& exeName, const std::string& valuesFile) {
  platform::TValueStore store;
  if (valuesFile.empty() || !store.Open(valuesFile)) return false;
  const std::string name = ProgramName(exeName);
  // A marker already there in any letter case stays as it is and the file is not rewritten.
  if (SameText(RegReadStringValue(store, name), kDisableNXShowUI)) return false;
  return RegWriteStringValue(store, name, kDisableNXShowUI);
}

}  // namespace engine::app
