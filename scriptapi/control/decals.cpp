// The map's decals from scripts: placing them from the decal library,
// finding them by name, index or material, their shape and texture
// placement, the game object a decal belongs to, and how far decals are
// drawn.
//
// Without a project or decal manager the routines do nothing and answer 0
// (-1 for indexes); a bad decal handle answers 0, 0.0, False or '' and
// leaves var parameters as they were.
#include <cmath>

#include "objects/gameobject.h"
#include "project/map/map.h"
#include "project/project.h"
#include "render/materials/material.h"
#include "script/scripthost.h"
#include "scriptapi/control/control.h"
#include "scriptapi/frame/owners.h"
#include "terrain/decals/decal.h"
#include "terrain/decals/decalmanager.h"

namespace engine::scriptapi {

namespace control_decals {
namespace {

// Each manager-wide routine here starts from this lookup, made anew on every call, so no manager
// pointer is kept between calls. A null goes to Act as it is, which then gives the default answer
// instead of running the body.
TXDecalManager* Decals() {
  TXProject* project = BoundProject();
  return project ? &project->Map().DecalManager() : nullptr;
}

// A decal belongs to at most one game object, which moves it with itself;
// the decal itself keeps the link (AttachTo/Detach), so that the object
// never holds a decal the manager has freed.
TXGameObject* HolderOf(const TXDecal& decal) { return decal.AttachedObject(); }

// A new decal of the manager's: named by its counter, in its list, with
// the season's material.
TXDecal* Made(TXDecal* decal) {
  // Null passes through unchanged, so the creating call can be wrapped directly and its caller
  // needs only one test on the result.
  if (decal) decal->ApplySeasonMaterial();
  return decal;
}

// ---------------------------------------------------------------------------
// Creating, finding, removing

int32_t PutDecalByName(float x, float y, TScriptStringRef name) {
  return Act<int32_t>(Decals(), [&](TXDecalManager& m) {
    // The template is looked up before anything is created, so an unknown name answers 0 and adds
    // no decal to the map.
    if (!m.Parent() || !m.DecalCollection() || !m.DecalCollection()->FindTemplateDecal(name.view())) return 0;
    TXDecal* decal = Made(m.AddDecalFromTemplate(name.view()));
    if (!decal) return 0;
    // The script's y is a ground coordinate and becomes Z, while the vertical component is set to
    // 0. A call with x 10 and y 20 places the decal at (10, 0, 20).
    decal->Position().SetPoint(x, 0, y);
    return decal->ScriptId.Handle();
  });
}
int32_t AddNewDecal(int32_t parent, float x, float z, float rollAngle, TScriptStringRef libName,
                    TScriptStringRef decalName) {
  return Act<int32_t>(Decals(), [&](TXDecalManager& m) {
    if (!m.Parent() || !m.DecalCollection()) return 0;
    // An empty libName is allowed and leads to a plain decal from AddDecal below. Only a name that
    // is given and matches no template ends the call, again before anything is created.
    if (!libName.view().empty() && !m.DecalCollection()->FindTemplateDecal(libName.view())) return 0;
    TXDecal* decal = Made(libName.view().empty() ? m.AddDecal() : m.AddDecalFromTemplate(libName.view()));
    if (!decal) return 0;
    // An empty decalName keeps the name the decal got when the manager made it.
    if (!decalName.view().empty()) decal->Name = decalName.str();
    decal->SetTexRollAngle(rollAngle);
    decal->Position().SetPoint(x, 0, z);
    // Tying comes last, when angle and position are already set. A parent handle that resolves to
    // no game object does not fail the call: the decal stays untied and its handle is still
    // returned.
    if (TXGameObject* object = CheckGameObjectHandle(parent)) decal->AttachTo(*object);
    return decal->ScriptId.Handle();
  });
}
// Untied first, so that no object keeps a freed decal.
void DestroyDecal(int32_t handle) {
  Act<void>(CheckDecalHandle(handle), [](TXDecal& d) {
    d.Detach();
    // A decal with a manager has to go through that manager, whose list would otherwise keep a
    // pointer to freed memory; only one without a manager is deleted directly. After either branch
    // d no longer exists, so nothing in this body may use it afterwards.
    if (d.DecalManager)
      d.DecalManager->DeleteDecal(&d);
    else
      delete &d;
  });
}
int32_t IndexOfDecal(int32_t handle) {
  // The default is stated as -1 because 0 is a real index. A bad handle and a decal without a
  // manager therefore give the same answer.
  return Act<int32_t>(
      CheckDecalHandle(handle), [](TXDecal& d) { return d.DecalManager ? d.DecalManager->IndexOfDecal(&d) : -1; }, -1);
}
// Turns a lookup that found nothing into 0, the same answer the callers give without a manager, so
// a script has one value to test.
int32_t HandleOf(TXDecal* decal) { return decal ? decal->ScriptId.Handle() : 0; }
int32_t DecalByName(TScriptStringRef name) {
  return Act<int32_t>(Decals(), [&](TXDecalManager& m) { return HandleOf(m.FindDecal(name.view())); });
}
int32_t DecalByNameExt(TScriptStringRef name, TScriptStringRef libMaterial) {
  return Act<int32_t>(
      Decals(), [&](TXDecalManager& m) { return HandleOf(m.FindDecalByMaterial(name.view(), libMaterial.view())); });
}
// Indexes start at 0 and stay below DecalCount, the same range ClearDecals walks.
int32_t DecalByIndex(int32_t index) {
  return Act<int32_t>(Decals(), [&](TXDecalManager& m) { return HandleOf(m.GetDecal(index)); });
}
int32_t DecalCount() {
  return Act<int32_t>(Decals(), [](TXDecalManager& m) { return m.Count(); });
}
void ClearDecals() {
  Act<void>(Decals(), [](TXDecalManager& m) {
    // The links are cut while all decals are still alive, since ClearDecals on the next line ends
    // their use. The forward walk by index relies on Detach leaving the manager's list as it is.
    for (int32_t i = 0; i < m.Count(); ++i) m.GetDecal(i)->Detach();
    m.ClearDecals();
  });
}

// ---------------------------------------------------------------------------
// Properties

void MaterialName(TScriptString* result, int32_t handle) {
  // This is the stored summer name, not the material in use. GetData reads the latter from
  // Material(), so the two can give different names for one decal.
  ActText(result, CheckDecalHandle(handle), [](TXDecal& d) { return d.SummerLibMaterialName; });
}
void DecalName(TScriptString* result, int32_t handle) {
  ActText(result, CheckDecalHandle(handle), [](TXDecal& d) { return d.Name; });
}
void SetDecalName(int32_t handle, TScriptStringRef name) {
  Act<void>(CheckDecalHandle(handle), [&](TXDecal& d) { d.Name = name.str(); });
}
void Position(int32_t handle, float* x, float* z) {
  Act<void>(CheckDecalHandle(handle), [&](TXDecal& d) {
    *x = d.Position().X();
    *z = d.Position().Z();
  });
}
void SetPosition(int32_t handle, float x, float z) {
  Act<void>(CheckDecalHandle(handle), [&](TXDecal& d) {
    // Only the ground coordinates are replaced and the height keeps its value, unlike the placing
    // routines, which set it to 0.
    d.Position().SetX(x);
    d.Position().SetZ(z);
  });
}
float RollAngle(int32_t handle) {
  // The angle is in degrees, which is how PointDistance converts it.
  return Act<float>(CheckDecalHandle(handle), [](TXDecal& d) { return d.TexRollAngle(); });
}
void SetRollAngle(int32_t handle, float angle) {
  Act<void>(CheckDecalHandle(handle), [&](TXDecal& d) { d.SetTexRollAngle(angle); });
}
bool Visible(int32_t handle) {
  return Act<bool>(CheckDecalHandle(handle), [](TXDecal& d) { return d.Visible(); });
}
void SetVisible(int32_t handle, int32_t visible) {
  // Script Booleans arrive as 32-bit integers and pass through ArgBool before they reach the
  // decal.
  Act<void>(CheckDecalHandle(handle), [&](TXDecal& d) { d.SetVisible(ArgBool(visible)); });
}

// The values come in the same order as the parameters of SetData, so a script can read them all,
// change one and write the whole set back. A value added to one of the two must go into the other
// at the same place, and into both row texts.
void GetData(int32_t handle, float* w, float* h, float* x, float* z, float* texOff0, float* texOff1, float* scale0,
             float* scale1, float* texScale0, float* texScale1, float* texAng, float* eps, bool* texRot, bool* texScale,
             bool* texOff, bool* texOffRot, TScriptString* libMat, TScriptString* decName) {
  Act<void>(CheckDecalHandle(handle), [&](TXDecal& d) {
    *w = d.Width();
    *h = d.Height();
    *x = d.Position().X();
    *z = d.Position().Z();
    *texOff0 = d.TexOffset.x;
    *texOff1 = d.TexOffset.y;
    *scale0 = d.DecalScale().x;
    *scale1 = d.DecalScale().y;
    *texScale0 = d.TexScale.x;
    *texScale1 = d.TexScale.y;
    *texAng = d.TexRollAngle();
    *eps = d.Epsilon();
    *texRot = d.TexRotateEnable;
    *texScale = d.TexScaleEnable;
    *texOff = d.TexOffsetEnable;
    *texOffRot = d.TexOffsetByRotate;
    *libMat = TScriptString(d.Material().LibMaterialName());
    *decName = TScriptString(d.Name);
  });
}
void SetData(int32_t handle, float w, float h, float x, float z, float texOff0, float texOff1, float scale0,
             float scale1, float texScale0, float texScale1, float texAng, float eps, int32_t texRot, int32_t texScale,
             int32_t texOff, int32_t texOffRot, TScriptStringRef libMat, TScriptStringRef decName) {
  // There is no value that means "leave as it is": each argument is written, and an empty libMat
  // or decName is stored like any other text. A script that wants to change a single property
  // should start from what GetData returned.
  Act<void>(CheckDecalHandle(handle), [&](TXDecal& d) {
    d.SetWidth(w);
    d.SetHeight(h);
    d.Position().SetX(x);
    d.Position().SetZ(z);
    d.TexOffset.x = texOff0;
    d.TexOffset.y = texOff1;
    // The scale is copied, changed in x and y and set back as a whole, so its third component
    // survives and the change still goes through the setter.
    TVec3f scale = d.DecalScale();
    scale.x = scale0;
    scale.y = scale1;
    d.SetDecalScale(scale);
    d.TexScale.x = texScale0;
    d.TexScale.y = texScale1;
    d.SetTexRollAngle(texAng);
    d.SetEpsilon(eps);
    d.TexRotateEnable = ArgBool(texRot);
    d.TexScaleEnable = ArgBool(texScale);
    d.TexOffsetEnable = ArgBool(texOff);
    d.TexOffsetByRotate = ArgBool(texOffRot);
    // This names the material in use and does not write SummerLibMaterialName, so MaterialName can
    // still report another name afterwards.
    d.Material().SetLibMaterialName(libMat.str());
    d.Name = decName.str();
  });
}
int32_t ParentOf(int32_t handle) {
  return Act<int32_t>(CheckDecalHandle(handle), [](TXDecal& d) {
    TXGameObject* object = HolderOf(d);
    // An untied decal answers 0, as a bad handle does, so the answer alone does not tell the two
    // apart.
    return object ? object->ScriptId.Handle() : 0;
  });
}
void SetParent(int32_t handle, int32_t parent) {
  Act<void>(CheckDecalHandle(handle), [&](TXDecal& d) {
    // Detaching comes first and does not depend on the new parent. A decal thus never has two
    // holders, and a parent handle that resolves to no object serves to untie it.
    d.Detach();
    if (TXGameObject* object = CheckGameObjectHandle(parent)) d.AttachTo(*object);
  });
}
void PositionChanged(int32_t handle) {
  Act<void>(CheckDecalHandle(handle), [](TXDecal& d) { d.MarkTransformationChanged(); });
}
void SeasonChanged(int32_t handle) {
  // Runs the same step that Made applies to a new decal, here for one that already exists.
  Act<void>(CheckDecalHandle(handle), [](TXDecal& d) { d.ApplySeasonMaterial(); });
}

// The distance from the ground point to the decal's axis: the segment
// through its position along its direction turned by TexRollAngle about
// the vertical, reaching half the scaled Height to each side.
float PointDistance(int32_t handle, float x, float y) {
  return Act<float>(CheckDecalHandle(handle), [&](TXDecal& d) {
    // Degrees become radians, and the work is done in double until the result is narrowed to float
    // at the end.
    const double angle = double(d.TexRollAngle()) * M_PI / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    double dx = d.Direction().X(), dz = d.Direction().Z();
    const double length = std::sqrt(dx * dx + dz * dz);
    // Only the ground part of the direction counts, scaled to length 1. For a direction without a
    // ground part the division is skipped, the axis stays (0, 0), and the result is the plain
    // distance to the decal's position.
    if (length > 0) dx /= length, dz /= length;
    // Turns the axis about the vertical. With direction (0, 1) and 90 degrees, c is 0 and s is 1,
    // which gives the axis (1, 0).
    const double ax = dx * c + dz * s, az = -dx * s + dz * c;
    // The x scale applies to Height here. A scale of 2 and a Height of 6 give a half length of 6.
    const double half = double(d.DecalScale().x) * d.Height() / 2;
    const double px = x - d.Position().X(), pz = y - d.Position().Z();
    // t is how far along the axis the point's nearest spot lies, counted from the decal's
    // position. With axis (1, 0), half 6 and a point offset by (10, 3), t is 10 and is cut to 6;
    // the remainder (4, 3) gives a distance of 5.
    double t = px * ax + pz * az;
    // The absolute value keeps the two limits in order when the scale or Height is negative.
    if (t > std::abs(half)) t = std::abs(half);
    if (t < -std::abs(half)) t = -std::abs(half);
    const double ex = px - t * ax, ez = pz - t * az;
    return float(std::sqrt(ex * ex + ez * ez));
  });
}

// ---------------------------------------------------------------------------
// Draw distance

float MaxDist() {
  return Act<float>(Decals(), [](TXDecalManager& m) { return m.GetDecalMaxDist(); });
}
void SetMaxDist(float distance) {
  // The distance is a setting of the manager, so it takes no decal handle.
  Act<void>(Decals(), [&](TXDecalManager& m) { m.SetDecalMaxDist(distance); });
}

// ---------------------------------------------------------------------------
// Rows

constexpr TApiFailure kDecal = HandleArg(THandleKind::Decal);

// Places numbers the rows from 260 + 1 = 261, so the order of the rows is part of the interface
// and the 27 rows run to 287. The failure stated beside a row has to agree with what its routine
// answers itself, such as -1 for the index.
const auto kRows = Places<project_order::Decals + 1>({
    Row<&PutDecalByName>(" function PutDecalByName(const x, y : Float; const DecalName : String) : Integer"),
    Row<&AddNewDecal>(" function AddNewDecalByLibName(const parentHnd : Integer; const x, z, texRollAngle : Float; "
                      "const libDecalName, decalName : String) : Integer"),
    Row<&DestroyDecal>("procedure DestroyDecalByHandle(const dHandle : Integer)", kDecal),
    Row<&IndexOfDecal>(" function DecalManagerGetDecalIndexByHandle(decHnd : Integer) : Integer",
                       HandleArg(THandleKind::Decal, -1, TVarsOnFailure::Left)),
    Row<&DecalByName>(" function DecalManagerGetDecalHandleByName(decName : String) : Integer"),
    Row<&DecalByNameExt>(" function DecalManagerGetDecalHandleByNameExt(decName, libMatName : String) : Integer"),
    Row<&DecalByIndex>(" function DecalManagerGetDecalHandleByIndex(decIndex : Integer) : Integer"),
    Row<&DecalCount>(" function DecalManagerGetDecalCount : Integer"),
    Row<&ClearDecals>("procedure DecalManagerClear"),
    Row<&MaterialName>(" function GetDecalMaterialNameByHandle(const Handle : Integer) : String", kDecal),
    Row<&DecalName>(" function GetDecalNameByHandle(decHnd : Integer) : String", kDecal),
    Row<&SetDecalName>("procedure SetDecalNameByHandle(decHnd : Integer; decName : String)", kDecal),
    Row<&Position>("procedure GetDecalPositionByHandle(decHnd : Integer; var x, z : Float)", kDecal),
    Row<&SetPosition>("procedure SetDecalPositionByHandle(decHnd : Integer; x, z : Float)", kDecal),
    Row<&RollAngle>(" function GetDecalTexRollAngleByHandle(decHnd : Integer) : Float", kDecal),
    Row<&SetRollAngle>("procedure SetDecalTexRollAngleByHandle(decHnd : Integer; texRollAngle : Float)", kDecal),
    Row<&Visible>(" function GetDecalVisibleByHandle(decHnd : Integer) : Boolean", kDecal),
    Row<&SetVisible>("procedure SetDecalVisibleByHandle(decHnd : Integer; visible : Boolean)", kDecal),
    Row<&GetData>("procedure GetDecalDataByHandle(decHnd : Integer; var w, h, x, z, texOff0, texOff1, scale0, "
                  "scale1, texScale0, texScale1, texAng, eps : Float; var texRot, texScale, texOff, texOffRot : "
                  "Boolean; var libMat, decName : String)",
                  kDecal),
    Row<&SetData>("procedure SetDecalDataByHandle(decHnd : Integer; w, h, x, z, texOff0, texOff1, scale0, scale1, "
                  "texScale0, texScale1, texAng, eps : Float; texRot, texScale, texOff, texOffRot : Boolean; libMat, "
                  "decName : String)",
                  kDecal),
    Row<&ParentOf>(" function GetDecalParentHndByHandle(decHnd : Integer) : Integer", kDecal),
    Row<&SetParent>("procedure SetDecalParentHndByHandle(decHnd, parentHnd : Integer)", kDecal),
    Row<&PositionChanged>("procedure DoDecalPositionChangedByHandle(decHnd : Integer)", kDecal),
    Row<&SeasonChanged>("procedure DoDecalSeasonChangedByHandle(decHnd : Integer)", kDecal),
    Row<&PointDistance>(" function GetPointDecalDistance(const dHandle : Integer; const x, y : Float) : Float", kDecal),
    Row<&MaxDist>(" function DecalManagerGetDecalMaxDist : Float"),
    Row<&SetMaxDist>("procedure DecalManagerSetDecalMaxDist(maxDist : Float)"),
});
// Stops the build when a row is lost or added. The count equals the room up to the next topic's
// base, 287 - 260 = 27, so the block is full.
static_assert(std::size(kRows) == 27, "the decal topic has 27 members");

}  // namespace
}  // namespace control_decals

TApiTable ProjectDecalRows() { return control_decals::kRows; }

}  // namespace engine::scriptapi
