// The user profile family's 59 rows: the profile's variables, its state,
// the profiles themselves, the saves, replays and custom maps (load
// requests, saves, deletes, indices, names, paths and dates), the list
// refreshes and the customs folder.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "platform/paths.h"
#include "project/project.h"
#include "project/userprofile.h"
#include "script/statemachine.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/profiles/profiles.h"

namespace engine::scriptapi {

namespace fs = std::filesystem;

// Gives scripts access to the user profile of the bound project through one table of row
// functions. Each row passes its work as a lambda to OnProfile, ProfileText or OnVariables, which
// fetch the profile anew through ScriptUserProfile and hand it to Act or ActText, so no profile
// pointer is kept between calls. Saves, replays and custom maps share one set of templates, where
// a Kind of member pointers picks the TXUserProfile methods. Indices refer to lists the profile
// holds, so a script that works by index depends on when those lists were last refreshed.
TXUserProfile* ScriptUserProfile() {
  TXProject* project = BoundProject();
  // The project hands its profile out by reference, so this pointer is good only as long as the
  // project is; callers fetch it again for each call instead of storing it.
  return project ? &project->UserProfile() : nullptr;
}

// Builds the text from fixed numeric fields rather than a locale format. 5 March 2024, 9:07 local
// time, gives "05/03/24 09:07".
std::string ProfileDateText(std::time_t time) {
  std::tm local{};
  // A time that cannot be broken down into local fields gives "" instead of a text of zeros.
  if (!localtime_r(&time, &local)) return {};
  char text[32];
  // tm_mon counts from 0 and tm_year from 1900, hence the + 1 and the % 100: March is 2 and
  // becomes 03, 2024 is 124 and becomes 24. The usual 14 characters leave room to spare in the 32.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d", local.tm_mday, local.tm_mon + 1, local.tm_year % 100,
                local.tm_hour, local.tm_min);
  return text;
}

// Resolves the name to a platform path, takes its modification time and leaves the wording to
// ProfileDateText. DateAt relies on the empty name being accepted, since that is what it passes
// for an index outside the list.
std::string ProfileFileDateText(const std::string& fileName) {
  if (fileName.empty()) return {};
  struct stat st {};
  // stat follows links, so for a link the date is that of its target. A missing or unreadable file
  // ends here with "".
  if (::stat(platform::ResolvePath(fileName).c_str(), &st) != 0) return {};
  return ProfileDateText(st.st_mtime);
}

namespace profiles_users {
namespace {

// R appears only as the result type and cannot be deduced, so a row with an answer must name it,
// as in OnProfile<bool>. stated goes to Act as the answer for a call without a profile; IndexOf
// passes -1 because 0 is a real index there.
template <class R = void, class F>
R OnProfile(F&& body, int32_t stated = 0) noexcept {
  return Act<R>(ScriptUserProfile(), std::forward<F>(body), stated);
}
// String answers go into the caller's result slot rather than a return value, which is why these
// rows take a TScriptString pointer first and return void.
template <class F>
void ProfileText(TScriptString* result, F&& body) noexcept {
  ActText(result, ScriptUserProfile(), std::forward<F>(body));
}
// Narrows OnProfile to the profile's state machine, where the variables live. It takes no stated
// answer, so without a profile a number reads as 0 and a flag as false.
template <class R = void, class F>
R OnVariables(F&& body) noexcept {
  return OnProfile<R>([&](TXUserProfile& u) { return body(u.StateMachine()); });
}

// ---------------------------------------------------------------------------
// Variables

void SetUserValue(TScriptStringRef key, TScriptStringRef value) {
  OnVariables([&](TXStateMachine& m) { m.SetValueByName(key.view(), value.view()); });
}
void GetUserValue(TScriptString* result, TScriptStringRef key) {
  ProfileText(result, [&](TXUserProfile& u) { return u.StateMachine().GetValueByName(key.view()); });
}
void SetUserIntValue(TScriptStringRef key, int32_t value) {
  OnVariables([&](TXStateMachine& m) { m.SetIntValueByName(key.view(), value); });
}
int32_t GetUserIntValue(TScriptStringRef key) {
  return OnVariables<int32_t>([&](TXStateMachine& m) { return m.GetIntValueByName(key.view()); });
}
void SetUserFloatValue(TScriptStringRef key, float value) {
  OnVariables([&](TXStateMachine& m) { m.SetFloatValueByName(key.view(), value); });
}
float GetUserFloatValue(TScriptStringRef key) {
  return OnVariables<float>([&](TXStateMachine& m) { return m.GetFloatValueByName(key.view()); });
}
bool GetUserBoolValue(TScriptStringRef key) {
  return OnVariables<bool>([&](TXStateMachine& m) { return m.GetBoolValueByName(key.view()); });
}
void SetUserBoolValue(TScriptStringRef key, bool value) {
  OnVariables([&](TXStateMachine& m) { m.SetBoolValueByName(key.view(), value); });
}
// The Ind rows address a variable by its position in the state machine instead of its key; the
// index is passed on as it came from the script.
void SetUserValueInd(int32_t index, TScriptStringRef value) {
  OnVariables([&](TXStateMachine& m) { m.SetValueByIndex(index, value.str()); });
}
void GetUserValueInd(TScriptString* result, int32_t index) {
  ProfileText(result, [&](TXUserProfile& u) { return u.StateMachine().GetValueByIndex(index); });
}
int32_t GetUserIntValueInd(int32_t index) {
  return OnVariables<int32_t>([&](TXStateMachine& m) { return m.GetIntValueByIndex(index); });
}
void SetUserIntValueInd(int32_t index, int32_t value) {
  OnVariables([&](TXStateMachine& m) { m.SetIntValueByIndex(index, value); });
}
float GetUserFloatValueInd(int32_t index) {
  return OnVariables<float>([&](TXStateMachine& m) { return m.GetFloatValueByIndex(index); });
}
void SetUserFloatValueInd(int32_t index, float value) {
  OnVariables([&](TXStateMachine& m) { m.SetFloatValueByIndex(index, value); });
}
bool GetUserBoolValueInd(int32_t index) {
  return OnVariables<bool>([&](TXStateMachine& m) { return m.GetBoolValueByIndex(index); });
}
void SetUserBoolValueInd(int32_t index, bool value) {
  OnVariables([&](TXStateMachine& m) { m.SetBoolValueByIndex(index, value); });
}
// The profile acts as the machine's owner while its states run.
void UserExecuteState(TScriptStringRef state) {
  OnProfile([&](TXUserProfile& u) {
    // The owner has to be set before the state runs, as the state's code may look at it while
    // executing. It is not put back afterwards, so the profile remains the owner after this call.
    u.StateMachine().OwnerObject = &u;
    u.StateMachine().ExecuteStateByName(state.view());
  });
}

// ---------------------------------------------------------------------------
// Profiles

bool UserCreateProfile(TScriptStringRef name) {
  return OnProfile<bool>([&](TXUserProfile& u) { return u.CreateProfile(name.str()); });
}
bool UserSelectProfile(TScriptStringRef name) {
  return OnProfile<bool>([&](TXUserProfile& u) { return u.SelectProfile(name.str()); });
}
bool UserRenameProfile(TScriptStringRef name) {
  return OnProfile<bool>([&](TXUserProfile& u) { return u.RenameProfile(name.str()); });
}
// Only a profile: a folder directly in the profiles folder (not a link)
// that holds "profile.cfg", named without separators or "..".
bool UserDeleteProfile(TScriptStringRef name) {
  return OnProfile<bool>([&](TXUserProfile& u) {
    const std::string raw = name.str();
    // The raw name is tested before any path is built from it. ".." is refused anywhere in the
    // name, so "a..b" fails as well as "../a".
    if (raw.find_first_of("/\\") != std::string::npos || raw.find("..") != std::string::npos ||
        !TXUserProfile::IsValidProfileName(raw)) {
      LogError("UserDeleteProfile refused: \"" + raw + "\"");
      return false;
    }
    // The check uses the cleaned name, so it looks at the folder that name stands for rather than
    // at the raw text. ProfilesFolder is joined without a separator and must therefore end with
    // one.
    const std::string folder = platform::ResolvePath(u.ProfilesFolder() + TXUserProfile::CleanProfileName(raw));
    std::error_code error;
    // symlink_status reports a link as a link, so a link to a folder is not a directory here and
    // is refused; status would follow it. With the error_code overloads a missing path does not
    // throw but yields a status that fails both tests.
    if (!fs::is_directory(fs::symlink_status(folder, error)) ||
        !fs::is_regular_file(fs::symlink_status(folder + "/profile.cfg", error))) {
      LogError("UserDeleteProfile: no profile \"" + raw + "\"");
      return false;
    }
    // Reached only when the name, the folder and its "profile.cfg" have passed; the deletion
    // itself and its answer belong to the profile.
    return u.DeleteProfile(raw);
  });
}
// True tells that a profile was bound and asked to save; SaveProfile gives no result that could be
// passed on.
bool UserSaveProfile() {
  return OnProfile<bool>([](TXUserProfile& u) {
    u.SaveProfile();
    return true;
  });
}

// ---------------------------------------------------------------------------
// Saves, replays and custom maps

// The three kinds of profile files.
struct Kind {
  // Turns a bare name into the file's path. The templates take an empty path as a refused name and
  // stop.
  std::string (TXUserProfile::*path)(const std::string&) const;
  // Rebuilds the list that the list, name and index members read from.
  void (TXUserProfile::*refresh)();
  const TStringList& (TXUserProfile::*list)() const;
  // Gives the name at an index, with "" for an index outside the list; PathAt depends on that.
  std::string (TXUserProfile::*name)(int) const;
  int (TXUserProfile::*index)(const std::string&) const;
};
// The templates below take a Kind by reference as a template argument, which needs an object with
// static storage such as this one. The methods are thus fixed at compile time for each row.
constexpr Kind kSaves{&TXUserProfile::SaveFilePath, &TXUserProfile::RefreshSavesList, &TXUserProfile::SavesList,
                      &TXUserProfile::SaveName, &TXUserProfile::IndexOfSave};
// The five members of Kind have five different types, so two of them swapped would not compile. A
// method of another kind in the right position would, so check each name when editing.
constexpr Kind kReplays{&TXUserProfile::ReplayFilePath, &TXUserProfile::RefreshReplaysList, &TXUserProfile::ReplaysList,
                        &TXUserProfile::ReplayName, &TXUserProfile::IndexOfReplay};
constexpr Kind kCustoms{&TXUserProfile::CustomFilePath, &TXUserProfile::RefreshCustomsList, &TXUserProfile::CustomsList,
                        &TXUserProfile::CustomName, &TXUserProfile::IndexOfCustom};

// Only files a request: the path and the flag are stored in the project and nothing is loaded
// during the script call. A second request made before the first is served replaces its path.
template <const Kind& K>
void LoadFile(TScriptStringRef name) {
  OnProfile([&](TXUserProfile& u) {
    const std::string path = (u.*K.path)(name.str());
    TXProject* project = u.Project();
    // Leaving before either field is touched keeps an earlier request intact when this name is
    // refused.
    if (path.empty() || !project) return;
    // The name is stored before the flag, so a raised flag has its path in place.
    project->NeededMapFileName = path;
    project->NeededMap = true;
  });
}
// Shared body of SaveFile and SaveFileExt. It works on a profile already resolved by the caller,
// so it must be called from within OnProfile.
template <const Kind& K>
void SaveGame(TXUserProfile& u, const std::string& name, bool hideGui) {
  const std::string path = (u.*K.path)(name);
  TXProject* project = u.Project();
  if (path.empty() || !project) return;
  // The folder may not exist yet, for instance before the first save of a profile, and has to be
  // there before the file is written.
  EnsureDirectoryPath(ExtractFilePath(path));
  // The snapshot is taken before the map file is written; hideGui affects this step alone.
  project->TakeSnapShot(hideGui);
  project->SaveGameMapFile(path);
  (u.*K.refresh)();
}
// The plain form hides the interface in the snapshot; SaveFileExt leaves that choice to the
// script.
template <const Kind& K>
void SaveFile(TScriptStringRef name) {
  OnProfile([&](TXUserProfile& u) { SaveGame<K>(u, name.str(), true); });
}
template <const Kind& K>
void SaveFileExt(TScriptStringRef name, bool hideGui) {
  OnProfile([&](TXUserProfile& u) { SaveGame<K>(u, name.str(), hideGui); });
}
// Stands apart from SaveGame because a replay takes no snapshot and is written together with the
// name of the map it came from. The order is otherwise the same: folder, file, list refresh.
void SaveReplay(TScriptStringRef name, TScriptStringRef originMap) {
  OnProfile([&](TXUserProfile& u) {
    const std::string path = u.ReplayFilePath(name.str());
    TXProject* project = u.Project();
    if (path.empty() || !project) return;
    EnsureDirectoryPath(ExtractFilePath(path));
    project->SaveReplayFile(path, originMap.str());
    u.RefreshReplaysList();
  });
}
// A plain file of the profile (a link is removed, never followed).
template <const Kind& K>
void DeleteFile(TScriptStringRef name) {
  OnProfile([&](TXUserProfile& u) {
    const std::string path = (u.*K.path)(name.str());
    if (path.empty()) return;
    std::error_code error;
    // The error_code overload keeps a missing or locked file from throwing, and the row reports
    // nothing. The list is not rebuilt here; the kind's Refresh row does that.
    fs::remove(platform::ResolvePath(path), error);
  });
}
template <const Kind& K>
int32_t IndexOf(TScriptStringRef name) {
  // -1 marks "no profile" apart from index 0. The IndexOf rows in kRows repeat the -1 in their
  // TApiFailure, and the two have to agree.
  return OnProfile<int32_t>([&](TXUserProfile& u) { return (u.*K.index)(name.str()); }, -1);
}
template <const Kind& K>
int32_t Count() {
  // Counts the list as it stands, without looking at the disk, so it matches the indices NameAt
  // accepts until the next refresh.
  return OnProfile<int32_t>([](TXUserProfile& u) { return (u.*K.list)().Count(); });
}
template <const Kind& K>
void NameAt(TScriptString* result, int32_t index) {
  ProfileText(result, [&](TXUserProfile& u) { return (u.*K.name)(index); });
}
// The path of the entry at the index ('' outside the list).
template <const Kind& K>
std::string PathAt(TXUserProfile& u, int32_t index) {
  const std::string name = (u.*K.name)(index);
  // The test keeps an empty name from being turned into a path, which could otherwise name the
  // folder itself.
  return name.empty() ? std::string() : (u.*K.path)(name);
}
template <const Kind& K>
void PathAtText(TScriptString* result, int32_t index) {
  ProfileText(result, [&](TXUserProfile& u) { return PathAt<K>(u, index); });
}
template <const Kind& K>
void DateAt(TScriptString* result, int32_t index) {
  // Goes from index to name to path to file time. The time is read from disk on each call, so an
  // entry whose file has gone since the last refresh answers "".
  ProfileText(result, [&](TXUserProfile& u) { return ProfileFileDateText(PathAt<K>(u, index)); });
}
template <const Kind& K>
void Refresh() {
  OnProfile([](TXUserProfile& u) { (u.*K.refresh)(); });
}

// ---------------------------------------------------------------------------
// Names and lists

void UserGetProfileName(TScriptString* result) {
  ProfileText(result, [](TXUserProfile& u) { return u.ProfileName(); });
}
void UserGetProfileNameByIndex(TScriptString* result, int32_t index) {
  ProfileText(result, [&](TXUserProfile& u) { return u.ProfileNameAt(index); });
}
void UserGetProfileFileNameByIndex(TScriptString* result, int32_t index) {
  ProfileText(result, [&](TXUserProfile& u) {
    const std::string name = u.ProfileNameAt(index);
    // Built with a backslash and handed to the script unresolved, while UserDeleteProfile resolves
    // its folder first. An index outside the list gives "" rather than a path without a profile
    // name.
    return name.empty() ? std::string() : u.ProfilesFolder() + name + "\\profile.cfg";
  });
}
int32_t UserGetProfilesCount() {
  return OnProfile<int32_t>([](TXUserProfile& u) { return u.ProfilesList().Count(); });
}
void RefreshProfiles() {
  OnProfile([](TXUserProfile& u) { u.RefreshProfilesList(); });
}
void SetCustomsRoot(TScriptStringRef root) {
  OnProfile([&](TXUserProfile& u) { u.SetCustomsRoot(root.str()); });
}
void GetCustomsRoot(TScriptString* result) {
  ProfileText(result, [](TXUserProfile& u) { return u.CustomsRoot(); });
}
int32_t StateMachineHandle() {
  // Lets scripts use the profile's variables through rows that take a state machine handle; 0
  // without a profile.
  return OnProfile<int32_t>([](TXUserProfile& u) { return u.StateMachine().ScriptId.Handle(); });
}

// Places<1> numbers the rows from 1 in the order written, so UserProfileLoadMap, the 23rd, has
// place 23. A row inserted or moved shifts the places of those after it.
const auto kRows = Places<1>({
    Row<&SetUserValue>("procedure SetUserValue(const Key: String; const Value: String)"),
    Row<&GetUserValue>(" function GetUserValue(const Key: String): String"),
    Row<&SetUserIntValue>("procedure SetUserIntValue(const Key: String; Value: Integer)"),
    Row<&GetUserIntValue>(" function GetUserIntValue(const Key: String): Integer"),
    Row<&SetUserFloatValue>("procedure SetUserFloatValue(const Key: String; Value: Float)"),
    Row<&GetUserFloatValue>(" function GetUserFloatValue(const Key: String): Float"),
    Row<&GetUserBoolValue>(" function GetUserBoolValue(const Key: String): Boolean"),
    Row<&SetUserBoolValue>("procedure SetUserBoolValue(const Key: String; Value: Boolean)"),
    Row<&SetUserValueInd>("procedure SetUserValueInd(Index: Integer; const Value: String)"),
    Row<&GetUserValueInd>(" function GetUserValueInd(Index: Integer): String"),
    Row<&GetUserIntValueInd>(" function GetUserIntValueInd(Index: Integer): Integer"),
    Row<&SetUserIntValueInd>("procedure SetUserIntValueInd(Index: Integer; Value: Integer)"),
    Row<&GetUserFloatValueInd>(" function GetUserFloatValueInd(Index: Integer): Float"),
    Row<&SetUserFloatValueInd>("procedure SetUserFloatValueInd(Index: Integer; Value: Float)"),
    Row<&GetUserBoolValueInd>(" function GetUserBoolValueInd(Index: Integer): Boolean"),
    Row<&SetUserBoolValueInd>("procedure SetUserBoolValueInd(Index: Integer; Value: Boolean)"),
    Row<&UserExecuteState>("procedure UserExecuteState(const State: String)"),
    Row<&UserCreateProfile>(" function UserCreateProfile(const aName: String):Boolean"),
    Row<&UserSelectProfile>(" function UserSelectProfile(const aName: String):Boolean"),
    Row<&UserRenameProfile>(" function UserRenameProfile(const aName: String):Boolean"),
    Row<&UserDeleteProfile>(" function UserDeleteProfile(const aName: String):Boolean"),
    Row<&UserSaveProfile>(" function UserSaveProfile:Boolean"),
    Row<&LoadFile<kSaves>>("procedure UserProfileLoadMap(const aName: String)"),
    Row<&SaveFile<kSaves>>("procedure UserProfileSaveMap(const aName: String)"),
    Row<&SaveFileExt<kSaves>>("procedure UserProfileSaveMapExt(const filename: String; const hidegui: Boolean)"),
    Row<&DeleteFile<kSaves>>("procedure UserProfileDeleteMap(const aName: String)"),
    Row<&IndexOf<kSaves>>(" function UserProfileSaveMapIndex(const aName: String): Integer",
                          TApiFailure{THandleKind::None, 0, -1, TVarsOnFailure::Left, ""}),
    Row<&LoadFile<kReplays>>("procedure UserProfileLoadReplay(const aName: String)"),
    Row<&SaveReplay>("procedure UserProfileSaveReplay(const aName: String; const sOrignMap: String)"),
    Row<&DeleteFile<kReplays>>("procedure UserProfileDeleteReplay(const aName: String)"),
    Row<&IndexOf<kReplays>>(" function UserProfileReplayIndex(const aName: String): Integer",
                            TApiFailure{THandleKind::None, 0, -1, TVarsOnFailure::Left, ""}),
    Row<&LoadFile<kCustoms>>("procedure UserProfileLoadCustom(const aName: String)"),
    Row<&SaveFile<kCustoms>>("procedure UserProfileSaveCustom(const aName: String)"),
    Row<&SaveFileExt<kCustoms>>("procedure UserProfileSaveCustomExt(const filename: String; hidegui: Boolean)"),
    Row<&DeleteFile<kCustoms>>("procedure UserProfileDeleteCustom(const aName: String)"),
    Row<&IndexOf<kCustoms>>(" function UserProfileCustomIndex(const aName: String): Integer",
                            TApiFailure{THandleKind::None, 0, -1, TVarsOnFailure::Left, ""}),
    Row<&UserGetProfileName>(" function UserGetProfileName:String"),
    Row<&UserGetProfileNameByIndex>(" function UserGetProfileNameByIndex(aIndex: Integer):String"),
    Row<&UserGetProfileFileNameByIndex>(" function UserGetProfileFileNameByIndex(aIndex: Integer):String"),
    Row<&UserGetProfilesCount>(" function UserGetProfilesCount:Integer"),
    Row<&Count<kSaves>>(" function UserGetProfileSavesCount:Integer"),
    Row<&NameAt<kSaves>>(" function UserGetProfileSaveByIndex(aIndex: Integer):String"),
    Row<&PathAtText<kSaves>>(" function UserGetProfileSaveFilePathByIndex(aIndex: Integer):String"),
    Row<&DateAt<kSaves>>(" function UserGetProfileSaveDateByIndex(aIndex: Integer):String"),
    Row<&Count<kReplays>>(" function UserGetProfileReplaysCount:Integer"),
    Row<&NameAt<kReplays>>(" function UserGetProfileReplayByIndex(aIndex: Integer):String"),
    Row<&PathAtText<kReplays>>(" function UserGetProfileReplayFilePathByIndex(aIndex: Integer):String"),
    Row<&DateAt<kReplays>>(" function UserGetProfileReplayDateByIndex(aIndex: Integer):String"),
    Row<&Count<kCustoms>>(" function UserGetProfileCustomsCount:Integer"),
    Row<&NameAt<kCustoms>>(" function UserGetProfileCustomByIndex(aIndex: Integer):String"),
    Row<&PathAtText<kCustoms>>(" function UserGetProfileCustomFilePathByIndex(aIndex: Integer):String"),
    Row<&DateAt<kCustoms>>(" function UserGetProfileCustomDateByIndex(aIndex: Integer):String"),
    Row<&Refresh<kSaves>>("procedure UserProfileRefreshSavesList"),
    Row<&Refresh<kReplays>>("procedure UserProfileRefreshReplaysList"),
    Row<&Refresh<kCustoms>>("procedure UserProfileRefreshCustomsList"),
    Row<&RefreshProfiles>("procedure UserProfileRefreshProfilesList"),
    Row<&SetCustomsRoot>("procedure SetUserProfileCustomsRoot(const customsRoot: String)"),
    Row<&GetCustomsRoot>(" function GetUserProfileCustomsRoot:String"),
    Row<&StateMachineHandle>(" function GetUserProfileStateMachineHandle : Integer"),
});
// Catches a row dropped or added by accident, but not two rows that changed places.
static_assert(std::size(kRows) == 59, "the user profile family has 59 members");

}  // namespace
}  // namespace profiles_users

TApiTable UserProfileRows() { return profiles_users::kRows; }
// The family consists of a single table; the vector is the form in which a family hands out its
// tables.
std::vector<TApiTable> UserProfileTables() { return {UserProfileRows()}; }

}  // namespace engine::scriptapi
