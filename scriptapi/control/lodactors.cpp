// Tuning the resource's LOD actors from tool scripts: loading, reloading
// and saving library actors, their mesh pools, shader levels of detail,
// dynamic uniforms, distance levels and imposters.
//
// A game object caches render-pool entries built from its actor's settings,
// so every change to pooling, shader levels or imposters is made with the
// objects drawing that actor (children included) released from their pools
// and acquires them again afterwards. Library actors are named by their
// scene-object handle; they keep it across reloads, since a reload replaces
// the actor's data, not the actor.
//
// File names from scripts stay inside the game's folders: an actor is read
// from the save folder or the data tree and saved into the save folder.
#include <algorithm>
#include <cstdint>
#include <string>

#include "objects/actors/lodactor.h"
#include "objects/actors/lodactorlibrary.h"
#include "objects/gameobject.h"
#include "objects/imposters/imposter.h"
#include "project/players/players.h"
#include "project/project.h"
#include "project/resource.h"
#include "render/images/color.h"
#include "render/shaders/customshader.h"
#include "scriptapi/control/control.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

namespace control_lodactors {
namespace {

// Null when no project is bound. OnLibrary and NameByIndex pass the pointer on to Act or ActText
// without testing it, so a null here is how "no project" reaches them.
TXLODActorLibrary* Library() {
  TXProject* project = BoundProject();
  return project ? &project->Resource().LODActorLibrary() : nullptr;
}

// Every top-level object of every player, players in order.
template <class F>
void EachObject(F&& visit) {
  // Looks the players up afresh on each walk. Without players nothing is visited and the walk
  // simply ends, and null players or null objects inside the lists are skipped. Child objects are
  // not visited here, so a visitor that must reach them has to descend by itself, as the pool
  // calls below do.
  TXPlayers* players = GetProjectPlayers();
  if (!players) return;
  for (int32_t p = 0; p < players->GetPlayerCount(); ++p)
    if (TXPlayer* player = players->GetPlayerAt(p))
      for (int32_t i = 0; i < player->GetGameObjectCount(); ++i)
        if (TXGameObject* object = player->GetGameObjectAt(i)) visit(*object);
}

// change() made while the objects drawing actor (and their child objects
// drawing it) hold no render pools.
template <class F>
void WithActorDetached(TXLODActor& actor, F&& change) {
  // The actor's address is used again after change() returns, so change may replace the actor's
  // data but must not destroy the actor. A return inside change only leaves change; the second
  // walk still runs. With no players both walks do nothing and change still takes place.
  EachObject([&](TXGameObject& o) { o.ReleaseRenderPoolsForActor(&actor); });
  change();
  EachObject([&](TXGameObject& o) { o.AcquireRenderPoolsForActor(&actor); });
}

// The same for every object and every actor.
template <class F>
void WithAllDetached(F&& change) {
  // Costs a release and an acquire for every object, whatever it draws, so it is meant for work on
  // the whole library. A change to a single actor goes through WithActorDetached, which names the
  // actor whose pools are to be dropped.
  EachObject([](TXGameObject& o) { o.ReleaseRenderPoolsRecursive(); });
  change();
  EachObject([](TXGameObject& o) { o.AcquireRenderPoolsRecursive(); });
}

// body(actor) on the actor of handle; the default result when there is none.
template <class R = void, class F>
R OnActor(int32_t handle, F&& body, int32_t stated = 0) noexcept {
  // CheckLODActorHandle turns the script's number into the actor and Act runs body on it. The
  // functions that return the index of a new entry pass -1 as stated, because there 0 is a real
  // answer. The wrapper is noexcept, so an exception that got past Act would end the program.
  return Act<R>(CheckLODActorHandle(handle), std::forward<F>(body), stated);
}

// The counterpart of OnActor for calls that work on the library as a whole and so take no handle.
// It has no stated value: the callers here are content with the default result, such as a count or
// a handle of 0.
template <class R = void, class F>
R OnLibrary(F&& body) noexcept {
  return Act<R>(Library(), std::forward<F>(body));
}

// Hands the script's index on as it came, so callers must test the result for null before using
// it.
TXLODActorCollection* Variant(TXLODActor& a, int32_t index) { return a.GetVariant(index); }
// Null both for a missing variant and for one that is not impostored, so the imposter and corona
// functions have an effect only once SetImpostored has switched the variant on. A result other
// than null also proves that GetVariant(index) is not null, which GetImposterData and
// SetImposterData rely on when they reach for ImposterFrame.
TKRTStaticImposterBuilder* Builder(TXLODActor& a, int32_t index) {
  TXLODActorCollection* v = a.GetVariant(index);
  return v && v->Impostored() ? v->ImposterBuilder() : nullptr;
}

// Keeps scripts from storing a number that is no enumerator. Valid values run from 0 to count - 1;
// others leave target as it was, without an error. With a count of 3, the value 2 is stored while
// 3 and -1 are ignored, and the rest of the caller's settings still apply.
template <class E>
void SetEnum(E& target, int32_t value, int32_t count) {
  if (value >= 0 && value < count) target = E(value);
}

// ---------------------------------------------------------------------------
// Library and loading

void LoadLodActor(TScriptStringRef name) {
  OnLibrary([&](TXLODActorLibrary& l) {
    // A name the library does not know is passed over silently. For a known item, setting the
    // loaded flag through the setter is the whole request; no pools are released around it.
    if (TXLODActorLibItem* item = l.FindLibItem(name.str())) item->SetLODActorLoaded(true);
  });
}
int32_t LibraryCount() {
  return OnLibrary<int32_t>([](TXLODActorLibrary& l) { return l.Count(); });
}
void NameByIndex(TScriptString* result, int32_t index) {
  // Text results go through ActText, which is given the result string and the library pointer
  // directly, not through OnLibrary. Both arms of the conditional are std::string, so an index
  // without an item gives empty text.
  ActText(result, Library(), [&](TXLODActorLibrary& l) {
    TXLODActorLibItem* item = l.GetLibItem(index);
    return item ? item->LibActorName() : std::string();
  });
}
// Shared by the lookups by index and by name, so both answer alike: 0 stands for "no such item",
// and any found item is answered with the scene-object handle of its actor, the number the
// functions taking a handle expect.
int32_t HandleOfItem(TXLODActorLibItem* item) { return item ? SceneObjectHandle(item->GetLODActor()) : 0; }
int32_t HandleByIndex(int32_t index) {
  return OnLibrary<int32_t>([&](TXLODActorLibrary& l) { return HandleOfItem(l.GetLibItem(index)); });
}
int32_t HandleByName(TScriptStringRef name) {
  return OnLibrary<int32_t>([&](TXLODActorLibrary& l) { return HandleOfItem(l.FindLibItem(name.str())); });
}
void FullRequestPools() {
  // The change is empty on purpose: releasing and acquiring is the whole effect, as the objects
  // then build their pool entries again from the current settings. The library itself is not used;
  // going through OnLibrary only ties the call to a bound project.
  OnLibrary([](TXLODActorLibrary&) { WithAllDetached([] {}); });
}
void FullReload() {
  OnLibrary([](TXLODActorLibrary& l) {
    // One release and one acquire enclose the whole loop. Doing it for each actor in turn would
    // walk all objects again for every library item.
    WithAllDetached([&] {
      for (int32_t i = 0; i < l.Count(); ++i) {
        TXLODActorLibItem* item = l.GetLibItem(i);
        // Items that are not loaded are left alone, so a full reload never brings in actors the
        // project has not loaded so far. The flag has to be read before Unload, while it still
        // tells the item's state from before the reload.
        if (!item || !item->GetLODActorLoaded()) continue;
        item->Unload();
        item->Load();
      }
    });
  });
}
void LibraryDestroyImposterHandles() {
  OnLibrary([](TXLODActorLibrary& l) { l.DestroyImposterHandles(); });
}
void Reload(int32_t handle) {
  OnActor(handle, [](TXLODActor& a) {
    // The item does the loading, not the actor, so an actor without an owning item cannot be
    // reloaded. Leaving here, before the pools are touched, makes the call do nothing in that
    // case.
    TXLODActorLibItem* item = a.LibItemOwner;
    if (!item) return;
    // Both steps stay inside the one detached stretch: objects must not acquire pools between
    // Unload and Load, when the actor's old data is gone and the new data is not yet there.
    WithActorDetached(a, [&] {
      item->Unload();
      item->Load();
    });
  });
}
void RequestPools(int32_t handle) {
  // The single-actor form of FullRequestPools: an empty change, so that the objects drawing this
  // actor take their pool entries anew. Useful after a setter that does not do so itself.
  OnActor(handle, [](TXLODActor& a) { WithActorDetached(a, [] {}); });
}
void LoadActorFile(int32_t handle, TScriptStringRef fileName) {
  OnActor(handle, [&](TXLODActor& a) {
    TXLODActorLibItem* item = a.LibItemOwner;
    // Turns the script's name into one that may be read. An empty name is kept away from
    // ScriptReadFileName, and an empty answer from it counts as a refusal.
    const std::string name = fileName.str().empty() ? std::string() : ScriptReadFileName(fileName.str());
    // Tested before anything is unloaded, so a refused name or an actor without a library item
    // leaves the current actor loaded and its pools in place.
    if (!item || name.empty()) return;
    WithActorDetached(a, [&] {
      // The order matters: the old data goes first, and the new name must be set before Load,
      // which takes no name and so depends on the one stored in the item. The item keeps that
      // name, so a later Reload reads the new file as well.
      item->Unload();
      item->SetLODActorFileName(name);
      item->Load();
    });
  });
}
void SaveActorFile(int32_t handle, TScriptStringRef fileName) {
  OnActor(handle, [&](TXLODActor& a) {
    // Resolved with the write rule, not the read rule of LoadActorFile, so the same script name
    // can stand for different places when saving and when loading. An empty result means that
    // nothing is written.
    const std::string name = fileName.str().empty() ? std::string() : ScriptWriteFileName(fileName.str());
    if (!name.empty()) a.SaveToFile(name);
  });
}
void MeshPoolDistIM(int32_t handle) {
  // The script name of this call contains "Get", yet nothing is handed back: the ranges are
  // computed on the actor, and GetMeshPoolData is the call that reads pool distances.
  OnActor(handle, [](TXLODActor& a) { a.ComputeImposterPoolRanges(); });
}
void PrepareDistanceMax(int32_t handle) {
  // Works the distance out from the actor and returns nothing to the script; DistanceMax reads the
  // stored figure afterwards. A value given earlier through SetDistanceMax should not be expected
  // to survive this call.
  OnActor(handle, [](TXLODActor& a) { a.ComputeDistanceMax(); });
}
void ActorDestroyImposterHandles(int32_t handle) {
  OnActor(handle, [](TXLODActor& a) { a.DestroyImposterHandles(); });
}
float DistanceMax(int32_t handle) {
  return OnActor<float>(handle, [](TXLODActor& a) { return a.DistanceMax(); });
}
void SetDistanceMax(int32_t handle, float value) {
  // Sets the figure directly, but it is not pinned: SetShaderLODData overwrites it with the far
  // end of the shader list each time it changes a level. A script that wants its own distance has
  // to set it after the shader levels.
  OnActor(handle, [&](TXLODActor& a) { a.SetDistanceMax(value); });
}

// ---------------------------------------------------------------------------
// Mesh pools and shader levels of detail

constexpr int32_t kPoolOptions = 3;

void GetMeshPoolData(int32_t handle, bool* pooled, int32_t* childPooled, float* minDist, float* maxDist,
                     float* childMax) {
  // The outputs are written only when the handle gives an actor. childPooled goes out as the plain
  // number of the enumerator, the same number SetMeshPoolData takes back.
  OnActor(handle, [&](TXLODActor& a) {
    *pooled = a.MeshPooled;
    *childPooled = int32_t(a.MeshChildPooled);
    *minDist = a.MeshPoolMinDist();
    *maxDist = a.MeshPoolMaxDist();
    *childMax = a.MeshChildPoolMaxDist();
  });
}
void SetMeshPoolData(int32_t handle, bool pooled, int32_t childPooled, float minDist, float maxDist, float childMax) {
  OnActor(handle, [&](TXLODActor& a) {
    // All five settings change within one release, so the objects acquire their pools once, from
    // the complete new set, and never from a mix of old and new values.
    WithActorDetached(a, [&] {
      a.MeshPooled = pooled;
      // A childPooled outside 0 to 2 keeps the present mode, while the pooled flag and the three
      // distances are still taken over. Passing -1 is thus a way to change the rest only.
      SetEnum(a.MeshChildPooled, childPooled, kPoolOptions);
      a.SetMeshPoolMinDist(minDist);
      a.SetMeshPoolMaxDist(maxDist);
      a.SetMeshChildPoolMaxDist(childMax);
    });
  });
}
void GetShaderListData(int32_t handle, bool* enabled, int32_t* childPooled, float* childMax) {
  OnActor(handle, [&](TXLODActor& a) {
    const TXShaderLODList& l = a.ShaderLODList();
    *enabled = l.Enabled;
    *childPooled = int32_t(l.ChildPooled);
    *childMax = l.ChildPoolMax.Value;
  });
}
void SetShaderListData(int32_t handle, bool enabled, int32_t childPooled, float childMax) {
  OnActor(handle, [&](TXLODActor& a) {
    // The list's settings decide about pooling just as the mesh settings do, hence the same
    // release around them. They belong to the list as a whole; the single levels are changed by
    // SetShaderLODData.
    WithActorDetached(a, [&] {
      TXShaderLODList& l = a.ShaderLODList();
      l.Enabled = enabled;
      // Follows the same 0 to 2 rule as the child mode of the mesh pool.
      SetEnum(l.ChildPooled, childPooled, kPoolOptions);
      l.SetChildPoolMax(childMax);
    });
  });
}
void ShaderListClear(int32_t handle) {
  OnActor(handle, [](TXLODActor& a) { a.ShaderLODList().Clear(); });
}
int32_t ShaderListAdd(int32_t handle) {
  return OnActor<int32_t>(
      handle,
      [](TXLODActor& a) {
        // Adds first and counts afterwards, so the result is the index of the last level. With two
        // levels present the count becomes 3 and the script gets 2, ready to be passed to
        // SetShaderLODData. A failed call gives -1, which no level can have.
        a.ShaderLODList().AddLOD();
        return a.ShaderLODList().LODCount() - 1;
      },
      -1);
}
int32_t ShaderListCount(int32_t handle) {
  return OnActor<int32_t>(handle, [](TXLODActor& a) { return a.ShaderLODList().LODCount(); });
}
// The one place where a script's level index is checked. With three levels, 0 to 2 reach GetLOD,
// while -1 and 3 give null; the getter and the setter then return without doing anything.
TXShaderLOD* ShaderLOD(TXLODActor& a, int32_t index) {
  TXShaderLODList& l = a.ShaderLODList();
  return index >= 0 && index < l.LODCount() ? l.GetLOD(index) : nullptr;
}
void GetShaderLODData(int32_t handle, int32_t index, int32_t* id, int32_t* idNoBones, int32_t* idIM, bool* matDisable,
                      bool* noRender, float* minDist, float* maxDist, float* minDistIM, float* maxDistIM) {
  OnActor(handle, [&](TXLODActor& a) {
    const TXShaderLOD* lod = ShaderLOD(a, index);
    // An index out of range leaves all nine outputs as the script had them, so a script should
    // check it against ShaderListCount instead of looking for zeros.
    if (!lod) return;
    *id = lod->ShaderID, *idNoBones = lod->ShaderIDNoBones, *idIM = lod->ShaderIDIM;
    *matDisable = lod->MatDisableInIMMode, *noRender = lod->NoRenderInIMMode;
    *minDist = lod->MinDist.Value, *maxDist = lod->MaxDist.Value;
    *minDistIM = lod->MinDistIM.Value, *maxDistIM = lod->MaxDistIM.Value;
  });
}
// The parameters are declared var but only read.
void SetShaderLODData(int32_t handle, int32_t index, int32_t* id, int32_t* idNoBones, int32_t* idIM, bool* matDisable,
                      bool* noRender, float* minDist, float* maxDist, float* minDistIM, float* maxDistIM) {
  OnActor(handle, [&](TXLODActor& a) {
    // Looked up before the release, so a wrong index costs no walk over the objects. The pointer
    // stays good inside the change because nothing there adds or removes levels.
    TXShaderLOD* lod = ShaderLOD(a, index);
    if (!lod) return;
    WithActorDetached(a, [&] {
      lod->ShaderID = *id, lod->ShaderIDNoBones = *idNoBones, lod->ShaderIDIM = *idIM;
      lod->MatDisableInIMMode = *matDisable, lod->NoRenderInIMMode = *noRender;
      lod->SetMinDist(*minDist);
      lod->SetMaxDist(*maxDist);
      lod->SetMinDistIM(*minDistIM);
      lod->SetMaxDistIM(*maxDistIM);
      TXShaderLODList& l = a.ShaderLODList();
      // Has to follow the four distances: it derives the list's range from the levels, and the
      // next line reads that range. Called earlier, the actor would be given the far end from
      // before this edit.
      l.UpdateRange();
      // Only the MaxDist of the normal mode becomes the actor's distance; MaxDistIM does not enter
      // into it. If the updated list ends at 400, the actor's distance is 400 too, whatever it was
      // before.
      a.SetDistanceMax(l.MaxDist.Value);
    });
  });
}
// The range computed again and handed back, both modes.
void ShaderListCalcMinMax(int32_t handle, float* min, float* max, float* minIM, float* maxIM) {
  OnActor(handle, [&](TXLODActor& a) {
    TXShaderLODList& l = a.ShaderLODList();
    // Refreshes the stored range first, so the four outputs match the levels as they are now.
    // Unlike SetShaderLODData it leaves the actor's own maximum distance alone.
    l.UpdateRange();
    *min = l.MinDist.Value, *max = l.MaxDist.Value;
    *minIM = l.MinDistIM.Value, *maxIM = l.MaxDistIM.Value;
  });
}

// ---------------------------------------------------------------------------
// Dynamic uniforms

void UniformsClear(int32_t handle) {
  OnActor(handle, [](TXLODActor& a) { a.DynamicUniforms().Clear(); });
}
int32_t UniformsAdd(int32_t handle) {
  return OnActor<int32_t>(
      handle,
      [](TXLODActor& a) {
        // Same scheme as ShaderListAdd: add, then count less one. The first uniform of an empty
        // list makes the count 1 and returns 0, which is why failure has to be -1.
        a.DynamicUniforms().Add();
        return a.DynamicUniforms().Count() - 1;
      },
      -1);
}
int32_t UniformsCount(int32_t handle) {
  return OnActor<int32_t>(handle, [](TXLODActor& a) { return a.DynamicUniforms().Count(); });
}
// Guards the list in the way ShaderLOD does: only 0 to Count() - 1 gets through, so in an empty
// list every index gives null.
TXDynamicUniform* Uniform(TXLODActor& a, int32_t index) {
  TXDynamicUniforms& u = a.DynamicUniforms();
  return index >= 0 && index < u.Count() ? u.GetItem(index) : nullptr;
}
void GetUniformData(int32_t handle, int32_t index, int32_t* ui, float* v00, float* v01, float* v02, float* v03,
                    float* v10, float* v11, float* v12, float* v13, float* v20, float* v21, float* v22, float* v23,
                    float* v30, float* v31, float* v32, float* v33) {
  OnActor(handle, [&](TXLODActor& a) {
    const TXDynamicUniform* u = Uniform(a, index);
    if (!u) return;
    *ui = u->UIndex;
    // Lists the script's variables in the order of the sixteen floats in UValue, so the loop can
    // pair them by position. v12, for instance, is entry 1 * 4 + 2 = 6 and receives data()[6].
    // SetUniformData uses the same order, which is what makes a value read and written back come
    // out unchanged.
    float* out[16] = {v00, v01, v02, v03, v10, v11, v12, v13, v20, v21, v22, v23, v30, v31, v32, v33};
    for (int k = 0; k < 16; ++k) *out[k] = u->UValue.data()[k];
  });
}
void SetUniformData(int32_t handle, int32_t index, int32_t ui, float v00, float v01, float v02, float v03, float v10,
                    float v11, float v12, float v13, float v20, float v21, float v22, float v23, float v30, float v31,
                    float v32, float v33) {
  OnActor(handle, [&](TXLODActor& a) {
    // The uniform must exist already: an unknown index is ignored and no entry is created for it,
    // so UniformsAdd comes first.
    TXDynamicUniform* u = Uniform(a, index);
    if (!u) return;
    u->UIndex = ui;
    const float in[16] = {v00, v01, v02, v03, v10, v11, v12, v13, v20, v21, v22, v23, v30, v31, v32, v33};
    // Copies all sixteen values, so a script that wants to alter one number has to read the others
    // first and pass them back. UValue must hold its floats one after another for this to work.
    std::copy(in, in + 16, u->UValue.data());
  });
}

// ---------------------------------------------------------------------------
// Variants, distance levels and imposters

int32_t VariantCount(int32_t handle) {
  return OnActor<int32_t>(handle, [](TXLODActor& a) { return a.ActorCount(); });
}
bool GetImpostored(int32_t handle, int32_t index) {
  return OnActor<bool>(handle, [&](TXLODActor& a) {
    TXLODActorCollection* v = Variant(a, index);
    // False means either that the variant exists without imposters or that there is no such
    // variant.
    return v && v->Impostored();
  });
}
void SetImpostored(int32_t handle, int32_t index, bool impostored) {
  OnActor(handle, [&](TXLODActor& a) {
    TXLODActorCollection* v = Variant(a, index);
    // Asking for the state the variant already has ends here, which spares every object a release
    // and an acquire that would change nothing.
    if (!v || v->Impostored() == impostored) return;
    WithActorDetached(a, [&] { v->SetImpostored(impostored); });
  });
}
void GetImposterData(int32_t handle, int32_t index, int32_t* frame, int32_t* sampleSize, int32_t* light,
                     int32_t* reference, int32_t* compression, int32_t* magFilter, int32_t* minFilter, bool* blended,
                     bool* alphaTest, bool* perspective, bool* rotated, float* ratioBias, float* alphaScale,
                     float* backR, float* backG, float* backB, float* backA, float* offsetX, float* offsetY,
                     float* offsetZ, float* alphaThreshold, float* minDistance) {
  OnActor(handle, [&](TXLODActor& a) {
    // Without a builder none of the outputs is written, the frame included, although the frame
    // belongs to the variant and not to the builder.
    const TKRTStaticImposterBuilder* b = Builder(a, index);
    if (!b) return;
    *frame = a.GetVariant(index)->ImposterFrame;
    *sampleSize = b->SampleSize();
    *light = int32_t(b->Lighting());
    *reference = int32_t(b->ImposterReference());
    *compression = int32_t(b->Compression);
    *magFilter = int32_t(b->MagFilter);
    *minFilter = int32_t(b->MinFilter);
    *blended = b->HasOption(impoBlended);
    *alphaTest = b->HasOption(impoAlphaTest);
    *perspective = b->HasOption(impoPerspectiveCorrection);
    *rotated = b->HasOption(impoRotated);
    *ratioBias = b->SamplingRatioBias();
    *alphaScale = b->SamplesAlphaScale();
    // Components come out as x, y, z, w for red, green, blue and alpha, the order in which
    // SetImposterData puts the colour together again.
    const TVector4f& back = b->BackColor().Color();
    *backR = back.x, *backG = back.y, *backB = back.z, *backA = back.w;
    // A four-component vector of which only x, y and z concern the script; w is not reported.
    const TVector4f& offset = b->BuildOffset().AsVector();
    *offsetX = offset.x, *offsetY = offset.y, *offsetZ = offset.z;
    *alphaThreshold = b->AlphaTreshold;
    *minDistance = b->MinDistance();
  });
}
void SetImposterData(int32_t handle, int32_t index, int32_t frame, int32_t sampleSize, int32_t light, int32_t reference,
                     int32_t compression, int32_t magFilter, int32_t minFilter, bool blended, bool alphaTest,
                     bool perspective, bool rotated, float ratioBias, float alphaScale, float backR, float backG,
                     float backB, float backA, float offsetX, float offsetY, float offsetZ, float alphaThreshold,
                     float minDistance) {
  OnActor(handle, [&](TXLODActor& a) {
    TKRTStaticImposterBuilder* b = Builder(a, index);
    if (!b) return;
    // The builder was found before the release, so a variant without imposters disturbs no object.
    // Everything below is applied in one go, and the objects acquire their pools from the finished
    // settings.
    WithActorDetached(a, [&] {
      a.GetVariant(index)->ImposterFrame = frame;
      b->SetSampleSize(sampleSize);
      // Lighting and reference are set through methods, so SetEnum, which needs a variable to
      // write to, cannot serve here. The rule is the same: a number outside the enumeration keeps
      // the present setting.
      if (light >= 0 && light <= int32_t(TSIBLigthing::siblLocalLighting)) b->SetLighting(TSIBLigthing(light));
      if (reference >= 0 && reference <= int32_t(TImposterReference::irBottom))
        b->SetImposterReference(TImposterReference(reference));
      // SetEnum expects a count, so the highest enumerator to be accepted is turned into one by
      // adding 1. A new enumerator placed after it would be refused until this line names it.
      SetEnum(b->Compression, compression, int32_t(tcHighSpeed) + 1);
      SetEnum(b->MagFilter, magFilter, int32_t(maLinear) + 1);
      SetEnum(b->MinFilter, minFilter, int32_t(miLinearMipmapLinear) + 1);
      // Position is meaning here: flag k becomes the option whose enumerator has the value k, so
      // this order has to match the enumeration. The getter asks for the same four options by
      // name.
      const bool flags[4] = {blended, alphaTest, perspective, rotated};
      // Built up from nothing, not from the builder's present options, so a flag passed as false
      // is switched off and any option beyond these four is cleared too. With blended and rotated
      // set, k = 0 and k = 3 add their bits.
      TImposterOptions options = 0;
      for (int k = 0; k < 4; ++k)
        if (flags[k]) options |= ImposterOptionBit(TImposterOption(k));
      b->ImposterOptions = options;
      b->SetSamplingRatioBias(ratioBias);
      b->SetSamplesAlphaScale(alphaScale);
      // The colour is made as a temporary without an owner, hence the null first argument, and
      // serves only to carry the four components into the builder.
      b->SetBackColor(TKRTColor(nullptr, {backR, backG, backB, backA}));
      b->BuildOffset().SetPoint(offsetX, offsetY, offsetZ);
      b->AlphaTreshold = alphaThreshold;
      b->SetMinDistance(minDistance);
    });
  });
}
int32_t CoronasAdd(int32_t handle, int32_t index) {
  return OnActor<int32_t>(
      handle,
      [&](TXLODActor& a) {
        TKRTStaticImposterBuilder* b = Builder(a, index);
        // Gives the same -1 as a bad handle, so the script sees one failure value whether the
        // actor or the imposter is missing.
        if (!b) return -1;
        b->Coronas().Add();
        return b->Coronas().Count() - 1;
      },
      -1);
}
int32_t CoronasCount(int32_t handle, int32_t index) {
  return OnActor<int32_t>(handle, [&](TXLODActor& a) {
    TKRTStaticImposterBuilder* b = Builder(a, index);
    // 0 covers both an imposter without coronas and a variant without imposters; GetImpostored
    // tells them apart.
    return b ? b->Coronas().Count() : 0;
  });
}
TKRTStaticImposterBuilderCorona* Corona(TXLODActor& a, int32_t index, int32_t corona) {
  TKRTStaticImposterBuilder* b = Builder(a, index);
  // The builder is tested first, since the corona count can only be asked of an existing one.
  // Indices from 0 to one below the count pass; for others the corona getter and setter do
  // nothing.
  return b && corona >= 0 && corona < b->Coronas().Count() ? b->Coronas().Items(corona) : nullptr;
}
void GetCoronaData(int32_t handle, int32_t index, int32_t corona, float* elevation, int32_t* samples) {
  OnActor(handle, [&](TXLODActor& a) {
    // When the variant, its imposter or the corona is missing, both outputs keep the values the
    // script gave them.
    if (TKRTStaticImposterBuilderCorona* c = Corona(a, index, corona))
      *elevation = c->Elevation(), *samples = c->Samples();
  });
}
void SetCoronaData(int32_t handle, int32_t index, int32_t corona, float elevation, int32_t samples) {
  OnActor(handle, [&](TXLODActor& a) {
    if (TKRTStaticImposterBuilderCorona* c = Corona(a, index, corona)) {
      // Both values are always written; to change only one, a script reads the pair with
      // GetCoronaData and passes the other back.
      c->SetElevation(elevation);
      c->SetSamples(samples);
    }
  });
}
// Share of the imposter texture the samples fill: all coronas' samples of
// SampleSize squared over the texture's area.
float FillRatio(int32_t handle, int32_t index) {
  return OnActor<float>(handle, [&](TXLODActor& a) {
    TKRTStaticImposterBuilder* b = Builder(a, index);
    if (!b) return 0.0f;
    const TKRTStaticImposterBuilder::TTextureSize size = b->ComputeTextureSize();
    // The ratio divides by the texture's area, so it is asked for only when both sides are
    // positive; otherwise the answer is 0. For example, coronas of 32 and 16 samples at a
    // SampleSize of 64 cover 48 * 4096 = 196608 texels, which in a 512 by 512 texture gives 0.75.
    return size.Width > 0 && size.Height > 0 ? b->TextureFillRatio() : 0.0f;
  });
}
void TextureSize(int32_t handle, int32_t index, int32_t* x, int32_t* y) {
  OnActor(handle, [&](TXLODActor& a) {
    if (TKRTStaticImposterBuilder* b = Builder(a, index)) {
      // The size is computed for the current settings on each call, so it follows changes to
      // coronas and sample size at once. It is handed over as computed, even when a side is not
      // positive, the case FillRatio and SamplesPerAxis answer with 0.
      const TKRTStaticImposterBuilder::TTextureSize size = b->ComputeTextureSize();
      *x = size.Width, *y = size.Height;
    }
  });
}
void SamplesPerAxis(int32_t handle, int32_t index, int32_t* x, int32_t* y) {
  OnActor(handle, [&](TXLODActor& a) {
    if (TKRTStaticImposterBuilder* b = Builder(a, index)) {
      const TKRTStaticImposterBuilder::TTextureSize size = b->ComputeTextureSize();
      // Both sides must be positive before they are divided; if either is not, both results are 0.
      // A texture of 512 by 256 with samples of 64 gives 8 and 4, and since the division is in
      // whole numbers a partial sample at the edge is not counted.
      const bool fits = size.Width > 0 && size.Height > 0;
      *x = fits ? size.Width / b->SampleSize() : 0;
      *y = fits ? size.Height / b->SampleSize() : 0;
    }
  });
}
int32_t LevelCount(int32_t handle, int32_t index) {
  return OnActor<int32_t>(handle, [&](TXLODActor& a) {
    TXLODActorCollection* v = Variant(a, index);
    // A missing variant answers 0, the same as one without levels, so a script can loop up to this
    // count without asking first whether the variant exists.
    return v ? v->LevelCount() : 0;
  });
}
// Both indices are passed on as they came. A null variant ends the search before GetLevel is
// asked, and the callers test the result once for either failure.
TXLODActorItem* Level(TXLODActor& a, int32_t index, int32_t level) {
  TXLODActorCollection* v = Variant(a, index);
  return v ? v->GetLevel(level) : nullptr;
}
float LevelMin(int32_t handle, int32_t index, int32_t level) {
  return OnActor<float>(handle, [&](TXLODActor& a) {
    TXLODActorItem* l = Level(a, index, level);
    // 0 is also a common start for a nearest level, so it does not prove that the level is
    // missing; LevelCount settles that.
    return l ? l->DistanceMin() : 0.0f;
  });
}
float LevelMax(int32_t handle, int32_t index, int32_t level) {
  return OnActor<float>(handle, [&](TXLODActor& a) {
    TXLODActorItem* l = Level(a, index, level);
    return l ? l->DistanceMax() : 0.0f;
  });
}
void SetLevelMinMax(int32_t handle, int32_t index, int32_t level, float min, float max) {
  OnActor(handle, [&](TXLODActor& a) {
    if (TXLODActorItem* l = Level(a, index, level)) {
      // The two ends are stored one after the other as given. Neighbouring levels are not
      // adjusted, so a script that moves a boundary has to set the level on the other side of it
      // as well.
      l->SetDistanceMin(min);
      l->SetDistanceMax(max);
    }
  });
}

// For rows whose first parameter is an actor handle. The rows ahead of Reload work on the library
// and name no handle, so they go without it.
constexpr TApiFailure kActor = HandleArg(THandleKind::LODActor);
// For the three functions that add an entry and return its index. Its -1 repeats the stated value
// those functions give to OnActor; the two have to be changed together.
constexpr TApiFailure kActorMinusOne = HandleArg(THandleKind::LODActor, -1, TVarsOnFailure::Left);

// Each row ties a function to the declaration scripts see, so the two must agree parameter by
// parameter: var becomes a pointer, String a TScriptStringRef, and a String result the leading
// TScriptString pointer. The rows carry no number of their own and Places is given just the start,
// so their order matters.
const auto kRows = Places<project_order::LodActors + 1>({
    Row<&LoadLodActor>("procedure ProjectLoadLodActor(const LodActorName: String)"),
    Row<&LibraryCount>(" function GetResourceLODActorLibraryCount : Integer"),
    Row<&NameByIndex>(" function GetResourceLODActorLibraryLibActorNameByIndex(index : integer) : String"),
    Row<&HandleByIndex>(" function GetResourceLODActorLibraryLibActorHandleByIndex(index : integer) : Integer"),
    Row<&HandleByName>(" function GetLibActorHandleByLibActorName(libActorName : String) : Integer"),
    Row<&FullRequestPools>("procedure ResourceLODActorLibraryFullRequestPools"),
    Row<&FullReload>("procedure ResourceLODActorLibraryFullReload"),
    Row<&LibraryDestroyImposterHandles>("procedure ResourceLODActorLibraryDestroyImposterHandles"),
    Row<&Reload>("procedure LibActorReloadByHandle(libActorHandle : Integer)", kActor),
    Row<&RequestPools>("procedure LibActorRequestPoolsByHandle(libActorHandle : Integer)", kActor),
    Row<&LoadActorFile>("procedure LibActorLoadByHandle(libActorHandle : Integer; fileName : String)", kActor),
    Row<&SaveActorFile>("procedure LibActorSaveByHandle(libActorHandle : Integer; fileName : String)", kActor),
    Row<&MeshPoolDistIM>("procedure LibActorGetMeshPoolDistIMByHandle(libActorHandle : Integer)", kActor),
    Row<&PrepareDistanceMax>("procedure LibActorPrepareDistanceMaxByHandle(libActorHandle : Integer)", kActor),
    Row<&ActorDestroyImposterHandles>("procedure LibActorDestroyImposterHandlesByHandle(libActorHandle : Integer)",
                                      kActor),
    Row<&DistanceMax>(" function GetLibActorDistanceMaxByHandle(libActorHandle : Integer) : Float", kActor),
    Row<&SetDistanceMax>("procedure SetLibActorDistanceMaxByHandle(libActorHandle : Integer; distmax : Float)", kActor),
    Row<&GetMeshPoolData>("procedure GetLibActorMeshPoolDataByHandle(libActorHandle : Integer; var pooled : Boolean; "
                          "var childPooled : Integer; var poolMinDist : Float; var poolMaxDist : Float; var "
                          "childPoolMaxDist : Float)",
                          kActor),
    Row<&SetMeshPoolData>("procedure SetLibActorMeshPoolDataByHandle(libActorHandle : Integer; pooled : Boolean; "
                          "childPooled : Integer; poolMinDist, poolMaxDist, childPoolMaxDist : Float)",
                          kActor),
    Row<&GetShaderListData>("procedure GetLibActorShaderLODListDataByHandle(libActorHandle : Integer; var enabled : "
                            "Boolean; var childPooled : Integer; var childPoolMax : Float)",
                            kActor),
    Row<&SetShaderListData>("procedure SetLibActorShaderLODListDataByHandle(libActorHandle : Integer; enabled : "
                            "Boolean; childPooled : Integer; childPoolMax : Float)",
                            kActor),
    Row<&ShaderListClear>("procedure LibActorShaderLODListClearByHandle(libActorHandle : Integer)", kActor),
    Row<&ShaderListAdd>(" function LibActorShaderLODListAddByHandle(libActorHandle : Integer) : Integer",
                        kActorMinusOne),
    Row<&ShaderListCount>(" function GetLibActorShaderLODListCountByHandle(libActorHandle : Integer) : Integer",
                          kActor),
    Row<&GetShaderLODData>(
        "procedure GetLibActorShaderLODDataByHandleByIndex(libActorHnd, shaderLODListInd : Integer; var shaderID, "
        "shaderIDNoBones, shaderIDIM : Integer; var matDisableInIMMode, noRenderInIMMode : Boolean; var minDist, "
        "maxDist, minDistIM, maxDistIM : Float)",
        kActor),
    Row<&SetShaderLODData>(
        "procedure SetLibActorShaderLODDataByHandleByIndex(libActorHnd, shaderLODListInd : Integer; var shaderID, "
        "shaderIDNoBones, shaderIDIM : Integer; var matDisableInIMMode, noRenderInIMMode : Boolean; var minDist, "
        "maxDist, minDistIM, maxDistIM : Float)",
        kActor),
    Row<&ShaderListCalcMinMax>("procedure LibActorShaderLODListCalcMinMaxByHandle(libActorHandle : Integer; var min, "
                               "max, minim, maxim : Float)",
                               kActor),
    Row<&UniformsClear>("procedure LibActorDynamicUniformsClearByHandle(libActorHandle : Integer)", kActor),
    Row<&UniformsAdd>(" function LibActorDynamicUniformsAddByHandle(libActorHandle : Integer) : Integer",
                      kActorMinusOne),
    Row<&UniformsCount>(" function GetLibActorDynamicUniformsCountByHandle(libActorHandle : Integer) : Integer",
                        kActor),
    Row<&GetUniformData>("procedure GetLibActorDynamicUniformsDataByHandleByIndex(libActorHandle, dynUniInd : "
                         "Integer; var ui : Integer; var uv0x, uv0y, uv0z, uv0w, uv1x, uv1y, uv1z, uv1w, uv2x, uv2y, "
                         "uv2z, uv2w, uv3x, uv3y, uv3z, uv3w : Float)",
                         kActor),
    Row<&SetUniformData>("procedure SetLibActorDynamicUniformsDataByHandleByIndex(libActorHandle, dynUniInd : "
                         "Integer; ui : Integer; uv0x, uv0y, uv0z, uv0w, uv1x, uv1y, uv1z, uv1w, uv2x, uv2y, uv2z, "
                         "uv2w, uv3x, uv3y, uv3z, uv3w : Float)",
                         kActor),
    Row<&VariantCount>(" function GetLibActorLODActorCollectionCountByHandle(libActorHandle : Integer) : Integer",
                       kActor),
    Row<&GetImpostored>(" function GetLibActorLODActorCollectionImpostoredByHandleByIndex(libActorHandle, "
                        "lodActorCollectionIndex : Integer) : Boolean",
                        kActor),
    Row<&SetImpostored>("procedure SetLibActorLODActorCollectionImpostoredByHandleByIndex(libActorHandle, "
                        "lodActorCollectionIndex : Integer; impostored : Boolean)",
                        kActor),
    Row<&GetImposterData>("procedure GetLibActorImpDataByHndByInd(hnd,ind : Integer; var "
                          "fr,smpsz,light,ref,comp,magf,minf : Integer; var imblend,imalpha,impers,imrot : Boolean; "
                          "var smpratbias,smpalpscale, bckr,bckg,bckb,bcka, boffx,boffy,boffz, alptresh, mindist : "
                          "Float)",
                          kActor),
    Row<&SetImposterData>("procedure SetLibActorImpDataByHndByInd(hnd,ind : Integer; fr,smpsz,light,ref,comp,magf,minf "
                          ": Integer; imblend,imalpha,impers,imrot : Boolean; smpratbias,smpalpscale, "
                          "bckr,bckg,bckb,bcka, boffx,boffy,boffz, alptresh, mindist : Float)",
                          kActor),
    Row<&CoronasAdd>(" function GetLibActorImpCoronasAddByHandleByIndex(libActorHandle, lodActorCollectionIndex : "
                     "Integer) : Integer",
                     kActorMinusOne),
    Row<&CoronasCount>(" function GetLibActorImpCoronasCountByHandleByIndex(libActorHandle, lodActorCollectionIndex "
                       ": Integer) : Integer",
                       kActor),
    Row<&GetCoronaData>("procedure GetLibActorImpCoronasDataByHandleByIndex(libActorHandle, lodActorCollectionIndex, "
                        "coronasIndex : Integer; var elevation : Float; var samples : Integer)",
                        kActor),
    Row<&SetCoronaData>("procedure SetLibActorImpCoronasDataByHandleByIndex(libActorHandle, lodActorCollectionIndex, "
                        "coronasIndex : Integer; elevation : Float; samples : Integer)",
                        kActor),
    Row<&FillRatio>(" function GetLibActorLODActorCollectionImposterTextureFillRatioByHandleByIndex(libActorHandle, "
                    "lodActorCollectionIndex : Integer) : Float",
                    kActor),
    Row<&TextureSize>("procedure GetLibActorLODActorCollectionImposterTextureSizeByHandleByIndex(libActorHandle, "
                      "lodActorCollectionIndex : Integer; var x : Integer; var y : Integer)",
                      kActor),
    Row<&SamplesPerAxis>("procedure GetLibActorLODActorCollectionImposterSamplesPerAxisByHandleByIndex(libActorHandle, "
                         "lodActorCollectionIndex : Integer; var x : Integer; var y : Integer)",
                         kActor),
    Row<&LevelCount>(" function GetLibActorLODActorCollectionCountLODByHandleByIndex(libActorHandle, "
                     "lodActorCollectionIndex : Integer) : Integer",
                     kActor),
    Row<&LevelMin>(" function GetLibActorLODActorCollectionDistanceMinByHandleByIndex(libActorHandle, "
                   "lodActorCollectionIndex, lodIndex : Integer) : Float",
                   kActor),
    Row<&LevelMax>(" function GetLibActorLODActorCollectionDistanceMaxByHandleByIndex(libActorHandle, "
                   "lodActorCollectionIndex, lodIndex : Integer) : Float",
                   kActor),
    Row<&SetLevelMinMax>("procedure SetLibActorLODActorCollectionDistanceMinMaxByHandleByIndex(libActorHandle, "
                         "lodActorCollectionIndex, lodIndex : Integer; min, max : Float)",
                         kActor),
});
// Stops the build when a row is added or dropped without this number being changed, which guards
// against a function that is written but never listed, or a row lost in an edit.
static_assert(std::size(kRows) == 48, "the LOD actor tuning topic has 48 members");

}  // namespace
}  // namespace control_lodactors

// The only name here that other files can link to; all the rest sits in an unnamed namespace and
// is reached through the table. kRows has static storage and lives as long as the program.
TApiTable ProjectLodActorRows() { return control_lodactors::kRows; }

}  // namespace engine::scriptapi
