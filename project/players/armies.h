// Armies: clusters of groups that stand close together, computed on
// request for a player's own groups (Armies) and for its enemies' groups
// as it sees them (EnemyArmies), each with a rectangle on the ground whose
// front edge (corner 0 to corner 1) faces the groups' mean direction; the
// geometric questions scripts ask of them; their stream form; and the
// debug overlay that draws the armies of computer players.
//
// Sections: TXArmy | TXArmies | TXArmiesViewer
//
// Ownership: a TXArmies owns its armies; an army owns its stack of script
// values and references its groups. The clustering uses each group's Tag
// as its working mark and leaves it at -2.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/maths/vectortypes.h"
#include "environment/rendertreeslots.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TStream;
class TXArmies;
class TXGroup;
class TXPlayer;
class TXPlayers;
class TXStateMachineStack;

using TXArmyCorners = std::array<TVec3f, 4>;

// ---------------------------------------------------------------------------
// TXArmy

class TXArmy : public TObject {
 public:
  ENGINE_CLASS(TXArmy)
  explicit TXArmy(TXArmies* armies);
  ~TXArmy() override;
  TXArmy(const TXArmy&) = delete;
  TXArmy& operator=(const TXArmy&) = delete;

  TXArmies* Armies() const { return armies_; }
  std::string Name;
  std::vector<TXGroup*> Groups;  // not owned
  TXArmyCorners Corners{};       // the rectangle; corner 0 to 1 is the front edge
  TXArmyCorners SavedCorners{};  // taken by SaveRectangles
  TVec3f Direction{1, 0, 0};     // outward normal of the front edge
  TVec3f Centre{0, 0, 0};        // the last CalcCenter
  TVec3f FrontCentre{0, 0, 0};   // midpoint of corners 0 and 1
  TVec3f StretchPosition{0, 0, 0};
  std::string Tag;
  TXStateMachineStack& Stack() const { return *stack_; }

  // Leaves its owner's list (the remaining armies' groups renumbered) for
  // the end of other's; its groups take their new index. Nothing for
  // nullptr or the current owner.
  void MoveTo(TXArmies* other);

  // The mean first-row centre of its groups with y := 0; (1, 0, 0) when
  // that is the origin. Stored as Centre.
  TVec3f CalcCenter();

  // Name, group names, stack, corners, direction, 8 zero bytes. Reading
  // finds the groups by name in the player's groups (unknown names are
  // skipped); a group-name count beyond the bytes left raises EReadError.
  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);

 private:
  friend class TXArmies;
  TXArmies* armies_;                            // the owner; not owned
  std::unique_ptr<TXStateMachineStack> stack_;  // owned
};

// ---------------------------------------------------------------------------
// TXArmies

class TXArmies : public TObject {
 public:
  ENGINE_CLASS(TXArmies)
  explicit TXArmies(TXPlayer* player) : player_(player) {}
  ~TXArmies() override;
  TXArmies(const TXArmies&) = delete;
  TXArmies& operator=(const TXArmies&) = delete;

  TXPlayer* Player() const { return player_; }
  float ArmySquareKoef = 1.5f;  // growth factor of RectanglesGrown

  // --- The list. Bad indices give -1, 0, nullptr or False and change nothing.
  int32_t GetArmyCount() const { return int32_t(armies_.size()); }
  TXArmy* GetArmy(int32_t index) const;
  int32_t IndexOfArmy(const TXArmy* army) const;
  int32_t IndexOfArmyByName(const std::string& name) const;
  int32_t GetGroupCountInArmy(int32_t index) const;
  TXGroup* GetGroupInArmy(int32_t index, int32_t groupIndex) const;
  // Named "Army" + the count after adding.
  TXArmy* AddArmy();
  // The remaining armies' groups take their armies' new indices.
  void DeleteArmy(int32_t index);
  void Clear();
  // The group leaves every army of the list (it is being freed).
  void RemoveGroup(const TXGroup* group);

  // --- Clustering (own groups into Armies, the enemies' into EnemyArmies)
  void CalcOwnArmies();
  void CalcEnemyArmies();

  // --- Rectangles: ext True aligns the rectangle with the groups' mean
  // direction; False takes the smallest-area rectangle around them.
  TXArmy* CalcRectangle(int32_t index, bool ext);
  void CalcRectangles(bool ext);
  // --- Distances in the ground plane (-1 for bad arguments)
  float DistanceToPoint(int32_t index, float x, float z) const;
  float ArmyDistance(int32_t index, TXPlayer* otherPlayer, int32_t otherIndex) const;
  float EnemyArmyDistance(int32_t index, int32_t enemyIndex) const;
  float FrontCenterDistToArmy(int32_t index, TXPlayer* otherPlayer, int32_t otherIndex);
  float FrontCenterDistToEnemyArmy(int32_t index, int32_t enemyIndex);
  // From this army's front centre (or stretch position) to the other's
  // centre, cut at the other's rectangle; nothing written for bad
  // arguments.
  void DistAndDirToArmy(int32_t index, TXPlayer* otherPlayer, TVec3f& direction, float& distance, int32_t otherIndex);
  void DistAndDirToEnemyArmy(int32_t index, int32_t enemyIndex, TVec3f& direction, float& distance);
  void StretchPosDistAndDirToArmy(int32_t index, TXPlayer* otherPlayer, TVec3f& direction, float& distance,
                                  int32_t otherIndex);
  void StretchPosDistAndDirToEnemyArmy(int32_t index, int32_t enemyIndex, TVec3f& direction, float& distance);

  // --- Side of the other seen from this army: 2 ahead, 0 behind (cones of
  // halfAngle degrees), 3 right, 1 left.
  int32_t ArmyQuarter(int32_t index, TXPlayer* otherPlayer, int32_t otherIndex, float halfAngle);
  int32_t ArmyQuarterToGroup(int32_t index, TXGroup* group, float halfAngle);
  int32_t RelativeQuarterToEnemyArmy(int32_t index, int32_t enemyIndex, float halfAngle);

  // Whether the line between the two rectangles' centres is free for this
  // army's first group.
  bool IsDirectPathToArmy(int32_t index, TXPlayer* otherPlayer, int32_t otherIndex);
  bool DirectPathToEnemyArmy(int32_t index, int32_t enemyIndex);

  // --- Whether a new clustering is due
  void SaveRectangles();
  bool ArmiesTooClose() const;
  bool RectanglesGrown() const;
  bool IsCalcNeeded() const { return ArmiesTooClose() || RectanglesGrown(); }

  // --- Stream form: int32 count, the armies, 8 zero bytes. An army count
  // beyond the bytes left raises EReadError before anything is read.
  void WriteToStream(TStream& stream) const;
  void ReadFromStream(TStream& stream);
  // False when the name is refused or the file cannot be made.
  bool ExportToFile(const std::string& fileName) const;
  // Nothing when the file does not exist.
  void ImportFromFile(const std::string& fileName);

 private:
  friend class TXArmy;
  // The groups of the player (own) or of its first group's enemy list.
  void FloodFill(TXArmy* army, const std::vector<TXGroup*>& candidates, bool own);
  void RenumberGroups();
  float InitialArmyDist() const;
  float ArmyDistKoef() const;
  TXArmy* OtherArmy(TXPlayer* otherPlayer, int32_t otherIndex) const;
  TXArmy* EnemyArmy(int32_t enemyIndex) const;
  void DistAndDir(int32_t index, bool ext, bool fromStretch, TXArmies* targetList, int32_t targetIndex,
                  TVec3f& direction, float& distance);
  int32_t RelativeQuarter(TXArmy* army, const TVec3f& target, float halfAngle);
  bool DirectPath(int32_t index, TXArmies* targetList, int32_t targetIndex);

  TXPlayer* player_;                             // the owner; not owned
  std::vector<std::unique_ptr<TXArmy>> armies_;  // owned
  std::vector<TXGroup*> work_;                   // scratch list of the computations; not owned
};

// ---------------------------------------------------------------------------
// TXArmiesViewer

// Debug overlay: every cmPC player's armies in red and its enemy armies in
// blue, each a line loop through its corners raised to the ground and a
// point at the middle of its front edge.
class TXArmiesViewer : public TKRTBaseSceneObject, public IXTerrainOverlay {
 public:
  ENGINE_SCENE_OBJECT(TXArmiesViewer)
  // Never culled.
  explicit TXArmiesViewer(TComponent* owner = nullptr);

  TKRTBaseSceneObject* Terrain = nullptr;  // the terrain (its ground heights) or nullptr; not owned
  float Offset = 0;                        // stored; not used in drawing
  TXPlayers* Players = nullptr;            // not owned
  void SetTerrain(TKRTBaseSceneObject* terrain) override { Terrain = terrain; }

  void RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) override;
  // The ground height at (x, z) as the overlay draws it: 0 without a
  // terrain.
  float GroundHeight(float x, float z) const;
};

// Registers TXArmiesViewer for the render tree, which makes it by name.
void RegisterArmiesViewerClass();

}  // namespace engine
