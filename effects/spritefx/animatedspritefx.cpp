#include "effects/spritefx/animatedspritefx.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "base/classes/indexednames.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "core/exception.h"
#include "render/images/color.h"
#include "render/materials/materiallibrary.h"

// Sections: renderer and manager | effect | settings by name | tree keys |
// records

namespace engine {

// ---------------------------------------------------------------------------
// Renderer and manager

bool TKRTAnimatedSpriteFXRenderer::DrawsForward(const TXPFXManager& manager) const {
  const auto* m = dynamic_cast<const TKRTAnimatedSpriteFXManager*>(&manager);
  return m && m->Sorting == TAnimatedSpriteFXSorting::assForward;
}

TKRTAnimatedSpriteFXManager::~TKRTAnimatedSpriteFXManager() {
  if (materialLibrary_) RemoveFreeNotification(materialLibrary_);
}

void TKRTAnimatedSpriteFXManager::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  if (library != materialLibrary_) {
    if (materialLibrary_) RemoveFreeNotification(materialLibrary_);
    materialLibrary_ = library;
    if (materialLibrary_) FreeNotification(materialLibrary_);
  }
  for (TXPFXEffect* effect : Effects())
    if (auto* fx = dynamic_cast<TKRTBAnimatedSpriteFX*>(effect)) fx->Sprite().SetMaterialLibrary(library);
}

void TKRTAnimatedSpriteFXManager::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component && component == materialLibrary_) materialLibrary_ = nullptr;
  TXPFXManager::Notification(component, operation);
}

void TKRTAnimatedSpriteFXManager::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTAnimatedSpriteFXManager*>(source)) {
    SetCadencer(other->Cadencer());
    SetRenderer(other->Renderer());
    ManagerName = other->ManagerName;
    SetMaterialLibrary(other->materialLibrary_);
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
  if (!node) return false;
  Sorting = EnumFromName(node->ReadString("Sorting", std::string(EnumToName(Sorting))), Sorting);
  return true;
}

bool TKRTAnimatedSpriteFXManager::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!node) return false;
  node->WriteString("Sorting", EnumToName(Sorting));
  return true;
}

void TKRTAnimatedSpriteFXManager::EffectAdded(TXPFXEffect* effect) {
  auto* fx = dynamic_cast<TKRTBAnimatedSpriteFX*>(effect);
  if (!fx) return;
  TKRTAnimatedSprite& sprite = fx->Sprite();
  sprite.SetMaterialLibrary(materialLibrary_);
  sprite.OnEndTimeReached = &SpriteEndTimeReached;
  sprite.OnFrameChanged = &SpriteFrameChanged;
  sprite.OnEndFrameReached = &SpriteEndFrameReached;
  sprite.OnStartFrameReached = &SpriteStartFrameReached;
}

void TKRTAnimatedSpriteFXManager::SpriteEndTimeReached(TObject* sender) {
  auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender);
  if (!fx) return;
  fx->RunOwnerState(fx->OnEndTimeState);
  if (fx->FreePending()) return;
  TKRTAnimatedSprite& sprite = fx->Sprite();
  if (fx->OnEndTimeHide) sprite.SetVisible(false);
  if (fx->OnEndTimeDisable) sprite.Enabled = false;
  if (fx->OnEndTimeFree)
    fx->FreeEffect();
  else if (fx->OnEndTimeFreeOwner)
    fx->QueueOwnerDestroy();
}

void TKRTAnimatedSpriteFXManager::SpriteFrameChanged(TObject* sender) {
  if (auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender)) fx->RunOwnerState(fx->OnFrameState);
}

void TKRTAnimatedSpriteFXManager::SpriteEndFrameReached(TObject* sender) {
  auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender);
  if (!fx) return;
  fx->RunOwnerState(fx->OnEndFrameState);
  if (fx->FreePending()) return;
  TKRTAnimatedSprite& sprite = fx->Sprite();
  if (fx->OnEndFrameHide) sprite.SetVisible(false);
  if (fx->OnEndFrameDisable) sprite.Enabled = false;
  if (fx->OnEndFrameFree)
    fx->FreeEffect();
  else if (fx->OnEndFrameFreeOwner)
    fx->QueueOwnerDestroy();
}

void TKRTAnimatedSpriteFXManager::SpriteStartFrameReached(TObject* sender) {
  if (auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBAnimatedSpriteFX>(sender))
    fx->RunOwnerState(fx->OnStartFrameState);
}

// ---------------------------------------------------------------------------
// Effect

TKRTBAnimatedSpriteFX::TKRTBAnimatedSpriteFX(TKRTCollection* collection)
    : TKRTSpriteFXCommon(collection), sprite_(std::make_unique<TKRTAnimatedSprite>()) {
  sprite_->SpaceLink = static_cast<TObject*>(this);
  Unscale = true;
}

TKRTBAnimatedSpriteFX::~TKRTBAnimatedSpriteFX() {
  SetManager(nullptr);
  sprite_.reset();
}

void TKRTBAnimatedSpriteFX::CopySettings(const TKRTBAnimatedSpriteFX& s) {
  sprite_->CopySettings(*s.sprite_);
  OnEndTimeFree = s.OnEndTimeFree, OnEndTimeHide = s.OnEndTimeHide, OnEndTimeDisable = s.OnEndTimeDisable;
  OnEndTimeFreeOwner = s.OnEndTimeFreeOwner;
  OnEndFrameFree = s.OnEndFrameFree, OnEndFrameHide = s.OnEndFrameHide, OnEndFrameDisable = s.OnEndFrameDisable;
  OnEndFrameFreeOwner = s.OnEndFrameFreeOwner;
  OnEndTimeState = s.OnEndTimeState, OnFrameState = s.OnFrameState;
  OnEndFrameState = s.OnEndFrameState, OnStartFrameState = s.OnStartFrameState;
  Unscale = s.Unscale, Unrotate = s.Unrotate, Unposition = s.Unposition, UseTLF = s.UseTLF, UseAnim = s.UseAnim;
  AnimIgnoreBlend = s.AnimIgnoreBlend;
  AnimNameOnly = s.AnimNameOnly;
  AnimIndOnly = s.AnimIndOnly, AnimStartFrame = s.AnimStartFrame, AnimEndFrame = s.AnimEndFrame;
  AnimFadeTime = s.AnimFadeTime;
}

void TKRTBAnimatedSpriteFX::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTBAnimatedSpriteFX*>(source)) {
    SetManager(other->Manager());
    CopySettings(*other);
  }
  TXPFXEffect::Assign(source);
}

void TKRTBAnimatedSpriteFX::ProgressFrame(const TKRTProgressTimes& times) { StepSprite(*sprite_, times); }

void TKRTBAnimatedSpriteFX::RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  (void)buffer;
  if (FreePending() || !sprite_->Visible() || !OwnerIsVisible()) return;
  sprite_->OwnerAlphaFactor = std::clamp(GetOwnerAlpha(), 0.0f, 1.0f);
  sprite_->RenderContent(ctx, true, false);
  sprite_->OwnerAlphaFactor = 1;
}

// ---------------------------------------------------------------------------
// Settings by name

namespace {

using FX = TKRTBAnimatedSpriteFX;

// A setting of type V of the effect (or its sprite), of an animation or of
// a frame; set or get may be missing.
template <class Target, class V>
struct TKey {
  const char* name;
  V (*get)(Target&);
  void (*set)(Target&, V);
};

template <class Target, class V>
const TKey<Target, V>* FindKey(std::span<const TKey<Target, V>> keys, std::string_view name) {
  for (const auto& key : keys)
    if (SameText(key.name, name)) return &key;
  return nullptr;
}

// The animation an index selects, or nullptr outside the list.
TSpriteAnimation* AnimationAt(const FX& fx, int32_t index) {
  TSpriteAnimationList& list = fx.Sprite().Animations();
  return index >= 0 && index < list.Count() ? list.Animation(index) : nullptr;
}

// The frame the rest of an indexed name selects in the animation.
TSpriteAnimFrame* FrameAt(TSpriteAnimation* animation, const std::string& rest) {
  if (!animation) return nullptr;
  std::string name;
  const int32_t index = ParseIndexedName(rest, name);
  TSpriteAnimFrameList& frames = animation->Frames();
  return index >= 0 && index < frames.Count() ? frames.Frame(index) : nullptr;
}

// The three tables of one value type.
template <class V>
struct TKeyTables {
  std::span<const TKey<FX, V>> plain;
  std::span<const TKey<TSpriteAnimation, V>> animation;
  std::span<const TKey<TSpriteAnimFrame, V>> frame;
};

template <class V>
void SetNamed(FX& fx, const TKeyTables<V>& tables, std::string_view name, V value) {
  if (const auto* key = FindKey(tables.plain, name)) {
    if (key->set) key->set(fx, value);
    return;
  }
  std::string base, rest;
  const int32_t index = ParseIndexedName(name, base, rest);
  if (const auto* key = FindKey(tables.animation, base)) {
    if (TSpriteAnimation* a = AnimationAt(fx, index); a && key->set) key->set(*a, value);
  } else if (const auto* key = FindKey(tables.frame, base)) {
    if (TSpriteAnimFrame* f = FrameAt(AnimationAt(fx, index), rest); f && key->set) key->set(*f, value);
  }
}

template <class V>
V GetNamed(FX& fx, const TKeyTables<V>& tables, std::string_view name) {
  if (const auto* key = FindKey(tables.plain, name)) return key->get ? key->get(fx) : V{};
  std::string base, rest;
  const int32_t index = ParseIndexedName(name, base, rest);
  if (const auto* key = FindKey(tables.animation, base)) {
    if (TSpriteAnimation* a = AnimationAt(fx, index); a && key->get) return key->get(*a);
  } else if (const auto* key = FindKey(tables.frame, base)) {
    if (TSpriteAnimFrame* f = FrameAt(AnimationAt(fx, index), rest); f && key->get) return key->get(*f);
  }
  return V{};
}

// Table rows for plain fields of the sprite (S) and of the effect (E).
#define SPRITE_FIELD(V, N)                                                              \
  {                                                                                     \
#N, [](FX & e) -> V { return e.Sprite().N; }, [](FX & e, V v) { e.Sprite().N = v; } \
  }
#define EFFECT_FIELD(V, N)                                            \
  {                                                                   \
#N, [](FX & e) -> V { return e.N; }, [](FX & e, V v) { e.N = v; } \
  }
#define SPRITE_SETTER(V, N)                                                                   \
  {                                                                                           \
#N, [](FX & e) -> V { return e.Sprite().N(); }, [](FX & e, V v) { e.Sprite().Set##N(v); } \
  }
#define ANIM_FIELD(V, N)                                                                          \
  {                                                                                               \
#N, [](TSpriteAnimation & a) -> V { return a.N; }, [](TSpriteAnimation & a, V v) { a.N = v; } \
  }

const TKey<FX, bool> kBoolKeys[] = {
    SPRITE_FIELD(bool, NoZWrite),
    SPRITE_FIELD(bool, NoZTest),
    SPRITE_FIELD(bool, UseLifeColor),
    SPRITE_SETTER(bool, MirrorU),
    SPRITE_SETTER(bool, MirrorV),
    {"Visible", [](FX& e) { return e.Sprite().Visible(); }, [](FX& e, bool v) { e.Sprite().SetVisible(v); }},
    SPRITE_FIELD(bool, TimeLoop),
    SPRITE_FIELD(bool, TimeLoopBackward),
    SPRITE_FIELD(bool, TimeBounceBackward),
    SPRITE_FIELD(bool, LerpScale),
    SPRITE_FIELD(bool, LerpRotation),
    SPRITE_FIELD(bool, LerpPosition),
    SPRITE_FIELD(bool, LerpAround),
    SPRITE_FIELD(bool, AlphaReset),
    SPRITE_FIELD(bool, AlphaDisabled),
    SPRITE_FIELD(bool, AlphaInvisible),
    SPRITE_FIELD(bool, Enabled),
    EFFECT_FIELD(bool, OnEndTimeFree),
    EFFECT_FIELD(bool, OnEndTimeHide),
    EFFECT_FIELD(bool, OnEndTimeDisable),
    EFFECT_FIELD(bool, OnEndTimeFreeOwner),
    EFFECT_FIELD(bool, OnEndFrameFree),
    EFFECT_FIELD(bool, OnEndFrameHide),
    EFFECT_FIELD(bool, OnEndFrameDisable),
    EFFECT_FIELD(bool, OnEndFrameFreeOwner),
    EFFECT_FIELD(bool, Unscale),
    EFFECT_FIELD(bool, Unrotate),
    EFFECT_FIELD(bool, Unposition),
    EFFECT_FIELD(bool, UseTLF),
    EFFECT_FIELD(bool, UseAnim),
    EFFECT_FIELD(bool, AnimIgnoreBlend),
};

const TKey<FX, int32_t> kIntKeys[] = {
    SPRITE_SETTER(int32_t, Interval),
    SPRITE_SETTER(int32_t, AnimationIndex),
    SPRITE_SETTER(int32_t, PixelRatio),
    {"Rotation", [](FX& e) { return int32_t(std::nearbyint(e.Sprite().Rotation())); },
     [](FX& e, int32_t v) { e.Sprite().SetRotation(float(v)); }},
    {"AnimationsCount", [](FX& e) { return int32_t(e.Sprite().Animations().Count()); }, nullptr},
    EFFECT_FIELD(int32_t, AnimIndOnly),
    EFFECT_FIELD(int32_t, AnimStartFrame),
    EFFECT_FIELD(int32_t, AnimEndFrame),
};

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

const TKey<FX, float> kFloatKeys[] = {
    SPRITE_SETTER(float, Rotation),      SPRITE_SETTER(float, FrameRate),   SPRITE_FIELD(float, StartTime),
    SPRITE_FIELD(float, LifeTime),       SPRITE_FIELD(float, EndTime),      SPRITE_FIELD(float, BirthTime),
    SPRITE_FIELD(float, CurrTime),       SPRITE_FIELD(float, StartPower),   SPRITE_FIELD(float, EndPower),
    SPRITE_FIELD(float, Turn),           SPRITE_FIELD(float, StartScale),   SPRITE_FIELD(float, StartRotation),
    SPRITE_FIELD(float, EndScale),       SPRITE_FIELD(float, EndRotation),  SPRITE_FIELD(float, SleepTime),
    SPRITE_FIELD(float, TurnTime),       SPRITE_FIELD(float, TurnDelta),    SPRITE_FIELD(float, AlphaStartFactor),
    SPRITE_FIELD(float, AlphaEndFactor), SPRITE_FIELD(float, AlphaTime),    SPRITE_FIELD(float, AlphaDelta),
    SPRITE_FIELD(float, AlphaPower),     EFFECT_FIELD(float, AnimFadeTime),
};

const TKey<TSpriteAnimation, float> kAnimFloatKeys[] = {
    {"AnimationsFrameRate", [](TSpriteAnimation& a) { return a.FrameRate(); },
     [](TSpriteAnimation& a, float v) { a.SetFrameRate(v); }},
};

const TKey<FX, std::string> kStringKeys[] = {
    {"AnimationMode", [](FX& e) { return std::string(EnumToName(e.Sprite().AnimationMode())); },
     [](FX& e, std::string v) { e.Sprite().SetAnimationMode(EnumFromName(v, e.Sprite().AnimationMode())); }},
    EFFECT_FIELD(std::string, OnFrameState),
    EFFECT_FIELD(std::string, OnEndFrameState),
    EFFECT_FIELD(std::string, OnStartFrameState),
    EFFECT_FIELD(std::string, OnEndTimeState),
    EFFECT_FIELD(std::string, AnimNameOnly),
    // Actions: the getter does the same and answers empty.
    {"AnimationsAdd",
     [](FX& e) {
       e.Sprite().Animations().Add();
       return std::string();
     },
     [](FX& e, std::string) { e.Sprite().Animations().Add(); }},
    {"AnimationsClear",
     [](FX& e) {
       e.Sprite().Animations().Clear();
       return std::string();
     },
     [](FX& e, std::string) { e.Sprite().Animations().Clear(); }},
};

const TKey<TSpriteAnimation, std::string> kAnimStringKeys[] = {
    {"LibMaterialName", [](TSpriteAnimation& a) { return a.LibMaterialName(); },
     [](TSpriteAnimation& a, std::string v) { a.SetLibMaterialName(v); }},
    {"AnimationsDimensions", [](TSpriteAnimation& a) { return std::string(EnumToName(a.Dimensions())); },
     [](TSpriteAnimation& a, std::string v) { a.SetDimensions(EnumFromName(v, a.Dimensions())); }},
    {"AnimationsDelete",
     [](TSpriteAnimation& a) {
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

#undef SPRITE_FIELD
#undef EFFECT_FIELD
#undef SPRITE_SETTER
#undef ANIM_FIELD
#undef ANIM_SETTER
#undef MARGIN
#undef FRAME_SETTER

const TKeyTables<bool> kBools{kBoolKeys, {}, {}};
const TKeyTables<int32_t> kInts{kIntKeys, kAnimIntKeys, kFrameIntKeys};
const TKeyTables<float> kFloats{kFloatKeys, kAnimFloatKeys, {}};
const TKeyTables<std::string> kStrings{kStringKeys, kAnimStringKeys, kFrameStringKeys};

TVector4f* ColorOf(TKRTAnimatedSprite& s, std::string_view name) {
  if (SameText(name, "StartColor")) return &s.StartColor;
  if (SameText(name, "LifeColor")) return &s.LifeColor;
  if (SameText(name, "EndColor")) return &s.EndColor;
  return nullptr;
}

}  // namespace

void FX::SetBoolProperty(std::string_view name, bool value) { SetNamed(*this, kBools, name, value); }
bool FX::GetBoolProperty(std::string_view name) const { return GetNamed(const_cast<FX&>(*this), kBools, name); }
void FX::SetIntProperty(std::string_view name, int32_t value) { SetNamed(*this, kInts, name, value); }
int32_t FX::GetIntProperty(std::string_view name) const { return GetNamed(const_cast<FX&>(*this), kInts, name); }
void FX::SetFloatProperty(std::string_view name, float value) { SetNamed(*this, kFloats, name, value); }
float FX::GetFloatProperty(std::string_view name) const { return GetNamed(const_cast<FX&>(*this), kFloats, name); }
void FX::SetStringProperty(std::string_view name, const std::string& value) { SetNamed(*this, kStrings, name, value); }
void FX::GetStringProperty(std::string_view name, std::string& text) const {
  text = GetNamed(const_cast<FX&>(*this), kStrings, name);
}

void FX::SetColorProperty(std::string_view name, float red, float green, float blue, float alpha) {
  if (TVector4f* color = ColorOf(*sprite_, name)) *color = {red, green, blue, alpha};
}

void FX::GetColorProperty(std::string_view name, float& red, float& green, float& blue, float& alpha) const {
  const TVector4f* color = ColorOf(*sprite_, name);
  const TVector4f c = color ? *color : TVector4f{0, 0, 0, 0};
  red = c.x, green = c.y, blue = c.z, alpha = c.w;
}

void FX::SetVectorProperty(std::string_view name, float x, float y, float z) {
  TKRTAnimatedSprite& s = *sprite_;
  if (SameText(name, "Position"))
    s.Position().SetPoint(x, y, z);
  else if (SameText(name, "Scale"))
    s.Scale().SetVector(x, y, z);
  else if (SameText(name, "Direction"))
    s.Direction().SetVector(x, y, z);
  else if (SameText(name, "Up"))
    s.Up().SetVector(x, y, z);
  else if (SameText(name, "StartPosition"))
    s.StartPosition = {x, y, z};
  else if (SameText(name, "EndPosition"))
    s.EndPosition = {x, y, z};
}

void FX::GetVectorProperty(std::string_view name, float& x, float& y, float& z) const {
  const TKRTAnimatedSprite& s = *sprite_;
  TVec3f v{};
  if (SameText(name, "Position"))
    v = s.Position().GetAsAffine();
  else if (SameText(name, "Scale"))
    v = s.Scale().GetAsAffine();
  else if (SameText(name, "Direction"))
    v = s.Direction().GetAsAffine();
  else if (SameText(name, "Up"))
    v = s.Up().GetAsAffine();
  else if (SameText(name, "StartPosition"))
    v = s.StartPosition;
  else if (SameText(name, "EndPosition"))
    v = s.EndPosition;
  x = v.x, y = v.y, z = v.z;
}

// ---------------------------------------------------------------------------
// Tree keys

namespace {

TVec3f ReadPoint(const TKRTParserStruct& node, std::string_view path, const TVec3f& current) {
  TVec3f v;
  node.ReadAffineVector(path, current, v, 3);
  return v;
}

void ReadCoordinates(const TKRTParserStruct& node, std::string_view path, TKRTCoordinates& c, bool point) {
  const TVec3f current = c.GetAsAffine();
  const TVec3f v = ReadPoint(node, path, current);
  if (v.x == current.x && v.y == current.y && v.z == current.z) return;
  if (point)
    c.SetPoint(v.x, v.y, v.z);
  else
    c.SetVector(v.x, v.y, v.z);
}

}  // namespace

bool FX::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TXPFXEffect::LoadFromParserStruct(node)) return false;
  TKRTAnimatedSprite& s = *sprite_;
  // 1. The animations, rebuilt from the node.
  TSpriteAnimationList& list = s.Animations();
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
  s.SetAnimationIndex(node->ReadInteger("AnimationIndex", s.AnimationIndex()));
  s.SetAnimationMode(
      EnumFromName(node->ReadString("AnimationMode", std::string(EnumToName(s.AnimationMode()))), s.AnimationMode()));
  s.SetPixelRatio(node->ReadInteger("PixelRatio", s.PixelRatio()));
  s.SetRotation(node->ReadSingle("Rotation", s.Rotation()));
  s.SetMirrorU(node->ReadBoolean("MirrorU", s.MirrorU()));
  s.SetMirrorV(node->ReadBoolean("MirrorV", s.MirrorV()));
  s.SetFrameRate(node->ReadSingle("FrameRate", s.FrameRate()));
  ReadCoordinates(*node, "Position", s.Position(), true);
  ReadCoordinates(*node, "Scale", s.Scale(), false);
  ReadCoordinates(*node, "Direction", s.Direction(), false);
  ReadCoordinates(*node, "Up", s.Up(), false);
  s.SetVisible(node->ReadBoolean("Visible", s.Visible()));
  // 3. The effect.
  OnFrameState = node->ReadString("OnFrameState", OnFrameState);
  OnEndFrameState = node->ReadString("OnEndFrameState", OnEndFrameState);
  OnStartFrameState = node->ReadString("OnStartFrameState", OnStartFrameState);
  Unscale = node->ReadBoolean("Unscale", Unscale);
  Unrotate = node->ReadBoolean("Unrotate", Unrotate);
  Unposition = node->ReadBoolean("Unposition", Unposition);
  UseTLF = node->ReadBoolean("UseTLF", UseTLF);
  UseAnim = node->ReadBoolean("UseAnim", UseAnim);
  AnimIgnoreBlend = node->ReadBoolean("AnimIgnoreBlend", AnimIgnoreBlend);
  AnimNameOnly = node->ReadString("AnimNameOnly", AnimNameOnly);
  AnimIndOnly = node->ReadInteger("AnimIndOnly", AnimIndOnly);
  AnimStartFrame = node->ReadInteger("AnimStartFrame", AnimStartFrame);
  AnimEndFrame = node->ReadInteger("AnimEndFrame", AnimEndFrame);
  AnimFadeTime = node->ReadSingle("AnimFadeTime", AnimFadeTime);
  // 4. The time line and the rest.
  s.NoZWrite = node->ReadBoolean("NoZWrite", s.NoZWrite);
  s.NoZTest = node->ReadBoolean("NoZTest", s.NoZTest);
  s.UseLifeColor = node->ReadBoolean("UseLifeColor", s.UseLifeColor);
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
  s.Turn = node->ReadSingle("Turn", s.Turn);
  s.LerpScale = node->ReadBoolean("LerpScale", s.LerpScale);
  s.LerpRotation = node->ReadBoolean("LerpRotation", s.LerpRotation);
  s.StartScale = node->ReadSingle("StartScale", s.StartScale);
  s.StartRotation = node->ReadSingle("StartRotation", s.StartRotation);
  s.EndScale = node->ReadSingle("EndScale", s.EndScale);
  s.EndRotation = node->ReadSingle("EndRotation", s.EndRotation);
  s.SleepTime = node->ReadSingle("SleepTime", s.SleepTime);
  s.StartPosition = ReadPoint(*node, "StartPosition", s.StartPosition);
  s.EndPosition = ReadPoint(*node, "EndPosition", s.EndPosition);
  s.LerpPosition = node->ReadBoolean("LerpPosition", s.LerpPosition);
  s.LerpAround = node->ReadBoolean("LerpAround", s.LerpAround);
  s.TurnTime = node->ReadSingle("TurnTime", s.TurnTime);
  s.TurnDelta = node->ReadSingle("TurnDelta", s.TurnDelta);
  s.AlphaStartFactor = node->ReadSingle("AlphaStartFactor", s.AlphaStartFactor);
  s.AlphaEndFactor = node->ReadSingle("AlphaEndFactor", s.AlphaEndFactor);
  s.AlphaTime = node->ReadSingle("AlphaTime", s.AlphaTime);
  s.AlphaDelta = node->ReadSingle("AlphaDelta", s.AlphaDelta);
  s.AlphaPower = node->ReadSingle("AlphaPower", s.AlphaPower);
  s.AlphaReset = node->ReadBoolean("AlphaReset", s.AlphaReset);
  s.AlphaDisabled = node->ReadBoolean("AlphaDisabled", s.AlphaDisabled);
  s.AlphaInvisible = node->ReadBoolean("AlphaInvisible", s.AlphaInvisible);
  s.Enabled = node->ReadBoolean("Enabled", s.Enabled);
  return true;
}

bool FX::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TXPFXEffect::SaveToParserStruct(node)) return false;
  const TKRTAnimatedSprite& s = *sprite_;
  TKRTParserStruct* animations = node->ForcePath("Animations");
  TSpriteAnimationList& list = s.Animations();
  for (int i = 0; i < list.Count(); ++i) {
    TSpriteAnimation& a = *list.Animation(i);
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
  node->WriteAffineVector("Position", s.Position().GetAsAffine());
  node->WriteAffineVector("Scale", s.Scale().GetAsAffine());
  node->WriteAffineVector("Direction", s.Direction().GetAsAffine());
  node->WriteAffineVector("Up", s.Up().GetAsAffine());
  node->WriteBoolean("Visible", s.Visible());
  node->WriteString("OnFrameState", OnFrameState);
  node->WriteString("OnEndFrameState", OnEndFrameState);
  node->WriteString("OnStartFrameState", OnStartFrameState);
  node->WriteBoolean("Unscale", Unscale);
  node->WriteBoolean("Unrotate", Unrotate);
  node->WriteBoolean("Unposition", Unposition);
  node->WriteBoolean("UseTLF", UseTLF);
  node->WriteBoolean("UseAnim", UseAnim);
  node->WriteBoolean("AnimIgnoreBlend", AnimIgnoreBlend);
  node->WriteString("AnimNameOnly", AnimNameOnly);
  node->WriteInteger("AnimIndOnly", AnimIndOnly);
  node->WriteInteger("AnimStartFrame", AnimStartFrame);
  node->WriteInteger("AnimEndFrame", AnimEndFrame);
  node->WriteSingle("AnimFadeTime", AnimFadeTime);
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
  node->WriteSingle("Turn", s.Turn);
  node->WriteBoolean("LerpScale", s.LerpScale);
  node->WriteBoolean("LerpRotation", s.LerpRotation);
  node->WriteSingle("StartScale", s.StartScale);
  node->WriteSingle("StartRotation", s.StartRotation);
  node->WriteSingle("EndScale", s.EndScale);
  node->WriteSingle("EndRotation", s.EndRotation);
  node->WriteSingle("SleepTime", s.SleepTime);
  node->WriteAffineVector("StartPosition", s.StartPosition);
  node->WriteAffineVector("EndPosition", s.EndPosition);
  node->WriteBoolean("LerpPosition", s.LerpPosition);
  node->WriteBoolean("LerpAround", s.LerpAround);
  node->WriteSingle("TurnTime", s.TurnTime);
  node->WriteSingle("TurnDelta", s.TurnDelta);
  node->WriteSingle("AlphaStartFactor", s.AlphaStartFactor);
  node->WriteSingle("AlphaEndFactor", s.AlphaEndFactor);
  node->WriteSingle("AlphaTime", s.AlphaTime);
  node->WriteSingle("AlphaDelta", s.AlphaDelta);
  node->WriteSingle("AlphaPower", s.AlphaPower);
  node->WriteBoolean("AlphaReset", s.AlphaReset);
  node->WriteBoolean("AlphaDisabled", s.AlphaDisabled);
  node->WriteBoolean("AlphaInvisible", s.AlphaInvisible);
  node->WriteBoolean("Enabled", s.Enabled);
  return true;
}

// ---------------------------------------------------------------------------
// Records

namespace {

// The smallest record of an animation and of a frame: every typed value
// takes two bytes at least.
constexpr int64_t kMinAnimationBytes = 16 * 2;
constexpr int64_t kMinFrameBytes = 4 * 2;

void WriteColorValue(TVirtualWriter& writer, const TVector4f& color) {
  TKRTColor(nullptr, color).WriteData(writer.Stream());
}

TVector4f ReadColorValue(TVirtualReader& reader) {
  TKRTColor color(nullptr);
  color.ReadData(reader.Stream());
  return color.Color();
}

void WriteRaw3(TVirtualWriter& writer, const TVec3f& v) {
  const float xyz[3] = {v.x, v.y, v.z};
  writer.WriteRaw(xyz, int32_t(sizeof xyz));
}

TVec3f ReadRaw3(TVirtualReader& reader) {
  float xyz[3];
  reader.ReadRaw(xyz, int32_t(sizeof xyz));
  return {xyz[0], xyz[1], xyz[2]};
}

float ReadSingle(TVirtualReader& reader) { return float(reader.ReadFloatValue()); }

}  // namespace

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
    w.WriteIntValue(a.Frames().Count());
    for (int j = 0; j < a.Frames().Count(); ++j) {
      const TSpriteAnimFrame& f = *a.Frames().Frame(j);
      w.WriteIntValue(f.OffsetX());
      w.WriteIntValue(f.OffsetY());
      w.WriteIntValue(f.Width());
      w.WriteIntValue(f.Height());
    }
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
  s.Position().WriteData(w);
  s.Scale().WriteData(w);
  s.Direction().WriteData(w);
  s.Up().WriteData(w);
  w.WriteBoolValue(s.Visible());
  w.WriteStrValue(OnFrameState);
  w.WriteStrValue(OnEndFrameState);
  w.WriteStrValue(OnStartFrameState);
  for (bool b : {Unscale, Unrotate, Unposition, UseTLF, UseAnim, AnimIgnoreBlend}) w.WriteBoolValue(b);
  w.WriteStrValue(AnimNameOnly);
  w.WriteIntValue(AnimIndOnly);
  w.WriteIntValue(AnimStartFrame);
  w.WriteIntValue(AnimEndFrame);
  w.WriteFloatValue(AnimFadeTime);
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
  for (bool b : {s.TimeLoop, s.TimeLoopBackward, s.TimeBounceBackward, OnEndTimeFree, OnEndTimeHide, OnEndTimeDisable,
                 OnEndTimeFreeOwner, OnEndFrameFree, OnEndFrameHide, OnEndFrameDisable, OnEndFrameFreeOwner})
    w.WriteBoolValue(b);
  w.WriteFloatValue(s.StartPower);
  w.WriteFloatValue(s.EndPower);
  w.WriteFloatValue(s.Turn);
  w.WriteBoolValue(s.LerpScale);
  w.WriteBoolValue(s.LerpRotation);
  for (float f : {s.StartScale, s.StartRotation, s.EndScale, s.EndRotation, s.SleepTime}) w.WriteFloatValue(f);
  WriteRaw3(w, s.StartPosition);
  WriteRaw3(w, s.EndPosition);
  w.WriteBoolValue(s.LerpPosition);
  w.WriteBoolValue(s.LerpAround);
  for (float f :
       {s.TurnTime, s.TurnDelta, s.AlphaStartFactor, s.AlphaEndFactor, s.AlphaTime, s.AlphaDelta, s.AlphaPower})
    w.WriteFloatValue(f);
  for (bool b : {s.AlphaReset, s.AlphaDisabled, s.AlphaInvisible, s.Enabled}) w.WriteBoolValue(b);
}

void FX::LoadItemData(TVirtualReader& r) {
  TXPFXEffect::LoadItemData(r);
  TKRTAnimatedSprite& s = *sprite_;
  const int32_t count = r.ReadIntValue();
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
    if (frames < 0 || frames > r.Stream().Remaining() / kMinFrameBytes)
      throw EReadError("TKRTBAnimatedSpriteFX: frame count " + std::to_string(frames) + " exceeds the record");
    for (int32_t j = 0; j < frames; ++j) {
      TSpriteAnimFrame* f = a->Frames().Add();
      f->SetOffsetX(r.ReadIntValue());
      f->SetOffsetY(r.ReadIntValue());
      f->SetWidth(r.ReadIntValue());
      f->SetHeight(r.ReadIntValue());
    }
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
  const int32_t mode = r.ReadIntValue();
  if (mode >= 0 && mode <= int32_t(TSpriteAnimationMode::samLoopBackward))
    s.SetAnimationMode(TSpriteAnimationMode(mode));
  s.SetPixelRatio(r.ReadIntValue());
  s.SetRotation(ReadSingle(r));
  s.SetMirrorU(r.ReadBoolValue());
  s.SetMirrorV(r.ReadBoolValue());
  s.SetFrameRate(ReadSingle(r));
  s.Position().ReadData(r);
  s.Scale().ReadData(r);
  s.Direction().ReadData(r);
  s.Up().ReadData(r);
  s.SetVisible(r.ReadBoolValue());
  OnFrameState = r.ReadStrValue();
  OnEndFrameState = r.ReadStrValue();
  OnStartFrameState = r.ReadStrValue();
  for (bool* b : {&Unscale, &Unrotate, &Unposition, &UseTLF, &UseAnim, &AnimIgnoreBlend}) *b = r.ReadBoolValue();
  AnimNameOnly = r.ReadStrValue();
  AnimIndOnly = r.ReadIntValue();
  AnimStartFrame = r.ReadIntValue();
  AnimEndFrame = r.ReadIntValue();
  AnimFadeTime = ReadSingle(r);
  s.NoZWrite = r.ReadBoolValue();
  s.NoZTest = r.ReadBoolValue();
  s.UseLifeColor = r.ReadBoolValue();
  s.StartColor = ReadColorValue(r);
  s.StartTime = ReadSingle(r);
  s.LifeColor = ReadColorValue(r);
  s.LifeTime = ReadSingle(r);
  s.EndColor = ReadColorValue(r);
  s.EndTime = ReadSingle(r);
  const float birth = ReadSingle(r), curr = ReadSingle(r);
  s.BirthTime = birth, s.CurrTime = curr;
  // The sprite keeps its age on the clock it now runs under.
  if (bool known = false; GetOrigin()) {
    const double now = OwnerClockTime(known);
    if (known) {
      s.CurrTime = float(now);
      s.BirthTime = s.CurrTime - (curr - birth);
    }
  }
  OnEndTimeState = r.ReadStrValue();
  for (bool* b :
       {&s.TimeLoop, &s.TimeLoopBackward, &s.TimeBounceBackward, &OnEndTimeFree, &OnEndTimeHide, &OnEndTimeDisable,
        &OnEndTimeFreeOwner, &OnEndFrameFree, &OnEndFrameHide, &OnEndFrameDisable, &OnEndFrameFreeOwner})
    *b = r.ReadBoolValue();
  s.StartPower = ReadSingle(r);
  s.EndPower = ReadSingle(r);
  s.Turn = ReadSingle(r);
  s.LerpScale = r.ReadBoolValue();
  s.LerpRotation = r.ReadBoolValue();
  for (float* f : {&s.StartScale, &s.StartRotation, &s.EndScale, &s.EndRotation, &s.SleepTime}) *f = ReadSingle(r);
  s.StartPosition = ReadRaw3(r);
  s.EndPosition = ReadRaw3(r);
  s.LerpPosition = r.ReadBoolValue();
  s.LerpAround = r.ReadBoolValue();
  for (float* f :
       {&s.TurnTime, &s.TurnDelta, &s.AlphaStartFactor, &s.AlphaEndFactor, &s.AlphaTime, &s.AlphaDelta, &s.AlphaPower})
    *f = ReadSingle(r);
  for (bool* b : {&s.AlphaReset, &s.AlphaDisabled, &s.AlphaInvisible, &s.Enabled}) *b = r.ReadBoolValue();
}

}  // namespace engine
