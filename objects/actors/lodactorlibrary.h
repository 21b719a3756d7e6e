// The LOD actor library: every named LOD actor of a project.
//
// Each entry (TXLODActorLibItem) owns one TXLODActor under a library name,
// knows the actor file it is loaded from and the material-library interface
// that supplies its materials, and loads the actor only when it is asked
// for. The library holds the mesh-data library all its actors share, an
// index of the names and the animation-group patterns by which the actors
// of one family are found for each animation group (Knight_sword_A plays
// the bow animations through Knight_bow_A).
//
// The library file is a tree document: every section adds one entry with
// the keys LODActorName, LODActorFileName, MaterialLibraryInterfaceName,
// HoldRequested and AAGroup. The animation-group rules file is a tree
// document whose first section maps group numbers to name patterns:
//
//   section.begin
//      0 = _sword
//      1 = _bow
//   section.end
//
// An entry is unloaded (state 0), requested but missing its file (2), or
// loaded and requested (3); an unloaded actor keeps its object (proxies may
// still point at it) but has no variants.
//
// Sections:
//   TXLODActorLibItem   one named actor
//   TXLODActorLibrary   the entries, the name index, animation groups
//
// Ownership: an entry owns its actor, which may stand as a scene child of
// the library's dummy collection (objects/actors/dummycollection.h); the library
// owns its entries and the mesh-data library. The dummy collection and the
// material-library interfaces are only pointed to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"
#include "content/objectcollection.h"

namespace engine {

class TXDummyCollection;
class TXLODActor;
class TXLODActorLibrary;
class TXMaterialLibraryInterface;
class TXMaterialLibraryInterfaceCollection;
class TXMaterialLibraryInterfaceItem;
class TXMeshObjectsLibrary;

// ---------------------------------------------------------------------------
// TXLODActorLibItem

class TXLODActorLibItem : public TCollectionItem, public ILODActorLibItem {
 public:
  ENGINE_CLASS(TXLODActorLibItem)
  // A new actor named "LibActor%d" (the library's count with this entry),
  // with the library's mesh data and no material library, standing under
  // the library's dummy collection when it has one.
  explicit TXLODActorLibItem(TCollection* library);
  // Frees the actor (it leaves the dummy collection).
  ~TXLODActorLibItem() override;

  TXLODActorLibrary* Library() const;
  TXLODActor* GetLODActor() const override { return actor_; }
  // Assigns actor into the owned one.
  void SetLODActor(const TXLODActor& actor);

  // The actor's library name; setting it marks the name index stale.
  const std::string& LibActorName() const;
  void SetLibActorName(const std::string& name);
  std::string GetLODActorFileName() const override { return fileName_; }
  // Nothing when equal ignoring case; a loaded entry loads the new file.
  void SetLODActorFileName(const std::string& fileName);

  // --- Load state (bit 0 loaded, bit 1 requested)
  int32_t State() const { return state_; }
  bool GetLODActorLoaded() const override { return state_ & 1; }
  bool LODActorRequested() const { return state_ & 2; }
  // The entry stays loaded from the map load on and is never marked
  // requested.
  bool HoldRequested() const { return holdRequested_; }
  void SetHoldRequested(bool value) { holdRequested_ = value; }
  // Loaded: True only marks the entry requested, False unloads it. Not
  // loaded: True loads it, False does nothing.
  void SetLODActorLoaded(bool loaded) override;
  // Without the actor file: state 2 and False. Else the material interface
  // is loaded when it is not, then the actor from its file: state 3, True.
  bool Load();
  // State 0; the actor frees its variants.
  void Unload();
  void Request() override;

  // --- Materials
  const std::string& MaterialLibraryInterfaceName() const { return interfaceName_; }
  // Looks the name up in the library's interface collection; the actor's
  // material library becomes that interface's (none when not found).
  void SetMaterialLibraryInterfaceName(const std::string& name);
  TXMaterialLibraryInterfaceItem* MaterialLibraryInterfaceItem() const { return interfaceItem_; }
  TXMaterialLibraryInterface* MaterialLibraryInterface() const;

  // The library's.
  TXDummyCollection* DummyCollection() const;
  TXMaterialLibraryInterfaceCollection* MaterialLibraryInterfaceCollection() const;

  // From another entry: name, file name, interface name and item, the
  // actor (its Assign) and the state bits.
  void Assign(const TPersistent* source) override;
  std::string GetDisplayName() const override { return LibActorName(); }

 private:
  friend class TXLODActorLibrary;
  TXLODActor* actor_;  // owned (the dummy collection only lists it)
  std::string fileName_;
  int32_t state_ = 0;
  bool holdRequested_ = false;
  std::string interfaceName_;
  TXMaterialLibraryInterfaceItem* interfaceItem_ = nullptr;  // the interface collection's
};

// ---------------------------------------------------------------------------
// TXLODActorLibrary

class TXLODActorLibrary : public TCollection, public ILODActorLibrary {
 public:
  ENGINE_CLASS(TXLODActorLibrary)
  // Group indices of the rules file above this are refused (logged).
  static constexpr int32_t MaxAnimationGroup = 1024;

  TXLODActorLibrary();
  // The entries (with their actors) go before the mesh data they share.
  ~TXLODActorLibrary() override;

  TXMeshObjectsLibrary& MeshObjectsLibrary() const { return *meshObjectsLibrary_; }
  TXDummyCollection* DummyCollection() const { return dummyCollection_; }
  // Every actor moves under the new collection (out of any with nullptr).
  void SetDummyCollection(TXDummyCollection* collection);
  TXMaterialLibraryInterfaceCollection* MaterialLibraryInterfaceCollection() const { return interfaces_; }
  // Every entry looks its interface name up again.
  void SetMaterialLibraryInterfaceCollection(TXMaterialLibraryInterfaceCollection* collection);

  TXLODActorLibItem* AddItem();
  // nullptr outside 0..Count-1.
  TXLODActorLibItem* GetLibItem(int32_t index) const;
  // The entry of that name (ASCII case ignored; the first of a name used
  // twice); -1 for an empty or unknown name.
  int32_t IndexOfName(std::string_view name);
  TXLODActorLibItem* FindLibItem(std::string_view name) override;
  // The name index is built again on the next lookup.
  void MarkIndexDirty() { indexDirty_ = true; }

  // --- The library file: every section appends one entry.
  void LoadFromFile(const std::string& fileName);
  void LoadFromStream(TStream& stream);
  void UnloadAll();
  // The GL names of every actor's imposters.
  void DestroyImposterHandles();

  // --- Animation groups
  // Replaces the patterns by those of the rules file's first section.
  void LoadAnimationGroupsFromFile(const std::string& fileName);
  void LoadAnimationGroupsFromStream(TStream& stream);
  const std::vector<std::string>& AnimationGroupPatterns() const { return patterns_; }
  // Each actor's AAGroups: per pattern, the actor of its group-g
  // alternative (all nullptr for an actor outside the groups).
  void LinkAnimationGroups();
  // The entry named like item's actor with its group's pattern replaced by
  // group g's (case ignored); nullptr when there is none.
  TXLODActorLibItem* AlternativeItem(const TXLODActorLibItem& item, int32_t group);

  // The collection's copy (entries through their Assign), then the dummy
  // collection and the interface collection.
  void Assign(const TPersistent* source) override;

 protected:
  void Update(TCollectionItem* item) override;

 private:
  void BuildIndex();

  TXDummyCollection* dummyCollection_ = nullptr;                // not owned
  TXMaterialLibraryInterfaceCollection* interfaces_ = nullptr;  // not owned
  std::unique_ptr<TXMeshObjectsLibrary> meshObjectsLibrary_;    // owned
  // Names with their entry indices, sorted by name (case ignored), then index.
  std::vector<std::pair<std::string, int32_t>> index_;
  bool indexDirty_ = true;
  std::vector<std::string> patterns_;  // entry g: the name pattern of group g
};

}  // namespace engine
