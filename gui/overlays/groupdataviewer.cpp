/*
 * Draws textured quads at the members of chosen groups, either as timed markers that blink or
 * fade, or as a player's selection marks that fade with the camera's distance. Each drawing first
 * brings the active copies in line with the requests, while frame progress advances the clocks of
 * active and fixed markers. Both kinds of drawing end in the same quad emitter, which tests
 * members against stored view planes, so the planes must be set before anything is emitted.
 * Markers and displays hold plain group pointers and watch those groups, so that a group's end can
 * clear them.
 */
#include "gui/overlays/groupdataviewer.h"

#include <algorithm>
#include <cmath>

#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "content/materialinterface.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "render/context/contextstate.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"
#include "terrain/space/worldviews.h"

namespace engine {

namespace {

// The part above the floor, in 0 up to 1: 2.75 gives 0.75. Blink and fade phases repeat once per
// whole cycle because of it.
float Fraction(float t) { return t - std::floor(t); }

// The least squared ground length of a member's direction that still
// turns its quad (about 0.06 degrees off the vertical).
constexpr float kUpright = 1e-6f;

TMat4f CurrentGLMatrix(GLenum which) {
  TMat4f m;
  glGetFloatv(which, m.data());
  return m;
}

// Emits the four corners of every member's quad that stands inside the
// planes: sink(point, s, t).
template <class Sink>
void EmitMemberQuads(const TXGroup& group, float size, const TFrustumPlanes& planes, Sink&& sink) {
  const int32_t count = group.GetCountGameObjects();
  for (int32_t i = 0; i < count; ++i) {
    TXGameObject* object = group.GetGameObject(i);
    if (!object) continue;
    const TVec3f p = object->AbsolutePosition().xyz();
    // Only the member's position is tested, so its quad is emitted whole or not at all.
    if (!PointInFrustumAlt(p, planes)) continue;
    // Half the edge, since the corners are measured from the member's position outwards.
    const float s = TXGroupDataViewer::MemberQuadSize(*object, size) * 0.5f;
    TVec3f d = object->GetTransformedVirtualDirection();
    // A direction straight up or down would stand the quad on its edge:
    // such a member's quad lies along x.
    if (!(d.x * d.x + d.z * d.z > kUpright)) d = {1, 0, 0};
    // d along the quad, turned +90 and -90 degrees about y across it.
    const TVec3f a = Vec3fScale(d, s);
    // With d = (1, 0, 0) and s = 0.5, a is (0.5, 0, 0), b is (0, 0, -0.5) and c is (0, 0, 0.5).
    // The corners then lie at x and z offsets (-0.5, -0.5), (0.5, -0.5), (0.5, 0.5) and (-0.5,
    // 0.5): a square of edge 1, with t growing along the direction and s across it.
    const TVec3f b = Vec3fScale(TVec3f{d.z, d.y, -d.x}, s);
    const TVec3f c = Vec3fScale(TVec3f{-d.z, d.y, d.x}, s);
    sink(Vec3fAdd(Vec3fSub(p, a), b), 0.f, 0.f);
    sink(Vec3fAdd(Vec3fAdd(p, a), b), 0.f, 1.f);
    sink(Vec3fAdd(Vec3fAdd(p, a), c), 1.f, 1.f);
    sink(Vec3fAdd(Vec3fSub(p, a), c), 1.f, 0.f);
  }
}

// Makes the lit material take its ambient and diffuse colour from glColor. It only ever turns
// states on: DrawQuads switches colour material off again after each pass, and RenderContent
// restores blending once everything is drawn.
void UseColor(TRenderContextInfo& ctx, const TVector4f& color, bool blend) {
  if (blend) {
    SetContextState(ctx, TKRTGLState::Blend, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // The tracked faces and parameters are chosen before tracking is enabled, because enabling it
  // copies the current colour into whatever is selected at that moment.
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  SetContextState(ctx, TKRTGLState::ColorMaterial, true);
  glColor4f(color.x, color.y, color.z, color.w);
}

}  // namespace

// ---------------------------------------------------------------------------
// TXGroupDataViewerItem

TXGroupDataViewerItem::~TXGroupDataViewerItem() {
  // The group would otherwise keep a pointer to a freed watcher and call it when the group ends.
  if (group_) group_->RemoveWatcher(this);
}

// Every change of group_ to another group goes through here, so the item watches exactly the group
// it points at. Setting the same group again returns early and does not register twice.
void TXGroupDataViewerItem::SetGroup(TXGroup* group) {
  if (group == group_) return;
  if (group_) group_->RemoveWatcher(this);
  group_ = group;
  if (group_) group_->AddWatcher(this);
}

void TXGroupDataViewerItem::GroupDestroyed(TXGroup* group) {
  // The group's watcher list has dropped this item already.
  if (group == group_) group_ = nullptr;
}

void TXGroupDataViewerItem::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TXGroupDataViewerItem*>(source);
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  // The copy registers itself with the group through SetGroup; copying the pointer alone would
  // leave it dangling once the group ends.
  SetGroup(other->group_);
  LibMaterialIndex = other->LibMaterialIndex;
  Blinked = other->Blinked;
  BlinkingCount = other->BlinkingCount;
  BlinkingFreq = other->BlinkingFreq;
  BlinkingHold = other->BlinkingHold;
  Fade = other->Fade;
  FadeCount = other->FadeCount;
  FadeFreq = other->FadeFreq;
  FadeHold = other->FadeHold;
  Time = other->Time;
  Size = other->Size;
}

// With both animations on, the one that finishes first makes this true. For 3 blinks at 2 per
// second, the blinking is over once Time passes 1.5 seconds.
bool TXGroupDataViewerItem::AnimationOver() const {
  return (Blinked && float(BlinkingCount) < Time * BlinkingFreq) || (Fade && float(FadeCount) < Time * FadeFreq);
}

bool TXGroupDataViewerItem::Shown() const {
  if (!Blinked && !Fade) return true;
  if (Blinked) {
    const float t = Time * BlinkingFreq;
    // The first half of each cycle is lit. With a count of 3 and a frequency of 1, Time 2.4 shows
    // the marker, 2.6 hides it, and from 3.0 on the blinking no longer shows it.
    if (t < float(BlinkingCount) && Fraction(t) < 0.5f) return true;
  }
  return Fade && Time * FadeFreq < float(FadeCount);
}

float TXGroupDataViewerItem::FadeAlpha() const {
  const float f = Fraction(Time * FadeFreq);
  return f < 0.5f ? 2 * f : 2 - 2 * f;
}

// The factory makes every item a TXGroupDataViewerItem, which the static casts in Add and GetItem
// rely on.
TXGroupDataViewerCollection::TXGroupDataViewerCollection(TXGroupDataViewer* viewer)
    : TCollection([](TCollection* c) { return new TXGroupDataViewerItem(c); }), viewer_(viewer) {}

TXGroupDataViewerItem* TXGroupDataViewerCollection::Add() {
  auto* item = static_cast<TXGroupDataViewerItem*>(TCollection::Add());
  if (viewer_) {
    item->LibMaterialIndex = viewer_->CurrentLibMaterialIndex;
    item->Blinked = viewer_->CurrentBlinked;
    item->BlinkingCount = viewer_->CurrentBlinkingCount;
    item->BlinkingFreq = viewer_->CurrentBlinkingFreq;
    item->Fade = viewer_->CurrentFade;
    item->FadeCount = viewer_->CurrentFadeCount;
    item->FadeFreq = viewer_->CurrentFadeFreq;
    item->Size = viewer_->CurrentSize;
  }
  return item;
}

TXGroupDataViewerItem* TXGroupDataViewerCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? static_cast<TXGroupDataViewerItem*>(Items(index)) : nullptr;
}

int32_t TXGroupDataViewerCollection::IndexOfGroup(const TXGroup* group) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItem(i)->Group() == group) return i;
  return -1;
}

TXGroupDataViewerItem* TXGroupDataViewerCollection::FindByGroup(const TXGroup* group) const {
  // A group without a marker gives index -1, which GetItem turns into nullptr.
  return GetItem(IndexOfGroup(group));
}

void TXGroupDataViewerCollection::DeleteGroup(const TXGroup* group) {
  const int32_t i = IndexOfGroup(group);
  if (i >= 0) Delete(i);
}

// ---------------------------------------------------------------------------
// TXGroupSelectionViewer

TXGroupSelectionViewer::TXGroupSelectionViewer(TXGroupDataViewer* viewer, TXPlayer* key) : key_(key), viewer_(viewer) {
  ApplyProperties();
}

TXGroupSelectionViewer::~TXGroupSelectionViewer() {
  // Unwatching comes first, so no group can call back into a display that is being freed. The
  // viewer is then told, so that its current display does not dangle.
  for (TXGroup* group : groups_) group->RemoveWatcher(this);
  if (viewer_) viewer_->SelectionGone(this);
}

void TXGroupSelectionViewer::AddGroup(TXGroup* group) {
  // Refusing duplicates keeps one list entry per watch: RemoveGroup erases a single entry and ends
  // the watch, so a second entry would remain without notice of the group's end.
  if (!group || IndexOfGroup(group) >= 0 || group->GetCountGameObjects() < 1) return;
  groups_.push_back(group);
  group->AddWatcher(this);
}

void TXGroupSelectionViewer::RemoveGroup(TXGroup* group) {
  const int32_t i = IndexOfGroup(group);
  if (i < 0) return;
  groups_.erase(groups_.begin() + i);
  group->RemoveWatcher(this);
}

int32_t TXGroupSelectionViewer::IndexOfGroup(const TXGroup* group) const {
  const auto it = std::find(groups_.begin(), groups_.end(), group);
  return it == groups_.end() ? -1 : int32_t(it - groups_.begin());
}

void TXGroupSelectionViewer::Clear() {
  for (TXGroup* group : groups_) group->RemoveWatcher(this);
  groups_.clear();
}

void TXGroupSelectionViewer::ApplyProperties() {
  if (!viewer_) return;
  LibMaterialIndex = viewer_->CurrentLibMaterialIndex;
  Size = viewer_->CurrentSize;
  MinDistance = viewer_->CurrentMinDistance;
  MidDistance = viewer_->CurrentMidDistance;
  MaxDistance = viewer_->CurrentMaxDistance;
  AutoDestroy = viewer_->CurrentAutoDestroy;
}

bool TXGroupSelectionViewer::DistanceFading() const {
  // A negative MinDistance switches the fading off, and so does a MaxDistance no greater than
  // MidDistance; with all three at 0, only listed groups are drawn.
  return MinDistance >= 0 && MinDistance <= MidDistance && MaxDistance > MidDistance;
}

// With Min 10, Mid 20 and Max 50, an unlisted group at distance 15 gets 1 - 5 / 10 = 0.5, at 30 it
// gets 1, and at 51 it is not drawn. There is no fading out towards Max.
bool TXGroupSelectionViewer::GroupAlpha(bool listed, float distance, float& factor) const {
  factor = 1;
  if (listed) return true;
  if (!DistanceFading() || distance < MinDistance || distance > MaxDistance) return false;
  // Min == Mid leaves nothing below Mid to fade.
  if (distance < MidDistance) factor = 1 - (MidDistance - distance) / (MidDistance - MinDistance);
  return true;
}

void TXGroupSelectionViewer::GroupDestroyed(TXGroup* group) {
  // The group is compared by address only and not called.
  groups_.erase(std::remove(groups_.begin(), groups_.end(), group), groups_.end());
}

// ---------------------------------------------------------------------------
// TXGroupDataViewer

TXGroupDataViewer::TXGroupDataViewer(TComponent* owner)
    : TKRTBaseSceneObject(owner),
      requested_(std::make_unique<TXGroupDataViewerCollection>(this)),
      fixed_(std::make_unique<TXGroupDataViewerCollection>(this)),
      active_(std::make_unique<TXGroupDataViewerCollection>(this)),
      groupZones_(std::make_unique<TXGroupZonesCollection>(this)),
      playerZones_(std::make_unique<TXPlayerZonesCollection>(this)) {
  // World points: drawn every frame with the identity matrix, over the
  // depth buffer, never culled.
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osIgnoreDepthBuffer));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
}

TXGroupDataViewer::~TXGroupDataViewer() {
  // The displays call back into the viewer as they are freed, so they go while all of its members
  // still exist.
  ClearAll();
  if (library_) library_->RemoveFreeNotification(this);
}

void TXGroupDataViewer::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component == library_) library_ = nullptr;
  TKRTBaseSceneObject::Notification(component, operation);
}

void TXGroupDataViewer::SetMaterialLibrary(TXMaterialLibraryInterface* library) {
  if (library == library_) return;
  if (library_) library_->RemoveFreeNotification(this);
  library_ = library;
  // Asks to be told when the library is freed; Notification then clears library_, and MaterialAt
  // answers nullptr from there on.
  if (library_) library_->FreeNotification(this);
}

void TXGroupDataViewer::SetGroundHeight(TXGroundHeightEvent height) {
  // An empty event clears RayCast instead of being wrapped: a wrapper would count as set, and
  // GroundHeight would call the empty event rather than answer 0.
  if (!height) {
    RayCast = nullptr;
    return;
  }
  RayCast = [height = std::move(height)](float& h, float x, float z) { h = height(x, z); };
}

float TXGroupDataViewer::GroundHeight(float x, float z) const {
  float height = 0;
  if (RayCast) RayCast(height, x, z);
  return height;
}

TXPlayer* TXGroupSelectionViewer::Key() const { return key_.Get(); }

void TXGroupDataViewer::DropGoneSelections() {
  // Walks from the back, so an erase moves only entries already visited. Freeing a display also
  // clears the current one if it was that display.
  for (size_t i = selections_.size(); i-- > 0;)
    if (!selections_[i]->Key()) selections_.erase(selections_.begin() + std::ptrdiff_t(i));
}

TXGroupSelectionViewer* TXGroupDataViewer::SelectionFor(TXPlayer* key) {
  // Cleared before the key is checked, so a null key leaves no current display.
  currentSelection_ = nullptr;
  DropGoneSelections();
  if (!key) return nullptr;
  for (size_t i = selections_.size(); i-- > 0;)
    if (selections_[i]->Key() == key) return currentSelection_ = selections_[i].get();
  selections_.push_back(std::make_unique<TXGroupSelectionViewer>(this, key));
  return currentSelection_ = selections_.back().get();
}

void TXGroupDataViewer::SelectionGone(TXGroupSelectionViewer* display) {
  if (currentSelection_ == display) currentSelection_ = nullptr;
}

void TXGroupDataViewer::ClearSelections() {
  // Each display clears the current one when it pointed at it.
  std::vector<std::unique_ptr<TXGroupSelectionViewer>> gone;
  // The list is emptied before the displays are freed, so selections_ holds none that are half
  // destroyed while their destructors call SelectionGone.
  gone.swap(selections_);
  gone.clear();
  currentSelection_ = nullptr;
}

void TXGroupDataViewer::ClearAll() {
  requested_->Clear();
  fixed_->Clear();
  active_->Clear();
  groupZones_->Clear();
  playerZones_->Clear();
  ClearSelections();
}

void TXGroupDataViewer::ProgressFrame(const TKRTProgressTimes& times) {
  const float delta = float(times.DeltaTime);
  // Requested markers are left out: their Time stays as it was set, and only their active copies
  // run.
  for (TXGroupDataViewerCollection* markers : {active_.get(), fixed_.get()})
    for (int32_t i = 0; i < markers->Count(); ++i) markers->GetItem(i)->Time += delta;
  TKRTBaseSceneObject::ProgressFrame(times);
}

void TXGroupDataViewer::UpdateActiveMarkers() {
  // Retire: a copy whose request is gone goes once it has nothing left to
  // show; a copy without a group goes at once.
  for (int32_t i = active_->Count() - 1; i >= 0; --i) {
    TXGroupDataViewerItem* active = active_->GetItem(i);
    // A copy whose request remains is kept even after its animation is over. Deleting it would
    // make the loop below add a new one, and the blinking or fading would start again.
    if (active->Group() && requested_->FindByGroup(active->Group())) continue;
    if (!active->Group() || (!active->Blinked && !active->Fade) || active->AnimationOver()) active_->Delete(i);
  }
  // Take over: a request reaches its copy only when its animations change.
  for (int32_t i = 0; i < requested_->Count(); ++i) {
    TXGroupDataViewerItem* request = requested_->GetItem(i);
    if (!request->Group()) continue;
    if (TXGroupDataViewerItem* active = active_->FindByGroup(request->Group())) {
      // Assign also copies the request's Time, which does not advance here, so a changed animation
      // restarts from that value.
      if (active->Fade != request->Fade || active->Blinked != request->Blinked) active->Assign(request);
    } else {
      // The base Add skips the viewer's current values, which Assign would overwrite anyway.
      active_->TCollection::Add()->Assign(request);
    }
  }
}

float TXGroupDataViewer::MemberQuadSize(TXGameObject& object, float size) {
  if (size > 0) return size;
  const TXProperties* properties = object.Properties();
  const TXSelectionProperty* selection = properties ? properties->SelectionProperty() : nullptr;
  if (!selection || !selection->Enabled) return size;
  // A selection size of 1.5 on an object scaled by 2 in x gives an edge of 2 * 1.5 * 2 = 6.
  return 2 * selection->SelectionSize * object.Scale().X();
}

void TXGroupDataViewer::CollectQuads(const TXGroup& group, float size, std::vector<TXMarkerVertex>& out) const {
  EmitMemberQuads(group, size, frustum_, [&out](const TVec3f& p, float s, float t) { out.push_back({p, s, t}); });
}

const std::vector<TXSelectionDraw>& TXGroupDataViewer::PrepareSelection(TXGroupSelectionViewer& display,
                                                                        const TVec3f& camera) {
  selectionScratch_.clear();
  TXPlayer* key = display.Key();
  if (!key) return selectionScratch_;
  TXGroups& groups = key->Groups();
  // Walks the player's own groups, not the display's list, so a listed group is drawn only while
  // it is among them. RemoveGroup changes the display's list alone and does not disturb this loop.
  for (int32_t i = groups.GetCount() - 1; i >= 0; --i) {
    TXGroup* group = groups.GetGroup(i);
    if (!group) continue;
    const bool listed = display.IndexOfGroup(group) >= 0;
    if (group->GetCountGameObjects() < 1 || !group->Enabled || !group->Visible()) {
      if (listed && display.AutoDestroy) display.RemoveGroup(group);
      continue;
    }
    float factor = 1;
    if (display.GroupAlpha(listed, Vec3fLength(Vec3fSub(group->CentralPosition, camera)), factor))
      selectionScratch_.push_back({group, factor});
  }
  return selectionScratch_;
}

TKRTLibMaterial* TXGroupDataViewer::MaterialAt(int32_t index) const {
  if (!library_ || index < 0 || index >= library_->CountMaterials()) return nullptr;
  return library_->GetLibMaterial(index);
}

TVector4f TXGroupDataViewer::MaterialColor(TKRTLibMaterial& material) {
  TKRTMaterial& own = material.Material();
  TKRTLibMaterial* linked = own.LibMaterial();
  return (linked ? linked->Material() : own).FrontProperties().Diffuse.Color();
}

// ---------------------------------------------------------------------------
// Drawing

void TXGroupDataViewer::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  // The shadow map draws its slot whether shown or not.
  if (!Visible()) return;
  if (renderSelf && !ctx.IgnoreMaterials && !ctx.NoColor && ctx.DrawState != TDrawState::dsPrinting) {
    UpdateActiveMarkers();
    DropGoneSelections();
    const bool empty = playerZones_->Count() == 0 && groupZones_->Count() == 0 && active_->Count() == 0 &&
                       fixed_->Count() == 0 && selections_.empty();
    if (!empty) {
      // In this state the planes come from the matrices GL holds now, model-view first and then
      // projection, instead of from the context's clipping data.
      if (ctx.DrawState == TDrawState::dsCustom)
        frustum_ = FrustumFromMatrix(
            Mat4fMultiply(CurrentGLMatrix(GL_MODELVIEW_MATRIX), CurrentGLMatrix(GL_PROJECTION_MATRIX)));
      else
        frustum_ = ctx.Clipping.Frustum;
      auto* shadow = dynamic_cast<IXShadowReceiving*>(Parent());
      TXShadowSuspension suspension;
      if (shadow) shadow->SuspendShadow(ctx, suspension);
      // Remembered because UseColor may turn blending on and nothing in the drawing steps turns it
      // off.
      const bool blending = ContextStateOn(ctx, TKRTGLState::Blend);

      for (size_t i = selections_.size(); i-- > 0;) DrawSelection(ctx, *selections_[i]);
      playerZones_->Render(ctx);
      groupZones_->Render(ctx);
      DrawMarkers(ctx, *active_);
      DrawMarkers(ctx, *fixed_);

      SetContextState(ctx, TKRTGLState::Blend, blending);
      // Colour material has changed GL's material colours without the cache knowing; forgetting
      // them makes the next material send its colours again.
      if (ctx.StateCache) ctx.StateCache->ResetMaterialColors();
      if (shadow) shadow->ResumeShadow(ctx, suspension);
    }
  }
  if (renderChildren) RenderChildRange(0, GetChildCount() - 1, ctx);
}

void TXGroupDataViewer::DrawQuads(TRenderContextInfo& ctx, TKRTLibMaterial& material, const TXGroup& group, float size,
                                  const TVector4f* color, bool blend) {
  material.BindForRender(ctx);
  do {
    // Set inside the loop, after the material is bound, because each further pass can change the
    // state again.
    if (color) UseColor(ctx, *color, blend);
    glBegin(GL_QUADS);
    glNormal3f(0, 1, 0);
    EmitMemberQuads(group, size, frustum_, [](const TVec3f& p, float s, float t) {
      glTexCoord2f(s, t);
      glVertex3f(p.x, p.y, p.z);
    });
    glEnd();
    if (color) SetContextState(ctx, TKRTGLState::ColorMaterial, false);
  } while (material.UnbindAfterRender(ctx));
}

void TXGroupDataViewer::DrawMarkers(TRenderContextInfo& ctx, TXGroupDataViewerCollection& markers) {
  for (int32_t i = 0; i < markers.Count(); ++i) {
    TXGroupDataViewerItem* marker = markers.GetItem(i);
    if (!marker->Group() || !marker->Shown()) continue;
    TKRTLibMaterial* material = MaterialAt(marker->LibMaterialIndex);
    if (!material) continue;
    if (marker->Fade) {
      // Only the alpha is replaced; the colour stays the material's own diffuse colour.
      TVector4f color = MaterialColor(*material);
      color.w = marker->FadeAlpha();
      DrawQuads(ctx, *material, *marker->Group(), marker->Size, &color, true);
    } else {
      DrawQuads(ctx, *material, *marker->Group(), marker->Size, nullptr, false);
    }
  }
}

void TXGroupDataViewer::DrawSelection(TRenderContextInfo& ctx, TXGroupSelectionViewer& display) {
  if (!display.Enabled) return;
  TKRTLibMaterial* material = MaterialAt(display.LibMaterialIndex);
  if (!material) return;
  const TVector4f color = MaterialColor(*material);
  for (const TXSelectionDraw& draw : PrepareSelection(display, ctx.CameraPosition.xyz())) {
    TVector4f faded = color;
    // The factor scales the material's own alpha: 0.8 at a factor of 0.5 gives 0.4. At a factor of
    // 1, blending is left as the material set it.
    faded.w *= draw.AlphaFactor;
    DrawQuads(ctx, *material, *draw.Group, display.Size, &faded, draw.AlphaFactor < 1);
  }
}

}  // namespace engine
