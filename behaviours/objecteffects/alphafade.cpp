/*
 * Fades a game object in and out along its animation: the progress of the owner's proxy actor is
 * mapped through an in and an out phase to an alpha. Alpha does that mapping behind the gate of
 * IsActive, and the drawing methods use the result. For a single object, RenderPre changes GL
 * state and RenderPost puts it back, paired by the changed flags; for batched actors,
 * RenderInstancePost writes colours into the batch instead. ProgressFrame runs the phases' states
 * and end reactions, which may free the effect or its owner. The rest copies, stores and exposes
 * the settings, with one property table behind both script access and part of the tree format.
 */
#include "behaviours/objecteffects/alphafade.h"

#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/files/tree.h"
#include "base/files/typedlists.h"
#include "behaviours/objecteffects/effectshared.h"
#include "mesh/meshobjects.h"
#include "objects/actors/lodactor.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/actors/meshobjectslibrary.h"
#include "objects/gameobject.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "scene/tree/propertynodes.h"
#include "script/symbols/checkedref.h"

namespace engine {

// The owner may outlive the effect, so an alpha the effect gave it is set back to 1 here.
TXAlphaFadeAnimationEffect::~TXAlphaFadeAnimationEffect() { RestoreOwnerState(); }

// Switching off sets the owner's alpha to 1, since no later draw of this effect would do so.
// Switching on changes nothing until the next draw sets an alpha.
void TXAlphaFadeAnimationEffect::SetUseOwnerAlpha(bool value) {
  if (useOwnerAlpha_ && !value) SetOwnerAlpha(1);
  useOwnerAlpha_ = value;
}

void TXAlphaFadeAnimationEffect::RestoreOwnerState() {
  if (useOwnerAlpha_) SetOwnerAlpha(1);
}

// Gives nullptr when the origin is not a game object, so callers have to test the result.
TXGameObject* TXAlphaFadeAnimationEffect::Owner() const { return dynamic_cast<TXGameObject*>(GetOrigin()); }

// ---------------------------------------------------------------------------
// Gate, progress, alpha

bool TXAlphaFadeAnimationEffect::IsActive() const {
  // Each test below can only close the gate; the effect is active when none of them does. A
  // missing owner or proxy actor and an empty frame range close it first, so the later tests can
  // use the proxy freely.
  TXGameObject* owner = Owner();
  TXLODProxyActor* proxy = owner ? owner->ProxyActor() : nullptr;
  if (!proxy || proxy->StartFrame() >= proxy->EndFrame()) return false;
  // With IgnoreFrameBlend set, the effect is active only while the proxy's frame blend reads -1.
  if (IgnoreFrameBlend && proxy->CurrentFrameBlend() != -1) return false;
  if (!AnimNameOnly.empty() && !SameText(proxy->GetCurrentAnimationName(), AnimNameOnly)) return false;
  const int32_t frame = proxy->CurrentFrame();
  // A filter of -1 is off, and both frame limits are inclusive. With AnimStartFrame 10 and
  // AnimEndFrame -1, frame 9 fails while frame 10 and all later ones pass.
  return (AnimIndOnly == -1 || AnimIndOnly == proxy->AnimationIndex) &&
         (AnimStartFrame == -1 || frame >= AnimStartFrame) && (AnimEndFrame == -1 || frame <= AnimEndFrame);
}

// Position in the proxy's current animation, on the scale that the phases' StartTime and EndTime
// are compared with. It gives 0 without a proxy, but ProgressFrame and Alpha ask only after
// IsActive has found one.
float TXAlphaFadeAnimationEffect::Progress() const {
  TXGameObject* owner = Owner();
  TXLODProxyActor* proxy = owner ? owner->ProxyActor() : nullptr;
  return proxy ? proxy->AnimationProgress() : 0.0f;
}

// Interpolates linearly inside the phase that covers the current progress, and answers -1 when
// there is no fade to apply. Callers test for a value of at least 0, because 0 itself is a valid,
// fully transparent result.
float TXAlphaFadeAnimationEffect::Alpha() const {
  if (!IsActive()) return -1;
  const float p = Progress();
  // The in phase is tried first and wins where both ranges cover the progress. For example, a
  // phase from time 0.2 to 0.6 with alpha 0 to 1 gives 0 + 1 * (0.3 - 0.2) / (0.6 - 0.2) = 0.25 at
  // progress 0.3.
  for (const TPhase* phase : {&In, &Out})
    if (phase->Active() && phase->StartTime <= p && p <= phase->EndTime)
      return phase->StartAlpha +
             (phase->EndAlpha - phase->StartAlpha) * (p - phase->StartTime) / (phase->EndTime - phase->StartTime);
  return -1;
}

// ---------------------------------------------------------------------------
// Events

bool TXAlphaFadeAnimationEffect::PhaseEvents(TPhase& phase, float progress) {
  // The result tells whether the phase was active, not whether a state ran.
  if (!phase.Active()) return false;
  TXGameObject* owner = Owner();
  // Copies: a state may change the names or free the effect with its owner.
  const std::string start = phase.StartReachedState, end = phase.EndReachedState;
  // Both comparisons are made before any state runs, because phase refers into the effect, which
  // the first state may free.
  const bool atStart = progress == phase.StartTime, atEnd = progress == phase.EndTime;
  // Taken before the start state runs, so that the end state is skipped when the start state freed
  // the owner.
  TXCheckedRef<TXGameObject> checked(owner);
  if (atStart && !start.empty() && owner) owner->ExecuteState(start);
  if (atEnd && !end.empty() && checked.Get()) checked.Get()->ExecuteState(end);
  return true;
}

// Driven by the animation's progress alone; the frame's times are not used. The order matters:
// read what is needed, run the states, prove that the effect still exists, and only then touch it
// again.
void TXAlphaFadeAnimationEffect::ProgressFrame(const TKRTProgressTimes&) {
  if (!IsActive()) return;
  const float p = Progress();
  // While the in phase is on, the out phase is not looked at.
  TPhase& phase = In.Active() ? In : Out;
  if (!phase.Active()) return;
  // Kept from before the states run, since a state may change the animation or the phase's times.
  const bool atEnd = p == phase.EndTime;
  // The end options are read before the states run: a state may free the
  // effect, after which nothing of it is touched.
  const bool disable = phase.EndDisable, invisible = phase.EndInvisible, freeEffect = phase.EndFreeEffect,
             freeOwner = phase.EndFreeOwner;
  const TXCheckedRef<TXGameObject> owner(Owner());
  // Kept as a plain address to compare with later; it must not be followed until the owner is
  // known to still hold this collection.
  const TKRTCollection* collection = Collection();
  PhaseEvents(phase, p);
  // Away from the end of the phase nothing more is to be done, so returning here needs no check
  // that the effect survived.
  if (!atEnd) return;
  // Gone with its owner (the owner's collection went with it).
  if (!owner.Get() || !owner.Get()->HasEffects() || &owner.Get()->GetEffects() != collection) return;
  // The owner can live on while a state removed just this effect. The loop compares addresses only
  // and does not read through this, so it works even when the effect is gone.
  bool held = false;
  for (int i = 0; i < collection->Count() && !held; ++i) held = collection->GetItem(i) == this;
  if (!held) return;
  // phase lies inside the effect, so this write has to wait for the check above.
  if (disable) phase.Enabled = false;
  // Comes last because it can free the effect or its owner; the options go in as the copies made
  // before the states ran.
  RunEndReactions(*this, invisible, freeEffect, freeOwner);
}

// ---------------------------------------------------------------------------
// Drawing

void TXAlphaFadeAnimationEffect::Apply(TRenderContextInfo& ctx) {
  // Each group below changes GL only when its changed flag is clear, saves what it found, and sets
  // the flag so that Restore knows what to undo. A group that finds nothing to change leaves its
  // flag clear and is skipped by Restore.
  TKRTStateCache* cache = ctx.StateCache;
  // Passes without colour get no change at all; the flags stay as they are, so a Restore that
  // follows has nothing new to undo.
  if (ctx.NoColor || !cache) return;
  if (!changedDepth_) {
    glGetBooleanv(GL_DEPTH_WRITEMASK, &savedDepthMask_);
    // The flag is set only when the mask really differs. With ZWrite false and depth writing
    // already off, nothing is changed or restored.
    if ((savedDepthMask_ != GL_FALSE) != ZWrite) {
      glDepthMask(ZWrite ? GL_TRUE : GL_FALSE);
      changedDepth_ = true;
    }
  }
  // Culling is taken over only when it was off, which is why Restore can simply switch it off.
  if (!changedCull_ && UseCull && !cache->StateEnabled(TKRTGLState::CullFace)) {
    cache->EnableState(TKRTGLState::CullFace);
    changedCull_ = true;
  }
  // If blending is already on, its blend function and the alpha test stay as they are. Otherwise
  // everything this group changes is saved first, as the values can't be read back once
  // overwritten.
  if (!changedBlend_ && UseBlend && !ctx.ShadowPass && !cache->StateEnabled(TKRTGLState::Blend)) {
    savedAlphaTest_ = cache->StateEnabled(TKRTGLState::AlphaTest);
    glGetIntegerv(GL_BLEND_SRC, &savedBlendSrc_);
    glGetIntegerv(GL_BLEND_DST, &savedBlendDst_);
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &savedAlphaFunc_);
    glGetFloatv(GL_ALPHA_TEST_REF, &savedAlphaRef_);
    cache->EnableState(TKRTGLState::Blend);
    // An alpha test left on could discard fragments whose faded alpha fails its comparison,
    // instead of blending them.
    cache->DisableState(TKRTGLState::AlphaTest);
    // Mixes by source alpha: at alpha 0.25 a pixel becomes a quarter object colour and three
    // quarters what was already there.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    changedBlend_ = true;
  }
  // The alpha is worked out once for both groups below; -1 stands for no fade.
  const float a = (UseAlpha || UseColor) ? Alpha() : -1;
  if (!changedAlpha_ && UseAlpha) {
    if (a >= 0) {
      // Front and back are saved apart because they may differ, although both get the same faded
      // value.
      savedDiffuseAlpha_[0] = cache->GetMaterialDiffuseAlpha(GL_FRONT);
      savedDiffuseAlpha_[1] = cache->GetMaterialDiffuseAlpha(GL_BACK);
      cache->SetMaterialDiffuseAlpha(GL_FRONT, a);
      cache->SetMaterialDiffuseAlpha(GL_BACK, a);
      changedAlpha_ = true;
    }
    // Stands outside the test so that the owner goes back to 1 once no phase covers the progress;
    // otherwise it would keep the last faded value.
    if (useOwnerAlpha_) SetOwnerAlpha(a >= 0 ? a : 1.0f);
  }
  // Saved once per pre and post pair, like the other groups: a second pre
  // (the object's and the batch's) must not overwrite what was found.
  if (!changedColor_ && UseColor) {
    if (a >= 0) {
      // The tracked face, its parameter and the current colour are saved along with the switch,
      // because all of them are overwritten below.
      savedColorMaterial_ = cache->StateEnabled(TKRTGLState::ColorMaterial);
      glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &savedColorMaterialParameter_);
      glGetIntegerv(GL_COLOR_MATERIAL_FACE, &savedColorMaterialFace_);
      glGetFloatv(GL_CURRENT_COLOR, savedCurrentColor_);
      // The tracking before the switch: switching on copies the current
      // colour into whatever the tracking names.
      glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      cache->EnableState(TKRTGLState::ColorMaterial);
      // With colour material on, this call sets the ambient and diffuse of both faces, so the
      // fade's colour and alpha replace the material's.
      glColor4f(Color.x, Color.y, Color.z, a);
      changedColor_ = true;
    }
    if (useOwnerAlpha_) SetOwnerAlpha(a >= 0 ? a : 1.0f);
  }
}

// Undoes what Apply changed, group by group, and clears each flag. A second call without an Apply
// between them does nothing, and the next Apply saves afresh.
void TXAlphaFadeAnimationEffect::Restore(TRenderContextInfo& ctx) {
  TKRTStateCache* cache = ctx.StateCache;
  if (!cache) return;
  if (changedColor_) {
    // If colour material was on before Apply, it stays on, and only the colour and the tracking go
    // back.
    if (!savedColorMaterial_) cache->DisableState(TKRTGLState::ColorMaterial);
    glColor4fv(savedCurrentColor_);
    glColorMaterial(GLenum(savedColorMaterialFace_), GLenum(savedColorMaterialParameter_));
    // GL copied the colour into the ambient and diffuse of both faces while
    // colour material was on: give GL the cache's values again.
    if (!savedColorMaterial_)
      for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)}) {
        // These go straight to GL: the colour tracking changed GL's material without touching the
        // cache, so the cache still holds the values to send. If the alpha group is also in force,
        // the diffuse sent here carries the faded alpha until the next block sets the saved one.
        cache->GL->Materialfv(face, GL_AMBIENT, &cache->GetMaterialAmbient(face).x);
        cache->GL->Materialfv(face, GL_DIFFUSE, &cache->GetMaterialDiffuse(face).x);
      }
    changedColor_ = false;
  }
  if (changedAlpha_) {
    cache->SetMaterialDiffuseAlpha(GL_FRONT, savedDiffuseAlpha_[0]);
    cache->SetMaterialDiffuseAlpha(GL_BACK, savedDiffuseAlpha_[1]);
    changedAlpha_ = false;
  }
  if (changedBlend_) {
    // Apply takes blending over only when it was off, so off is the state to return to. The alpha
    // test had either state and therefore goes back to its saved one.
    cache->DisableState(TKRTGLState::Blend);
    cache->SetStateEnabled(TKRTGLState::AlphaTest, savedAlphaTest_);
    glBlendFunc(GLenum(savedBlendSrc_), GLenum(savedBlendDst_));
    glAlphaFunc(GLenum(savedAlphaFunc_), savedAlphaRef_);
    changedBlend_ = false;
  }
  if (changedCull_) {
    cache->DisableState(TKRTGLState::CullFace);
    changedCull_ = false;
  }
  if (changedDepth_) {
    glDepthMask(savedDepthMask_);
    changedDepth_ = false;
  }
}

void TXAlphaFadeAnimationEffect::RenderPre(TKRTSceneBuffer*, TRenderContextInfo& ctx) { Apply(ctx); }

void TXAlphaFadeAnimationEffect::RenderPost(TKRTSceneBuffer*, TRenderContextInfo& ctx) { Restore(ctx); }

// Covers actors drawn together in a batch, where GL state can't differ per object: the fade is
// written as one colour per vertex into the batch's colour list. It does nothing without a current
// batch or a LOD actor.
void TXAlphaFadeAnimationEffect::RenderInstancePost(TRenderContextInfo& ctx) {
  if (ctx.NoColor) return;
  TXMeshObjectsData* batch = TXLODActor::CurrentPoolData();
  TXGameObject* owner = Owner();
  TXLODActor* actor = owner ? owner->GetLODActor() : nullptr;
  if (!batch || !actor) return;
  if (actor->MeshObjectsLibrary) actor->MeshObjectsLibrary->RegisterBatchEffect(this);
  // The list is made when the first effect needs it and then belongs to the batch.
  if (!batch->PoolColors) batch->PoolColors = std::make_unique<TVectorList>();
  TVectorList& colors = *batch->PoolColors;
  const int32_t count = batch->PoolCount;
  // Entries past the batch's count are left from before a flush.
  if (!actor->GotColors && colors.Count() > count) colors.SetCount(0);
  while (colors.Count() < count) colors.AppendVector(Color);
  // The size of this instance is taken from the index count of the first face group of the first
  // mesh. Without such a group n stays 0 and no colour is written.
  TMeshObjectList& meshes = batch->MeshObjects();
  int32_t n = 0;
  if (meshes.Count() > 0 && meshes.GetItems(0)->FaceGroups.Count() > 0)
    if (auto* group = dynamic_cast<TFGVertexIndexList*>(meshes.GetItems(0)->FaceGroups.GetItems(0)))
      n = group->VertexIndexList.Count();
  // Keeps the start of the range below from falling before the list when n is larger than the
  // batch's count.
  n = std::min(n, count);
  // The instance's entries are the last n of the batch: with a count of 300 and n of 100 they are
  // 200 to 299. The pointer holds only while the list does not grow, so all appending is done
  // above.
  TVector4f* entries = colors.List() + (count - n);
  if (IsActive()) {
    float a = Alpha();
    // No phase covers the progress, so the instance is drawn with full alpha.
    if (a < 0) a = 1;
    if (useOwnerAlpha_) SetOwnerAlpha(a);
    for (int32_t i = 0; i < n; ++i) {
      // With GotColors set, the entries keep their colour and only their alpha is scaled, so 0.8
      // under a fade of 0.5 becomes 0.4. Otherwise the effect's Color is written with the fade as
      // its alpha.
      if (actor->GotColors)
        entries[i].w *= a;
      else
        entries[i] = {Color.x, Color.y, Color.z, a};
    }
  } else if (!actor->GotColors) {
    // An inactive effect still writes its plain Color, so that no faded entries remain in the
    // range. Colours under GotColors are left alone.
    if (useOwnerAlpha_) SetOwnerAlpha(1);
    for (int32_t i = 0; i < n; ++i) entries[i] = Color;
  }
}

// ---------------------------------------------------------------------------
// Item shape

void TXAlphaFadeAnimationEffect::Assign(const TPersistent* source) {
  // A source of another class, or the effect itself, skips the copying and goes only to the base.
  if (auto* other = dynamic_cast<const TXAlphaFadeAnimationEffect*>(source); other && other != this) {
    In = other->In;
    Out = other->Out;
    IgnoreFrameBlend = other->IgnoreFrameBlend;
    AnimNameOnly = other->AnimNameOnly;
    AnimIndOnly = other->AnimIndOnly;
    AnimStartFrame = other->AnimStartFrame;
    AnimEndFrame = other->AnimEndFrame;
    ZWrite = other->ZWrite;
    UseBlend = other->UseBlend;
    UseAlpha = other->UseAlpha;
    UseColor = other->UseColor;
    UseCull = other->UseCull;
    Color = other->Color;
    // Goes through the setter so that an effect that loses the option first sets its own owner's
    // alpha to 1.
    SetUseOwnerAlpha(other->useOwnerAlpha_);
    // The saved values, not the flags.
    savedDepthMask_ = other->savedDepthMask_;
    savedAlphaTest_ = other->savedAlphaTest_;
    savedBlendSrc_ = other->savedBlendSrc_;
    savedBlendDst_ = other->savedBlendDst_;
    savedAlphaFunc_ = other->savedAlphaFunc_;
    savedAlphaRef_ = other->savedAlphaRef_;
    savedDiffuseAlpha_[0] = other->savedDiffuseAlpha_[0];
    savedDiffuseAlpha_[1] = other->savedDiffuseAlpha_[1];
    savedColorMaterial_ = other->savedColorMaterial_;
    savedColorMaterialFace_ = other->savedColorMaterialFace_;
    savedColorMaterialParameter_ = other->savedColorMaterialParameter_;
    for (int i = 0; i < 4; ++i) savedCurrentColor_[i] = other->savedCurrentColor_[i];
  }
  TKRTObjectPrePostEffect::Assign(source);
}

namespace {

// The flags, Singles and states of the record, in their order there.
template <class Effect>
auto Flags(Effect& e) {
  // The order is part of the stored record, so entries must not be moved or inserted. As a
  // template it yields pointers to const for saving and writable ones for loading, which keeps
  // both directions on one list.
  return std::array{&e.In.EndDisable,     &e.In.EndFreeEffect, &e.In.EndFreeOwner, &e.Out.EndDisable,
                    &e.Out.EndFreeEffect, &e.Out.EndFreeOwner, &e.In.EndInvisible, &e.Out.EndInvisible,
                    &e.In.Enabled,        &e.Out.Enabled};
}
template <class Effect>
auto Singles(Effect& e) {
  // Saved and loaded in this order, the in phase before the out phase.
  return std::array{&e.In.StartTime,  &e.In.EndTime,  &e.In.StartAlpha,  &e.In.EndAlpha,
                    &e.Out.StartTime, &e.Out.EndTime, &e.Out.StartAlpha, &e.Out.EndAlpha};
}
template <class Effect>
auto States(Effect& e) {
  // These come first in the record, ahead of the flags and the Singles.
  return std::array{&e.In.StartReachedState, &e.In.EndReachedState, &e.Out.StartReachedState, &e.Out.EndReachedState};
}
// The settings at the head of a tree node, in their order there: the
// states, flags and Singles above, then the animation filter.
constexpr std::string_view kAlphaFadeKeys[] = {"OnInStartReachedState",
                                               "OnInEndReachedState",
                                               "OnOutStartReachedState",
                                               "OnOutEndReachedState",
                                               "OnInEndReachedDisable",
                                               "OnInEndReachedFreeEffect",
                                               "OnInEndReachedFreeOwner",
                                               "OnOutEndReachedDisable",
                                               "OnOutEndReachedFreeEffect",
                                               "OnOutEndReachedFreeOwner",
                                               "OnInEndReachedInvisible",
                                               "OnOutEndReachedInvisible",
                                               "InEnabled",
                                               "OutEnabled",
                                               "InStartTime",
                                               "InEndTime",
                                               "InStartAlpha",
                                               "InEndAlpha",
                                               "OutStartTime",
                                               "OutEndTime",
                                               "OutStartAlpha",
                                               "OutEndAlpha",
                                               "IgnoreFrameBlend",
                                               "AnimNameOnly",
                                               "AnimIndOnly",
                                               "AnimStartFrame",
                                               "AnimEndFrame"};

}  // namespace

void TXAlphaFadeAnimationEffect::SaveItemData(TVirtualWriter& writer) const {
  TKRTObjectPrePostEffect::SaveItemData(writer);
  // The record's version; from 1 on the record ends with the owner alpha option.
  writer.WriteIntValue(1);
  for (const std::string* state : States(*this)) writer.WriteStrValue(*state);
  for (const bool* flag : Flags(*this)) writer.WriteBoolValue(*flag);
  for (const float* value : Singles(*this)) writer.WriteFloatValue(*value);
  writer.WriteBoolValue(IgnoreFrameBlend);
  writer.WriteStrValue(AnimNameOnly);
  writer.WriteIntValue(AnimIndOnly);
  writer.WriteIntValue(AnimStartFrame);
  writer.WriteIntValue(AnimEndFrame);
  // LoadItemData reads these switches back in the same order.
  for (bool flag : {ZWrite, UseBlend, UseAlpha, UseColor, UseCull}) writer.WriteBoolValue(flag);
  WriteRawVector4(writer, Color);
  writer.WriteBoolValue(useOwnerAlpha_);
}

void TXAlphaFadeAnimationEffect::LoadItemData(TVirtualReader& reader) {
  TKRTObjectPrePostEffect::LoadItemData(reader);
  const int32_t version = reader.ReadIntValue();
  for (std::string* state : States(*this)) *state = reader.ReadStrValue();
  for (bool* flag : Flags(*this)) *flag = reader.ReadBoolValue();
  for (float* value : Singles(*this)) *value = float(reader.ReadFloatValue());
  IgnoreFrameBlend = reader.ReadBoolValue();
  AnimNameOnly = reader.ReadStrValue();
  AnimIndOnly = reader.ReadIntValue();
  AnimStartFrame = reader.ReadIntValue();
  AnimEndFrame = reader.ReadIntValue();
  for (bool* flag : {&ZWrite, &UseBlend, &UseAlpha, &UseColor, &UseCull}) *flag = reader.ReadBoolValue();
  Color = ReadRawVector4(reader);
  // A version 0 record ends before this value, so reading it there would run into whatever
  // follows; the effect keeps its present setting.
  if (version > 0) SetUseOwnerAlpha(reader.ReadBoolValue());
}

bool TXAlphaFadeAnimationEffect::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBaseBehaviour::LoadFromParserStruct(node)) return false;
  // Reads the settings named in kAlphaFadeKeys through the property table, so each key needs a row
  // of the same name there.
  LoadPropertiesFromNode(Properties(), *this, *node, kAlphaFadeKeys);
  // The first read's result is the second one's default: ZWrite true with UseZWrite false gives
  // false, while ZWrite alone keeps its value.
  ZWrite = node->ReadBoolean("ZWrite", ZWrite);
  ZWrite = node->ReadBoolean("UseZWrite", ZWrite);  // wins when both are there
  UseBlend = node->ReadBoolean("UseBlend", UseBlend);
  UseAlpha = node->ReadBoolean("UseAlpha", UseAlpha);
  UseColor = node->ReadBoolean("UseColor", UseColor);
  UseCull = node->ReadBoolean("UseCull", UseCull);
  // A missing key hands the present value to the setter, which then changes nothing.
  SetUseOwnerAlpha(node->ReadBoolean("UseOwnerAlpha", useOwnerAlpha_));
  node->ReadColor("Color", Color, Color);
  ReadDeferredKeys(*this, *node);
  return true;
}

bool TXAlphaFadeAnimationEffect::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBaseBehaviour::SaveToParserStruct(node)) return false;
  SavePropertiesToNode(Properties(), *this, *node, kAlphaFadeKeys);
  // Only the UseZWrite name is written, the one that wins on loading.
  node->WriteBoolean("UseZWrite", ZWrite);
  node->WriteBoolean("UseBlend", UseBlend);
  node->WriteBoolean("UseAlpha", UseAlpha);
  node->WriteBoolean("UseColor", UseColor);
  node->WriteBoolean("UseCull", UseCull);
  node->WriteBoolean("UseOwnerAlpha", useOwnerAlpha_);
  node->WriteColor("Color", Color);
  node->WriteBoolean("Deferred", Deferred());
  return true;
}

// ---------------------------------------------------------------------------
// Access by name

const TPropertyTable& TXAlphaFadeAnimationEffect::Properties() {
  using E = TXAlphaFadeAnimationEffect;
  using P = TPropertyRows<E>;
// FIELD makes a row for a member under its own name; the macros below are for members inside a
// phase or under another name, with a getter and a setter for the given path.
#define FIELD(N) ENGINE_PROPERTY_FIELD(E, N)
#define FLAG(NAME, PATH) \
  P::Bool(               \
      NAME, [](const E& e) { return e.PATH; }, [](E& e, bool v) { e.PATH = v; })
#define SINGLE(NAME, PATH) \
  P::Float(                \
      NAME, [](const E& e) { return e.PATH; }, [](E& e, float v) { e.PATH = v; })
#define STATE(NAME, PATH) \
  P::String(              \
      NAME, [](const E& e) { return e.PATH; }, [](E& e, std::string v) { e.PATH = std::move(v); })
  // Built once, on the first call, and shared by all effects of this class. UseOwnerAlpha goes
  // through its setter so that a script switching it off also resets the owner's alpha. ZWrite and
  // UseZWrite are two names for the same member.
  static const TPropertyTableOf<E> table(TKRTObjectPrePostEffect::Properties(),
                                         JoinRows(
                                             std::vector<TPropertyRow<E>>{
                                                 P::Bool(
                                                     "UseOwnerAlpha", [](const E& e) { return e.useOwnerAlpha_; },
                                                     [](E& e, bool v) { e.SetUseOwnerAlpha(v); }),
                                                 FLAG("UseZWrite", ZWrite),
                                                 FLAG("OnInEndReachedDisable", In.EndDisable),
                                                 FLAG("OnInEndReachedFreeEffect", In.EndFreeEffect),
                                                 FLAG("OnInEndReachedFreeOwner", In.EndFreeOwner),
                                                 FLAG("OnOutEndReachedDisable", Out.EndDisable),
                                                 FLAG("OnOutEndReachedFreeEffect", Out.EndFreeEffect),
                                                 FLAG("OnOutEndReachedFreeOwner", Out.EndFreeOwner),
                                                 FLAG("OnInEndReachedInvisible", In.EndInvisible),
                                                 FLAG("OnOutEndReachedInvisible", Out.EndInvisible),
                                                 FLAG("InEnabled", In.Enabled),
                                                 FLAG("OutEnabled", Out.Enabled),
                                                 FIELD(ZWrite),
                                                 FIELD(UseBlend),
                                                 FIELD(UseAlpha),
                                                 FIELD(UseColor),
                                                 FIELD(UseCull),
                                                 FIELD(IgnoreFrameBlend),
                                                 FIELD(AnimIndOnly),
                                                 FIELD(AnimStartFrame),
                                                 FIELD(AnimEndFrame),
                                                 SINGLE("InStartTime", In.StartTime),
                                                 SINGLE("InEndTime", In.EndTime),
                                                 SINGLE("InStartAlpha", In.StartAlpha),
                                                 SINGLE("InEndAlpha", In.EndAlpha),
                                                 SINGLE("OutStartTime", Out.StartTime),
                                                 SINGLE("OutEndTime", Out.EndTime),
                                                 SINGLE("OutStartAlpha", Out.StartAlpha),
                                                 SINGLE("OutEndAlpha", Out.EndAlpha),
                                                 FIELD(AnimNameOnly),
                                                 STATE("OnInStartReachedState", In.StartReachedState),
                                                 STATE("OnInEndReachedState", In.EndReachedState),
                                                 STATE("OnOutStartReachedState", Out.StartReachedState),
                                                 STATE("OnOutEndReachedState", Out.EndReachedState),
                                                 FIELD(Color),
                                             },
                                             DeferredKeyRows<E>()));
#undef FIELD
#undef FLAG
#undef SINGLE
#undef STATE
  return table;
}

}  // namespace engine
