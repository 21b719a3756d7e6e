// What the game object's setup, record and path tests share: a player, the
// project's site with races built in code, and a LOD actor library of one
// entry whose actor has three meshes ("m0", "m1", "m2", the third with two
// levels), each with two materials of the actor's library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../content/script_fixture.h"
#include "content/objectcollection.h"
#include "content/properties/objectproperties.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "content/races.h"
#include "lodactor_fixture.h"
#include "objects/actors/lodlevels.h"
#include "objects/gameobject.h"
#include "objects/gameobjectsite.h"
#include "objects/world/world.h"
#include "render/materials/materiallibrary.h"

namespace engine::test {

// A player with fixed answers: nobody is friend or enemy and there is no game clock. Only the
// name, the season and the delayed state carry data.
class FixturePlayer : public IXGamePlayer {
 public:
  explicit FixturePlayer(std::string name = "Red") : name_(std::move(name)) {}
  bool IsEnemy(const IXPlayerLink*) const override { return false; }
  bool IsFriend(const IXPlayerLink*) const override { return false; }
  std::string GetName() const override { return name_; }
  TXDateTimeManager* GetDateTimeManager() const override { return nullptr; }
  int32_t GetCurrentSeason() const override { return season; }
  void DetachGameObject(TXGameObject*) override {}
  void AddDelayedState(TXGameObject* object, int32_t index, float seconds) override {
    // A pending delay wins over a new one: with 2 s waiting, a call for 3 s changes nothing. To
    // replace it, the caller must cancel first.
    if (object->DelayTime > 0) return;
    object->DelayTime = seconds;
    // Stored one higher than the state's index so that 0 can mean no state; state 0 is kept as 1.
    object->DelayStateIndex = index + 1;
  }
  void CancelDelayedState(TXGameObject* object) override {
    // Any value not above 0 counts as idle in AddDelayedState, so after this the next call is
    // accepted.
    object->DelayTime = -1;
    object->DelayStateIndex = 0;
  }
  void FileInProgressPartition(TXGameObject*) override {}
  void SetPartitionChanged(bool) override {}
  int32_t season = 0;

 private:
  std::string name_;
};

// A decal of the fixture's "manager": its record is its name's length and
// a number.
class FixtureDecal : public IXGameObjectDecal {
 public:
  // The counter belongs to whoever makes the decal and must outlive it, because the destructor
  // writes to it too.
  explicit FixtureDecal(std::string name, int* live) : name_(std::move(name)), live_(live) { ++*live_; }
  ~FixtureDecal() override { --*live_; }
  std::string GetName() const override { return name_; }
  void SetName(const std::string& name) override { name_ = name; }
  // Writes exactly the one int32_t that ReadFromStream takes back; if the two differed, whatever
  // follows in the stream would be read from the wrong place.
  void WriteToStream(TStream& stream) const override { stream.WriteValue(Value); }
  void ReadFromStream(TStream& stream) override { Value = stream.ReadValue<int32_t>(); }
  // Deletes the object itself, so a decal must come from new, as in CreateDecal, and must not be
  // touched after this call.
  void FreeDecal() override { delete this; }
  int32_t Value = 7;

 private:
  std::string name_;
  int* live_;
};

// A library entry whose actor is there from the start: it always reports itself loaded, and
// requests or changes of the loaded flag do nothing. It does not own the actor.
class FixtureLibItem : public ILODActorLibItem {
 public:
  explicit FixtureLibItem(TXLODActor* actor) : actor_(actor) {}
  TXLODActor* GetLODActor() const override { return actor_; }
  std::string GetLODActorFileName() const override { return {}; }
  void Request() override {}
  bool GetLODActorLoaded() const override { return true; }
  void SetLODActorLoaded(bool) override {}

 private:
  TXLODActor* actor_;
};

class FixtureActorLibrary : public ILODActorLibrary {
 public:
  // item_ is declared after rig, so the actor it points to is already constructed here.
  FixtureActorLibrary() : item_(&rig.actor) {
    rig.actor.LibActorName = "Tower";
    for (const char* name : {"m0", "m1", "m2"}) {
      // m2 alone gets a third number in its list, which makes it the mesh with the extra level.
      TXLODActorCollection* variant =
          rig.BarVariant(std::string(name) == "m2" ? std::vector<float>{0, 10, 20} : std::vector<float>{0, 10}, 4);
      // These are the names definitions refer to; UseTower picks "m0".
      variant->ActorName = name;
    }
    for (const char* name : {"Stone", "Wood", "Snow"}) materials.Materials().AddItem()->SetName(name);
    rig.actor.Material().SetMaterialLibrary(&materials);
  }
  // The actor lets go of the material library while both still exist, so neither one's destructor
  // meets a stale link.
  ~FixtureActorLibrary() override { rig.actor.Material().SetMaterialLibrary(nullptr); }
  // One entry serves every request for the name; any other name gives null.
  ILODActorLibItem* FindLibItem(std::string_view name) override { return SameText(name, "Tower") ? &item_ : nullptr; }
  TKRTMaterialLibrary materials;
  LODActorRig rig;

 private:
  FixtureLibItem item_;
};

class FixtureSite : public IXGameObjectSite {
 public:
  // Takes the global site slot for its lifetime, and the destructor sets it to null. Tests should
  // therefore keep one site alive at a time. races may be given actors here because actors is
  // declared first.
  FixtureSite() : races(&actors) { SetGameObjectSite(this); }
  ~FixtureSite() override { SetGameObjectSite(nullptr); }
  double NewTime() const override { return newTime; }
  TXRaces* Races() const override { return const_cast<TXRaces*>(&races); }
  TXWorld* World() const override { return world; }
  // Goes through players in order, so with two of the same name the one added first is found; an
  // unknown name gives null.
  IXGamePlayer* FindPlayerByName(const std::string& name) const override {
    for (IXGamePlayer* p : players)
      if (SameText(p->GetName(), name)) return p;
    return nullptr;
  }
  // The index is the place in players, so the order in which a test adds them decides it; a player
  // not listed gives -1.
  int32_t PlayerIndex(const IXGamePlayer* player) const override {
    for (size_t i = 0; i < players.size(); ++i)
      if (players[i] == player) return int32_t(i);
    return -1;
  }
  bool HasSpacePartition() const override { return partition; }
  int32_t UniqIdCounter() const override { return uniqIdCounter; }
  int32_t GetOrAssignUniqueId(TXGameObject& object) override {
    // 0 means no id yet. The counter is raised before use, so the first object gets 1; asking
    // again returns that same id and leaves the counter alone.
    if (object.UniqueId == 0) object.UniqueId = ++uniqIdCounter;
    return object.UniqueId;
  }
  // Takes the id as given without moving uniqIdCounter, and counts the calls so tests can tell a
  // set id from an assigned one.
  void SetUniqueId(TXGameObject& object, int32_t id) override {
    object.UniqueId = id;
    ++uniqueIdSets;
  }
  IXGameObjectDecal* CreateDecal(TXGameObject&, const std::string& name) override {
    // The caller owns the decal and ends it with FreeDecal. It holds the address of liveDecals, so
    // it must not outlive the site.
    return new FixtureDecal(name, &liveDecals);
  }

  // A class of race raceName (made when missing) with Main enabled.
  TXProperties& AddClass(const std::string& raceName, const std::string& baseName) {
    TXRace* race = races.FindRace(raceName);
    if (!race) {
      race = races.AddRace();
      race->Name = raceName;
      race->Enabled = true;
    }
    // Each call adds a new item, even for a base name the race already has; a second class for the
    // same race joins the existing collection.
    TXObjectItem* item = race->GetObjectCollection()->AddItem();
    item->SetBaseName(baseName);
    item->SetRaceName(raceName);
    TXProperties& definition = *item->GetProperties();
    // The names are kept twice, on the item and in its definition's main property, and both are
    // filled from the same arguments so that they agree.
    definition.MainProperty()->Enabled = true;
    definition.MainProperty()->BaseName = baseName;
    definition.MainProperty()->RaceName = raceName;
    return definition;
  }
  // Actor "Tower" with mesh m0.
  static void UseTower(TXProperties& definition) {
    definition.ActorProperty()->Enabled = true;
    definition.ActorProperty()->LODActorName = "Tower";
    definition.ActorProperty()->DefaultMeshName = "m0";
  }
  // An AutoChildren entry of mesh 0.
  static TXChildProperty& AddChild(TXProperties& definition, const std::string& raceName, const std::string& baseName,
                                   TXChildPropertyMode option) {
    TXAutoChildrenProperty* ac = definition.AutoChildrenProperty();
    ac->Enabled = true;
    // The first call makes the entry for mesh 0 and later calls append to it, so children keep the
    // order in which they were added.
    if (ac->MeshChildrenCount() == 0) ac->AddMeshChildren();
    TXChildProperty& child = *ac->GetMeshChildren(0)->AddChildProperty();
    child.RaceName = raceName;
    child.BaseName = baseName;
    child.Option = option;
    return child;
  }

  // Must stay above races, which is built with its address: members are constructed in this order
  // and destroyed in reverse, so races goes first.
  FixtureActorLibrary actors;
  TXRaces races;
  std::vector<IXGamePlayer*> players;
  TXWorld* world = nullptr;
  double newTime = 10;
  bool partition = false;
  int32_t uniqIdCounter = 0;
  int uniqueIdSets = 0;
  int liveDecals = 0;
};

// A world object of player set up from a class of the site's races.
inline std::unique_ptr<TXGameObject> MakeObject(FixtureSite& site, IXGamePlayer& player, const std::string& raceName,
                                                const std::string& baseName, TVec3f position = {0, 0, 0}) {
  // The race and class must already have been made with AddClass, as the lookups are used without
  // a null check. The object keeps a pointer to player, so the player has to outlive it or be
  // taken off with SetPlayer(nullptr).
  auto object = std::make_unique<TXGameObject>();
  object->SetPlayer(&player);
  TXObjectItem* item = site.races.FindRace(raceName)->FindObjectItem(baseName);
  // Player and actor are both in place before the setup from the definition runs.
  object->SetLODActor(item->GetLODActor());
  object->SetupFromProperties(item->GetProperties(), position);
  return object;
}

}  // namespace engine::test
