// The logic behind the user's drag: the groups of the selection are laid
// out along the dragged segment From -> To, one line of groups behind the
// other, facing away from the segment's back side. The lines collection
// splits the selection into lines (by an even split or, with a style, by
// the groups' roles) and runs the line logic once per line; in wall mode
// it hands the cells of a castle wall to the groups' game objects instead.
//
// A line is laid in three steps: every group is put right after the one
// before it (pushed past blocked cells; a group pushed too far starts a
// new line behind), the groups of a finished line are widened column by
// column while they fit before To, and the length that is left is spread
// between them.
//
// Sections: walls | TXStretchLogicLine | TXStretchLogicLinesCollection
//
// Ownership: the lines collection owns its line logic and its line
// collections; the style, the wall object and the walls are not owned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "movement/stretch/formationlogic.h"
#include "objects/gameobject.h"
#include "script/symbols/checkedref.h"

namespace engine {

class IXWallCell;
class TXFormationGroup;
class TXGameObject;
class TXStretchGroupCollection;

// ---------------------------------------------------------------------------
// Walls

// A castle wall's walkway as the wall placement sees it: cells along the
// wall (index) in layers across it.
class IXStretchWall {
 public:
  virtual ~IXStretchWall() = default;
  virtual int32_t WallCellCount() const = 0;
  virtual int32_t WallLayerCount() const = 0;
  // The cell index nearest to a point (clamped to the cells).
  virtual int32_t NearestWallCell(const TVec3f& point) const = 0;
  // nullptr outside.
  virtual IXWallCell* WallCell(int32_t index, int32_t layer) const = 0;
  // Unit vector along the wall.
  virtual TVec3f WallDirection() const = 0;
};

// One wall piece of a wall line.
struct TXStretchWallPiece {
  TVec3f Position{0, 0, 0};
  TVec3f Direction{1, 0, 0};  // along the wall
  bool Excluded = false;
  IXStretchWall* Wall = nullptr;  // the walkway the piece belongs to; not owned
};

// The walls of the project's wall constructor (which fills this role).
class IXStretchWallSource {
 public:
  virtual ~IXStretchWallSource() = default;
  virtual std::vector<TXStretchWallPiece> WallPieces() const = 0;
  // The walkway of the wall block shown by the game object of that custom
  // name; nullptr when none.
  virtual IXStretchWall* WallOfObject(const std::string& customName) = 0;
};

// ---------------------------------------------------------------------------
// TXStretchLogicLine

class TXStretchLogicLine : public TXStretchLogicBase {
 public:
  ENGINE_CLASS(TXStretchLogicLine)

  TXStretchGroupCollection* Collection = nullptr;  // the current run's; not owned
  TVec3f LineFrom{0, 0, 0}, LineTo{0, 0, 0};
  // How far an obstacle may push a group along the line before the group
  // starts a new line behind.
  float TransferDist = 8.0f;
  // Computed by a run: unit From -> To (+Z for a segment shorter than
  // 1e-6, whose length counts as 1), its rear side, the depth of the laid
  // groups (one spacing included) and the groups' arrow angle.
  TVec3f LineDir{0, 0, 1}, BackDir{-1, 0, 0};
  float LineLength = 1, LineDepth = 0, LineAngle = 0;
  // The style chosen in the interface; only its class counts. Not owned.
  TXFormationLogicBase* Style = nullptr;

  // Lays the collection's groups along From -> To; Completed tells
  // whether every group found its place.
  void Process(TXStretchGroupCollection& collection) override;

  // Status of TraceFree: the point was free, a border (world edge or
  // restricting rectangle) was met, blocked cells were passed.
  enum TTrace : int32_t { trFree = 0, trBorder = 1, trPushed = 2 };
  // From position along dir, past every blocked cell, a free run of
  // length for the group's interface; result its start.
  TTrace TraceFree(TXFormationGroup& group, const TVec3f& position, const TVec3f& dir, float length,
                   TVec3f& result) const;
  // Group i after group i - 1 (or at From); false when it finds no place.
  // transferred: it started a new line behind the groups before it.
  bool PlaceOnLine(int32_t i, bool& transferred);
  // One pass that widens every group of first..last that can grow by one
  // column, packed from the first group's place.
  enum TPack : int32_t { pkDone, pkAgain, pkOverflow };
  TPack PackSegment(int32_t first, int32_t last);
  // The length left before To (or before an obstacle) widens the groups
  // and is spread evenly between them.
  void DistributeSegment(int32_t first, int32_t last);

 private:
  TPack PackFrom(int32_t i, int32_t first, int32_t last);
  TXFormationGroup* At(int32_t i) const;
  int32_t Count() const;
  // Whether p lies beyond To along the line.
  bool BeyondTo(const TVec3f& p) const;
  // The deepest rear point of groups 0..i-1 along BackDir, from From.
  float RearDepth(int32_t count) const;
  // Packs (until done or overflow) and spreads the groups first..last.
  void FinishSegment(int32_t first, int32_t last);
};

// ---------------------------------------------------------------------------
// TXStretchLogicLinesCollection

class TXStretchLogicLinesCollection : public TXStretchLogicBase, public IXFormationLogic {
 public:
  ENGINE_CLASS(TXStretchLogicLinesCollection)
  TXStretchLogicLinesCollection();
  ~TXStretchLogicLinesCollection() override;

  TVec3f LineFrom{0, 0, 0}, LineTo{0, 0, 0};
  TXStretchLogicLine& Line() const { return *line_; }
  TXFormationLogicBase* Style() const { return style_; }
  // The style of the lines collection and of its line logic.
  void SetStyle(TXFormationLogicBase* logic);
  float GetTransferDist() const { return line_->TransferDist; }
  void SetTransferDist(float value) { line_->TransferDist = value; }
  bool WallMode = false;
  // Names the wall (by its custom name) when From and To coincide; a
  // checked reference, none once the object is freed.
  TXGameObject* WallObject() const { return wallObject_.Get(); }
  void SetWallObject(TXGameObject* object) { wallObject_.Set(object); }
  // The walls the wall mode searches; when unset, the project's wall
  // constructor reached through the players' host.
  IXStretchWallSource* WallSource = nullptr;

  int32_t LinesCount() const { return linesCount_; }
  // At least count line collections (at most 32); LinesCount := count.
  void EnsureLines(int32_t count);
  // nullptr when index is not below LinesCount.
  TXStretchGroupCollection* GetLineCollection(int32_t index) const;

  // The drag: lines laid one behind the other (or the wall cells handed
  // out); the answer is the collection's Completed.
  void Process(TXStretchGroupCollection& collection) override;

  // The project's formation logic role: the run on a stretch collection.
  void LayGroups(IXStretchGroups& groups) override;

  // The wall placement alone (the run does it in wall mode).
  void PlaceOnWall(TXStretchGroupCollection& collection);

 private:
  // Line indices by role for the style's class.
  void AssignLinesByRole(TXStretchGroupCollection& collection);
  IXStretchWallSource* Walls(const TXStretchGroupCollection& collection) const;
  IXStretchWall* FindWall(const TXStretchGroupCollection& collection) const;

  std::unique_ptr<TXStretchLogicLine> line_;                                // owned
  std::vector<std::unique_ptr<TXStretchGroupCollection>> lineCollections_;  // owned
  int32_t linesCount_ = 0;
  TXFormationLogicBase* style_ = nullptr;  // one of the players' logics; not owned
  TXCheckedRef<TXGameObject> wallObject_;
};

}  // namespace engine
