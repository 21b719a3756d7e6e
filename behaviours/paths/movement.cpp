/*
 * Moves a scene object along paths of nodes that hold position, rotation, scale and speed.
 * ProgressFrame steps the active path with the frame's time; the path finds the segment that time
 * falls in and evaluates its cubic splines there, and the result is copied to the owner. The end
 * of a travel comes back to the movement through the stop event, which restarts a looped path or
 * may start the next one. Events may run code that frees the path or the movement, so handlers are
 * copied before they are called and steps are guarded. Records can hold a travel in progress.
 */
#include "behaviours/paths/movement.h"

#include <cmath>

#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/maths/spline.h"
#include "core/exception.h"
#include "scene/tree/scene.h"
#include "script/symbols/checkedref.h"

namespace engine {

namespace {

// Exact comparison by component: a NaN never matches, so a node holding one is written out in
// full, while -0 counts as 0.
bool SameVector(const TVector4f& a, const TVector4f& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

// The values a node has when its record holds only the "not stored" flag; WriteData and ReadData
// must agree on them.
constexpr TVector4f kPointDefault{0, 0, 0, 1};
constexpr TVector4f kScaleDefault{1, 1, 1, 1};

// A count read from a record, checked against what the stream still holds
// before anything is made for it.
int32_t BoundedCount(TVirtualReader& reader, int32_t minRecordSize, const char* what) {
  const int32_t count = reader.ReadIntValue();
  // Dividing what is left, instead of multiplying the count, cannot overflow. With 100 bytes left
  // and records of at least 6 bytes, 16 is accepted and 17 throws.
  const int64_t left = reader.Stream().Remaining();
  if (count < 0 || int64_t(count) > left / minRecordSize)
    throw EReadError(std::string(what) + " count " + std::to_string(count) + " exceeds the record");
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// TKRTPathNode

float TKRTPathNode::Value(int index) const {
  // Nine values in one row: 0 to 2 are the position, 3 to 5 the rotation, 6 to 8 the scale. Index
  // 7 is therefore scale_[1]. PrepareSplines relies on this order, and the w components cannot be
  // reached this way.
  if (index < 0 || index > 8) return 0;
  const TVector4f& group = index < 3 ? position_ : index < 6 ? rotation_ : scale_;
  return group[index % 3];
}

void TKRTPathNode::SetValue(int index, float value) {
  if (index < 0 || index > 8) return;
  TVector4f& group = index < 3 ? position_ : index < 6 ? rotation_ : scale_;
  group[index % 3] = value;
  Changed(false);
}

// Unlike SetValue this does not call Changed, so a shown line does not follow by itself.
// Interpolate uses it each step on the state node, which belongs to no collection.
void TKRTPathNode::SetState(const TVector4f& position, const TVector4f& rotation, const TVector4f& scale) {
  position_ = position;
  rotation_ = rotation;
  scale_ = scale;
}

void TKRTPathNode::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTPathNode*>(source)) {
    SetState(other->position_, other->rotation_, other->scale_);
    // Speed is copied too, so a node made by AddNode starts with the speed of the one before it.
    Speed = other->Speed;
    return;
  }
  TCollectionItem::Assign(source);
}

void TKRTPathNode::WriteData(TVirtualWriter& writer) const {
  writer.WriteIntValue(0);
  // A node with every value at its default is written as the version and a false flag only. Such
  // short records are why a node count has to be checked against the minimum size and not the full
  // one.
  const bool stored = !(SameVector(position_, kPointDefault) && SameVector(rotation_, kPointDefault) &&
                        SameVector(scale_, kScaleDefault) && Speed == 0);
  writer.WriteBoolValue(stored);
  if (!stored) return;
  WriteRawVector4(writer, position_);
  WriteRawVector4(writer, rotation_);
  WriteRawVector4(writer, scale_);
  writer.WriteFloatValue(Speed);
}

void TKRTPathNode::ReadData(TVirtualReader& reader) {
  reader.ReadIntValue();  // the data version; every version reads alike
  if (!reader.ReadBoolValue()) {
    // The reset is needed because the node is not fresh: AddNode has already copied the previous
    // node's values into it, and they would otherwise remain.
    SetState(kPointDefault, kPointDefault, kScaleDefault);
    Speed = 0;
    return;
  }
  position_ = ReadRawVector4(reader);
  rotation_ = ReadRawVector4(reader);
  scale_ = ReadRawVector4(reader);
  Speed = float(reader.ReadFloatValue());
}

// ---------------------------------------------------------------------------
// TKRTPathNodes

TKRTPathNodes::TKRTPathNodes(TKRTMovementPath* path)
    : TOwnedCollection(path, [](TCollection* c) -> TCollectionItem* { return new TKRTPathNode(c); }), path_(path) {}

void TKRTPathNodes::Update(TCollectionItem*) { path_->RefreshShownLine(); }

// ---------------------------------------------------------------------------
// TKRTMovementPath

// Follows the shown line, which the scene's object root owns: the root may
// free it (with the scene) before the path lets it go.
class TKRTMovementPath::LineWatch : public TComponent {
 public:
  // Registers for the line's removal, so that line_ turns null when someone else frees the line
  // and the path never uses a dead pointer.
  explicit LineWatch(TKRTLines* line) : line_(line) { FreeNotification(line); }
  ~LineWatch() override {
    if (line_) RemoveFreeNotification(line_);
  }
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == TOperation::opRemove && component == line_) line_ = nullptr;
    TComponent::Notification(component, operation);
  }
  TKRTLines* Line() const { return line_; }
  // The line leaves the watch (the caller frees it).
  TKRTLines* Release() {
    // The registration is withdrawn before the pointer is cleared, so the caller's delete sends no
    // notice here and the destructor has nothing left to undo.
    TKRTLines* line = line_;
    if (line) RemoveFreeNotification(line);
    line_ = nullptr;
    return line;
  }

 private:
  TKRTLines* line_;  // not owned
};

TKRTMovementPath::TKRTMovementPath(TCollection* collection)
    : TCollectionItem(collection), nodes_(std::make_unique<TKRTPathNodes>(this)) {}

TKRTMovementPath::~TKRTMovementPath() {
  // Nodes go first, while the collection and the line still exist, since clearing refreshes the
  // line. A path freed during its travel still reports the stop from here.
  ClearNodes();
  SetShowPath(false);
}

TKRTMovement* TKRTMovementPath::Movement() const {
  auto* paths = dynamic_cast<TKRTMovementPaths*>(Collection());
  return paths ? paths->Movement() : nullptr;
}

TKRTBaseSceneObject* TKRTMovementPath::OwnerObject() const {
  TKRTMovement* movement = Movement();
  return movement ? movement->Owner() : nullptr;
}

TKRTLines* TKRTMovementPath::ShownLine() const { return line_ ? line_->Line() : nullptr; }

// Affects only how the shown line is drawn; the travel itself runs on cubic splines in every mode.
void TKRTMovementPath::SetPathSplineMode(TLineSplineMode value) {
  if (value == splineMode_) return;
  splineMode_ = value;
  if (TKRTLines* line = ShownLine()) line->SetSplineMode(value);
}

void TKRTMovementPath::SetShowPath(bool value) {
  // The wish is kept even when no line can be made, so it is saved with the path and a later call
  // with a scene present creates the line.
  showPath_ = value;
  if (!value) {
    // After the root has freed the line, Release returns null and the delete does nothing; only
    // the watch is dropped.
    if (line_) delete line_->Release();
    line_.reset();
    return;
  }
  if (ShownLine()) return;
  TKRTBaseSceneObject* owner = OwnerObject();
  TKRTScene* scene = owner ? owner->Scene() : nullptr;
  if (!scene) return;  // shown once the path is set to show again in a scene
  auto* line = scene->ObjectRoot().CreateChild<TKRTLines>();
  line_ = std::make_unique<LineWatch>(line);
  line->SetSplineMode(splineMode_);
  RefreshShownLine();
}

void TKRTMovementPath::RefreshShownLine() {
  TKRTLines* line = ShownLine();
  if (!line) return;
  // The line is rebuilt from all nodes on each change, which keeps it right after insertions and
  // deletions without tracking which node changed.
  line->Nodes().Clear();
  for (int i = 0; i < NodeCount(); ++i) line->AddNode(nodes_->Items(i)->Position());
}

TKRTPathNode* TKRTMovementPath::AddNode() {
  TKRTPathNode* node = nodes_->Add();
  // The new node is already counted, so the one before it is at count minus 2. With three nodes
  // after the Add, node 2 copies node 1.
  if (NodeCount() >= 2) node->Assign(nodes_->Items(NodeCount() - 2));
  return node;
}

TKRTPathNode* TKRTMovementPath::DeleteNode(int index) {
  if (inTravel_ || !Node(index)) return nullptr;
  nodes_->Delete(index);  // the node collection refreshes the shown line
  if (currentNodeIndex_ < 0) return nullptr;
  const int left = NodeCount();
  // The current index moves to the node that took the deleted place, or to the new last one. Of
  // four nodes, deleting index 1 gives 1 and deleting index 3 gives 2; deleting the only node
  // gives -1.
  currentNodeIndex_ = left == 0 ? -1 : index == left ? index - 1 : index;
  return Node(currentNodeIndex_);
}

void TKRTMovementPath::ClearNodes() {
  // The stop is reported last, once the path is in its cleared state: the
  // report may run script that changes or frees the path.
  const bool wasTravelling = inTravel_ && NodeCount() > 0;
  // Cleared before the nodes go, so the path no longer counts as travelling when the stop is
  // reported.
  inTravel_ = false;
  positionSpline_.reset();
  rotationSpline_.reset();
  scaleSpline_.reset();
  splineValues_.clear();
  segmentLengths_.clear();
  nodes_->Clear();
  currentState_.reset();
  currentNodeIndex_ = -1;
  RefreshShownLine();
  if (wasTravelling && OnTravelStop) {
    // The handler is copied because the report may free the path, and with it the OnTravelStop
    // being run. Nothing may touch the path after the call.
    const auto report = OnTravelStop;
    report(this);
  }
}

void TKRTMovementPath::SetCurrentNodeIndex(int index) {
  if (NodeCount() == 0) {
    currentNodeIndex_ = -1;
    return;
  }
  // Refused during a travel, when the state node holds the interpolated placement and a copy of a
  // node would overwrite it.
  if (inTravel_ || !Node(index)) return;
  currentNodeIndex_ = index;
  if (!currentState_) currentState_ = std::make_unique<TKRTPathNode>(nullptr);
  currentState_->Assign(Node(index));
}

int TKRTMovementPath::NextNode() {
  const int n = NodeCount();
  if (n > 0) {
    // Stops at the last node without wrapping: with three nodes, index 2 stays 2. From -1 the
    // first call selects node 0.
    const int next = currentNodeIndex_ + 1;
    if (next >= n)
      currentNodeIndex_ = n - 1;
    else if (inTravel_)
      currentNodeIndex_ = next;  // the state copy is refused while travelling
    else
      SetCurrentNodeIndex(next);
  }
  return currentNodeIndex_;
}

int TKRTMovementPath::PrevNode() {
  if (NodeCount() > 0) {
    const int previous = currentNodeIndex_ - 1;
    // Stops at node 0, which is also the result when no node was current.
    if (previous < 0)
      currentNodeIndex_ = 0;
    else if (inTravel_)
      currentNodeIndex_ = previous;
    else
      SetCurrentNodeIndex(previous);
  }
  return currentNodeIndex_;
}

bool TKRTMovementPath::CanTravel() const {
  if (NodeCount() < 2) return false;
  // Every node's speed must have a magnitude of at least 0.01, the last one's included, although
  // no segment starts there. Writing the test as a negated comparison also refuses NaN.
  for (int i = 0; i < NodeCount(); ++i)
    if (!(std::fabs(nodes_->Items(i)->Speed) >= 0.01f)) return false;
  return true;
}

namespace {

// The length of the segment between two positions, in Single precision.
float SegmentLength(float x0, float y0, float z0, float x1, float y1, float z1) {
  // The differences and the root are taken in double and only the result is rounded to float, so
  // large coordinates lose less precision.
  const double dx = double(x1) - x0, dy = double(y1) - y0, dz = double(z1) - z0;
  return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Two nodes on one spot take no time, whatever the speed: the segment is
// passed at once rather than interpolated at 0 / 0.
double TimeOver(float length, float speed) { return length == 0 ? 0 : double(length) / double(speed); }

}  // namespace

// A segment is named by its end node and runs at the speed of its start node. For index 1, nodes
// 10 apart and a speed of 2 at node 0 give 5. A missing node at either end gives 0.
double TKRTMovementPath::SegmentTime(int index) const {
  const TKRTPathNode* from = Node(index - 1);
  const TKRTPathNode* to = Node(index);
  if (!from || !to) return 0;
  return TimeOver(SegmentLength(from->X(), from->Y(), from->Z(), to->X(), to->Y(), to->Z()), from->Speed);
}

double TKRTMovementPath::TravelSegmentTime(int index) const {
  // The lengths are those of the positions the splines run through; a
  // node added during the travel is measured as it stands.
  if (size_t(index - 1) < segmentLengths_.size())
    return TimeOver(segmentLengths_[size_t(index - 1)], nodes_->Items(index - 1)->Speed);
  return SegmentTime(index);
}

void TKRTMovementPath::PrepareSplines() {
  const int n = NodeCount();
  if (n == 0) return;
  // The splines of the last travel are kept while the nodes' values stay
  // the same: a looped path restarts without building (and allocating)
  // them again.
  const size_t count = size_t(n);
  // The size is compared before the resize: with another node count the kept values lie in a
  // different layout and cannot be reused, even if they happen to match.
  bool same = positionSpline_ && splineValues_.size() == 9 * count;
  splineValues_.resize(9 * count);
  for (int k = 0; k < 9; ++k)
    for (size_t i = 0; i < count; ++i) {
      const float v = nodes_->Items(int(i))->Value(k);
      // The values are stored in nine rows, one per value index, each with one entry per node.
      // With four nodes, value 4 of node 2 is at 4 * 4 + 2 = 18.
      float& kept = splineValues_[size_t(k) * count + i];
      same = same && kept == v;
      // Copied even after a difference has been found, so that the array is complete when the
      // splines are built from it.
      kept = v;
    }
  if (!same) {
    auto row = [&](int k) { return splineValues_.data() + size_t(k) * count; };
    positionSpline_ = std::make_unique<TCubicSpline>(row(0), row(1), row(2), nullptr, n);
    rotationSpline_ = std::make_unique<TCubicSpline>(row(3), row(4), row(5), nullptr, n);
    scaleSpline_ = std::make_unique<TCubicSpline>(row(6), row(7), row(8), nullptr, n);
    // One length fewer than nodes; entry i - 1 belongs to the segment that ends at node i, as
    // TravelSegmentTime expects.
    segmentLengths_.resize(count - 1);
    const float *x = row(0), *y = row(1), *z = row(2);
    for (size_t i = 1; i < count; ++i)
      segmentLengths_[i - 1] = SegmentLength(x[i - 1], y[i - 1], z[i - 1], x[i], y[i], z[i]);
  }
  if (!currentState_) currentState_ = std::make_unique<TKRTPathNode>(nullptr);
  // A travel begins at the first node. Callers that want another current node must set it after
  // this method, which also resets the index to -1.
  currentState_->Assign(nodes_->Items(0));
  currentNodeIndex_ = -1;
}

void TKRTMovementPath::SetInTravel(bool value) {
  // A stop is accepted whatever the speeds are now; only a start has to pass CanTravel. Setting
  // the present value does nothing and reports nothing.
  if (value == inTravel_ || NodeCount() == 0 || (value && !CanTravel())) return;
  inTravel_ = value;
  if (!value) {
    if (OnTravelStop) {
      const auto report = OnTravelStop;  // the report may free the path
      report(this);
    }
    return;
  }
  // Must precede the sum below, which reads the segment lengths measured here.
  PrepareSplines();
  estimateTime_ = 0;
  for (int i = 1; i < NodeCount(); ++i) estimateTime_ += TravelSegmentTime(i);
  if (OnTravelStart) {
    const auto report = OnTravelStart;
    report(this);
  }
}

void TKRTMovementPath::StartTravel(bool value, double startTime) {
  if (value == inTravel_) return;
  // Set before the start is reported, so the handler sees it. A start time of 0 lets the first
  // CalculateState take its own time as the beginning.
  StartTime = startTime;
  SetInTravel(value);
}

void TKRTMovementPath::Interpolate(int index, double intoSegment, double segmentTime) {
  // The spline parameter counts nodes: the whole part is the segment's start node, the fraction
  // the share of its time spent. Index 2 with 1.5 of 6 gives 2.25. The segment time must not be 0.
  const float p = float(intoSegment / segmentTime + double(index));
  TVec3f position, rotation, scale;
  positionSpline_->EvaluateVec3f(p, position);
  rotationSpline_->EvaluateVec3f(p, rotation);
  scaleSpline_->EvaluateVec3f(p, scale);
  if (!currentState_) currentState_ = std::make_unique<TKRTPathNode>(nullptr);
  currentState_->SetState({position.x, position.y, position.z, 1}, {rotation.x, rotation.y, rotation.z, 1},
                          {scale.x, scale.y, scale.z, 1});
}

// Walks the segments from StartTime until one contains the time. With segment times 2, 0 and 4, a
// start of 10 and a time of 13, the first ends at 12, the second is skipped and the third gets 1
// of 4, so the splines are read at 2.25.
void TKRTMovementPath::CalculateState(double time) {
  if (!inTravel_) return;
  if (!positionSpline_ || NodeCount() == 0) {
    // A travel read from a record without nodes has nothing to follow.
    inTravel_ = false;
    return;
  }
  // A start later than the present time, as after the clock was set back, begins the travel anew
  // instead of giving a negative elapsed time.
  if (StartTime == 0 || StartTime > time) StartTime = time;
  CurrentTime = time;
  double t0 = StartTime;
  const int n = NodeCount();
  for (int i = 1; i < n; ++i) {
    const double s = TravelSegmentTime(i);
    if (s == 0) continue;  // no time to spend on this segment
    if (t0 + s >= time) {
      Interpolate(i - 1, time - t0, s);
      return;
    }
    t0 += s;
  }
  // Puts the state exactly on the last node, however far the frame overshot. The stop comes
  // afterwards and is the last statement because its report may free the path.
  Interpolate(n - 1, 0, 1);
  SetInTravel(false);
}

void TKRTMovementPath::Assign(const TPersistent* source) {
  auto* other = dynamic_cast<const TKRTMovementPath*>(source);
  if (!other) return;
  ClearNodes();
  for (int i = 0; i < other->NodeCount(); ++i) {
    nodes_->Add()->Assign(other->nodes_->Items(i));
    StartTime = other->StartTime;
    CurrentTime = other->CurrentTime;
    Looped = other->Looped;
  }
}

void TKRTMovementPath::WriteData(TVirtualWriter& writer) const {
  writer.WriteIntValue(0);
  const bool stored =
      NodeCount() > 0 || Looped || currentNodeIndex_ != -1 || showPath_ || splineMode_ != lsmCubicSpline;
  writer.WriteBoolValue(stored);
  if (!stored) return;
  writer.WriteStrValue(Name);
  writer.WriteFloatValue(StartTime);
  writer.WriteFloatValue(CurrentTime);
  writer.WriteFloatValue(estimateTime_);
  writer.WriteBoolValue(inTravel_);
  writer.WriteBoolValue(Looped);
  writer.WriteIntValue(currentNodeIndex_);
  const uint8_t mode = uint8_t(splineMode_);
  writer.WriteRaw(&mode, 1);
  writer.WriteIntValue(NodeCount());
  for (int i = 0; i < NodeCount(); ++i) nodes_->Items(i)->WriteData(writer);
  // Written after the nodes, so that ReadData creates the line only once the nodes it shows have
  // been read.
  writer.WriteBoolValue(showPath_);
}

void TKRTMovementPath::ReadData(TVirtualReader& reader) {
  ClearNodes();
  reader.ReadIntValue();  // the data version
  if (!reader.ReadBoolValue()) {
    Looped = false;
    currentNodeIndex_ = -1;
    SetShowPath(false);
    splineMode_ = lsmCubicSpline;
    RefreshShownLine();
    return;
  }
  Name = reader.ReadStrValue();
  const double savedStart = double(reader.ReadFloatValue());
  const double savedCurrent = double(reader.ReadFloatValue());
  StartTime = savedStart;
  CurrentTime = savedCurrent;
  // Under a running clock the travel goes on where it was: the elapsed
  // time carries over to the clock's present time.
  TKRTBaseSceneObject* owner = OwnerObject();
  if (TKRTCadencedScene* scene = owner ? owner->Scene() : nullptr)
    if (TKRTCadencer* cadencer = scene->Cadencer()) {
      CurrentTime = cadencer->CurrentTime;
      // Example: a record with start 5 and current 8, read when the clock shows 100, gets start 97
      // and is again 3 into its travel.
      StartTime = CurrentTime - (savedCurrent - savedStart);
    }
  estimateTime_ = double(reader.ReadFloatValue());
  // Set directly, without SetInTravel, so that resuming a saved travel does not report a start.
  inTravel_ = reader.ReadBoolValue();
  Looped = reader.ReadBoolValue();
  const int32_t savedIndex = reader.ReadIntValue();
  uint8_t mode = 0;
  reader.ReadRaw(&mode, 1);
  // An ordinal beyond the modes keeps the default.
  splineMode_ = mode < std::size(TLineSplineModeNames) ? TLineSplineMode(mode) : lsmCubicSpline;
  if (TKRTLines* line = ShownLine()) line->SetSplineMode(splineMode_);
  const int32_t count = BoundedCount(reader, TKRTPathNode::MinRecordSize, "TKRTMovementPath: node");
  nodes_->BeginUpdate();
  for (int32_t i = 0; i < count; ++i) AddNode()->ReadData(reader);
  nodes_->EndUpdate();
  // Needs all nodes, and has to run before the saved index is applied because it sets the index to
  // -1.
  PrepareSplines();
  SetCurrentNodeIndex(savedIndex);
  SetShowPath(reader.ReadBoolValue());
  // Needed for a line that was already shown before reading; SetShowPath returns early for it and
  // does not refill it.
  RefreshShownLine();
}

// ---------------------------------------------------------------------------
// TKRTMovementPaths

TKRTMovementPaths::TKRTMovementPaths(TKRTMovement* movement)
    : TOwnedCollection(movement, [](TCollection* c) -> TCollectionItem* { return new TKRTMovementPath(c); }),
      movement_(movement) {}

// ---------------------------------------------------------------------------
// TKRTMovement

TKRTMovement::TKRTMovement(TKRTCollection* collection)
    : TKRTBehaviour(collection), paths_(std::make_unique<TKRTMovementPaths>(this)), owner_(GetOrigin()) {}

namespace {

// A step in progress, on the stack of StepPath; the steps of all movements
// form one list (main thread only). A movement tells its steps when it is
// freed or loses paths under them, which a state run from an event may do.
struct TStepGuard {
  const TKRTMovement* movement;
  TStepGuard* outer;
  bool alive = true;
  bool pathsRemoved = false;
};
TStepGuard* stepsInProgress = nullptr;  // the innermost

}  // namespace

TKRTMovement::~TKRTMovement() {
  // Guards lie on the stack of steps still running below this destructor; marking them tells those
  // steps not to touch the movement when they resume.
  for (TStepGuard* guard = stepsInProgress; guard; guard = guard->outer)
    if (guard->movement == this) guard->alive = false;
  OnPathTravelStart = nullptr;
  OnPathTravelStop = nullptr;
  OnAllPathTravelledOver = nullptr;
  clearing_ = true;
  // Freed here, not with the other members, because a travelling path reports its stop while it
  // goes and PathStopped still reads this object. The clearing_ flag makes that report return at
  // once.
  paths_.reset();
}

bool TKRTMovement::HasPath(const TKRTMovementPath* path) const {
  // Compares pointers only and never reads through the argument, so it can be asked about a path
  // that may already be freed.
  if (!path || !paths_) return false;
  for (int i = 0; i < PathCount(); ++i)
    if (paths_->Items(i) == path) return true;
  return false;
}

// The handlers hold this movement's pointer, which is sound because the movement owns its paths
// and frees them in its own destructor.
void TKRTMovement::Connect(TKRTMovementPath* path) {
  path->OnTravelStart = [this](TKRTMovementPath* p) { PathStarted(p); };
  path->OnTravelStop = [this](TKRTMovementPath* p) { PathStopped(p); };
}

TKRTMovementPath* TKRTMovement::AddPath() {
  auto* path = static_cast<TKRTMovementPath*>(paths_->Add());
  Connect(path);
  return path;
}

void TKRTMovement::MarkPathsRemoved() const {
  // Steps can nest when an event steps a movement again, so the whole list is searched and each
  // guard of this movement is marked.
  for (TStepGuard* guard = stepsInProgress; guard; guard = guard->outer)
    if (guard->movement == this) guard->pathsRemoved = true;
}

TKRTMovement::TStepResult TKRTMovement::StepPath(TKRTMovementPath* path, double time) {
  TStepGuard guard{this, stepsInProgress};
  stepsInProgress = &guard;
  path->CalculateState(time);
  // Takes the guard off the list using only the local variable, since the movement may be gone by
  // now. Members are used only after the alive check.
  stepsInProgress = guard.outer;
  if (!guard.alive) return TStepResult::srMovementFreed;
  return !guard.pathsRemoved || HasPath(path) ? TStepResult::srStepped : TStepResult::srPathRemoved;
}

void TKRTMovement::ClearPaths() {
  MarkPathsRemoved();
  // Keeps PathStopped quiet while travelling paths are removed, so none of them restarts or starts
  // a successor in the middle of the clearing.
  clearing_ = true;
  paths_->Clear();
  clearing_ = false;
  activePathIndex_ = -1;
}

TKRTMovementPath* TKRTMovement::DeletePath(int index) {
  TKRTMovementPath* path = Path(index);
  if (!path) return ActivePath();
  MarkPathsRemoved();
  // Only the stop of this path is silenced; other paths keep reporting during the deletion.
  removing_ = path;
  paths_->Delete(index);
  removing_ = nullptr;
  if (activePathIndex_ < 0) return nullptr;
  const int left = PathCount();
  // Same rule as for nodes: of three paths, deleting index 2 makes 1 active, deleting index 0
  // leaves 0, now the path that followed.
  activePathIndex_ = left == 0 ? -1 : index == left ? index - 1 : index;
  return ActivePath();
}

void TKRTMovement::SetActivePathIndex(int index) {
  if (index == activePathIndex_) return;
  // The active path cannot be changed during its travel, because ProgressFrame steps only the
  // active one and the travel would stand still.
  if (TKRTMovementPath* active = ActivePath(); active && active->InTravel()) return;
  if (index >= PathCount()) return;
  activePathIndex_ = index < 0 ? -1 : index;
}

void TKRTMovement::SetActivePath(TKRTMovementPath* path) {
  // Clearing first means that a path not in this movement leaves none active. During a travel both
  // this call and the later one are refused, and the selection stays.
  SetActivePathIndex(-1);
  for (int i = 0; i < PathCount(); ++i)
    if (paths_->Items(i) == path) SetActivePathIndex(i);
}

int TKRTMovement::NextPath() {
  // Past the last path the setter refuses the index, so the last one remains active.
  SetActivePathIndex(activePathIndex_ + 1);
  return activePathIndex_;
}

int TKRTMovement::PrevPath() {
  SetActivePathIndex(activePathIndex_ - 1);
  return activePathIndex_ < 0 && PathCount() > 0 ? 0 : activePathIndex_;
}

int TKRTMovement::FirstPath() {
  // Writes the index directly, so it also takes effect while the active path is travelling.
  if (PathCount() > 0) activePathIndex_ = 0;
  return activePathIndex_;
}

int TKRTMovement::LastPath() {
  if (PathCount() > 0) activePathIndex_ = PathCount() - 1;
  return activePathIndex_;
}

void TKRTMovement::StartPathTravel() {
  // The 0 makes the travel begin at the time of its first step, so no clock value is needed here.
  if (TKRTMovementPath* path = ActivePath()) path->StartTravel(true, 0);
}

void TKRTMovement::StartPathTravelAt(double time) {
  if (TKRTMovementPath* path = ActivePath()) path->StartTravel(true, time);
}

void TKRTMovement::StopPathTravel() {
  if (TKRTMovementPath* path = ActivePath()) path->SetInTravel(false);
}

void TKRTMovement::PathStarted(TKRTMovementPath* path) {
  if (OnPathTravelStart) {
    const auto report = OnPathTravelStart;
    report(this, path);
  }
}

void TKRTMovement::PathStopped(TKRTMovementPath* path) {
  // A path that is being removed stops quietly: nothing restarts or
  // follows it, and no state runs on an owner that may be going too.
  if (clearing_ || path == removing_) return;
  const TXCheckedRef<TKRTMovement> self(this);
  // The handler gets the loop flag along with the path, and the local copy is what decides below,
  // because the path itself may be gone after the report.
  bool looped = path->Looped;
  if (OnPathTravelStop) {
    const auto report = OnPathTravelStop;
    report(this, path, looped);
    if (!self.Get()) return;  // the report freed the movement
    if (HasPath(path)) path->Looped = looped;
  }
  if (!looped) {
    // The last path has no successor: with three paths and index 2, the sum equals the count and
    // the whole movement is reported as over.
    if (activePathIndex_ + 1 == PathCount()) {
      if (OnAllPathTravelledOver) {
        const auto report = OnAllPathTravelledOver;
        report(this);
      }
      return;
    }
    if (!AutoStartNextPath) return;
    ++activePathIndex_;
  }
  // Reached both by a looped path, with the index unchanged, and by the move to the next one. The
  // restart copies node 0 into the path's state and takes its start time from the next step.
  StartPathTravel();
}

void TKRTMovement::Assign(const TPersistent* source) {
  auto* other = dynamic_cast<const TKRTMovement*>(source);
  // Assigning a movement to itself has to stop here, because clearing the paths would empty the
  // source as well.
  if (!other || other == this) return;
  ClearPaths();
  // Paths are made by AddPath so that their events are connected to this movement and not to the
  // source. None is active afterwards.
  for (int i = 0; i < other->PathCount(); ++i) AddPath()->Assign(other->Path(i));
  AutoStartNextPath = other->AutoStartNextPath;
}

void TKRTMovement::WriteMovementData(TVirtualWriter& writer) const {
  writer.WriteIntValue(0);
  // A movement without paths, with the automatic start on and no active path, is written as a
  // version and a false flag, which ReadMovementData turns back into those defaults.
  const bool stored = PathCount() > 0 || !AutoStartNextPath || activePathIndex_ != -1;
  writer.WriteBoolValue(stored);
  if (!stored) return;
  writer.WriteBoolValue(AutoStartNextPath);
  writer.WriteIntValue(activePathIndex_);
  writer.WriteIntValue(PathCount());
  for (int i = 0; i < PathCount(); ++i) paths_->Items(i)->WriteData(writer);
}

void TKRTMovement::ReadMovementData(TVirtualReader& reader) {
  ClearPaths();
  reader.ReadIntValue();  // the data version
  if (!reader.ReadBoolValue()) {
    AutoStartNextPath = true;
    activePathIndex_ = -1;
    return;
  }
  AutoStartNextPath = reader.ReadBoolValue();
  const int32_t active = reader.ReadIntValue();
  const int32_t count = BoundedCount(reader, TKRTMovementPath::MinRecordSize, "TKRTMovement: path");
  // The count was checked before this loop, so a damaged record fails before any path is created
  // for it.
  for (int32_t i = 0; i < count; ++i) AddPath()->ReadData(reader);
  // An index from the record names one of the paths read, or none.
  activePathIndex_ = active >= 0 && active < count ? active : -1;
}

void TKRTMovement::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  WriteMovementData(writer);
}

void TKRTMovement::LoadItemData(TVirtualReader& reader) {
  // The inherited part comes first in the record, as SaveItemData writes it.
  TKRTBehaviour::LoadItemData(reader);
  ReadMovementData(reader);
}

void TKRTMovement::ProgressFrame(const TKRTProgressTimes& times) {
  TKRTMovementPath* path = ActivePath();
  if (!path || !path->InTravel()) return;
  // The end of the travel runs the events, which may free the movement
  // or the path.
  if (StepPath(path, times.NewTime) != TStepResult::srStepped) return;
  // Fetched after the step, which may have created or changed the state. At the end of a path that
  // is not looped it holds the last node, so the owner comes to rest exactly there.
  const TKRTPathNode* state = path->CurrentState();
  TKRTBaseSceneObject* owner = Owner();
  if (!state || !owner) return;
  owner->Position().SetAsVector4(state->Position());
  owner->Scale().SetAsVector4(state->ScaleVector());
  owner->SetPitchAngle(state->PitchAngle());
  owner->SetTurnAngle(state->TurnAngle());
  owner->SetRollAngle(state->RollAngle());
}

}  // namespace engine
