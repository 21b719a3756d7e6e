// A camera-facing quad that shows the current frame of one of its
// sprite-sheet animations: frames step at an interval in five play modes
// with events at the ends of the range; a time line of three phases blends
// colour, size, rotation and a position offset; turn steps and alpha fades
// run on the game clock. In the game an animated-sprite effect owns it,
// steps it, draws it under its owner and reacts to its events.
#pragma once

#include <cstdint>
#include <memory>

#include "base/classes/updateable.h"
#include "effects/animated/sheets.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TKRTMaterialLibrary;
class TStream;

enum class TSpriteAnimationMode : uint8_t {
  samNone,
  samPlayOnce,
  samLoop,
  samBounceForward,
  samBounceBackward,
  samLoopBackward
};
ENGINE_ENUM_NAMES(TSpriteAnimationMode, 6, "samNone", "samPlayOnce", "samLoop", "samBounceForward", "samBounceBackward",
                  "samLoopBackward")

class TKRTAnimatedSprite : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTAnimatedSprite)
  // Drawn directly every frame.
  explicit TKRTAnimatedSprite(TComponent* owner = nullptr);
  ~TKRTAnimatedSprite() override;

  // Frame steps, the turn step, the fade and the time line (see the class
  // comment); an event may free the sprite through Free, which then happens
  // when the step ends.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // One frame step of the current animation by the play mode.
  void NextFrame();
  void DrawGeometry(TRenderContextInfo& ctx) override;
  // Frees the sprite now, or at the end of the step running it.
  void Free();

  TSpriteAnimationList& Animations() const { return *animations_; }
  TKRTMaterialLibrary* MaterialLibrary() const { return materialLibrary_; }
  // Drops every animation's cached material.
  void SetMaterialLibrary(TKRTMaterialLibrary* value);
  // A freed library is forgotten.
  void Notification(TComponent* component, TOperation operation) override;

  int32_t AnimationIndex() const { return animationIndex_; }
  // Negative stores -1; the animation starts at its first frame, or its
  // last in the backward modes.
  void SetAnimationIndex(int32_t value);
  // The current animation, or nullptr.
  TSpriteAnimation* CurrentAnimation() const;
  TSpriteAnimationMode AnimationMode() const { return animationMode_; }
  void SetAnimationMode(TSpriteAnimationMode value);
  int32_t Interval() const { return interval_; }
  void SetInterval(int32_t value);
  float FrameRate() const { return interval_ > 0 ? 1000.0f / float(interval_) : 0; }
  void SetFrameRate(float value);
  int32_t PixelRatio() const { return pixelRatio_; }
  // Only values above 0 are taken.
  void SetPixelRatio(int32_t value);
  float Rotation() const { return rotation_; }
  void SetRotation(float value);
  bool MirrorU() const { return mirrorU_; }
  void SetMirrorU(bool value);
  bool MirrorV() const { return mirrorV_; }
  void SetMirrorV(bool value);
  double FrameAccumulator() const { return accumulator_; }

  // Every setting but the library, the owner alpha and the events.
  void CopySettings(const TKRTAnimatedSprite& source);
  void Assign(const TPersistent* source) override;

  // The animations' block of filer data ("SpriteAnimations"), present only
  // with animations.
  bool HasSpriteAnimations() const { return animations_->Count() > 0; }
  void WriteSpriteAnimations(TStream& stream) const;
  // A block whose counts exceed its bytes raises a read error.
  void ReadSpriteAnimations(TStream& stream);

  TNotifyEvent OnFrameChanged, OnEndFrameReached, OnStartFrameReached, OnEndTimeReached;
  bool NoZWrite = false, NoZTest = false;
  bool UseLifeColor = true;
  TVector4f StartColor{1, 1, 1, 1}, LifeColor{1, 1, 1, 1}, EndColor{1, 1, 1, 1};
  float StartTime = 0, LifeTime = 0, EndTime = 0;
  float BirthTime = 0, CurrTime = 0;
  bool TimeLoop = false, TimeLoopBackward = false, TimeBounceBackward = false;
  float StartPower = 1, EndPower = 1;
  float Turn = 0;
  bool LerpScale = false, LerpRotation = false;
  float StartScale = 1, StartRotation = 0, EndScale = 1, EndRotation = 0;
  float SleepTime = 0;
  TVec3f StartPosition{}, EndPosition{};
  bool LerpPosition = false, LerpAround = false;
  float TurnTime = 0, TurnDelta = 0;
  float AlphaStartFactor = 1, AlphaEndFactor = 0, AlphaTime = 0, AlphaDelta = 0, AlphaPower = 1;
  bool AlphaReset = false, AlphaDisabled = false, AlphaInvisible = false;
  bool Enabled = true;
  // Set by the owning effect around one drawing.
  float OwnerAlphaFactor = 1;

 private:
  void Fire(const TNotifyEvent& event);
  std::unique_ptr<TSpriteAnimationList> animations_;
  TKRTMaterialLibrary* materialLibrary_ = nullptr;  // not owned; free-notified
  int32_t animationIndex_ = -1;
  int32_t interval_ = 100;
  int32_t pixelRatio_ = 100;
  float rotation_ = 0;
  bool mirrorU_ = false, mirrorV_ = false;
  TSpriteAnimationMode animationMode_ = TSpriteAnimationMode::samNone;
  double accumulator_ = 0;
  int32_t stepping_ = 0;    // nesting of steps running events
  bool freeLater_ = false;  // Free was asked for during a step
};

// The power rule of the time line: an exponent of 0 gives 1, a base of 0 a
// positive exponent 0, integral exponents by multiplication.
float SpritePower(float base, float exponent);

}  // namespace engine
