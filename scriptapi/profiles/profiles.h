// The user profile family ("RegisterUserFunctions"): menus keep per-player
// profiles (a folder each with "profile.cfg", saved games, replays and
// custom maps). Scripts create, select, rename and delete profiles, keep
// values in the profile's variables, list the saves, replays and custom
// maps with their dates, and load, save and delete them. Every row acts on
// the bound project's user profile; without one each does nothing and
// answers its default.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine {
class TXUserProfile;
}

namespace engine::scriptapi {

// The bound project's user profile; none without one.
TXUserProfile* ScriptUserProfile();

// A file's modification time as a list shows it: "dd/mm/yy hh:nn" in local
// time, always with '/' and ':' whatever the locale; "" for no file.
std::string ProfileFileDateText(const std::string& fileName);
std::string ProfileDateText(std::time_t time);

TApiTable UserProfileRows();
std::vector<TApiTable> UserProfileTables();

}  // namespace engine::scriptapi
