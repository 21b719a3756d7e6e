// The scene-object side of a game object: visibility, local and absolute
// points and placement, the identity-matrix shortcuts of large trees of
// child objects, per-object shader uniforms, a progress step on demand,
// and destruction now or at the end of the frame step.
//
// Sections: visibility and points | orientation and identity |
// uniforms | progress and destruction | rows
#include "base/maths/vectorgeometry.h"
#include "content/properties/properties.h"
#include "content/properties/slotproperties.h"
#include "project/project.h"
#include "render/shaders/customshader.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/frame/roles.h"
#include "scriptapi/objects/objects.h"
#include "terrain/space/spacepartition.h"

namespace engine::scriptapi {

// Walks up from the running script's own object to the root. True means that o is that object or
// one of its ancestors, so deleting o would pull the object from under the running script. For a
// script on a wheel whose parent is a car, both wheel and car give true, and a second wheel gives
// false. Without a script instance nothing runs and the walk isn't started.
bool RunsInside(TXGameObject& o) {
  if (!DMScriptInstanceExists()) return false;
  for (auto* p = MyGameObject(); p; p = p->GetParentObject())
    if (p == &o) return true;
  return false;
}

// Takes the object out of the scene now and leaves the freeing for later. It is cut loose from
// player, space partition and parent before the script instance gets it, so none of them still
// holds it while it waits. The caller gives up ownership and must not delete it afterwards.
void HoldUntilRunEnds(TXGameObject& o) {
  // Its player may go before the host frees it: it keeps none.
  if (o.IsWorldObject())
    if (IXGamePlayer* player = o.GetGamePlayer()) player->DetachGameObject(&o);
  // Done for child objects as well, which the detaching above passes over.
  o.SetPlayer(nullptr);
  o.ReleaseSpaceChild();
  // Once it has no parent, the object can't be freed a second time along with that parent while
  // the script instance owns it.
  o.Reparent(nullptr);
  // The raw pointer becomes owned here, so this has to be the last step: after it the object
  // belongs to the script instance.
  DMScriptInstance().HoldWhileRunning(nullptr, std::unique_ptr<TObject>(&o));
}

// After this call o must not be used, whichever way it went. The object has to come from new and
// have no other owner that would free it, since both branches end in a delete.
void DestroyGameObject(TXGameObject& o) {
  if (RunsInside(o))
    HoldUntilRunEnds(o);
  else
    delete &o;
}

namespace objects_transforms {
namespace {

// A null pointer skips its coordinate and the other two are still written.
void Store(float* x, float* y, float* z, const TVec3f& v) {
  if (x) *x = v.x;
  if (y) *y = v.y;
  if (z) *z = v.z;
}
// The counterpart of Store for var parameters that also carry input; a missing coordinate reads as
// 0.
TVec3f Load(const float* x, const float* y, const float* z) { return {x ? *x : 0.0f, y ? *y : 0.0f, z ? *z : 0.0f}; }

// ---------------------------------------------------------------------------
// Visibility and points

bool Visible(TXGameObject& o) { return o.Visible(); }
void SetVisible(TXGameObject& o, int32_t value) { o.SetVisible(ArgBool(value)); }
// A world object whose partition entry was drawn in the partition's latest
// render pass; never a child object.
bool VolumeClipped(TXGameObject& o) {
  if (!o.IsWorldObject()) return false;
  // An object without an entry, or with an entry outside a partition, counts as not drawn.
  TXSpaceChild* entry = SpaceEntryOf(o);
  TXSpacePartition* partition = entry ? entry->SpacePartition() : nullptr;
  // The entry keeps the count of the pass that last drew it. With the partition at 120, an entry
  // at 120 was drawn in the latest pass and one at 119 was not.
  return partition && entry->RenderCount >= partition->RenderCount();
}

// The same three variables are input and output. Load has read all of them before Store writes the
// first, so the result doesn't mix old and new coordinates.
void LocalToAbsolute(TXGameObject& o, float* x, float* y, float* z) {
  Store(x, y, z, o.LocalToAbsoluteAffine(Load(x, y, z)));
}
void AbsoluteToLocal(TXGameObject& o, float* x, float* y, float* z) {
  Store(x, y, z, o.AbsoluteToLocalAffine(Load(x, y, z)));
}
void AbsolutePosition(TXGameObject& o, float* x, float* y, float* z) { Store(x, y, z, o.AbsolutePosition().xyz()); }
// The w of 1 makes this a point, which translation moves; directions carry 0.
void SetAbsolutePosition(TXGameObject& o, float x, float y, float z) { o.SetAbsolutePosition({x, y, z, 1}); }
void AbsoluteScale(TXGameObject& o, float* x, float* y, float* z) {
  // Filled by the call below through a reference; only x, y and z go back to the script.
  TVector4f scale;
  o.GetAbsoluteScale(scale);
  Store(x, y, z, scale.xyz());
}

// ---------------------------------------------------------------------------
// Orientation and the identity shortcuts

// Up is written as it stands, then Direction through its setter: one
// notification, which squares the two.
void SetOrientation(TXGameObject& o, float upX, float upY, float upZ, float dirX, float dirY, float dirZ) {
  o.Up().SetXYZWSilently(upX, upY, upZ, 0);
  o.Direction().SetVector(dirX, dirY, dirZ);
}
// Up (0, 1, 0) and direction (1, 0, 0) when there is no object.
void Orientation(int32_t handle, float* upX, float* upY, float* upZ, float* dirX, float* dirY, float* dirZ) {
  // The defaults are written before the handle is looked at and are replaced only if it gives an
  // object. That is why this function takes the handle itself instead of going through Pair, and
  // why its row says that the vars are stated on failure.
  Store(upX, upY, upZ, {0, 1, 0});
  Store(dirX, dirY, dirZ, {1, 0, 0});
  Act<void>(CheckGameObjectHandle(handle), [&](TXGameObject& o) {
    Store(upX, upY, upZ, o.Up().GetAsAffine());
    Store(dirX, dirY, dirZ, o.Direction().GetAsAffine());
  });
}

// Compares without a tolerance, so an X of 0.0001 is already not 0, and a NaN never matches. The w
// part is left out.
bool IsDefault(const TKRTCoordinates& c, const TVec3f& v) { return c.X() == v.x && c.Y() == v.y && c.Z() == v.z; }

// An object left at the identity (exactly) draws with its parent's matrix,
// and its root may then skip marking the children.
void SetMatrix(TXGameObject& o, float px, float py, float pz, float dx, float dy, float dz, float ux, float uy,
               float uz) {
  // The three silent writes raise no notification, so nothing reacts to a half-written matrix; the
  // single call at the end reports them together.
  o.Position().SetXYZWSilently(px, py, pz, 1);
  o.Direction().SetXYZWSilently(dx, dy, dz, 0);
  o.Up().SetXYZWSilently(ux, uy, uz, 0);
  // The scale isn't among the arguments but still counts: an object scaled to (2, 1, 1) isn't at
  // the identity even when position, direction and up are. The axes compared with are direction
  // (0, 0, 1) and up (0, 1, 0).
  const bool identity = IsDefault(o.Position(), {0, 0, 0}) && IsDefault(o.Direction(), {0, 0, 1}) &&
                        IsDefault(o.Up(), {0, 1, 0}) && IsDefault(o.Scale(), {1, 1, 1});
  // Set both ways, so an object that moves off the identity loses the shortcut and uses its own
  // matrix again.
  o.SetUseIdentityMatrix(identity);
  if (identity) o.TryRootUseNoChildrenRecTransformation();
  // The silent writes passed by the setters, so the change of axes is marked by hand, and before
  // the notification goes out.
  o.VirtualAxesChanged = true;
  o.AdjustToCoordinateChange(&o.Position());
}

void ResetDirUp(TXGameObject& o) {
  // An object without properties, or whose default axes aren't enabled, keeps its present
  // orientation.
  TXDirectionUpProperty* axes = o.Properties() ? o.Properties()->DirectionUpProperty() : nullptr;
  if (!axes || !axes->Enabled) return;
  o.SetDirection(axes->DefaultDirection);
  o.SetUp(axes->DefaultUp);
}

bool UseIdentity(TXGameObject& o) { return o.GetUseIdentityMatrix(); }
void SetUseIdentity(TXGameObject& o, int32_t value) { o.SetUseIdentityMatrix(ArgBool(value)); }
bool NoChildrenChange(TXGameObject& o) { return o.GetUseNoChildrenRecTransformationChanged(); }
void SetNoChildrenChange(TXGameObject& o, int32_t value) { o.SetUseNoChildrenRecTransformationChanged(ArgBool(value)); }
void TryRootNoChildrenChange(TXGameObject& o) { o.TryRootUseNoChildrenRecTransformation(); }
// The objects of the tree that keep a transformation of their own.
int32_t SetupIdentity(TXGameObject& o) {
  // The tree walk receives the counter by reference, so it has to start at 0 here.
  int32_t count = 0;
  o.SetupIdentityRecTransformation(count);
  return count;
}
// Does the same from the top of the tree. Whichever object of a tree the script names, the whole
// tree is set up and counted.
int32_t RootSetupIdentity(TXGameObject& o) { return SetupIdentity(*o.GetRootObject()); }

// ---------------------------------------------------------------------------
// Uniforms: the value of uniform i of the object (when it has that many),
// and with children of its direct scene children (past the proxy) too.

template <class F>
void ForUniform(TXGameObject& o, int32_t i, int32_t children, F&& set) {
  // The index is tested against each target's own count, as a child may have fewer or more
  // uniforms than the object. With i = 2, an object with 2 uniforms stays as it is while its child
  // with 3 is set. Only the first element of the uniform's values is written.
  auto apply = [&](TXGameObject& target) {
    TXDynamicUniforms* uniforms = target.DynamicUniforms();
    if (uniforms && i >= 0 && i < uniforms->Count()) set(uniforms->GetItem(i)->UValue[0]);
  };
  apply(o);
  if (!ArgBool(children)) return;
  // Starts at 1 because child 0 is the proxy. Children that aren't game objects are passed over by
  // the cast, and grandchildren aren't reached.
  for (int32_t c = 1; c < o.GetChildCount(); ++c)
    if (auto* child = dynamic_cast<TXGameObject*>(o.GetChild(c))) apply(*child);
}
void SetUniform1f(TXGameObject& o, int32_t i, float f, int32_t children) {
  // Writes x alone; y, z and w keep their values, while SetUniform4f replaces all four.
  ForUniform(o, i, children, [f](TVector4f& value) { value.x = f; });
}
void SetUniform4f(TXGameObject& o, int32_t i, float x, float y, float z, float w, int32_t children) {
  ForUniform(o, i, children, [&](TVector4f& value) { value = {x, y, z, w}; });
}

// ---------------------------------------------------------------------------
// Progress and destruction

void ResetProgressLastTime(TXGameObject& o) {
  // Brings the object's last progress time up to the project's clock without running a step. With
  // no project bound there is no clock to read and nothing changes.
  if (TXProject* project = BoundProject()) o.LastProgressTime = project->Cadencer().GetCurrentTime();
}
void DoProgress(TXGameObject& o) {
  // Runs one step of this object at once, inside the script call, with the times the cadencer
  // holds for the current frame.
  if (TXProject* project = BoundProject()) o.ProgressFrame(project->Cadencer().GetCurrentProgressTimes());
}

void RequestDestroy(TXGameObject& o) {
  // Leaves the object alive for the rest of the frame step, where DestroyGameObject takes it out
  // at once. The RunsInside test isn't needed here.
  if (TXProject* project = BoundProject()) project->RecordManager()->RequestDestroy(&o);
}

// ---------------------------------------------------------------------------
// Rows

const TApiFailure kObject = HandleArg(THandleKind::GameObject);

template <auto Body>
using Pair = Twins<GameObjectOwner, Body>;

// The child flag of the uniform rows is a Boolean to scripts and an int32_t in the bodies, which
// ForUniform converts.
const auto kRows = Places<go_order::Transforms + 1>({
    Row<&Pair<&Visible>::ByHandle>("function GetGameObjectVisibleByHandle(GOHandle: Integer): Boolean", kObject),
    Row<&Pair<&Visible>::My>("function GetGameObjectMyVisible(): Boolean"),
    Row<&Pair<&SetVisible>::ByHandle>("procedure SetGameObjectVisibleByHandle(GOHandle: Integer; Visible: Boolean)",
                                      kObject),
    Row<&Pair<&SetVisible>::My>("procedure SetGameObjectMyVisible(Visible: Boolean)"),
    Row<&Pair<&VolumeClipped>::ByHandle>(
        "function GetGameObjectIsVolumeClippedByHandle(const GOHandle : Integer) : Boolean", kObject),
    Row<&Pair<&VolumeClipped>::My>("function GetGameObjectMyIsVolumeClipped : Boolean"),
    Row<&Pair<&LocalToAbsolute>::ByHandle>(
        "procedure GameObjectLocalToAbsoluteByHandle(GOHandle: Integer; var x, y, z : Float)", kObject),
    Row<&Pair<&AbsoluteToLocal>::ByHandle>(
        "procedure GameObjectAbsoluteToLocalByHandle(GOHandle: Integer; var x, y, z : Float)", kObject),
    Row<&Pair<&SetUniform1f>::ByHandle>(
        "procedure SetGameObjectUniform1f(const GOHandle, i : Integer; f : Float; Children : Boolean)", kObject),
    Row<&Pair<&SetUniform1f>::My>(
        "procedure SetGameObjectMyUniform1f(const i : Integer; f : Float; Children : Boolean)"),
    Row<&Pair<&SetUniform4f>::ByHandle>(
        "procedure SetGameObjectUniform4f(const GOHandle, i : Integer; x, y, z, w : Float; Children : Boolean)",
        kObject),
    Row<&Pair<&SetUniform4f>::My>(
        "procedure SetGameObjectMyUniform4f(const i : Integer; x, y, z, w : Float; Children : Boolean)"),
});

// Orientation is bound directly, without Pair, since it checks its handle itself.
// DestroyGameObject is the same function that the engine's other code can call, so a script naming
// its own handle here also gets the delayed freeing.
const auto kExRows = Places<go_order::TransformsEx + 1>({
    Row<&Pair<&AbsolutePosition>::ByHandle>(
        "procedure GetGameObjectAbsolutePositionByHandle(const goHnd : Integer; var x : Float; var y : Float; var z : "
        "Float)",
        kObject),
    Row<&Pair<&SetAbsolutePosition>::ByHandle>(
        "procedure SetGameObjectAbsolutePositionByHandle(const goHnd : Integer; const x, y, z : Float)", kObject),
    Row<&Pair<&AbsoluteScale>::ByHandle>(
        "procedure GetGameObjectAbsoluteScaleByHandle(const goHnd : Integer; var x : Float; var y : Float; var z : "
        "Float)",
        kObject),
    Row<&Pair<&SetOrientation>::ByHandle>("procedure SetGameObjectOrientationByHandle(GOHandle: Integer; up_x: Float; "
                                          "up_y: Float; up_z: Float; dir_x: Float; dir_y: Float; dir_z: Float)",
                                          kObject),
    Row<&Orientation>("procedure GetGameObjectOrientationByHandle(GOHandle: Integer; var up_x: Float; var up_y: Float; "
                      "var up_z: Float; var dir_x: Float; var dir_y: Float; var dir_z: Float)",
                      HandleArg(THandleKind::GameObject, 0, TVarsOnFailure::Stated)),
    Row<&Pair<&SetMatrix>::ByHandle>("procedure SetGameObjectMatrixByHandle(const goHandle : integer; PosX, PosY, "
                                     "PosZ, DirX, DirY, DirZ, UpX, UpY, UpZ : Float)",
                                     kObject),
    Row<&Pair<&ResetDirUp>::ByHandle>("procedure GameObjectResetDirUpByHandle(const GOHandle : Integer)", kObject),
    Row<&Pair<&ResetDirUp>::My>("procedure GameObjectMyResetDirUp"),
    Row<&Pair<&SetUseIdentity>::ByHandle>(
        "procedure SetGameObjectUseIdentityMatrix(const goHnd : Integer; const val : Boolean)", kObject),
    Row<&Pair<&UseIdentity>::ByHandle>("function GetGameObjectUseIdentityMatrix(const goHnd : Integer) : Boolean",
                                       kObject),
    Row<&Pair<&SetNoChildrenChange>::ByHandle>(
        "procedure SetGameObjectUseNoChildrenRecTransformationChanged(const goHnd : Integer; const val : Boolean)",
        kObject),
    Row<&Pair<&NoChildrenChange>::ByHandle>(
        "function GetGameObjectUseNoChildrenRecTransformationChanged(const goHnd : Integer) : Boolean", kObject),
    Row<&Pair<&TryRootNoChildrenChange>::ByHandle>(
        "procedure GameObjectTryRootUseNoChildrenRecTransformationByHandle(const goHnd : Integer)", kObject),
    Row<&Pair<&SetupIdentity>::ByHandle>(
        "function GameObjectSetupIdentityRecTransformationByHandle(const goHnd : Integer) : Integer", kObject),
    Row<&Pair<&RootSetupIdentity>::ByHandle>(
        "function GameObjectRootSetupIdentityRecTransformationByHandle(const goHnd : Integer) : Integer", kObject),
    Row<&Pair<&ResetProgressLastTime>::ByHandle>(
        "procedure GameObjectResetProgressLastTimeByHandle(const goHnd : Integer)", kObject),
    Row<&Pair<&DoProgress>::ByHandle>("procedure GameObjectDoProgressByHandle(const goHnd : Integer)", kObject),
    Row<&Pair<&DestroyGameObject>::ByHandle>("procedure GameObjectDestroyByHandle(const GOHandle : Integer)", kObject),
    Row<&Pair<&RequestDestroy>::ByHandle>("procedure GameObjectRequestToDestroyByHandle(const goHnd : Integer)",
                                          kObject),
});
// The tables hold 12 and 19 rows. The sum is checked while compiling, so a change of rows has to
// change the number too.
static_assert(std::size(kRows) + std::size(kExRows) == 31, "the transforms topic has 31 members");

}  // namespace
}  // namespace objects_transforms

TApiTable GameObjectTransformRows() { return objects_transforms::kRows; }
TApiTable GameObjectTransformExRows() { return objects_transforms::kExRows; }

}  // namespace engine::scriptapi
