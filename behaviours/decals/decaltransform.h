// Decal transform: a decal grows, rolls and fades through three phases. The
// start phase blends from the start values to the life values, the life
// phase holds the life values, and the end phase blends from the life
// values to the end values; the values are the decal's scale, width,
// height and texture roll. At the end of the cycle the animation starts
// again (Loop) or falls idle with the decal as the last frame left it. The
// behaviour sits on the decal itself.
#pragma once

#include "base/maths/vectortypes.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"

namespace engine {

class TXDecal;

// One set of the animated values.
struct TXDecalTransformValues {
  float Time = 0;  // length of the phase, seconds
  TVec3f Scale{1, 1, 1};
  float Width = 1, Height = 1;
  float TexRoll = 0;  // degrees
};

class TXDecalTransformBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXDecalTransformBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXDecalTransformBehaviour)
  explicit TXDecalTransformBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}

  // The start, life and end phase: each phase's Time is its length; the
  // start blends Start to Life, the end Life to End.
  TXDecalTransformValues Start, Life, End;
  float TimeBegin = 0;  // clock time the cycle began; 0 before any
  float TimeCurr = 0;   // clock time of the last step
  bool Loop = false;
  bool DestroyOnEnd = false;  // kept and stored; the step does not read it

  // From another decal transform: every field, then the name.
  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  ENGINE_PROPERTY_TABLE

  // The phase of the frame's clock time, applied to the owner decal.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 private:
};

}  // namespace engine
