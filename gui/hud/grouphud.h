// Banners pinned to things of the world: a TXGroupHUDCollection holds one
// TXGroupHUDItem per group or game object it follows; GUI scripts put the
// images and texts under each item. Every frame, before drawing, each item
// moves to the screen point of its anchor, fades in and scales with the
// camera distance, stays at a view border when its anchor is off screen,
// is pushed off the collection's restrict lines and kept inside the
// collection; the items are drawn farthest first.
//
// Items hold their group or game object by reference and hear of its
// destruction (IXGroupWatcher, the component free notification): the item
// then follows nothing and hides; with AutoDestroy it frees itself at its
// next frame step.
//
// Sections: TXGroupHUDSettings | TXHUDView | TXGroupHUDItem |
//           TXGroupHUDCollection
#pragma once

#include <cstdint>
#include <vector>

#include "base/maths/vectortypes.h"
#include "project/players/groups.h"
#include "scene/gui/guicontrols.h"

namespace engine {

class TXPlayer;

// ---------------------------------------------------------------------------
// TXGroupHUDSettings

// What the collection hands each new item and what each item keeps of its
// own. The defaults are the items'; the collection's scales start at 0 (its
// items keep scale 1 until a script sets both scales).
struct TXGroupHUDSettings {
  bool AlwaysShow = true;       // at the view border when off screen; shown beyond the far plane
  float MidDistance = 10;       // fully opaque from here on
  float MinDistance = 1;        // hidden nearer than this
  float TerrainOffset = 1;      // added to the anchor's height
  float MaxDistance = 100;      // hidden farther than this
  float MinScaleDistance = 10;  // MaxScale at this distance
  float MaxScaleDistance = 30;  // MinScale at this distance
  bool AutoDestroy = true;      // the item goes when its group is empty or it follows nothing
  float MaxScale = 1, MinScale = 1;
};

// ---------------------------------------------------------------------------
// TXHUDView

// The camera an update sees: its position, the view frustum (left, top,
// right, bottom, near, far; normals inward) and the matrices and viewport
// (window pixels, y from the bottom) that project a point to the screen.
struct TXHUDView {
  TVec3f CameraPosition{0, 0, 0};
  TFrustumPlanes Frustum{};
  TMat4f ModelView = IdentityMat4f, Projection = IdentityMat4f;
  int32_t ViewportX = 0, ViewportY = 0, ViewportWidth = 0, ViewportHeight = 0;
  // From the matrices: Frustum and the product used by Project.
  void Prepare();
  // Window x and y (y from the bottom) of a world point; False behind the
  // eye (w not above 0).
  bool Project(const TVec3f& point, float& x, float& y) const;

 private:
  TMat4f combined_ = IdentityMat4f;
};

class TXGroupHUDCollection;

// ---------------------------------------------------------------------------
// TXGroupHUDItem

class TXGroupHUDItem : public TKRTDummyGuiControl, public TXGroupHUDSettings, public IXGroupWatcher {
 public:
  ENGINE_SCENE_OBJECT(TXGroupHUDItem)
  explicit TXGroupHUDItem(TComponent* owner = nullptr);
  ~TXGroupHUDItem() override;

  TXGroup* Group() const { return group_; }
  TKRTBaseSceneObject* GameObject() const { return gameObject_; }
  // 0 hidden, 1 on screen, 2 to 5 held at the left, top, right or bottom
  // border of the view.
  uint8_t ScreenState = 0;
  bool Enabled = true;       // a disabled item stays hidden
  float CameraDistance = 0;  // the last computed one
  // The collection that made it; nullptr for an item made otherwise.
  TXGroupHUDCollection* Collection() const { return collection_; }

  // The item defaults and Enabled back.
  void Reset();
  // The world point the item follows (see the .cpp).
  TVec3f AnchorPoint() const;
  // One frame's placement: ScreenState, CameraDistance, blend, scale,
  // PositionX/Y and visibility.
  void UpdatePlacement(const TXHUDView& view);
  // With AutoDestroy, an item whose group has no members or that follows
  // nothing frees itself and the step ends; otherwise the base step.
  void ProgressFrame(const TKRTProgressTimes& times) override;

  // The group or game object going away leaves the item hidden, following
  // nothing.
  void GroupDestroyed(TXGroup* group) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TXGroupHUDCollection;
  // The placement; False when the item stays hidden.
  bool Place(const TXHUDView& view);
  void Follow(TXGroupHUDCollection* collection, TXGroup* group, TKRTBaseSceneObject* object);
  TXGroup* group_ = nullptr;                    // not owned; watched
  TKRTBaseSceneObject* gameObject_ = nullptr;   // not owned; free-notified
  TXGroupHUDCollection* collection_ = nullptr;  // the parent that made it
};

// ---------------------------------------------------------------------------
// TXGroupHUDCollection

// The kinds of restrict line.
enum TXHUDRestrictKind : int32_t { hrkLeft, hrkTop, hrkRight, hrkBottom };

class TXGroupHUDCollection : public TKRTDummyGuiControl, public TXGroupHUDSettings {
 public:
  ENGINE_SCENE_OBJECT(TXGroupHUDCollection)
  explicit TXGroupHUDCollection(TComponent* owner = nullptr);

  // (a, b, c, kind): left and right lines (y1, y2, x), top and bottom lines
  // (x1, x2, y).
  std::vector<TVector4f> RestrictLines;

  // The item of the group (or object), made with the collection's settings
  // when there is none; nullptr for nullptr.
  TXGroupHUDItem* AddGroup(TXGroup* group);
  TXGroupHUDItem* AddGameObject(TKRTBaseSceneObject* object);
  // Among the collection's own items, from the last child down.
  TXGroupHUDItem* ItemByGroup(const TXGroup* group) const;
  TXGroupHUDItem* ItemByGameObject(const TKRTBaseSceneObject* object) const;
  void DeleteGroup(const TXGroup* group);
  void DeleteGameObject(const TKRTBaseSceneObject* object);
  // Every item whose group or game object belongs to the player.
  void DeletePlayer(const TXPlayer* player);
  void Clear() { FreeChildren(); }
  // The collection defaults back (the restrict lines stay).
  void Reset();

  void ClearRestrictLines() { RestrictLines.clear(); }
  void AddRestrictLineLeft(int32_t y1, int32_t y2, int32_t x);
  void AddRestrictLineTop(int32_t x1, int32_t x2, int32_t y);
  void AddRestrictLineRight(int32_t y1, int32_t y2, int32_t x);
  void AddRestrictLineBottom(int32_t x1, int32_t x2, int32_t y);

  // One frame: every item placed (from the last child down), the restrict
  // lines and the collection's bounds applied to those shown, the items
  // sorted farthest first.
  void UpdateItems(const TXHUDView& view);
  // The restrict lines (last first) and the clamp into the collection.
  void Restrict(TXGroupHUDItem& item) const;
  // The view of the render context's buffer; False without a buffer.
  static bool ViewOf(const TRenderContextInfo& rci, TXHUDView& view);
  void RenderContent(TRenderContextInfo& rci, bool renderSelf, bool renderChildren) override;

 private:
  void SortByDistance();
  // Scratch of SortByDistance, kept so that a frame allocates nothing.
  std::vector<TKRTBaseSceneObject*> order_;
  std::vector<int> slots_;
  std::vector<TXGroupHUDItem*> items_;
};

}  // namespace engine
