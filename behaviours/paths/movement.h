// Movement paths: an owner scene object travels recorded paths of nodes.
// Each node holds a position, three angles (degrees), a scale and the speed
// at which the object leaves it; travelling a path runs all nine values
// through natural cubic splines over the node indices, timed by the
// segments' lengths and speeds from the clock time the travel started.
// When a path ends the movement restarts it (looped), goes on to the next
// path, or reports that all paths are done. A path may show itself as a
// line object under the scene's object root.
//
// Sections: TKRTPathNode | TKRTPathNodes | TKRTMovementPath |
//           TKRTMovementPaths | TKRTMovement
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/maths/vectortypes.h"
#include "behaviours/core/behaviourtable.h"
#include "scene/shapes/lines.h"
#include "scene/tree/behaviours.h"
#include "script/symbols/handles.h"

namespace engine {

class TCubicSpline;
class TKRTBaseSceneObject;
class TKRTMovement;
class TKRTMovementPath;
class TVirtualReader;
class TVirtualWriter;

// ---------------------------------------------------------------------------
// TKRTPathNode

class TKRTPathNode : public TCollectionItem {
 public:
  ENGINE_CLASS(TKRTPathNode)
  // Appended to collection when one is given (a path's current state is a
  // node of no collection).
  explicit TKRTPathNode(TCollection* collection) : TCollectionItem(collection) {}

  // Position, angles and scale have a fourth component 1 beside them.
  const TVector4f& Position() const { return position_; }
  const TVector4f& Rotation() const { return rotation_; }  // pitch, turn, roll
  const TVector4f& ScaleVector() const { return scale_; }
  float X() const { return position_.x; }
  float Y() const { return position_.y; }
  float Z() const { return position_.z; }
  float PitchAngle() const { return rotation_.x; }
  float TurnAngle() const { return rotation_.y; }
  float RollAngle() const { return rotation_.z; }
  float ScaleX() const { return scale_.x; }
  float ScaleY() const { return scale_.y; }
  float ScaleZ() const { return scale_.z; }
  // The nine values by index: x, y, z, pitch, turn, roll, scale x, y, z.
  float Value(int index) const;
  // Each tells the node collection (the path refreshes its shown line).
  void SetValue(int index, float value);
  void SetX(float v) { SetValue(0, v); }
  void SetY(float v) { SetValue(1, v); }
  void SetZ(float v) { SetValue(2, v); }
  void SetPitchAngle(float v) { SetValue(3, v); }
  void SetTurnAngle(float v) { SetValue(4, v); }
  void SetRollAngle(float v) { SetValue(5, v); }
  void SetScaleX(float v) { SetValue(6, v); }
  void SetScaleY(float v) { SetValue(7, v); }
  void SetScaleZ(float v) { SetValue(8, v); }
  // Writes the three groups at once, silently.
  void SetState(const TVector4f& position, const TVector4f& rotation, const TVector4f& scale);
  // World units per second on the segment that starts here; stored
  // without notification.
  float Speed = 0;

  // From another path node: the three groups (with their fourth
  // components) and Speed, silently.
  void Assign(const TPersistent* source) override;
  std::string GetDisplayName() const override { return "PathNode"; }
  // Version 0, whether anything differs from the defaults, then the three
  // groups as 16 raw bytes each and Speed.
  void WriteData(TVirtualWriter& writer) const;
  void ReadData(TVirtualReader& reader);
  // The smallest record: the version and the flag (a small integer takes
  // two bytes, a Boolean one).
  static constexpr int32_t MinRecordSize = 3;

 private:
  TVector4f position_{0, 0, 0, 1};
  TVector4f rotation_{0, 0, 0, 1};
  TVector4f scale_{1, 1, 1, 1};
};

// ---------------------------------------------------------------------------
// TKRTPathNodes

class TKRTPathNodes : public TOwnedCollection {
 public:
  ENGINE_CLASS(TKRTPathNodes)
  explicit TKRTPathNodes(TKRTMovementPath* path);
  TKRTPathNode* Items(int index) const { return static_cast<TKRTPathNode*>(TCollection::Items(index)); }
  TKRTPathNode* Add() { return static_cast<TKRTPathNode*>(TCollection::Add()); }

 protected:
  // A node changed: the path refreshes its shown line.
  void Update(TCollectionItem* item) override;

 private:
  TKRTMovementPath* path_;  // the owner
};

// ---------------------------------------------------------------------------
// TKRTMovementPath

class TKRTMovementPath : public TCollectionItem {
 public:
  ENGINE_CLASS(TKRTMovementPath)
  // Appended to collection when given.
  explicit TKRTMovementPath(TCollection* collection);
  // Clears the nodes first (which stops a travel and reports it), then the
  // shown line goes.
  ~TKRTMovementPath() override;

  std::string Name;
  // Only how the shown line is drawn: travel always uses cubic splines.
  TLineSplineMode PathSplineMode() const { return splineMode_; }
  void SetPathSplineMode(TLineSplineMode value);
  // Clock time at which the travel started; 0: at the next state
  // computation.
  double StartTime = 0;
  // The total travel time, computed when a travel starts.
  double EstimateTime() const { return estimateTime_; }
  bool Looped = false;
  TKRTPathNodes& Nodes() const { return *nodes_; }
  int NodeCount() const { return nodes_->Count(); }
  TKRTPathNode* Node(int index) const { return index >= 0 && index < NodeCount() ? nodes_->Items(index) : nullptr; }
  bool ShowPath() const { return showPath_; }
  // True: a line object under the object root of the owner's scene (when
  // the owner is in a scene); False: that line goes.
  void SetShowPath(bool value);
  // The shown line; nullptr while none is shown (or its scene freed it).
  TKRTLines* ShownLine() const;

  // The clock time of the last state computation.
  double CurrentTime = 0;
  bool InTravel() const { return inTravel_; }
  int32_t CurrentNodeIndex() const { return currentNodeIndex_; }
  // The interpolated values of the last computation (or the node stepped
  // to); nullptr before any.
  const TKRTPathNode* CurrentState() const { return currentState_.get(); }
  // The movement this path belongs to; nullptr outside one.
  TKRTMovement* Movement() const;

  // Set by the movement that holds the path.
  std::function<void(TKRTMovementPath*path)> OnTravelStart, OnTravelStop;

  // --- Nodes
  // Appends a node; with two or more nodes it is a copy of the one before.
  TKRTPathNode* AddNode();
  // Nothing while travelling (nullptr). See the .cpp for the index rules.
  TKRTPathNode* DeleteNode(int index);
  // Stops the travel, frees every node and the current state.
  void ClearNodes();
  void SetCurrentNodeIndex(int index);
  int NextNode();
  int PrevNode();

  // --- Travel
  // More than one node, and every node's |Speed| at least 0.01.
  bool CanTravel() const;
  // The seconds of segment i (from node i - 1 to node i), i >= 1.
  double SegmentTime(int index) const;
  void SetInTravel(bool value);
  // When value differs from InTravel: StartTime := startTime, then
  // SetInTravel(value).
  void StartTravel(bool value, double startTime);
  // The state at clock time time; passing the end stops the travel.
  void CalculateState(double time);

  // Copies the nodes; with each node StartTime, CurrentTime and Looped.
  void Assign(const TPersistent* source) override;
  // The path record; reading carries the elapsed travel time over to the
  // clock of the owner's scene. Counts the bytes left cannot hold raise
  // EReadError.
  void WriteData(TVirtualWriter& writer) const;
  void ReadData(TVirtualReader& reader);
  static constexpr int32_t MinRecordSize = 3;

  // The line's nodes follow the path's nodes (when shown).
  void RefreshShownLine();

 private:
  class LineWatch;
  void PrepareSplines();
  // SegmentTime over the lengths the splines were built from.
  double TravelSegmentTime(int index) const;
  void Interpolate(int index, double intoSegment, double segmentTime);
  TKRTBaseSceneObject* OwnerObject() const;

  TLineSplineMode splineMode_ = lsmCubicSpline;
  double estimateTime_ = 0;
  bool showPath_ = false;
  bool inTravel_ = false;
  int32_t currentNodeIndex_ = -1;
  std::unique_ptr<TKRTPathNodes> nodes_;        // owned
  std::unique_ptr<TKRTPathNode> currentState_;  // owned
  // Owned; built when a travel starts and kept after it for a restart
  // with the same node values.
  std::unique_ptr<TCubicSpline> positionSpline_, rotationSpline_, scaleSpline_;
  std::vector<float> splineValues_;    // the nine values of every node the splines were built from
  std::vector<float> segmentLengths_;  // of the segments between those positions
  std::unique_ptr<LineWatch> line_;    // owned watch of the line the scene root owns
};

// ---------------------------------------------------------------------------
// TKRTMovementPaths

class TKRTMovementPaths : public TOwnedCollection {
 public:
  ENGINE_CLASS(TKRTMovementPaths)
  explicit TKRTMovementPaths(TKRTMovement* movement);
  TKRTMovementPath* Items(int index) const { return static_cast<TKRTMovementPath*>(TCollection::Items(index)); }
  TKRTMovement* Movement() const { return movement_; }

 private:
  TKRTMovement* movement_;  // the owner
};

// ---------------------------------------------------------------------------
// TKRTMovement

class TKRTMovement : public TKRTBehaviour {
 public:
  ENGINE_COLLECTION_ITEM(TKRTMovement, TKRTBehaviour)
  ENGINE_BEHAVIOUR_ROW(TKRTMovement)
  explicit TKRTMovement(TKRTCollection* collection);
  // The paths go without telling anyone: the owner may be going as well.
  ~TKRTMovement() override;

  TKRTMovementPaths& Paths() const { return *paths_; }
  int PathCount() const { return paths_->Count(); }
  TKRTMovementPath* Path(int index) const { return index >= 0 && index < PathCount() ? paths_->Items(index) : nullptr; }
  bool AutoStartNextPath = true;
  int32_t ActivePathIndex() const { return activePathIndex_; }
  TKRTMovementPath* ActivePath() const { return Path(activePathIndex_); }

  std::function<void(TKRTMovement* sender, TKRTMovementPath* path)> OnPathTravelStart;
  std::function<void(TKRTMovement* sender, TKRTMovementPath* path, bool& looped)> OnPathTravelStop;
  std::function<void(TKRTMovement* sender)> OnAllPathTravelledOver;

  // --- Paths
  TKRTMovementPath* AddPath();
  void ClearPaths();
  // The new active path (see the .cpp), nullptr when none.
  TKRTMovementPath* DeletePath(int index);
  TKRTMovementPath* DeleteActivePath() { return DeletePath(activePathIndex_); }
  // Refused while the active path travels; beyond the last ignored; any
  // negative value stores -1.
  void SetActivePathIndex(int index);
  void SetActivePath(TKRTMovementPath* path);
  int NextPath();
  int PrevPath();
  // Also while travelling.
  int FirstPath();
  int LastPath();
  void StartPathTravel();
  void StartPathTravelAt(double time);
  void StopPathTravel();

  // From another movement: its paths and AutoStartNextPath; not the name.
  void Assign(const TPersistent* source) override;
  void SaveItemData(TVirtualWriter& writer) const override;
  void LoadItemData(TVirtualReader& reader) override;

  // The active path's state at the clock time, applied to the owner.
  void ProgressFrame(const TKRTProgressTimes& times) override;

  // The scene object whose collection holds the movement; nullptr outside
  // one.
  TKRTBaseSceneObject* Owner() const { return Collection() ? owner_ : nullptr; }
  // True while the path belongs to this movement.
  bool HasPath(const TKRTMovementPath* path) const;
  // The handle by which a state run from an event can tell whether the
  // movement outlived it.
  TScriptObjectId ScriptId{this};

 protected:
  // The owner as it was at creation, also while the movement is being
  // freed (when Owner() answers nullptr).
  TKRTBaseSceneObject* CreationOwner() const { return owner_; }

  // The path's state at the clock time. Ending the travel runs events,
  // which may free this movement (do not touch it then) or remove the
  // path.
  enum class TStepResult { srMovementFreed, srPathRemoved, srStepped };
  TStepResult StepPath(TKRTMovementPath* path, double time);
  // The part of the record after the behaviour's common part.
  void WriteMovementData(TVirtualWriter& writer) const;
  void ReadMovementData(TVirtualReader& reader);

 private:
  void PathStarted(TKRTMovementPath* path);
  void PathStopped(TKRTMovementPath* path);
  void Connect(TKRTMovementPath* path);
  // Tells the steps in progress of this movement that it lost paths.
  void MarkPathsRemoved() const;

  std::unique_ptr<TKRTMovementPaths> paths_;  // owned
  int32_t activePathIndex_ = -1;
  TKRTBaseSceneObject* owner_ = nullptr;  // not owned; the collection's owner at creation
  // The path being removed: its stop is reported, and nothing restarts
  // or follows it. Every path while all are cleared.
  const TKRTMovementPath* removing_ = nullptr;
  bool clearing_ = false;
};

}  // namespace engine
