// The textured quad that faces the camera, with its own material: size,
// rotation, mirroring and depth options, and a life-time animation. A time
// line of a start, a life and an end phase blends colour, size, rotation and
// a position offset along power curves and ends once, loops or runs
// backward; the texture scrolls, the quad turns in steps and its alpha
// fades on clocks of their own. The clocks advance in ProgressFrame, the
// look is computed again in every draw from the current time. HUD sprites
// and the sprite effects build on it.
//
// Sections: game speed | TKRTSprite
#pragma once

#include "base/maths/vectortypes.h"
#include "scene/tree/scenekinds.h"

namespace engine {

class TKRTFaceProperties;

// ---------------------------------------------------------------------------
// Game speed

// The game clock's speed factor, which the turn, scroll and alpha clocks
// run at. The scene knows no game clock: the layer that owns one installs
// its reader (nullptr: the factor is 1).
using TSpriteGameSpeed = float (*)();
void SetSpriteGameSpeed(TSpriteGameSpeed reader);
float SpriteGameSpeed();

// Draws the sprite quad of half axes right and up about the origin, its
// normal from its first three corners, with the texture window's edges at
// the corners (right-top, left-top, left-bottom, right-bottom).
void DrawSpriteQuad(const TVec3f& right, const TVec3f& up, float uLeft, float uRight, float vTop, float vBottom);

// The current modelview matrix's view axes in object space: right and up
// (not of unit length: their lengths are the matrix's scale) and the view
// axis a sprite turns about.
struct TXSpriteViewAxes {
  TVec3f Right, Up, Axis;
};
TXSpriteViewAxes CurrentSpriteViewAxes();

// A camera-facing sprite quad as the sprite kinds draw it: its half axes,
// texture window and colour, turned by Angle degrees about the view axis
// and moved by Offset (with LerpPosition; turned first with LerpAround).
struct TXSpriteQuad {
  TVec3f Right{}, Up{}, Axis{};
  float ULeft = 0, URight = 1, VTop = 1, VBottom = 0;
  TVector4f Color{1, 1, 1, 1};
  float Angle = 0;
  TVec3f Offset{};
  bool LerpPosition = false, LerpAround = false;
  bool NoZWrite = false, NoZTest = false;
};
// Draws the quad with depth writes or the depth test off where asked, its
// colour on the lit material (through the state cache) or as the current
// colour, and puts back the depth state and the modelview matrix after.
struct TRenderContextInfo;
void DrawSpriteQuadWithState(TRenderContextInfo& ctx, const TXSpriteQuad& quad);

// ---------------------------------------------------------------------------
// TKRTSprite

class TKRTSprite : public TKRTCustomSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTSprite)
  // Drawn directly and never culled; 1 x 1, no rotation, opaque, white.
  explicit TKRTSprite(TComponent* owner = nullptr);

  float Width() const { return width_; }
  float Height() const { return height_; }
  // A different value is stored and reported (NotifyChange).
  void SetWidth(float value);
  void SetHeight(float value);
  void SetRotation(float value);
  // Clamped to 0 .. 1 (anything that is not a number gives 0).
  void SetAlphaChannel(float value);
  // Stored and reported also when unchanged.
  void SetNoZWrite(bool value);
  void SetNoZTest(bool value);
  void SetMirrorU(bool value);
  void SetMirrorV(bool value);
  bool NoZWrite() const { return noZWrite_; }
  bool NoZTest() const { return noZTest_; }
  bool MirrorU() const { return mirrorU_; }
  bool MirrorV() const { return mirrorV_; }
  // Width and Height at once.
  void SetSquareSize(float size);
  // The library material's face properties when the material names one,
  // else the own material's.
  TKRTFaceProperties& FrontProperties() const;

  // Every setting but BirthTime, CurrTime, AlphaBlend and the event.
  void CopySettings(const TKRTSprite& source);
  // From a sprite: its settings and OnEndTimeReached; then the base Assign.
  void Assign(const TPersistent* source) override;

  // The look at the current time as the draw computes it, without the
  // alpha fade and AlphaBlend: the colour, the scale factor (1 outside the
  // phases or without LerpScale), the rotation in degrees and the position
  // offset (zero without LerpPosition).
  TVector4f GetCurrTimeColor() const;
  float GetCurrTimeScale() const;
  float GetCurrTimeRotation() const;
  TVec3f GetCurrTimePosition() const;

  // The turn, scroll and alpha clocks at game speed and the time line (see
  // the class comment); nothing of its own while Enabled is False.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  void DrawGeometry(TRenderContextInfo& ctx) override;
  // The base drawing, then the texture environment back to modulate.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // (|Width| / 2, |Height| / 2, |Width| / 2).
  void GetHalfExtentsUnscaled(TVector4f& out) const override;

  float Rotation = 0;  // degrees about the view axis
  float Turn = 0;      // degrees added at every turn step
  float AlphaChannel = 1;
  bool UseLifeColor = true;
  TVector4f StartColor{1, 1, 1, 1}, LifeColor{1, 1, 1, 1}, EndColor{1, 1, 1, 1};
  float StartTime = 0, StartPower = 1, LifeTime = 0, EndTime = 0, EndPower = 1;
  float BirthTime = 0, CurrTime = 0;  // clock times; BirthTime 0: not begun
  TNotifyEvent OnEndTimeReached;
  bool TimeLoop = false, TimeLoopBackward = false, TimeBounceBackward = false;
  bool LerpScale = false, LerpRotation = false;
  float StartScale = 1, StartRotation = 0, EndScale = 1, EndRotation = 0;
  float SleepTime = 0;
  float TurnTime = 0, TurnDelta = 0;
  float ScrollTime = 0, ScrollDelta = 0;
  float AlphaStartFactor = 1, AlphaEndFactor = 0, AlphaTime = 0, AlphaDelta = 0, AlphaPower = 1;
  bool AlphaReset = false, AlphaDisabled = false, AlphaInvisible = false;
  bool Enabled = true;
  float AlphaBlend = 1;  // the final alpha factor (an owning effect's owner alpha)
  TVec3f StartPosition{}, EndPosition{};
  bool LerpPosition = false, LerpAround = false;
  TVec3f TexScale{1, 1, 1}, TexScroll{}, TexOffset{};

 private:
  // What the phases make of the base colour, half sizes, angle and offset.
  struct TLook {
    TVector4f color;
    float halfWidth, halfHeight, angle, scale;
    TVec3f offset;
  };
  TLook CurrentLook() const;
  float width_ = 1, height_ = 1;
  bool noZWrite_ = false, noZTest_ = false, mirrorU_ = false, mirrorV_ = false;
};

}  // namespace engine
