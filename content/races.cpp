// Races: TXRace and TXRaces.
#include "content/races.h"

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "content/objectcollection.h"
#include "content/properties/statemachinelibrary.h"
#include "script/statemachine.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXRace

TXRace::TXRace(TXRaces* races)
    : TCollectionItem(races),
      globalStateMachine_(std::make_unique<TXStateMachine>()),
      groupsStateMachine_(std::make_unique<TXStateMachine>()),
      objectCollection_(std::make_unique<TXObjectCollection>(races ? races->GetLODActorLibrary() : nullptr, this)) {}

// Defaulted here, not in the header, because the unique_ptr members need the complete types, which
// the header only declares.
TXRace::~TXRace() = default;

// The order matters: AssignFrom also takes over the source's current state, so the first state is
// selected after it; otherwise the machine would start where the source stood.
void TXRace::CopyMachine(TXStateMachine& machine, const TXStateMachine* source) {
  if (!source) return;
  machine.AssignFrom(source);
  machine.OwnerObject = nullptr;
  machine.SelectFirstState();
}

void TXRace::SetGlobalStateMachine(const TXStateMachine* source) { CopyMachine(*globalStateMachine_, source); }
void TXRace::SetGroupsStateMachine(const TXStateMachine* source) { CopyMachine(*groupsStateMachine_, source); }

void TXRace::SetObjectCollection(const TXObjectCollection* value) {
  if (value) objectCollection_->Assign(value);
}

int TXRace::CountObjectCollection() const { return objectCollection_->Count(); }

TXObjectItem* TXRace::GetObjectItem(int index) const { return objectCollection_->GetItem(index); }

void TXRace::GetObjectBaseName(int index, std::string& text) const {
  if (TXObjectItem* item = GetObjectItem(index)) text = item->GetBaseName();
}

TXObjectItem* TXRace::FindObjectItem(std::string_view baseName) const {
  return objectCollection_->FindItemByBaseName(baseName);
}

// The constructor takes a TXRaces, which makes the cast valid. A race made with nullptr belongs to
// none, and the two library getters below then answer nullptr too.
TXRaces* TXRace::GetRaces() const { return static_cast<TXRaces*>(Collection()); }

ILODActorLibrary* TXRace::GetLODActorLibrary() const { return GetRaces() ? GetRaces()->GetLODActorLibrary() : nullptr; }

TXStateMachineLibrary* TXRace::GetStateMachineLibrary() const {
  return GetRaces() ? GetRaces()->GetStateMachineLibrary() : nullptr;
}

void TXRace::Assign(const TPersistent* source) {
  // Gives nullptr for a null source as well as for another class; both cases are left to the base
  // class, and nothing below runs.
  const auto* race = dynamic_cast<const TXRace*>(source);
  if (!race) {
    TCollectionItem::Assign(source);
    return;
  }
  Name = race->Name;
  Description = race->Description;
  Priority = race->Priority;
  Enabled = race->Enabled;
  // Copied without CopyMachine, so the machines keep the source's current state instead of going
  // back to the first.
  globalStateMachine_->AssignFrom(race->globalStateMachine_.get());
  groupsStateMachine_->AssignFrom(race->groupsStateMachine_.get());
  objectCollection_->Assign(race->objectCollection_.get());
  Tag = race->Tag;
  // The values of a new race, whatever the source has: a machine enabled with an interval of 200
  // arrives switched off with 500.
  GlobalStateMachineEnabled = false;
  GroupsStateMachineEnabled = false;
  GlobalStateMachineInterval = 500;
  GroupsStateMachineInterval = 500;
}

std::string TXRace::GetDisplayName() const { return Format("%d - %s", Index(), Name); }

void TXRace::LoadFromParser(const TKRTParserStruct& section) {
  Name = section.ReadString("Name", Name);
  Priority = section.ReadInteger("Priority", Priority);
  Enabled = section.ReadBoolean("Enabled", Enabled);
  Description = section.ReadText("Description", "");
  TXStateMachineLibrary* library = GetStateMachineLibrary();
  // Changes the machine only when the key is present and the race has a library. Races that name
  // the same file copy one master, so it is read once and its states are shared.
  auto loadMachine = [&](std::string_view key, TXStateMachine& machine) {
    const TKRTParserStruct* file = section.FindPath(key);
    if (file && library)
      machine.AssignFrom(
          library->GetStateMachine(DataTreeFileName(file->HasValue() ? file->Value : "", "The races file")));
  };
  loadMachine("GlobalStateMachine.LoadFromFile", *globalStateMachine_);
  loadMachine("GroupsStateMachine.LoadFromFile", *groupsStateMachine_);
  if (const TKRTParserStruct* file = section.FindPath("ObjectCollection.LoadFromFile"))
    objectCollection_->LoadFromFile(DataTreeFileName(file->HasValue() ? file->Value : "", "The races file"));
  GlobalStateMachineEnabled = section.ReadBoolean("GlobalStateMachineEnabled", GlobalStateMachineEnabled);
  GroupsStateMachineEnabled = section.ReadBoolean("GroupsStateMachineEnabled", GroupsStateMachineEnabled);
  GlobalStateMachineInterval = section.ReadInteger("GlobalStateMachineInterval", GlobalStateMachineInterval);
  GroupsStateMachineInterval = section.ReadInteger("GroupsStateMachineInterval", GroupsStateMachineInterval);
  Tag = section.ReadInteger("Tag", 0);
}

// ---------------------------------------------------------------------------
// TXRaces

TXRaces::TXRaces(ILODActorLibrary* library)
    : TCollection([](TCollection* c) { return new TXRace(static_cast<TXRaces*>(c)); }),
      lodActorLibrary_(library),
      stateMachineLibrary_(std::make_unique<TXStateMachineLibrary>()) {}

// The races live in the TCollection base, which is destroyed after this class's members. Without
// this Clear they would outlive stateMachineLibrary_ and the states it owns.
TXRaces::~TXRaces() {
  // The races' machines and class definitions share the library's states:
  // they go first.
  Clear();
}

// The cast relies on the factory given to TCollection in the constructor, which makes TXRace
// objects; AddRace relies on it too.
TXRace* TXRaces::GetRace(int index) const {
  return index >= 0 && index < Count() ? static_cast<TXRace*>(Items(index)) : nullptr;
}

TXRace* TXRaces::FindRace(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(GetRace(i)->Name, name)) return GetRace(i);
  return nullptr;
}

TXRace* TXRaces::AddRace() { return static_cast<TXRace*>(Add()); }

void TXRaces::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName, fmOpenRead | fmShareDenyWrite, true);
  LoadFromStream(stream.get());
}

void TXRaces::LoadFromStream(TStream* stream) {
  if (!stream) return;
  // Only the races go: the library keeps its masters, so a state-machine file named again is taken
  // from memory, and a changed file shows only after a reload there.
  Clear();
  TKRTParserEx document;
  document.LoadFromStream(stream);
  // The race joins the collection before it is loaded, since LoadFromParser finds the
  // state-machine library through it.
  for (const TKRTParserStruct* section : document.Sections()) AddRace()->LoadFromParser(*section);
}

void TXRaces::UnloadAllActors() {
  for (int i = 0; i < Count(); ++i) GetRace(i)->GetObjectCollection()->UnloadAllActors();
}

}  // namespace engine
