// Behaviours and object effects: the add-ons a scene object carries in two
// owned collections. Behaviours change their object over time; effects also
// draw around it (before, after, after the whole scene or per pooled
// instance) and may ask for it to be drawn in a deferred pass.
//
// Sections:
//   TKRTBaseBehaviour        common base: per-frame step, generic property
//                            access by name, tree-node storage
//   TKRTBehaviour
//   TKRTObjectEffect, TKRTObjectPostEffect, TKRTObjectPrePostEffect
//   TKRTBehaviours, TKRTObjectEffects   the collections
//   CreateBehaviourByName / CreateEffectByName
//
// Items are created by class name through the collection item registry
// (base/collections.h); concrete classes register themselves at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/classes/updateable.h"
#include "base/collections.h"
#include "render/context/rendercontext.h"
#include "scene/tree/propertytable.h"

namespace engine {

class TKRTBaseSceneObject;
class TKRTParserStruct;

class TKRTBaseBehaviour : public TKRTCollectionItem {
 public:
  ENGINE_COLLECTION_ITEM(TKRTBaseBehaviour, TKRTCollectionItem)
  explicit TKRTBaseBehaviour(TKRTCollection* collection) : TKRTCollectionItem(collection) {}
  // Tells the freed-item hook (below) first.
  ~TKRTBaseBehaviour() override;
  static std::string ItemTypeCaption() { return ""; }

  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;

  virtual void ProgressFrame(const TKRTProgressTimes& times) { (void)times; }
  // Access by published property name (ASCII case ignored) through the
  // class's property table (scene/tree/propertytable.h) and its parents',
  // then the computed-name hook; a name none of them knows is ignored by a
  // set and answered with 0, False or empty.
  virtual void SetBoolProperty(std::string_view name, bool value);
  virtual void SetIntProperty(std::string_view name, int32_t value);
  virtual void SetFloatProperty(std::string_view name, float value);
  virtual void SetStringProperty(std::string_view name, const std::string& value);
  virtual void SetColorProperty(std::string_view name, float red, float green, float blue, float alpha);
  virtual void SetVectorProperty(std::string_view name, float x, float y, float z);
  virtual bool GetBoolProperty(std::string_view name) const;
  virtual int32_t GetIntProperty(std::string_view name) const;
  virtual float GetFloatProperty(std::string_view name) const;
  virtual void GetStringProperty(std::string_view name, std::string& text) const;
  virtual void GetColorProperty(std::string_view name, float& red, float& green, float& blue, float& alpha) const;
  virtual void GetVectorProperty(std::string_view name, float& x, float& y, float& z) const;
  // The table of the object's class (ENGINE_PROPERTY_TABLE), chained to
  // its parent classes'; the root's has no rows.
  static const TPropertyTable& Properties();
  virtual const TPropertyTable& PropertyTable() const { return Properties(); }
  // False for nullptr; else Name := the node's "Name" (kept when absent).
  virtual bool LoadFromParserStruct(const TKRTParserStruct* node);
  // False for nullptr; else "ClassName" and "Name".
  virtual bool SaveToParserStruct(TKRTParserStruct* node) const;
  virtual void ResetToDefaults() {}
  // Called when the item is removed from its collection: an item that
  // changed its owner undoes it here.
  virtual void RestoreOwnerState() {}

  // The scene object that owns the collection; nullptr without one.
  TKRTBaseSceneObject* GetOrigin() const;
  // False without origin; else the origin's effective visibility.
  bool OwnerIsVisible() const;

 protected:
  // Names no table row holds, computed by the class (indexed names): True
  // when handled; for a get, value's alternative is the kind asked for and
  // holds the caller's outputs (a colour or vector hook may leave parts of
  // them as they are). The base handles none.
  virtual bool SetComputedProperty(std::string_view name, const TPropertyValue& value);
  virtual bool GetComputedProperty(std::string_view name, TPropertyValue& value) const;

 private:
  void SetNamed(std::string_view name, const TPropertyValue& value);
  // What the chain or the hook answers, starting from the caller's
  // outputs; the kind's zero when neither knows the name.
  template <class V>
  V GetNamed(std::string_view name, const V& outputs = V{}) const;
};

class TKRTBehaviour : public TKRTBaseBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TKRTBehaviour, TKRTBaseBehaviour)
  explicit TKRTBehaviour(TKRTCollection* collection) : TKRTBaseBehaviour(collection) {}
};

class TKRTSceneBuffer;
class TKRTObjectEffects;

class TKRTObjectEffect : public TKRTBaseBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TKRTObjectEffect, TKRTBaseBehaviour)
  explicit TKRTObjectEffect(TKRTCollection* collection) : TKRTBaseBehaviour(collection) {}
  // Deferred is cleared first, so the collection's count stays right.
  ~TKRTObjectEffect() override;

  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  // "Deferred".
  ENGINE_PROPERTY_TABLE
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  virtual bool IsPreRenderer() const { return false; }
  virtual bool IsPostRenderer() const { return false; }
  virtual bool WantsEndOfSceneRender() const { return false; }
  virtual bool SupportsInstanceRender() const { return false; }
  virtual void RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) { (void)buffer, (void)ctx; }
  virtual void RenderPre(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) { (void)buffer, (void)ctx; }
  virtual void RenderPost(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) { (void)buffer, (void)ctx; }
  virtual void RenderInstancePre(TRenderContextInfo& ctx) { (void)ctx; }
  virtual void RenderInstancePost(TRenderContextInfo& ctx) { (void)ctx; }
  virtual void RenderBatchPre(TRenderContextInfo& ctx) { (void)ctx; }
  virtual void RenderBatchPost(TRenderContextInfo& ctx) { (void)ctx; }

  bool Deferred() const { return deferred_; }
  // Nothing when unchanged or without collection; else the collection's
  // DeferredCount follows.
  void SetDeferred(bool value);
  // The collection's OwnerAlpha; 1 without collection.
  float GetOwnerAlpha() const;
  void SetOwnerAlpha(float value);

 private:
  TKRTObjectEffects* Effects() const;
  bool deferred_ = false;
};

class TKRTObjectPostEffect : public TKRTObjectEffect {
 public:
  ENGINE_COLLECTION_ITEM(TKRTObjectPostEffect, TKRTObjectEffect)
  explicit TKRTObjectPostEffect(TKRTCollection* collection) : TKRTObjectEffect(collection) {}
  bool IsPostRenderer() const override { return true; }
};

class TKRTObjectPrePostEffect : public TKRTObjectEffect {
 public:
  ENGINE_COLLECTION_ITEM(TKRTObjectPrePostEffect, TKRTObjectEffect)
  explicit TKRTObjectPrePostEffect(TKRTCollection* collection) : TKRTObjectEffect(collection) {}
  bool IsPreRenderer() const override { return true; }
  bool IsPostRenderer() const override { return true; }
};

// ---------------------------------------------------------------------------
// Collections

class TKRTBehaviours : public TKRTCollection {
 public:
  ENGINE_CLASS(TKRTBehaviours)
  explicit TKRTBehaviours(TPersistent* owner) : TKRTCollection(owner) {}
  TKRTBehaviour* GetBehaviour(int index) const { return static_cast<TKRTBehaviour*>(GetItem(index)); }
  const TKRTCollectionItemClass* ItemBaseClass() const override { return TKRTBehaviour::StaticItemClass(); }
  // Refuses every effect class.
  bool CanAdd(const TKRTCollectionItemClass* itemClass) const override;
  std::string GetNamePath() const override;
  // ProgressFrame of every item, last to first.
  void ProgressBehaviours(const TKRTProgressTimes& times);
};

class TKRTObjectEffects : public TKRTCollection {
 public:
  ENGINE_CLASS(TKRTObjectEffects)
  explicit TKRTObjectEffects(TPersistent* owner) : TKRTCollection(owner) {}
  ~TKRTObjectEffects() override;
  TKRTObjectEffect* GetEffect(int index) const { return static_cast<TKRTObjectEffect*>(GetItem(index)); }
  const TKRTCollectionItemClass* ItemBaseClass() const override { return TKRTObjectEffect::StaticItemClass(); }
  // Accepts effect classes only.
  bool CanAdd(const TKRTCollectionItemClass* itemClass) const override;
  std::string GetNamePath() const override;

  void ProgressEffects(const TKRTProgressTimes& times);
  // With deferred effects outside the deferred pass: the owner is queued in
  // the buffer's deferred lists and the answer is False (draw later).
  bool CheckDeferral(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx);
  void RenderPreAll(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx);
  // CheckDeferral, and when it lets the owner through, RenderPreAll.
  bool BeginRender(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx);
  // Post renderers draw; other effects that want the end of the scene are
  // queued in the buffer's end-of-scene list.
  void RenderPostAll(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx);
  void RenderInstancePreAll(TRenderContextInfo& ctx);
  void RenderInstancePostAll(TRenderContextInfo& ctx);

  // The number of effects whose Deferred is True.
  int32_t DeferredCount() const { return deferredCount_; }
  // A transparency factor that fade effects write and renderers read.
  float OwnerAlpha = 1.0f;

 protected:
  void ItemRemoving(TKRTCollectionItem* item) override;

 private:
  friend class TKRTObjectEffect;
  int32_t deferredCount_ = 0;
};

// Watching items as they are freed: a layer above the scene that hands out
// ids for items (the script API) installs one hook, called with every
// behaviour and effect as it is freed. None (the default) calls nothing.
// Main thread only.
using TBehaviourFreedHook = void (*)(TKRTBaseBehaviour* item);
void SetBehaviourFreedHook(TBehaviourFreedHook hook);

// Creation by name: the class is looked up in the registry and must be
// accepted by the collection (CanAdd); the item is optionally loaded from
// node, then ResetToDefaults. nullptr when the class is unknown or refused.
TKRTBehaviour* CreateBehaviourByName(TKRTBaseSceneObject& owner, std::string_view className,
                                     const TKRTParserStruct* node = nullptr);
TKRTObjectEffect* CreateEffectByName(TKRTBaseSceneObject& owner, std::string_view className,
                                     const TKRTParserStruct* node = nullptr);

// Registers the base classes of this unit with the item registry.
void RegisterBehaviourClasses();

}  // namespace engine
