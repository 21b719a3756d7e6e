// The fade-around effect: the objects near its owner turn transparent, the
// nearer the more, and fade back when they leave the area or no longer
// pass its filters. It draws nothing itself: before its owner is drawn it
// finds the game objects around the owner and puts on each accepted one a
// life colour effect under a fixed key whose two stages fade the object's
// alpha from where it stands to the target in a short time; a released
// object's life colour gets a last stage back to the start alpha and frees
// itself at its end.
#pragma once

#include <string>
#include <vector>

#include "base/files/persistent.h"
#include "behaviours/objecteffects/effecttable.h"
#include "scene/tree/behaviours.h"

namespace engine {

class TXLifeColorEffect;

enum class TXFilterCondition : uint8_t { cfInclude, cfExclude };
ENGINE_ENUM_NAMES(TXFilterCondition, 2, "cfInclude", "cfExclude")

class TXAlphaFadeAroundEffect : public TKRTObjectPrePostEffect {
 public:
  ENGINE_COLLECTION_ITEM(TXAlphaFadeAroundEffect, TKRTObjectPrePostEffect)
  ENGINE_OBJECT_EFFECT_ROW(TXAlphaFadeAroundEffect)
  explicit TXAlphaFadeAroundEffect(TKRTCollection* collection) : TKRTObjectPrePostEffect(collection) {}
  // Releases every faded object first.
  ~TXAlphaFadeAroundEffect() override;

  std::string KeyEff = "alphaFadeAround";  // the name of the life colours it puts on objects
  bool Enable = true;
  bool DistXZ = true;  // False: over x, y and z
  bool DistBoundingObj = true;
  float ScaleBoundingObj = 0.5f;
  bool DistBoundingOwn = false;
  float ScaleBoundingOwn = 1.0f;
  float LerpTime = 0.1f;  // each fade's transition
  float StartAlpha = 1.0f;
  float MinAlpha = 0.3f;  // at MinDist
  float MaxAlpha = 1.0f;  // at MaxDist
  float MinDist = 0.0f;
  float MaxDist = 2.0f;  // farther objects are not faded
  float Radius = 4.0f;   // half-width of the search square
  bool FadeChildren = true;
  bool FilterVisible = true;
  std::vector<int32_t> FilterRaceTag;
  TXFilterCondition ConditRaceTag = TXFilterCondition::cfExclude;
  std::vector<std::string> FilterPlrName;
  TXFilterCondition ConditPlrName = TXFilterCondition::cfExclude;
  std::vector<std::string> FilterBasName;
  TXFilterCondition ConditBasName = TXFilterCondition::cfExclude;
  float FilterBoundMin = 0;  // not 0: only objects whose bounding radius is above it
  float FilterBoundMax = 0;  // not 0: only objects whose bounding radius is below it

  // The objects faded now, in the order they were added; not owned.
  int32_t FadedCount() const { return int32_t(faded_.size()); }
  TKRTBaseSceneObject* FadedObject(int32_t index) const {
    return index >= 0 && index < FadedCount() ? faded_[size_t(index)].object : nullptr;
  }

  // D(x): the distance of x from the owner, less the bounding radii asked
  // for, at least MinDist; MaxDist squared without owner or object.
  float Distance(TKRTBaseSceneObject* object) const;
  // T(x): the alpha for that distance, from MinAlpha at MinDist to
  // MaxAlpha at MaxDist (MinAlpha when the two are equal).
  float TargetAlpha(TKRTBaseSceneObject* object) const;
  bool Accepts(TKRTBaseSceneObject* object) const;
  // The object's life colour under KeyEff; none when it has no effects.
  TXLifeColorEffect* EffectOf(TKRTBaseSceneObject* object) const;

  void Release(int32_t index);
  void ReleaseAll();
  // The frame's update: listed objects that left or fail the filters are
  // released, objects around the owner faded.
  void Update();

  void Assign(const TPersistent* source) override;
  // Only the inherited record; the settings live in tree nodes.
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  // Settings and list commands by name; reading "ClearObjects" releases
  // every object (answers 0), "GetCount" counts them.
  ENGINE_PROPERTY_TABLE

  // The update, whatever the pass.
  void RenderPre(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) override;
  void RestoreOwnerState() override { ReleaseAll(); }

 private:
  void FadeIn(TKRTBaseSceneObject* object);
  void FadeOut(TKRTBaseSceneObject* object);
  TXLifeColorEffect* Retarget(TKRTBaseSceneObject* object, float alpha);
  // The removal listener of the life colours: their owner leaves the list.
  static void Forget(void* self, TXLifeColorEffect* sender);

  // A faded object and the life colour it was listed with; an entry
  // leaves when that effect leaves its object (Forget), so the object is
  // alive while it is listed.
  struct TFaded {
    TKRTBaseSceneObject* object;  // not owned
    TXLifeColorEffect* effect;    // not owned; the object's
  };
  std::vector<TFaded> faded_;
  // The frame's search, kept so that its room is reused.
  TPersistentObjectList found_;
  int32_t IndexOfObject(const TKRTBaseSceneObject* object) const;
};

}  // namespace engine
