// Coloured bands on the ground, drawn by the group data overlay
// (groupdataviewer.h).
//
// Group zones outline the area of chosen groups: one circle per group
// around its flag-bearer (else its centre), and only the outline of the
// union of the circles is drawn, as a band that fades towards both of its
// edges, solid or dashed. Player zones draw bands along polylines: a free
// list of points, or the rectangle that restricts a player's placements.
// Heights come from the overlay's ground-height callback plus an offset, or
// from the offset alone.
//
// The geometry is made once, by an emitter that either draws it or records
// it (BuildGeometry), so that what tests and the bench read is what is
// drawn.
//
// Sections: band geometry | TXGroupZoneItem, TXGroupZonesCollection |
//           TXPlayerZoneItem, TXPlayerZonesCollection
//
// Ownership: the overlay owns both collections; the collections own their
// items; items keep their group or player by reference (a group's end
// clears the item's reference; players go only after the overlay was
// cleared).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/classes/classes.h"
#include "base/files/typedlists.h"
#include "base/maths/vectortypes.h"
#include "project/players/groups.h"
#include "script/symbols/checkedref.h"

namespace engine {

class TXGroupDataViewer;
class TXPlayer;
struct TRenderContextInfo;

// ---------------------------------------------------------------------------
// Band geometry, as recorded for tests and benches.

struct TXBandVertex {
  TVec3f Point;
  TVector4f Color;
};
enum class TXBandPrimitiveKind : uint8_t { bpkStrip, bpkFan };
struct TXBandPrimitive {
  TXBandPrimitiveKind Kind = TXBandPrimitiveKind::bpkStrip;
  std::vector<TXBandVertex> Vertices;
};

// The most segments one band piece is cut into: angle steps, dash counts
// and segment lengths come from scripts, and a step near 0 must not stall
// the frame.
inline constexpr int32_t MaxBandSegments = 4096;

// ---------------------------------------------------------------------------
// TXGroupZoneItem, TXGroupZonesCollection

class TXGroupZoneItem : public TCollectionItem, public IXGroupWatcher {
 public:
  ENGINE_CLASS(TXGroupZoneItem)
  explicit TXGroupZoneItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}
  ~TXGroupZoneItem() override;

  int32_t LibMaterialIndex = 0;
  float Size = 0;  // circle radius
  TXGroup* Group() const { return group_; }
  void SetGroup(TXGroup* group);
  void GroupDestroyed(TXGroup* group) override;

 private:
  TXGroup* group_ = nullptr;  // not owned; watched
};

class TXGroupZonesCollection : public TCollection {
 public:
  ENGINE_CLASS(TXGroupZonesCollection)
  explicit TXGroupZonesCollection(TXGroupDataViewer* viewer);

  TXGroupDataViewer* Viewer() const { return viewer_; }
  bool BorderRayCastEnabled = true;       // heights from the callback plus BorderOffset
  TVec4f BorderColorInside{1, 0, 0, 0};   // at the band's two edges
  TVec4f BorderColorOutside{1, 0, 0, 1};  // on the outline itself
  float BorderSize = 0.5f;                // outline to each edge of the band
  float BorderOffset = 0;                 // added to the height
  float BorderTouchLength = 1;            // dash length along the outline
  float BorderTouchEmptyLength = 0.5f;    // gap between dashes
  bool BorderTouchEnabled = false;        // dashed instead of solid
  float BorderAngleStep = 0.2617994f;     // radians per band segment (pi / 12)

  TXGroupZoneItem* GetItem(int32_t index) const;
  // The group's zone (searched from the last to the first) or a new one;
  // either way it takes the overlay's current material index and size.
  TXGroupZoneItem* ZoneForGroup(TXGroup* group);
  TXGroupZoneItem* FindByGroup(const TXGroup* group) const;
  // Deletes the group's zone (the last one of it); nothing when none.
  void DeleteGroup(const TXGroup* group);

  // Rebuilds the circles (centre x, centre z, radius) from the zones, from
  // the last to the first, and the outline arcs of their union, two
  // entries each: the circle, then (start angle, end angle, 0). A zone
  // without a group or with a radius of 0 or less takes no part.
  void RebuildOutline();
  const std::vector<TVec3f>& Circles() const { return circles_; }
  const std::vector<TVec3f>& Arcs() const { return arcs_; }
  // The outline rebuilt and the bands recorded as they would be drawn.
  void BuildGeometry(std::vector<TXBandPrimitive>& out);
  // Draws the bands (nothing when the context ignores materials).
  void Render(TRenderContextInfo& ctx);

 private:
  TXGroupDataViewer* viewer_;  // the owner; not owned
  std::vector<TVec3f> circles_, arcs_;
};

// ---------------------------------------------------------------------------
// TXPlayerZoneItem, TXPlayerZonesCollection

class TXPlayerZoneItem : public TCollectionItem {
 public:
  ENGINE_CLASS(TXPlayerZoneItem)
  explicit TXPlayerZoneItem(TCollection* collection = nullptr) : TCollectionItem(collection) {}

  // The zone's player: none for a free zone, and none once the player is
  // freed (the collection then drops the zone).
  TXPlayer* Player() const;
  void SetPlayer(TXPlayer* player);
  // Made for a player that has been freed since.
  bool PlayerGone() const;
  TVec4f ColorIn{1, 0, 0, 0};
  TVec4f ColorOut{1, 0, 0, 1};
  TAffineVectorList Points;  // the polyline
  float SizeScale = 1;

 private:
  TXCheckedRef<TXPlayer> player_;  // by script handle, never a freed player
};

class TXPlayerZonesCollection : public TCollection {
 public:
  ENGINE_CLASS(TXPlayerZonesCollection)
  explicit TXPlayerZonesCollection(TXGroupDataViewer* viewer);

  TXGroupDataViewer* Viewer() const { return viewer_; }
  bool RayCastEnabled = true;  // heights from the callback plus Offset
  float Size = 0.5f;           // half-width of a band
  float Offset = 0;            // added to the height
  float Step = 1;              // length of a band segment

  TXPlayerZoneItem* GetItem(int32_t index) const;
  // The player's zone (from the last to the first) or a new one with it.
  TXPlayerZoneItem* ZoneForPlayer(TXPlayer* player);
  // A new zone without player; its index is what scripts use.
  TXPlayerZoneItem* AddFreeZone();
  // Removes the zones whose player has been freed.
  void DropGone();
  TXPlayerZoneItem* FindByPlayer(const TXPlayer* player) const;
  // Every zone of a player (from the last to the first) takes the
  // rectangle of its player's stretch groups: L, (R.x, 0, L.z), R,
  // (L.x, 0, R.z), L.
  void BuildRestrictZones();

  // The bands recorded as they would be drawn (the overlay's frustum
  // planes decide which segments are).
  void BuildGeometry(std::vector<TXBandPrimitive>& out);
  // Draws the bands (nothing when the context ignores materials, in the
  // printing state or without zones).
  void Render(TRenderContextInfo& ctx);

 private:
  TXGroupDataViewer* viewer_;  // the owner; not owned
};

}  // namespace engine
