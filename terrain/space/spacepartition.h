// The space partition: the scene object under which every world object of a
// map lives. It cuts the map's ground plane into a regular grid of sectors
// and wraps each child in a TXSpaceChild that knows the sectors the child's
// footprint covers. The grid answers the neighbour and picking queries,
// keeps the registry of per-map unique object ids and the end-of-frame
// destroy list, and runs collision detection between world objects each
// time one is re-sectored.
//
// Each frame it progresses only the objects of the sectors the last render
// found visible, and its render passes walk only those sectors, handing
// every visible object to a render pool chosen by its distance from the
// camera; the pools then draw their objects in batches (one material or
// shader bind per pool item). The same walk serves the normal pass, the
// shadow map's depth pass, the horizon pass and the water reflection.
//
// Sections:
//   enumerations, events, IXDecalObject, frame statistics
//   TXSpaceSector     one grid cell and the wrappers registered in it
//   TXSectorLinks     the order a wrapper entered its sectors
//   TXSpaceChild      the wrapper of one child: covered sectors, collision
//                     settings and contacts, flags, its 46-byte record
//   TXSpacePartition  geometry, children, queries (with their block store
//                     of footprints), unique ids, destroy list, progress,
//                     render passes and pools
//
// The grid is centred on the origin. Its first ground axis is the vector
// component AxisX (from DirAxis, x by default), its second AxisZ (from
// UpAxis, z by default); queries call the second coordinate y.
//
// Ownership: the partition owns its sectors and its wrappers (one per scene
// child, in child order). Sectors and wrappers only point at each other;
// a wrapper and its object point at each other through the object's
// SpaceLink. Game objects, players and collision inertia are reached
// through the roles of objects/world/worldobject.h. The partition owns and frees
// its children; whoever else keeps a pointer to a child is told by the
// child's destructor (terrain/space/childkeepers.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/files/gametypes.h"
#include "base/files/persistent.h"
#include "base/files/typedlists.h"
#include "base/ground/groundgeometry.h"
#include "objects/world/worldobject.h"
#include "render/renderpools.h"
#include "scene/tree/sceneobject.h"
#include "terrain/space/worldviews.h"

namespace engine {

class IXCollisionInertia;
class TKRTCollectionItem;
class IXPlayerLink;
class TXShaderPoolItem;
class TXShadowMap;
struct TXShadowPause;
class TXSpaceChild;
class TXSpacePartition;
class TStream;

// ---------------------------------------------------------------------------
// Enumerations and events

enum class TXSpacePartitionProgressMode : uint8_t { sppmNone, sppmFullList, sppmVisibledList };
enum class TXSpacePartitionRenderMode : uint8_t {
  sprmNoVisibilityCulling,
  sprmVisibilityCulling,
  sprmObjectBasedVisibilityCulling
};
// Vector components 0, 1, 2.
enum class TXSpacePartitionAxis : uint8_t { spaX, spaY, spaZ };
ENGINE_ENUM_NAMES(TXSpacePartitionProgressMode, 3, "sppmNone", "sppmFullList", "sppmVisibledList")
ENGINE_ENUM_NAMES(TXSpacePartitionRenderMode, 3, "sprmNoVisibilityCulling", "sprmVisibilityCulling",
                  "sprmObjectBasedVisibilityCulling")
ENGINE_ENUM_NAMES(TXSpacePartitionAxis, 3, "spaX", "spaY", "spaZ")

// A range of sector columns (X) and rows (Y), both ends included.
struct TXSectorRect {
  int32_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  bool operator==(const TXSectorRect&) const = default;
  bool Contains(int32_t column, int32_t row) const {
    return MinX <= column && column <= MaxX && MinY <= row && row <= MaxY;
  }
};
// What a render pass saw: both sector ranges and each sector's flags. A
// pass drawn for another view (a top view of the whole map) saves it first
// and restores it after, so that the next step progresses what the
// player's view saw and not the whole map. The flags' storage is reused
// from one save to the next.
struct TXSpaceVisibility {
  TXSectorRect Visible{}, Horizon{};
  std::vector<uint8_t> Flags;
};
// The rectangle of a wrapper registered in no sector.
inline constexpr TXSectorRect EmptySectorRect{1, 1, -1, -1};

// A wrapper entered or left a sector that somebody watches (NotifyCount
// above 0); the rectangle is the one from before the change.
using TXSpaceChange =
    std::function<void(TXSpaceChild* child, int32_t oldMinX, int32_t oldMinY, int32_t oldMaxX, int32_t oldMaxY)>;
// The render events' signature (the scene's direct-render event).
using TXSpaceRenderEvent = std::function<void(TObject* sender, TRenderContextInfo& ctx)>;

// An object whose bounding box changes without the object announcing a
// change (a box that follows a level shared by many objects, say). The
// queries work out its footprint afresh every time instead of taking the
// one noted when it last changed.
class IXUnannouncedExtents {
 public:
  virtual ~IXUnannouncedExtents() = default;
};

// A decal as the decal query sees it.
class IXDecalObject {
 public:
  virtual ~IXDecalObject() = default;
  // The library material of the current season.
  virtual std::string SeasonMaterialName() const = 0;
};

// What the partitions drew since the render tree last started a frame; the
// water-cell count tells the passes that the water's textures want
// updating.
struct TXSpaceFrameStatistics {
  int32_t Frame = 0;        // frames started; only grows
  int32_t WaterCells = 0;   // water cells drawn (raised by the water cells)
  int32_t PoolItems = 0;    // pool items drawn
  int32_t PoolObjects = 0;  // objects in them
  void StartFrame() {
    ++Frame;
    WaterCells = PoolItems = PoolObjects = 0;
  }
};
TXSpaceFrameStatistics& SpaceFrameStatistics();

// Registers TXSpacePartition by its class name, under which the render tree
// makes it.
void RegisterSpacePartitionClass();

// ---------------------------------------------------------------------------
// TXSpaceSector: one grid cell and the wrappers in it (not owned), in the
// order they came in. The list itself lives in the partition's list pool
// (one array shared by every sector): a sector keeps only where its span
// starts, its count and its span's size. A sector is an 8-byte cell: it
// keeps no pointer to its partition (the partition is found from the
// sector's address, see SpacePartition), its watcher count lives in the
// partition (the sector only marks that it has watchers), its collision
// count is read from its list when asked, and the render passes' stamps
// are the partition's (StampSector).

class TXSpaceSector {
  uint32_t start_ = 0;  // the first slot of its span in the list pool
  uint32_t count_ : 23 = 0;
  uint32_t spanClass_ : 6 = 0;  // 0: no span; n: a span of SpanSize(n) slots
  uint32_t watched_ : 1 = 0;    // NotifyCount above 0

 public:
  // What the last render pass that handled the sector found.
  bool Visible : 1 = false;
  bool VisibleFull : 1 = false;

  // The walkers' room. Sectors keep none of their own: the list pool keeps
  // free room at its end, at least WalkerRoom x 128 slots and an eighth of
  // what it holds, topped up whenever something is placed and before every
  // progress step. A walker entering a sector whose span is full moves the
  // list to a span of the next size, from the spans other sectors gave back
  // or from that room, so walking does not allocate while the room lasts.
  static constexpr int32_t WalkerRoom = 8;
  // The most wrappers one sector holds.
  static constexpr int32_t MaxCount = (int32_t(1) << 23) - 1;
  // The slots of a span of the class: 1, 2, 3, 4, 6, 8, 12, 16, 24, ...
  // (two sizes to each power of two, so that a list leaves less of its
  // span empty); 0 for class 0, no span.
  static constexpr size_t SpanSize(uint32_t spanClass) {
    if (spanClass <= 2) return spanClass;
    return spanClass % 2 ? size_t(3) << ((spanClass - 3) / 2) : size_t(1) << (spanClass / 2);
  }
  TXSpaceSector() = default;
  TXSpaceSector(const TXSpaceSector&) = delete;
  TXSpaceSector& operator=(const TXSpaceSector&) = delete;

  // The partition whose grid holds the sector: looked up from the sector's
  // address among the grids of the partitions alive (the last one found is
  // kept at hand, so a walk through one grid looks up nothing). The
  // partition's own walks read their sectors directly.
  TXSpacePartition* SpacePartition() const;
  // Its column and row, from its place in the partition's grid.
  int32_t IndexXSectorArray() const;
  int32_t IndexYSectorArray() const;
  int32_t Count() const { return int32_t(count_); }
  // The wrappers its span holds before the list moves to a larger one.
  int32_t Capacity() const { return int32_t(SpanSize(spanClass_)); }
  TXSpaceChild* Child(int32_t index) const;
  // -1 when the wrapper is not in the sector.
  int32_t IndexOf(const TXSpaceChild* child) const;

  // Wrappers in the sector with collision detection on (counted in the
  // list).
  int32_t CollisionCount() const;
  bool CollisionDetection() const { return CollisionCount() > 0; }
  // Watchers of the sector; negative values are ignored.
  int32_t NotifyCount() const;
  void SetNotifyCount(int32_t value);
  bool Watched() const { return watched_; }

  // Centre and bounds on the two ground axes; a rectangle is (minX, minY,
  // maxX, maxY). Worked out from the grid when asked: a sector carries
  // only what the grid cannot tell.
  float PositionX() const;
  float PositionY() const;
  float MinX() const { return GetBounds().x; }
  float MinY() const { return GetBounds().y; }
  float MaxX() const { return GetBounds().z; }
  float MaxY() const { return GetBounds().w; }
  TVector4f GetBounds() const;
  // The bounds, with the map's outer sectors reaching out over the terrain
  // borders while the horizon shows them.
  TVector4f GetExtendedBounds() const;

  // Removes the wrapper (its collision count with it), keeping the order
  // of the others; the wrapper's own links are its business. A sector
  // left empty gives its span back to the pool.
  void RemoveChild(TXSpaceChild* child);
  // Empties the list; the span stays the sector's.
  void Clear() { count_ = 0; }
  // Appends the wrappers in list order.
  void CollectChildren(TPersistentObjectList& list) const;
  // The same, skipping wrappers without collision detection when
  // onlyColliding, and with onlyGameObjects everything but game objects
  // (of player, when given).
  void CollectChildrenFiltered(TPersistentObjectList& list, bool onlyColliding, const IXPlayerLink* player,
                               bool onlyGameObjects) const;

 private:
  friend class TXSpacePartition;
  friend class TXSpaceChild;
  // The list operations, with the partition at hand. Add appends a
  // wrapper, moving the list to a larger span when its own is full.
  void Add(TXSpacePartition& p, TXSpaceChild* child);
  void Delete(TXSpacePartition& p, int32_t index);
  void Remove(TXSpacePartition& p, TXSpaceChild* child);
  int32_t IndexIn(const TXSpacePartition& p, const TXSpaceChild* child) const;
  // Row * columns + column.
  int32_t GridIndex() const;
};

// Sectors a pass picked (not owned); the storage stays from one pass to
// the next.
class TXSectorList {
 public:
  int32_t Count() const { return int32_t(items_.size()); }
  TXSpaceSector* operator[](int32_t index) const { return items_[size_t(index)]; }
  void Add(TXSpaceSector* sector) { items_.push_back(sector); }
  void Clear() { items_.clear(); }

 private:
  std::vector<TXSpaceSector*> items_;
};

// ---------------------------------------------------------------------------
// TXSectorLinks: the order in which a wrapper entered its sectors. The
// sectors it holds are always those of its sector rectangle, so the links
// keep only the order: up to InPlace sectors as their places in the
// rectangle (row by row, four bits each) within the links themselves, more
// as grid indices on the heap (kept once grown, so that a large wrapper
// that walks does not allocate again).

class TXSectorLinks {
 public:
  static constexpr int32_t InPlace = 15;
  TXSectorLinks() = default;
  ~TXSectorLinks() {
    if (OnHeap()) delete[] Heap();
  }
  TXSectorLinks(const TXSectorLinks&) = delete;
  TXSectorLinks& operator=(const TXSectorLinks&) = delete;

  // The grid index of the sector entered index-th, of a wrapper with the
  // sector rectangle rect in a grid of the columns.
  int32_t At(int32_t index, const TXSectorRect& rect, int32_t columns) const {
    if (OnHeap()) return Heap()[1 + index];
    const int32_t place = int32_t(bits_ >> (4 + 4 * index)) & 15;
    const int32_t width = rect.MaxX - rect.MinX + 1;
    return (rect.MinY + place / width) * columns + rect.MinX + place % width;
  }
  // The order, as count grid indices, every one of them in rect.
  void Set(const int32_t* sectors, int32_t count, const TXSectorRect& rect, int32_t columns);
  // Heap taken beyond the links themselves.
  size_t HeapBytes() const { return OnHeap() ? size_t(Heap()[0] + 1) * sizeof(int32_t) : 0; }

 private:
  // 0: nothing set yet; bit 0 set: the places in bits 4 on; otherwise the
  // heap block (its capacity, then the grid indices).
  uint64_t bits_ = 0;
  bool OnHeap() const { return bits_ != 0 && (bits_ & 1) == 0; }
  int32_t* Heap() const { return reinterpret_cast<int32_t*>(uintptr_t(bits_)); }
};

// ---------------------------------------------------------------------------
// TXSpaceChild

class TXSpaceChild : public TObject, public IXSpaceSlot {
  // The fields every query and collision step reads come first, on one
  // cache line: a query meets a wrapper's footprint without reaching its
  // object.
  TVector4f footprint_{};        // the query footprint as of the last change, see NoteFootprint
  TKRTBaseSceneObject* object_;  // the wrapped child; not owned
  int32_t queryStamp_ = 0;
  int32_t collisionStamp_ = 0;
  bool collisionDetection_ = false;
  uint8_t flags_ = 0;
  // The object has children, or its box changes unannounced: the queries
  // work its footprint out afresh.
  bool footprintUnsteady_ = false;
  // A game object (the ray queries' only candidates).
  bool classWorld_ = false;
  // Of a game object, as of the last change: the ground rectangle (x, z)
  // and the heights beyond which a ray cannot meet its pick box or pick
  // sphere, and a ball (centre, radius) around both.
  TVector4f pickReach_{};
  float pickLow_ = 0, pickHigh_ = 0;
  TVector4f pickBall_{};
  // Of a game object, as of the last change: its sector box where it
  // stood (what the segment query tests).
  TAxisBox filedBox_{};
  TXSectorRect rect_;

 public:
  ENGINE_CLASS(TXSpaceChild)
  // Size of the stream record.
  static constexpr int32_t RecordSize = 46;

  // Hooks itself to the object's change events and files it into its
  // sectors.
  TXSpaceChild(TXSpacePartition* partition, TKRTBaseSceneObject* object);
  // OnDestroy, then out of every sector, the object's hooks removed, every
  // collision ended (the pairs hear of it), out of the never-culled list.
  ~TXSpaceChild() override;
  TXSpaceChild(const TXSpaceChild&) = delete;
  TXSpaceChild& operator=(const TXSpaceChild&) = delete;

  TXSpacePartition* SpacePartition() const { return partition_; }
  TKRTBaseSceneObject* Child() const { return object_; }
  // Whether the object's class is a game object's (IXWorldObject).
  bool WorldClass() const { return classWorld_; }
  // The wrapper of an object of a partition; nullptr for others.
  static TXSpaceChild* Of(const TKRTBaseSceneObject* object);

  // --- Sectors
  const TXSectorRect& IndexRect() const { return rect_; }
  int32_t MinIndexX() const { return rect_.MinX; }
  int32_t MinIndexY() const { return rect_.MinY; }
  int32_t MaxIndexX() const { return rect_.MaxX; }
  int32_t MaxIndexY() const { return rect_.MaxY; }
  // The sectors of its rectangle, every one of them held.
  int32_t SectorCount() const {
    return rect_.MinX > rect_.MaxX ? 0 : (rect_.MaxX - rect_.MinX + 1) * (rect_.MaxY - rect_.MinY + 1);
  }
  // In the order the wrapper entered them.
  TXSpaceSector* Sector(int32_t index) const;
  // What the links to the sectors take, the heap included.
  size_t SectorLinkBytes() const { return sizeof(sectors_) + sectors_.HeapBytes(); }
  // The box the sectors are chosen by, in the object's frame: the custom
  // box with CustAABBforSP, else the object's bounding box.
  void GetSectorBox(TAxisBox& box) const;
  // Files the wrapper into the sectors its sector box covers now, reports a
  // watched change through OnChange, then runs the collision step.
  void UpdateSectors();
  void RemoveFromAllSectors(bool unlink);

  // --- Collision settings (the setters never re-sector the object)
  bool CollisionDetection() const { return collisionDetection_; }
  void SetCollisionDetection(bool value);
  // The same flag without a collision step when it goes on.
  void SetCollisionDetectionNoCollide(bool value);
  TXCollisionBoundingMode CollisionBoundingMode() const { return boundingMode_; }
  void SetCollisionBoundingMode(TXCollisionBoundingMode value);
  TXCollisionBoundingData CollisionBoundingData() const { return boundingData_; }
  void SetCollisionBoundingData(TXCollisionBoundingData value);
  TXCollisionBoundingSpace CollisionBoundingSpace() const { return boundingSpace_; }
  void SetCollisionBoundingSpace(TXCollisionBoundingSpace value);
  const TAxisBox& CustomBoundingBox() const { return customBox_; }
  void SetCustomBoundingBox(const TVec3f& min, const TVec3f& max);
  float CollisionCustomBoundingSphere() const { return customRadius_; }
  void SetCustomBoundingSphere(float radius);
  // Widens the keep tests of the contacts (added for both wrappers).
  float CollisionUncollideDelta = 0;
  // The handlers of the higher priority's object run first.
  int32_t CollisionPriority = 0;
  IXCollisionInertia* CollisionInertia = nullptr;  // not owned

  // The collision box in the object's frame and the sphere's radius (the
  // sphere is centred on the object's absolute position).
  void GetCollisionBox(TAxisBox& box) const;
  float GetCollisionRadius() const;
  // The collision box moved to the absolute position, as (min, max) on the
  // two ground axes.
  TVector4f GetGroundCollisionRect() const;

  // --- Contacts (the relation is symmetric)
  int32_t GetCollidedCount() const { return collided_.Count(); }
  // nullptr outside the list.
  TXSpaceChild* GetCollided(int32_t index) const;
  // Re-tests the contacts, then looks for new ones in the covered sectors.
  void DetectCollisions();
  // Ends every contact; both objects of each pair hear of it.
  void EndAllCollisions();

  // --- Flags
  bool CustAABBforSP() const { return flags_ & kCustAABBforSP; }
  void SetCustAABBforSP(bool value);
  bool CameraCollider() const { return flags_ & kCameraCollider; }
  void SetCameraCollider(bool value);
  bool NoSPCull() const { return flags_ & kNoSPCull; }
  void SetNoSPCull(bool value);

  // --- Drawing state, kept for the render passes
  int32_t RenderCount = 0;
  int32_t ProgressCount = 0;
  float D2ToCam = 0;

 private:
  // Its number in the partition's table of wrappers, which the sectors'
  // lists hold (beside D2ToCam, where the pointers below would leave a
  // gap).
  uint32_t number_ = 0;

 public:
  TXRenderPoolItem* MeshPool = nullptr;        // not owned
  TXRenderPoolItem* ImpPool = nullptr;         // not owned
  TXRenderShaderLODList* RSLODPool = nullptr;  // not owned
  TNotifyEvent OnDestroy;

  // --- IXSpaceSlot: the game object's view of its wrapper
  TKRTBaseSceneObject* SlotObject() const override { return object_; }
  float SlotCameraDistanceSqr() const override { return D2ToCam; }
  TXRenderPoolItem*& SlotMeshPool() override { return MeshPool; }
  TXRenderPoolItem*& SlotImposterPool() override { return ImpPool; }
  TXRenderShaderLODList*& SlotShaderLODPool() override { return RSLODPool; }
  int32_t SlotCollidedCount() const override { return GetCollidedCount(); }
  TKRTBaseSceneObject* SlotCollidedObject(int32_t index) const override;
  float SlotCollisionRadius() const override { return GetCollisionRadius(); }
  void SlotSetCustomBoundingSphere(float radius) override { SetCustomBoundingSphere(radius); }
  int32_t SlotCollisionPriority() const override { return CollisionPriority; }
  void SlotSetCollisionPriority(int32_t value) override { CollisionPriority = value; }
  void SlotSetCollisionInertia(IXCollisionInertia* inertia) override { CollisionInertia = inertia; }
  bool SlotCollisionDetection() const override { return CollisionDetection(); }
  void SlotSetCollisionDetection(bool value) override { SetCollisionDetection(value); }

  // --- Stream record: 46 bytes, little-endian. Reading checks the whole
  // record before it changes anything and raises EReadError on a bounding
  // mode, data or space byte outside its enumeration.
  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);

 private:
  friend class TXSpacePartition;
  friend class TXSpaceSector;
  static constexpr uint8_t kCustAABBforSP = 1, kCameraCollider = 2, kNoSPCull = 4;

  // What the last filing read of the object. An update that reads the same
  // again finds the wrapper filed as it would file it: the footprint, the
  // pick reach, the sectors and the query entries come from these alone
  // (and from the wrapper's settings and the grid, whose changes forget the
  // filing).
  struct FiledAs {
    TMat4f matrix{};      // absolute
    TAxisBox box{};       // the sector box
    TAxisBox unscaled{};  // of a game object: the pick box, and
    float radius = 0;     // the pick sphere's radius
    int32_t children = 0;
    bool visible = false;
    bool Same(const FiledAs& other) const;
  };
  void SetCollisionFlag(bool value, bool endOnSwitchOn, bool detect);
  // What a filing reads of the object now.
  void ReadObject(FiledAs& now) const;
  // The part of it the footprint is made of: the object's matrix, child
  // count and (for world objects) unscaled box and radius.
  void ReadShape(FiledAs& now) const;
  // Files the wrapper by what was read: footprint, sectors, query entries.
  void File(const FiledAs& now);
  // Notes the query footprint of the sector box and position the object
  // has now. Every change the wrapper hears of runs it (the object's moves
  // and structure changes, a custom box in use for the sectors). The
  // second form takes the child count and, of a game object, the pick box,
  // matrix and radius from now.
  void NoteFootprint(const TAxisBox& sectorBox, const TVec3f& position);
  void NoteFootprint(const TAxisBox& sectorBox, const TVec3f& position, const FiledAs& now);
  // Whether the object's box takes in its children (IXWorldObject).
  bool BoxFollowsChildren() const;
  void LinkSector(TXSpaceSector* sector);
  void AddContact(TXSpaceChild* other);
  void RemoveContact(TXSpaceChild* other);
  void Notify(TXSpaceChild* other, bool collide);

  TXSpacePartition* partition_;     // owner
  TXSectorLinks sectors_;           // sectors registered in
  TPersistentObjectList collided_;  // wrappers in contact; not owned
  TXCollisionBoundingMode boundingMode_ = TXCollisionBoundingMode::cbmAABB;
  TXCollisionBoundingData boundingData_ = TXCollisionBoundingData::cbdGeometry;
  TXCollisionBoundingSpace boundingSpace_ = TXCollisionBoundingSpace::cbsProj;
  TAxisBox customBox_{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
  float customRadius_ = 1;
  // Objects of a class whose box changes unannounced (IXUnannouncedExtents).
  bool classUnsteady_ = false;
  // The unique id the object was last registered at: an object freed with
  // delete no longer answers as a game object when it leaves.
  int32_t uniqueId_ = 0;
  // The update in which the wrapper entered every sector it holds (a
  // sector's list keeps the order its wrappers came in); 0 when it holds
  // sectors entered at different times.
  uint32_t entrySeq_ = 0;

  FiledAs filedAs_;
  bool filed_ = false;
  // The last collision step met no wrapper that detects collisions in the
  // sectors held, and left no contact; quietAt_ is the partition's list
  // count (TXSpacePartition::listChanges_) it ran at. While that count and
  // the contacts stay, a step finds nothing again.
  bool quiet_ = false;
  uint64_t quietAt_ = 0;
};

// ---------------------------------------------------------------------------
// TXSpacePartition

// The filters of GetObjectsInRadiusFiltered; the defaults filter nothing
// but non-game objects.
struct TXRadiusFilter {
  bool JustCollision = false;  // only objects detecting collisions
  bool JustVisible = false;
  const IXPlayerLink* JustPlayer = nullptr;  // only this player's objects
  int32_t JustRaceTag = -1;                  // -1: any race or none
  // Relations as JustSrcPlayer sees the object's player; ignored without it.
  const IXPlayerLink* JustSrcPlayer = nullptr;
  bool JustEnemy = false, JustFriend = false, JustNeutral = false;
  bool JustNotEnemy = false, JustNotFriend = false, JustNotNeutral = false;
};

class TXSpacePartition : public TKRTBaseSceneObject, public IXSpaceView, public IXViewQuadTarget, public IXObjectSpace {
 public:
  ENGINE_SCENE_OBJECT(TXSpacePartition)
  // A larger grid would cost more memory than any map needs: positions
  // beyond a capped grid fall into its edge sectors.
  static constexpr int32_t MaxSectorsPerAxis = 1024;
  // Ids come from saved games, replays and LAN actions; higher ones are
  // refused.
  static constexpr int32_t MaxUniqueId = 1 << 20;

  explicit TXSpacePartition(TComponent* owner = nullptr);
  // Frees the children the way FreeChildren does.
  ~TXSpacePartition() override;

  // --- Grid geometry. Values of 0 or below (and non-numbers) are ignored;
  // every accepted change rebuilds the grid.
  float Width() const { return width_; }
  float Height() const { return height_; }
  float StepX() const { return stepX_; }
  float StepY() const { return stepY_; }
  void SetWidth(float value);
  void SetHeight(float value);
  void SetStepX(float value);
  void SetStepY(float value);
  void SetGeometry(float width, float height, float stepX, float stepY);
  // Columns (Width / StepX, whole part) and rows (Height / StepY); 0 when
  // the map is narrower than a step.
  int32_t WidthSectorArray() const { return columns_; }
  int32_t HeightSectorArray() const { return rows_; }
  // New empty sectors for the geometry (the old ones emptied in place,
  // keeping their room, when the grid keeps its size), then every wrapper
  // re-sectored.
  void BuildSectors();
  // Empties the sectors (they stay, as new, with the room their lists
  // have, for the next BuildSectors of the same size) and frees every pool
  // item; the wrappers leave their sectors and lose their pools (their
  // objects take new ones).
  void ClearSectors();
  // The column or row of a coordinate, clamped into the grid; -1 on an
  // empty grid.
  int32_t SectorIndexX(float x) const;
  int32_t SectorIndexY(float y) const;
  float SectorCenterX(int32_t column) const;
  float SectorCenterY(int32_t row) const;
  // Centres of column 0 and one past the last column, of row 0 and one past
  // the last row.
  void GetGridBounds(float& minX, float& maxX, float& minY, float& maxY) const;
  bool IsValidColumn(int32_t column) const { return 0 <= column && column < columns_; }
  bool IsValidRow(int32_t row) const { return 0 <= row && row < rows_; }
  // nullptr outside the grid.
  TXSpaceSector* GetSector(int32_t column, int32_t row) const {
    if (!IsValidColumn(column) || !IsValidRow(row) || !sectors_) return nullptr;
    return &sectors_[size_t(row) * size_t(columns_) + size_t(column)];
  }
  TXSpaceSector* SectorAt(float x, float y) const { return GetSector(SectorIndexX(x), SectorIndexY(y)); }
  // A sector's bounds (TXSpaceSector::GetBounds), and the same with the
  // outer sectors reaching reach beyond the map.
  TVector4f SectorBounds(int32_t column, int32_t row) const;
  TVector4f ExtendedSectorBounds(int32_t column, int32_t row, float reach) const;
  bool HasSectors() const { return columns_ > 0 && rows_ > 0; }

  TXSpacePartitionAxis DirAxis() const { return dirAxis_; }
  TXSpacePartitionAxis UpAxis() const { return upAxis_; }
  // A change re-sectors every wrapper.
  void SetDirAxis(TXSpacePartitionAxis value);
  void SetUpAxis(TXSpacePartitionAxis value);
  uint8_t AxisX() const { return uint8_t(dirAxis_); }
  uint8_t AxisZ() const { return uint8_t(upAxis_); }

  TXSpacePartitionProgressMode ProgressMode = TXSpacePartitionProgressMode::sppmVisibledList;
  TXSpacePartitionRenderMode RenderMode = TXSpacePartitionRenderMode::sprmVisibilityCulling;
  bool VisibleDebug = false;
  TXSpaceRenderEvent OnAfterRender, OnBeforeRender;
  TXSpaceChange OnChange;
  TXSectorRect VisibleSectorRect{}, HorizonSectorRect{};
  // What the last pass saw, taken before a pass drawn for another view and
  // given back after it (TXSpaceVisibility).
  void SaveVisibility(TXSpaceVisibility& into) const;
  void RestoreVisibility(const TXSpaceVisibility& saved);
  const TQuadCorners& ViewQuad() const { return viewQuad_; }
  const TQuadCorners& HorizonQuad() const { return horizonQuad_; }
  int32_t RenderCount() const { return renderCount_; }
  // A pass handles each sector once under the current render count:
  // StampSector marks the sector (false when the count had marked it
  // already), SectorStamped tells whether it is marked. The marks go when
  // the count moves on and when the grid is laid out again.
  bool StampSector(const TXSpaceSector& sector);
  bool SectorStamped(const TXSpaceSector& sector) const;
  // Heap the marks take: a bit a sector and the sectors one count marked.
  size_t SectorStampBytes() const {
    return stampBits_.capacity() * sizeof(uint64_t) + stamped_.capacity() * sizeof(uint32_t);
  }
  int32_t ProgressCount() const { return progressCount_; }

  // Render pools of the world objects, filled and drawn by the render
  // passes; emptied with the grid.
  TXRenderPoolCollection MeshPoolCollection, ImpPoolCollection, MeshPoolChildren;
  TXRenderShaderLODPoolCollection RSLPoolCollection, RSLPoolChildren;

  // Back to the state of a new partition: no children, a 1 x 1 grid.
  void Reset();
  // From another partition: geometry, modes, axes, stamps and events, then
  // a new grid; other sources go to the scene object's Assign.
  void Assign(const TPersistent* source) override;

  // --- Children (every direct child is a world object with a wrapper)
  void AppendChild(TKRTBaseSceneObject* child) override;
  void InsertChild(int index, TKRTBaseSceneObject* child) override;
  // Frees the child's unique id and its wrapper and takes it off the
  // destroy list before it leaves.
  void DetachChild(TKRTBaseSceneObject* child, bool keepGrandChildren) override;
  // Ids cleared, then every child detached and freed, last first.
  void FreeChildren() override;
  // The block store notes the child's visibility: the queries that skip
  // hidden objects do so without reaching them.
  void ChildVisibilityChanged(TKRTBaseSceneObject& child) override;
  // The same for the game objects that have a player.
  void FreePlayerObjects();
  int32_t SpaceChildCount() const { return int32_t(wrappers_.size()); }
  TXSpaceChild* SpaceChild(int32_t index) const { return wrappers_[size_t(index)].get(); }
  void ResectorAll();
  // Wrappers with NoSPCull set.
  const TPersistentObjectList& NoSPCullList() const { return noSPCullList_; }

  // --- Queries (spacequeries.cpp). Each appends to the caller's list
  // without emptying it and adds an object only when the list does not
  // hold it yet; a nil list does nothing.
  void GetObjectsInRect(TPersistentObjectList* list, float x1, float y1, float x2, float y2);
  void GetObjectsInRadius(TPersistentObjectList* list, float x, float y, float radius);
  void GetObjectsAtPoint(TPersistentObjectList* list, float x, float y);
  void GetObjectsInRectEx(TPersistentObjectList* list, bool onlyColliding, float x1, float y1, float x2, float y2,
                          bool onlyGameObjects, const IXPlayerLink* player);
  void GetObjectsInRadiusEx(TPersistentObjectList* list, bool onlyColliding, float x, float y, float radius,
                            bool onlyGameObjects, const IXPlayerLink* player);
  void GetObjectsInRadiusFiltered(TPersistentObjectList* list, float x, float y, float radius,
                                  const TXRadiusFilter& filter);
  // Groups of visible game objects (of player, when given).
  void GetGroupsInRect(TPersistentObjectList* list, const IXPlayerLink* player, float x1, float y1, float x2, float y2);
  // quad: four ground corners in order, convex.
  void GetGroupsInQuad(const TQuadCorners& quad, TPersistentObjectList* list, const IXPlayerLink* player);
  bool IsGameObjectInCircle(const IXPlayerLink* player, std::string_view baseName, float x, float y, float radius);
  bool IsDecalInCircle(std::string_view materialName, float x, float y, float radius);
  // Adds the wrappers (not the objects) of the sector under the point, then
  // deletes from the list every wrapper of a visible object whose footprint
  // widened by margin does not hold the point.
  void KeepObjectsAtPoint(TPersistentObjectList* list, float x, float y, float margin);
  // Ascending three-dimensional distance of the objects' positions from
  // point; ties keep their order.
  static void SortByDistance(TPersistentObjectList* list, const TVec3f& point);
  // Visible playable game objects along the ray, then the hits far from it
  // thinned out.
  void GetObjectsOnMouseRay(TPersistentObjectList* list, const TVec3f& rayStart, const TVec3f& rayEnd);
  // Visible game objects whose box (the one they are filed by, children
  // included, where they stand) the segment crosses in space; a segment
  // that starts off the map is followed from where it enters it.
  void GetObjectsOnSegment(TPersistentObjectList* list, const TVec3f& start, const TVec3f& end);
  // Heap the queries' block store takes (see QueryEntry).
  size_t QueryStoreBytes() const;
  // The wrapper updates counted before the count that keeps the order of a
  // sector's entries starts again (at least 1; the most by default). The
  // queries answer the same either way.
  void SetEntrySeqLimit(uint32_t limit) { entrySeqLimit_ = std::max<uint32_t>(limit, 1); }
  // Heap the sectors' lists take (the list pool, its free room included,
  // and the table of the wrappers by number their slots hold).
  size_t SectorListBytes() const {
    return listPool_.capacity() * sizeof(ListSlot) + numbered_.capacity() * sizeof(TXSpaceChild*) +
           freeNumbers_.capacity() * sizeof(uint32_t);
  }
  // The tallest scaled half height among the children on the grid.
  void PrepareSpaceChildren();
  float MaxSpaceChildHeight() const override { return maxSpaceChildHeight_; }

  // --- Unique ids (entry i of UniqueGOList is the game object with id i;
  // entry 0 is always nil) and the destroy list (uniqueids.cpp)
  const TPersistentObjectList& UniqueGOList() const { return uniqueGOList_; }
  int32_t UniqIdCounter = 0;
  // A free slot remembered by the record manager's scan; 0 = none.
  int32_t UniqNullIndex = 0;
  // nullptr for 0, negative, too large ids and free slots.
  TKRTBaseSceneObject* GetObjectByUniqueId(int32_t id) const;
  // -1 when absent.
  int32_t FindUniqueIdOf(const TKRTBaseSceneObject* object) const;
  // The object's id, a new one when it has none; 0 for objects that cannot
  // have one.
  int32_t GetOrAssignUniqueId(TKRTBaseSceneObject* object);
  // Moves the object to id; id <= 0 only removes its registration.
  void SetUniqueId(TKRTBaseSceneObject* object, int32_t id);
  void ClearUniqueIds();
  // Frees the object at the end of the next progress step; queued once.
  void AddToDestroyList(TKRTBaseSceneObject* object);
  const TPersistentObjectList& DestroyList() const { return destroyList_; }
  // Frees an item of one of owner's collections (an effect that ends
  // itself) at the end of the next progress step, before the objects of
  // the destroy list; queued once. Nothing happens then when owner was
  // freed meanwhile or no longer holds the item.
  void AddItemToDestroyList(TKRTBaseSceneObject* owner, TKRTCollectionItem* item);
  int32_t ItemDestroyCount() const { return int32_t(destroyItems_.size()); }
  // Queued itself or as the owner of a queued item.
  bool IsWatched(const TKRTBaseSceneObject* object) const;

  // --- Frame
  // Progresses the objects, then frees the destroy list; nothing at all
  // without sectors. With sppmVisibledList under visibility culling only
  // the objects of the sectors the last pass found visible, and the
  // NoSPCull ones, progress (the partition's behaviours and OnProgress run
  // too); with sppmNone none does; otherwise every child.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  bool InProgress() const { return inProgress_; }
  void Notification(TComponent* component, TOperation operation) override;

  // --- Render passes (spacerender.cpp). A pass walks the sectors of
  // VisibleSectorRect, stamps each sector and wrapper once, sets the
  // sectors' Visible and VisibleFull from the view quad and dispatches the
  // visible objects into their pools, then draws the pools. A pass started
  // while the progress step runs draws nothing. The children are never
  // drawn through the scene graph's own child rendering.
  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  void RenderChildRange(int, int, TRenderContextInfo&) override {}
  bool HasBlending() const override { return true; }
  // DrawSectorGrid while VisibleDebug.
  void DrawGeometry(TRenderContextInfo& ctx) override;
  // Outlines the sectors of the view quad's range at height 0.
  void DrawSectorGrid(TRenderContextInfo& ctx);
  // The horizon renderer's pass: the sectors of HorizonSectorRect around
  // the view, drawn with the printing dispatch; nothing in the depth pass.
  void RenderHorizonPass(TRenderContextInfo& ctx);

  // --- Pool drawing (spacepools.cpp). lightShader: the parent shadow map's
  // light shader is enabled and GLSL is supported.
  void RenderShaderLODPools(TRenderContextInfo& ctx, bool lightShader);
  void RenderChildShaderLODPools(TRenderContextInfo& ctx, bool lightShader);
  void RenderMeshPools(TRenderContextInfo& ctx, bool lightShader);
  void RenderChildMeshPools(TRenderContextInfo& ctx, bool lightShader);
  // Skipped in the depth pass.
  void RenderImposterPools(TRenderContextInfo& ctx);
  // Hook 300: the item's callback under its shader (selected when asked).
  void RenderDeferredShaderPool(TRenderContextInfo& ctx, TXRenderPoolItem* item, TXShaderPoolItem* shaderItem,
                                bool selectShader);
  // The objects the scene graph deferred during the pass, largest key first.
  void RenderSortedObjects(TRenderContextInfo& ctx);
  // The water shader renders its textures once per frame.
  void UpdateWaterShader(TRenderContextInfo& ctx);
  // Entered from RenderContent while the water shader renders its
  // reflection: the game objects of ReflectionSectorList.
  void RenderReflectionPass(TRenderContextInfo& ctx);

  // --- Pool callbacks, registered with the pool items by the objects that
  // own them (the item's Key is the model the callback needs, when any).
  // Each draws the item's wrappers and leaves the emptying to the caller.
  void PoolRenderObjects(TRenderContextInfo& ctx, TXRenderPoolItem* item);
  void PoolRenderMeshObjects(TRenderContextInfo& ctx, TXRenderPoolItem* item);
  void PoolRenderGameObjects(TRenderContextInfo& ctx, TXRenderPoolItem* item);
  void PoolRenderLODActor(TRenderContextInfo& ctx, TXRenderPoolItem* item);
  void PoolRenderLODActorClipped(TRenderContextInfo& ctx, TXRenderPoolItem* item);
  void PoolRenderDecals(TRenderContextInfo& ctx, TXRenderPoolItem* item);
  void PoolRenderWater(TRenderContextInfo& ctx, TXRenderPoolItem* item);
  void RenderImposterPoolItem(TRenderContextInfo& ctx, TXRenderPoolItem* item);
  using TXPoolCallback = void (TXSpacePartition::*)(TRenderContextInfo&, TXRenderPoolItem*);
  // The callback bound to this partition, as a pool item's RenderEvent.
  TXRenderPoolEvent PoolCallback(TXPoolCallback callback);

  // The terrain's water manager (its reflection quality and water shader);
  // not owned: its owner clears it before the manager goes.
  IXSpaceWater* WaterManager = nullptr;
  // The sectors the water pool found worth reflecting (those holding the
  // water object and something more); not owned.
  const TXSectorList& ReflectionSectorList() const { return reflectionSectors_; }
  // The hooks of the pass being drawn (nullptr when none).
  TXRenderPoolItem* Hook100() const { return hook100_; }
  TXRenderPoolItem* Hook200() const { return hook200_; }
  TXRenderPoolItem* Hook300() const { return hook300_; }

  // --- IXObjectSpace: what its game objects ask of it
  IXSpaceSlot* SlotOf(const TKRTBaseSceneObject* object) const override { return TXSpaceChild::Of(object); }
  TXRenderPoolCollection& MeshPools(bool children) override { return children ? MeshPoolChildren : MeshPoolCollection; }
  TXRenderPoolCollection& ImposterPools() override { return ImpPoolCollection; }
  TXRenderShaderLODPoolCollection& ShaderLODPools(bool children) override {
    return children ? RSLPoolChildren : RSLPoolCollection;
  }
  // The parent shadow map's light shader while it runs GLSL programs.
  TXLightShader* GameLightShader() const override;

  // --- Roles for the render tree
  bool CullsByViewQuads() const override { return RenderMode == TXSpacePartitionRenderMode::sprmVisibilityCulling; }
  void ResetForMap() override { Reset(); }
  void SetViewQuads(const TQuadCorners& viewQuad, const TQuadCorners& farQuad) override;

 private:
  friend class TXSpaceChild;
  friend class TXSpaceSector;

  void AddChildWrapper(TKRTBaseSceneObject* object);
  void InsertChildWrapper(int index, TKRTBaseSceneObject* object);
  void RemoveChildWrapper(TKRTBaseSceneObject* object);
  void FreeChildWrappers();
  void RecreateChildWrappers();
  void DetachAndFree(TKRTBaseSceneObject* child);
  // Every wrapper out of its sectors, the pool items freed; with keep the
  // sectors and the block store stay, emptied and as new, otherwise they
  // go.
  void EmptySectors(bool keep);
  int32_t SectorIndex(float v, int32_t count, float step) const;
  float SectorCenter(int32_t index, int32_t count, float step) const;
  // The width the outer sectors reach beyond the map; 0 while the horizon
  // or its borders are off.
  float BorderReach() const;
  // The footprint of a wrapper's object on the ground (see the .cpp),
  // widened by margin: the one noted at the object's last change unless
  // the object's box may have changed since unannounced or a margin is
  // asked for.
  TVector4f Footprint(const TXSpaceChild& child, float margin = 0) const;
  // The footprint of a sector box about position, widened by margin.
  TVector4f FootprintOf(TAxisBox box, const TVec3f& position, float margin) const;
  // Sector range of a ground rectangle; False on an empty grid.
  bool SectorRange(float x1, float y1, float x2, float y2, TXSectorRect& range) const;
  // Appends object unless the list's entries from before the query hold
  // it (the query itself meets each object once).
  void UniqueAdd(TPersistentObjectList& list, int32_t firstNew, TObject* object) const;
  // Narrows range to the columns and rows whose sectors' extended bounds
  // (ExtendedSectorBounds) meet rect; false when none is left.
  bool TrimRange(TXSectorRect& range, const TVector4f& rect, float reach) const;
  // Adds to list, in the order a walk of the range's sectors backwards
  // meets them, the objects of the wrappers there whose footprint passes
  // meets and that pass keep, the hidden ones left out with visibleOnly
  // (by the store's note, without reaching them). A KeepAll keep reaches
  // no object at all.
  struct KeepAll {};
  template <class Meets, class Keep>
  void CollectBackwards(const TXSectorRect& range, TPersistentObjectList& list, int32_t firstNew, bool visibleOnly,
                        Meets meets, Keep keep);
  // Brings the block store up to date with the wrapper's sectors and
  // footprint; old: the sector rectangle it held until now.
  void StoreWrapper(TXSpaceChild& child, const TXSectorRect& old);
  template <class Visit>
  void WalkRay(const TVec3f& start, const TVec3f& end, Visit visit);
  template <class Visit>
  void WalkRayFetched(const TVec3f& start, const TVec3f& end, Visit visit);

  // Render passes (spacerender.cpp, spacepools.cpp).
  enum class Dispatch : uint8_t { Normal, Depth, Printing, Reflection };
  // The sector range of a quad's bounding box on the two ground axes.
  TXSectorRect QuadSectorRange(const TQuadCorners& quad) const;
  // Progresses one wrapper's object unless it already progressed this step.
  void ProgressWrapper(TXSpaceChild& child, const TKRTProgressTimes& times);
  // Puts a wrapper into its pool unless it is stamped for this pass.
  void DispatchWrapper(TXSpaceChild& child, Dispatch kind, const TVector4f& camera);
  // The sector's visible objects (only non-game objects at distance 0 when
  // nonGameOnly), last first.
  void DispatchSector(TXSpaceSector& sector, Dispatch kind, const TVector4f& camera, bool nonGameOnly);
  // The hooks 100, 300 and 200 of a pass, then the water's textures when
  // water cells were drawn this frame (with shadow receiving suspended
  // around them when waterUnshadowed).
  void RunHooks(TRenderContextInfo& ctx, TXShadowPause& pause, bool waterUnshadowed);
  // The shadow map this partition hangs under; nullptr when it has none.
  IXShadowReceiving* ParentShadowMap() const;
  bool LightShaderActive() const;
  // The pool items of one priority bucket walk: priorities below 100 are
  // drawn (highest first); the hook values this walk takes become hooks;
  // the rest are emptied undrawn.
  void DrawBuckets(TRenderContextInfo& ctx, bool meshHooks, TXShaderPoolItem* shaderItem);
  void DrawItem(TRenderContextInfo& ctx, TXRenderPoolItem* item);
  // One shader-LOD pool collection: each shader pool item under its
  // program, its priority-0 items at once, then its buckets.
  void RenderShaderPoolSet(TRenderContextInfo& ctx, TXRenderShaderLODPoolCollection& pools, bool lightShader);
  // Every pool item's list emptied: what a pass did not draw does not wait
  // for the next one.
  void EmptyPools();
  // After the pools: sorted objects, deferred lists released, pools
  // emptied, OnAfterRender.
  void FinishPass(TRenderContextInfo& ctx);
  void RenderSorted(TRenderContextInfo& ctx, TPersistentObjectList& objects, TSingleList& keys);

  float width_ = 1, height_ = 1, stepX_ = 1, stepY_ = 1;
  int32_t columns_ = 0, rows_ = 0;
  std::unique_ptr<TXSpaceSector[]> sectors_;  // owned; row-major (row * columns + column)
  // The render stamps: a bit a sector for the sectors stampCount_ marked,
  // and their indices, whose bits are cleared when another count marks.
  std::vector<uint64_t> stampBits_;
  std::vector<uint32_t> stamped_;
  int32_t stampCount_ = 0;
  void ResetStamps();
  // New sectors for count cells, known to TXSpaceSector::SpacePartition;
  // FreeSectors lets them go.
  void MakeSectors(size_t count);
  void FreeSectors();
  // The watcher counts of the sectors that have watchers, by grid index.
  std::unordered_map<int32_t, int32_t> notifyCounts_;
  // A sector's wrapper at index, read in the list pool directly.
  TXSpaceChild* ListChild(const TXSpaceSector& sector, int32_t index) const {
    return numbered_[listPool_[size_t(sector.start_) + size_t(index)]];
  }
  // The wrappers by number. A wrapper takes a number given back, or the
  // next one, when it is made and gives it back when it goes: the lists
  // hold numbers, 4 bytes a slot instead of a pointer's 8.
  std::vector<TXSpaceChild*> numbered_;
  std::vector<uint32_t> freeNumbers_;
  uint32_t TakeNumber(TXSpaceChild* child);
  void GiveNumber(uint32_t number);
  // The list pool: every sector's list is a span of it, of one of the span
  // sizes (TXSpaceSector::SpanSize), each slot a wrapper's number. A span given back goes on the
  // free list of its size (its first slot holds the next free span's
  // start); a sector that needs a span takes one from there or carves it
  // from the free room at the end. When the spans given back make up more
  // than a quarter of the pool, the next top-up lays the sectors' spans
  // out afresh, side by side.
  using ListSlot = uint32_t;
  static constexpr uint32_t NoSpan = ~uint32_t(0);
  static constexpr int32_t SpanClasses = 64;
  std::vector<ListSlot> listPool_;
  uint32_t freeSpans_[SpanClasses];
  size_t freeSlots_ = 0;  // in the spans given back
  // A span of the class (TXSpaceSector::spanClass_); its start.
  uint32_t TakeSpan(uint8_t spanClass);
  void GiveSpan(uint32_t start, uint8_t spanClass) {
    listPool_[start] = freeSpans_[spanClass];
    freeSpans_[spanClass] = start;
    freeSlots_ += TXSpaceSector::SpanSize(spanClass);
  }
  // Tops the pool's free room up to what TXSpaceSector::WalkerRoom says.
  void ReadyWalkerRoom();
  // The spans of the sectors that hold something, side by side in a new
  // array with room free after them; no span is left to give back.
  void CompactListPool(size_t room);
  // Back to no spans at all, the storage freed.
  void ResetListPool();
  // The queries' block store: for every block of 8 x 8 sectors, one entry
  // for each wrapper whose sectors reach into it, so that a query tests
  // footprints side by side in one array instead of reaching sector lists
  // and wrappers. An entry is examined in the block of its first meeting
  // only (no stamps), and what passes is put back into the walk's order.
  // Blocks keep WalkerRoom entries free after a wrapper is placed in them.
  // A block keeps its entries in two arrays side by side: the sector
  // rectangles, which a query's scan reads for every entry, and the rest,
  // read only for the entries met first in the block.
  // The wrapper's sector rectangle as the block sees it: columns and rows
  // counted from the block's first, clamped to 0 .. BlockSide. A rectangle
  // reaching out of the block only tells that it starts before the block
  // (0) or ends after it (BlockSide), which is all a query asks: whether it
  // reaches the range, and whether its last sector within the range lies
  // in the block.
  struct QuerySpan {
    int8_t minX, minY, maxX, maxY;
  };
  struct QueryEntry {
    TVector4f footprint;  // the wrapper's, as noted at its last change
    // The wrapper's object; bit 0 set while the footprint is unsteady, bit 1
    // while the object is hidden. Kept in 4-byte halves, so that the entry
    // takes 28 bytes and not 32.
    uint32_t tagged[2];
    uint32_t entrySeq;  // the wrapper's
    static constexpr uintptr_t kUnsteady = 1, kHidden = 2;
    uintptr_t Tagged() const {
      uintptr_t value;
      std::memcpy(&value, tagged, sizeof(value));
      return value;
    }
    TKRTBaseSceneObject* Object() const { return reinterpret_cast<TKRTBaseSceneObject*>(Tagged() & ~uintptr_t(3)); }
    bool Unsteady() const { return Tagged() & kUnsteady; }
    bool Hidden() const { return Tagged() & kHidden; }
    TXSpaceChild* Child() const { return static_cast<TXSpaceChild*>(Object()->SpaceLink); }
  };
  static_assert(sizeof(uintptr_t) <= sizeof(QueryEntry::tagged));
  struct QueryBlock {
    std::vector<QuerySpan> spans;
    std::vector<QueryEntry> entries;  // entry i belongs to span i
  };
  static constexpr int32_t BlockShift = 3, BlockSide = 1 << BlockShift;
  std::vector<QueryBlock> blocks_;  // row-major
  int32_t blockColumns_ = 0;
  // What a collecting query found: the sector of its first meeting and its
  // place in that sector's list (while the blocks are scanned, the block's
  // first column and row). Kept between queries (no allocation).
  struct Found {
    const QueryEntry* entry;
    const QuerySpan* span;
    int32_t sector, order;
  };
  std::vector<Found> found_, sorted_;
  // A re-sectored wrapper's new order of sectors, beyond what fits on the
  // stack (large wrappers).
  std::vector<int32_t> linkOrder_;
  std::vector<int32_t> placeStarts_;
  bool collecting_ = false;
  // The last wrapper update that entered sectors. When it reaches the
  // limit it starts again from 1, every wrapper's and entry's update set to
  // 0 ("look the order up in the sector's list", which gives the same
  // order).
  uint32_t entrySeq_ = 0;
  // Counts the changes to the sectors' lists and to their wrappers'
  // collision detection: a collision step that met nobody meets nobody
  // again while it stays.
  uint64_t listChanges_ = 0;
  uint32_t entrySeqLimit_ = ~uint32_t(0);
  uint32_t NextEntrySeq();
  std::vector<std::unique_ptr<TXSpaceChild>> wrappers_;  // owned; wrapper i belongs to child i
  TPersistentObjectList noSPCullList_;                   // not owned
  TXSpacePartitionAxis dirAxis_ = TXSpacePartitionAxis::spaX;
  TXSpacePartitionAxis upAxis_ = TXSpacePartitionAxis::spaZ;
  TQuadCorners viewQuad_{}, horizonQuad_{};
  int32_t renderCount_ = 0;
  int32_t progressCount_ = 0;
  int32_t collisionStamp_ = 0;
  int32_t queryStamp_ = 0;
  bool inProgress_ = false;
  float maxSpaceChildHeight_ = 0;
  TPersistentObjectList uniqueGOList_;  // not owned
  TPersistentObjectList destroyList_;   // freed at the end of the progress step
  // Items freed at the end of the progress step, each with the object
  // whose collection holds it (watched through free notifications).
  std::vector<std::pair<TKRTBaseSceneObject*, TKRTCollectionItem*>> destroyItems_;

  // Render state; the lists hold references only and keep their storage.
  TXRenderPoolItem *hook100_ = nullptr, *hook200_ = nullptr, *hook300_ = nullptr;
  TXShaderPoolItem* hook300Shader_ = nullptr;
  TPersistentObjectList sortedObjects_;  // the scene buffer's deferred objects during a pass
  TSingleList sortedKeys_;
  TIntegerList bucketKeys_;
  TPersistentObjectList bucketItems_;
  TXSectorList reflectionSectors_;
  TPersistentObjectList reflectionSorted_;  // the reflection pass's own deferred objects
  TSingleList reflectionKeys_;
  TPersistentObjectList horizonOutside_;  // wrappers outside the map that the horizon pass drew
};

}  // namespace engine
