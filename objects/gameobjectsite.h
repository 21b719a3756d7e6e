// What a game object's setup from a class definition, its binary record and
// its path requests use of the project, the map and the players, which live
// above this folder: the project's time and mode, the races and libraries,
// the player list, the world's space partition (unique ids and the wrapper
// record), the decal manager, sound emitters and effect sources. The
// project fills one site and makes it current; every service has a
// do-nothing answer, so a site need fill only what its map has. Each
// object asks the site of its player (GameObjectSiteOf).
//
// The setup's random draws come from TXSetupRandom, one generator for the
// whole program with a key that the record manager sets (never the clock):
// the same key gives the same children, meshes, materials, scales and
// angles on every peer and in every replay.
//
// Sections: TXSetupRandom | IXGameObjectDecal | IXGameObjectSite
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/files/gametypes.h"

namespace engine {

class IXGamePlayer;
class TStream;
class TXAnimationsLibrary;
class TXGameObject;
class TXMaterialLibraryInterfaceCollection;
class TXRaces;
class TXWorld;
struct TXCollisionMeshFields;

// ---------------------------------------------------------------------------
// TXSetupRandom

// key := (key x 64525 + 1013904223) mod 2^32; a draw is key / 2^32.
class TXSetupRandom {
 public:
  uint32_t GetKey() const { return key_; }
  void SetKey(uint32_t key) { key_ = key; }
  // In [0, 1).
  double Next();
  // Floor(Next() x n), in 0..n-1; 0 for n below 1 (a draw is taken all the
  // same, so the sequence does not depend on n).
  int32_t NextInt(int32_t n);

 private:
  uint32_t key_ = 0;
};

// The program's one setup generator, owned here.
TXSetupRandom& SetupRandomGenerator();

// ---------------------------------------------------------------------------
// IXGameObjectDecal

// The decal under a world object. The map's decal manager owns it; the
// object only links to it, and the decal drops the link when it goes.
class IXGameObjectDecal {
 public:
  virtual std::string GetName() const = 0;
  virtual void SetName(const std::string& name) = 0;
  // The decal's own record; reading raises EReadError when short.
  virtual void WriteToStream(TStream& stream) const = 0;
  virtual void ReadFromStream(TStream& stream) = 0;
  // Follows the object's new position.
  virtual void FollowObject() {}
  // Frees the decal through whoever owns it (its manager); the object's
  // link has been dropped before.
  virtual void FreeDecal() = 0;

 protected:
  // Never freed through this interface (FreeDecal frees it).
  virtual ~IXGameObjectDecal() = default;
};

// ---------------------------------------------------------------------------
// IXGameObjectSite

class IXGameObjectSite {
 public:
  virtual ~IXGameObjectSite() = default;

  // --- Project
  // The cadencer time of the current frame (seconds).
  virtual double NewTime() const { return 0; }
  virtual TXProjectMode ProjectMode() const { return TXProjectMode::pmRun; }
  virtual TXRaces* Races() const { return nullptr; }
  virtual TXAnimationsLibrary* AnimationsLibrary() const { return nullptr; }
  virtual TXMaterialLibraryInterfaceCollection* MaterialLibraries() const { return nullptr; }
  // The world cell grid of the map; nullptr without map.
  virtual TXWorld* World() const { return nullptr; }

  // --- Players
  // The first player of that name (ASCII case ignored); nullptr.
  virtual IXGamePlayer* FindPlayerByName(const std::string& name) const {
    (void)name;
    return nullptr;
  }
  // The player's place in the player list; -1 for none.
  virtual int32_t PlayerIndex(const IXGamePlayer* player) const {
    (void)player;
    return -1;
  }

  // --- Space partition (world objects)
  virtual bool HasSpacePartition() const { return false; }
  virtual int32_t UniqIdCounter() const { return 0; }
  // The object's id, a new one when it has none; 0 when it cannot have one.
  virtual int32_t GetOrAssignUniqueId(TXGameObject& object) {
    (void)object;
    return 0;
  }
  virtual void SetUniqueId(TXGameObject& object, int32_t id) { (void)object, (void)id; }
  // The object has a wrapper in the partition.
  virtual bool HasSpaceChild(const TXGameObject& object) const {
    (void)object;
    return false;
  }
  // The wrapper's record; reading raises EReadError when short or bad.
  virtual void WriteSpaceChild(const TXGameObject& object, TStream& stream) const { (void)object, (void)stream; }
  virtual void ReadSpaceChild(TXGameObject& object, TStream& stream) { (void)object, (void)stream; }
  // The wrapper takes the collision-volume settings of a class.
  virtual void ApplyCollisionMesh(TXGameObject& object, const TXCollisionMeshFields& fields) {
    (void)object, (void)fields;
  }
  // The partition wraps a world object: its wrapper's destruction is to
  // release the object (TXGameObject::ReleaseSpaceChild).
  virtual void HookSpaceChildDestroy(TXGameObject& object) { (void)object; }

  // --- Decals, sound, effects
  // A new decal of that template, owned by the map's decal manager and
  // linked to the object as its own (a name no template has gives a blank
  // decal: a record read into it next brings its settings); nullptr
  // without a decal manager or a space partition.
  virtual IXGameObjectDecal* CreateDecal(TXGameObject& object, const std::string& name) {
    (void)object, (void)name;
    return nullptr;
  }
  // The object's sound emitter (Tag -1) plays a source of a library at once;
  // false when the library does not exist.
  virtual bool PlaySound(TXGameObject& object, const std::string& library, const std::string& source, float radius,
                         float volume) {
    (void)object, (void)library, (void)source, (void)radius, (void)volume;
    return false;
  }
  // The effect-source library makes that source on the object (name and key).
  virtual void CreateEffectSource(TXGameObject& object, const std::string& name) { (void)object, (void)name; }
};

// The current site: the one serving objects whose player keeps none of its
// own; nullptr when none. Whoever sets it clears it before it goes.
IXGameObjectSite* GameObjectSite();
void SetGameObjectSite(IXGameObjectSite* site);

// The site serving the objects of player: the player's own when it keeps
// one, else the current site.
IXGameObjectSite* GameObjectSiteOf(const IXGamePlayer* player);

}  // namespace engine
