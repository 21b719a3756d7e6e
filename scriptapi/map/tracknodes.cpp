// The waypoint graphs of the current map's world from scripts: nodes of
// the active list added, found, named and deleted; their properties by
// handle; links made, split and read; the cheapest way between two nodes
// and its points; the set's lists.
//
// Nodes and lists answer to their script ids. A node's handle reaches it
// in whichever list holds it: its properties are read and set there, and a
// search between two nodes runs on their own list (its points and length
// are read from the active list, which is that list when the script has
// not switched since). Links are made only between nodes of one list, so
// that deleting a node can never leave another list pointing at it.
//
// Sections: lists and nodes | nodes of the active list | node properties |
// links | paths | the set | rows
#include <cmath>

#include "objects/gameobject.h"
#include "objects/world/tracknodes.h"
#include "objects/world/world.h"
#include "project/map/map.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/map/map.h"

namespace engine::scriptapi {

namespace map_tracknodes {
namespace {

// ---------------------------------------------------------------------------
// Lists and nodes

TXTrackNodeSet* Set() {
  // Null without a bound project; the node functions below all depend on this lookup, directly or
  // through ActiveList and Node.
  TXMap* map = CurrentMap();
  return map ? &map->World().TrackNodes() : nullptr;
}
// Found anew on each call, so a row called after SetActiveList already works on the newly chosen
// list. A missing set and a missing active list both give null and look the same to the callers.
TXTrackNodeList* ActiveList() {
  TXTrackNodeSet* set = Set();
  return set ? set->GetActiveList() : nullptr;
}
// stated is the answer when there is no active list. It is 0 unless the caller says otherwise:
// IndexByName passes -1, since 0 can be a real index.
template <class R, class F>
R OnActive(F&& body, int32_t stated = 0) noexcept {
  return Act<R>(ActiveList(), std::forward<F>(body), stated);
}
// A node of a list of the bound map's world: a handle to a node of another
// world (or to a road point, which no list holds) names none.
TXTrackNode* Node(int32_t handle) {
  TXTrackNode* node = CheckTrackNodeHandle(handle);
  // A node without a list leaves set null and so falls through to the null answer. The loop below
  // then looks for the node's list among those of this map's set, comparing pointers. A node
  // returned from here therefore has a List that is not null, which SetName and OnPair rely on
  // when they use it unchecked.
  const TXTrackNodeSet* set = node && node->List ? Set() : nullptr;
  if (set)
    for (int32_t i = 0; i < set->Count(); ++i)
      if (set->GetList(i) == node->List) return node;
  // Reached for a dead handle, a node without a list, a missing map and a node of another world
  // alike; callers cannot tell these apart.
  return nullptr;
}
// Index lookup in the active list only, unlike Node, which accepts a node from whichever list of
// the set holds it.
TXTrackNode* NodeAt(int32_t index) {
  TXTrackNodeList* list = ActiveList();
  return list ? list->GetNode(index) : nullptr;
}
// Turns a missing node into handle 0, so scripts can test the result of an add, a search or a
// lookup in the same way.
int32_t HandleOf(const TXTrackNode* node) { return node ? node->ScriptId.Handle() : 0; }

// ---------------------------------------------------------------------------
// Nodes of the active list

void ClearList(TScriptStringRef group) {
  // Acts by group on the active list alone; the same group name in another list of the set is not
  // touched by this call.
  OnActive<void>([&](TXTrackNodeList& list) { list.ClearGroup(group.str()); });
}
int32_t AddNodeCheckPos(TScriptStringRef group, float x, float y, float z, int32_t layer, int32_t checkPos) {
  return OnActive<int32_t>([&](TXTrackNodeList& list) {
    // AddNode may give no node, for which the script gets 0, so a script should test the handle
    // before it sets properties or links.
    return HandleOf(list.AddNode(group.str(), {x, y, z}, layer, ArgBool(checkPos)));
  });
}
int32_t AddNode(TScriptStringRef group, float x, float y, float z, int32_t layer) {
  // The plain form is the checked form with checkPos on; a script that wants the check off must
  // call AddTrackNodeCheckPos.
  return AddNodeCheckPos(group, x, y, z, layer, 1);
}
int32_t NodeCount() {
  return OnActive<int32_t>([](TXTrackNodeList& list) { return list.Count(); });
}
int32_t HandleByIndex(int32_t index) { return HandleOf(NodeAt(index)); }
int32_t HandleByPosition(float x, float y, float z) {
  // Searches by all three coordinates and takes no layer. Nearest is the looser search, by layer
  // and two coordinates.
  return OnActive<int32_t>([&](TXTrackNodeList& list) { return HandleOf(list.FindByPosition({x, y, z})); });
}
void PositionByIndex(int32_t index, float* x, float* y, float* z) {
  const TXTrackNode* node = NodeAt(index);
  // The position is copied first, or set to zero when there is no node, so the script's variables
  // are written in both cases. A zero result alone therefore does not prove that a node stands at
  // the origin.
  const TVec3f p = node ? node->Position : TVec3f{0, 0, 0};
  if (x) *x = p.x;
  if (y) *y = p.y;
  if (z) *z = p.z;
}
int32_t HandleByGameObject(int32_t goHandle) {
  // Two lookups are nested: the object must be found first, then a node at its place in the active
  // list. The absolute position is used because nodes are placed in world coordinates, whereas an
  // object's own position may be relative to a parent. Either lookup failing answers 0.
  return Act<int32_t>(CheckGameObjectHandle(goHandle), [](TXGameObject& o) {
    return OnActive<int32_t>(
        [&](TXTrackNodeList& list) { return HandleOf(list.FindByPosition(o.AbsolutePosition().xyz())); });
  });
}
// Deletes by index in the active list. An index got from IndexByHandle counts in the node's own
// list, so it fits here only when that list is the active one.
void DeleteByIndex(int32_t index) {
  OnActive<void>([&](TXTrackNodeList& list) { list.DeleteNode(index); });
}
int32_t IndexByHandle(int32_t handle) {
  // Answers the node's index in the list that holds it, which need not be the active list. A
  // missing node gives -1, because 0 can be a real index.
  return Act<int32_t>(
      Node(handle), [](TXTrackNode& node) { return node.Index; }, -1);
}
int32_t IndexByName(TScriptStringRef name) {
  return OnActive<int32_t>(
      [&](TXTrackNodeList& list) {
        // There are two ways to -1: this inner one for a name the list does not hold, and the
        // stated value below for having no active list.
        const TXTrackNode* node = list.FindByName(name.str());
        return node ? node->Index : -1;
      },
      -1);
}
void NameByIndex(TScriptString* result, int32_t index) {
  ActText(result, NodeAt(index), [](TXTrackNode& node) { return node.Name; });
}
void SetNameByIndex(int32_t index, TScriptStringRef name) {
  // Renames through the owning list instead of writing Name directly, because the list is also
  // what answers FindByName and has to know of the change.
  Act<void>(NodeAt(index), [&](TXTrackNode& node) { node.List->RenameNode(&node, name.str()); });
}
int32_t LayerCount(int32_t layer) {
  return OnActive<int32_t>([&](TXTrackNodeList& list) { return list.CountInLayer(layer); });
}
int32_t HandleByLayerByIndex(int32_t layer, int32_t index) {
  // The index counts within the layer, not within the whole list, so it goes together with
  // LayerCount and must not be passed to the functions ending in ByIndex.
  return OnActive<int32_t>([&](TXTrackNodeList& list) { return HandleOf(list.NodeInLayer(layer, index)); });
}
int32_t GroupCount(TScriptStringRef group) {
  return OnActive<int32_t>([&](TXTrackNodeList& list) { return list.CountInGroup(group.str()); });
}
int32_t Nearest(float x, float y, int32_t layer) {
  // The argument order changes here: scripts pass x, y, layer while the list takes the layer
  // first. All are numbers, so a mix-up would compile without complaint.
  return OnActive<int32_t>([&](TXTrackNodeList& list) { return HandleOf(list.FindNearest(layer, x, y)); });
}

// ---------------------------------------------------------------------------
// Node properties

void PositionByHandle(int32_t handle, float* x, float* y, float* z) {
  // Does the same as PositionByIndex, but for a node in whichever list of the set holds it. The
  // zeros written for a missing node agree with kNodeZeroed on its row.
  const TXTrackNode* node = Node(handle);
  const TVec3f p = node ? node->Position : TVec3f{0, 0, 0};
  if (x) *x = p.x;
  if (y) *y = p.y;
  if (z) *z = p.z;
}
void SetPosition(int32_t handle, float x, float y, float z) {
  // Goes through the node's own SetPosition, while most setters below write a field directly. Keep
  // the call, so that whatever the node does on a move still happens.
  Act<void>(Node(handle), [&](TXTrackNode& node) { node.SetPosition({x, y, z}); });
}
int32_t Layer(int32_t handle) {
  return Act<int32_t>(Node(handle), [](TXTrackNode& node) { return node.Layer; });
}
void Name(TScriptString* result, int32_t handle) {
  ActText(result, Node(handle), [](TXTrackNode& node) { return node.Name; });
}
void SetName(int32_t handle, TScriptStringRef name) {
  Act<void>(Node(handle), [&](TXTrackNode& node) { node.List->RenameNode(&node, name.str()); });
}
void SetBounded(int32_t handle, int32_t bounded) {
  // The bounding settings are four separate values: this switch, a position, a direction and FOV.
  // Each is stored by its own row, so a script may set them in any order, and switching Bounded
  // off leaves the other three as they are.
  Act<void>(Node(handle), [&](TXTrackNode& node) { node.Bounded = ArgBool(bounded); });
}
void SetBoundingPosition(int32_t handle, float x, float y, float z) {
  Act<void>(Node(handle), [&](TXTrackNode& node) { node.BoundingPosition = {x, y, z}; });
}
// Taken as given: the bounding test divides by its length.
void SetBoundingDirection(int32_t handle, float x, float y, float z) {
  // The vector is not normalised: (0, 0, 5) is stored with its length of 5 and points the same way
  // as (0, 0, 1).
  Act<void>(Node(handle), [&](TXTrackNode& node) { node.BoundingDirection = {x, y, z}; });
}
void SetFOV(int32_t handle, float fov) {
  // Stored without conversion or clamping, so the script must give the unit the node's bounding
  // test expects.
  Act<void>(Node(handle), [&](TXTrackNode& node) { node.FOV = fov; });
}
bool Enabled(int32_t handle) {
  return Act<bool>(Node(handle), [](TXTrackNode& node) { return node.Enabled; });
}
void SetEnabled(int32_t handle, int32_t enabled) {
  Act<void>(Node(handle), [&](TXTrackNode& node) { node.Enabled = ArgBool(enabled); });
}
float DistFactor(int32_t handle) {
  // A missing node answers 1, not 0, so a script that multiplies by the result is left with its
  // distance unchanged. The row states the same 1 as its failure answer, and the two must stay
  // equal.
  return Act<float>(
      Node(handle), [](TXTrackNode& node) { return node.DistFactor; }, 1);
}
void SetDistFactor(int32_t handle, float factor) {
  Act<void>(Node(handle), [&](TXTrackNode& node) { node.DistFactor = factor; });
}

// ---------------------------------------------------------------------------
// Links

// Both nodes of one list, or nothing.
template <class F>
void OnPair(int32_t a, int32_t b, F&& body) {
  // Both handles are resolved before anything is done, so one bad handle changes nothing. The body
  // gets the nodes' own list, which need not be the active one. The same handle given twice passes
  // this test, with u and v the same node.
  TXTrackNode* u = Node(a);
  TXTrackNode* v = Node(b);
  if (u && v && u->List == v->List) Act<void>(u->List, [&](TXTrackNodeList& list) { body(list, u, v); });
}
void Connect(int32_t a, int32_t b) {
  // Connect takes the pair as equals, while in OneSideConnect the order of the handles matters, as
  // the link is made from one side only.
  OnPair(a, b, [](TXTrackNodeList& list, TXTrackNode* u, TXTrackNode* v) { list.Connect(u, v); });
}
void OneSideConnect(int32_t a, int32_t b) {
  OnPair(a, b, [](TXTrackNodeList& list, TXTrackNode* u, TXTrackNode* v) { list.OneSideConnect(u, v); });
}
void Reflect() {
  // Works on the whole active list, not on a pair, so links in the other lists are not affected by
  // this call.
  OnActive<void>([](TXTrackNodeList& list) { list.ReflectConnections(); });
}
void Break(float dist) {
  OnActive<void>([&](TXTrackNodeList& list) { list.BreakConnections(dist); });
}
int32_t NeighbourCount(int32_t handle) {
  // The size is narrowed to int32_t because script integers have 32 bits.
  return Act<int32_t>(Node(handle), [](TXTrackNode& node) { return int32_t(node.Neighbours.size()); });
}
int32_t NeighbourByIndex(int32_t handle, int32_t index) {
  // The index is a place among this node's neighbours, not in the list. No neighbour there gives
  // handle 0.
  return Act<int32_t>(Node(handle), [&](TXTrackNode& node) { return HandleOf(node.GetNeighbour(index)); });
}
bool Connected(int32_t a, int32_t b) {
  TXTrackNode* u = Node(a);
  TXTrackNode* v = Node(b);
  // A link in either direction counts. After OneSideConnect(a, b) the answer is True for (a, b)
  // and also for (b, a), so this cannot tell a script which way a link runs.
  return u && v && (u->HasNeighbour(v) || v->HasNeighbour(u));
}

// ---------------------------------------------------------------------------
// Paths

bool FindPath(int32_t a, int32_t b) {
  // Stays false when OnPair does not run its body, so a bad handle or nodes of two different lists
  // answer the same as no path found.
  bool found = false;
  OnPair(a, b, [&](TXTrackNodeList& list, TXTrackNode* u, TXTrackNode* v) {
    // The search takes indices, which are valid here because both nodes are known to belong to
    // this list. Its result is kept in the list, where PointCount, PointByIndex and PathLength
    // read it, so a script should read the points before it searches that list again.
    found = list.FindPath(u->Index, v->Index, true);
  });
  return found;
}
bool PathExists(int32_t a, int32_t b) {
  TXTrackNode* u = Node(a);
  TXTrackNode* v = Node(b);
  if (!u || !v) return false;
  // A node reaches itself without a search. Nodes of different lists answer False without one too,
  // as links are made only inside one list.
  return u == v ||
         (u->List == v->List && Act<bool>(u->List, [&](TXTrackNodeList& list) { return list.PathExists(u, v); }));
}
int32_t PointCount() {
  // Reads the active list, while FindPath writes to the nodes' own list. If the two differ, the
  // script must make the nodes' list active first.
  return OnActive<int32_t>([](TXTrackNodeList& list) { return int32_t(list.TrackPoints.size()); });
}
void PointByIndex(int32_t index, float* x, float* y) {
  const TXTrackNodeList* list = ActiveList();
  // The list is tested before its points are touched, and the sign before the cast, because -1 as
  // a size_t would become a huge number. With 3 points, the indices 0 to 2 are inside and 3 is
  // not.
  const bool inside = list && index >= 0 && size_t(index) < list->TrackPoints.size();
  if (x) *x = inside ? list->TrackPoints[size_t(index)].x : 0;
  // The script's y is the point's z, as the path is given to scripts in the ground plane: a point
  // with x = 3 and z = 7 is answered as 3 and 7. The height is not available through this row.
  if (y) *y = inside ? list->TrackPoints[size_t(index)].z : 0;
}
float PathLength() {
  return OnActive<float>([](TXTrackNodeList& list) { return list.PathLength; });
}

// ---------------------------------------------------------------------------
// The set

int32_t GetOrCreateList(int32_t index) {
  return Act<int32_t>(Set(), [&](TXTrackNodeSet& set) {
    // The index is not passed on to AddList, so the set decides where the new list goes. A script
    // should use the returned handle and not assume that the list now stands at the index it asked
    // for.
    if (!set.GetList(index)) return set.AddList()->ScriptId.Handle();
    // Asking for a list that exists also makes it the active one, so this row is not a mere
    // lookup: the rows for the active list work on it from here on.
    set.ActiveListIndex = index;
    return set.GetList(index)->ScriptId.Handle();
  });
}
void SetActiveList(int32_t index) {
  Act<void>(Set(), [&](TXTrackNodeSet& set) {
    // An index without a list is ignored and the earlier list stays active, so this row cannot
    // leave the set pointing at a list that does not exist.
    if (set.GetList(index)) set.ActiveListIndex = index;
  });
}
int32_t ActiveListIndex() {
  // Without a map this answers 0, which is also the index of the first list, so 0 does not prove
  // that a list exists.
  return Act<int32_t>(Set(), [](TXTrackNodeSet& set) { return set.ActiveListIndex; });
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kNode = HandleArg(THandleKind::TrackNode);
// For the row with var parameters: on a bad handle they are stated as zeroed, which is what
// PositionByHandle writes itself.
const TApiFailure kNodeZeroed = HandleArg(THandleKind::TrackNode, 0, TVarsOnFailure::Zeroed);
const TApiFailure kMinusOne{THandleKind::None, 0, -1, TVarsOnFailure::Left, ""};

// The order of the rows is their place in the family, starting at 58, one past the TrackNodes base
// of 57. The second argument of a row states what it answers for a bad handle or a failed lookup,
// and it has to agree with the default in the function above, such as the -1 of IndexByHandle.
const auto kRows = Places<map_order::TrackNodes + 1>({
    Row<&ClearList>("procedure ClearTrackNodeList(const Group: String)"),
    Row<&AddNode>(
        "function AddTrackNode(const Group: String; const x, y, z : Float; const aLayer : Integer) : Integer"),
    Row<&AddNodeCheckPos>("function AddTrackNodeCheckPos(const Group: String; const x, y, z : Float; const aLayer : "
                          "Integer; const checkPos : Boolean) : Integer"),
    Row<&NodeCount>("function GetTrackNodeCount : Integer"),
    Row<&HandleByIndex>("function GetTrackNodeHandleByIndex(const index : Integer) : Integer"),
    Row<&HandleByPosition>("function GetTrackNodeHandleByPosition(const x, y, z : Float) : Integer"),
    Row<&PositionByIndex>("procedure GetTrackNodePositionByIndex(const index : Integer; var x, y, z : Float)"),
    Row<&HandleByGameObject>("function GetTrackNodeHandleByGOHandle(const goHandle : Integer) : Integer",
                             HandleArg(THandleKind::GameObject)),
    Row<&DeleteByIndex>("procedure DeleteTrackNodeByIndex(const index : Integer)"),
    Row<&IndexByHandle>("function GetTrackNodeIndexByHandle(const tnHandle : Integer) : Integer",
                        HandleArg(THandleKind::TrackNode, -1, TVarsOnFailure::Left)),
    Row<&IndexByName>("function GetTrackNodeIndexByName(const name : String) : Integer", kMinusOne),
    Row<&NameByIndex>("function GetTrackNodeNameByIndex(const index : Integer) : String"),
    Row<&SetNameByIndex>("procedure SetTrackNodeNameByIndex(const index : Integer; const name : String)"),
    Row<&LayerCount>("function GetLayerTrackNodesCount(const layer : Integer) : Integer"),
    Row<&HandleByLayerByIndex>("function GetTrackNodeHandleByLayerByIndex(const layer, index : Integer) : Integer"),
    Row<&GroupCount>("function GetTrackNodesCountByGroup(const aGroup : String) : Integer"),
    Row<&Nearest>("function GetNearestTrackNodeHandle(const x, y : Float; layer : Integer) : Integer"),
    Row<&PositionByHandle>("procedure GetTrackNodePositionByHandle(const tnHandle : Integer; var x, y, z : Float)",
                           kNodeZeroed),
    Row<&SetPosition>("procedure SetTrackNodePositionByHandle(const tnHandle : Integer; x, y, z : Float)", kNode),
    Row<&Layer>("function GetTrackNodeLayerByHandle(const tnHandle: Integer) : Integer", kNode),
    Row<&Name>("function GetTrackNodeNameByHandle(const tnHandle : Integer) : String", kNode),
    Row<&SetName>("procedure SetTrackNodeNameByHandle(const tnHandle : Integer; const aName : String)", kNode),
    Row<&SetBounded>("procedure SetTrackNodeBoundedByHandle(const tnHandle : Integer; const cBounded : Boolean)",
                     kNode),
    Row<&SetBoundingPosition>("procedure SetTrackNodeBoundingPositionByHandle(const tnHandle : Integer; const posX, "
                              "posY, posZ : Float)",
                              kNode),
    Row<&SetBoundingDirection>("procedure SetTrackNodeBoundingDirectionByHandle(const tnHandle : Integer; const dirX, "
                               "dirY, dirZ : Float)",
                               kNode),
    Row<&SetFOV>("procedure SetTrackNodeFOVByHandle(const tnHandle : Integer; const FOV : Float)", kNode),
    Row<&Enabled>("function GetTrackNodeEnabledByHandle(const tnHandle : Integer) : Boolean", kNode),
    Row<&SetEnabled>("procedure SetTrackNodeEnabledByHandle(const tnHandle : Integer; const aEnabled : Boolean)",
                     kNode),
    Row<&DistFactor>("function GetTrackNodeDistFactorByHandle(const tnHandle : Integer) : Float",
                     HandleArg(THandleKind::TrackNode, 1, TVarsOnFailure::Left)),
    Row<&SetDistFactor>("procedure SetTrackNodeDistFactorByHandle(const tnHandle : Integer; const aDistFactor : Float)",
                        kNode),
    Row<&Connect>("procedure ConnectTrackNodesByHandle(const tnHandle1, tnHandle2 : Integer)", kNode),
    Row<&OneSideConnect>("procedure OneSideConnectTrackNodesByHandle(const tnHandle1, tnHandle2 : Integer)", kNode),
    Row<&Reflect>("procedure ReflectTrackNodeConnections"),
    Row<&Break>("procedure BreakConnectionsByTrackNodes(Dist: Float)"),
    Row<&NeighbourCount>("function GetTrackNodeNeighboursCountByHandle(const tnHandle : Integer) : Integer", kNode),
    Row<&NeighbourByIndex>(
        "function GetTrackNodeNeighbourHandleByHandleByIndex(const tnHandle, index : Integer) : Integer", kNode),
    Row<&Connected>("function GetTrackNodesConnectedByHandle(const tnHandle1, tnHandle2 : Integer) : Boolean", kNode),
    Row<&FindPath>("function GetTrackNodePathByHandle(const tnHandle1, tnHandle2 : Integer) : Boolean", kNode),
    Row<&PathExists>("function TrackNodePathExistByHandle(const tnHandle1, tnHandle2 : Integer) : Boolean", kNode),
    Row<&PointCount>("function GetTrackNodeTPCount : Integer"),
    Row<&PointByIndex>("procedure GetTrackNodeTPByIndex(const tpIndex : Integer; var x, y : Float)"),
    Row<&PathLength>("function GetTrackNodePathLength : Float"),
    Row<&GetOrCreateList>("function GetOrCreateTrackNodeList(index : Integer) : Integer"),
    Row<&SetActiveList>("procedure SetActiveTrackNodeList(index : Integer)"),
    Row<&ActiveListIndex>("function GetActiveTrackNodeListIndex : Integer"),
});
// Places 58 to 102 are 45 rows, and the collision topic begins right after them from its base of
// 102. A changed count here means moving that base too.
static_assert(std::size(kRows) == 45, "the track-node topic has 45 members");

}  // namespace
}  // namespace map_tracknodes

TApiTable MapTrackNodeRows() { return map_tracknodes::kRows; }

}  // namespace engine::scriptapi
