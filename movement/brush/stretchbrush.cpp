/*
 * Draws the ground markers that show where groups are to stand: a textured rectangle with border
 * and arrow, a set of wall cells, or arrows alone in target mode. ShowCollection fills Items from
 * the groups, and DrawGeometry hands each record to DrawRecord. That builds world points with
 * GroundRect and Outline and paints them through WithMaterial, DrawBorderLine and DrawMoveArrow.
 * Heights come from OnGetHeight unless a record carries a fixed one. Hide starts a fade that
 * ProgressFrame counts down and FadeFactor turns into an alpha for the drawing. Nothing is drawn
 * until a material library and a completed collection are set.
 */
#include "movement/brush/stretchbrush.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/files/tree.h"
#include "base/ground/groundgeometry.h"
#include "base/maths/vectorgeometry.h"
#include "content/materialinterface.h"
#include "gui/brushes/arrowbrush.h"
#include "movement/groups/group.h"
#include "movement/internal/groundmath.h"
#include "movement/track/trackpoint.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/images/color.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "scene/sceneclasses.h"
#include "scene/shapes/lines.h"

namespace engine {

using namespace groundmath;

namespace {

// Strips across a ground rectangle and steps back along it.
constexpr int kStrips = 10, kSteps = 10;
// A current formation or queued target nearer than this to the stretch
// target is not drawn again (squared: 0.02).
constexpr float kSameSpotSquared = 0.02f;
// Opacity of the group's current formation in add mode, and the base from which the queued
// positions grow more opaque.
constexpr float kAddModeAlpha = 0.3f;

TVec3f DirectionOfDegrees(float degrees) {
  TVec3f d;
  DirectionFromAngleDeg(d, degrees);
  return d;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXStretchBrush

TXStretchBrush::TXStretchBrush(TComponent* owner)
    : TKRTBaseSceneObject(owner),
      borderLine_(std::make_unique<TKRTLineBase>()),
      arrow_(std::make_unique<TXArrowBrush>()),
      targetArrow_(std::make_unique<TXArrowBrush>()) {
  // World points: the identity matrix, drawn every frame over the depth
  // buffer and never culled.
  for (TKRTBaseSceneObject* object :
       {static_cast<TKRTBaseSceneObject*>(this), static_cast<TKRTBaseSceneObject*>(borderLine_.get())}) {
    object->IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
    object->IncludeStyle(int(TKRTObjectStyle::osIgnoreDepthBuffer));
    object->IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  }
}

TXStretchBrush::~TXStretchBrush() {
  // Withdraws the registration made in SetMaterialLibrary; otherwise the library would later
  // notify a destroyed brush.
  if (library_) library_->RemoveFreeNotification(this);
}

void TXStretchBrush::Notification(TComponent* component, TOperation operation) {
  // The library is not owned and may be destroyed first. Drawing checks for null, so clearing the
  // pointer is enough to stop it.
  if (operation == TOperation::opRemove && component == library_) library_ = nullptr;
  TKRTBaseSceneObject::Notification(component, operation);
}

bool TXStretchBrush::DrawArrow() const { return arrow_->Visible(); }

// The qualified name calls the base setter directly and so passes by any override in the arrow
// class.
void TXStretchBrush::SetDrawArrow(bool value) { arrow_->TKRTBaseSceneObject::SetVisible(value); }

void TXStretchBrush::SetMaterialLibrary(TXMaterialLibraryInterface* library) {
  // The notification moves from the old library to the new one only on a real change, while the
  // arrows below receive the library on every call.
  if (library != library_) {
    if (library_) library_->RemoveFreeNotification(this);
    library_ = library;
    if (library_) library_->FreeNotification(this);
  }
  arrow_->SetMaterialLibrary(library);
  targetArrow_->SetMaterialLibrary(library);
}

void TXStretchBrush::SetMatUnitPosName(const std::string& name) {
  if (SameText(name, matUnitPosName_)) return;
  matUnitPosName_ = name;
}

TKRTLibMaterial* TXStretchBrush::UnitPosMaterial() const {
  // Null when the library or the name is missing; callers then leave out the unit position layer.
  return library_ && !matUnitPosName_.empty() ? library_->FindLibMaterial(matUnitPosName_) : nullptr;
}

// ---------------------------------------------------------------------------
// Verbs

void TXStretchBrush::ShowCollection(TXStretchGroupCollection* collection) {
  if (collection && collection->Completed) {
    // Has to run before Items is taken, so that the records reflect the groups as they are now.
    collection->ReadAllFromGroups();
    Items = collection->Items;
    HasItems = true;
    UserDrag = collection->UserDrag;
  } else {
    // A null or incomplete collection empties the brush. UserDrag keeps its last value, which has
    // no effect while there are no records.
    HasItems = false;
    Items.clear();
  }
}

void TXStretchBrush::Show() {
  TKRTBaseSceneObject::SetVisible(true);
  // Cancels a fade in progress, which brings the brush back at full opacity.
  Fading = false;
}

void TXStretchBrush::Hide(bool immediately) {
  // A fade starts only from a visible brush that is not fading yet and has a fade time. A second
  // call during the fade therefore falls through and hides at once.
  if (!immediately && Visible() && !Fading && FadeTime > 0) {
    FadeTimer = FadeTime;
    Fading = true;
    return;
  }
  TKRTBaseSceneObject::SetVisible(false);
  Fading = false;
}

float TXStretchBrush::FadeFactor() const {
  // Share of the fade still left: with FadeTime 2 and FadeTimer 0.5 the alpha is 0.25. It is 1
  // when not fading, and testing FadeTime avoids a division by zero.
  return Fading && FadeTime > 0 ? std::clamp(FadeTimer / FadeTime, 0.0f, 1.0f) : 1.0f;
}

void TXStretchBrush::ProgressFrame(const TKRTProgressTimes& times) {
  if (Visible() && Fading) {
    FadeTimer -= float(times.DeltaTime);
    // Only now does the brush become invisible; until then it has to stay visible to be drawn with
    // falling alpha.
    if (FadeTimer < 0) {
      TKRTBaseSceneObject::SetVisible(false);
      Fading = false;
    }
  }
  TKRTBaseSceneObject::ProgressFrame(times);
}

void TXStretchBrush::SetShown(bool shown) {
  if (shown)
    Show();
  else
    Hide(false);
}

void TXStretchBrush::SetGroundHeight(TXBrushHeightEvent height) {
  // An empty function must clear the handler. Wrapped in the lambda below it would make
  // OnGetHeight look set, and HeightAt would then call an empty function.
  if (!height) {
    OnGetHeight = nullptr;
    return;
  }
  OnGetHeight = [height = std::move(height)](float& h, float x, float negZ) { h = height(x, negZ); };
}

void TXStretchBrush::UpdateFromGroups(IXStretchGroups& groups) {
  // Another implementation of the interface casts to null, which ShowCollection treats as nothing
  // to show.
  ShowCollection(dynamic_cast<TXStretchGroupCollection*>(&groups));
}

// ---------------------------------------------------------------------------
// Geometry

float TXStretchBrush::HeightAt(float x, float z) const {
  float height = 0;
  // The handler expects z negated, while the brush works in world z. Without a handler the ground
  // lies at height 0.
  if (OnGetHeight) OnGetHeight(height, x, -z);
  return height;
}

// pos is the middle of the front edge, f reaches from there to one side and g from front to back.
// Strip k covers the part of the width from -f + 2f * k / 10 to -f + 2f * (k + 1) / 10: with f =
// (5,0,0), strip 3 lies between x offsets -2 and -1. Neighbouring strips compute their shared edge
// from the same values, so it gets the same heights.
std::array<TXStretchBrush::TStrip, 10> TXStretchBrush::GroundRect(const TVec3f& pos, const TVec3f& f, const TVec3f& g,
                                                                  bool fixed, float height) const {
  std::array<TStrip, 10> strips{};
  const TVec3f corner = Vec3fSub(pos, f);
  for (int k = 0; k < kStrips; ++k) {
    const TVec3f right = Add(corner, Vec3fScale(f, 2.0f * float(k) / kStrips));
    const TVec3f left = Add(corner, Vec3fScale(f, 2.0f * float(k + 1) / kStrips));
    for (int j = 0; j <= kSteps; ++j) {
      const TVec3f back = Vec3fScale(g, float(j) / kSteps);
      for (int side = 0; side < 2; ++side) {
        TVec3f p = Add(side == 0 ? right : left, back);
        p.y = fixed ? height : HeightAt(p.x, p.z);
        // Both sides of a step are stored next to each other, the order a triangle strip needs:
        // step 4 fills entries 8 and 9. S runs from 0 to 1 over the whole rectangle and not over
        // one strip, so the texture spans all ten.
        strips[size_t(k)][size_t(2 * j + side)] = {p, float(k + side) / kStrips, float(j) / kSteps};
      }
    }
  }
  return strips;
}

// Walks the four edges with ten points each, then adds the first corner again to close the line,
// which makes 41. Point 25 is edge 2 at t = 0.5, the middle of the back edge.
std::array<TVec3f, 41> TXStretchBrush::Outline(const TVec3f& pos, const TVec3f& f, const TVec3f& g, bool fixed,
                                               float height) const {
  const TVec3f corners[5] = {Add(pos, f), Vec3fSub(pos, f), Add(Vec3fSub(pos, f), g), Add(Add(pos, f), g), Add(pos, f)};
  std::array<TVec3f, 41> points{};
  for (int edge = 0; edge < 4; ++edge)
    for (int s = 0; s < 10; ++s) {
      const float t = float(s) / 10;
      points[size_t(edge * 10 + s)] = Add(Vec3fScale(corners[edge], 1 - t), Vec3fScale(corners[edge + 1], t));
    }
  points[40] = corners[4];
  // Heights are set last and for each point, so the border follows the terrain between the
  // corners.
  for (TVec3f& p : points) p.y = fixed ? height : HeightAt(p.x, p.z);
  return points;
}

bool TXStretchBrush::EnemyNear(TXFormationGroup* group, float x, float z) const {
  // A test area without a positive width and height switches the enemy check off, and arrows keep
  // the move material.
  if (!group || !(ArrowTestWidth > 0) || !(ArrowTestHeight > 0)) return false;
  const TXPlayer* player = group->GetPlayer();
  if (!player) return false;
  // The result is held in the group itself. The loop below ends through found instead of
  // returning, so that the list is cleared in either case.
  group->GetNearestObjectsInArea(x, z, ArrowTestWidth, ArrowTestHeight);
  bool found = false;
  for (int32_t i = 0; i < group->CountNearestObjects() && !found; ++i)
    if (TXGameObject* object = group->GetNearestObject(i)) found = player->IsEnemy(object->GetPlayer());
  group->ClearNearestObjects();
  return found;
}

std::vector<std::pair<TVec3f, TVec3f>> TXStretchBrush::TargetArrows() const {
  std::vector<std::pair<TVec3f, TVec3f>> arrows;
  std::vector<TVec3f> directions;
  // A larger cosine means a smaller angle, so the limit becomes a lower bound on the dot product:
  // 10 degrees gives about 0.985, and directions above that count as close.
  const float minCosine = std::cos(MinTargetAngle * 3.14159265358979f / 180);
  for (const TXStretchGroupInfo& info : Items) {
    TVec3f d = Vec3fSub(info.TargetPosition, info.CentralPosition);
    const float length = Vec3fLength(d);
    // A group already at its target has no direction; +z stands in and avoids dividing by zero.
    d = length > 0 ? Vec3fScale(d, 1 / length) : TVec3f{0, 0, 1};
    bool close = false;
    if (MinTargetAngle > 0)
      for (const TVec3f& earlier : directions) close = close || Vec3fDot(d, earlier) > minCosine;
    // Recorded even when its arrow is dropped. With a limit of 10 degrees and directions at 0, 8
    // and 16 degrees, the second is dropped because of the first and the third because of the
    // second.
    directions.push_back(d);
    if (close) continue;
    // The arrow ends short of the target: with length 1 and offset 0.05 it runs from 1.05 to 0.05
    // before it.
    arrows.emplace_back(Vec3fSub(info.TargetPosition, Vec3fScale(d, TargetArrowLength + TargetArrowOffset)),
                        Vec3fSub(info.TargetPosition, Vec3fScale(d, TargetArrowOffset)));
  }
  return arrows;
}

// ---------------------------------------------------------------------------
// Drawing

TKRTLibMaterial* TXStretchBrush::MaterialOf(const TXStretchGroupInfo& info) const {
  if (!library_) return nullptr;
  // The group's own material index comes first. No group, an index out of range or an empty entry
  // falls back to the default name, and without that there is no material.
  const int32_t index = info.Group ? info.Group->StretchMatIndex : -1;
  if (index >= 0 && index < library_->CountMaterials())
    if (TKRTLibMaterial* m = library_->GetLibMaterial(index)) return m;
  return MatDefName.empty() ? nullptr : library_->FindLibMaterial(MatDefName);
}

// Runs draw once for each pass the material asks for, so the callback must be repeatable and must
// not consume its data. Blending is set up inside the loop, because moving on to the next pass can
// change the state.
void TXStretchBrush::WithMaterial(TRenderContextInfo& rci, TKRTLibMaterial& material, float alpha, bool forceBlend,
                                  const std::function<void()>& draw) {
  material.BindForRender(rci);
  do {
    const bool blend = forceBlend || alpha < 1;
    if (blend && rci.StateCache) {
      rci.StateCache->EnableState(TKRTGLState::Blend);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      rci.StateCache->EnableState(TKRTGLState::ColorMaterial);
      const TVector4f color = material.Material().FrontProperties().Diffuse.Color();
      // Colour material makes this colour replace the material's diffuse, so the diffuse is passed
      // on with only its alpha scaled: 0.8 at half fade becomes 0.4.
      glColor4f(color.x, color.y, color.z, color.w * alpha);
    }
    draw();
    if (blend && rci.StateCache) rci.StateCache->DisableState(TKRTGLState::ColorMaterial);
  } while (material.UnbindAfterRender(rci));
}

void TXStretchBrush::DrawStrips(const std::array<TStrip, 10>& strips, float scaleS, float scaleT) {
  for (const TStrip& strip : strips) {
    glBegin(GL_TRIANGLE_STRIP);
    glNormal3f(0, 1, 0);
    for (const TStripVertex& v : strip) {
      // S and T span 0 to 1 over the rectangle, so a scale of 4 runs the coordinate up to 4, four
      // tiles with a repeating texture.
      glTexCoord2f(v.S * scaleS, v.T * scaleT);
      glVertex3f(v.Point.x, v.Point.y, v.Point.z);
    }
    glEnd();
  }
}

void TXStretchBrush::DrawBorderLine(TRenderContextInfo& rci, const std::array<TVec3f, 41>& points, float alpha,
                                    bool forceBlend) {
  TKRTColor& color = borderLine_->LineColor();
  const TVector4f saved = color.Color();
  // The line object has no separate alpha input here, so its own colour is changed for the draw
  // and restored at the end. Left in place, the factor would build up: 0.5 applied in two frames
  // would already give 0.25.
  if (forceBlend || alpha < 1) color.SetColor({saved.x, saved.y, saved.z, saved.w * alpha});
  borderLine_->SetupLineState(rci);
  if ((forceBlend || alpha < 1) && rci.StateCache) {
    // Set after SetupLineState, so that the line's own setup does not override the blending wanted
    // here.
    rci.StateCache->EnableState(TKRTGLState::Blend);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glBegin(GL_LINE_STRIP);
  for (const TVec3f& p : points) glVertex3f(p.x, p.y, p.z);
  glEnd();
  borderLine_->RestoreLineState();
  if (forceBlend || alpha < 1) color.SetColor(saved);
}

void TXStretchBrush::DrawMoveArrow(TRenderContextInfo& rci, TXArrowBrush& arrow, const TVec3f& from, const TVec3f& to,
                                   bool fixed, float height, float alpha, bool forceBlend) {
  arrow.StartPosition().SetAsAffine(from);
  arrow.EndPosition().SetAsAffine(to);
  arrow.DirectionStart().SetAsAffine(from);
  arrow.DirectionEnd().SetAsAffine(to);
  arrow.Intersected = fixed;
  arrow.ZOffset = height;
  // Handed over at each draw, so a handler changed since the last frame reaches the arrow as well.
  arrow.OnGetLineNode = OnGetHeight;
  const bool blend = forceBlend || alpha < 1;
  arrow.BlendMode = blend;
  arrow.Blend = alpha;
  TKRTColor& color = arrow.LineStyle().LineColor();
  const TVector4f saved = color.Color();
  // Borrowed and restored like the border colour, since the same arrow serves several records
  // within a frame.
  if (blend) color.SetColor({saved.x, saved.y, saved.z, saved.w * alpha});
  arrow.DrawGeometry(rci);
  if (blend) color.SetColor(saved);
}

void TXStretchBrush::DrawWallCells(TRenderContextInfo& rci, const TXStretchGroupInfo& info, TKRTLibMaterial* material,
                                   float alpha) {
  if (!info.Group) return;
  std::vector<const IXWallCell*> cells;
  for (TXGameObject* object : info.Group->GameObjects()) {
    const auto* track = dynamic_cast<const TXMovingTrackPoint*>(object->TrackPoint());
    if (!track) continue;
    const IXWallCell* cell =
        UserDrag ? track->ProposedWallCell : (track->ActiveWallCell ? track->ActiveWallCell : track->WantWallCell);
    if (cell) cells.push_back(cell);
  }
  // Works from the collected cells, because it may run for two materials and for several passes of
  // each.
  auto quads = [&] {
    for (const IXWallCell* cell : cells) {
      TVec3f along, across;
      cell->GetCellAxes(along, across);
      const TVec3f c = cell->GetPosition();
      // Halved because the corners lie on both sides of the cell's centre.
      const TVec3f a = Vec3fScale(along, 0.5f), b = Vec3fScale(across, 0.5f);
      // Zigzag order, (-,-), (-,+), (+,-), (+,+), so that the strip's two triangles fill the quad.
      const TVec3f corners[4] = {Vec3fSub(Vec3fSub(c, a), b), Add(Vec3fSub(c, a), b), Vec3fSub(Add(c, a), b),
                                 Add(Add(c, a), b)};
      const float st[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
      glBegin(GL_TRIANGLE_STRIP);
      glNormal3f(0, 1, 0);
      for (int k = 0; k < 4; ++k) {
        const TVec3f& p = corners[k];
        const float y = info.Intersected ? info.IntersectHeight : HeightAt(p.x, p.z);
        glTexCoord2f(st[k][0], st[k][1]);
        glVertex3f(p.x, y, p.z);
      }
      glEnd();
    }
  };
  if (material) WithMaterial(rci, *material, alpha, false, quads);
  if (TKRTLibMaterial* unit = UnitPosMaterial()) WithMaterial(rci, *unit, alpha, false, quads);
}

void TXStretchBrush::DrawRecord(TRenderContextInfo& rci, const TXStretchGroupInfo& info) {
  const float fade = FadeFactor();
  // f is half the width, as GroundRect extends to both sides of the position, while g is the full
  // depth: width 8 along (1,0,0) gives f = (4,0,0).
  const TVec3f f = Vec3fScale(info.TargetDirection, info.Width / 2), g = Vec3fScale(info.BackDirection, info.Depth);
  TKRTLibMaterial* material = MaterialOf(info);
  if (info.WallMode) {
    DrawWallCells(rci, info, material, fade);
  } else {
    const auto strips = GroundRect(info.TargetPosition, f, g, info.Intersected, info.IntersectHeight);
    if (material) WithMaterial(rci, *material, fade, false, [&] { DrawStrips(strips, 1, 1); });
    if (TKRTLibMaterial* unit = UnitPosMaterial()) {
      const bool fixedGrid = info.Group && info.Group->GameObjectsGrid().Static;
      // Repeats the unit texture once per column and row, so 5 columns and 2 rows scale it by 5
      // and 2. A static grid gets the texture once over the whole rectangle.
      const float across = fixedGrid ? 1 : float(info.Cols), back = fixedGrid ? 1 : float(info.Rows);
      WithMaterial(rci, *unit, fade, false, [&] { DrawStrips(strips, across, back); });
    }
  }
  // Comes before the wall mode return, so queued positions are shown for wall records too; border
  // and arrow are not.
  if (AddMode) DrawAddMode(rci, info);
  if (info.WallMode) return;
  if (drawBorder_)
    DrawBorderLine(rci, Outline(info.TargetPosition, f, g, info.Intersected, info.IntersectHeight), fade, false);
  if (arrow_->Visible()) {
    const bool attack = EnemyNear(info.Group, info.TargetPosition.x, info.TargetPosition.z);
    arrow_->SetMaterialName(attack ? StretchArrAttackName : StretchArrMoveName);
    // The arrow leaves the front edge against the back direction: with offset 0.05 and length 1 it
    // spans 0.05 to 1.05 in front of the target.
    DrawMoveArrow(rci, *arrow_, Vec3fSub(info.TargetPosition, Vec3fScale(info.BackDirection, ArrowOffset)),
                  Vec3fSub(info.TargetPosition, Vec3fScale(info.BackDirection, ArrowLength + ArrowOffset)),
                  info.Intersected, info.IntersectHeight, fade, false);
  }
}

void TXStretchBrush::DrawAddMode(TRenderContextInfo& rci, const TXStretchGroupInfo& info) {
  TXFormationGroup* group = info.Group;
  if (!group) return;
  arrow_->SetMaterialName(StretchArrMoveName);
  TVec3f formation = group->FormationPosition;
  formation.y = info.Intersected ? info.IntersectHeight : 0;
  const TXGameObjectsGrid& grid = group->GameObjectsGrid();
  // Compared as squared distances, so 0.02 stands for roughly 0.14 units on the ground.
  if (GroundDistanceSq(formation, info.TargetPosition) > kSameSpotSquared)
    DrawGroupRect(rci, group, formation, group->Angle, float(grid.GridCols()) * group->MinX(),
                  float(grid.GridRows()) * group->MinY(), kAddModeAlpha);
  const std::vector<TVec4f>& queued = group->TrackPositions();
  const int32_t n = int32_t(queued.size());
  for (int32_t k = 0; k < n; ++k) {
    TVec3f p;
    group->GetTrackPosition(k, p);
    // At least one column, which keeps the width from being zero and CalcRows from being asked
    // about zero columns.
    const int32_t cols = std::max(group->GetTrackCols(k), 1);
    const float width = float(cols) * group->MinX(), depth = float(grid.CalcRows(cols)) * group->MinY();
    const float angle = group->GetTrackAngle(k);
    // Later stops are more opaque: with four queued, the first three get 0.475, 0.65 and 0.825.
    // The last is drawn at 1, but only when it lies away from the stretch target, where DrawRecord
    // has already drawn a rectangle.
    if (k < n - 1)
      DrawGroupRect(rci, group, p, angle, width, depth, kAddModeAlpha + (1 - kAddModeAlpha) * float(k + 1) / float(n));
    else if (GroundDistanceSq(p, info.TargetPosition) > kSameSpotSquared)
      DrawGroupRect(rci, group, p, angle, width, depth, 1);
  }
}

void TXStretchBrush::DrawGroupRect(TRenderContextInfo& rci, TXFormationGroup* group, const TVec3f& pos, float a,
                                   float width, float depth, float alpha) {
  // Applied once here; the calls below pass the product on, so add mode rectangles fade together
  // with the main one.
  alpha *= FadeFactor();
  // The angle points to the back of the formation: g follows it, f lies 90 degrees to its side,
  // and the arrow further down uses the opposite direction.
  const TVec3f f = Vec3fScale(DirectionOfDegrees(a + 90), width / 2), g = Vec3fScale(DirectionOfDegrees(a), depth);
  // A temporary record holding just the group, which is all MaterialOf reads.
  TXStretchGroupInfo info;
  info.Group = group;
  if (TKRTLibMaterial* material = MaterialOf(info)) {
    const auto strips = GroundRect(pos, f, g, false, 0);
    // Blending is forced, so a rectangle with alpha 1 takes the same path as the paler ones.
    WithMaterial(rci, *material, alpha, true, [&] { DrawStrips(strips, 1, 1); });
  }
  if (drawBorder_) DrawBorderLine(rci, Outline(pos, f, g, false, 0), alpha, true);
  if (arrow_->Visible()) {
    const bool attack = EnemyNear(group, pos.x, pos.z);
    arrow_->SetMaterialName(attack ? StretchArrAttackName : StretchArrMoveName);
    const TVec3f forward = DirectionOfDegrees(a + 180);
    DrawMoveArrow(rci, *arrow_, Add(pos, Vec3fScale(forward, ArrowOffset)),
                  Add(pos, Vec3fScale(forward, ArrowLength + ArrowOffset)), false, 0, alpha, true);
  }
}

void TXStretchBrush::DrawGeometry(TRenderContextInfo& rci) {
  // Passes that ignore materials skip the brush entirely, since it is made of material layers and
  // coloured lines.
  if (rci.IgnoreMaterials || !library_ || !HasItems) return;
  if (TargetMode) {
    // Target mode replaces the rectangles, so a hidden target arrow leaves nothing to draw.
    if (!targetArrow_->Visible()) return;
    const float fade = FadeFactor();
    for (const auto& [from, to] : TargetArrows()) DrawMoveArrow(rci, *targetArrow_, from, to, false, 0, fade, false);
    return;
  }
  for (const TXStretchGroupInfo& info : Items) DrawRecord(rci, info);
}

// ---------------------------------------------------------------------------
// Setup

void TXStretchBrush::LoadSetup(const TKRTParserStruct* node) {
  if (!node) return;
  // A missing subsection leaves that part's current setup alone, while the plain values below are
  // read with a default and so are reset when absent.
  if (const TKRTParserStruct* border = node->FindPath("BorderSetup")) borderLine_->LoadFromParser(border);
  if (const TKRTParserStruct* arrow = node->FindPath("ArrowSetup")) arrow_->LoadFromParser(arrow);
  ArrowLength = node->ReadSingle("ArrowLength", 1);
  ArrowOffset = node->ReadSingle("ArrowOffset", 0.05f);
  SetMatUnitPosName(node->ReadString("MatUnitPosName", ""));
  MatDefName = node->ReadString("MatDefName", "");
  StretchArrMoveName = node->ReadString("StretchArrMoveName", "");
  StretchArrAttackName = node->ReadString("StretchArrAttackName", "");
  drawBorder_ = node->ReadBoolean("DrawBorder", true);
  SetDrawArrow(node->ReadBoolean("DrawArrow", true));
  ArrowTestWidth = node->ReadSingle("ArrowTestWidth", 0);
  ArrowTestHeight = node->ReadSingle("ArrowTestHeight", 0);
  FadeTime = node->ReadSingle("FadeTime", 0);
  MinTargetAngle = node->ReadSingle("MinTargetAngle", 0);
  if (const TKRTParserStruct* target = node->FindPath("TargetArrowSetup")) targetArrow_->LoadFromParser(target);
  TargetArrowLength = node->ReadSingle("TargetArrowLength", 1);
  TargetArrowOffset = node->ReadSingle("TargetArrowOffset", 0.05f);
}

void TXStretchBrush::LoadSetupFromFile(const std::string& fileName) {
  TKRTParserEx doc;
  // A file that cannot be read or has no section leaves the present settings as they are; only the
  // first section is used.
  if (!doc.LoadFromFile(fileName) || doc.SectionCount() == 0) return;
  LoadSetup(doc.GetSection(0));
}

// ---------------------------------------------------------------------------
// Registration

void RegisterStretchBrush() { RegisterSceneObjectClass<TXStretchBrush>(); }

}  // namespace engine
