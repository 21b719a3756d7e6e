/*
 * Ties an animated sprite to an effect on a scene object and carries its settings by three routes:
 * properties by name, a tree of named keys, and a binary record. The manager hooks static handlers
 * onto the sprite of an effect that joins it; when the sprite reports time and frame events, they
 * run the owner's state and the hide, disable or free reactions. The effect owns the sprite, steps
 * it and draws it with the owner's opacity. A new setting has to be added to the copy, the
 * property rows, and the load and save functions of both formats.
 */
#include "effects/spritefx/animatedspritefx.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/classes/indexednames.h"
#include "core/exception.h"
#include "effects/spritefx/spritefxkeys.h"
#include "render/materials/materiallibrary.h"

// Sections: renderer and manager | effect | settings by name | tree keys |
// records

namespace engine {

// ---------------------------------------------------------------------------
// Renderer and manager

void TKRTAnimatedSpriteFXManager::LendLibrary(TXPFXEffect& effect, TKRTMaterialLibrary* library) {
  if (auto* fx = dynamic_cast<TKRTBAnimatedSpriteFX*>(&effect)) fx->Sprite().SetMaterialLibrary(library);
}

// A source of this class is handled here and the function returns; the inherited Assign is reached
// just for other sources. The event handlers are copied too, so both managers then call the same
// listeners.
void TKRTAnimatedSpriteFXManager::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTAnimatedSpriteFXManager*>(source)) {
    CopyManagerSettings(*other);
    OnEndTimeReached = other->OnEndTimeReached;
    OnFrameChanged = other->OnFrameChanged;
    OnEndFrameReached = other->OnEndFrameReached;
    OnStartFrameReached = other->OnStartFrameReached;
    Sorting = other->Sorting;
    return;
  }
  TXPFXManager::Assign(source);
}

bool TKRTAnimatedSpriteFXManager::LoadFromParserStruct(const TKRTParserStruct* node) {
  return spritefx::ReadSorting(node, Sorting);
}

bool TKRTAnimatedSpriteFXManager::SaveToParserStruct(TKRTParserStruct* node) const {
  return spritefx::WriteSorting(node, Sorting);
}

// The base goes first, then the sprite's event slots are pointed at the static handlers below,
// replacing what was there. Those handlers know no manager; they find the effect from the sprite
// that is passed as sender.
void TKRTAnimatedSpriteFXManager::EffectAdded(TXPFXEffect* effect) {
  TKRTSpriteFXManagerCommon::EffectAdded(effect);
  auto* fx = dynamic_cast<TKRTBAnimatedSpriteFX*>(effect);
  if (!fx) return;
  TKRTAnimatedSprite& sprite = fx->Sprite();
  sprite.OnEndTimeReached = &SpriteEndTimeReached;
  sprite.OnFrameChanged = &SpriteFrameChanged;
  sprite.OnEndFrameReached = &SpriteEndFrameReached;
  sprite.OnStartFrameReached = &SpriteStartFrameReached;
}

// The owner's state runs before the reactions, and it may already ask for the effect to be freed.
// FreePending is therefore checked in between, so that a dying effect does not go through its
// reactions as well.
void TKRTAnimatedSpriteFXManager::SpriteEndTimeReached(TObject* sender) {
  auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender);
  if (!fx) return;
  fx->RunOwnerState(fx->OnEndTimeState);
  if (fx->FreePending()) return;
  fx->EndReactions(fx->Sprite(), fx->OnEndTimeHide, fx->OnEndTimeDisable, fx->OnEndTimeFree, fx->OnEndTimeFreeOwner);
}

// A frame change runs a state and nothing more; there are no hide, disable or free flags for it.
void TKRTAnimatedSpriteFXManager::SpriteFrameChanged(TObject* sender) {
  if (auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender)) fx->RunOwnerState(fx->OnFrameState);
}

// State first and reactions after, as at the end of time, but with the flags for the last frame.
// The two sets are independent, so an effect may hide at its last frame and be freed when its time
// is up.
void TKRTAnimatedSpriteFXManager::SpriteEndFrameReached(TObject* sender) {
  auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender);
  if (!fx) return;
  fx->RunOwnerState(fx->OnEndFrameState);
  if (fx->FreePending()) return;
  fx->EndReactions(fx->Sprite(), fx->OnEndFrameHide, fx->OnEndFrameDisable, fx->OnEndFrameFree,
                   fx->OnEndFrameFreeOwner);
}

void TKRTAnimatedSpriteFXManager::SpriteStartFrameReached(TObject* sender) {
  if (auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender))
    fx->RunOwnerState(fx->OnStartFrameState);
}

// ---------------------------------------------------------------------------
// Effect

TKRTBAnimatedSpriteFX::TKRTBAnimatedSpriteFX(TKRTCollection* collection)
    : TKRTSpriteFXCommon(collection), sprite_(std::make_unique<TKRTAnimatedSprite>()) {
  // The way back from the sprite to its effect. It is stored as a TObject pointer, so a reader
  // must take it as that type before casting down, or the address may be off.
  sprite_->SpaceLink = static_cast<TObject*>(this);
  Unscale = true;
}

TKRTBAnimatedSpriteFX::~TKRTBAnimatedSpriteFX() {
  // Leaves the manager while the sprite is still alive, because the manager reaches into it, as
  // LendLibrary does. A base destructor would come too late: sprite_ is gone by then.
  SetManager(nullptr);
  sprite_.reset();
}

void TKRTBAnimatedSpriteFX::CopySettings(const TKRTBAnimatedSpriteFX& s) {
  sprite_->CopySettings(*s.sprite_);
  CopyCommonSettings(s);
  OnEndFrameFree = s.OnEndFrameFree, OnEndFrameHide = s.OnEndFrameHide, OnEndFrameDisable = s.OnEndFrameDisable;
  OnEndFrameFreeOwner = s.OnEndFrameFreeOwner;
  OnFrameState = s.OnFrameState, OnEndFrameState = s.OnEndFrameState, OnStartFrameState = s.OnStartFrameState;
}

void TKRTBAnimatedSpriteFX::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTBAnimatedSpriteFX*>(source)) {
    // Joins the source's manager first, then copies the settings over whatever joining set up. The
    // inherited Assign at the end runs for sources of other classes as well.
    SetManager(other->Manager());
    CopySettings(*other);
  }
  TXPFXEffect::Assign(source);
}

void TKRTBAnimatedSpriteFX::ProgressFrame(const TKRTProgressTimes& times) { StepSprite(*sprite_, times); }

void TKRTBAnimatedSpriteFX::RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  (void)buffer;
  // An effect waiting to be freed is treated like a hidden one and draws nothing.
  if (FreePending() || !sprite_->Visible() || !OwnerIsVisible()) return;
  // The owner's opacity is lent to the sprite for this one draw and set back to 1 afterwards, so
  // it does not linger on the sprite. Values outside 0 to 1 are cut: an owner alpha of 1.5 draws
  // as 1.
  sprite_->OwnerAlphaFactor = std::clamp(GetOwnerAlpha(), 0.0f, 1.0f);
  sprite_->RenderContent(ctx, true, false);
  sprite_->OwnerAlphaFactor = 1;
}

// ---------------------------------------------------------------------------
// Settings by name

using FX = TKRTBAnimatedSpriteFX;

// Builds the table once, on first use, on top of the rows of the common sprite effect. Rotation is
// listed both as an integer and as a float, so callers may use either type; the integer getter
// rounds to nearest, so 44.6 reads as 45.
const TPropertyTable& FX::Properties() {
  using P = TPropertyRows<FX>;
// Makes a row from a getter and setter that share a name: Interval gives the row "Interval", which
// reads Interval() and writes SetInterval(v). Renaming the method therefore renames the property.
#define SPRITE_SETTER(KIND, V, N) \
  P::KIND(                        \
      #N, [](const FX& e) -> V { return e.Sprite().N(); }, [](FX& e, V v) { e.Sprite().Set##N(v); })
#define SPRITE_FIELD(N) P::PartField<&FX::Sprite, &TKRTAnimatedSprite::N>(#N)
#define EFFECT_FIELD(N) P::Field<&FX::N>(#N)
  static const TPropertyTableOf<FX> table(
      TKRTSpriteFXCommon::Properties(),
      spritefx::WithSpriteRows<FX>({
          SPRITE_FIELD(NoZWrite),
          SPRITE_FIELD(NoZTest),
          EFFECT_FIELD(OnEndFrameFree),
          EFFECT_FIELD(OnEndFrameHide),
          EFFECT_FIELD(OnEndFrameDisable),
          EFFECT_FIELD(OnEndFrameFreeOwner),
          SPRITE_SETTER(Int, int32_t, Interval),
          SPRITE_SETTER(Int, int32_t, AnimationIndex),
          SPRITE_SETTER(Int, int32_t, PixelRatio),
          P::Int(
              "Rotation", [](const FX& e) { return int32_t(std::nearbyint(e.Sprite().Rotation())); },
              [](FX& e, int32_t v) { e.Sprite().SetRotation(float(v)); }),
          P::Int(
              "AnimationsCount", [](const FX& e) { return int32_t(e.Sprite().Animations().Count()); }, nullptr),
          SPRITE_SETTER(Float, float, Rotation),
          SPRITE_SETTER(Float, float, FrameRate),
          P::String(
              "AnimationMode", [](const FX& e) { return std::string(EnumToName(e.Sprite().AnimationMode())); },
              [](FX& e, std::string v) { e.Sprite().SetAnimationMode(EnumFromName(v, e.Sprite().AnimationMode())); }),
          EFFECT_FIELD(OnFrameState),
          EFFECT_FIELD(OnEndFrameState),
          EFFECT_FIELD(OnStartFrameState),
          // Actions: the getter does the same and answers empty.
          P::String(
              "AnimationsAdd",
              [](const FX& e) {
                // The row receives a const effect, yet the list can change, since const stops at
                // the pointer to the sprite. A caller that reads string rows one after another
                // would add an animation here and empty the list at the next row.
                e.Sprite().Animations().Add();
                return std::string();
              },
              [](FX& e, std::string) { e.Sprite().Animations().Add(); }),
          P::String(
              "AnimationsClear",
              [](const FX& e) {
                e.Sprite().Animations().Clear();
                return std::string();
              },
              [](FX& e, std::string) { e.Sprite().Animations().Clear(); }),
      }));
#undef SPRITE_SETTER
#undef SPRITE_FIELD
#undef EFFECT_FIELD
  return table;
}

// Indexed names: "<name>[a]" reaches animation a, "<name>[a,f]" its frame f.

namespace {

// A setting of type V of an animation or of a frame; set or get may be
// missing.
template <class Target, class V>
struct TKey {
  const char* name;
  V (*get)(Target&);
  // Null for a read-only row such as AnimationsFramesCount; the property functions test it before
  // the call.
  void (*set)(Target&, V);
};

// A linear search, enough for these short lists. The result points into a static table and stays
// valid; nullptr lets the caller try the next table.
template <class Target, class V>
const TKey<Target, V>* FindKey(std::span<const TKey<Target, V>> keys, std::string_view name) {
  for (const auto& key : keys)
    if (SameText(key.name, name)) return &key;
  return nullptr;
}

// The animation an index selects, or nullptr outside the list.
TSpriteAnimation* AnimationAt(const FX& fx, int32_t index) {
  // The index is checked here, so a bad one such as -1, or 3 in a list of 3, gives nullptr instead
  // of reaching the list.
  TSpriteAnimationList& list = fx.Sprite().Animations();
  return index >= 0 && index < list.Count() ? list.Animation(index) : nullptr;
}

// The frame the rest of an indexed name selects in the animation.
TSpriteAnimFrame* FrameAt(TSpriteAnimation* animation, const std::string& rest) {
  if (!animation) return nullptr;
  std::string name;
  // For AnimationsFramesWidth[1,3] the first parse yields index 1 and leaves the frame part in
  // rest; this second parse takes the 3 out of it. The name it returns is of no interest.
  const int32_t index = ParseIndexedName(rest, name);
  TSpriteAnimFrameList& frames = animation->Frames();
  return index >= 0 && index < frames.Count() ? frames.Frame(index) : nullptr;
}

// Getter and setter are named apart from the key, since they differ: AnimationsFrameWidth maps to
// FrameWidth and SetFrameWidth. The lambdas capture nothing, which is what lets them become plain
// function pointers in TKey.
#define ANIM_SETTER(N, GET, SET)                                                                                \
  {                                                                                                             \
    N, [](TSpriteAnimation& a) -> int32_t { return a.GET(); }, [](TSpriteAnimation& a, int32_t v) { a.SET(v); } \
  }
#define MARGIN(N, SIDE)                                                   \
  {                                                                       \
    N, [](TSpriteAnimation& a) -> int32_t { return a.Margins().SIDE(); }, \
        [](TSpriteAnimation& a, int32_t v) { a.Margins().Set##SIDE(v); }  \
  }
#define FRAME_SETTER(N, SIDE)                                                                                          \
  {                                                                                                                    \
    N, [](TSpriteAnimFrame& f) -> int32_t { return f.SIDE(); }, [](TSpriteAnimFrame& f, int32_t v) { f.Set##SIDE(v); } \
  }

const TKey<TSpriteAnimation, int32_t> kAnimIntKeys[] = {
    ANIM_SETTER("AnimationsCurrentFrame", CurrentFrame, SetCurrentFrame),
    {"AnimationsStartFrame", [](TSpriteAnimation& a) { return a.StartFrame; },
     [](TSpriteAnimation& a, int32_t v) { a.StartFrame = v; }},
    {"AnimationsEndFrame", [](TSpriteAnimation& a) { return a.EndFrame; },
     [](TSpriteAnimation& a, int32_t v) { a.EndFrame = v; }},
    {"AnimationsImageWidth", [](TSpriteAnimation& a) { return a.ImageWidth; },
     [](TSpriteAnimation& a, int32_t v) { a.ImageWidth = v; }},
    {"AnimationsImageHeight", [](TSpriteAnimation& a) { return a.ImageHeight; },
     [](TSpriteAnimation& a, int32_t v) { a.ImageHeight = v; }},
    ANIM_SETTER("AnimationsFrameWidth", FrameWidth, SetFrameWidth),
    ANIM_SETTER("AnimationsFrameHeight", FrameHeight, SetFrameHeight),
    ANIM_SETTER("AnimationsInterval", Interval, SetInterval),
    MARGIN("AnimationsMarginsLeft", Left),
    MARGIN("AnimationsMarginsTop", Top),
    MARGIN("AnimationsMarginsRight", Right),
    MARGIN("AnimationsMarginsBottom", Bottom),
    {"AnimationsFramesCount", [](TSpriteAnimation& a) { return int32_t(a.Frames().Count()); }, nullptr},
};

const TKey<TSpriteAnimFrame, int32_t> kFrameIntKeys[] = {
    FRAME_SETTER("AnimationsFramesOffsetX", OffsetX),
    FRAME_SETTER("AnimationsFramesOffsetY", OffsetY),
    FRAME_SETTER("AnimationsFramesWidth", Width),
    FRAME_SETTER("AnimationsFramesHeight", Height),
};

const TKey<TSpriteAnimation, float> kAnimFloatKeys[] = {
    {"AnimationsFrameRate", [](TSpriteAnimation& a) { return a.FrameRate(); },
     [](TSpriteAnimation& a, float v) { a.SetFrameRate(v); }},
};

// String keys hold names and also actions, which run on a read as well as on a write and ignore
// the written text. An unknown Dimensions text falls back to the value in force.
const TKey<TSpriteAnimation, std::string> kAnimStringKeys[] = {
    {"LibMaterialName", [](TSpriteAnimation& a) { return a.LibMaterialName(); },
     [](TSpriteAnimation& a, std::string v) { a.SetLibMaterialName(v); }},
    {"AnimationsDimensions", [](TSpriteAnimation& a) { return std::string(EnumToName(a.Dimensions())); },
     [](TSpriteAnimation& a, std::string v) { a.SetDimensions(EnumFromName(v, a.Dimensions())); }},
    {"AnimationsDelete",
     [](TSpriteAnimation& a) {
       // The animation is gone after this line, so its pointer must not be used again; the
       // property functions return straight after the call and must keep doing so.
       delete &a;
       return std::string();
     },
     [](TSpriteAnimation& a, std::string) { delete &a; }},
    {"AnimationsFramesAdd",
     [](TSpriteAnimation& a) {
       a.Frames().Add();
       return std::string();
     },
     [](TSpriteAnimation& a, std::string) { a.Frames().Add(); }},
    {"AnimationsFramesClear",
     [](TSpriteAnimation& a) {
       a.Frames().Clear();
       return std::string();
     },
     [](TSpriteAnimation& a, std::string) { a.Frames().Clear(); }},
};

const TKey<TSpriteAnimFrame, std::string> kFrameStringKeys[] = {
    {"AnimationsFramesDelete",
     [](TSpriteAnimFrame& f) {
       delete &f;
       return std::string();
     },
     [](TSpriteAnimFrame& f, std::string) { delete &f; }},
};

#undef ANIM_SETTER
#undef MARGIN
#undef FRAME_SETTER

// The animation and frame rows of one value type; none for the kinds
// without indexed names.
template <class V>
struct TIndexedKeys {
  std::span<const TKey<TSpriteAnimation, V>> animation;
  std::span<const TKey<TSpriteAnimFrame, V>> frame;
};

template <class V>
TIndexedKeys<V> IndexedKeys() {
  // Chosen at compile time from the value type. The last branch returns empty spans, so for other
  // types no key is found and the lookup ends in the common properties.
  if constexpr (std::is_same_v<V, int32_t>)
    return {kAnimIntKeys, kFrameIntKeys};
  else if constexpr (std::is_same_v<V, float>)
    return {kAnimFloatKeys, {}};
  else if constexpr (std::is_same_v<V, std::string>)
    return {kAnimStringKeys, kFrameStringKeys};
  else
    return {};
}

}  // namespace

// The type held by the value picks the tables: AnimationsInterval[0] given as an integer is found,
// while the same name given as a float goes on to the common properties. A name that matches a key
// counts as handled even if the index is out of range or the row is read-only; nothing changes
// then, and the result is still true.
bool FX::SetComputedProperty(std::string_view name, const TPropertyValue& value) {
  return std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        const TIndexedKeys<V> keys = IndexedKeys<V>();
        std::string base, rest;
        const int32_t index = ParseIndexedName(name, base, rest);
        if (const auto* key = FindKey(keys.animation, base)) {
          if (TSpriteAnimation* a = AnimationAt(*this, index); a && key->set) key->set(*a, v);
          return true;
        }
        if (const auto* key = FindKey(keys.frame, base)) {
          if (TSpriteAnimFrame* f = FrameAt(AnimationAt(*this, index), rest); f && key->set) key->set(*f, v);
          return true;
        }
        return TKRTSpriteFXCommon::SetComputedProperty(name, value);
      },
      value);
}

// The type already held by value tells which kind is wanted, so the caller must set it beforehand.
// When the key is known but the index is out of range, value keeps what the caller put in and the
// result is true. The const on the effect does not reach the animations, which is how a read can
// run the add and delete actions.
bool FX::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  return std::visit(
      [&](auto& v) {
        using V = std::decay_t<decltype(v)>;
        const TIndexedKeys<V> keys = IndexedKeys<V>();
        std::string base, rest;
        const int32_t index = ParseIndexedName(name, base, rest);
        if (const auto* key = FindKey(keys.animation, base)) {
          if (TSpriteAnimation* a = AnimationAt(*this, index); a && key->get) v = key->get(*a);
          return true;
        }
        if (const auto* key = FindKey(keys.frame, base)) {
          if (TSpriteAnimFrame* f = FrameAt(AnimationAt(*this, index), rest); f && key->get) v = key->get(*f);
          return true;
        }
        return TKRTSpriteFXCommon::GetComputedProperty(name, value);
      },
      value);
}

// ---------------------------------------------------------------------------
// Tree keys

using namespace spritefx;

// The reads here pass the present value as the fallback, so a missing key leaves that setting
// alone and a partial node acts as a patch. The animations are the exception: they are replaced as
// a whole.
bool FX::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TXPFXEffect::LoadFromParserStruct(node)) return false;
  TKRTAnimatedSprite& s = *sprite_;
  // 1. The animations, rebuilt from the node.
  TSpriteAnimationList& list = s.Animations();
  // Cleared before the node is looked up, so a node without Animations leaves the effect with
  // none.
  list.Clear();
  if (const TKRTParserStruct* animations = node->FindPath("Animations")) {
    for (const TKRTParserStruct* n : animations->Children()) {
      TSpriteAnimation* a = list.Add();
      a->SetCurrentFrame(n->ReadInteger("CurrentFrame", a->CurrentFrame()));
      a->StartFrame = n->ReadInteger("StartFrame", a->StartFrame);
      a->EndFrame = n->ReadInteger("EndFrame", a->EndFrame);
      a->SetFrameWidth(n->ReadInteger("FrameWidth", a->FrameWidth()));
      a->SetFrameHeight(n->ReadInteger("FrameHeight", a->FrameHeight()));
      a->SetLibMaterialName(n->ReadString("LibMaterialName", a->LibMaterialName()));
      if (const TKRTParserStruct* frames = n->FindPath("Frames")) {
        for (const TKRTParserStruct* fn : frames->Children()) {
          TSpriteAnimFrame* f = a->Frames().Add();
          f->SetOffsetX(fn->ReadInteger("OffsetX", f->OffsetX()));
          f->SetOffsetY(fn->ReadInteger("OffsetY", f->OffsetY()));
          f->SetWidth(fn->ReadInteger("Width", f->Width()));
          f->SetHeight(fn->ReadInteger("Height", f->Height()));
        }
      }
      a->SetDimensions(
          EnumFromName(n->ReadString("Dimensions", std::string(EnumToName(a->Dimensions()))), a->Dimensions()));
      // Must come before the rate. The fallback of the rate is asked from the animation after this
      // call, so it fits the interval just read; in the reverse order the interval would have the
      // last word.
      a->SetInterval(n->ReadInteger("Interval", a->Interval()));
      // A present rate decides the interval.
      a->SetFrameRate(n->ReadSingle("FrameRate", a->FrameRate()));
      TSpriteAnimMargins& m = a->Margins();
      m.SetLeft(n->ReadInteger("Margins.Left", m.Left()));
      m.SetTop(n->ReadInteger("Margins.Top", m.Top()));
      m.SetRight(n->ReadInteger("Margins.Right", m.Right()));
      m.SetBottom(n->ReadInteger("Margins.Bottom", m.Bottom()));
      a->ImageWidth = n->ReadInteger("ImageWidth", a->ImageWidth);
      a->ImageHeight = n->ReadInteger("ImageHeight", a->ImageHeight);
    }
  }
  // 2. The sprite.
  s.SetInterval(node->ReadInteger("Interval", s.Interval()));
  // Comes after the list is rebuilt, so that the index refers to the new animations.
  s.SetAnimationIndex(node->ReadInteger("AnimationIndex", s.AnimationIndex()));
  s.SetAnimationMode(
      EnumFromName(node->ReadString("AnimationMode", std::string(EnumToName(s.AnimationMode()))), s.AnimationMode()));
  s.SetPixelRatio(node->ReadInteger("PixelRatio", s.PixelRatio()));
  s.SetRotation(node->ReadSingle("Rotation", s.Rotation()));
  s.SetMirrorU(node->ReadBoolean("MirrorU", s.MirrorU()));
  s.SetMirrorV(node->ReadBoolean("MirrorV", s.MirrorV()));
  s.SetFrameRate(node->ReadSingle("FrameRate", s.FrameRate()));
  ReadPlacementKeys(*node, s);
  // 3. The effect.
  OnFrameState = node->ReadString("OnFrameState", OnFrameState);
  OnEndFrameState = node->ReadString("OnEndFrameState", OnEndFrameState);
  OnStartFrameState = node->ReadString("OnStartFrameState", OnStartFrameState);
  ReadFilterKeys(*node);
  // 4. The time line and the rest.
  s.NoZWrite = node->ReadBoolean("NoZWrite", s.NoZWrite);
  s.NoZTest = node->ReadBoolean("NoZTest", s.NoZTest);
  s.UseLifeColor = node->ReadBoolean("UseLifeColor", s.UseLifeColor);
  // The color is both fallback and target, so a missing key leaves its four components as they
  // are.
  node->ReadVector("StartColor", s.StartColor, s.StartColor, 4);
  s.StartTime = node->ReadSingle("StartTime", s.StartTime);
  node->ReadVector("LifeColor", s.LifeColor, s.LifeColor, 4);
  s.LifeTime = node->ReadSingle("LifeTime", s.LifeTime);
  node->ReadVector("EndColor", s.EndColor, s.EndColor, 4);
  s.EndTime = node->ReadSingle("EndTime", s.EndTime);
  s.BirthTime = node->ReadSingle("BirthTime", s.BirthTime);
  s.CurrTime = node->ReadSingle("CurrTime", s.CurrTime);
  OnEndTimeState = node->ReadString("OnEndTimeState", OnEndTimeState);
  s.TimeLoop = node->ReadBoolean("TimeLoop", s.TimeLoop);
  s.TimeLoopBackward = node->ReadBoolean("TimeLoopBackward", s.TimeLoopBackward);
  s.TimeBounceBackward = node->ReadBoolean("TimeBounceBackward", s.TimeBounceBackward);
  OnEndTimeFree = node->ReadBoolean("OnEndTimeFree", OnEndTimeFree);
  OnEndTimeHide = node->ReadBoolean("OnEndTimeHide", OnEndTimeHide);
  OnEndTimeDisable = node->ReadBoolean("OnEndTimeDisable", OnEndTimeDisable);
  OnEndTimeFreeOwner = node->ReadBoolean("OnEndTimeFreeOwner", OnEndTimeFreeOwner);
  OnEndFrameFree = node->ReadBoolean("OnEndFrameFree", OnEndFrameFree);
  OnEndFrameHide = node->ReadBoolean("OnEndFrameHide", OnEndFrameHide);
  OnEndFrameDisable = node->ReadBoolean("OnEndFrameDisable", OnEndFrameDisable);
  OnEndFrameFreeOwner = node->ReadBoolean("OnEndFrameFreeOwner", OnEndFrameFreeOwner);
  s.StartPower = node->ReadSingle("StartPower", s.StartPower);
  s.EndPower = node->ReadSingle("EndPower", s.EndPower);
  ReadMotionKeys(*node, s);
  s.TurnTime = node->ReadSingle("TurnTime", s.TurnTime);
  s.TurnDelta = node->ReadSingle("TurnDelta", s.TurnDelta);
  ReadFadeKeys(*node, s);
  return true;
}

// Writes the keys LoadFromParserStruct looks for. A key spelled differently on the two sides is
// lost without an error, since loading falls back to the present value.
bool FX::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TXPFXEffect::SaveToParserStruct(node)) return false;
  const TKRTAnimatedSprite& s = *sprite_;
  TKRTParserStruct* animations = node->ForcePath("Animations");
  TSpriteAnimationList& list = s.Animations();
  for (int i = 0; i < list.Count(); ++i) {
    TSpriteAnimation& a = *list.Animation(i);
    // The loader ignores the names of these children and walks them in order, so their position is
    // the animation's index.
    TKRTParserStruct* n = animations->ForcePath("*");
    n->WriteInteger("CurrentFrame", a.CurrentFrame());
    n->WriteInteger("StartFrame", a.StartFrame);
    n->WriteInteger("EndFrame", a.EndFrame);
    n->WriteInteger("FrameWidth", a.FrameWidth());
    n->WriteInteger("FrameHeight", a.FrameHeight());
    n->WriteString("LibMaterialName", a.LibMaterialName());
    TKRTParserStruct* frames = n->ForcePath("Frames");
    for (int j = 0; j < a.Frames().Count(); ++j) {
      const TSpriteAnimFrame& f = *a.Frames().Frame(j);
      TKRTParserStruct* fn = frames->ForcePath("*");
      fn->WriteInteger("OffsetX", f.OffsetX());
      fn->WriteInteger("OffsetY", f.OffsetY());
      fn->WriteInteger("Width", f.Width());
      fn->WriteInteger("Height", f.Height());
    }
    // Saved as text, so the tree does not depend on the numbers behind the enum; the binary record
    // below stores the number.
    n->WriteString("Dimensions", EnumToName(a.Dimensions()));
    n->WriteInteger("Interval", a.Interval());
    n->WriteSingle("FrameRate", a.FrameRate());
    n->WriteInteger("Margins.Left", a.Margins().Left());
    n->WriteInteger("Margins.Top", a.Margins().Top());
    n->WriteInteger("Margins.Right", a.Margins().Right());
    n->WriteInteger("Margins.Bottom", a.Margins().Bottom());
    n->WriteInteger("ImageWidth", a.ImageWidth);
    n->WriteInteger("ImageHeight", a.ImageHeight);
  }
  node->WriteInteger("Interval", s.Interval());
  node->WriteInteger("AnimationIndex", s.AnimationIndex());
  node->WriteString("AnimationMode", EnumToName(s.AnimationMode()));
  node->WriteInteger("PixelRatio", s.PixelRatio());
  node->WriteSingle("Rotation", s.Rotation());
  node->WriteBoolean("MirrorU", s.MirrorU());
  node->WriteBoolean("MirrorV", s.MirrorV());
  node->WriteSingle("FrameRate", s.FrameRate());
  WritePlacementKeys(*node, s);
  node->WriteString("OnFrameState", OnFrameState);
  node->WriteString("OnEndFrameState", OnEndFrameState);
  node->WriteString("OnStartFrameState", OnStartFrameState);
  WriteFilterKeys(*node);
  node->WriteBoolean("NoZWrite", s.NoZWrite);
  node->WriteBoolean("NoZTest", s.NoZTest);
  node->WriteBoolean("UseLifeColor", s.UseLifeColor);
  node->WriteVector("StartColor", s.StartColor, 4);
  node->WriteSingle("StartTime", s.StartTime);
  node->WriteVector("LifeColor", s.LifeColor, 4);
  node->WriteSingle("LifeTime", s.LifeTime);
  node->WriteVector("EndColor", s.EndColor, 4);
  node->WriteSingle("EndTime", s.EndTime);
  node->WriteSingle("BirthTime", s.BirthTime);
  node->WriteSingle("CurrTime", s.CurrTime);
  node->WriteString("OnEndTimeState", OnEndTimeState);
  node->WriteBoolean("TimeLoop", s.TimeLoop);
  node->WriteBoolean("TimeLoopBackward", s.TimeLoopBackward);
  node->WriteBoolean("TimeBounceBackward", s.TimeBounceBackward);
  node->WriteBoolean("OnEndTimeFree", OnEndTimeFree);
  node->WriteBoolean("OnEndTimeHide", OnEndTimeHide);
  node->WriteBoolean("OnEndTimeDisable", OnEndTimeDisable);
  node->WriteBoolean("OnEndTimeFreeOwner", OnEndTimeFreeOwner);
  node->WriteBoolean("OnEndFrameFree", OnEndFrameFree);
  node->WriteBoolean("OnEndFrameHide", OnEndFrameHide);
  node->WriteBoolean("OnEndFrameDisable", OnEndFrameDisable);
  node->WriteBoolean("OnEndFrameFreeOwner", OnEndFrameFreeOwner);
  node->WriteSingle("StartPower", s.StartPower);
  node->WriteSingle("EndPower", s.EndPower);
  WriteMotionKeys(*node, s);
  node->WriteSingle("TurnTime", s.TurnTime);
  node->WriteSingle("TurnDelta", s.TurnDelta);
  WriteFadeKeys(*node, s);
  return true;
}

// ---------------------------------------------------------------------------
// Records

namespace {

// The smallest record of an animation and of a frame: every typed value
// takes two bytes at least.
constexpr int64_t kMinAnimationBytes = 16 * 2;
// The factors count the values SaveItemData writes: 16 for an animation without frames, so 32
// bytes, and 4 for a frame, so 8. They must follow the record when it gains or loses a value.
constexpr int64_t kMinFrameBytes = 4 * 2;

}  // namespace

// The record holds no key names, so position is what gives a value its meaning, and LoadItemData
// must read in exactly this order and with matching types. A value added on one side alone shifts
// what follows it.
void FX::SaveItemData(TVirtualWriter& w) const {
  TXPFXEffect::SaveItemData(w);
  const TKRTAnimatedSprite& s = *sprite_;
  TSpriteAnimationList& list = s.Animations();
  w.WriteIntValue(list.Count());
  for (int i = 0; i < list.Count(); ++i) {
    const TSpriteAnimation& a = *list.Animation(i);
    w.WriteIntValue(a.CurrentFrame());
    w.WriteIntValue(a.StartFrame);
    w.WriteIntValue(a.EndFrame);
    w.WriteIntValue(a.FrameWidth());
    w.WriteIntValue(a.FrameHeight());
    w.WriteStrValue(a.LibMaterialName());
    // The frame list sits in the middle of the animation's values; the reader has to take it here,
    // before the dimensions.
    w.WriteIntValue(a.Frames().Count());
    for (int j = 0; j < a.Frames().Count(); ++j) {
      const TSpriteAnimFrame& f = *a.Frames().Frame(j);
      w.WriteIntValue(f.OffsetX());
      w.WriteIntValue(f.OffsetY());
      w.WriteIntValue(f.Width());
      w.WriteIntValue(f.Height());
    }
    // The number goes into stored records, so reordering the enumerators would change the meaning
    // of old data.
    w.WriteIntValue(int32_t(a.Dimensions()));
    w.WriteIntValue(a.Interval());
    w.WriteFloatValue(a.FrameRate());
    w.WriteIntValue(a.Margins().Left());
    w.WriteIntValue(a.Margins().Top());
    w.WriteIntValue(a.Margins().Right());
    w.WriteIntValue(a.Margins().Bottom());
    w.WriteIntValue(a.ImageWidth);
    w.WriteIntValue(a.ImageHeight);
  }
  w.WriteIntValue(s.Interval());
  w.WriteIntValue(s.AnimationIndex());
  w.WriteIntValue(int32_t(s.AnimationMode()));
  w.WriteIntValue(s.PixelRatio());
  w.WriteFloatValue(s.Rotation());
  w.WriteBoolValue(s.MirrorU());
  w.WriteBoolValue(s.MirrorV());
  w.WriteFloatValue(s.FrameRate());
  WritePlacementRecord(w, s);
  w.WriteStrValue(OnFrameState);
  w.WriteStrValue(OnEndFrameState);
  w.WriteStrValue(OnStartFrameState);
  WriteFilterRecord(w);
  w.WriteBoolValue(s.NoZWrite);
  w.WriteBoolValue(s.NoZTest);
  w.WriteBoolValue(s.UseLifeColor);
  WriteColorValue(w, s.StartColor);
  w.WriteFloatValue(s.StartTime);
  WriteColorValue(w, s.LifeColor);
  w.WriteFloatValue(s.LifeTime);
  WriteColorValue(w, s.EndColor);
  w.WriteFloatValue(s.EndTime);
  w.WriteFloatValue(s.BirthTime);
  w.WriteFloatValue(s.CurrTime);
  w.WriteStrValue(OnEndTimeState);
  // Eleven flags in a fixed order, the sprite's three first and the effect's eight after; the
  // pointer list in LoadItemData has to match it entry by entry.
  for (bool b : {s.TimeLoop, s.TimeLoopBackward, s.TimeBounceBackward, OnEndTimeFree, OnEndTimeHide, OnEndTimeDisable,
                 OnEndTimeFreeOwner, OnEndFrameFree, OnEndFrameHide, OnEndFrameDisable, OnEndFrameFreeOwner})
    w.WriteBoolValue(b);
  w.WriteFloatValue(s.StartPower);
  w.WriteFloatValue(s.EndPower);
  WriteMotionRecord(w, s);
  w.WriteFloatValue(s.TurnTime);
  w.WriteFloatValue(s.TurnDelta);
  WriteFadeRecord(w, s);
}

void FX::LoadItemData(TVirtualReader& r) {
  TXPFXEffect::LoadItemData(r);
  TKRTAnimatedSprite& s = *sprite_;
  const int32_t count = r.ReadIntValue();
  // Stops an impossible count before the list is cleared. With 100 bytes left, 100 / 32 allows 3
  // animations and a count of 4 throws. The test is a bound and no guarantee: names and frames
  // take more room, so a later read can still run out.
  if (count < 0 || count > r.Stream().Remaining() / kMinAnimationBytes)
    throw EReadError("TKRTBAnimatedSpriteFX: animation count " + std::to_string(count) + " exceeds the record");
  TSpriteAnimationList& list = s.Animations();
  list.Clear();
  for (int32_t i = 0; i < count; ++i) {
    TSpriteAnimation* a = list.Add();
    a->SetCurrentFrame(r.ReadIntValue());
    a->StartFrame = r.ReadIntValue();
    a->EndFrame = r.ReadIntValue();
    a->SetFrameWidth(r.ReadIntValue());
    a->SetFrameHeight(r.ReadIntValue());
    a->SetLibMaterialName(r.ReadStrValue());
    const int32_t frames = r.ReadIntValue();
    // The same bound for frames: 40 bytes left allow 5. A throw here comes after the old list was
    // cleared, so the effect keeps the animations read so far, the last one incomplete.
    if (frames < 0 || frames > r.Stream().Remaining() / kMinFrameBytes)
      throw EReadError("TKRTBAnimatedSpriteFX: frame count " + std::to_string(frames) + " exceeds the record");
    for (int32_t j = 0; j < frames; ++j) {
      TSpriteAnimFrame* f = a->Frames().Add();
      f->SetOffsetX(r.ReadIntValue());
      f->SetOffsetY(r.ReadIntValue());
      f->SetWidth(r.ReadIntValue());
      f->SetHeight(r.ReadIntValue());
    }
    // The number is read in any case, which keeps the stream in step; one that matches neither
    // enumerator is dropped and the new animation keeps its default.
    const int32_t dimensions = r.ReadIntValue();
    if (dimensions == int32_t(TSpriteFrameDimensions::sfdAuto) ||
        dimensions == int32_t(TSpriteFrameDimensions::sfdManual))
      a->SetDimensions(TSpriteFrameDimensions(dimensions));
    a->SetInterval(r.ReadIntValue());
    a->SetFrameRate(ReadSingle(r));
    a->Margins().SetLeft(r.ReadIntValue());
    a->Margins().SetTop(r.ReadIntValue());
    a->Margins().SetRight(r.ReadIntValue());
    a->Margins().SetBottom(r.ReadIntValue());
    a->ImageWidth = r.ReadIntValue();
    a->ImageHeight = r.ReadIntValue();
  }
  s.SetInterval(r.ReadIntValue());
  s.SetAnimationIndex(r.ReadIntValue());
  // Accepted from 0 up to samLoopBackward. Otherwise the sprite keeps its present mode, and the
  // value has been consumed all the same.
  const int32_t mode = r.ReadIntValue();
  if (mode >= 0 && mode <= int32_t(TSpriteAnimationMode::samLoopBackward))
    s.SetAnimationMode(TSpriteAnimationMode(mode));
  s.SetPixelRatio(r.ReadIntValue());
  s.SetRotation(ReadSingle(r));
  s.SetMirrorU(r.ReadBoolValue());
  s.SetMirrorV(r.ReadBoolValue());
  s.SetFrameRate(ReadSingle(r));
  ReadPlacementRecord(r, s);
  OnFrameState = r.ReadStrValue();
  OnEndFrameState = r.ReadStrValue();
  OnStartFrameState = r.ReadStrValue();
  ReadFilterRecord(r);
  s.NoZWrite = r.ReadBoolValue();
  s.NoZTest = r.ReadBoolValue();
  s.UseLifeColor = r.ReadBoolValue();
  s.StartColor = ReadColorValue(r);
  s.StartTime = ReadSingle(r);
  s.LifeColor = ReadColorValue(r);
  s.LifeTime = ReadSingle(r);
  s.EndColor = ReadColorValue(r);
  s.EndTime = ReadSingle(r);
  // Two declarators in one statement are initialised from left to right, so birth is read before
  // curr, as they were written. Two reads placed directly in a call's argument list would have no
  // fixed order.
  const float birth = ReadSingle(r), curr = ReadSingle(r);
  TakeStoredAge(s, birth, curr);
  OnEndTimeState = r.ReadStrValue();
  // The addresses stand in the order SaveItemData wrote the flags; a swap of two compiles without
  // complaint and exchanges their settings.
  for (bool* b :
       {&s.TimeLoop, &s.TimeLoopBackward, &s.TimeBounceBackward, &OnEndTimeFree, &OnEndTimeHide, &OnEndTimeDisable,
        &OnEndTimeFreeOwner, &OnEndFrameFree, &OnEndFrameHide, &OnEndFrameDisable, &OnEndFrameFreeOwner})
    *b = r.ReadBoolValue();
  s.StartPower = ReadSingle(r);
  s.EndPower = ReadSingle(r);
  ReadMotionRecord(r, s);
  s.TurnTime = ReadSingle(r);
  s.TurnDelta = ReadSingle(r);
  // Ends the record. A value appended after this one would be missing from records stored earlier,
  // so the reader would need a way to tell them apart.
  ReadFadeRecord(r, s);
}

}  // namespace engine
