// Decal templates and the map's decal manager. The resource configuration
// owns a template collection read from the decal templates file, with the
// material library the decal materials come from; each map owns a decal
// manager that makes live decals in the space partition from templates or
// blank, names and counts them, finds and deletes them, keeps the
// shader-LOD lists that decide how far decals are drawn, switches every
// decal to the current season's material and stores the decals of the
// map file.
//
// Sections:
//   IXDecalMap          what the manager asks of its map
//   TXDecalItem         one named template
//   TXDecalCollection   the templates file and the decal materials
//   TXDecalManager      the live decals, distance bands, decal section
//
// Ownership: the collection owns its items (each owns its template decal)
// and its material-library interface; it only points at the height field
// and at the manager that uses it. The manager only points at its
// collection, parent and map; its live decals belong to their parent
// scene object, and the manager frees them when it is cleared or freed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/persistent.h"
#include "content/tiles/seasons.h"

namespace engine {

class TKRTBaseSceneObject;
class TKRTParserStruct;
class TXDecal;
class TXDecalManager;
class TXHeightField;
class TXMaterialLibraryInterface;
class TXShaderLODList;

// ---------------------------------------------------------------------------
// IXDecalMap

// The map that owns a decal manager: its season set gives the season.
class IXDecalMap {
 public:
  virtual ~IXDecalMap() = default;
  // nullptr when the map has none.
  virtual const TXSeasonSet* CurrentSeasonSet() const = 0;
};

// ---------------------------------------------------------------------------
// TXDecalItem

class TXDecalItem : public TCollectionItem {
 public:
  ENGINE_CLASS(TXDecalItem)
  // The template decal is made with the item, with the collection's
  // manager.
  explicit TXDecalItem(TCollection* collection);
  ~TXDecalItem() override;

  std::string Name = "DefName";
  TXDecal* Decal() const { return decal_.get(); }
  // From another item: Name, and the decal assigned (it keeps this
  // collection's manager).
  void Assign(const TPersistent* source) override;
  std::string GetDisplayName() const override { return Name; }

 private:
  std::unique_ptr<TXDecal> decal_;
};

// ---------------------------------------------------------------------------
// TXDecalCollection

class TXDecalCollection : public TCollection {
 public:
  ENGINE_CLASS(TXDecalCollection)
  TXDecalCollection();
  // Its manager forgets it.
  ~TXDecalCollection() override;

  std::string FileName;
  // The decal materials' library; owned.
  TXMaterialLibraryInterface& MaterialLibraryInterface() const { return *interface_; }
  // The terrain's height field (not owned), given to the decals made here.
  TXHeightField* HeightField = nullptr;
  // The manager using the collection (set by its SetDecalCollection).
  TXDecalManager* DecalManager() const { return manager_; }

  TXDecalItem* GetItem(int32_t index) const;
  // A new template named "DefaultName" + its index, with the collection's
  // materials and height field.
  TXDecalItem* AddItem();
  // One template from a section root of the templates file; False only
  // for a nil node.
  bool LoadItem(TXDecalItem* item, const TKRTParserStruct* node);
  // Nothing when the file cannot be opened; else the stream is read and
  // FileName remembered.
  void LoadFromFile(const std::string& fileName);
  // Every template freed, then one per section of the document (none when
  // the document is rejected); the manager's draw distances follow the
  // materials' tags. Nothing for nullptr.
  void LoadFromStream(TStream* stream);

  // The decal of the first template whose name matches ignoring case;
  // nullptr when none.
  TXDecal* FindTemplateDecal(std::string_view name) const;
  // A new decal in partition with the collection's materials and height
  // field, assigned from the first template of exactly that name (a blank
  // decal when none) with its season's material; nullptr without a
  // partition.
  TXDecal* CreateDecal(TKRTBaseSceneObject* partition, std::string_view name);

  // From another collection: its materials (this collection's own
  // interface links to the source's, sharing its materials while the
  // source lives), height field, file name and templates.
  void Assign(const TPersistent* source) override;

 private:
  friend class TXDecalManager;
  std::unique_ptr<TXMaterialLibraryInterface> interface_;
  TXDecalManager* manager_ = nullptr;  // not owned
};

// ---------------------------------------------------------------------------
// TXDecalManager

class TXDecalManager : public TObject {
 public:
  ENGINE_CLASS(TXDecalManager)
  // The band every decal starts with, in world units.
  static constexpr float DefaultMaxDist = 50;

  TXDecalManager();
  // The collection's templates are freed and its link cleared, every live
  // decal is freed, then the distance bands.
  ~TXDecalManager() override;
  TXDecalManager(const TXDecalManager&) = delete;
  TXDecalManager& operator=(const TXDecalManager&) = delete;

  // --- Links (none owned)
  TXDecalCollection* DecalCollection() const { return collection_; }
  // Also makes the collection point back here.
  void SetDecalCollection(TXDecalCollection* collection);
  // The space partition in which decals are made.
  TKRTBaseSceneObject* Parent() const { return parent_; }
  void SetParent(TKRTBaseSceneObject* partition) { parent_ = partition; }
  IXDecalMap* Map = nullptr;
  // The map season set's current season; summer without one.
  TXSeasonType SeasonType() const;
  // The running number that names new decals; only grows, except that a
  // decal section sets it.
  int32_t UniqID() const { return uniqId_; }

  // --- Live decals
  int32_t Count() const { return decals_.Count(); }
  // nullptr outside the list.
  TXDecal* GetDecal(int32_t index) const;
  int32_t IndexOfDecal(const TXDecal* decal) const;
  // A blank decal in Parent, named by UniqID; nullptr without Parent.
  TXDecal* AddDecal();
  // A decal of the template in Parent, named by UniqID; nullptr without
  // Parent or collection.
  TXDecal* AddDecalFromTemplate(std::string_view name);
  // The same in another partition (game objects and their child decals).
  TXDecal* AddDecalFromTemplateTo(TKRTBaseSceneObject* partition, std::string_view name);
  // Frees the decal (indices outside the list do nothing).
  void DeleteDecal(TXDecal* decal) { DeleteDecalAt(IndexOfDecal(decal)); }
  void DeleteDecalAt(int32_t index);
  // Takes the decal off the list without freeing it (its destructor's call).
  void RemoveDecal(TXDecal* decal);
  void ClearDecals();
  // The first decal of that name, ignoring case; nullptr when none.
  TXDecal* FindDecal(std::string_view name) const;
  // The first decal matching both, ignoring case; an empty argument
  // matches every decal.
  TXDecal* FindDecalByMaterial(std::string_view name, std::string_view libMaterialName) const;
  // The season's material on every decal, in list order.
  void ApplySeasonToAll();

  // --- Distance bands. Two fixed lists: the decal program (-5) and the
  // cube-map decal program (-6); a list per program of a material with a
  // negative Tag.
  TXShaderLODList& FirstLODList() const { return *first_; }
  TXShaderLODList& SecondLODList() const { return *second_; }
  // The largest MaxDist of both fixed lists.
  float GetDecalMaxDist() const;
  void SetDecalMaxDist(float distance);
  // Both fixed lists reach at least as far as the largest Tag among the
  // collection's materials.
  void UpdateDrawDistances();
  // The list whose entry draws with program shaderId, made when missing
  // (reaching GetDecalMaxDist).
  TXShaderLODList* GetTagLODList(int32_t shaderId);
  int32_t TagLODListCount() const { return int32_t(tagLists_.size()); }

  // --- Decal section of the map file: the count of the decals without a
  // Tag, their records, then UniqID. Reading refuses a count whose records
  // cannot fit in the bytes left (EReadError) before anything changes;
  // without Parent the records are read and dropped. Nothing for nullptr.
  void SaveToStream(TStream* stream) const;
  void LoadFromStream(TStream* stream);

 private:
  friend class TXDecalCollection;
  // Appends decal to the list under the next name.
  void Register(TXDecal* decal);

  TXDecalCollection* collection_ = nullptr;  // not owned
  TKRTBaseSceneObject* parent_ = nullptr;    // not owned
  int32_t uniqId_ = 0;
  TPersistentObjectList decals_;  // the live decals; freed by ClearDecals
  std::unique_ptr<TXShaderLODList> first_, second_;
  std::vector<std::unique_ptr<TXShaderLODList>> tagLists_;
};

}  // namespace engine
