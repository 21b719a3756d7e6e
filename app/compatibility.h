// The program's compatibility settings with the system: data-execution
// prevention, which Linux has no per-process switch for, and the value
// "DisableNXShowUI" kept for the program's path in a value file of our own
// under the user's configuration folder (platform/valuestore.h), where the
// system registry would keep it.
#pragma once

#include <string>

namespace engine::platform {
class TValueStore;
}

namespace engine::app {

inline constexpr const char* kDisableNXShowUI = "DisableNXShowUI";

// The compatibility value file: the configuration folder +
// "ulmar/compatibility.values" ('' without a configuration folder).
std::string CompatibilityValuesFile();

// Nothing to switch on Linux: False, and nothing changes.
bool DisableDataExecutionPrevention();

// exeName '' means the program's own file. True when the file holds a
// string value (rdString or rdExpandString) named exeName whose text equals
// "DisableNXShowUI" ignoring case; False when the file cannot be read, or
// the value is missing, of another type or another text.
bool CheckDisableNXShowUI(const std::string& exeName, const std::string& valuesFile = CompatibilityValuesFile());
// The same name rule. Writes "DisableNXShowUI" as a string value named
// exeName unless one is there already (as CheckDisableNXShowUI finds it),
// making the file and its folders; True when it wrote, False when the value
// was there or the file could not be read or written. No error is shown.
bool WriteDisableNXShowUI(const std::string& exeName, const std::string& valuesFile = CompatibilityValuesFile());

// A string value of an opened store: its data, cut at its first zero byte,
// when it is not empty and its type is rdString or rdExpandString; '' in
// every other case.
std::string RegReadStringValue(const platform::TValueStore& store, const std::string& name);
// Writes text as an rdString value.
bool RegWriteStringValue(platform::TValueStore& store, const std::string& name, const std::string& text);

}  // namespace engine::app
