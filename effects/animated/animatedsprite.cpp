/*
 * Steps a sprite through the frames of its current animation and draws the frame as a textured
 * quad facing the axes of the current sprite view. ProgressFrame advances three separate clocks:
 * the frame accumulator, the turn and alpha fades, and the start, life and end phases.
 * DrawGeometry changes none of them and derives colour, size, angle and offset from where they
 * stand. Event handlers may ask for the sprite's removal in the middle of a step, so a nesting
 * counter delays the deletion until the outermost step ends.
 */
#include "effects/animated/animatedsprite.h"

#include <algorithm>
#include <cmath>

#include "base/classes/classes.h"
#include "base/files/persistent.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "scene/shapes/sprite.h"
#include "script/gameclock.h"

namespace engine {

namespace {

// The game clock's interval factor (1 without a clock).
float GameSpeed() {
  TXDateTimeManager* clock = CurrentDateTimeManager();
  return clock ? clock->GetCurrentIntervalFactor() : 1;
}

TVector4f Lerp4(const TVector4f& a, const TVector4f& b, float k) {
  return {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k, a.w + (b.w - a.w) * k};
}

}  // namespace

float SpritePower(float base, float exponent) {
  // The order of the cases matters: exponent 0 gives 1 even for base 0, and base 0 is answered
  // before it could reach the logarithm.
  if (exponent == 0) return 1;
  if (base == 0 && exponent > 0) return 0;
  // Whole exponents up to 64 are multiplied out, which also works for a negative base: 0.5 to the
  // power 2 gives 0.25, to the power -2 it gives 4.
  if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 64) {
    float result = 1;
    for (int i = 0; i < int(std::fabs(exponent)); ++i) result *= base;
    return exponent < 0 ? 1 / result : result;
  }
  // Needs a positive base: 0.25 to the power 0.5 is exp(0.5 * ln 0.25) = 0.5.
  return std::exp(exponent * std::log(base));
}

TKRTAnimatedSprite::TKRTAnimatedSprite(TComponent* owner)
    : TKRTBaseSceneObject(owner), animations_(std::make_unique<TSpriteAnimationList>(this)) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
}

// Withdraws the free notification from the library, so it does not later notify a destroyed
// sprite. The animations are still alive here, as members go after the body.
TKRTAnimatedSprite::~TKRTAnimatedSprite() { SetMaterialLibrary(nullptr); }

void TKRTAnimatedSprite::Free() {
  // Inside NextFrame or ProgressFrame the sprite is only marked, because those methods still use
  // its members when the event returns; the outermost of them deletes it.
  if (stepping_ > 0)
    freeLater_ = true;
  else
    delete this;
}

void TKRTAnimatedSprite::Fire(const TNotifyEvent& event) {
  if (event) event(this);
}

// ---------------------------------------------------------------------------
// Settings

void TKRTAnimatedSprite::SetMaterialLibrary(TKRTMaterialLibrary* value) {
  if (value == materialLibrary_) return;
  // The notification follows the pointer: given up on the old library, asked of the new one, so
  // Notification can drop the pointer when the library goes.
  if (materialLibrary_) RemoveFreeNotification(materialLibrary_);
  materialLibrary_ = value;
  if (materialLibrary_) FreeNotification(materialLibrary_);
  // Cached materials belong to the former library and would otherwise still be drawn.
  for (int i = 0; i < animations_->Count(); ++i) animations_->Animation(i)->ClearCachedMaterial();
  NotifyChange(this);
}

void TKRTAnimatedSprite::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component && component == materialLibrary_) {
    materialLibrary_ = nullptr;
    // The pointer and the cached materials are dropped together, since the materials go with their
    // library.
    for (int i = 0; i < animations_->Count(); ++i) animations_->Animation(i)->ClearCachedMaterial();
  }
  TKRTBaseSceneObject::Notification(component, operation);
}

TSpriteAnimation* TKRTAnimatedSprite::CurrentAnimation() const {
  // An index past the end is allowed and simply gives no animation; stepping and drawing check for
  // nullptr.
  return animationIndex_ >= 0 && animationIndex_ < animations_->Count() ? animations_->Animation(animationIndex_)
                                                                        : nullptr;
}

void TKRTAnimatedSprite::SetAnimationIndex(int32_t value) {
  // All negative values become -1, so they compare equal and switching from one to another does
  // nothing.
  if (value < 0) value = -1;
  if (value == animationIndex_) return;
  animationIndex_ = value;
  if (TSpriteAnimation* a = CurrentAnimation()) {
    // Backward modes begin at the end frame, the others at the start frame. An unchanged index
    // returned above, so setting it again does not restart the animation.
    const bool backward = animationMode_ == TSpriteAnimationMode::samBounceBackward ||
                          animationMode_ == TSpriteAnimationMode::samLoopBackward;
    a->SetCurrentFrame(backward ? a->EndFrame : a->StartFrame);
  }
  NotifyChange(this);
}

// A setter does nothing for an equal value, so NotifyChange runs only on a real change.
#define ENGINE_SPRITE_SETTER(NAME, TYPE, FIELD)    \
  void TKRTAnimatedSprite::Set##NAME(TYPE value) { \
    if (value == FIELD) return;                    \
    FIELD = value;                                 \
    NotifyChange(this);                            \
  }
ENGINE_SPRITE_SETTER(AnimationMode, TSpriteAnimationMode, animationMode_)
ENGINE_SPRITE_SETTER(Interval, int32_t, interval_)
ENGINE_SPRITE_SETTER(Rotation, float, rotation_)
ENGINE_SPRITE_SETTER(MirrorU, bool, mirrorU_)
ENGINE_SPRITE_SETTER(MirrorV, bool, mirrorV_)
#undef ENGINE_SPRITE_SETTER

void TKRTAnimatedSprite::SetPixelRatio(int32_t value) {
  // Zero and negative ratios are ignored and the old one stays.
  if (value <= 0 || value == pixelRatio_) return;
  pixelRatio_ = value;
  NotifyChange(this);
}

void TKRTAnimatedSprite::SetFrameRate(float value) {
  // Turns frames per second into whole milliseconds: 25 gives 40, 30 gives 33. A rate of 0 or
  // below gives interval 0, with which only animations that have their own interval are stepped.
  SetInterval(value > 0 ? int32_t(std::nearbyint(1000 / value)) : 0);
}

void TKRTAnimatedSprite::CopySettings(const TKRTAnimatedSprite& s) {
  // The animations must be copied before the index, so that SetAnimationIndex finds the animation
  // and can set its frame.
  animations_->Assign(s.animations_.get());
  SetAnimationIndex(s.animationIndex_);
  SetInterval(s.interval_);
  SetAnimationMode(s.animationMode_);
  SetPixelRatio(s.pixelRatio_);
  SetRotation(s.rotation_);
  SetMirrorU(s.mirrorU_);
  SetMirrorV(s.mirrorV_);
  // The fraction of a frame already elapsed is copied too, as are the birth and current times
  // below, so the copy continues from the same moment.
  accumulator_ = s.accumulator_;
  NoZWrite = s.NoZWrite, NoZTest = s.NoZTest, UseLifeColor = s.UseLifeColor;
  StartColor = s.StartColor, LifeColor = s.LifeColor, EndColor = s.EndColor;
  StartTime = s.StartTime, LifeTime = s.LifeTime, EndTime = s.EndTime;
  BirthTime = s.BirthTime, CurrTime = s.CurrTime;
  TimeLoop = s.TimeLoop, TimeLoopBackward = s.TimeLoopBackward, TimeBounceBackward = s.TimeBounceBackward;
  StartPower = s.StartPower, EndPower = s.EndPower, Turn = s.Turn;
  LerpScale = s.LerpScale, LerpRotation = s.LerpRotation;
  StartScale = s.StartScale, StartRotation = s.StartRotation, EndScale = s.EndScale, EndRotation = s.EndRotation;
  SleepTime = s.SleepTime;
  StartPosition = s.StartPosition, EndPosition = s.EndPosition;
  LerpPosition = s.LerpPosition, LerpAround = s.LerpAround;
  TurnTime = s.TurnTime, TurnDelta = s.TurnDelta;
  AlphaStartFactor = s.AlphaStartFactor, AlphaEndFactor = s.AlphaEndFactor, AlphaTime = s.AlphaTime;
  AlphaDelta = s.AlphaDelta, AlphaPower = s.AlphaPower;
  AlphaReset = s.AlphaReset, AlphaDisabled = s.AlphaDisabled, AlphaInvisible = s.AlphaInvisible;
  Enabled = s.Enabled;
  Position().Assign(&s.Position());
  Scale().Assign(&s.Scale());
  Direction().Assign(&s.Direction());
  Up().Assign(&s.Up());
  SetVisible(s.Visible());
}

void TKRTAnimatedSprite::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTAnimatedSprite*>(source)) {
    // CopySettings leaves out the events, so they are copied here; the base class gets its share
    // for any kind of source.
    CopySettings(*other);
    OnFrameChanged = other->OnFrameChanged;
    OnEndFrameReached = other->OnEndFrameReached;
    OnStartFrameReached = other->OnStartFrameReached;
    OnEndTimeReached = other->OnEndTimeReached;
  }
  TKRTBaseSceneObject::Assign(source);
}

void TKRTAnimatedSprite::WriteSpriteAnimations(TStream& stream) const {
  TBinaryWriter writer(stream);
  animations_->SaveItems(writer);
}

void TKRTAnimatedSprite::ReadSpriteAnimations(TStream& stream) {
  // The classes are registered before the reader starts on the items that WriteSpriteAnimations
  // stored.
  RegisterSpriteSheetClasses();
  TBinaryReader reader(stream);
  animations_->LoadItems(reader);
}

// ---------------------------------------------------------------------------
// Stepping

void TKRTAnimatedSprite::NextFrame() {
  TSpriteAnimation* a = CurrentAnimation();
  if (!a) return;
  // Keeps the sprite alive while its handlers run; Free only marks it as long as this count is
  // above 0.
  ++stepping_;
  int32_t cur = a->CurrentFrame();
  const int32_t first = a->FirstFrame(), last = a->LastFrame();
  const TSpriteAnimationMode mode = animationMode_;
  if (mode == TSpriteAnimationMode::samPlayOnce || mode == TSpriteAnimationMode::samLoop ||
      mode == TSpriteAnimationMode::samBounceForward) {
    // Fires on the step that leaves the last frame, not on the one that arrives there.
    if (cur == last) Fire(OnEndFrameReached);
    ++cur;
  } else if (mode == TSpriteAnimationMode::samBounceBackward || mode == TSpriteAnimationMode::samLoopBackward) {
    if (cur == first) Fire(OnStartFrameReached);
    --cur;
  }
  // The new frame is not stored yet, so a handler that asks the animation still gets the old one.
  if (mode != TSpriteAnimationMode::samNone) Fire(OnFrameChanged);
  --stepping_;
  // An event may have asked for the sprite to go, or changed the
  // animations: the frame is stored only while all is as it was.
  if (freeLater_) {
    // When ProgressFrame called this method the count is still 1, and the deletion is left to it.
    if (stepping_ == 0) delete this;
    return;
  }
  // A handler may have switched or removed the animation. The old pointer is only compared here,
  // not followed.
  if (CurrentAnimation() != a) return;
  switch (mode) {
    case TSpriteAnimationMode::samPlayOnce:
      if (cur > last) animationMode_ = TSpriteAnimationMode::samNone;
      break;
    case TSpriteAnimationMode::samLoop:
      // With frames 2 to 5, the step from 5 gives 6, which wraps to 2.
      if (cur > last) cur = first;
      break;
    case TSpriteAnimationMode::samBounceForward:
      // The direction turns on arrival, so the end frame is shown once: frames 0 to 3 run 2, 3, 2,
      // 1, 0, 1.
      if (cur == last) animationMode_ = TSpriteAnimationMode::samBounceBackward;
      break;
    case TSpriteAnimationMode::samBounceBackward:
      if (cur == first) animationMode_ = TSpriteAnimationMode::samBounceForward;
      break;
    case TSpriteAnimationMode::samLoopBackward:
      if (cur < first) cur = last;
      break;
    case TSpriteAnimationMode::samNone:
      break;
  }
  a->SetCurrentFrame(cur);
}

void TKRTAnimatedSprite::ProgressFrame(const TKRTProgressTimes& times) {
  // Holds off deletion for the whole method, including the base class call and every event fired
  // below.
  ++stepping_;
  TKRTBaseSceneObject::ProgressFrame(times);
  const float dt = float(times.DeltaTime), t = float(times.NewTime);
  TSpriteAnimation* a = CurrentAnimation();
  if (Enabled && a && !freeLater_) {
    // An animation's own interval goes before the sprite's; 0 means it has none.
    const int32_t interval = a->Interval() ? a->Interval() : interval_;
    if (animationMode_ != TSpriteAnimationMode::samNone && interval > 0) {
      // Counts in frames, not seconds: 0.1 s at an interval of 40 ms adds 2.5, so two frames are
      // stepped and 0.5 is kept for the next call.
      accumulator_ += times.DeltaTime * 1000 / interval;
      if (accumulator_ >= 1) {
        const int n = int(std::floor(accumulator_));
        // Each frame is stepped singly, so none of its events is lost after a long delay; a
        // handler that frees the sprite ends the loop.
        for (int i = 0; i < n && !freeLater_; ++i) {
          NextFrame();
          accumulator_ -= 1;
        }
      }
    }
    const float f = GameSpeed();
    if (Turn != 0 && !freeLater_) {
      // Turn is added once per TurnTime seconds of game speed, in one jump. With a TurnTime of 0
      // or below it is added on every call.
      TurnDelta = TurnTime > 0 ? TurnDelta + f * dt / TurnTime : 1;
      if (TurnDelta >= 1) {
        rotation_ += Turn;
        TurnDelta = 0;
      }
    }
    if (AlphaTime > 0 && !freeLater_) {
      AlphaDelta += f * dt / AlphaTime;
      if (AlphaDelta > 1) {
        // With AlphaTime at 0 the fade is over and DrawGeometry no longer applies the alpha
        // factors.
        if (AlphaReset) AlphaTime = 0, AlphaDelta = 0;
        // Only a fade that ends fully transparent may hide or disable the sprite. Once Enabled is
        // false, later calls skip all of these clocks.
        if (AlphaEndFactor == 0) {
          if (AlphaInvisible && Visible()) SetVisible(false);
          if (AlphaDisabled && Enabled) Enabled = false;
        }
      }
    }
    if (StartTime + LifeTime + EndTime > 0 && !freeLater_) {
      if (TimeBounceBackward) {
        // Moving the birth time by twice the elapsed time makes the age run backwards at normal
        // speed: with CurrTime 10, BirthTime 7 and t 10.1, BirthTime becomes 7.2 and the age falls
        // from 3 to 2.9.
        BirthTime += 2 * (t - CurrTime);
        if (BirthTime > CurrTime) {
          BirthTime = t;
          TimeBounceBackward = false;
          Fire(OnEndTimeReached);
          if (!TimeLoop) StartTime = LifeTime = EndTime = 0;
        }
      }
      if (!freeLater_) {
        // A BirthTime of 0 stands for not yet started, so life begins at the first step.
        if (BirthTime == 0) BirthTime = t;
        const float end = BirthTime + StartTime + LifeTime + EndTime;
        if (end + SleepTime < t) {
          CurrTime = t;
          Fire(OnEndTimeReached);
          if (!freeLater_) {
            if (TimeLoop && TimeLoopBackward) {
              TimeBounceBackward = true;
            } else if (TimeLoop) {
              TimeBounceBackward = false;
              BirthTime = t;
            } else {
              // With all three durations at 0 this block is not entered again and drawing uses the
              // plain life values.
              StartTime = LifeTime = EndTime = 0;
            }
          }
        } else if (t <= end) {
          // Between the end and the end of SleepTime CurrTime stands still, so the sprite keeps
          // its last look while it sleeps.
          CurrTime = t;
        }
      }
    }
  }
  --stepping_;
  // Must stay the last statement, as no member exists after it.
  if (freeLater_ && stepping_ == 0) delete this;
}

// ---------------------------------------------------------------------------
// Drawing

void TKRTAnimatedSprite::DrawGeometry(TRenderContextInfo& ctx) {
  TSpriteAnimation* a = CurrentAnimation();
  if (!a || a->CurrentFrame() < 0 || !a->CurrentFrameShown()) return;
  TKRTLibMaterial* material = a->GetLibMaterial();
  const TSpriteFrameRect frame = a->CurrentFrameRect(pixelRatio_);
  float w = frame.halfWidth, h = frame.halfHeight, rot = rotation_;
  TVector4f c{1, 1, 1, 1};
  // The life colour is the middle point that both phases blend with: LifeColor, else the
  // material's diffuse colour, else white.
  if (UseLifeColor)
    c = LifeColor;
  else if (material)
    c = material->Material().FrontProperties().Diffuse.Color();
  TVec3f s{}, e{}, offset{};
  if (LerpPosition) {
    const TVec3f p = Position().GetAsAffine();
    // The offsets are relative to the sprite's position, so a zero offset draws it in its own
    // place.
    s = Vec3fSub(StartPosition, p), e = Vec3fSub(EndPosition, p);
  }
  const float age = CurrTime - BirthTime;
  if (StartTime > 0 && age < StartTime) {
    // k runs from 0 to 1, from the start values to the life values. With StartTime 2, age 0.5 and
    // StartPower 2 it is 0.25 squared, 0.0625.
    const float k = SpritePower(age / StartTime, StartPower);
    c = Lerp4(StartColor, c, k);
    if (LerpScale && StartScale != 1) {
      w = w * StartScale + (w - w * StartScale) * k;
      h = h * StartScale + (h - h * StartScale) * k;
    }
    if (LerpRotation && StartRotation != rot) rot = StartRotation + (rot - StartRotation) * k;
    // Shrinks to zero as k reaches 1, so the sprite arrives at its position.
    if (LerpPosition) offset = Vec3fScale(s, 1 - k);
  } else if (EndTime > 0 && age > StartTime + LifeTime) {
    // k counts from the end of life: StartTime 1, LifeTime 3, EndTime 2 and age 5 give 0.5 with
    // EndPower 1, and an EndScale of 3 then doubles the size.
    const float k = SpritePower((CurrTime - (BirthTime + StartTime + LifeTime)) / EndTime, EndPower);
    c = Lerp4(c, EndColor, k);
    if (LerpScale && EndScale != 1) {
      w = w + (w * EndScale - w) * k;
      h = h + (h * EndScale - h) * k;
    }
    if (LerpRotation && EndRotation != rot) rot = rot + (EndRotation - rot) * k;
    if (LerpPosition) offset = Vec3fScale(e, k);
  }
  if (AlphaTime > 0) {
    // The clamp is needed because AlphaDelta goes on growing past 1 when AlphaReset is off.
    const float p = SpritePower(std::clamp(AlphaDelta, 0.0f, 1.0f), AlphaPower);
    // Factors from 1 to 0 at p = 0.25 leave 0.75 of the alpha the phases gave.
    c.w *= AlphaStartFactor + (AlphaEndFactor - AlphaStartFactor) * p;
  }
  c.w *= OwnerAlphaFactor;

  const TXSpriteViewAxes view = CurrentSpriteViewAxes();
  TXSpriteQuad quad;
  quad.Right = Vec3fScale(view.Right, Vec3fLength(view.Right) * w);
  quad.Up = Vec3fScale(view.Up, Vec3fLength(view.Up) * h);
  quad.Axis = view.Axis;
  quad.ULeft = frame.uLeft, quad.URight = frame.uRight, quad.VBottom = frame.vBottom, quad.VTop = frame.vTop;
  // Mirroring swaps texture coordinates only; the corners of the quad keep their places.
  if (mirrorU_) std::swap(quad.ULeft, quad.URight);
  if (mirrorV_) std::swap(quad.VBottom, quad.VTop);
  quad.Color = c;
  quad.Angle = rot;
  quad.Offset = offset;
  quad.LerpPosition = LerpPosition, quad.LerpAround = LerpAround;
  quad.NoZWrite = NoZWrite, quad.NoZTest = NoZTest;

  // The material is bound before the quad is drawn and unbound after it; without a material both
  // steps are skipped.
  if (material) material->BindForRender(ctx);
  DrawSpriteQuadWithState(ctx, quad);
  if (material) {
    material->UnbindAfterRender(ctx);
    // The texture environment mode is lasting GL state, so it is put back to modulate for whatever
    // is drawn next.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
}

}  // namespace engine
