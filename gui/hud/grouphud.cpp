/*
 * Keeps a banner on screen for each followed group or scene object. While the collection renders,
 * it takes the camera and matrices from the scene buffer, lets its items place themselves, pushes
 * them clear of the restrict lines, orders them by distance and then draws them. An item holds
 * plain pointers to what it follows and relies on watcher and free notifications to drop them in
 * time. Placement state such as ScreenState and CameraDistance is written by the item and read by
 * the collection in the same pass.
 */
#include "gui/hud/grouphud.h"

#include <algorithm>
#include <cmath>

#include "base/maths/geometry.h"
#include "base/maths/vectorgeometry.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "project/project.h"
#include "scene/tree/scene.h"

namespace engine {

namespace {

// The item defaults' scales; the collection's start at 0.
constexpr float kCollectionScale = 0;

// The ends count as inside and may come in either order: 5 lies between 10 and 0.
bool Between(float v, float a, float b) { return (v >= a && v <= b) || (v >= b && v <= a); }

int32_t RoundInt(float v) { return int32_t(std::lrint(v)); }

// The point where three planes meet (the far plane's corners).
TVec3f Corner(const TVector4f& a, const TVector4f& b, const TVector4f& c) {
  TVec3f point{0, 0, 0};
  IntersectThreePlanes(a, b, c, point);
  return point;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXHUDView

void TXHUDView::Prepare() {
  // Both matrices must be set before this runs. The frustum and Project share the product, so the
  // side tests and the screen position agree.
  combined_ = Mat4fMultiply(ModelView, Projection);
  Frustum = FrustumFromMatrix(combined_);
}

bool TXHUDView::Project(const TVec3f& point, float& x, float& y) const {
  const TVector4f clip = Vec4fTransform(TVector4f{point.x, point.y, point.z, 1}, combined_);
  // Written as a negation so that a NaN is turned away too; the divisions below need a positive w.
  if (!(clip.w > 0)) {
    // Behind the eye the projection mirrors; the view border handles those.
    x = y = 0;
    return false;
  }
  // Maps -1..1 to the viewport: with X 0 and width 800, a quotient of 0.5 gives 600. Here y grows
  // upwards; Place turns it over.
  x = float(ViewportX) + (clip.x / clip.w + 1) * 0.5f * float(ViewportWidth);
  y = float(ViewportY) + (clip.y / clip.w + 1) * 0.5f * float(ViewportHeight);
  return true;
}

// ---------------------------------------------------------------------------
// TXGroupHUDItem

TXGroupHUDItem::TXGroupHUDItem(TComponent* owner) : TKRTDummyGuiControl(owner) { Reset(); }

// Without this the group or object would later call a freed item. Both pointers are cleared when
// their target goes first, so nothing is called on a dead one.
TXGroupHUDItem::~TXGroupHUDItem() {
  if (group_) group_->RemoveWatcher(this);
  if (gameObject_) gameObject_->RemoveFreeNotification(this);
}

void TXGroupHUDItem::Reset() {
  static_cast<TXGroupHUDSettings&>(*this) = TXGroupHUDSettings{};
  Enabled = true;
}

// Expects an item that follows nothing yet, since earlier registrations are not withdrawn here.
// The collection passes either a group or an object and leaves the other null.
void TXGroupHUDItem::Follow(TXGroupHUDCollection* collection, TXGroup* group, TKRTBaseSceneObject* object) {
  collection_ = collection;
  group_ = group;
  gameObject_ = object;
  if (group_) group_->AddWatcher(this);
  if (gameObject_) gameObject_->FreeNotification(this);
}

void TXGroupHUDItem::GroupDestroyed(TXGroup* group) {
  if (group != group_) return;
  // The watcher list has dropped this item already. The item follows
  // nothing now: hidden, and freed at its next step with AutoDestroy.
  group_ = nullptr;
  SetVisible(false);
}

// The test for a null component matters because gameObject_ is null for items that follow a group,
// and two nulls would compare equal. The base class gets every notification, whether it matched or
// not.
void TXGroupHUDItem::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component && component == gameObject_) {
    gameObject_ = nullptr;
    SetVisible(false);
  }
  TKRTDummyGuiControl::Notification(component, operation);
}

// A group is marked at its flagman, or without one at its central position put down on the
// terrain. The centre's own y is always replaced, by 0 when no project can be reached.
// TerrainOffset is added in every case: ground at 12 and an offset of 3 give y 15.
TVec3f TXGroupHUDItem::AnchorPoint() const {
  TVec3f point{0, 0, 0};
  if (group_) {
    if (TXGameObject* flagman = group_->Flagman()) {
      point = flagman->AbsolutePosition().xyz();
    } else {
      point = group_->CentralPosition;
      float height = 0;
      TXPlayer* player = group_->GetPlayer();
      TXProject* project = player && player->Players() ? player->Players()->Project() : nullptr;
      if (project) project->TerrainHeightAt(height, point.x, point.z);
      point.y = height;
    }
  } else if (gameObject_) {
    point = gameObject_->AbsolutePosition().xyz();
  }
  point.y += TerrainOffset;
  return point;
}

void TXGroupHUDItem::UpdatePlacement(const TXHUDView& view) {
  // Shown only when the placement reaches the screen; the visibility is
  // set once, so that a banner shown frame after frame never flickers
  // through hidden (nor tells its scene twice).
  SetVisible(Place(view));
}

// Returns whether the item is to be shown and leaves its position in PositionX and PositionY.
// ScreenState becomes 0 for not placed, 1 for inside the view, and 2 to 5 for held at the left,
// top, right or bottom border.
bool TXGroupHUDItem::Place(const TXHUDView& view) {
  ScreenState = 0;
  if (!Enabled || (!group_ && !gameObject_)) return false;
  TVec3f point = AnchorPoint();
  // Stored before the range test, so an item hidden for its distance is still sorted by its
  // current one.
  CameraDistance = Vec3fLength(Vec3fSub(point, view.CameraPosition));
  if (CameraDistance < MinDistance || CameraDistance > MaxDistance) return false;
  // Fades in from MinDistance to MidDistance: with 10 and 30, a distance of 20 gives 1 - 10 / 20 =
  // 0.5. The division is reached only when MidDistance is greater than MinDistance, because nearer
  // cameras have already returned.
  SetUserBlend(CameraDistance >= MidDistance ? 1 : 1 - (MidDistance - CameraDistance) / (MidDistance - MinDistance));

  float scale = 1;
  // Nearer banners are larger. With scales 0.5 to 1 over distances 100 to 300, a distance of 200
  // gives t = 0.5 and scale 0.75, and the clamp holds the ends beyond that span. A MinScale of 0
  // switches this off and leaves the scale at 1.
  if (MinScale > 0 && MinScale < MaxScale) {
    const float d = MaxScaleDistance - MinScaleDistance;
    if (d <= 0) {
      scale = MaxScale;
    } else {
      const float t = (MaxScaleDistance - CameraDistance) / d;
      scale = std::clamp(MinScale + (MaxScale - MinScale) * t, MinScale, MaxScale);
    }
  }
  if (Scale().X() != scale || Scale().Y() != scale) Scale().SetAsAffine({scale, scale, Scale().Z()});

  const TFrustumPlanes& f = view.Frustum;
  // Only the sign counts: the planes need no normalising.
  const bool sides = PlaneEvaluatePoint(f.pLeft, point) > 0 && PlaneEvaluatePoint(f.pTop, point) > 0 &&
                     PlaneEvaluatePoint(f.pRight, point) > 0 && PlaneEvaluatePoint(f.pBottom, point) > 0 &&
                     PlaneEvaluatePoint(f.pNear, point) > 0;
  if (sides) {
    // With AlwaysShow an anchor past the far plane still counts as inside, since its direction is
    // within the side planes.
    if (!AlwaysShow && !(PlaneEvaluatePoint(f.pFar, point) > 0)) return false;
    ScreenState = 1;
  } else {
    if (!AlwaysShow) return false;
    // From the centre of the far plane towards the anchor: the nearest
    // crossing of a side plane ahead on that ray is the border point.
    const TVec3f corners[4] = {Corner(f.pFar, f.pLeft, f.pTop), Corner(f.pFar, f.pRight, f.pTop),
                               Corner(f.pFar, f.pRight, f.pBottom), Corner(f.pFar, f.pLeft, f.pBottom)};
    TVec3f c{0, 0, 0};
    for (const TVec3f& k : corners) c = Vec3fAdd(c, Vec3fScale(k, 0.25f));
    const TVec3f ray = Vec3fSub(point, c);
    const float rayLength = Vec3fLength(ray);
    // An anchor exactly at the centre gives no direction to follow.
    if (!(rayLength > 0)) return false;
    const TVector4f* planes[4] = {&f.pLeft, &f.pTop, &f.pRight, &f.pBottom};
    // Negative means that no crossing has been found yet.
    float best = -1;
    TVec3f hit{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      const TVector4f& p = *planes[i];
      const float denominator = p.x * ray.x + p.y * ray.y + p.z * ray.z;
      // The ray runs parallel to this plane and has no single crossing with it.
      if (denominator == 0) continue;
      // Solves the plane equation along c + ray * t. For plane (1, 0, 0, 10), c at the origin and
      // ray (-40, 0, 0), t is 0.25 and the crossing is at x = -10.
      const float t = -(p.x * c.x + p.y * c.y + p.z * c.z + p.w) / denominator;
      const TVec3f candidate = Vec3fAdd(c, Vec3fScale(ray, t));
      const TVec3f toHit = Vec3fSub(candidate, c);
      const float toHitLength = Vec3fLength(toHit);
      if (!(toHitLength > 0)) continue;
      const float cosine = (toHit.x * ray.x + toHit.y * ray.y + toHit.z * ray.z) / (toHitLength * rayLength);
      // The crossing lies on the ray's line, so apart from rounding the cosine is 1 ahead of the
      // centre and -1 behind it. This drops the ones behind.
      if (!(cosine > 0.0001f)) continue;
      // On equal lengths the earlier plane in the array wins.
      if (best >= 0 && !(toHitLength < best)) continue;
      best = toHitLength;
      hit = candidate;
      // Follows the order of the planes array and is overwritten whenever a nearer crossing turns
      // up.
      ScreenState = uint8_t(2 + i);
    }
    if (best < 0) {
      ScreenState = 0;
      return false;
    }
    point = hit;
  }
  float x = 0, y = 0;
  view.Project(point, x, y);
  PositionX = RoundInt(x);
  // GUI positions count down from the top: with a height of 600, a projected y of 450 becomes 150.
  PositionY = RoundInt(float(view.ViewportHeight) - y);
  return true;
}

// With AutoDestroy an item ends itself once its group has no objects left, or once it follows
// nothing. No member may be touched after the delete, hence the immediate return.
void TXGroupHUDItem::ProgressFrame(const TKRTProgressTimes& times) {
  if (AutoDestroy && ((group_ && group_->GetCountGameObjects() == 0) || (!group_ && !gameObject_))) {
    // The parent's progress pass walks its children by index, last first,
    // and so stays valid when a child leaves in its own step.
    delete this;
    return;
  }
  TKRTDummyGuiControl::ProgressFrame(times);
}

// ---------------------------------------------------------------------------
// TXGroupHUDCollection

TXGroupHUDCollection::TXGroupHUDCollection(TComponent* owner) : TKRTDummyGuiControl(owner) { Reset(); }

// Both scales at 0 turn distance scaling off for items made from these settings, until the
// collection is given other values.
void TXGroupHUDCollection::Reset() {
  static_cast<TXGroupHUDSettings&>(*this) = TXGroupHUDSettings{};
  MaxScale = MinScale = kCollectionScale;
}

// Looks at direct children only and skips items that belong to another collection.
TXGroupHUDItem* TXGroupHUDCollection::ItemByGroup(const TXGroup* group) const {
  if (!group) return nullptr;
  for (int i = GetChildCount() - 1; i >= 0; --i)
    if (auto* item = dynamic_cast<TXGroupHUDItem*>(GetChild(i));
        item && item->collection_ == this && item->group_ == group)
      return item;
  return nullptr;
}

TXGroupHUDItem* TXGroupHUDCollection::ItemByGameObject(const TKRTBaseSceneObject* object) const {
  if (!object) return nullptr;
  for (int i = GetChildCount() - 1; i >= 0; --i)
    if (auto* item = dynamic_cast<TXGroupHUDItem*>(GetChild(i));
        item && item->collection_ == this && item->gameObject_ == object)
      return item;
  return nullptr;
}

// A group has at most one item through here: asking again returns the existing one with its
// settings untouched. A new item copies the collection's settings once, so later changes to the
// collection do not reach it.
TXGroupHUDItem* TXGroupHUDCollection::AddGroup(TXGroup* group) {
  if (!group) return nullptr;
  if (TXGroupHUDItem* item = ItemByGroup(group)) return item;
  auto* item = CreateChild<TXGroupHUDItem>();
  static_cast<TXGroupHUDSettings&>(*item) = static_cast<const TXGroupHUDSettings&>(*this);
  item->Follow(this, group, nullptr);
  return item;
}

TXGroupHUDItem* TXGroupHUDCollection::AddGameObject(TKRTBaseSceneObject* object) {
  if (!object) return nullptr;
  if (TXGroupHUDItem* item = ItemByGameObject(object)) return item;
  auto* item = CreateChild<TXGroupHUDItem>();
  static_cast<TXGroupHUDSettings&>(*item) = static_cast<const TXGroupHUDSettings&>(*this);
  item->Follow(this, nullptr, object);
  return item;
}

// Deleting nullptr does nothing, so a group without an item is fine. The item's destructor
// withdraws its registration.
void TXGroupHUDCollection::DeleteGroup(const TXGroup* group) { delete ItemByGroup(group); }

void TXGroupHUDCollection::DeleteGameObject(const TKRTBaseSceneObject* object) { delete ItemByGameObject(object); }

void TXGroupHUDCollection::DeletePlayer(const TXPlayer* player) {
  // Runs from the last child down, so a deletion does not shift the children still to be visited.
  for (int i = GetChildCount() - 1; i >= 0; --i) {
    // Guards the index in case a deletion took more than one child away.
    if (i >= GetChildCount()) continue;
    auto* item = dynamic_cast<TXGroupHUDItem*>(GetChild(i));
    if (!item || item->collection_ != this) continue;
    bool his = false;
    if (item->group_) {
      his = item->group_->GetPlayer() == player;
    } else if (auto* object = dynamic_cast<TXGameObject*>(item->gameObject_)) {
      const IXGamePlayer* owner = object->GetGamePlayer();
      // A null player matches objects that have no owner, just as it matches groups without a
      // player above. An item that follows nothing is left alone.
      his = owner == (player ? static_cast<const IXGamePlayer*>(player) : nullptr);
    }
    if (his) delete item;
  }
}

// Lines are packed as range start, range end, coordinate and side, in x, y, z and w; Restrict
// unpacks them in that order. The range ends may be given in either order.
void TXGroupHUDCollection::AddRestrictLineLeft(int32_t y1, int32_t y2, int32_t x) {
  RestrictLines.push_back({float(y1), float(y2), float(x), float(hrkLeft)});
}
void TXGroupHUDCollection::AddRestrictLineTop(int32_t x1, int32_t x2, int32_t y) {
  RestrictLines.push_back({float(x1), float(x2), float(y), float(hrkTop)});
}
void TXGroupHUDCollection::AddRestrictLineRight(int32_t y1, int32_t y2, int32_t x) {
  RestrictLines.push_back({float(y1), float(y2), float(x), float(hrkRight)});
}
void TXGroupHUDCollection::AddRestrictLineBottom(int32_t x1, int32_t x2, int32_t y) {
  RestrictLines.push_back({float(x1), float(x2), float(y), float(hrkBottom)});
}

// Lines act from the last added to the first, each on the position the previous one left, so where
// they conflict the earliest added prevails. The collection's own bounds are applied after them
// and override them all.
void TXGroupHUDCollection::Restrict(TXGroupHUDItem& item) const {
  for (auto it = RestrictLines.rbegin(); it != RestrictLines.rend(); ++it) {
    const int32_t a = RoundInt(it->x), b = RoundInt(it->y), c = RoundInt(it->z);
    const float x = float(item.PositionX), y = float(item.PositionY);
    switch (RoundInt(it->w)) {
      case hrkLeft:
        if (Between(y, float(a), float(b)) && item.PositionX < c) item.PositionX = c;
        break;
      case hrkTop:
        if (Between(x, float(a), float(b)) && item.PositionY < c) item.PositionY = c;
        break;
      case hrkRight:
        // An item 120 wide at 650 reaches 770; a line at 700 moves it to 580.
        if (Between(y, float(a), float(b)) && item.PositionX + item.LogicWidth() > c)
          item.PositionX = c - item.LogicWidth();
        break;
      case hrkBottom:
        if (Between(x, float(a), float(b)) && item.PositionY + item.LogicHeight() > c)
          item.PositionY = c - item.LogicHeight();
        break;
      default:
        break;
    }
  }
  if (item.PositionX < 0)
    item.PositionX = 0;
  else if (item.PositionX + item.LogicWidth() > LogicWidth())
    item.PositionX = LogicWidth() - item.LogicWidth();
  if (item.PositionY < 0)
    item.PositionY = 0;
  else if (item.PositionY + item.LogicHeight() > LogicHeight())
    item.PositionY = LogicHeight() - item.LogicHeight();
}

// Restrict needs the fresh position, and the sort needs the fresh distances, so both follow the
// placement. Items that were not placed are not restricted.
void TXGroupHUDCollection::UpdateItems(const TXHUDView& view) {
  for (int i = GetChildCount() - 1; i >= 0; --i) {
    auto* item = dynamic_cast<TXGroupHUDItem*>(GetChild(i));
    if (!item || item->collection_ != this) continue;
    item->UpdatePlacement(view);
    if (item->ScreenState != 0) Restrict(*item);
  }
  SortByDistance();
}

void TXGroupHUDCollection::SortByDistance() {
  // The items take the places items held, farthest first; other children
  // and items without a distance keep theirs.
  const int count = GetChildCount();
  // The three lists are members so that their storage is reused from frame to frame.
  order_.assign(size_t(count), nullptr);
  std::vector<int>& slots = slots_;
  std::vector<TXGroupHUDItem*>& items = items_;
  slots.clear();
  items.clear();
  for (int i = 0; i < count; ++i) {
    TKRTBaseSceneObject* child = GetChild(i);
    order_[size_t(i)] = child;
    auto* item = dynamic_cast<TXGroupHUDItem*>(child);
    // A NaN compares false with everything and would stop the sort from moving items past it.
    if (item && item->collection_ == this && !std::isnan(item->CameraDistance)) {
      slots.push_back(i);
      items.push_back(item);
    }
  }
  // Insertion sort: stable, allocates nothing, and about one pass over
  // banners that kept their order since the last frame.
  for (size_t k = 1; k < items.size(); ++k) {
    // For children A at 10, another control, and B at 50, the slots are 0 and 2 and the items
    // become B, A. The control stays at index 1.
    TXGroupHUDItem* moving = items[k];
    size_t j = k;
    for (; j > 0 && items[j - 1]->CameraDistance < moving->CameraDistance; --j) items[j] = items[j - 1];
    items[j] = moving;
  }
  for (size_t k = 0; k < slots.size(); ++k) order_[size_t(slots[k])] = items[k];
  // Going upwards, the places below i are already right, so the wanted child sits further on and
  // moving it to i leaves them alone.
  for (int i = 0; i < count; ++i)
    if (GetChild(i) != order_[size_t(i)]) order_[size_t(i)]->MoveToIndex(i);
}

// Returns false without a scene buffer and leaves the view unfilled. Prepare comes last because it
// reads the matrices copied here.
bool TXGroupHUDCollection::ViewOf(const TRenderContextInfo& rci, TXHUDView& view) {
  const TKRTSceneBuffer* buffer = rci.Buffer;
  if (!buffer) return false;
  view.CameraPosition = buffer->CameraAbsolutePosition.xyz();
  view.ModelView = buffer->ModelViewMatrix;
  view.Projection = buffer->ProjectionMatrix;
  const TRectangle& viewport = buffer->Viewport();
  view.ViewportX = viewport.x;
  view.ViewportY = viewport.y;
  view.ViewportWidth = viewport.width;
  view.ViewportHeight = viewport.height;
  view.Prepare();
  return true;
}

void TXGroupHUDCollection::RenderContent(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) {
  TXHUDView view;
  if (ViewOf(rci, view)) {
    TKRTScene* scene = Scene();
    // Placing and sorting change visibility and child order, so they run between this hold and its
    // release, which must stay paired.
    if (scene) scene->HoldChanges();
    UpdateItems(view);
    if (scene) scene->ReleaseChanges();
  }
  // Runs even when no view was available; the items then keep their last placement.
  TKRTDummyGuiControl::RenderContent(rci, renderSelf, renderChildren);
}

}  // namespace engine
