// Object collections: the object classes a race can field. Each item owns
// one class definition (TXProperties), loaded from the class-definition
// file the collection's file names, and links the class to its entry in
// the shared LOD actor library. Game objects are made from an item: its
// definition becomes their template, its actor their shared actor.
//
// Sections:
//   ILODActorLibrary   the LOD actor library as collections see it
//   TXObjectItem       one class
//   TXObjectCollection the classes of a race, with a name index
//
// The object-collection file is a tree document whose first section holds
// "ObjectItems": every child of it with a "PropertiesFileName" key becomes
// one item, in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

class TXLODActor;
class TXProperties;
class TXRace;
class TXObjectCollection;

// ---------------------------------------------------------------------------
// ILODActorLibrary

// One entry of the LOD actor library: a named actor, loaded from its file
// on first use. The library (objects/) implements this.
class ILODActorLibItem {
 public:
  virtual ~ILODActorLibItem() = default;
  // The entry's actor, loaded or not; never freed by the caller.
  virtual TXLODActor* GetLODActor() const = 0;
  virtual std::string GetLODActorFileName() const = 0;
  // Marks the entry as requested (an entry held loaded ignores this).
  virtual void Request() = 0;
  virtual bool GetLODActorLoaded() const = 0;
  // True loads the actor on first use (a loaded one is only marked
  // requested); False unloads it.
  virtual void SetLODActorLoaded(bool loaded) = 0;
};

class ILODActorLibrary {
 public:
  virtual ~ILODActorLibrary() = default;
  // The first entry of that name (ASCII case ignored), or nullptr.
  virtual ILODActorLibItem* FindLibItem(std::string_view name) = 0;
};

// ---------------------------------------------------------------------------
// TXObjectItem

class TXObjectItem : public TCollectionItem {
 public:
  ENGINE_CLASS(TXObjectItem)
  // A fresh definition (all slots disabled) with the race's state-machine
  // library and the race's name.
  explicit TXObjectItem(TXObjectCollection* collection);
  ~TXObjectItem() override;

  // From an object item: the definition's slots are assigned from the
  // source definition's, the file name and the library entry are copied.
  void Assign(const TPersistent* source) override;
  // "index - priority - base name".
  std::string GetDisplayName() const override;

  TXObjectCollection* GetObjectCollection() const;
  TXRace* GetRace() const;
  ILODActorLibrary* GetLODActorLibrary() const;

  // The class definition, owned; never nullptr.
  TXProperties* GetProperties() const { return properties_.get(); }
  // Each slot of the owned definition is assigned from value's; nothing for
  // nullptr.
  void SetProperties(const TXProperties* value);
  std::string PropertiesFileName;  // the file the definition was loaded from

  // Fields of the definition's Main and String properties.
  int32_t GetPriority() const;
  void SetPriority(int32_t value);
  std::string GetBaseName() const;
  void SetBaseName(const std::string& value);
  std::string GetRaceName() const;
  void SetRaceName(const std::string& value);
  std::string GetCategorieName() const;
  void SetCategorieName(const std::string& value);
  // The actor name of the definition's actor property.
  std::string GetLODActorName() const;

  // The library entry named by GetLODActorName, found on first use and
  // kept; a failed lookup is tried again on the next call. nullptr without
  // library or entry.
  ILODActorLibItem* GetLODActorLibItem();
  // Marks the entry requested and gives its actor, loaded or not.
  TXLODActor* GetLODActorRequest();
  // Loads the entry's actor on first use and gives it.
  TXLODActor* GetLODActor();
  // Empty, False, nothing without an entry.
  std::string GetLODActorFileName();
  bool GetLODActorLoaded();
  void SetLODActorLoaded(bool loaded);
  // Forgets the entry found (the library changed).
  void ClearLODActorLibItem() { libItem_ = nullptr; }

 private:
  std::unique_ptr<TXProperties> properties_;  // owned
  ILODActorLibItem* libItem_ = nullptr;       // not owned: an entry of the collection's library
};

// ---------------------------------------------------------------------------
// TXObjectCollection

class TXObjectCollection : public TCollection {
 public:
  ENGINE_CLASS(TXObjectCollection)
  // An empty collection; library and race are not owned.
  explicit TXObjectCollection(ILODActorLibrary* library, TXRace* race = nullptr);
  ~TXObjectCollection() override;

  TXRace* GetRace() const { return race_; }
  // Stores the race and gives every item's definition the race's name.
  void SetRace(TXRace* race);
  // The race's name; empty without race.
  std::string GetRaceName() const;
  ILODActorLibrary* GetLODActorLibrary() const { return library_; }
  // Stores the library; every item forgets the entry it found.
  void SetLODActorLibrary(ILODActorLibrary* library);
  std::string FileName;  // the object-collection file loaded last

  // From an object collection: its library and race, then a copy of each
  // item (TXObjectItem::Assign).
  void Assign(const TPersistent* source) override;
  TXObjectItem* AddItem();
  // nullptr outside 0..Count-1.
  TXObjectItem* GetItem(int index) const;

  // The index of the item with that base name (ASCII case ignored); among
  // equal names the lowest index. -1 for an empty name (the index is not
  // built) or an unknown one. The name index is built on the first lookup
  // after items were added, removed or moved, the collection assigned or
  // loaded; a base name changed afterwards is not seen until then.
  int IndexOfBaseName(std::string_view name);
  TXObjectItem* FindItemByBaseName(std::string_view name);

  // Loads the file when it exists; a missing file changes nothing.
  void LoadFromFile(const std::string& fileName);
  // Replaces every item by those the document names; nothing for nullptr.
  // A class-definition file that does not exist leaves its item's
  // definition at its defaults.
  void LoadFromStream(TStream* stream);
  // Unloads the LOD actor of every item.
  void UnloadAllActors();

 protected:
  // Items added, removed or moved: the name index is stale.
  void Update(TCollectionItem* item) override;

 private:
  ILODActorLibrary* library_;  // not owned: the races' shared library
  TXRace* race_;               // not owned: the race that owns this collection
  // Folded base name and item index, sorted by name, then index.
  std::vector<std::pair<std::string, int>> nameIndex_;
  bool indexDirty_ = true;
};

}  // namespace engine
