// The group data overlay: markers on the ground under the game objects of
// chosen groups, the players' selection displays and the zone bands
// (zonebands.h).
//
// A marker is a textured quad of a library material under every member of
// its group, optionally blinking or fading for a number of cycles. Scripts
// add and delete requested markers; at each render the overlay keeps an
// active copy of every requested marker and times it, so that a marker
// whose request is deleted still finishes its blinking or fading. Fixed
// markers are drawn and timed as they are.
//
// A selection display belongs to one key (a player): it marks the groups
// listed in it, and, fading with the camera's distance, the player's other
// groups.
//
// The render tree makes the one overlay as a child of the shadow map; the
// project gives it the brush materials and its ground-height query
// (IXGroupDataViewerLink) and clears it on mode changes and map loads.
//
// Sections: TXGroupDataViewerItem, TXGroupDataViewerCollection |
//           TXGroupSelectionViewer | TXGroupDataViewer
//
// Ownership: the viewer owns its three marker collections, both zone
// collections and its selection displays; markers and displays keep groups
// and players by reference. A group's end clears the references to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"
#include "gui/overlays/zonebands.h"
#include "project/players/groups.h"
#include "project/roles/projectlinks.h"
#include "scene/tree/sceneobject.h"
#include "script/symbols/checkedref.h"

namespace engine {

class TKRTLibMaterial;
class TXGameObject;
class TXGroupDataViewer;
class TXMaterialLibraryInterface;
class TXPlayer;

// (var height; x, z): the ground height at a world point.
using TRayCastFunction = std::function<void(float& height, float x, float z)>;

// ---------------------------------------------------------------------------
// TXGroupDataViewerItem, TXGroupDataViewerCollection

class TXGroupDataViewerItem : public TCollectionItem, public IXGroupWatcher {
 public:
  ENGINE_CLASS(TXGroupDataViewerItem)
  explicit TXGroupDataViewerItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}
  ~TXGroupDataViewerItem() override;

  TXGroup* Group() const { return group_; }
  void SetGroup(TXGroup* group);
  int32_t LibMaterialIndex = -1;  // in the viewer's MaterialLibrary
  bool Blinked = false;
  int32_t BlinkingCount = 3;
  float BlinkingFreq = 1;     // blinks per second
  bool BlinkingHold = false;  // kept and copied; the overlay does not read it
  bool Fade = false;
  int32_t FadeCount = 3;
  float FadeFreq = 1;     // fade cycles per second
  bool FadeHold = false;  // kept and copied; the overlay does not read it
  float Time = 0;         // seconds since the marker started
  float Size = 1;         // quad edge; 0 or less: from the object's class

  // All twelve fields of another marker.
  void Assign(const TPersistent* source) override;
  void GroupDestroyed(TXGroup* group) override;

  // An animation it has is over: the blinks or the fade cycles are done.
  bool AnimationOver() const;
  // Drawn now: while a blink shows it, else while its fade runs; always
  // without either.
  bool Shown() const;
  // The fade's alpha: 2f below f = 0.5, else 2 - 2f, f the fraction of
  // Time x FadeFreq.
  float FadeAlpha() const;

 private:
  TXGroup* group_ = nullptr;  // not owned; watched
};

class TXGroupDataViewerCollection : public TCollection {
 public:
  ENGINE_CLASS(TXGroupDataViewerCollection)
  explicit TXGroupDataViewerCollection(TXGroupDataViewer* viewer);

  TXGroupDataViewer* Viewer() const { return viewer_; }
  // A new marker with the viewer's current values (holds and Time keep the
  // defaults); the caller sets its group.
  TXGroupDataViewerItem* Add();
  // nullptr outside the range.
  TXGroupDataViewerItem* GetItem(int32_t index) const;
  // The first marker of the group.
  int32_t IndexOfGroup(const TXGroup* group) const;
  TXGroupDataViewerItem* FindByGroup(const TXGroup* group) const;
  void DeleteGroup(const TXGroup* group);

 private:
  TXGroupDataViewer* viewer_;  // the owner; not owned
};

// ---------------------------------------------------------------------------
// TXGroupSelectionViewer

class TXGroupSelectionViewer : public TObject, public IXGroupWatcher {
 public:
  ENGINE_CLASS(TXGroupSelectionViewer)
  // Takes the viewer's current values.
  TXGroupSelectionViewer(TXGroupDataViewer* viewer, TXPlayer* key);
  ~TXGroupSelectionViewer() override;
  TXGroupSelectionViewer(const TXGroupSelectionViewer&) = delete;
  TXGroupSelectionViewer& operator=(const TXGroupSelectionViewer&) = delete;

  const std::vector<TXGroup*>& Groups() const { return groups_; }  // not owned
  // None once the player is freed (the viewer then drops the display).
  TXPlayer* Key() const;
  TXGroupDataViewer* Viewer() const { return viewer_; }
  bool Enabled = true;
  int32_t LibMaterialIndex = 0;
  float Size = 0, MinDistance = 0, MidDistance = 0, MaxDistance = 0;
  bool AutoDestroy = false;

  // A group that is not nullptr, not listed yet and has a member is
  // appended.
  void AddGroup(TXGroup* group);
  void RemoveGroup(TXGroup* group);
  int32_t IndexOfGroup(const TXGroup* group) const;
  void Clear();
  // The viewer's current material index, size, distances and AutoDestroy.
  void ApplyProperties();
  // Distance fading applies: 0 <= Min <= Mid < Max.
  bool DistanceFading() const;
  // Whether a group at distance is drawn, and its alpha factor: a listed
  // group always at 1; an unlisted one only with distance fading, within
  // Min..Max, fading in below Mid.
  bool GroupAlpha(bool listed, float distance, float& factor) const;

  void GroupDestroyed(TXGroup* group) override;

 private:
  std::vector<TXGroup*> groups_;
  TXCheckedRef<TXPlayer> key_;  // by script handle, never a freed player
  TXGroupDataViewer* viewer_;   // the owner; not owned
};

// ---------------------------------------------------------------------------
// TXGroupDataViewer

// A group the selection display draws now, with its alpha factor.
struct TXSelectionDraw {
  TXGroup* Group = nullptr;
  float AlphaFactor = 1;
};

// One marker vertex as the overlay draws it.
struct TXMarkerVertex {
  TVec3f Point;
  float S, T;
};

class TXGroupDataViewer : public TKRTBaseSceneObject, public IXGroupDataViewerLink {
 public:
  ENGINE_SCENE_OBJECT(TXGroupDataViewer)
  explicit TXGroupDataViewer(TComponent* owner = nullptr);
  ~TXGroupDataViewer() override;
  // The library going away leaves the overlay without one.
  void Notification(TComponent* component, TOperation operation) override;

  // Requested markers (what scripts add and delete) and fixed ones.
  TXGroupDataViewerCollection& GroupDataViewerCollection() const { return *requested_; }
  TXGroupDataViewerCollection& GroupDataViewerCollectionRenderFix() const { return *fixed_; }
  // The active copies of the requested markers.
  TXGroupDataViewerCollection& ActiveCollection() const { return *active_; }
  TXGroupZonesCollection& GroupZonesCollection() const { return *groupZones_; }
  TXPlayerZonesCollection& PlayerZonesCollection() const { return *playerZones_; }
  TXMaterialLibraryInterface* MaterialLibrary() const { return library_; }
  void SetMaterialLibrary(TXMaterialLibraryInterface* library) override;
  TRayCastFunction RayCast;  // none: the ground lies at 0
  // The callback's answer, 0 without one.
  float GroundHeight(float x, float z) const;

  // Given to new markers, group zones and selection displays.
  int32_t CurrentLibMaterialIndex = 0;
  bool CurrentBlinked = false;
  int32_t CurrentBlinkingCount = 0;
  float CurrentBlinkingFreq = 0;
  bool CurrentFade = false;
  int32_t CurrentFadeCount = 0;
  float CurrentFadeFreq = 0;
  float CurrentSize = 0;
  float CurrentMinDistance = 0, CurrentMidDistance = 0, CurrentMaxDistance = 0;
  bool CurrentAutoDestroy = false;
  TXGroupSelectionViewer* CurrentSelectionViewer() const { return currentSelection_; }

  // --- Selection displays
  // The display of the key (searched from the last to the first), made
  // when there is none; it becomes the current one. nullptr for nullptr.
  TXGroupSelectionViewer* SelectionFor(TXPlayer* key);
  const std::vector<std::unique_ptr<TXGroupSelectionViewer>>& Selections() const { return selections_; }
  // Frees every display.
  void ClearSelections();
  // Frees the displays whose player has been freed.
  void DropGoneSelections();
  // The five collections emptied and every display freed.
  void ClearAll() override;

  // --- One render, in steps (tests and benches call them alone)
  // Retires active markers whose request is gone (at once when they
  // neither blink nor fade, else once an animation is over) and takes
  // every request over into its active copy.
  void UpdateActiveMarkers();
  // The view planes of the render (left, top, right, bottom, near, far).
  const TFrustumPlanes& FrustumPlanes() const { return frustum_; }
  void SetFrustumPlanes(const TFrustumPlanes& planes) { frustum_ = planes; }
  // The edge of a member's quad: size when above 0 or when the class's
  // selection marker is not enabled, else twice its size times the
  // object's x scale.
  static float MemberQuadSize(TXGameObject& object, float size);
  // The quads of the group's members inside the view planes, four
  // vertices each, appended.
  void CollectQuads(const TXGroup& group, float size, std::vector<TXMarkerVertex>& out) const;
  // The groups the display draws now, seen from the camera (listed groups
  // of no use leave the list with AutoDestroy); the result lives until the
  // next call.
  const std::vector<TXSelectionDraw>& PrepareSelection(TXGroupSelectionViewer& display, const TVec3f& camera);
  // The library material at index; nullptr without a library or outside
  // its materials.
  TKRTLibMaterial* MaterialAt(int32_t index) const;
  // A material's front diffuse colour (that of its linked library material
  // when it has one).
  static TVector4f MaterialColor(TKRTLibMaterial& material);

  // IXGroupDataViewerLink
  void SetGroundHeight(TXGroundHeightEvent height) override;

  void ProgressFrame(const TKRTProgressTimes& times) override;
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  bool HasBlending() const override { return true; }

 private:
  friend class TXGroupSelectionViewer;
  void DrawMarkers(TRenderContextInfo& ctx, TXGroupDataViewerCollection& markers);
  void DrawSelection(TRenderContextInfo& ctx, TXGroupSelectionViewer& display);
  // The group's quads in the bound material, once per material pass; with
  // a colour, drawn in it (blended when blend is set).
  void DrawQuads(TRenderContextInfo& ctx, TKRTLibMaterial& material, const TXGroup& group, float size,
                 const TVector4f* color, bool blend);
  void SelectionGone(TXGroupSelectionViewer* display);

  std::unique_ptr<TXGroupDataViewerCollection> requested_, fixed_, active_;
  std::unique_ptr<TXGroupZonesCollection> groupZones_;
  std::unique_ptr<TXPlayerZonesCollection> playerZones_;
  std::vector<std::unique_ptr<TXGroupSelectionViewer>> selections_;  // owned
  TXGroupSelectionViewer* currentSelection_ = nullptr;               // one of selections_
  TXMaterialLibraryInterface* library_ = nullptr;                    // the resource's; not owned
  TFrustumPlanes frustum_{};
  std::vector<TXSelectionDraw> selectionScratch_;  // kept between renders
};

}  // namespace engine
