/*
 * Fades the objects around an owner by distance, by giving each a life colour effect whose alpha
 * runs towards a target. Every RenderPre runs an update that first releases tracked objects now
 * too far away or refused by the filters, then searches the partition and fades in what it finds.
 * The tracked list pairs each object with its effect, and a removal listener drops the pair when
 * that effect goes away. Several fades can meet on one object, so the effect records which owner
 * holds it, and only that owner fades it out. The rest copies, stores and exposes the settings.
 */
#include "behaviours/objecteffects/fadearound.h"

#include <algorithm>
#include <cmath>

#include "base/classes/classes.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "base/files/typedlists.h"
#include "behaviours/core/behaviourlinks.h"
#include "behaviours/objecteffects/lifecolor.h"
#include "content/races.h"
#include "objects/gameobject.h"
#include "scene/tree/propertynodes.h"
#include "terrain/space/spacepartition.h"

namespace engine {

// The life colour effects hold this object's address for their removal listener, so each must be
// unhooked before the memory goes.
TXAlphaFadeAroundEffect::~TXAlphaFadeAroundEffect() { ReleaseAll(); }

int32_t TXAlphaFadeAroundEffect::IndexOfObject(const TKRTBaseSceneObject* object) const {
  for (size_t i = 0; i < faded_.size(); ++i)
    if (faded_[i].object == object) return int32_t(i);
  return -1;
}

// ---------------------------------------------------------------------------
// Distance, target, filter

float TXAlphaFadeAroundEffect::Distance(TKRTBaseSceneObject* object) const {
  TKRTBaseSceneObject* owner = GetOrigin();
  if (!owner || !object) return MaxDist * MaxDist;
  const TVector4f a = owner->AbsolutePosition(), b = object->AbsolutePosition();
  // DistXZ leaves the height out, so an object straight above the owner counts as being at
  // distance 0.
  const float dx = a.x - b.x, dy = DistXZ ? 0.0f : a.y - b.y, dz = a.z - b.z;
  float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Measures to the object's bounding sphere instead of its centre: centres 10 apart, a radius of
  // 3 and a scale of 1 give 7.
  if (DistBoundingObj) d -= object->GetBoundingRadius() * ScaleBoundingObj;
  if (DistBoundingOwn) d -= owner->GetBoundingRadius() * ScaleBoundingOwn;
  // Overlapping spheres can push the value below zero; raising it to MinDist keeps the
  // interpolation in TargetAlpha from starting below its range.
  return std::max(d, MinDist);
}

float TXAlphaFadeAroundEffect::TargetAlpha(TKRTBaseSceneObject* object) const {
  if (!GetOrigin() || !object) return MaxAlpha;
  // Equal distances would divide by nothing: the nearest alpha.
  if (!(MaxDist > MinDist)) return MinAlpha;
  const float d = std::min(Distance(object), MaxDist);
  // Linear from MinAlpha at MinDist to MaxAlpha at MaxDist. With alphas 0.2 and 1, distances 2 and
  // 10, and an object at 6, this is 0.2 + 0.8 * 4 / 8 = 0.6.
  const float t = MinAlpha + (MaxAlpha - MinAlpha) * (d - MinDist) / (MaxDist - MinDist);
  // The limits are sorted because MinAlpha may be the larger one, when near objects are to be more
  // opaque, and std::clamp needs its low bound first.
  return std::clamp(t, std::min(MinAlpha, MaxAlpha), std::max(MinAlpha, MaxAlpha));
}

namespace {

bool Listed(const std::vector<std::string>& list, const std::string& name) {
  for (const std::string& entry : list)
    if (SameText(entry, name)) return true;
  return false;
}

// Refused when listed under cfExclude or unlisted under cfInclude.
bool Passes(bool listed, TXFilterCondition condition) {
  return condition == TXFilterCondition::cfExclude ? !listed : listed;
}

}  // namespace

// Every filter must pass. An empty list lets all game objects through under cfExclude and none
// under cfInclude, since nothing is ever listed in it.
bool TXAlphaFadeAroundEffect::Accepts(TKRTBaseSceneObject* object) const {
  if (!object || object == GetOrigin()) return false;
  if (FilterVisible && !object->Visible()) return false;
  const float radius = object->GetBoundingRadius();
  // A limit of 0 is off, and both limits are exclusive: with FilterBoundMin 2, a radius of exactly
  // 2 is refused.
  if (FilterBoundMin != 0 && radius <= FilterBoundMin) return false;
  if (FilterBoundMax != 0 && radius >= FilterBoundMax) return false;
  auto* game = dynamic_cast<TXGameObject*>(object);
  // Race and name filters apply to game objects alone; anything else has passed by now.
  if (!game) return true;
  TXRace* race = game->GetRace();
  // A game object without a race counts as tag 0, so listing 0 matches it as well.
  const int32_t tag = race ? race->Tag : 0;
  const bool tagged = std::find(FilterRaceTag.begin(), FilterRaceTag.end(), tag) != FilterRaceTag.end();
  return Passes(tagged, ConditRaceTag) && Passes(Listed(FilterPlrName, game->GetPlayerName()), ConditPlrName) &&
         Passes(Listed(FilterBasName, game->GetBaseName()), ConditBasName);
}

// The name KeyEff is what ties an object to its fade: fades that share a KeyEff find and share the
// same effect, while other life colour effects on the object stay untouched.
TXLifeColorEffect* TXAlphaFadeAroundEffect::EffectOf(TKRTBaseSceneObject* object) const {
  if (!object || !object->HasEffects()) return nullptr;
  TKRTObjectEffects& effects = object->GetEffects();
  const int index = effects.IndexOfNameAndClass(KeyEff, TXLifeColorEffect::StaticItemClass());
  return index >= 0 ? dynamic_cast<TXLifeColorEffect*>(effects.GetEffect(index)) : nullptr;
}

// ---------------------------------------------------------------------------
// Fading

namespace {

// The children a fade reaches: a game object's from index 1 (index 0 is
// its proxy actor), any other object's all.
template <class Visit>
void EachFadedChild(TKRTBaseSceneObject& object, Visit visit) {
  const int first = dynamic_cast<TXGameObject*>(&object) ? 1 : 0;
  for (int i = first; i < object.GetChildCount(); ++i) visit(object.GetChild(i));
}

// Two fresh stages, rewritten in place when the effect has them already: a
// moving owner retargets its objects every frame.
void SetTwoStages(TXLifeColorEffect& effect, float from, float to, float time) {
  while (effect.Count() > 2) effect.DeleteStage(effect.Count() - 1);
  while (effect.Count() < 2) effect.AddStage();
  TXLifeColor* first = effect.GetStage(0);
  *first = TXLifeColor{};
  // The first stage carries the duration and the starting alpha, the second the alpha to arrive
  // at.
  first->Look.Alpha = from;
  first->Time = time;
  TXLifeColor* second = effect.GetStage(1);
  *second = TXLifeColor{};
  second->Look.Alpha = to;
  second->Time = 0;
  // The stages were rewritten, so progress from the old ones must not carry over; the fade
  // restarts at the first stage.
  effect.CurrIndex = 0;
  effect.DeltaTime = 0;
}

}  // namespace

// Creates the effect, redirects a running one or leaves it alone when it already heads for this
// alpha. The object must not be null; the result is null when it has no such effect and cannot
// take one.
TXLifeColorEffect* TXAlphaFadeAroundEffect::Retarget(TKRTBaseSceneObject* object, float alpha) {
  TXLifeColorEffect* effect = EffectOf(object);
  if (!effect && object->GetEffects().CanAdd(TXLifeColorEffect::StaticItemClass())) {
    effect = static_cast<TXLifeColorEffect*>(object->GetEffects().AddNew(TXLifeColorEffect::StaticItemClass()));
    effect->SetName(KeyEff);
    effect->Options.Bits = 0;
    for (TXOverrideOption option : {TXOverrideOption::UseAlphaChannel, TXOverrideOption::UseBlendMode,
                                    TXOverrideOption::UseFrontFace, TXOverrideOption::UseBackFace})
      effect->Options.Set(option, true);
    effect->BlendingMode = bmTransparency;
    effect->SetDeferred(true);
    effect->Loop = effect->LoopBackward = effect->OnEndReachedFreeEffect = false;
    effect->Enable = true;
    SetTwoStages(*effect, StartAlpha, alpha, LerpTime);
  } else if (effect) {
    const TXLifeColor* next = effect->NextStage();
    // Restarting only on a new target matters because this runs on every update: resetting the
    // stages each time would keep the fade at its start. An effect on its way out is always turned
    // back.
    if ((next && next->Look.Alpha != alpha) || effect->OnEndReachedFreeEffect) {
      // Read before the stages are overwritten, so the fade continues without a jump. At 0.7 on
      // the way to 0.4, a new target of 0.5 gives stages 0.7 and 0.5.
      const float current = effect->CurrentAlpha();
      SetTwoStages(*effect, current, alpha, LerpTime);
      effect->OnEndReachedFreeEffect = false;
    }
  }
  // Each call handles its own children, so the whole subtree follows. Children get neither a
  // FadeOwner nor an entry in faded_; they are reached through their parent again in FadeOut.
  if (FadeChildren && effect) EachFadedChild(*object, [&](TKRTBaseSceneObject* child) { Retarget(child, alpha); });
  return effect;
}

void TXAlphaFadeAroundEffect::FadeIn(TKRTBaseSceneObject* object) {
  TKRTBaseSceneObject* owner = GetOrigin();
  const float alpha = TargetAlpha(object);
  TXLifeColorEffect* effect = EffectOf(object);
  // An object another fade effect already holds at a lower or equal alpha
  // is left to it.
  if (!effect || !effect->FadeOwner || effect->OnEndReachedFreeEffect || effect->FadeOwner == owner ||
      effect->CurrentAlpha() > alpha) {
    effect = Retarget(object, alpha);
    // Taking over the effect also tells the previous holder's Release to leave it alone, as that
    // compares FadeOwner with its own owner.
    if (effect) effect->FadeOwner = owner;
  }
  // Tracked once per object, even when another fade holds the effect, so the listener is added
  // once per entry as well.
  if (effect && IndexOfObject(object) < 0) {
    faded_.push_back({object, effect});
    effect->AddRemovalListener(&Forget, this);
  }
}

void TXAlphaFadeAroundEffect::FadeOut(TKRTBaseSceneObject* object) {
  TXLifeColorEffect* effect = EffectOf(object);
  // An effect already on its way out is skipped, so repeated calls do not append further stages.
  if (effect && !effect->OnEndReachedFreeEffect && effect->Count() > 0) {
    const float current = effect->CurrentAlpha();
    // The stage being left ends at once, and the next one takes the alpha shown now, so nothing
    // jumps. Stages 1 and 0.4, caught at 0.7, become 1, 0.7 and then StartAlpha.
    if (TXLifeColor* stage = effect->CurrentStage()) stage->Time = 0;
    if (TXLifeColor* next = effect->NextStage()) next->Look.Alpha = current;
    // Comes after the zero time above, because the current stage may also be the last one and must
    // then last LerpTime.
    effect->GetStage(effect->Count() - 1)->Time = LerpTime;
    effect->AddStage()->Look.Alpha = StartAlpha;
    effect->OnEndReachedFreeEffect = true;
  }
  // Runs even when the object itself has no effect, since its children may still carry theirs.
  if (FadeChildren) EachFadedChild(*object, [&](TKRTBaseSceneObject* child) { FadeOut(child); });
}

void TXAlphaFadeAroundEffect::Release(int32_t index) {
  if (index < 0 || index >= int32_t(faded_.size())) return;
  // A copy, because Forget can erase the element from faded_ while this function is still working.
  const TFaded entry = faded_[size_t(index)];
  TXLifeColorEffect* effect = EffectOf(entry.object);
  if (effect && effect->FadeOwner == GetOrigin()) {
    FadeOut(entry.object);
    // With no holder the effect is free for any other fade to claim in FadeIn.
    effect->FadeOwner = nullptr;
  }
  if (effect) effect->RemoveRemovalListener(&Forget, this);
  // The object may by now carry a different effect under KeyEff, or none that is found; the one
  // recorded at tracking time must still lose its listener.
  if (entry.effect && entry.effect != effect) entry.effect->RemoveRemovalListener(&Forget, this);
  // The listener may have gone with an effect that the fade freed: find
  // the entry again.
  const int32_t at = IndexOfObject(entry.object);
  if (at >= 0) faded_.erase(faded_.begin() + at);
}

// Each Release removes at least the entry it was given, so taking index 0 repeatedly empties the
// list.
void TXAlphaFadeAroundEffect::ReleaseAll() {
  while (!faded_.empty()) Release(0);
}

void TXAlphaFadeAroundEffect::Forget(void* self, TXLifeColorEffect* sender) {
  auto* fade = static_cast<TXAlphaFadeAroundEffect*>(self);
  // Matches on the effect's address only and calls nothing on the sender, which is being removed.
  std::erase_if(fade->faded_, [&](const TFaded& entry) { return entry.effect == sender; });
}

void TXAlphaFadeAroundEffect::Update() {
  TKRTBaseSceneObject* owner = GetOrigin();
  if (!owner || !Enable) return;
  // Walks backwards because Release erases. The index is checked again inside the loop, as one
  // release can drop more than one entry.
  for (int32_t i = int32_t(faded_.size()) - 1; i >= 0; --i)
    if (i < int32_t(faded_.size())) {
      TKRTBaseSceneObject* object = faded_[size_t(i)].object;
      if (Distance(object) > MaxDist || !Accepts(object)) Release(i);
    }
  // The partition the owner stands in (a scene of its own has one), else
  // the running project's.
  TXSpacePartition* space = nullptr;
  for (TKRTBaseSceneObject* up = owner->Parent(); up && !space; up = up->Parent())
    space = dynamic_cast<TXSpacePartition*>(up);
  if (!space) space = CurrentSpacePartition();
  if (!space) return;
  const TVector4f at = owner->AbsolutePosition();
  // The list only borrows scene objects, so clearing it must not release them.
  found_.ReleaseOnClear = false;
  found_.Clear();
  // A coarse square search: an owner at x 5, z 8 with Radius 10 covers x -5 to 15 and z -2 to 18.
  // The exact test is the distance check below. Radius limits finding only; tracked objects are
  // let go by MaxDist.
  space->GetObjectsInRectEx(&found_, false, at.x - Radius, at.z - Radius, at.x + Radius, at.z + Radius, true, nullptr);
  for (int32_t i = 0; i < found_.Count(); ++i) {
    auto* object = dynamic_cast<TKRTBaseSceneObject*>(found_[i]);
    // Repeated for objects already tracked, which is how their alpha follows the changing
    // distance.
    if (object && Distance(object) <= MaxDist && Accepts(object)) FadeIn(object);
  }
}

void TXAlphaFadeAroundEffect::RenderPre(TKRTSceneBuffer*, TRenderContextInfo&) { Update(); }

// ---------------------------------------------------------------------------
// Item shape

void TXAlphaFadeAroundEffect::Assign(const TPersistent* source) {
  // Assigning to itself must not release the objects it is fading.
  if (auto* other = dynamic_cast<const TXAlphaFadeAroundEffect*>(source); other && other != this) {
    KeyEff = other->KeyEff;
    Enable = other->Enable;
    DistXZ = other->DistXZ;
    DistBoundingObj = other->DistBoundingObj;
    ScaleBoundingObj = other->ScaleBoundingObj;
    DistBoundingOwn = other->DistBoundingOwn;
    ScaleBoundingOwn = other->ScaleBoundingOwn;
    LerpTime = other->LerpTime;
    StartAlpha = other->StartAlpha;
    MinAlpha = other->MinAlpha;
    MaxAlpha = other->MaxAlpha;
    MinDist = other->MinDist;
    MaxDist = other->MaxDist;
    Radius = other->Radius;
    FadeChildren = other->FadeChildren;
    FilterVisible = other->FilterVisible;
    FilterRaceTag = other->FilterRaceTag;
    ConditRaceTag = other->ConditRaceTag;
    FilterPlrName = other->FilterPlrName;
    ConditPlrName = other->ConditPlrName;
    FilterBasName = other->FilterBasName;
    ConditBasName = other->ConditBasName;
    FilterBoundMin = other->FilterBoundMin;
    FilterBoundMax = other->FilterBoundMax;
    // The source's tracked objects are not taken over; this effect starts with an empty list and
    // the next Update fills it.
    ReleaseAll();
  }
  TKRTObjectPrePostEffect::Assign(source);
}

namespace {

// The plain settings at the head of a tree node, in their order there.
constexpr std::string_view kFadeAroundKeys[] = {
    "KeyEff",           "Enable",   "DistXZ",       "DistBoundingObj", "ScaleBoundingObj", "DistBoundingOwn",
    "ScaleBoundingOwn", "LerpTime", "StartAlpha",   "MinAlpha",        "MaxAlpha",         "MinDist",
    "MaxDist",          "Radius",   "FadeChildren", "FilterVisible"};

}  // namespace

bool TXAlphaFadeAroundEffect::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBaseBehaviour::LoadFromParserStruct(node)) return false;
  LoadPropertiesFromNode(Properties(), *this, *node, kFadeAroundKeys);
  // A missing key keeps the current list, while a present one replaces it whole, even with no
  // entries.
  if (node->HasPath("FilterRaceTag")) {
    TIntegerList tags;
    node->ReadIntegerList("FilterRaceTag", &tags);
    FilterRaceTag.clear();
    for (int32_t i = 0; i < tags.Count(); ++i) FilterRaceTag.push_back(tags[i]);
  }
  ConditRaceTag = EnumFromName(node->ReadString("ConditRaceTag", ""), ConditRaceTag);
  for (auto [key, list] : {std::pair{"FilterPlrName", &FilterPlrName}, {"FilterBasName", &FilterBasName}}) {
    if (!node->HasPath(key)) continue;
    TStringList names;
    node->ReadStringList(key, &names);
    list->clear();
    for (int i = 0; i < names.Count(); ++i) list->push_back(names[i]);
  }
  ConditPlrName = EnumFromName(node->ReadString("ConditPlrName", ""), ConditPlrName);
  ConditBasName = EnumFromName(node->ReadString("ConditBasName", ""), ConditBasName);
  FilterBoundMin = node->ReadSingle("FilterBoundMin", FilterBoundMin);
  FilterBoundMax = node->ReadSingle("FilterBoundMax", FilterBoundMax);
  return true;
}

bool TXAlphaFadeAroundEffect::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBaseBehaviour::SaveToParserStruct(node)) return false;
  // Only the named keys are walked, which leaves out the table's command rows, among them
  // ClearObjects, whose getter changes the effect.
  SavePropertiesToNode(Properties(), *this, *node, kFadeAroundKeys);
  TIntegerList tags;
  for (int32_t tag : FilterRaceTag) tags.AppendValue(tag);
  node->WriteIntegerList("FilterRaceTag", &tags);
  node->WriteString("ConditRaceTag", EnumToName(ConditRaceTag));
  for (auto [key, list] : {std::pair{"FilterPlrName", &FilterPlrName}, {"FilterBasName", &FilterBasName}}) {
    TStringList names;
    for (const std::string& name : *list) names.Add(name);
    node->WriteStringList(key, &names);
    // Written inside the loop to keep each condition right behind its list. The string_view
    // compares the text, where two plain char pointers would compare addresses.
    if (key == std::string_view("FilterPlrName")) node->WriteString("ConditPlrName", EnumToName(ConditPlrName));
  }
  node->WriteString("ConditBasName", EnumToName(ConditBasName));
  node->WriteSingle("FilterBoundMin", FilterBoundMin);
  node->WriteSingle("FilterBoundMax", FilterBoundMax);
  return true;
}

// ---------------------------------------------------------------------------
// Access by name

namespace {

// List commands by name: add a value not yet listed, remove one, delete the
// entry at an index.
void AddListedName(std::vector<std::string>& list, const std::string& value) {
  if (!Listed(list, value)) list.push_back(value);
}

void RemoveListedName(std::vector<std::string>& list, const std::string& value) {
  // Returns straight after erasing, as the iterator is invalid then; a second equal entry,
  // possible in a loaded list, stays.
  for (auto it = list.begin(); it != list.end(); ++it)
    if (SameText(*it, value)) return void(list.erase(it));
}

template <class V>
void DeleteListedAt(std::vector<V>& list, int32_t index) {
  // An index outside the list is ignored: with three entries, 0 to 2 delete and -1 or 3 do
  // nothing.
  if (index >= 0 && index < int32_t(list.size())) list.erase(list.begin() + index);
}

}  // namespace

const TPropertyTable& TXAlphaFadeAroundEffect::Properties() {
  using E = TXAlphaFadeAroundEffect;
  using P = TPropertyRows<E>;
#define FIELD(N) ENGINE_PROPERTY_FIELD(E, N)
// A command row has no getter, just a setter that runs DO with the written value as v, so
// assigning the property performs the action.
#define LIST_COMMAND(KIND, V, NAME, DO) P::KIND(NAME, nullptr, [](E& e, V v) { DO; })
  static const TPropertyTableOf<E> table(TKRTObjectPrePostEffect::Properties(), {
    P::Bool(
        "DistXYZ", [](const E& e) { return !e.DistXZ; }, [](E& e, bool v) { e.DistXZ = !v; }),
        FIELD(Enable), FIELD(FadeChildren), FIELD(FilterVisible), FIELD(DistXZ), FIELD(DistBoundingObj),
        FIELD(DistBoundingOwn),
        LIST_COMMAND(Int, int32_t, "FilterRaceTagAdd",
                     if (std::find(e.FilterRaceTag.begin(), e.FilterRaceTag.end(), v) == e.FilterRaceTag.end())
                         e.FilterRaceTag.push_back(v)),
        LIST_COMMAND(Int, int32_t, "FilterRaceTagRemove",
                     if (auto it = std::find(e.FilterRaceTag.begin(), e.FilterRaceTag.end(), v);
                         it != e.FilterRaceTag.end()) e.FilterRaceTag.erase(it)),
        LIST_COMMAND(Int, int32_t, "FilterRaceTagDelete", DeleteListedAt(e.FilterRaceTag, v)),
        LIST_COMMAND(Int, int32_t, "FilterPlrNameDelete", DeleteListedAt(e.FilterPlrName, v)),
        LIST_COMMAND(Int, int32_t, "FilterBasNameDelete", DeleteListedAt(e.FilterBasName, v)),
        // Reading it is a command: every faded object is let go.
        P::Int(
            "ClearObjects",
            [](const E& e) {
              // Getters receive a const effect, so the cast is needed to release from one; the 0
              // returned matches the emptied list.
              const_cast<E&>(e).ReleaseAll();
              return int32_t(0);
            },
            nullptr),
        P::Int(
            "GetCount", [](const E& e) { return e.FadedCount(); }, nullptr),
        FIELD(ScaleBoundingObj), FIELD(ScaleBoundingOwn), FIELD(LerpTime), FIELD(StartAlpha), FIELD(MinAlpha),
        FIELD(MaxAlpha), FIELD(MinDist), FIELD(MaxDist), FIELD(Radius), FIELD(FilterBoundMin), FIELD(FilterBoundMax),
        FIELD(KeyEff), ENGINE_PROPERTY_ENUM(E, ConditRaceTag), ENGINE_PROPERTY_ENUM(E, ConditPlrName),
        ENGINE_PROPERTY_ENUM(E, ConditBasName),
        LIST_COMMAND(String, std::string, "FilterPlrNameAdd", AddListedName(e.FilterPlrName, v)),
        LIST_COMMAND(String, std::string, "FilterBasNameAdd", AddListedName(e.FilterBasName, v)),
        LIST_COMMAND(String, std::string, "FilterPlrNameRemove", RemoveListedName(e.FilterPlrName, v)),
        LIST_COMMAND(String, std::string, "FilterBasNameRemove", RemoveListedName(e.FilterBasName, v)),
  });
#undef FIELD
#undef LIST_COMMAND
  return table;
}

}  // namespace engine
