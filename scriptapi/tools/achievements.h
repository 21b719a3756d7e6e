// The achievements family ("RegisterAchievementFunctions"): scripts load the
// store platform's bridge library, start it and pass achievement numbers to
// it. The bridge is not ours: the engine fixes its file name
// (libulmar2steam.so in the program's folder), its three exported C
// functions and their arguments, and hands their results to the script
// unchanged. Without the bridge every call answers -1 (False for the load).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine::scriptapi {

// The only library name a script may load (an empty name stands for it).
inline constexpr const char* kAchievementBridgeName = "libulmar2steam.so";

// The achievement ids of a script's list: all digits (or empty) one id;
// else, when the delimiter comes after the leading blanks, every field
// between delimiters (quote protecting them) read as an integer, 0 when it
// is not one; else none.
std::vector<int32_t> AchievementIds(std::string_view list, char delimiter, char quote);

// The bridge itself, unloaded when the program ends.
bool LoadAchievementBridge(const std::string& name);
void UnloadAchievementBridge();
bool AchievementBridgeLoaded();

TApiTable AchievementRows();
std::vector<TApiTable> AchievementTables();

}  // namespace engine::scriptapi
