// The game's effect managers by name: one item per manager, each of one
// family, made when the item's type is set and wired to the frame clock,
// to its family's renderer, to the effects' material library and (tracers)
// to the ground. Scripts and the template library get or create effects on
// scene objects by manager name and key through it, and effects read from
// streams and files bind to its managers by name: the most recently made
// collection is the process-wide manager directory until it goes.
//
// Sections:
//   TXPFXItem        one named manager, owned by the item
//   TXPFXCollection  the items, their shared links, effects by name and
//                    key, the hooks that run game-object states
//
// Links: the resource configuration owns the collection, the collection
// its items, each item its manager. The cadencer, the renderers and the
// material holder are only pointed to and forgotten when they are freed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "effects/core/fxfamily.h"
#include "effects/tracer/tracer.h"
#include "project/roles/projectobjects.h"

namespace engine {

class TKRTBFountainFX;
class TKRTBThorFX;
class TKRTMaterialLibrary;
class TKRTParserStruct;
class TStream;
struct TXFountainParticle;
class TXMaterialLibraryInterface;
class TXPFXCollection;

// ---------------------------------------------------------------------------
// TXPFXItem

class TXPFXItem : public TPersistent {
 public:
  ENGINE_CLASS(TXPFXItem)
  // Made by the collection's Add: no manager, the default name.
  explicit TXPFXItem(TXPFXCollection& collection);
  // Frees the manager (its effects stay on their objects, unbound).
  ~TXPFXItem() override;
  TXPFXItem(const TXPFXItem&) = delete;
  TXPFXItem& operator=(const TXPFXItem&) = delete;

  TXPFXCollection& Collection() const { return collection_; }
  const std::string& Name() const { return name_; }
  // Also the manager's ManagerName, so effects saved afterwards name it so.
  void SetName(const std::string& value);
  // Owned; nullptr while the type is pfxNone.
  TXPFXManager* Manager() const { return manager_.get(); }
  // The manager's family, from its class.
  TXPFXType PFXType() const;
  // Nothing when unchanged; else the manager goes and one of the new type
  // (none for pfxNone) is made and wired to the collection's links.
  void SetPFXType(TXPFXType value);

  // The setters pass a value to the manager when it applies to the item's
  // type and ignore it otherwise.
  void SetCadencer(TKRTCadencer* cadencer);
  // Only a renderer of the item's own family reaches the manager.
  void SetRenderer(TXPFXRenderer* renderer);
  // Tracer, Perlin (as its shared library), fountain, trail, sprite and
  // animated-sprite managers.
  void SetMaterialLibrary(TKRTMaterialLibrary* library);
  // Tracer managers only.
  void SetRayCastFunction(const TXRayCastFunction& function);

  // From another item: its name, its type, its manager's settings, then
  // wired to this item's collection.
  void Assign(const TPersistent* source) override;
  // One section of the collection file: "PFXType" (value name, case
  // ignored; a missing or unknown one reads nothing and answers False),
  // "Name", then the manager's own keys.
  bool LoadFromParserStruct(const TKRTParserStruct* node);
  // "Name", "PFXType" and the manager's keys; False without node.
  bool SaveToParserStruct(TKRTParserStruct* node) const;

 private:
  // The collection's links and hooks for the current manager.
  void Wire();

  TXPFXCollection& collection_;
  std::string name_;
  std::unique_ptr<TXPFXManager> manager_;  // owned
};

// ---------------------------------------------------------------------------
// TXPFXCollection

class TXPFXCollection : public IXPFXCollection, public IXPFXManagerDirectory {
 public:
  ENGINE_CLASS(TXPFXCollection)
  // Becomes the process-wide manager directory.
  TXPFXCollection();
  // Stops being the directory (nobody reaches it once it is gone); its
  // items and managers go.
  ~TXPFXCollection() override;

  // --- Items
  int32_t Count() const { return int32_t(items_.size()); }
  // nullptr outside the range.
  TXPFXItem* GetItem(int32_t index) const;
  int32_t IndexOf(const TXPFXItem* item) const;
  // A new item named "PFXManager%d" by the count after adding.
  TXPFXItem* Add();
  void Delete(int32_t index);
  void Clear() override;
  // The first item of that name, ASCII case ignored; nullptr when none.
  // Scripts ask by name all the time: names are looked up in an index
  // that adding, deleting and renaming items make again at the next ask.
  TXPFXItem* FindByName(std::string_view name) const;
  // True when an item of that name has that type.
  bool HasManagerOfType(std::string_view name, TXPFXType type) const;
  bool FindPFXManager(std::string_view name, TXPFXManager*& manager, TXPFXType& type) const override;

  // --- Shared links. Each setter does nothing when the value is the same,
  // else stores it and hands it to every item in order.
  bool Enabled() const override { return enabled_; }
  void SetEnabled(bool value) override { enabled_ = value; }
  TKRTCadencer* Cadencer() const { return cadencer_; }
  void SetCadencer(TKRTCadencer* cadencer) override;
  // The renderer of a family (nullptr for pfxNone).
  TXPFXRenderer* Renderer(TXPFXType family) const { return renderers_[size_t(family)]; }
  // A renderer of another family than the one named is refused.
  void SetRenderer(TXPFXType family, TXPFXRenderer* renderer);
  void SetRenderers(const TRenderers& renderers) override;
  TXMaterialLibraryInterface* MaterialInterface() const { return materialInterface_; }
  void SetMaterialInterface(TXMaterialLibraryInterface* holder) override;
  // The holder's library; nullptr without holder.
  TKRTMaterialLibrary* MaterialLibrary() const;
  const TXRayCastFunction& RayCastFunction() const { return rayCast_; }
  // Without a function nothing changes when there was none either;
  // functions do not compare, so any other value reaches the items.
  void SetRayCastFunction(const TXRayCastFunction& function);
  void SetRayCastHeight(TXGroundHeightEvent height) override;

  // --- Effects by manager name and key
  // nullptr while disabled, without object, for an unknown manager or a
  // pfxNone item; else the family's effect under key on the object (made
  // when missing), bound to the manager. A tracer effect already attached
  // to a tracer manager stays with it. Lightning and fountain effects get
  // the collection's hooks.
  TXPFXEffect* GetOrCreateEffect(TKRTBaseSceneObject* object, std::string_view managerName, std::string_view key);
  // The family's effect under key on the object (the first of the family
  // for an empty key) without making one; nullptr without object, for an
  // unknown manager or a pfxNone item. Whether the collection is enabled
  // does not matter.
  TXPFXEffect* FindEffect(TKRTBaseSceneObject* object, std::string_view managerName, std::string_view key) const;
  // Frees the family's effect under key on the object, when there is one;
  // whether the collection is enabled does not matter.
  void DeleteEffect(TKRTBaseSceneObject* object, std::string_view managerName, std::string_view key);
  // Every tracer manager, the last first, ends all its trails.
  void ClearTracers();
  void DropLiveTracers() override { ClearTracers(); }

  // --- Files
  // Nothing when the file is missing (not even a clear).
  void LoadFromFile(const std::string& fileName) override;
  // Clears, then one item per section of the tree document.
  void LoadFromStream(TStream* stream);
  // The items; from another collection also its links (and Enabled False).
  void Assign(const TPersistent* source) override;

  // --- Hooks that run a state of the effect's owner: only for a state
  // name, an owner that is a game object and its state machine enabled.
  // The sprite family's end of time (sender: the effect's sprite).
  static void EndTimeStateHook(TObject* sender);
  // The animated-sprite family's four events (sender: the effect's sprite).
  static void AnimEndTimeStateHook(TObject* sender);
  static void AnimFrameStateHook(TObject* sender);
  static void AnimEndFrameStateHook(TObject* sender);
  static void AnimStartFrameStateHook(TObject* sender);
  // A lightning point: IntRegister0..2 := effect handle, point index, the
  // manager's MaxPoints; the state runs; x, y, z := FloatRegister0..2; the
  // six registers are put back. Nothing without a state to run.
  static void CalcPointStateHook(TKRTBThorFX& effect, int32_t pointNo, float& x, float& y, float& z);
  // A fountain particle's floor: the ground height under the particle's
  // world place (in the owner's frame for a relative fountain). Nothing
  // without a ray-cast function.
  void CalcFloorHook(TKRTBFountainFX& effect, const TXFountainParticle& particle, float& y) const;
  // The events as installed on effects, which may outlive the collection:
  // the floor query reaches it only while it lives.
  using TCalcPointEvent = std::function<void(TKRTBThorFX& sender, int32_t pointNo, float& x, float& y, float& z)>;
  using TCalcFloorEvent = std::function<void(TKRTBFountainFX& sender, const TXFountainParticle& particle, float& y)>;
  static TCalcPointEvent CalcPointEvent();
  TCalcFloorEvent CalcFloorEvent() const;

  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TXPFXItem;  // a renamed item marks the name index stale

  std::vector<std::unique_ptr<TXPFXItem>> items_;  // owned
  // Upper-case names to the first item of each; made again when stale.
  mutable std::unordered_map<std::string, TXPFXItem*> byName_;
  mutable bool byNameStale_ = true;
  bool enabled_ = false;
  TKRTCadencer* cadencer_ = nullptr;                         // not owned; free-notified
  std::array<TXPFXRenderer*, 10> renderers_{};               // by type; not owned; free-notified
  TXMaterialLibraryInterface* materialInterface_ = nullptr;  // not owned; free-notified
  TXRayCastFunction rayCast_;
};

// The effect of family type under key on the object (the first of the
// family for an empty key), never made; nullptr for pfxNone.
TXPFXEffect* FindPFXEffect(TKRTBaseSceneObject& object, TXPFXType type, std::string_view key);

// The collection that effects bind through by manager name: the most
// recently made one still alive, or nullptr.
TXPFXCollection* CurrentPFXCollection();

}  // namespace engine
