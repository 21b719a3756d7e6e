// Material-library interfaces: a named material library filled from a
// material file that remembers the image each material was made from, and
// that can link to another interface to share its library; and the
// collection of named interfaces that consumers load on request.
//
// Sections:
//   TXMaterialLibraryInterface            one library, own or shared through a link
//   TXMaterialLibraryInterfaceItem        a named interface with its file name
//   TXMaterialLibraryInterfaceCollection  the collection file, loads nothing itself
//
// Links: an interface linked to a target holds the target's material
// library, image-name list and image flags (the target, or the end of its
// chain, owns them) and is listed among the target's Dependents. Every
// change of a target's objects (a relink, a load, its destruction) is
// handed down to its dependents, and from them down the chain.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"

namespace engine {

class TByteList;
class TKRTLibMaterial;
class TKRTMaterialLibrary;

// ---------------------------------------------------------------------------
// TXMaterialLibraryInterface

class TXMaterialLibraryInterface : public TComponent {
 public:
  ENGINE_CLASS(TXMaterialLibraryInterface)
  explicit TXMaterialLibraryInterface(TComponent* owner = nullptr);
  // Unlinks itself and every dependent (each keeps an empty library of its
  // own), then frees its own objects.
  ~TXMaterialLibraryInterface() override;

  // One entry per material, in material order: the image file it was made
  // from ('' for none) and 1 when it was made from one, else 0.
  const TStringList& ImageFileNames() const { return *imageFileNames_; }
  const TByteList& ImageFlags() const { return *imageFlags_; }
  TKRTMaterialLibrary* MaterialLibrary() const { return library_; }
  const std::string& FileNameMaterialLibrary() const { return fileName_; }
  // Loads fileName when it exists and remembers it; nothing otherwise.
  void SetFileNameMaterialLibrary(const std::string& fileName);
  TXMaterialLibraryInterface* LinkToMaterialLibraryInterface() const { return link_; }
  // Shares target's objects (nullptr: back to own, empty ones). A target
  // whose chain of links leads back here is refused with an ERROR line.
  void SetLinkToMaterialLibraryInterface(TXMaterialLibraryInterface* target);
  // Links to source's own link target (possibly none).
  void CopyLinkFrom(const TXMaterialLibraryInterface* source);
  const std::vector<TXMaterialLibraryInterface*>& Dependents() const { return dependents_; }
  bool Linked() const { return link_ != nullptr; }
  int32_t CountMaterials() const;

  // A texture material of imageFile (mode modulate, enabled, fast
  // compression); without an existing file, AddMaterialWithoutImage.
  TKRTLibMaterial* AddMaterial(const std::string& name, const std::string& imageFile);
  // A material whose texture has no image; the library makes a taken name
  // unique.
  TKRTLibMaterial* AddMaterialWithoutImage(const std::string& name);
  // The material of that name; a new one when none. An existing material
  // reloads its image when imageFile exists and differs from the one it
  // was made from.
  TKRTLibMaterial* GetOrAddMaterial(const std::string& name, const std::string& imageFile);
  // The library's lookup (which marks the material Requested).
  TKRTLibMaterial* FindLibMaterial(const std::string& name);
  TKRTLibMaterial* GetLibMaterial(int32_t index) const;
  std::string GetMaterialName(int32_t index) const;
  int32_t IndexOfMaterial(const std::string& name);

  // Drops any link, then empties the library and both lists.
  void ClearMaterials();
  void LoadFromFile(const std::string& fileName);
  // The material file: starts with ClearMaterials; sections without a
  // "Material" node or without its "Name" are skipped.
  void LoadFromStream(TStream* stream);

  // GL handles: LoadTextures uploads every texture that has none and marks
  // its material Requested; UnloadTextures frees every handle and clears
  // Requested. Both need the rendering context current.
  void LoadTextures();
  void UnloadTextures();
  void ReacquireRequestedTextures();
  void ClearRequested();

 private:
  // Mode 0 before destruction, mode 1 after a link change or a load.
  void UpdateLinks(int mode);
  void MakeOwnObjects();
  void FreeOwnObjects();
  void RemoveDependent(TXMaterialLibraryInterface* dependent);
  int32_t IndexOfLibMaterial(const TKRTLibMaterial* material) const;

  // Own objects, made while not linked; empty while linked.
  std::unique_ptr<TStringList> ownImageFileNames_;
  std::unique_ptr<TByteList> ownImageFlags_;
  std::unique_ptr<TKRTMaterialLibrary> ownLibrary_;  // its component owner is this interface
  // The objects in use: the own ones, or the link target's (not owned).
  TStringList* imageFileNames_ = nullptr;
  TByteList* imageFlags_ = nullptr;
  TKRTMaterialLibrary* library_ = nullptr;
  std::string fileName_;
  TXMaterialLibraryInterface* link_ = nullptr;           // not owned
  std::vector<TXMaterialLibraryInterface*> dependents_;  // not owned: they link here
};

// ---------------------------------------------------------------------------
// TXMaterialLibraryInterfaceItem

class TXMaterialLibraryInterfaceItem : public TCollectionItem {
 public:
  ENGINE_CLASS(TXMaterialLibraryInterfaceItem)
  // Named "MaterialLibraryInterface" + the collection's count with the new
  // item, so the first item of a new collection is number 1.
  explicit TXMaterialLibraryInterfaceItem(TCollection* collection);
  ~TXMaterialLibraryInterfaceItem() override;

  std::string MaterialLibraryInterfaceName;
  const std::string& MaterialLibraryInterfaceFileName() const { return fileName_; }
  // Nothing when equal ignoring case; a loaded item loads the new file.
  void SetMaterialLibraryInterfaceFileName(const std::string& value);
  TXMaterialLibraryInterface* MaterialLibraryInterface() const { return interface_.get(); }
  // The owned interface copies value's link.
  void SetMaterialLibraryInterface(const TXMaterialLibraryInterface* value);
  bool MaterialLibraryInterfaceLoaded() const { return loaded_; }
  void SetMaterialLibraryInterfaceLoaded(bool value);

  // Loads the file into the interface when it exists; the result and the
  // Loaded flag say whether it did.
  bool LoadInterface();
  void UnloadInterface();
  void UnloadTextures();
  // Name, file name, the link of source's interface and the Loaded flag
  // (without loading).
  void Assign(const TPersistent* source) override;
  std::string GetDisplayName() const override { return MaterialLibraryInterfaceName; }

 private:
  std::string fileName_;
  std::unique_ptr<TXMaterialLibraryInterface> interface_;
  bool loaded_ = false;
};

// ---------------------------------------------------------------------------
// TXMaterialLibraryInterfaceCollection

class TXMaterialLibraryInterfaceCollection : public TCollection {
 public:
  ENGINE_CLASS(TXMaterialLibraryInterfaceCollection)
  TXMaterialLibraryInterfaceCollection();

  TXMaterialLibraryInterfaceItem* Add();
  // nullptr outside 0..Count-1.
  TXMaterialLibraryInterfaceItem* GetItem(int32_t index) const;
  // The first item of that name, ignoring case; nullptr when none.
  TXMaterialLibraryInterfaceItem* FindItem(const std::string& name) const;
  void LoadFromFile(const std::string& fileName);
  // Appends one item per section; loads no interface.
  void LoadFromStream(TStream* stream);
  void UnloadAll();
  void UnloadTexturesAll();
};

}  // namespace engine
