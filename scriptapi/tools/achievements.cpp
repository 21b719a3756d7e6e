// The achievements bridge: loaded by its fixed name from the program's
// folder, its entry points found by name and called with the C convention
// (x86-64 has one), the ids of a call collected in one list.
#include "scriptapi/tools/achievements.h"

#include <charconv>
#include <memory>

#include "base/generalhelpers.h"
#include "platform/library.h"
#include "platform/paths.h"

namespace engine::scriptapi {

namespace tools_achievements {
namespace {

using TInit = int32_t (*)();
using TIds = int32_t (*)(int32_t count, const int32_t* ids);

struct TBridge {
  std::unique_ptr<platform::TDynamicLibrary> Library;
  TInit Init = nullptr;
  TIds Trigger = nullptr;
  TIds Clear = nullptr;
  std::vector<int32_t> Ids;  // the ids of the current call
};

TBridge& Bridge() {
  static TBridge bridge;
  return bridge;
}

// A whole field as an integer; 0 when it is not one.
int32_t FieldNumber(std::string_view text) {
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int32_t PassIds(TIds TBridge::*entry, TScriptStringRef list, int32_t delimiter, int32_t quote) {
  TBridge& bridge = Bridge();
  if (!bridge.Library || !(bridge.*entry)) return -1;
  bridge.Ids = AchievementIds(list.view(), ArgChar(delimiter), ArgChar(quote));
  if (bridge.Ids.empty()) return 0;
  return (bridge.*entry)(int32_t(bridge.Ids.size()), bridge.Ids.data());
}

bool Load(TScriptStringRef name) { return LoadAchievementBridge(name.str()); }
void Unload() { UnloadAchievementBridge(); }
bool Loaded() { return AchievementBridgeLoaded(); }
int32_t Init() {
  const TBridge& bridge = Bridge();
  return bridge.Library && bridge.Init ? bridge.Init() : -1;
}
int32_t Trigger(TScriptStringRef list, int32_t delimiter, int32_t quote) {
  return PassIds(&TBridge::Trigger, list, delimiter, quote);
}
int32_t Clear(TScriptStringRef list, int32_t delimiter, int32_t quote) {
  return PassIds(&TBridge::Clear, list, delimiter, quote);
}

// Without the bridge, and when a call fails, the integer functions answer -1.
constexpr TApiFailure kMinusOne = HandleArg(THandleKind::None, -1, TVarsOnFailure::Left);

const auto kRows = Places<1>({
    Row<&Load>(" function SteamAPPLoad(libName : String) : Boolean"),
    Row<&Unload>("procedure SteamAPPUnload"),
    Row<&Loaded>(" function IsSteamAPPLoaded : Boolean"),
    Row<&Init>(" function SteamAPPInit : Integer", kMinusOne),
    Row<&Trigger>(" function SteamAPPTriggerAchievements(const list : String; const delimiter, quote : Char) : Integer",
                  kMinusOne),
    Row<&Clear>(" function SteamAPPClearAchievements(const list : String; const delimiter, quote : Char) : Integer",
                kMinusOne),
});
static_assert(std::size(kRows) == 6, "the achievements family has 6 members");

}  // namespace
}  // namespace tools_achievements

std::vector<int32_t> AchievementIds(std::string_view list, char delimiter, char quote) {
  std::vector<int32_t> ids;
  if (tools_achievements::AllDigits(list)) {
    ids.push_back(tools_achievements::FieldNumber(list));
    return ids;
  }
  if (!DelimiterCharExists(list, delimiter)) return ids;
  for (const std::string& field : DelimiterStrings(list, delimiter, quote))
    ids.push_back(tools_achievements::FieldNumber(field));
  return ids;
}

bool LoadAchievementBridge(const std::string& name) {
  UnloadAchievementBridge();
  // Only the bridge's own name, from the program's folder: a script cannot
  // make the engine load any other code.
  if (!name.empty() && name != kAchievementBridgeName) return false;
  tools_achievements::TBridge& bridge = tools_achievements::Bridge();
  bridge.Library = platform::TDynamicLibrary::Open(platform::ProgramFolder() + kAchievementBridgeName);
  if (!bridge.Library) return false;
  bridge.Init = reinterpret_cast<tools_achievements::TInit>(bridge.Library->Symbol("InitSteam"));
  bridge.Trigger = reinterpret_cast<tools_achievements::TIds>(bridge.Library->Symbol("SteamTriggerAchievements"));
  bridge.Clear = reinterpret_cast<tools_achievements::TIds>(bridge.Library->Symbol("SteamClearAchievements"));
  return true;
}

void UnloadAchievementBridge() {
  tools_achievements::TBridge& bridge = tools_achievements::Bridge();
  bridge.Init = nullptr;
  bridge.Trigger = bridge.Clear = nullptr;
  bridge.Library.reset();
}

bool AchievementBridgeLoaded() { return tools_achievements::Bridge().Library != nullptr; }

TApiTable AchievementRows() { return tools_achievements::kRows; }
std::vector<TApiTable> AchievementTables() { return {AchievementRows()}; }

}  // namespace engine::scriptapi
