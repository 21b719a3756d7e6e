// The LOD actor: variants and the current level, distances, drawing for
// proxies, compiled frames, imposters, mesh pools, the checks after a load
// and picking. The actor file is in lodactorfile.cpp.
//
// Sections:
//   construction and state
//   variants and the current level
//   distances
//   drawing for proxies, compiled frames
//   imposters
//   mesh pools
//   after loading
//   picking
//   scene-object and mesh slots
#include "objects/actors/lodactor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/maths/vectorgeometry.h"
#include "mesh/meshobjects.h"
#include "mesh/skinning.h"
#include "objects/actors/animations.h"
#include "objects/actors/meshobjectslibrary.h"
#include "objects/imposters/imposter.h"
#include "render/context/opengl.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/materiallibrary.h"
#include "render/renderstats.h"
#include "render/shaders/customshader.h"
#include "render/shaders/lightshader.h"

namespace engine {

namespace {

// More vertices than this in a pool flush it before the next instance:
// the pool's draw stays within 16-bit-indexable sizes on every driver.
constexpr int32_t kPoolFlushAbove = 64999;

// The data block of the pool being filled (one for the whole engine).
TXMeshObjectsData* gPoolData = nullptr;

// Grows list to at least n entries (pools never shrink).
template <class List>
void GrowTo(List& list, int64_t n) {
  // The count is 64-bit so that callers can add an instance's corners without overflow. Growing
  // may move the storage, so pointers from List() are fetched afterwards.
  if (list.Count() < n) list.SetCount(int32_t(n));
}

// The texture coordinates of a face group's corners: per corner, through a
// texture-coordinate index list, or through the vertex indices.
struct TCornerTexCoords {
  // Either perCorner or indices is set; texCoords is read only together with indices.
  const TAffineVectorList* perCorner = nullptr;
  const TIntegerList* indices = nullptr;
  const TAffineVectorList* texCoords = nullptr;
  TVec3f At(int32_t corner) const {
    // Short lists and indices out of range yield a zero coordinate instead of a read past the end.
    if (perCorner) return corner < perCorner->Count() ? (*perCorner)[corner] : TVec3f{};
    if (!indices || corner >= indices->Count()) return {};
    const int32_t t = (*indices)[corner];
    return t >= 0 && t < texCoords->Count() ? (*texCoords)[t] : TVec3f{};
  }
};

// The result points into the object and the group and must not outlive them. The two specialised
// group types are tried first; other groups use the vertex index for the texture coordinate too.
TCornerTexCoords CornerTexCoordsOf(const TMeshObject& object, const TFGVertexIndexList& group) {
  TCornerTexCoords c;
  c.texCoords = &object.TexCoords;
  if (auto* g = dynamic_cast<const TFGIndexTexCoordList*>(&group))
    c.perCorner = &g->CornerTexCoords;
  else if (auto* g2 = dynamic_cast<const TFGVertexNormalTexIndexList*>(&group))
    c.indices = &g2->TexCoordIndexList;
  else
    c.indices = &group.VertexIndexList;
  return c;
}

// The actor's handle list points at a level's data block only while that
// block's frames are compiled or called.
struct TLevelHandles {
  // The destructor returns the actor to its own list on every way out of the scope, so no pointer
  // to a block it does not own stays behind. A null list selects the own list from the start.
  TXBaseActor& actor;
  TLevelHandles(TXBaseActor& a, TPersistentObjectList* list) : actor(a) { actor.SetHandleList(list); }
  ~TLevelHandles() { actor.SetHandleList(nullptr); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction and state

TXLODActor::TXLODActor(TComponent* owner)
    : TXBaseActor(owner),
      shaderLODList_(std::make_unique<TXShaderLODList>()),
      dynamicUniforms_(std::make_unique<TXDynamicUniforms>()),
      ownAnimations_(std::make_shared<TXAnimations>()) {
  MeshDataLoaded();
  ResetLODState();
  // The base keeps only a plain pointer; ownAnimations_ is what keeps the ranges alive.
  SetAnimations(ownAnimations_.get());
  Material().RegUserEnabled = false;
  Material().NotifyTexEnabled = false;
}

TXLODActor::~TXLODActor() {
  // Done while the actor is still whole, because variants shared with others are handed over here.
  ClearVariants();
  // ownAnimations_ is destroyed before the base class destructor runs, so the base must not keep
  // its pointer.
  SetAnimations(nullptr);
}

void TXLODActor::ResetLODState() {
  // Only the selection is reset; the variants themselves stay.
  actorIndex_ = lodIndex_ = 0;
  currentLevel_ = nullptr;
  SqrDistanceToCamera = 0;
  distanceMax_ = 50;
  // Each limit is stored with its square, here 50 and 2500, so that it can be compared with
  // SqrDistanceToCamera without a square root.
  distanceMax2_ = 2500;
  HorizonRadiusFactor = 1;
  SortID = 0;
  MeshPooled = false;
  MeshChildPooled = TXPoolOption::poNone;
  meshPoolMinDist_ = meshPoolMinDist2_ = meshPoolMaxDist_ = meshPoolMaxDist2_ = 0;
  meshChildPoolMaxDist_ = meshChildPoolMaxDist2_ = 0;
  MeshPoolMinDistIM2 = MeshPoolMaxDistIM2 = 0;
  // Emptied in place: render pools keep pointers to the list.
  TXShaderLODList& lods = *shaderLODList_;
  lods.Clear();
  lods.Enabled = false;
  lods.ChildPooled = TXPoolOption::poNone;
  lods.ChildPoolMax = {};
  lods.UpdateRange();
  dynamicUniforms_->Clear();
  // Makes CheckShaderBones examine the next set of shader LODs again.
  ShaderBonesChecked = false;
}

// ---------------------------------------------------------------------------
// Variants and the current level

TXLODActorCollection* TXLODActor::AddVariant() {
  auto variant = std::make_shared<TXLODActorCollection>(this);
  // Taken before the variant is added, so the index equals its position in the list.
  // RenderIntoImposter selects the variant by it.
  variant->collectionIndex_ = ActorCount();
  // The creator is listed as a sharer as well, which lets DropVariant treat it like those added by
  // Assign.
  variant->sharers_.push_back(this);
  variants_.push_back(std::move(variant));
  return variants_.back().get();
}

// Expects a non-null variant. The handover comes before the reset, since the reset may free the
// variant: if actors A and B share it and A goes, B becomes its actor; if A was alone, it is
// destroyed.
void TXLODActor::DropVariant(std::shared_ptr<TXLODActorCollection>& variant) {
  auto& sharers = variant->sharers_;
  sharers.erase(std::remove(sharers.begin(), sharers.end(), this), sharers.end());
  // A variant that outlives its actor belongs to the next actor sharing it.
  if (variant->actor_ == this && !sharers.empty()) variant->actor_ = sharers.front();
  variant.reset();
}

void TXLODActor::ClearVariants() {
  // Points into the levels about to be released, so it is cleared first.
  currentLevel_ = nullptr;
  // Last first, each with its levels and builder when no other actor
  // shares it.
  while (!variants_.empty()) {
    DropVariant(variants_.back());
    variants_.pop_back();
  }
}

TXLODActorCollection* TXLODActor::GetVariant(int32_t index) const {
  // Out-of-range indices give null, which lets the selection hold any number and simply find no
  // level.
  if (index < 0 || index >= ActorCount()) return nullptr;
  return variants_[size_t(index)].get();
}

TXLODActorItem* TXLODActor::GetLevelOf(int32_t variant, int32_t level) const {
  TXLODActorCollection* v = GetVariant(variant);
  return v ? v->GetLevel(level) : nullptr;
}

TXLODActorCollection* TXLODActor::FindVariant(const std::string& name) const {
  for (const auto& v : variants_)
    if (SameText(v->ActorName, name)) return v.get();
  return nullptr;
}

TMeshObjectList& TXLODActor::GetLevelMeshObjects(int32_t variant, int32_t level) {
  if (TXLODActorItem* item = GetLevelOf(variant, level)) return item->MeshObjects();
  // Without such a level this falls back to the current level's objects, and without a current
  // level to the actor's own list.
  return GetMeshObjects();
}

TXMeshObjectsData* TXLODActor::CurrentMeshObjectsData() {
  TXLODActorItem* level = GetCurrentLODActorItem();
  return level ? level->MeshObjectsData() : nullptr;
}

void TXLODActor::SetActorIndex(int32_t index) {
  // The index is not checked here. Dropping the cached level makes the next GetCurrentLODActorItem
  // look it up, and only that lookup brings ScaleFrames in line.
  actorIndex_ = index;
  currentLevel_ = nullptr;
}

void TXLODActor::SetLODIndex(int32_t index) {
  lodIndex_ = index;
  currentLevel_ = nullptr;
}

TXLODActorItem* TXLODActor::GetCurrentLODActorItem() {
  // A level that is not found is not cached, so the lookup is repeated on the next call and
  // ScaleFrames keeps its value. Callers that change the level call this and ignore the result
  // just to refresh ScaleFrames.
  if (!currentLevel_) {
    currentLevel_ = GetLevelOf(actorIndex_, lodIndex_);
    if (currentLevel_) ScaleFrames = currentLevel_->ScaleFrames;
  }
  return currentLevel_;
}

int32_t TXLODActor::LODCount() const {
  TXLODActorCollection* v = CurrentLODActorCollection();
  return v ? v->LevelCount() : 0;
}

std::string TXLODActor::GetActorName() const {
  TXLODActorCollection* v = CurrentLODActorCollection();
  return v ? v->ActorName : std::string();
}

void TXLODActor::SetActorName(const std::string& name) {
  // The first matching variant wins, and an unknown name leaves the selection unchanged.
  for (int32_t i = 0; i < ActorCount(); ++i)
    if (SameText(variants_[size_t(i)]->ActorName, name)) return SetActorIndex(i);
}

void TXLODActor::SelectChainLevel(int32_t window) {
  TXLODActorCollection* v = CurrentLODActorCollection();
  if (!v) return;
  const int32_t level = v->NextLevelChain(lodIndex_, window);
  // Skipped for an unchanged level, which keeps the cached one.
  if (level != lodIndex_) SetLODIndex(level);
  // Called for its effect on ScaleFrames, which the frame arithmetic of the following draw reads.
  GetCurrentLODActorItem();
}

// ---------------------------------------------------------------------------
// Distances

void TXLODActor::SetDistanceMax(float value) {
  if (value == distanceMax_) return;
  distanceMax_ = value;
  // Must change together with the plain value: RenderForProxy tests the square while
  // PrepareDisplayLists tests the distance.
  distanceMax2_ = value * value;
}

void TXLODActor::SetMeshPoolMinDist(float value) {
  if (value == meshPoolMinDist_) return;
  meshPoolMinDist_ = value;
  meshPoolMinDist2_ = value * value;
}

void TXLODActor::SetMeshPoolMaxDist(float value) {
  if (value == meshPoolMaxDist_) return;
  meshPoolMaxDist_ = value;
  meshPoolMaxDist2_ = value * value;
}

void TXLODActor::SetMeshChildPoolMaxDist(float value) {
  if (value == meshChildPoolMaxDist_) return;
  meshChildPoolMaxDist_ = value;
  meshChildPoolMaxDist2_ = value * value;
}

// ---------------------------------------------------------------------------
// Drawing for proxies, compiled frames

void TXLODActor::RenderForProxy(TRenderContextInfo& ctx) {
  TXLODActorCollection* variant = CurrentLODActorCollection();
  // Comes before the distance tests, so the variant is prepared even when this draw is then
  // rejected.
  if (variant && !variant->Prepared) PrepareDisplayLists(ctx);
  // Tag 300: the shadow reaches only TagFloat (a squared distance).
  if (ctx.IgnoreMaterials && Tag == 300 && SqrDistanceToCamera > TagFloat) return;
  // Both sides are squares: with a limit of 50, an actor exactly 50 away (2500) is already left
  // out. Printing ignores the limit.
  if (SqrDistanceToCamera >= distanceMax2_ && ctx.DrawState != TDrawState::dsPrinting) return;
  // Shadows may come from the next coarser level.
  if (ctx.IgnoreMaterials) SelectChainLevel(1);
  // Taken after the shadow level is chosen, because each level has its own interpolation.
  if (TXLODActorItem* level = GetCurrentLODActorItem()) FrameInterpolation = level->FrameInterpolation;
  RenderWithMaterialRules(ctx);
}

void TXLODActor::PrepareDisplayLists(TRenderContextInfo& ctx) {
  TXLODActorCollection* variant = CurrentLODActorCollection();
  if (!variant) return;
  using enum TActorAnimationReference;
  // Morph actors are compiled only if they have named ranges; the other reference kinds pass
  // without them.
  const bool rangedMorph = Reference == aarMorph && Animations() && Animations()->Count() > 0;
  if (CompilesFramesOnRequest() && (rangedMorph || Reference != aarMorph)) {
    // ObtainDisplayList works on the selected level, so the loop moves the selection and puts it
    // back afterwards.
    const int32_t savedLevel = lodIndex_;
    const TActorFrameInterpolation savedInterpolation = FrameInterpolation;
    for (int32_t j = 0; j < variant->LevelCount(); ++j) {
      TXLODActorItem& level = *variant->GetLevel(j);
      TMeshObjectList& list = level.MeshObjects();
      if (list.SkinningMode == 2) {
        // The skinned object's buffers and lists for both passes, drawn
        // nowhere.
        if (TSkinnedMeshObject* skin = FirstSkinned(list)) {
          // Saves the colour and depth masks that are switched off for the precompile; glPopAttrib
          // restores them.
          glPushAttrib(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
          glDepthMask(GL_FALSE);
          skin->PrecompileFrame(ctx, 0, false);
          glPopAttrib();
        }
        continue;
      }
      // Left uncompiled are levels with skinning mode 1, interpolated levels unless the motion
      // comes from whole-actor transforms, and levels ending beyond the actor's reach, such as one
      // ending at 60 when the reach is 50.
      if (list.SkinningMode == 1 ||
          (level.FrameInterpolation != TActorFrameInterpolation::afpNone && Reference != aarTransform) ||
          level.DistanceMax() > distanceMax_)
        continue;
      SetLODIndex(j);
      GetCurrentLODActorItem();
      // An interpolated level placed by transforms also gets here, so interpolation is switched
      // off while its frames are compiled.
      FrameInterpolation = TActorFrameInterpolation::afpNone;
      ObtainDisplayList(ctx);
    }
    SetLODIndex(savedLevel);
    // Looks the restored level up at once, so ScaleFrames is that level's again and not the last
    // compiled one's.
    GetCurrentLODActorItem();
    FrameInterpolation = savedInterpolation;
  }
  // Set even if no frame was compiled, so the work is not tried again on each draw. The flag is on
  // the variant and thus holds for all actors sharing it.
  variant->Prepared = true;
}

GLuint TXLODActor::ObtainDisplayList(TRenderContextInfo& ctx) {
  TXLODActorItem* level = GetCurrentLODActorItem();
  // The level's frames are compiled once into its shared data block.
  TLevelHandles handles(*this, level ? &level->MeshObjectsData()->HandleList() : nullptr);
  // The result is computed before the guard's destructor switches the handle list back.
  return TXBaseActor::ObtainDisplayList(ctx);
}

void TXLODActor::PrepareAllImposters(TRenderContextInfo& ctx) {
  const int32_t saved = actorIndex_;
  for (int32_t i = ActorCount() - 1; i >= 0; --i) {
    // PrepareDisplayLists acts on the current variant, so each one is selected in turn. It
    // restores the level itself, which leaves only the variant index to be put back at the end.
    SetActorIndex(i);
    PrepareDisplayLists(ctx);
    TXLODActorCollection& variant = *GetVariant(i);
    TKRTStaticImposterBuilder* builder = variant.ImposterBuilder();
    if (!variant.Impostored() || !builder) continue;
    for (int32_t k = builder->ImposterCount() - 1; k >= 0; --k) {
      TImposter* imposter = builder->Imposter(k);
      // An imposter is drawn again when it is out of date or has no texture yet; the others keep
      // their image.
      if (!imposter->IsUpToDate(ctx, 4000, 0.2f) || !imposter->HasTexture())
        builder->RenderImposter(ctx, imposter->Subject, *imposter, imposter->LibMaterial);
    }
  }
  SetActorIndex(saved);
}

void TXLODActor::DestroyImposterHandles() {
  // Only the handles are released here; the imposters stay in their builders.
  for (const auto& variant : variants_)
    if (TKRTStaticImposterBuilder* builder = variant->ImposterBuilder())
      for (int32_t k = 0; k < builder->ImposterCount(); ++k) builder->Imposter(k)->ReleaseHandles();
}

// ---------------------------------------------------------------------------
// Imposters

TImposter* TXLODActor::RequestImposter(int32_t variant, TKRTLibMaterial* material) {
  // Answers null unless the variant exists, is impostored and has a builder.
  TXLODActorCollection* v = GetVariant(variant);
  if (!v || !v->Impostored() || !v->ImposterBuilder()) return nullptr;
  TImposter* imposter = v->ImposterBuilder()->RequestImposter(v, material);
  // Through the variant: the actor drawing it is whichever holds it now.
  imposter->OnRender = [v](TRenderContextInfo& ctx, TImposter& i) { v->Actor()->RenderIntoImposter(ctx, i); };
  imposter->OnGetSize = [v](TImposter& i) { return v->Actor()->ImposterSize(i); };
  return imposter;
}

void TXLODActor::ReleaseImposter(TImposter* imposter) {
  if (!imposter) return;
  // Drops one reference; the call that brings the count to 0 deletes the imposter, and the caller
  // must not use it afterwards.
  if (--imposter->ReferenceCount <= 0) delete imposter;
}

float TXLODActor::ImposterSize(TImposter& imposter) {
  auto* variant = dynamic_cast<TXLODActorCollection*>(imposter.Subject);
  if (!variant) return 0;
  const TVec3f h = variant->GetHalfExtents();
  const TVector4f& s = Scale().AsVector();
  // The half diagonal of the scaled box, which is the radius of a sphere around it. Half extents
  // 3, 4, 0 at scale 2 become 6, 8, 0 and give 10.
  return Vec3fLength({h.x * s.x, h.y * s.y, h.z * s.z});
}

// Draws level 0 of the subject variant in one fixed frame. The actor is shared by proxies, so
// every piece of state changed for this is saved first and restored at the end; the return for a
// missing level comes before any change.
void TXLODActor::RenderIntoImposter(TRenderContextInfo& ctx, TImposter& imposter) {
  auto* variant = dynamic_cast<TXLODActorCollection*>(imposter.Subject);
  TXLODActorItem* level0 = variant ? variant->GetLevel(0) : nullptr;
  if (!level0) return;
  TMorphableMeshObject* morph = level0->FirstMorphableMeshObject();
  // The variant's chosen frame is used only with at least two morph targets; any other mesh is
  // shown in frame 0.
  const int32_t frame = morph && morph->MorphTargets.Count() >= 2 ? variant->ImposterFrame : 0;

  // The state of whichever proxy pushed last, put back afterwards.
  const int32_t savedVariant = actorIndex_, savedLevel = lodIndex_;
  const TActorFrameInterpolation savedInterpolation = FrameInterpolation;
  const int32_t savedScale = ScaleFrames, savedStart = StartFrame(), savedEnd = EndFrame(),
                savedCurrent = CurrentFrame();
  const int32_t savedBlend = CurrentFrameBlend, savedBlendStart = StartFrameBlend, savedBlendEnd = EndFrameBlend;
  const float savedDelta = CurrentFrameDelta;
  const TActorAnimationMode savedMode = AnimationMode;
  const bool savedIgnore = ctx.IgnoreMaterials;

  SetActorIndex(variant->CollectionIndex());
  SetLODIndex(0);
  GetCurrentLODActorItem();
  FrameInterpolation = level0->FrameInterpolation;
  ScaleFrames = level0->ScaleFrames;
  // Start, end and current frame are all the same, so there is nothing to step to. The direct
  // setters are used because the normal ones would reject or clamp values, turn the mode and raise
  // events.
  SetDirectStartFrame(frame);
  SetDirectEndFrame(frame);
  SetDirectCurrentFrame(frame);
  CurrentFrameBlend = StartFrameBlend = EndFrameBlend = -1;
  CurrentFrameDelta = 0;
  AnimationMode = TActorAnimationMode::aamNone;
  // The image needs its materials even when it is requested during a pass that ignores them.
  ctx.IgnoreMaterials = false;

  glPushMatrix();
  glMultMatrixf(LocalMatrixRef().data());
  if (TKRTLibMaterial* material = imposter.LibMaterial) {
    material->BindForRender(ctx);
    // Repeats the draw while the material asks for another pass.
    do {
      RenderActor(ctx);
    } while (material->UnbindAfterRender(ctx));
  } else {
    RenderActor(ctx);
  }
  glPopMatrix();

  ctx.IgnoreMaterials = savedIgnore;
  // The index setters only drop the cached level, so the saved ScaleFrames is written back
  // explicitly below.
  SetActorIndex(savedVariant);
  SetLODIndex(savedLevel);
  FrameInterpolation = savedInterpolation;
  ScaleFrames = savedScale;
  SetDirectStartFrame(savedStart);
  SetDirectEndFrame(savedEnd);
  SetDirectCurrentFrame(savedCurrent);
  CurrentFrameBlend = savedBlend;
  StartFrameBlend = savedBlendStart;
  EndFrameBlend = savedBlendEnd;
  CurrentFrameDelta = savedDelta;
  AnimationMode = savedMode;
}

// ---------------------------------------------------------------------------
// Mesh pools

void TXLODActor::BeginMeshPool(TRenderContextInfo&, int32_t instances) {
  // Cleared first, so that without a variant or level the later append and flush calls do nothing.
  gPoolData = nullptr;
  SqrDistanceToCamera = meshPoolMinDist2_;
  TXLODActorCollection* variant = CurrentLODActorCollection();
  if (!variant) return;
  // The whole pool uses one level, the one for the distance at which pooling starts.
  SetLODIndex(variant->PoolLevelForDistance(meshPoolMinDist2_));
  TXLODActorItem* level = GetCurrentLODActorItem();
  if (!level) return;
  TXMeshObjectsData* data = level->MeshObjectsData();
  gPoolData = data;
  data->PoolCount = 0;
  // instances x the level's corners, but never more than one pool can hold
  // before it flushes.
  const int64_t corners = int64_t(level->MeshObjects().CountTriangles()) * 3;
  // At 600 corners per instance, 100 instances reserve 60000 entries. 500 instances would need
  // 300000 but get 65600, since at most 64999 entries can be present when another 600 are added.
  const int64_t entries = std::min(int64_t(std::max(instances, 0)) * corners, kPoolFlushAbove + 1 + corners);
  // The lists stay in the level's data block and are reused by later pools.
  if (!data->PoolVertices) data->PoolVertices = std::make_unique<TAffineVectorList>();
  if (!data->PoolNormals) data->PoolNormals = std::make_unique<TAffineVectorList>();
  if (!data->PoolTexCoords) data->PoolTexCoords = std::make_unique<TAffineVectorList>();
  GrowTo(*data->PoolVertices, entries);
  GrowTo(*data->PoolNormals, entries);
  GrowTo(*data->PoolTexCoords, entries);
  if (GotColors) {
    if (!data->PoolColors) data->PoolColors = std::make_unique<TVectorList>();
    GrowTo(*data->PoolColors, entries);
  } else if (data->PoolColors) {
    // For an actor without colours of its own, a filled colour list means that effects coloured
    // the instances, so leftovers must not reach the new pool.
    data->PoolColors->SetCount(0);
  }
}

TXMeshObjectsData* TXLODActor::CurrentPoolData() { return gPoolData; }

void TXLODActor::AppendToMeshPool(TRenderContextInfo& ctx, const TMat4f& m) {
  TXMeshObjectsData* data = gPoolData;
  if (!data || data->MeshObjects().Count() == 0) return;
  // Flushed before appending, never in the middle, so an instance is not split. A count of 64999
  // still accepts one more instance; 65000 is drawn first.
  if (data->PoolCount > kPoolFlushAbove) FlushMeshPool(ctx);
  TMeshObjectList& list = data->MeshObjects();
  // Only the first mesh object is pooled.
  TMeshObject& object = *list.GetItems(0);
  if (list.SkinningMode == 2)
    AppendSkinnedToPool(object, m, ctx.IgnoreMaterials);
  else
    AppendMorphedToPool(object, m, ctx.IgnoreMaterials);
  ActorFrameStatistics().DrawnTriangles += list.CountTriangles();
}

void TXLODActor::AppendSkinnedToPool(TMeshObject& object, const TMat4f& m, bool ignoreMaterials) {
  auto* skin = dynamic_cast<TSkinnedMeshObject*>(&object);
  if (!skin) return;
  TXMeshObjectsData& data = *gPoolData;
  // Space for the whole instance is made before the pointers below are taken, because growing can
  // move the arrays.
  const int64_t needed = int64_t(data.PoolCount) + skin->CornerCount();
  GrowTo(*data.PoolVertices, needed);
  GrowTo(*data.PoolNormals, needed);
  GrowTo(*data.PoolTexCoords, needed);
  TVec3f* positions = data.PoolVertices->List();
  // A null pointer tells the appender to leave normals out; passes without materials do not use
  // them.
  TVec3f* normals = ignoreMaterials ? nullptr : data.PoolNormals->List();
  TVec3f* texCoords = data.PoolTexCoords->List();
  int32_t index = data.PoolCount;
  const int32_t c = ScaledFrame(CurrentFrame());
  // A blend with the previous animation takes precedence over interpolation to the next frame.
  // Interpolation is also skipped when both frames show the same stored one, as frames 5 and 6 do
  // with ScaleFrames 4.
  if (CurrentFrameBlend >= 0) {
    // The old pose's share of the blend, between the two current frames.
    skin->AppendSkinnedTriangles(c, ScaledBlendFrame(CurrentFrameBlend), BlendWeight(), m, positions, normals,
                                 texCoords, index);
  } else if (FrameInterpolation == TActorFrameInterpolation::afpLSkin && !ignoreMaterials &&
             ScaledFrame(NextFrame()) != c) {
    skin->AppendSkinnedTriangles(c, ScaledFrame(NextFrame()), CurrentFrameDelta, m, positions, normals, texCoords,
                                 index);
  } else {
    skin->AppendSkinnedTriangles(c, m, positions, normals, texCoords, index);
  }
  // The appender has moved index past the corners it wrote, which makes them part of the pool.
  data.PoolCount = index;
}

void TXLODActor::AppendMorphedToPool(TMeshObject& object, const TMat4f& m, bool ignoreMaterials) {
  // Only the first face group is used, and it must be a vertex index list; otherwise nothing is
  // appended.
  if (object.FaceGroups.Count() == 0) return;
  auto* group = dynamic_cast<TFGVertexIndexList*>(object.FaceGroups.GetItems(0));
  if (!group) return;
  const int32_t s = std::max(ScaleFrames, 1);
  // Without a reference the range is not consulted and the frame is just divided: frame 7 with
  // ScaleFrames 3 shows stored frame 2.
  const int32_t frame =
      Reference == TActorAnimationReference::aarNone ? CurrentFrame() / s : ScaledFrame(CurrentFrame());
  const TAffineVectorList* vertices = &object.Vertices;
  const TAffineVectorList* normals = &object.Normals;
  if (auto* morph = dynamic_cast<TMorphableMeshObject*>(&object)) {
    const int32_t targets = morph->MorphTargets.Count();
    // The object's own vertices serve for frames outside the targets, and for frame 0 when there
    // is only one target.
    if (frame >= 0 && frame < targets && !(frame == 0 && targets < 2)) {
      TMeshMorphTarget* target = morph->MorphTargets.GetItems(frame);
      vertices = &target->Vertices;
      normals = &target->Normals;
    }
  }
  const TIntegerList& indices = group->VertexIndexList;
  const int32_t n = indices.Count();
  // All indices are checked before anything is written, so a rejected instance leaves the pool and
  // its count untouched.
  for (int32_t i : indices)
    if (i < 0 || i >= vertices->Count()) return;  // an index beyond this frame's vertices: no instance

  TMat4f matrix = m;
  if (Reference == TActorAnimationReference::aarTransform) {
    // Passes without materials and actors that are not playing take the current transform as it
    // is.
    const bool interpolated = !ignoreMaterials && FrameInterpolation != TActorFrameInterpolation::afpNone &&
                              AnimationMode != TActorAnimationMode::aamNone;
    // Combines the actor's own placement with the instance's matrix, so each vertex is transformed
    // once.
    matrix = Mat4fMultiply(interpolated ? TLFInterpolatedMatrix() : TLFFrameMatrix(), m);
  }
  TXMeshObjectsData& data = *gPoolData;
  const int64_t needed = int64_t(data.PoolCount) + n;
  GrowTo(*data.PoolVertices, needed);
  GrowTo(*data.PoolTexCoords, needed);
  const bool perVertexNormals = !ignoreMaterials && normals->Count() == vertices->Count();
  // Colours belong to the object and not to a morph target, hence the comparison with the object's
  // own vertex count.
  const bool colours = !ignoreMaterials && GotColors && object.Colors.Count() == object.Vertices.Count();
  if (perVertexNormals) GrowTo(*data.PoolNormals, needed);
  if (colours) {
    if (!data.PoolColors) data.PoolColors = std::make_unique<TVectorList>();
    GrowTo(*data.PoolColors, needed);
  }
  const TCornerTexCoords tex = CornerTexCoordsOf(object, *group);
  // Taken after all the growing above, for the same reason as in AppendSkinnedToPool.
  TVec3f* outPositions = data.PoolVertices->List() + data.PoolCount;
  TVec3f* outTex = data.PoolTexCoords->List() + data.PoolCount;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = indices[i];
    outPositions[i] = Vec3fTransformPoint((*vertices)[v], matrix);
    // Looked up by corner and not by vertex, because two corners sharing a vertex may have
    // different texture coordinates.
    outTex[i] = tex.At(i);
  }
  if (perVertexNormals) {
    TVec3f* outNormals = data.PoolNormals->List() + data.PoolCount;
    for (int32_t i = 0; i < n; ++i) outNormals[i] = Vec3fTransformDirection((*normals)[indices[i]], matrix);
  }
  if (colours) {
    TVector4f* outColours = data.PoolColors->List() + data.PoolCount;
    for (int32_t i = 0; i < n; ++i) outColours[i] = object.Colors[indices[i]];
  }
  // Moved last; until then the new entries are not part of the pool.
  data.PoolCount += n;
}

void TXLODActor::FlushMeshPool(TRenderContextInfo& ctx) {
  TXMeshObjectsData* data = gPoolData;
  if (!data || data->PoolCount == 0) return;
  const int32_t count = data->PoolCount;
  // The array lock is optional and used only when the extension is reported and both of its
  // functions were loaded.
  const bool lock = GLCaps.EXT_compiled_vertex_array && glLockArraysEXT && glUnlockArraysEXT;
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, data->PoolVertices->List());
  MappedEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Coordinates are stored as three floats of which two are passed on; the stride steps over the
  // third.
  MappedTexCoordPointer(2, GL_FLOAT, sizeof(TVec3f), data->PoolTexCoords->List());
  // The actor's own vertex colours, or those effects gave the batch's
  // instances (the instances after the last such effect take white).
  bool colours =
      !ctx.IgnoreMaterials && GotColors && data->PoolColors && data->PoolColors->Count() == data->PoolVertices->Count();
  // The list is filled up to the drawn count so that the draw cannot read past its end: with 900
  // corners and 600 colours, 300 whites are added.
  if (!ctx.IgnoreMaterials && !GotColors && data->PoolColors && data->PoolColors->Count() > 0) {
    while (data->PoolColors->Count() < count) data->PoolColors->AppendVector(TVector4f{1, 1, 1, 1});
    colours = true;
  }
  if (!ctx.IgnoreMaterials) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, 0, data->PoolNormals->List());
  }
  if (colours) {
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_FLOAT, 0, data->PoolColors->List());
  }
  if (lock) glLockArraysEXT(0, count);
  glDrawArrays(GL_TRIANGLES, 0, count);
  if (lock) glUnlockArraysEXT();
  // The arrays are switched off again so that later draws do not read pool memory through them.
  if (colours) glDisableClientState(GL_COLOR_ARRAY);
  if (!ctx.IgnoreMaterials) glDisableClientState(GL_NORMAL_ARRAY);
  MappedDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  TRenderStatistics& statistics = RenderStatistics();
  ++statistics.DrawCalls;
  statistics.Triangles += count / 3;
  // Only the count returns to 0; positions, normals and texture coordinates keep their storage for
  // the next batch.
  data->PoolCount = 0;
  // Effect colours apply to one batch only, so the next one starts without them.
  if (!GotColors && data->PoolColors) data->PoolColors->SetCount(0);
}

// ---------------------------------------------------------------------------
// After loading

void TXLODActor::ComputeImposterPoolRanges() {
  if (!MeshPooled) return;
  // Works on squared distances and keeps the minimum at or below the maximum. With 900, 2500 and a
  // TagFloat of 400 under Tag 300, both become 400 and the range is empty.
  auto capped = [this](float minimum2, float maximum2) {
    if (Tag == 300) maximum2 = std::min(maximum2, TagFloat);
    MeshPoolMaxDistIM2 = maximum2;
    MeshPoolMinDistIM2 = std::min(minimum2, maximum2);
  };
  capped(meshPoolMinDist2_, meshPoolMaxDist2_);
  // The pooled level's own range, when a level ends where the pools start.
  if (TXLODActorCollection* variant = CurrentLODActorCollection())
    for (int32_t j = variant->LevelCount() - 1; j >= 0; --j) {
      const TXLODActorItem& level = *variant->GetLevel(j);
      if (level.DistanceMax() != meshPoolMinDist_) continue;
      capped(level.DistanceMin2(), level.DistanceMax2());
      break;
    }
}

void TXLODActor::ComputeDistanceMax() {
  // The reach only grows. Starting at 50, with imposters from 80, pools up to 120 and a shader LOD
  // up to 100, it becomes 120; a shorter reach would make RenderForProxy drop the actor where
  // these are still in use.
  float reach = distanceMax_;
  for (const auto& variant : variants_)
    if (variant->Impostored() && variant->ImposterBuilder())
      reach = std::max(reach, variant->ImposterBuilder()->MinDistance());
  if (MeshPooled) reach = std::max(reach, meshPoolMaxDist_);
  for (int32_t k = 0; k < shaderLODList_->LODCount(); ++k)
    reach = std::max(reach, shaderLODList_->GetLOD(k)->MaxDist.Value);
  SetDistanceMax(reach);
}

void TXLODActor::DetectVertexColors() {
  // Visits each mesh object of every level and variant. A block shared by several levels is met
  // repeatedly, which does no harm: once filled with white it counts as coloured and is skipped.
  auto eachObject = [this](auto visit) {
    for (const auto& variant : variants_)
      for (int32_t j = 0; j < variant->LevelCount(); ++j) {
        TMeshObjectList& list = variant->GetLevel(j)->MeshObjects();
        for (int32_t i = 0; i < list.Count(); ++i) visit(*list.GetItems(i));
      }
  };
  // Colours count only when there is exactly one per vertex; an empty object is never coloured.
  auto coloured = [](const TMeshObject& m) { return m.Vertices.Count() > 0 && m.Colors.Count() == m.Vertices.Count(); };
  GotColors = false;
  eachObject([&](TMeshObject& m) { GotColors = GotColors || coloured(m); });
  // Colours are drawn for all or none: the others show white. An actor
  // without colours leaves its (shared) mesh data alone.
  if (!GotColors) return;
  eachObject([&](TMeshObject& m) {
    if (coloured(m)) return;
    // Drops a list of the wrong length before one white per vertex is added.
    m.Colors.SetCount(0);
    for (int32_t v = 0; v < m.Vertices.Count(); ++v) m.Colors.AppendXYZW(1, 1, 1, 1);
  });
}

void TXLODActor::CheckShaderBones(TXLightShader& shader) {
  if (ShaderBonesChecked) return;
  if (shader.GLSLSupport()) {
    const int32_t renderer = GLGetRendererNumber();
    const bool weakDriver = GLGetVendorID() == 1 && renderer > 2000 && renderer < 3000;
    for (int32_t k = shaderLODList_->LODCount() - 1; k >= 0; --k) {
      TXShaderLOD& lod = *shaderLODList_->GetLOD(k);
      // The list copies both ids before the loop body runs, so replacing them inside does not
      // change which programs are examined.
      for (int32_t id : {lod.ShaderID, lod.ShaderIDIM}) {
        TXCustomShader* program = shader.ShaderByID(id);
        if (!program || !program->Skinning) continue;
        for (const auto& variant : variants_)
          for (int32_t j = 0; j < variant->LevelCount(); ++j) {
            TXLODActorItem& level = *variant->GetLevel(j);
            if (level.MeshObjects().SkinningMode != 2) continue;
            const float d2 = level.DistanceMin2();
            // A shader LOD covers the levels that begin inside its range, minimum included and
            // maximum excluded. For 20 to 40, a level starting at 30 (900 between 400 and 1600) is
            // covered and one starting at 40 is not.
            if (d2 < lod.MinDist.Sqr || d2 >= lod.MaxDist.Sqr) continue;
            // The shader is set for the whole LOD, so one covered level with too many bones, say
            // 70 for 64 matrices, replaces it for all of them. A level that fits is marked for GPU
            // skinning.
            if (level.MeshObjects().TotalBoneCount() > program->SkinningBoneMatricesCount || weakDriver) {
              lod.ShaderID = lod.ShaderIDNoBones;
              lod.ShaderIDIM = -2;
            } else {
              level.GPUSkinningAllowed = true;
            }
          }
      }
    }
  }
  // Also set without GLSL support, so the check runs once until ResetLODState clears the flag.
  ShaderBonesChecked = true;
}

// ---------------------------------------------------------------------------
// Picking

bool TXLODActor::RayCastMesh(int32_t variant, const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint,
                             TVector4f* hitNormal) {
  TXLODActorCollection* v = GetVariant(variant);
  return v && v->RayCastMesh(rayStart, rayEnd, hitPoint, hitNormal);
}

TXLODActorCollection* TXLODActor::VariantWithOctree(int32_t variant) {
  TXLODActorCollection* v = GetVariant(variant);
  // Built on the first pick that needs it and then kept by the variant for its other sharers. If
  // building yields no octree the answer is null.
  if (v && !v->Octree()) v->BuildOctree(3);
  return v && v->Octree() ? v : nullptr;
}

bool TXLODActor::OctreeRayCastTriangle(int32_t variant, const TVector4f& rayStart, const TVector4f& rayEnd,
                                       TVector4f* hitPoint, TVector4f* hitNormal, TVec3f* triangle) {
  TXLODActorCollection* v = VariantWithOctree(variant);
  // Without an octree this is false and the output arguments stay unwritten, as in the two casts
  // below.
  return v && v->OctreeRayCastTriangle(rayStart, rayEnd, hitPoint, hitNormal, triangle);
}

bool TXLODActor::OctreeRayCast(int32_t variant, const TVector4f& rayStart, const TVector4f& rayEnd, TVector4f* hitPoint,
                               TVector4f* hitNormal) {
  TXLODActorCollection* v = VariantWithOctree(variant);
  return v && v->OctreeRayCast(rayStart, rayEnd, hitPoint, hitNormal);
}

bool TXLODActor::OctreeRayCastRange(int32_t variant, const TVector4f& rayStart, const TVector4f& rayEnd,
                                    TVector4f* hitPoint, TVector4f* hitNormal, float minDistance, float maxDistance) {
  TXLODActorCollection* v = VariantWithOctree(variant);
  return v && v->OctreeRayCastRange(rayStart, rayEnd, hitPoint, hitNormal, minDistance, maxDistance);
}

// ---------------------------------------------------------------------------
// Scene-object and mesh slots

void TXLODActor::Assign(const TPersistent* source) {
  const auto* src = dynamic_cast<const TXLODActor*>(source);
  // Without variants the mesh copy of the base goes to the actor's own
  // list, never into a level's shared data.
  if (src && src != this) ClearVariants();
  TXBaseActor::Assign(source);
  if (!src || src == this) return;
  for (const auto& variant : src->variants_) {
    // Registered as a sharer so that the variant can pass to this actor when its present one goes.
    // The source's order is kept, so the variants' own indices also fit this actor.
    variant->sharers_.push_back(this);
    variants_.push_back(variant);
  }
  actorIndex_ = src->actorIndex_;
  lodIndex_ = src->lodIndex_;
  // The old pointer belonged to the cleared variants; the next use looks the level up in the new
  // ones.
  currentLevel_ = nullptr;
  SqrDistanceToCamera = src->SqrDistanceToCamera;
  distanceMax_ = src->distanceMax_;
  distanceMax2_ = src->distanceMax2_;
  HorizonRadiusFactor = src->HorizonRadiusFactor;
  SortID = src->SortID;
  MeshPooled = src->MeshPooled;
  MeshChildPooled = src->MeshChildPooled;
  meshPoolMinDist_ = src->meshPoolMinDist_;
  meshPoolMinDist2_ = src->meshPoolMinDist2_;
  meshPoolMaxDist_ = src->meshPoolMaxDist_;
  meshPoolMaxDist2_ = src->meshPoolMaxDist2_;
  meshChildPoolMaxDist_ = src->meshChildPoolMaxDist_;
  meshChildPoolMaxDist2_ = src->meshChildPoolMaxDist2_;
  MeshPoolMinDistIM2 = src->MeshPoolMinDistIM2;
  MeshPoolMaxDistIM2 = src->MeshPoolMaxDistIM2;
  ShaderBonesChecked = src->ShaderBonesChecked;
  AAGroup = src->AAGroup;
  CustomExtents = src->CustomExtents;
  CustomExtentsMin = src->CustomExtentsMin;
  CustomExtentsMax = src->CustomExtentsMax;
  // The base shares the ranges by pointer; this keeps them alive for both.
  ownAnimations_ = src->ownAnimations_;
  // Copied into the existing object, unlike the shared variants: pools keep pointers to it, and
  // CheckShaderBones changes ids for one actor.
  shaderLODList_->Assign(*src->shaderLODList_);
  dynamicUniforms_->AssignFrom(src->dynamicUniforms_.get());
}

void TXLODActor::ReleaseGLResources() {
  // The lists lie in the variants' data, so this also affects the other actors sharing them.
  for (const auto& variant : variants_) variant->ReleaseDisplayLists();
  TXBaseActor::ReleaseGLResources();
}

void TXLODActor::GetDescription(std::string& text) const {
  // For the library name tree at level 2 this gives tree(2).
  text = LibActorName + "(" + std::to_string(lodIndex_) + ")";
}

void TXLODActor::GetHalfExtentsUnscaled(TVector4f& out) const {
  TXLODActorCollection* variant = CurrentLODActorCollection();
  // Without a variant the actor's own mesh is measured.
  if (!variant) return TXBaseActor::GetHalfExtentsUnscaled(out);
  const TVec3f h = variant->GetHalfExtents();
  out = {h.x, h.y, h.z, 0};
}

void TXLODActor::PerformAutoCentering() {
  if (!AutoCentering) return;
  // The barycenter option takes precedence over the options for single axes.
  const bool barycenter = AutoCentering & (1u << unsigned(TMeshAutoCentering::macUseBarycenter));
  for (const auto& variant : variants_)
    for (int32_t j = 0; j < variant->LevelCount(); ++j) {
      TXLODActorItem& level = *variant->GetLevel(j);
      // A block shared with other levels is moved once, by its loader.
      if (!level.IsLoader()) continue;
      TVec3f offset{};
      if (barycenter) {
        offset = Vec3fNegate(level.GetBarycenter());
      } else {
        TVec3f min, max;
        level.GetBounds(min, max);
        for (int k = 0; k < 3; ++k)
          if (AutoCentering & (1u << k)) offset[k] = -(min[k] + max[k]) * 0.5f;
      }
      level.MeshObjects().OffsetVertices(offset);
      // Values cached from the old vertex positions no longer hold.
      level.ResetCaches();
    }
}

void TXLODActor::PerformAutoScaling() {
  const TVector4f& s4 = Scaling().AsVector();
  // Unit scale leaves vertices and caches alone.
  if (s4.x == 1 && s4.y == 1 && s4.z == 1) return;
  const TVec3f s{s4.x, s4.y, s4.z};
  for (const auto& variant : variants_)
    for (int32_t j = 0; j < variant->LevelCount(); ++j) {
      TXLODActorItem& level = *variant->GetLevel(j);
      // A block used by two levels would otherwise be scaled twice, by 4 instead of 2.
      if (!level.IsLoader()) continue;
      TMeshObjectList& list = level.MeshObjects();
      for (int32_t i = 0; i < list.Count(); ++i) {
        TMeshObject& object = *list.GetItems(i);
        // Drawing may take vertices from the object or from a morph target, so both are scaled.
        object.Vertices.ScaleComponents(s);
        if (auto* morph = dynamic_cast<TMorphableMeshObject*>(&object))
          for (int32_t t = 0; t < morph->MorphTargets.Count(); ++t)
            morph->MorphTargets.GetItems(t)->Vertices.ScaleComponents(s);
      }
      level.ResetCaches();
    }
}

TMeshObjectList& TXLODActor::GetMeshObjects() {
  // The base class counts frames through this method, so FrameCount follows the selected level.
  if (TXLODActorItem* level = GetCurrentLODActorItem()) return level->MeshObjects();
  return TXBaseActor::GetMeshObjects();
}

TPersistentObjectList* TXLODActor::GetHandleList() const {
  // Looks the level up directly, because a const method cannot fill the cached pointer or update
  // ScaleFrames.
  if (TXLODActorItem* level = GetLevelOf(actorIndex_, lodIndex_)) return &level->MeshObjectsData()->HandleList();
  return TXBaseActor::GetHandleList();
}

}  // namespace engine
