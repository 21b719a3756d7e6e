/*
 * Turns the path of a followed object into a fading triangle strip. ProgressFrame drives it:
 * UpdateFromObject works out a left and a right edge point, AddEdgePair stores them in the ring
 * and drops old ones, and RebuildVertices copies the live slots into the mesh's vertex list.
 * DrawGeometry only reads that list, so a step has to run before there is anything new to draw.
 * The last centre and last edges are shared state: distances, the fold test and the run-out under
 * Finish are measured against them.
 */
#include "effects/trail/trail.h"

#include <algorithm>
#include <cmath>

#include "base/maths/vectorgeometry.h"
#include "objects/gameobject.h"
#include "render/context/opengl.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"

namespace engine {

TKRTTrail::TKRTTrail(TComponent* owner) : TKRTMesh(owner), material_(std::make_unique<TKRTMaterial>(nullptr)) {
  SetMode(TMeshMode::mmTriangleStrip);
  SetVertexMode(TVertexMode::vmVNCT);
  VertexList().Clear();
  material_->SetBlendingMode(bmAdditive);
  material_->SetFaceCulling(fcNoCull);
  // The options form a bit set in which an option's enum value is its bit position.
  material_->SetMaterialOptions(TMaterialOptions((1u << moIgnoreFog) | (1u << moNoLighting)));
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
}

// Takes back the free notification, so the followed object does not go on notifying a destroyed
// trail.
TKRTTrail::~TKRTTrail() { SetTrailObject(nullptr); }

// A request for 5000 stores 2000. Points already above a lowered limit stay until the next
// AddEdgePair.
void TKRTTrail::SetVertLimit(int32_t value) { vertLimit_ = std::clamp(value, 0, kRingSlots); }

void TKRTTrail::SetTrailObject(TKRTBaseSceneObject* value) {
  if (value == trailObject_) return;
  if (trailObject_) RemoveFreeNotification(trailObject_);
  trailObject_ = value;
  // Heard of when the object goes, so that a trail that outlives it never
  // follows a freed object.
  if (trailObject_) FreeNotification(trailObject_);
}

void TKRTTrail::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component && component == trailObject_) trailObject_ = nullptr;
  TKRTMesh::Notification(component, operation);
}

void TKRTTrail::CopySettings(const TKRTTrail& s) {
  SetVertLimit(s.vertLimit_);
  TimeLimit = s.TimeLimit;
  MinDistance = s.MinDistance;
  Alpha = s.Alpha;
  AlphaFade = s.AlphaFade;
  UVScale = s.UVScale;
  MarkStyle = s.MarkStyle;
  MarkWidth = s.MarkWidth;
  Enabled = s.Enabled;
  ZWrite = s.ZWrite;
  ZTest = s.ZTest;
  material_->SetLibMaterialName(s.material_->LibMaterialName());
  TMat4f m;
  // The cast lets CopyLocalMatrix be called on a const source.
  const_cast<TKRTTrail&>(s).CopyLocalMatrix(m);
  SetLocalMatrix(m);
  SetVisible(s.Visible());
  UVRepeat = s.UVRepeat;
  Finish = s.Finish;
  UseDiff = s.UseDiff;
  Diffuse = s.Diffuse;
  UseTLF = s.UseTLF;
  UseAnim = s.UseAnim;
  AnimIgnoreBlend = s.AnimIgnoreBlend;
  AnimNameOnly = s.AnimNameOnly;
  AnimIndOnly = s.AnimIndOnly;
  AnimStartFrame = s.AnimStartFrame;
  AnimEndFrame = s.AnimEndFrame;
}

void TKRTTrail::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTTrail*>(source)) {
    CopySettings(*other);
    SetTrailObject(other->trailObject_);
  }
  TKRTMesh::Assign(source);
}

// --- Stepping

void TKRTTrail::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTMesh::ProgressFrame(times);
  if (!trailObject_) return;
  if (UseAnim) {
    // The gate overrides both flags on each step. When it closes, Enabled is left alone, since
    // UpdateFromObject must still run for the ribbon to run out; once that has cleared Enabled,
    // nothing more is done until the gate opens.
    if (AnimationGate()) {
      Enabled = true;
      Finish = false;
    } else {
      Finish = true;
    }
  }
  if (Enabled) UpdateFromObject(*trailObject_, times.NewTime, MarkWidth);
}

// Filters left at -1 or empty are skipped. The frame bounds are inclusive: with 10 and 20, frames
// 10 and 20 pass and 21 does not. An object without a proxy actor, or whose start frame is not
// below its end frame, fails at once.
bool TKRTTrail::AnimationGate() const {
  auto* object = dynamic_cast<TXGameObject*>(trailObject_);
  if (!object || !object->ProxyActor()) return false;
  if (object->GetStartFrame() >= object->GetEndFrame()) return false;
  if (AnimIgnoreBlend && object->GetCurrentFrameBlend() != -1) return false;
  if (!AnimNameOnly.empty() && !SameText(object->GetAnimationName(), AnimNameOnly)) return false;
  const int32_t frame = object->GetCurrentFrame();
  if (AnimIndOnly != -1 && object->GetAnimationIndex() != AnimIndOnly) return false;
  if (AnimStartFrame != -1 && frame < AnimStartFrame) return false;
  if (AnimEndFrame != -1 && frame > AnimEndFrame) return false;
  return true;
}

void TKRTTrail::UpdateFromObject(TKRTBaseSceneObject& object, double time, float width) {
  if (Finish) {
    if (VertexList().Count() == 0) {
      Enabled = false;
      Finish = false;
    } else {
      // Repeating the last edges gives a distance of 0, which a MinDistance above 0 does not count
      // as a new pair, yet the age check still runs and the tail shortens.
      AddEdgePair(lastLeft_, lastRight_, time);
    }
    return;
  }
  TVec3f up, dir, p;
  auto* game = UseTLF ? dynamic_cast<TXGameObject*>(&object) : nullptr;
  if (game) {
    TMat4f m;
    // Row 1 is the up axis, row 2 the direction and row 3 the position. The axes are normalized so
    // that width alone sets the ribbon's size.
    game->GetTLFAbsoluteMatrix(m);
    up = Vec3fNormalize(m[1].xyz());
    dir = Vec3fNormalize(m[2].xyz());
    p = m[3].xyz();
  } else {
    TVector4f v;
    object.GetAbsoluteUp(v);
    up = v.xyz();
    object.GetAbsoluteDirection(v);
    dir = v.xyz();
    p = object.AbsolutePosition().xyz();
  }
  TVec3f side = up;
  if (MarkStyle == TMarkStyle::msDirection) {
    side = dir;
  } else if (MarkStyle == TMarkStyle::msFaceCamera) {
    // Without a current camera there is no line of sight: the up axis
    // stands in.
    TKRTScene* scene = object.Scene();
    if (scene && scene->CurrentCamera) {
      const TVec3f eye = scene->CurrentCamera->AbsolutePosition().xyz();
      // The cross product is perpendicular to both the line of sight and the movement, which turns
      // the flat of the ribbon towards the camera.
      side = Vec3fNormalize(Vec3fCross(Vec3fSub(eye, p), Vec3fSub(lastCentre_, p)));
    }
  }
  TVec3f left = Vec3fSub(p, Vec3fScale(side, width));
  TVec3f right = Vec3fAdd(p, Vec3fScale(side, width));
  // An edge point that would lie behind the last centre, seen along the
  // movement, is not taken: the ribbon does not fold in sharp turns.
  const TVec3f moved = Vec3fSub(p, lastCentre_);
  // Example: the centre moves 0.3 along the side axis with width 0.5. The left point lies at -0.2
  // and keeps its old place, the right one at 0.8 is taken. An object at rest makes moved zero, so
  // both old edges stay.
  if (!(Vec3fDot(Vec3fSub(left, lastCentre_), moved) > 0)) left = lastLeft_;
  if (!(Vec3fDot(Vec3fSub(right, lastCentre_), moved) > 0)) right = lastRight_;
  // The centre advances only when the live part changed, so steps too small to count are not lost
  // but add up.
  if (AddEdgePair(left, right, time)) lastCentre_ = p;
}

// Slots are counted from 1, so callers subtract 1 for the array index. With firstSlot_ 1999, i = 3
// gives 2002 and wraps to slot 2.
int32_t TKRTTrail::WrappedSlot(int32_t i) const {
  int32_t s = firstSlot_ + i;
  if (s > kRingSlots) s -= kRingSlots;
  return std::clamp(s, 1, kRingSlots);
}

bool TKRTTrail::AddEdgePair(TVec3f left, TVec3f right, double time) {
  // The mean of both edges' movement: 0.04 and 0.08 give 0.06, enough for a MinDistance of 0.05.
  const float c = (Vec3fDistance(left, lastLeft_) + Vec3fDistance(right, lastRight_)) * 0.5f;
  if (c == 0) {
    left = lastLeft_;
    right = lastRight_;
  }
  const float u = texLength_ + c / UVScale;
  // Once indices 1998 and 1999 are filled, writeIndex_ stands at 2000 and starts again at 0, so a
  // pair is never split across the end.
  if (writeIndex_ > kRingSlots - 2 || writeIndex_ < 0) writeIndex_ = 0;
  // Right before left, with v 0 and 1: the strip needs this alternation, and RebuildVertices
  // relies on i / 2 naming the pair.
  ring_[size_t(writeIndex_)] = {right, {u, 0}, time};
  ring_[size_t(writeIndex_ + 1)] = {left, {u, 1}, time};
  bool changed = false;
  // Below MinDistance the pair sits in the free slots uncounted and is
  // overwritten next time.
  if (c >= MinDistance) {
    liveCount_ += 2;
    writeIndex_ += 2;
    texLength_ = u;
    lastLeft_ = left;
    lastRight_ = right;
    changed = true;
  }
  if (liveCount_ > vertLimit_) {
    // With 152 live points and a limit of 150, the two oldest go. firstSlot_ may pass 2000 here;
    // WrappedSlot copes until it is brought back below.
    firstSlot_ += liveCount_ - vertLimit_;
    liveCount_ = vertLimit_;
    changed = true;
  }
  const int32_t n = liveCount_;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t s = WrappedSlot(i);
    if (TimeLimit > 0 && time - ring_[size_t(s - 1)].time > TimeLimit) {
      ++firstSlot_;
      --liveCount_;
      changed = true;
    }
  }
  if (firstSlot_ > kRingSlots) {
    firstSlot_ -= kRingSlots;
    changed = true;
  }
  // Points come in pairs.
  if (liveCount_ % 2 != 0) {
    // An odd limit such as 151 thus keeps 150 points. firstSlot_ can be left at 2001 until the
    // next call, which WrappedSlot reads as slot 1.
    ++firstSlot_;
    --liveCount_;
    changed = true;
  }
  if (!changed) return false;
  RebuildVertices();
  return true;
}

void TKRTTrail::RebuildVertices() {
  const float step = liveCount_ > 0 ? Alpha / float(liveCount_) : 0;
  TVector4f color = Diffuse;
  if (!UseDiff) {
    TKRTMaterial* m = material_.get();
    // A library material, when there is one, supplies the colour in place of the trail's own
    // material.
    if (TKRTLibMaterial* lib = m->LibMaterial()) m = &lib->Material();
    color = m->FrontProperties().Diffuse.Color();
  }
  // Refilled in place: a moving ribbon rebuilds every frame and must not
  // allocate.
  TVertexList& list = VertexList();
  list.ClearKeepingCapacity();
  // Number of the last pair: 10 points give 4, so i / 2 runs from 0 to 4 and the texture
  // coordinate from 0 to 1.
  const int32_t stretch = (liveCount_ - 1) / 2;
  for (int32_t i = 0; i < liveCount_; ++i) {
    TSlot& slot = ring_[size_t(WrappedSlot(i) - 1)];
    float alpha = AlphaFade ? float(i) * step : Alpha;
    // The first and last pairs get zero alpha to soften the ends. With 10 points these are 0, 1, 8
    // and 9; with 4 points it is all of them.
    if (i < 2 || i > liveCount_ - 3) alpha = 0;
    // A bias growing along the ribbon keeps overlapping parts from
    // fighting in the depth buffer.
    const float d = float(i) * 0.0000266f;
    // This writes into the ring slot itself, replacing the length stored there by AddEdgePair.
    if (!UVRepeat) slot.tex.x = liveCount_ < 3 ? 0 : float(i / 2) / float(stretch);
    list.AddVertex({slot.position.x + d, slot.position.y + d, slot.position.z + d}, {0, 0, 0},
                   {color.x, color.y, color.z, alpha}, slot.tex);
  }
}

// --- Drawing

void TKRTTrail::DrawGeometry(TRenderContextInfo& ctx) {
  TVertexList& list = VertexList();
  const int32_t count = list.Count();
  // Two pairs are the least that span a piece of ribbon.
  if (count < 4) return;
  GLboolean depthMask = GL_TRUE;
  if (!ZWrite) {
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glDepthMask(GL_FALSE);
  }
  bool depthTest = false;
  if (!ZTest) {
    depthTest = glIsEnabled(GL_DEPTH_TEST);
    if (depthTest) glDisable(GL_DEPTH_TEST);
  }
  const TVertexData* data = list.FirstVertex();
  if (AlphaMultiplier != 1.0f) {
    // The scaling works on a copy because the vertex list is not rebuilt on every step; scaling in
    // place would compound from draw to draw.
    scaled_.assign(data, data + count);
    for (TVertexData& v : scaled_) v.Color.w *= AlphaMultiplier;
    data = scaled_.data();
  }
  constexpr GLsizei stride = sizeof(TVertexData);
  const bool lock = GLCaps.EXT_compiled_vertex_array && glLockArraysEXT && glUnlockArraysEXT;
  material_->BindForRender(ctx);
  // The body repeats for as long as the material asks for another pass.
  do {
    const GLboolean colorMaterial = glIsEnabled(GL_COLOR_MATERIAL);
    GLint parameter = GL_AMBIENT_AND_DIFFUSE, face = GL_FRONT_AND_BACK;
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &parameter);
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &face);
    GLfloat current[4];
    // Drawing with a colour array leaves the current colour undefined, so it is saved here and put
    // back after the draw.
    glGetFloatv(GL_CURRENT_COLOR, current);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, &data[0].Coord);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, stride, &data[0].Color);
    MappedEnableClientState(GL_TEXTURE_COORD_ARRAY);
    MappedTexCoordPointer(2, GL_FLOAT, stride, &data[0].TexCoord);
    if (lock) glLockArraysEXT(0, count);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, count);
    if (lock) glUnlockArraysEXT();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4fv(current);
    glColorMaterial(GLenum(face), GLenum(parameter));
    if (colorMaterial)
      glEnable(GL_COLOR_MATERIAL);
    else
      glDisable(GL_COLOR_MATERIAL);
  } while (material_->UnbindAfterRender(ctx));
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  if (!ZTest && depthTest) glEnable(GL_DEPTH_TEST);
  if (!ZWrite) glDepthMask(depthMask);
}

}  // namespace engine
