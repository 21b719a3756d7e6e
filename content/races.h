// Races: the peoples of the game. A race has a name, a description, a
// priority, two state machines that run its side of the game (a global one
// and one for its groups, each with an enabled flag and an interval) and
// the object collection of the classes it can field. TXRaces holds every
// race of the project, the LOD actor library they share and the one
// state-machine library from which races, class definitions and scripts
// take their machines.
//
// Sections: TXRace | TXRaces
//
// The races file is a tree document with one section per race, in order
// (an empty section still makes a race):
//   "Name", "Priority", "Enabled"                     present only
//   "Description"                                     one entry per line
//   "GlobalStateMachine.LoadFromFile",
//   "GroupsStateMachine.LoadFromFile"                 a state-machine file: the
//                                                     machine becomes a copy of
//                                                     the library's master
//   "ObjectCollection.LoadFromFile"                   an object-collection file
//   "GlobalStateMachineEnabled", "GroupsStateMachineEnabled",
//   "GlobalStateMachineInterval", "GroupsStateMachineInterval"   present only
//   "Tag"                                             absent gives 0
//
// Ownership: the races own their machines and collections and the
// state-machine library; they are freed before the library, whose master
// machines hold the states every race, class and object machine shares.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/classes/classes.h"

namespace engine {

class ILODActorLibrary;
class TKRTParserStruct;
class TXObjectCollection;
class TXObjectItem;
class TXRaces;
class TXStateMachine;
class TXStateMachineLibrary;

// ---------------------------------------------------------------------------
// TXRace

class TXRace : public TCollectionItem {
 public:
  ENGINE_CLASS(TXRace)
  // Empty machines; an empty collection with the races' LOD actor library
  // and this race.
  explicit TXRace(TXRaces* races);
  ~TXRace() override;

  std::string Name;
  std::string Description;  // each line followed by CR LF
  int32_t Priority = 100;
  bool Enabled = false;
  bool GlobalStateMachineEnabled = false;
  bool GroupsStateMachineEnabled = false;
  int32_t GlobalStateMachineInterval = 500;
  int32_t GroupsStateMachineInterval = 500;
  int32_t Tag = 0;

  // The race's own machines; never nullptr.
  TXStateMachine* GetGlobalStateMachine() const { return globalStateMachine_.get(); }
  TXStateMachine* GetGroupsStateMachine() const { return groupsStateMachine_.get(); }
  // The machine becomes a copy of source (its states shared), acting for
  // no object, with its first state current. Nothing for nullptr.
  void SetGlobalStateMachine(const TXStateMachine* source);
  void SetGroupsStateMachine(const TXStateMachine* source);

  // Owned; never nullptr.
  TXObjectCollection* GetObjectCollection() const { return objectCollection_.get(); }
  // Assigns value into the owned collection; nothing for nullptr.
  void SetObjectCollection(const TXObjectCollection* value);
  int CountObjectCollection() const;
  // nullptr outside 0..CountObjectCollection-1.
  TXObjectItem* GetObjectItem(int index) const;
  // The item's base name; text stays as it is for an index out of range.
  void GetObjectBaseName(int index, std::string& text) const;
  TXObjectItem* FindObjectItem(std::string_view baseName) const;

  TXRaces* GetRaces() const;
  ILODActorLibrary* GetLODActorLibrary() const;
  TXStateMachineLibrary* GetStateMachineLibrary() const;

  // From a race: the name, description, priority, enabled flag, both
  // machines (shared states), the object collection and the tag; the
  // machine flags become False and the intervals 500.
  void Assign(const TPersistent* source) override;
  // "index - name".
  std::string GetDisplayName() const override;

  // One section of the races file, keys in the order of the header table.
  // The machines named there keep the master's current state and
  // variables.
  void LoadFromParser(const TKRTParserStruct& section);

 private:
  static void CopyMachine(TXStateMachine& machine, const TXStateMachine* source);

  std::unique_ptr<TXStateMachine> globalStateMachine_;    // owned; states shared with the library
  std::unique_ptr<TXStateMachine> groupsStateMachine_;    // owned; states shared with the library
  std::unique_ptr<TXObjectCollection> objectCollection_;  // owned
};

// ---------------------------------------------------------------------------
// TXRaces

class TXRaces : public TCollection {
 public:
  ENGINE_CLASS(TXRaces)
  // No races; library is shared, not owned; a new state-machine library.
  explicit TXRaces(ILODActorLibrary* library = nullptr);
  // Frees the races, then the state-machine library.
  ~TXRaces() override;

  ILODActorLibrary* GetLODActorLibrary() const { return lodActorLibrary_; }
  // Only stores it: existing object collections keep theirs.
  void SetLODActorLibrary(ILODActorLibrary* library) { lodActorLibrary_ = library; }
  TXStateMachineLibrary* GetStateMachineLibrary() const { return stateMachineLibrary_.get(); }

  // nullptr outside 0..RaceCount-1.
  TXRace* GetRace(int index) const;
  // The first race of that name (ASCII case ignored), or nullptr.
  TXRace* FindRace(std::string_view name) const;
  TXRace* AddRace();
  void ClearRaces() { Clear(); }
  int RaceCount() const { return Count(); }

  // Loads the file when it exists; a missing file keeps the races.
  void LoadFromFile(const std::string& fileName);
  // Replaces the races by one per section of the document; nothing for
  // nullptr. A document that does not parse leaves no races.
  void LoadFromStream(TStream* stream);
  // Unloads the LOD actors of every race's classes.
  void UnloadAllActors();

 private:
  ILODActorLibrary* lodActorLibrary_;                           // not owned
  std::unique_ptr<TXStateMachineLibrary> stateMachineLibrary_;  // owned; freed after the races
};

}  // namespace engine
