// Tilt: banks a game object that walks its track into its turns, and can
// move it up or down towards a set height.
//
// The owner's absolute Up is its heading and its Direction its vertical
// axis. Each frame the bank compares the heading with the way to the
// track's current point and with the heading of the previous frame, and
// leans the vertical axis sideways by an angle that grows with the turn
// rate.
#pragma once

#include <cstdint>

#include "base/maths/vectortypes.h"
#include "behaviours/core/behaviourlinks.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/tree/behaviours.h"

namespace engine {

class TXTiltBehaviour : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TXTiltBehaviour, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TXTiltBehaviour)
  explicit TXTiltBehaviour(TKRTCollection* collection) : TKRTBehaviour(collection) {}

  float DeltaTime = 0;     // kept and stored only
  float ProgressTime = 1;  // kept and stored only
  float MaxAngle = 0;      // the largest bank, degrees (scaled by TiltKoef and the turn)
  float TiltKoef = 0.4f;
  // The owner's absolute Up (heading) after the previous frame's bank.
  TVec3f PreviousDirection{0, 0, 0};
  bool ReachHeight = false;        // move the local height towards Height
  float Height = 0;                // the wanted Y of the owner's Position
  float ReachHeightSpeed = 0;      // units per second of frame time
  TVec3f LeftBorder{0, 0, 0};      // kept and stored only
  TVec3f RightBorder{0, 0, 0};     // kept and stored only
  bool CalculatedBorders = false;  // kept and stored only
  int32_t SpeedDir = 1;            // kept and stored only

  // All twelve settings, then the name.
  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

  // Settings by name; a vector name the table does not know leaves x, y
  // and z as they are.
  ENGINE_PROPERTY_TABLE

  // The bank, while the owner's track has a current point and the frame
  // took time; then the height step.
  void ProgressFrame(const TKRTProgressTimes& times) override;

 protected:
  bool GetComputedProperty(std::string_view name, TPropertyValue& value) const override;

 private:
  TXOwnerLink owner_;
};

}  // namespace engine
