// Roll: turns the owner like a wheel or a ball by the distance its
// absolute position moved, distance / Radius radians about RollDir.
//
// When the owner's actor carries transformation frames (a whole-model
// transform per animation frame), the roll sits on top of the frame's
// transform, with Angle kept as the accumulated roll; otherwise each frame
// turns the current local matrix by that frame's roll.
//
// The behaviour needs its owner and the owner's parent: until it has both
// (a behaviour made outside a tree) it waits, and the first frame that has
// them takes the owner's position as the start.
#pragma once

#include "base/maths/vectortypes.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"

namespace engine {

class TXRollBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXRollBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXRollBehaviour)
  // With an owner in a tree: the owner's absolute position is the start,
  // the parent's children follow its transformation changes, and the
  // owner uses its own matrix rather than its parent's.
  explicit TXRollBehaviour(TKRTCollection* collection);

  float Radius = 1;  // 0 rolls nothing
  // A point of the parent's frame the owner moves towards (the local
  // matrix case).
  TVec3f MoveDir{1, 0, 0};
  TVec3f RollDir{0, 1, 0};  // the roll axis in the owner's own frame
  bool OverrideTLFAnimation = true;
  // Radians: the roll so far in [-pi, pi] on transformation frames, else
  // the last frame's roll.
  float Angle = 0;
  // The owner's absolute position at the last frame.
  TVec3f LastPosition{0, 0, 0};
  bool Attached() const { return attached_; }

  // The settings and the last position, then the name.
  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  ENGINE_PROPERTY_TABLE
  // "MoveDir" and "RollDir" are stored normalised (a zero vector as it
  // is).

  void ProgressFrame(const TKRTProgressTimes& times) override;

 private:
  // True once the owner and its parent are there (taken at the first
  // call that finds them).
  bool Attach();

  bool attached_ = false;
};

}  // namespace engine
