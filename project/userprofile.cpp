// Sections:
//   helpers
//   creation
//   names and folders
//   create, select, save, rename, delete
//   lists
//   paths of the profile's files
#include "project/userprofile.h"

#include <filesystem>
#include <system_error>

#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "platform/paths.h"
#include "project/project.h"
#include "project/projecttext_internal.h"
#include "script/statemachine.h"
#include "script/varstack.h"

namespace engine {

// ---------------------------------------------------------------------------
// Helpers

namespace {

namespace fs = std::filesystem;

// Doubles as the mark of a profile: RefreshProfilesList lists a folder only when this file is in
// it.
constexpr const char* kProfileFile = "profile.cfg";
constexpr const char* kDefaultsFile = ".\\data\\resources\\config.res";

// The disk path of an engine file name ('\' separators, any case).
std::string DiskPath(const std::string& name) { return platform::ResolvePath(platform::SlashPath(name)); }

// The entry without extension when its last characters are extension.
std::string WithoutExtension(const std::string& entry, std::string_view extension) {
  // "level1.map" with ".map" gives "level1"; with ".rep" it comes back whole.
  return EndsWithText(entry, extension) ? entry.substr(0, entry.size() - extension.size()) : entry;
}

// Lets callers pass a bare name or a list entry: "quick" and "quick.map" both give "quick.map".
std::string WithExtension(const std::string& name, std::string_view extension) {
  return EndsWithText(name, extension) ? name : name + std::string(extension);
}

// An index outside the list, such as the -1 of a failed IndexOf, gives '' instead of reading past
// the end.
std::string Entry(const TStringList& list, int index) {
  return index >= 0 && index < list.Count() ? list[index] : std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation

TXUserProfile::TXUserProfile(TXProject* project)
    : project_(project),
      stateMachine_(std::make_unique<TXStateMachine>()),
      userTree_(std::make_unique<TKRTParserStruct>()) {
  // CreateProfile clears the state machine and the tree, so both must exist by now. Its result is
  // dropped: when "player0" is on disk, name_ stays empty and SaveProfile writes nothing until a
  // profile is created or selected.
  CreateProfile("player0");
}

// Members are destroyed in reverse order of declaration, which would free the tree first; the
// resets put the state machine first. The destructor is defined here because the header only
// declares both types, and unique_ptr needs them complete to delete them.
TXUserProfile::~TXUserProfile() {
  stateMachine_.reset();
  userTree_.reset();
}

// ---------------------------------------------------------------------------
// Names and folders

std::string TXUserProfile::CleanProfileName(const std::string& name) {
  // Works byte by byte: "A. B/1" gives "AB1". The deleted characters are ASCII, so the bytes of a
  // UTF-8 letter stay together.
  std::string cleaned;
  for (char c : name)
    if (std::string_view(" \"'*./:<>?\\").find(c) == std::string_view::npos) cleaned.push_back(c);
  return TrimText(cleaned);
}

bool TXUserProfile::IsValidProfileName(const std::string& name) {
  // A name made of deleted characters alone, such as "...", cleans to '' and is refused.
  const std::string cleaned = CleanProfileName(name);
  return !cleaned.empty() && cleaned.find("..") == std::string::npos;
}

// Worked out on each call, so a change of SaveToGameRoot moves the paths built afterwards while
// name_ and the loaded data stay.
std::string TXUserProfile::ProfilesFolder() const {
  if (project_ && project_->SaveToGameRoot) return ".\\data\\profiles\\";
  return GetSaveDirectory() + "profiles\\";
}

// With an empty name_ this is the profiles folder itself, which is why SaveProfile and
// RenameProfile test the name before they touch the disk.
std::string TXUserProfile::ProfileFolder() const { return ProfilesFolder() + name_; }

// ---------------------------------------------------------------------------
// Create, select, save, rename, delete

bool TXUserProfile::CreateProfile(const std::string& name) {
  if (!IsValidProfileName(name)) return false;
  // Read anew so that profiles added on disk since the last refresh count as taken. A folder
  // without "profile.cfg" is not listed, so its name is free and the files in it show up in the
  // new profile's lists.
  RefreshProfilesList();
  const std::string cleaned = CleanProfileName(name);
  if (profiles_.IndexOf(cleaned) >= 0) return false;
  // The name comes before the three refreshes below, which build their folders from it.
  name_ = cleaned;
  // Emptied in place, so references handed out by StateMachine() and UserTree() stay valid across
  // profiles.
  stateMachine_->Variables->Clear();
  userTree_->Clear();
  RefreshSavesList();
  RefreshReplaysList();
  RefreshCustomsList();
  return true;
}

bool TXUserProfile::SelectProfile(const std::string& name) {
  if (!IsValidProfileName(name)) return false;
  const std::string cleaned = CleanProfileName(name);
  const std::string file = ProfilesFolder() + cleaned + "\\" + kProfileFile;
  TKRTParserEx document;
  // A file that loads but has no section goes the way of an unreadable one, as GetSection(0) needs
  // a section.
  if (DiskFileExists(file) && document.LoadFromFile(file) && document.SectionCount() > 0) {
    const TKRTParserStruct& root = *document.GetSection(0);
    name_ = cleaned;
    if (project_) project_->ReadEngineOptions(root.FindPath("Engine"));
    ReadVariables(root.FindPath("Variables"));
    // Without this, settings of the previous profile would survive the merge, or stay whole when
    // the file has no "UserStruct".
    userTree_->Clear();
    if (const TKRTParserStruct* user = root.FindPath("UserStruct")) userTree_->MergeTree(user, true);
  } else {
    // A file that is there but cannot be read is kept beside the new one.
    const std::string path = DiskPath(file);
    // Moving the old file away also frees the name: CreateProfile refuses one whose folder still
    // holds "profile.cfg".
    if (platform::IsFile(path)) {
      std::error_code error;
      fs::rename(path, path + ".bad", error);
      LogError("The profile file " + file + " cannot be read: kept as " + kProfileFile + ".bad" +
               (error ? " (failed: " + error.message() + ")" : std::string()) + ", the profile made anew");
    }
    CreateProfile(cleaned);
    TKRTParserEx defaults;
    defaults.LoadFromFile(kDefaultsFile);
    // Points into defaults, which must outlive the reads below. With no defaults file root is null
    // and the variables end up empty.
    const TKRTParserStruct* root = defaults.SectionCount() > 0 ? defaults.GetSection(0) : nullptr;
    // Set again, and the tree cleared again below, because CreateProfile changes nothing when it
    // refuses, as it does after a failed rename.
    name_ = cleaned;
    if (project_) project_->ReadEngineOptions(root ? root->FindPath("Engine.static") : nullptr);
    ReadVariables(root ? root->FindPath("Game.static") : nullptr);
    userTree_->Clear();
    SaveProfile();
  }
  RefreshSavesList();
  RefreshReplaysList();
  RefreshCustomsList();
  RefreshProfilesList();
  // Must follow the refresh. Selecting "PLAYER1" when the folder is "Player1" leaves name_ as
  // "Player1"; if the save failed and nothing is listed, the cleaned name stays.
  if (const int i = profiles_.IndexOf(name_); i >= 0) name_ = profiles_[i];
  return true;
}

// All variables go; a node without children gives none. A node whose first
// child has no children of its own holds one child per variable (name,
// value); otherwise its "Names" children give the variables' names (their
// values) and the "Values" child at each "Names" child's name the value.
void TXUserProfile::ReadVariables(const TKRTParserStruct* node) {
  TXStateMachineStack& variables = *stateMachine_->Variables;
  variables.Clear();
  if (!node || node->ChildCount() == 0) return;
  // Accepts null, so a variable listed under "Names" without a partner under "Values" gets an
  // empty value.
  auto valueOf = [](const TKRTParserStruct* n) { return n && n->HasValue() ? n->Value : std::string(); };
  if (node->GetChild(0)->ChildCount() == 0) {
    for (const TKRTParserStruct* child : node->Children()) variables.AddValue(child->Name, valueOf(child));
    return;
  }
  // For example, "Names" with a = "lives" and "Values" with a = "3" give the variable lives = 3.
  // If either node is missing, the variables stay empty.
  const TKRTParserStruct* names = node->FindPath("Names");
  const TKRTParserStruct* values = node->FindPath("Values");
  if (!names || !values) return;
  for (const TKRTParserStruct* child : names->Children())
    variables.AddValue(valueOf(child), valueOf(values->FindPath(child->Name)));
}

void TXUserProfile::SaveProfile() {
  if (name_.empty()) {
    LogError("SaveProfile : no profile is selected: nothing is written");
    return;
  }
  const std::string folder = ProfileFolder();
  // The folder must exist before SaveToFile can write into it.
  if (!EnsureDirectoryPath(folder)) return;
  TKRTParserEx document;
  TKRTParserStruct& root = *document.AddSection();
  TKRTParserStruct* engine = root.ForcePath("Engine");
  if (project_) project_->WriteEngineOptions(engine);
  // Children made by hand: a variable's name is taken as it is, never as a
  // path.
  TKRTParserStruct* variables = root.ForcePath("Variables");
  // The nodes made here have no children of their own, the shape that ReadVariables recognises by
  // its first child and reads back as name and value.
  const TXStateMachineStack& stack = *stateMachine_->Variables;
  for (int i = 0; i < stack.GetCount(); ++i) {
    auto* child = new TKRTParserStruct(variables);
    child->Name = stack.GetNameByIndex(i);
    child->Value = stack.GetValueByIndex(i);
  }
  root.ForcePath("UserStruct")->MergeTree(userTree_.get(), true);
  document.SaveToFile(folder + "\\" + kProfileFile);
}

bool TXUserProfile::RenameProfile(const std::string& newName) {
  if (!IsValidProfileName(newName)) return false;
  const std::string cleaned = CleanProfileName(newName);
  // A change of case alone ends here, so the folder keeps its spelling on disk.
  if (SameText(cleaned, name_)) return true;
  RefreshProfilesList();
  if (profiles_.IndexOf(cleaned) >= 0) return false;
  // A profile not saved yet has no folder to rename.
  const std::string from = DiskPath(ProfileFolder());
  // The test for an empty name matters: ProfileFolder() would then be the profiles folder, and the
  // rename would move every profile.
  if (!name_.empty() && platform::IsDirectory(from)) {
    std::error_code error;
    fs::rename(from, DiskPath(ProfilesFolder() + cleaned), error);
    if (error) {
      LogError("RenameProfile : " + name_ + " cannot be renamed to " + cleaned + ": " + error.message());
      return false;
    }
  }
  // Changed only once the disk agrees, so a failed rename leaves the profile usable under its old
  // name. profiles_ still holds the old entry until the next refresh.
  name_ = cleaned;
  return true;
}

// Works on the disk alone: deleting the current profile leaves name_, the variables and the tree
// loaded, and a later SaveProfile makes the folder again.
bool TXUserProfile::DeleteProfile(const std::string& name) {
  if (!IsValidProfileName(name)) return false;
  // The cleaned name is one path component; on disk it may differ in case.
  const std::string folder = DiskPath(ProfilesFolder());
  const std::string child = fs::path(DiskPath(ProfilesFolder() + CleanProfileName(name))).filename().string();
  return DeleteChildFolder(folder, child);
}

// ---------------------------------------------------------------------------
// Lists

// A folder that cannot be read leaves the list empty.
void TXUserProfile::RefreshFiles(TStringList& list, const std::string& folder, const char* extension) {
  list.Clear();
  std::error_code error;
  // The error_code forms keep a missing folder from throwing: the iterator then starts at the end
  // with error set, and the list stays empty.
  for (fs::directory_iterator it(DiskPath(ProfileFolder() + "\\" + folder), error), end; !error && it != end;
       it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (!it->is_directory(error) && EndsWithText(entry, extension)) list.Add(entry);
    // Forgets a failed query of one entry so that it does not end the loop. An error of increment
    // survives to the test after the loop, which drops the partial list.
    error.clear();
  }
  if (error) list.Clear();
}

void TXUserProfile::RefreshSavesList() { RefreshFiles(saves_, "saves", ".map"); }
void TXUserProfile::RefreshReplaysList() { RefreshFiles(replays_, "replays", ".rep"); }
void TXUserProfile::RefreshCustomsList() { RefreshFiles(customs_, customsFolder_, ".map"); }

void TXUserProfile::RefreshProfilesList() {
  profiles_.Clear();
  std::error_code error;
  const std::string folder = DiskPath(ProfilesFolder());
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    // The file name goes through ResolvePath because its case on disk may differ.
    if (it->is_directory(error) && platform::IsFile(platform::ResolvePath(it->path().string() + "/" + kProfileFile)))
      profiles_.Add(entry);
    error.clear();
  }
  if (error) profiles_.Clear();
}

std::string TXUserProfile::SaveName(int index) const { return WithoutExtension(Entry(saves_, index), ".map"); }
std::string TXUserProfile::ReplayName(int index) const { return WithoutExtension(Entry(replays_, index), ".rep"); }
std::string TXUserProfile::CustomName(int index) const { return WithoutExtension(Entry(customs_, index), ".map"); }
std::string TXUserProfile::ProfileNameAt(int index) const { return Entry(profiles_, index); }

// Searches the list as last refreshed, not the disk; the same holds for the lookups below.
int TXUserProfile::IndexOfSave(const std::string& name) const { return saves_.IndexOf(WithExtension(name, ".map")); }
int TXUserProfile::IndexOfReplay(const std::string& name) const {
  return replays_.IndexOf(WithExtension(name, ".rep"));
}
int TXUserProfile::IndexOfCustom(const std::string& name) const {
  return customs_.IndexOf(WithExtension(name, ".map"));
}
// Cleaned first, so "Player 1" finds the folder "Player1".
int TXUserProfile::IndexOfProfile(const std::string& name) const { return profiles_.IndexOf(CleanProfileName(name)); }

// ---------------------------------------------------------------------------
// Paths of the profile's files

std::string TXUserProfile::FilePath(const std::string& fileName, const std::string& folder,
                                    const char* extension) const {
  // The name is checked before the extension is added. For profile "Ann", " quick " in "saves"
  // gives the profiles folder + "Ann\saves\quick.map"; whether the file exists is not looked at.
  const std::string name = TrimText(fileName);
  if (!IsPlainFileName(name)) {
    LogError(std::string("The profile's ") + folder + " file name \"" + fileName + "\" is refused: only a plain " +
             "file name is taken");
    return {};
  }
  return ProfileFolder() + "\\" + folder + "\\" + WithExtension(name, extension);
}

std::string TXUserProfile::SaveFilePath(const std::string& fileName) const {
  return FilePath(fileName, "saves", ".map");
}
std::string TXUserProfile::ReplayFilePath(const std::string& fileName) const {
  return FilePath(fileName, "replays", ".rep");
}
std::string TXUserProfile::CustomFilePath(const std::string& fileName) const {
  return FilePath(fileName, customsFolder_, ".map");
}

bool TXUserProfile::SetCustomsRoot(const std::string& root) {
  // "/maps/mine/" becomes "maps\mine", which CustomsRoot gives back as "\maps\mine\".
  std::string folder = TrimText(root);
  for (char& c : folder)
    if (c == '/') c = '\\';
  while (!folder.empty() && folder.front() == '\\') folder.erase(0, 1);
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  // A leading separator is taken as the profile's folder, as the paths join
  // it; what is left must stay below it.
  if (folder.empty() || !IsRelativeInsideName(folder) || folder.find(':') != std::string::npos) {
    LogError("The profile's customs folder \"" + root + "\" is refused: only a folder inside the profile is taken");
    return false;
  }
  // Takes effect in paths at once, but customs_ keeps the old folder's files until
  // RefreshCustomsList. The setting outlasts a change of profile.
  customsFolder_ = folder;
  return true;
}

}  // namespace engine
