/*
 * Animates camera-facing textured quads and draws them with immediate-mode OpenGL. ProgressFrame
 * advances the step clocks and the time line once per frame; drawing changes none of them and
 * derives the look from the stored times through CurrentLook. DrawGeometry multiplies the alpha
 * factors into that look, turns the modelview matrix into quad axes and passes a TXSpriteQuad to
 * DrawSpriteQuadWithState, which brackets the quad with the state changes it needs. The game speed
 * reader is shared by all sprites and scales the turn, scroll and alpha clocks, but not the time
 * line.
 */
#include "scene/shapes/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/maths/geometry.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

namespace engine {

// ---------------------------------------------------------------------------
// Game speed

namespace {

// A function-local static is initialised on first use, so a reader can be installed from another
// static initialiser.
TSpriteGameSpeed& GameSpeedReader() {
  static TSpriteGameSpeed reader = nullptr;
  return reader;
}

TVector4f Lerp4(const TVector4f& a, const TVector4f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// x - trunc(x): the fraction with its sign.
float Fraction(float x) { return x - std::trunc(x); }

// Compares bits, not values: -0.0 differs from 0.0, and a NaN equals the same NaN.
bool SameBits(const TVec3f& a, const TVec3f& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void SetSpriteGameSpeed(TSpriteGameSpeed reader) { GameSpeedReader() = reader; }

float SpriteGameSpeed() {
  TSpriteGameSpeed reader = GameSpeedReader();
  return reader ? reader() : 1;
}

void DrawSpriteQuad(const TVec3f& right, const TVec3f& up, float uLeft, float uRight, float vTop, float vBottom) {
  // The corners run counterclockwise in the plane of right and up: for right (1, 0, 0) and up (0,
  // 1, 0) they are (1, 1), (-1, 1), (-1, -1), (1, -1). The texture coordinates below rely on this
  // order.
  const TVec3f c1 = Vec3fAdd(right, up), c2 = Vec3fSub(up, right);
  const TVec3f c3 = Vec3fNegate(Vec3fAdd(right, up)), c4 = Vec3fSub(right, up);
  const TVec3f n = Vec3fTriangleNormal(c1, c2, c3);
  glBegin(GL_QUADS);
  glNormal3f(n.x, n.y, n.z);
  glTexCoord2f(uRight, vTop);
  glVertex3f(c1.x, c1.y, c1.z);
  glTexCoord2f(uLeft, vTop);
  glVertex3f(c2.x, c2.y, c2.z);
  glTexCoord2f(uLeft, vBottom);
  glVertex3f(c3.x, c3.y, c3.z);
  glTexCoord2f(uRight, vBottom);
  glVertex3f(c4.x, c4.y, c4.z);
  glEnd();
}

TXSpriteViewAxes CurrentSpriteViewAxes() {
  float m[16];
  // OpenGL returns the matrix column by column, so m[0], m[4], m[8] is its first row. The rows of
  // the upper 3 x 3 part are the eye's axes seen from object space; the translation in m[12] to
  // m[14] plays no part.
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  return {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[2], m[6], m[10]}};
}

void DrawSpriteQuadWithState(TRenderContextInfo& ctx, const TXSpriteQuad& quad) {
  GLboolean depthMask = GL_TRUE;
  if (quad.NoZWrite) {
    // The depth mask is read and written in OpenGL directly, so the value put back is the one in
    // force before this quad.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glDepthMask(GL_FALSE);
  }
  TKRTStateCache* cache = ctx.StateCache;
  bool depthTest = false;
  if (quad.NoZTest) {
    // With a state cache the test is queried and switched through it, which keeps the cache's
    // record in step with OpenGL.
    depthTest = cache ? cache->StateEnabled(TKRTGLState::DepthTest) : glIsEnabled(GL_DEPTH_TEST);
    if (cache)
      cache->DisableState(TKRTGLState::DepthTest);
    else
      glDisable(GL_DEPTH_TEST);
  }
  const bool lit = cache ? cache->StateEnabled(TKRTGLState::Lighting) : glIsEnabled(GL_LIGHTING);
  if (lit && cache) {
    cache->SetMaterialDiffuse(GL_FRONT, quad.Color);
    cache->SetMaterialEmission(GL_FRONT, quad.Color);
  } else {
    glColor4f(quad.Color.x, quad.Color.y, quad.Color.z, quad.Color.w);
  }
  const TVec3f& axis = quad.Axis;
  const TVec3f& offset = quad.Offset;
  // An unmoved, unturned quad skips the matrix push; the pop below must test this same flag.
  const bool pushed = quad.Angle != 0 || quad.LerpPosition;
  if (pushed) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // OpenGL applies the last matrix call to the vertices first. With Angle 90 about z and Offset
    // (1, 0, 0), LerpAround swings the centre round to (0, 1, 0), while the other branch spins the
    // quad in place at (1, 0, 0).
    if (quad.LerpAround) {
      if (quad.Angle != 0) glRotatef(quad.Angle, axis.x, axis.y, axis.z);
      if (quad.LerpPosition) glTranslatef(offset.x, offset.y, offset.z);
    } else {
      if (quad.LerpPosition) glTranslatef(offset.x, offset.y, offset.z);
      if (quad.Angle != 0) glRotatef(quad.Angle, axis.x, axis.y, axis.z);
    }
  }
  DrawSpriteQuad(quad.Right, quad.Up, quad.ULeft, quad.URight, quad.VTop, quad.VBottom);
  // The matrix mode is still modelview from the push, so this pops the matching stack.
  if (pushed) glPopMatrix();
  if (quad.NoZTest) {
    if (cache)
      cache->SetStateEnabled(TKRTGLState::DepthTest, depthTest);
    else if (depthTest)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
  }
  if (quad.NoZWrite) glDepthMask(depthMask);
}

// ---------------------------------------------------------------------------
// TKRTSprite

TKRTSprite::TKRTSprite(TComponent* owner) : TKRTCustomSceneObject(owner) {
  // The quad depends on the current time and view, so it has to be built anew in each draw.
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
}

void TKRTSprite::SetWidth(float value) {
  if (value == width_) return;
  width_ = value;
  NotifyChange(this);
}

void TKRTSprite::SetHeight(float value) {
  if (value == height_) return;
  height_ = value;
  NotifyChange(this);
}

void TKRTSprite::SetRotation(float value) {
  if (value == Rotation) return;
  Rotation = value;
  NotifyChange(this);
}

void TKRTSprite::SetAlphaChannel(float value) {
  // Compared before clamping: passing 1.5 while the alpha is 1 stores 1 again and still notifies.
  if (value == AlphaChannel) return;
  value = std::isnan(value) || value < 0 ? 0 : std::min(value, 1.0f);
  AlphaChannel = value;
  NotifyChange(this);
}

void TKRTSprite::SetNoZWrite(bool value) {
  noZWrite_ = value;
  NotifyChange(this);
}

void TKRTSprite::SetNoZTest(bool value) {
  noZTest_ = value;
  NotifyChange(this);
}

void TKRTSprite::SetMirrorU(bool value) {
  mirrorU_ = value;
  NotifyChange(this);
}

void TKRTSprite::SetMirrorV(bool value) {
  mirrorV_ = value;
  NotifyChange(this);
}

void TKRTSprite::SetSquareSize(float size) {
  // Sets both sides directly, so there is one notification instead of two.
  width_ = height_ = size;
  NotifyChange(this);
}

TKRTFaceProperties& TKRTSprite::FrontProperties() const {
  // The result may belong to a library material, in which case writing through it changes that
  // material for its other users too.
  if (TKRTLibMaterial* lib = Material().LibMaterial()) return lib->Material().FrontProperties();
  return Material().FrontProperties();
}

// The setters may each notify, so one copy can raise several notifications. The time line lengths
// are copied as they stand now: a source whose single run has ended holds zeros, and its copy has
// no time line either.
void TKRTSprite::CopySettings(const TKRTSprite& s) {
  SetWidth(s.width_);
  SetHeight(s.height_);
  SetRotation(s.Rotation);
  Turn = s.Turn;
  SetAlphaChannel(s.AlphaChannel);
  SetNoZWrite(s.noZWrite_);
  SetNoZTest(s.noZTest_);
  SetMirrorU(s.mirrorU_);
  SetMirrorV(s.mirrorV_);
  UseLifeColor = s.UseLifeColor;
  StartColor = s.StartColor, LifeColor = s.LifeColor, EndColor = s.EndColor;
  StartTime = s.StartTime, StartPower = s.StartPower, LifeTime = s.LifeTime;
  EndTime = s.EndTime, EndPower = s.EndPower;
  TimeLoop = s.TimeLoop, TimeLoopBackward = s.TimeLoopBackward, TimeBounceBackward = s.TimeBounceBackward;
  Material().SetLibMaterialName(s.Material().LibMaterialName());
  Position().Assign(&s.Position());
  Scale().Assign(&s.Scale());
  Direction().Assign(&s.Direction());
  Up().Assign(&s.Up());
  SetVisible(s.Visible());
  LerpScale = s.LerpScale, LerpRotation = s.LerpRotation;
  StartScale = s.StartScale, StartRotation = s.StartRotation, EndScale = s.EndScale, EndRotation = s.EndRotation;
  SleepTime = s.SleepTime;
  StartPosition = s.StartPosition, EndPosition = s.EndPosition;
  LerpPosition = s.LerpPosition, LerpAround = s.LerpAround;
  TexScale = s.TexScale, TexScroll = s.TexScroll, TexOffset = s.TexOffset;
  // Copying the step fractions along with their durations keeps the copy's turn and scroll steps
  // in phase with the source.
  TurnTime = s.TurnTime, TurnDelta = s.TurnDelta, ScrollTime = s.ScrollTime, ScrollDelta = s.ScrollDelta;
  AlphaStartFactor = s.AlphaStartFactor, AlphaEndFactor = s.AlphaEndFactor, AlphaTime = s.AlphaTime;
  AlphaDelta = s.AlphaDelta, AlphaPower = s.AlphaPower;
  AlphaReset = s.AlphaReset, AlphaDisabled = s.AlphaDisabled, AlphaInvisible = s.AlphaInvisible;
  Enabled = s.Enabled;
}

void TKRTSprite::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTSprite*>(source)) {
    CopySettings(*other);
    OnEndTimeReached = other->OnEndTimeReached;
  }
  // Runs for sprites and other sources alike, after the sprite's own settings.
  TKRTCustomSceneObject::Assign(source);
}

// ---------------------------------------------------------------------------
// The look along the time line

TKRTSprite::TLook TKRTSprite::CurrentLook() const {
  TLook look;
  look.color = UseLifeColor ? LifeColor : FrontProperties().Diffuse.Color();
  // A value other than 1 replaces the colour's alpha instead of multiplying it: LifeColor alpha
  // 0.5 stays 0.5 at AlphaChannel 1 and becomes 0.25 at 0.25.
  if (AlphaChannel != 1) look.color.w = AlphaChannel;
  look.halfWidth = width_ / 2, look.halfHeight = height_ / 2;
  look.angle = Rotation;
  look.scale = 1;
  look.offset = {};
  TVec3f toStart{}, toEnd{};
  if (LerpPosition) {
    // The end points become offsets from Position, so a StartPosition equal to Position gives no
    // movement in the start phase.
    const TVec3f p = Position().GetAsAffine();
    toStart = Vec3fSub(StartPosition, p), toEnd = Vec3fSub(EndPosition, p);
  }
  // Age follows CurrTime, which ProgressFrame holds still while the time line sleeps, so the look
  // freezes with it.
  const float age = CurrTime - BirthTime;
  if (StartTime > 0 && age < StartTime) {
    // t runs from 0 to 1 through the phase. With StartTime 2, age 0.5 and StartPower 1 it is 0.25,
    // and a StartScale of 3 gives a scale of 3 - 2 * 0.25 = 2.5. The test for StartTime > 0 also
    // prevents a division by zero.
    const float t = FloatPower(age / StartTime, StartPower);
    look.color = Lerp4(StartColor, look.color, t);
    if (LerpScale && StartScale != 1) {
      look.halfWidth = Lerp(look.halfWidth * StartScale, look.halfWidth, t);
      look.halfHeight = Lerp(look.halfHeight * StartScale, look.halfHeight, t);
      look.scale = Lerp(StartScale, 1, t);
    }
    if (LerpRotation && StartRotation != look.angle) look.angle = Lerp(StartRotation, look.angle, t);
    if (LerpPosition) look.offset = Vec3fScale(toStart, 1 - t);
  } else if (EndTime > 0 && age > StartTime + LifeTime) {
    // Measured from the end of the life phase: BirthTime 10, StartTime 1, LifeTime 2, EndTime 4
    // and CurrTime 14 give (14 - 13) / 4 = 0.25 before the power.
    const float t = FloatPower((CurrTime - (BirthTime + StartTime + LifeTime)) / EndTime, EndPower);
    look.color = Lerp4(look.color, EndColor, t);
    if (LerpScale && EndScale != 1) {
      look.halfWidth = Lerp(look.halfWidth, look.halfWidth * EndScale, t);
      look.halfHeight = Lerp(look.halfHeight, look.halfHeight * EndScale, t);
      look.scale = Lerp(1, EndScale, t);
    }
    if (LerpRotation && EndRotation != look.angle) look.angle = Lerp(look.angle, EndRotation, t);
    if (LerpPosition) look.offset = Vec3fScale(toEnd, t);
  }
  return look;
}

// This getter and the three below each evaluate the whole look, so a caller needing several values
// repeats that work.
TVector4f TKRTSprite::GetCurrTimeColor() const { return CurrentLook().color; }

float TKRTSprite::GetCurrTimeScale() const { return CurrentLook().scale; }

float TKRTSprite::GetCurrTimeRotation() const { return CurrentLook().angle; }

TVec3f TKRTSprite::GetCurrTimePosition() const { return CurrentLook().offset; }

void TKRTSprite::GetHalfExtentsUnscaled(TVector4f& out) const {
  // The width also serves as depth because the quad turns with the camera.
  out = {std::fabs(width_) / 2, std::fabs(height_) / 2, std::fabs(width_) / 2, 0};
}

// ---------------------------------------------------------------------------
// Clocks

void TKRTSprite::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTCustomSceneObject::ProgressFrame(times);
  if (!Enabled) return;
  const float dt = float(times.DeltaTime);
  const double now = times.NewTime;
  if (Turn != 0) {
    // TurnDelta is the elapsed part of one step: TurnTime 0.5 and frames of 0.125 at speed 1 add
    // 0.25 each, so the fourth frame turns. A TurnTime of 0 or less turns on every frame.
    TurnDelta = TurnTime > 0 ? TurnDelta + SpriteGameSpeed() * dt / TurnTime : 1;
    if (TurnDelta >= 1) {
      Rotation += Turn;
      // The excess over 1 is dropped, so a long frame makes one step at most.
      TurnDelta = 0;
    }
  }
  if (!SameBits(TexScroll, TVec3f{})) {
    ScrollDelta = ScrollTime > 0 ? ScrollDelta + SpriteGameSpeed() * dt / ScrollTime : 1;
    if (ScrollDelta >= 1) {
      // Dropping whole units keeps the offset between -1 and 1, which looks the same on a
      // repeating texture: 0.75 + 0.5 becomes 0.25.
      TexOffset = {Fraction(TexOffset.x + TexScroll.x), Fraction(TexOffset.y + TexScroll.y),
                   Fraction(TexOffset.z + TexScroll.z)};
      ScrollDelta = 0;
    }
  }
  if (AlphaTime > 0) {
    AlphaDelta += SpriteGameSpeed() * dt / AlphaTime;
    if (AlphaDelta > 1) {
      // With AlphaTime 0 the fade stops here, and DrawGeometry no longer applies its factor.
      if (AlphaReset) AlphaTime = 0, AlphaDelta = 0;
      if (AlphaEndFactor == 0) {
        if (AlphaInvisible && Visible()) SetVisible(false);
        // The rest of this call still runs; the flag takes effect from the next frame.
        if (AlphaDisabled && Enabled) Enabled = false;
      }
    }
  }
  if (StartTime + LifeTime + EndTime <= 0) return;
  if (TimeBounceBackward) {
    // Running backward moves the birth forward twice as fast as the clock, so age shrinks. From
    // BirthTime 10 and CurrTime 20, a frame at 20.5 makes BirthTime 11; once CurrTime follows to
    // 20.5, age has gone from 10 to 9.5.
    BirthTime += float(2 * (now - double(CurrTime)));
    // A birth later than CurrTime means the beginning has been reached again. The time line turns
    // forward from now, or is cleared without TimeLoop.
    if (BirthTime > CurrTime) {
      BirthTime = float(now);
      TimeBounceBackward = false;
      if (OnEndTimeReached) OnEndTimeReached(this);
      if (!TimeLoop) StartTime = LifeTime = EndTime = 0;
    }
  }
  if (BirthTime == 0) BirthTime = float(now);
  const double end = double(BirthTime) + StartTime + LifeTime + EndTime;
  // With BirthTime 10, lengths adding up to 3 and SleepTime 2, CurrTime follows the clock up to
  // 13, holds its last value until 15, and then the run ends or repeats.
  if (end + SleepTime < now) {
    CurrTime = float(now);
    // The handler runs before TimeLoop is read, so it can still change what follows. It must not
    // destroy the sprite, whose members are used afterwards.
    if (OnEndTimeReached) OnEndTimeReached(this);
    if (TimeLoop) {
      if (TimeLoopBackward) {
        TimeBounceBackward = true;
      } else {
        TimeBounceBackward = false;
        BirthTime = float(now);
      }
    } else {
      // Zero lengths make later frames return early and CurrentLook give the plain look; playing
      // again needs the lengths set anew.
      StartTime = LifeTime = EndTime = 0;
    }
  } else if (now <= end) {
    CurrTime = float(now);
  }
}

// ---------------------------------------------------------------------------
// Drawing

void TKRTSprite::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  TKRTCustomSceneObject::RenderContent(ctx, renderSelf, renderChildren);
  // OpenGL keeps the environment mode until it is changed, so a mode set while drawing would
  // otherwise carry over to later objects.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void TKRTSprite::DrawGeometry(TRenderContextInfo& ctx) {
  TKRTStateCache* cache = ctx.StateCache;
  const bool texMatrix = !SameBits(TexScale, TVec3f{1, 1, 1}) || !SameBits(TexOffset, TVec3f{});
  bool cachedIdentity = false;
  if (texMatrix) {
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    TMat4f m = IdentityMat4f;
    m[0].x = TexScale.x, m[1].y = TexScale.y, m[2].z = TexScale.z;
    // m[3] is the translation column, so a coordinate becomes u * scale + offset: TexScale.x 2 and
    // TexOffset.x 0.5 map 0 .. 1 to 0.5 .. 2.5.
    m[3] = {TexOffset.x, TexOffset.y, TexOffset.z, 1};
    if (cache) {
      // The matrix is popped in OpenGL without going through the cache, so the cache's identity
      // flag is saved here and put back by hand at the end.
      cachedIdentity = cache->TextureMatrixIdentity;
      cache->LoadTextureMatrix(m);
    } else {
      glMatrixMode(GL_TEXTURE);
      glLoadMatrixf(m.data());
      glMatrixMode(GL_MODELVIEW);
    }
  }
  TLook look = CurrentLook();
  // AlphaDelta can run past 1 when AlphaReset is off, so it is clamped. From factor 1 to 0, a
  // delta of 0.25 at power 1 leaves 0.75 of the alpha.
  if (AlphaTime > 0)
    look.color.w *= Lerp(AlphaStartFactor, AlphaEndFactor, FloatPower(std::clamp(AlphaDelta, 0.0f, 1.0f), AlphaPower));
  look.color.w *= AlphaBlend;
  const TXSpriteViewAxes view = CurrentSpriteViewAxes();
  const float rightLength = Vec3fLength(view.Right), upLength = Vec3fLength(view.Up);
  TXSpriteQuad quad;
  // Dividing by the row's length removes the matrix scale from the axis; the modelview matrix then
  // applies that scale once when the quad is drawn. A zero row yields a zero axis instead of a
  // division by zero.
  quad.Right = rightLength > 0 ? Vec3fScale(view.Right, look.halfWidth / rightLength) : TVec3f{};
  quad.Up = upLength > 0 ? Vec3fScale(view.Up, look.halfHeight / upLength) : TVec3f{};
  quad.Axis = view.Axis;
  // Mirroring swaps texture edges and leaves the corners alone, so winding and normal do not
  // change.
  if (mirrorU_) std::swap(quad.ULeft, quad.URight);
  if (mirrorV_) std::swap(quad.VBottom, quad.VTop);
  quad.Color = look.color;
  quad.Angle = look.angle;
  quad.Offset = look.offset;
  quad.LerpPosition = LerpPosition, quad.LerpAround = LerpAround;
  quad.NoZWrite = noZWrite_, quad.NoZTest = noZTest_;
  DrawSpriteQuadWithState(ctx, quad);
  if (texMatrix) {
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (cache) cache->TextureMatrixIdentity = cachedIdentity;
  }
}

}  // namespace engine
