// The data side of the configuration dialog: the descriptor document
// "config.res" (what each setting is, where it is stored, how it is drawn,
// its values and defaults), the values chosen so far in its "static" nodes,
// and the two files they are written to: the user profile's "profile.cfg"
// (engine and game settings) and a whole resource configuration file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/files/tree.h"

namespace engine::app {

// The profile a name that is no safe folder name gives.
inline constexpr const char* kDefaultProfileName = "player0";

// True for a profile name that may become a folder name: not empty and
// none of '"', '*', '.', '/', ':', '<', '>', '?', '\' and '|'.
bool IsSafeProfileName(std::string_view name);

// The automatic choice's thresholds of one preset.
struct TBenchmarkThresholds {
  int32_t MinLevel = 1, MinVideoPoint = 0, MinVideoPointSM20 = 0;
};
enum class TXBenchmarkPreset : uint8_t { bpMedium, bpHigh, bpUltra };

class TXConfig {
 public:
  TKRTParserEx Descriptors;
  std::string ProfileName;
  bool SaveToGameRoot = false;

  // Loads "config.res"; False for a missing or unreadable file.
  bool LoadDescriptors(const std::string& fileName);

  // The lists' child counts (0 without the node or without a section) and
  // their children (nullptr outside 0 .. count - 1).
  int32_t GameConfigCount() const;
  int32_t EngineConfigCount() const;
  int32_t ResourceConfigCount() const;
  int32_t FormVisibleCount() const;
  TKRTParserStruct* GameConfigItem(int32_t index) const;
  TKRTParserStruct* EngineConfigItem(int32_t index) const;
  TKRTParserStruct* ResourceConfigItem(int32_t index) const;
  TKRTParserStruct* FormVisibleItem(int32_t index) const;

  // The nodes of the collected values and the presets; nullptr when missing.
  TKRTParserStruct* EngineStatic() const;
  TKRTParserStruct* GameStatic() const;
  TKRTParserStruct* ResourceStatic() const;
  TKRTParserStruct* GameLocale() const;
  TKRTParserStruct* FormClick() const;

  int32_t FormWidth() const;   // -1 when not given
  int32_t FormHeight() const;  // -1 when not given
  std::string FormLocale() const;
  TBenchmarkThresholds Thresholds(TXBenchmarkPreset preset) const;

  // ".\data\profiles\<name>\profile.cfg" with SaveToGameRoot, else the save
  // folder's "profiles\<name>\profile.cfg"; a name that is no safe folder
  // name counts as "player0".
  std::string ProfileFileName() const;
  // "resource.default" as named with SaveToGameRoot (only a name that stays
  // inside the game folder; else ''), else the save folder followed by its
  // file-name part; '' without a section.
  std::string ResourceFileName() const;

  // Stores value under the descriptor of that name: as it is, or for a
  // "list" the "Value" of the entry whose "Key" it is (nothing when no
  // entry has it). The first descriptor of a name counts; an unknown name
  // changes nothing.
  void SetEngineValue(const std::string& name, const std::string& value, const std::string& suffix = "");
  void SetResourceValue(const std::string& name, const std::string& value);
  void SetGameValue(const std::string& name, const std::string& value);
  void SetValue(const std::string& name, const std::string& value);

  // Merges the engine and game values into the profile file's "Engine" and
  // "Variables", keeping everything else it holds. True when written.
  bool SaveProfile(const std::string& fileName = "");
  // Writes "resource.static" and "ProfileName" as a whole resource
  // configuration. True when written.
  bool SaveResourceConfig(const std::string& fileName = "");

 private:
  TKRTParserStruct* Root() const;
  TKRTParserStruct* Node(std::string_view path) const;
  int32_t ChildCount(std::string_view path) const;
  TKRTParserStruct* Child(std::string_view path, int32_t index) const;
  void SetListedValue(std::string_view list, const std::string& target, const std::string& name,
                      const std::string& value);
};

}  // namespace engine::app
