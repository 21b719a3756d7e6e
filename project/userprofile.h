// The project's current user profile: a named folder that keeps one
// player's engine options, script variables, a free-form settings tree and
// the player's saved games, custom maps and replays.
//
// Folders: the profiles folder is ".\data\profiles\" when the project saves
// to the game folder (SaveToGameRoot), else the save folder + "profiles\";
// a profile is the folder profiles folder + name with "profile.cfg" in it,
// and "saves\" (*.map), "customs\" (*.map) and "replays\" (*.rep) below.
//
// "profile.cfg" is a structured-tree text file with one section and the
// nodes "Engine" (the project's engine options), "Variables" (one child per
// variable of the profile's state machine) and "UserStruct" (the settings
// tree of scripts). A new profile takes its defaults from
// ".\data\resources\config.res": "Engine.static" and "Game.static".
//
// Profile names are cleaned (blanks, quotes, '*', '.', '/', ':', '<', '>',
// '?' and '\' deleted, then trimmed), so a profile folder is always a
// direct child of the profiles folder; nothing here touches a folder
// outside it.
#pragma once

#include <memory>
#include <string>

#include "base/classes/classes.h"

namespace engine {

class TKRTParserStruct;
class TXProject;
class TXStateMachine;

class TXUserProfile : public TComponent {
 public:
  ENGINE_CLASS(TXUserProfile)
  // The state machine, the lists and the user tree; then CreateProfile
  // ("player0"), which leaves the name empty when that profile exists on
  // disk. project may be nullptr (profiles under the save folder, no
  // engine options).
  explicit TXUserProfile(TXProject* project);
  ~TXUserProfile() override;

  TXProject* Project() const { return project_; }
  // The current profile's name ('' until one is created or selected).
  const std::string& ProfileName() const { return name_; }
  // Its variables are the profile's; its states come from the resource's
  // UserStateMachineFileName.
  TXStateMachine& StateMachine() const { return *stateMachine_; }
  // The "UserStruct" settings of scripts (a node outside any document).
  TKRTParserStruct& UserTree() const { return *userTree_; }

  // --- Names
  // name without every blank, '"', '\'', '*', '.', '/', ':', '<', '>',
  // '?' and '\', then trimmed.
  static std::string CleanProfileName(const std::string& name);
  // The cleaned name is not empty and holds no "..".
  static bool IsValidProfileName(const std::string& name);

  // --- Folders
  // ".\data\profiles\" with SaveToGameRoot, else the save folder +
  // "profiles\".
  std::string ProfilesFolder() const;
  // Profiles folder + the current name.
  std::string ProfileFolder() const;

  // --- Profiles
  // False for an invalid name or one that names an existing profile
  // (ignoring case). Else the current profile becomes the cleaned name
  // with no variables and an empty user tree; nothing is written until
  // SaveProfile.
  bool CreateProfile(const std::string& name);
  // False for an invalid name. Loads the profile's "profile.cfg"; when it
  // is missing or unreadable the profile is made anew from the defaults
  // file and saved (an unreadable file is kept as "profile.cfg.bad"). The
  // lists are refreshed and the name takes the spelling on disk. True.
  bool SelectProfile(const std::string& name);
  // Writes "profile.cfg" into the profile's folder (made when missing);
  // nothing when the folder cannot be made or the profile has no name.
  void SaveProfile();
  // False for an invalid name, a name of another existing profile, or a
  // folder that could not be renamed (the name then stays). True at once
  // for the current name in any case.
  bool RenameProfile(const std::string& newName);
  // False for an invalid name. Deletes profiles folder + cleaned name with
  // everything in it (links inside are removed, never followed); True when
  // nothing of it is left, also when there was no such folder.
  bool DeleteProfile(const std::string& name);

  // --- Lists (as the file system gives them; ASCII case ignored)
  // The file names (with extension) in the profile's "saves\" (*.map),
  // "replays\" (*.rep) and "customs\" (*.map) folders.
  void RefreshSavesList();
  void RefreshReplaysList();
  void RefreshCustomsList();
  // The folders directly in the profiles folder that hold a "profile.cfg".
  void RefreshProfilesList();
  const TStringList& SavesList() const { return saves_; }
  const TStringList& ReplaysList() const { return replays_; }
  const TStringList& CustomsList() const { return customs_; }
  const TStringList& ProfilesList() const { return profiles_; }
  // The entry without its extension; '' outside the list.
  std::string SaveName(int index) const;
  std::string ReplayName(int index) const;
  std::string CustomName(int index) const;
  // The entry as listed; '' outside the list.
  std::string ProfileNameAt(int index) const;
  // The index of name (".map" or ".rep" appended unless it ends in it);
  // -1 when absent.
  int IndexOfSave(const std::string& name) const;
  int IndexOfReplay(const std::string& name) const;
  int IndexOfCustom(const std::string& name) const;
  // The index of the cleaned name; -1 when absent.
  int IndexOfProfile(const std::string& name) const;

  // --- Paths of the profile's files
  // The profile's folder + "\saves\" / "\replays\" / "\customs\" + the
  // trimmed file name, ".map" / ".rep" appended unless it ends in it. Only
  // a plain file name is taken (no '\', '/', ':' or ".."): any other gives
  // '' and is logged.
  std::string SaveFilePath(const std::string& fileName) const;
  std::string ReplayFilePath(const std::string& fileName) const;
  std::string CustomFilePath(const std::string& fileName) const;
  // The customs folder part of the custom maps' paths and list, as scripts
  // write it ("\customs\" at first). Only a relative folder that stays
  // inside the profile's folder is taken (no drive, no ".." part); false,
  // logged and unchanged otherwise.
  bool SetCustomsRoot(const std::string& root);
  std::string CustomsRoot() const { return "\\" + customsFolder_ + "\\"; }

 private:
  // Replaces the variables by the node's (see the .cpp).
  void ReadVariables(const TKRTParserStruct* node);
  void RefreshFiles(TStringList& list, const std::string& folder, const char* extension);
  std::string FilePath(const std::string& fileName, const std::string& folder, const char* extension) const;

  TXProject* project_;  // the owner; not owned
  std::string name_;
  std::string customsFolder_ = "customs";  // below the profile's folder, '\' separated
  TStringList saves_, replays_, customs_, profiles_;
  std::unique_ptr<TXStateMachine> stateMachine_;
  std::unique_ptr<TKRTParserStruct> userTree_;
};

}  // namespace engine
