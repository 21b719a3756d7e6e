// Turn object: turns its owner once by TurnAngle degrees about the owner's
// Direction over TimeInterval seconds of frame time, then switches itself
// off. Enabling it again starts a new turn from the current orientation.
#pragma once

#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"

namespace engine {

class TXTurnObjectBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXTurnObjectBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXTurnObjectBehaviour)
  explicit TXTurnObjectBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}

  float TurnAngle = 90;    // degrees; negative turns the other way
  float CurrentAngle = 0;  // turned so far; after the turn, the last step's size
  float TimeInterval = 1;  // seconds for the whole turn; 0 turns at once
  bool Enabled() const { return enabled_; }
  // Also CurrentAngle := 0.
  void SetEnabled(bool value);

  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;
  ENGINE_PROPERTY_TABLE

  // Turns the owner's Up about its Direction by this frame's share; the
  // step that reaches TurnAngle ends exactly there and disables the turn.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 private:
  bool enabled_ = true;
};

}  // namespace engine
