// The shape every effect family shares: a manager that holds the settings
// of one kind of effect and follows the frame clock, effects that ride on
// scene objects as items of their effects collections under a key, and one
// renderer per family in the scene that draws every effect of every manager
// registered with it.
//
// Sections:
//   TXPFXManager        the manager base (cadencer, renderer, name, effects)
//   TXPFXEffect         the effect base (manager link, binding by name, the
//                       common head of its records)
//   TXPFXRenderer       the renderer base (managers, the common draw)
//   lookups             GetOrCreateFX / GetOrCreateFXOn / FindFXOn
//   manager directory   the lookup that binds effects by manager name
//
// Links: the owner's effects collection owns an effect; whoever made a
// manager owns it; the render tree owns the renderers. The links between
// the three are weak and cut by whichever goes first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/maths/vectortypes.h"
#include "effects/core/pfxtypes.h"
#include "scene/tree/behaviours.h"
#include "scene/tree/sceneobject.h"
#include "script/symbols/handles.h"

namespace engine {

class TKRTCadencer;
class TKRTParserStruct;
class TXPFXEffect;
class TXPFXRenderer;

// ---------------------------------------------------------------------------
// TXPFXManager

class TXPFXManager : public TKRTUpdateAbleComponent {
 public:
  ENGINE_CLASS(TXPFXManager)
  explicit TXPFXManager(TComponent* owner = nullptr) : TKRTUpdateAbleComponent(owner) {}
  // Leaves the cadencer and the renderer; every effect keeps its owner and
  // loses its manager.
  ~TXPFXManager() override;

  // The family, from the class alone.
  virtual TXPFXType PFXType() const { return TXPFXType::pfxNone; }
  // Whether the renderer draws the effects from the first registered to the
  // last (a family's forward sorting); the last first otherwise.
  virtual bool DrawsForward() const { return false; }

  TKRTCadencer* Cadencer() const { return cadencer_; }
  // Nothing when unchanged; leaves the old cadencer's subscribers and joins
  // the new one's (which then calls ProgressFrame every frame).
  void SetCadencer(TKRTCadencer* value);
  TXPFXRenderer* Renderer() const { return renderer_; }
  // Nothing when unchanged or for a renderer that does not take this
  // manager (another family's); leaves the
  // old renderer and registers with the new one, which then draws all of
  // this manager's effects.
  void SetRenderer(TXPFXRenderer* value);
  // The name the game's effect collection knows this manager by.
  std::string ManagerName;

  // Registered effects in registration order (not owned).
  const std::vector<TXPFXEffect*>& Effects() const { return effects_; }
  // A freed cadencer is cleared.
  void Notification(TComponent* component, TOperation operation) override;

  // The manager's keys in a section of the game's effect files; False for
  // nullptr. The base has none.
  virtual bool LoadFromParserStruct(const TKRTParserStruct* node) { return node != nullptr; }
  virtual bool SaveToParserStruct(TKRTParserStruct* node) const { return node != nullptr; }

 protected:
  // Called when an effect has joined this manager (the family lends it
  // what the manager holds); nothing in the base.
  virtual void EffectAdded(TXPFXEffect* effect) { (void)effect; }
  // Called when an effect is about to leave this manager (it is still
  // listed and still points here); nothing in the base.
  virtual void EffectRemoving(TXPFXEffect* effect) { (void)effect; }

 private:
  friend class TXPFXEffect;
  // Called by the effect's SetManager only.
  void AddEffect(TXPFXEffect* effect);
  void RemoveEffect(TXPFXEffect* effect);

  TKRTCadencer* cadencer_ = nullptr;   // not owned
  TXPFXRenderer* renderer_ = nullptr;  // not owned
  std::vector<TXPFXEffect*> effects_;  // not owned
};

// ---------------------------------------------------------------------------
// TXPFXEffect

class TXPFXEffect : public TKRTObjectPostEffect {
 public:
  ENGINE_COLLECTION_ITEM(TXPFXEffect, TKRTObjectPostEffect)
  explicit TXPFXEffect(TKRTCollection* collection) : TKRTObjectPostEffect(collection) {}
  // Unregisters from the manager first.
  ~TXPFXEffect() override;

  // The family whose managers this effect takes.
  virtual TXPFXType FamilyType() const { return TXPFXType::pfxNone; }
  // Whether SetManager takes the manager: one of the family's type here.
  virtual bool AcceptsManager(const TXPFXManager& manager) const { return manager.PFXType() == FamilyType(); }
  TXPFXManager* Manager() const { return manager_; }
  // The effect's script handle for its lifetime: scripts that make or find
  // an effect get it back, and the lightning's point state learns its bolt
  // through it.
  TScriptObjectId ScriptId{this};
  // Nothing when unchanged or for a manager it does not accept; the old
  // manager lets go of this effect, then the new one takes it.
  void SetManager(TXPFXManager* manager);
  // Binds to the manager the current manager directory knows by name, when
  // the name is not empty, the effect has an owner, the manager is of this
  // family and differs from the current one; else keeps the manager.
  void BindManagerByName(const std::string& name);

  // The matrix the renderer multiplies onto the view matrix before
  // RenderEffect: the owner's absolute matrix here.
  virtual void GetRenderMatrix(TMat4f& out);
  // The owner's absolute matrix rebuilt without the parts asked for at
  // every level of its parent chain (Unscale alone divides the absolute
  // scale out); the identity without owner.
  void GetOwnerMatrixWithout(bool unscale, bool unrotate, bool unposition, TMat4f& out);
  // When the manager has no renderer, the effect draws itself right after
  // its owner (in the owner's frame).
  void RenderPost(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;

  // The base classes' data, the family's version, the manager's name; then
  // the family's own data (in the overrides).
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  // "ClassName", "Name", "LibSourceName" (the Name again) and, when bound,
  // "LibManagerName"; reading renames from "LibSourceName" and binds by
  // "LibManagerName".
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

 protected:
  // The version Integer of the family's records (ignored on reading).
  virtual int32_t FamilyVersion() const { return 0; }
  // False for the families that only their renderer draws.
  virtual bool DrawsAfterOwner() const { return true; }
  // The head alone: version and manager name.
  void SaveFamilyHead(TVirtualWriter& writer) const;
  void LoadFamilyHead(TVirtualReader& reader);

 private:
  friend class TXPFXManager;
  TXPFXManager* manager_ = nullptr;  // not owned
};

// ---------------------------------------------------------------------------
// TXPFXRenderer

class TXPFXRenderer : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TXPFXRenderer)
  // Drawn directly every frame and never culled.
  explicit TXPFXRenderer(TComponent* owner = nullptr);
  // Every registered manager loses its renderer, the last first.
  ~TXPFXRenderer() override;

  virtual TXPFXType FamilyType() const { return TXPFXType::pfxNone; }
  // Whether a manager may register: one of the family's type here.
  virtual bool AcceptsManager(const TXPFXManager& manager) const { return manager.PFXType() == FamilyType(); }
  const std::vector<TXPFXManager*>& Managers() const { return managers_; }

  // Managers from the last registered to the first, each one's effects
  // from the last to the first (or the first to the last when the manager
  // DrawsForward): the view matrix, the effect's render matrix, its
  // RenderEffect.
  void DrawGeometry(TRenderContextInfo& ctx) override;

 private:
  friend class TXPFXManager;
  // Called by the manager's SetRenderer; a manager is listed once.
  void RegisterManager(TXPFXManager* manager);
  void UnregisterManager(TXPFXManager* manager);
  std::vector<TXPFXManager*> managers_;  // not owned
  // DrawGeometry's copies, kept so that a frame allocates nothing.
  std::vector<TXPFXManager*> drawnManagers_;
  std::vector<TXPFXEffect*> drawnEffects_;
};

// ---------------------------------------------------------------------------
// Lookups over an effect class E

// With a key: the first effect named key (ASCII case ignored) of class E or
// derived, else a new E named key. Without: the first effect of class E,
// else a new one named by the class's caption.
template <class E>
E* GetOrCreateFX(TKRTObjectEffects& effects, std::string_view key) {
  const TKRTCollectionItemClass* itemClass = E::StaticItemClass();
  const int index = key.empty() ? effects.IndexOfClass(itemClass) : effects.IndexOfNameAndClass(key, itemClass);
  if (index >= 0) return static_cast<E*>(effects.GetItem(index));
  auto* effect = static_cast<E*>(effects.AddNew(itemClass));
  if (effect && !key.empty()) effect->SetName(std::string(key));
  return effect;
}

// The same on the object's effects, which it makes on first use.
template <class E>
E* GetOrCreateFXOn(TKRTBaseSceneObject& object, std::string_view key) {
  return GetOrCreateFX<E>(object.GetEffects(), key);
}

// The same lookup without creating; nullptr when nothing matches.
template <class E>
E* FindFXOn(TKRTBaseSceneObject& object, std::string_view key) {
  if (!object.HasEffects()) return nullptr;
  TKRTObjectEffects& effects = object.GetEffects();
  const TKRTCollectionItemClass* itemClass = E::StaticItemClass();
  const int index = key.empty() ? effects.IndexOfClass(itemClass) : effects.IndexOfNameAndClass(key, itemClass);
  return index >= 0 ? static_cast<E*>(effects.GetItem(index)) : nullptr;
}

// ---------------------------------------------------------------------------
// Manager directory

// What binding by name asks: the manager known by a name and the family
// type it is kept under.
class IXPFXManagerDirectory {
 public:
  virtual ~IXPFXManagerDirectory() = default;
  // False when no manager bears the name (ASCII case ignored).
  virtual bool FindPFXManager(std::string_view name, TXPFXManager*& manager, TXPFXType& type) const = 0;
};

// The directory effects bind through: the most recent one made, or nullptr.
IXPFXManagerDirectory* CurrentPFXManagerDirectory();
void SetCurrentPFXManagerDirectory(IXPFXManagerDirectory* directory);

// A plain list of named managers (not owned). It becomes the current
// directory when made and stops being it when it goes.
class TXPFXManagerList : public IXPFXManagerDirectory {
 public:
  TXPFXManagerList();
  ~TXPFXManagerList() override;
  TXPFXManagerList(const TXPFXManagerList&) = delete;
  TXPFXManagerList& operator=(const TXPFXManagerList&) = delete;

  // Lists the manager under its ManagerName (a later one of the same name
  // is not found).
  void Add(TXPFXManager* manager);
  void Remove(TXPFXManager* manager);
  bool FindPFXManager(std::string_view name, TXPFXManager*& manager, TXPFXType& type) const override;

 private:
  std::vector<TXPFXManager*> managers_;  // not owned
};

}  // namespace engine
