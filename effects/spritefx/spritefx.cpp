#include "effects/spritefx/spritefx.h"

#include <algorithm>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "render/images/color.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

// Sections: renderer and manager | effect | settings by name | tree keys |
// records

namespace engine {

// ---------------------------------------------------------------------------
// Renderer and manager

bool TKRTSpriteFXRenderer::DrawsForward(const TXPFXManager& manager) const {
  const auto* m = dynamic_cast<const TKRTSpriteFXManager*>(&manager);
  return m && m->Sorting == TSpriteFXSorting::ssForward;
}

namespace {

// The sprite's material takes the library and looks its library material
// up there again.
void LendLibrary(TKRTBSpriteFX& fx, TKRTMaterialLibrary* library) {
  TKRTMaterial& material = fx.Sprite().Material();
  material.SetMaterialLibrary(library);
  material.SetLibMaterialName(std::string(material.LibMaterialName()));
}

}  // namespace

TKRTSpriteFXManager::~TKRTSpriteFXManager() {
  if (materialLibrary_) RemoveFreeNotification(materialLibrary_);
}

void TKRTSpriteFXManager::SetMaterialLibrary(TKRTMaterialLibrary* library) {
  if (library != materialLibrary_) {
    if (materialLibrary_) RemoveFreeNotification(materialLibrary_);
    materialLibrary_ = library;
    if (materialLibrary_) FreeNotification(materialLibrary_);
  }
  for (TXPFXEffect* effect : Effects())
    if (auto* fx = dynamic_cast<TKRTBSpriteFX*>(effect)) LendLibrary(*fx, library);
}

void TKRTSpriteFXManager::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component && component == materialLibrary_) {
    materialLibrary_ = nullptr;
    // The sprites' materials must not keep pointing into the library.
    for (TXPFXEffect* effect : Effects())
      if (auto* fx = dynamic_cast<TKRTBSpriteFX*>(effect)) LendLibrary(*fx, nullptr);
  }
  TXPFXManager::Notification(component, operation);
}

void TKRTSpriteFXManager::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTSpriteFXManager*>(source)) {
    SetCadencer(other->Cadencer());
    SetRenderer(other->Renderer());
    ManagerName = other->ManagerName;
    SetMaterialLibrary(other->materialLibrary_);
    OnEndTimeReached = other->OnEndTimeReached;
    Sorting = other->Sorting;
    return;
  }
  TXPFXManager::Assign(source);
}

bool TKRTSpriteFXManager::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!node) return false;
  Sorting = EnumFromName(node->ReadString("Sorting", std::string(EnumToName(Sorting))), Sorting);
  return true;
}

bool TKRTSpriteFXManager::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!node) return false;
  node->WriteString("Sorting", EnumToName(Sorting));
  return true;
}

void TKRTSpriteFXManager::EffectAdded(TXPFXEffect* effect) {
  auto* fx = dynamic_cast<TKRTBSpriteFX*>(effect);
  if (!fx) return;
  LendLibrary(*fx, materialLibrary_);
  fx->Sprite().OnEndTimeReached = &SpriteEndTimeReached;
}

void TKRTSpriteFXManager::SpriteEndTimeReached(TObject* sender) {
  auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBSpriteFX>(sender);
  if (!fx) return;
  if (auto* manager = dynamic_cast<TKRTSpriteFXManager*>(fx->Manager()); manager && manager->OnEndTimeReached)
    manager->OnEndTimeReached(sender);
  if (fx->FreePending()) return;
  TKRTSprite& sprite = fx->Sprite();
  if (fx->OnEndTimeHide) sprite.SetVisible(false);
  if (fx->OnEndTimeDisable) sprite.Enabled = false;
  if (fx->OnEndTimeFree)
    fx->FreeEffect();
  else if (fx->OnEndTimeFreeOwner)
    fx->QueueOwnerDestroy();
}

// ---------------------------------------------------------------------------
// Effect

TKRTBSpriteFX::TKRTBSpriteFX(TKRTCollection* collection)
    : TKRTSpriteFXCommon(collection), sprite_(std::make_unique<TKRTSprite>()) {
  sprite_->SpaceLink = static_cast<TObject*>(this);
}

TKRTBSpriteFX::~TKRTBSpriteFX() {
  SetManager(nullptr);
  sprite_.reset();
}

void TKRTBSpriteFX::CopySettings(const TKRTBSpriteFX& s) {
  sprite_->CopySettings(*s.sprite_);
  OnEndTimeFree = s.OnEndTimeFree, OnEndTimeHide = s.OnEndTimeHide, OnEndTimeDisable = s.OnEndTimeDisable;
  OnEndTimeFreeOwner = s.OnEndTimeFreeOwner;
  OnEndTimeState = s.OnEndTimeState;
  Unscale = s.Unscale, Unrotate = s.Unrotate, Unposition = s.Unposition, UseTLF = s.UseTLF, UseAnim = s.UseAnim;
  AnimIgnoreBlend = s.AnimIgnoreBlend;
  AnimNameOnly = s.AnimNameOnly;
  AnimIndOnly = s.AnimIndOnly, AnimStartFrame = s.AnimStartFrame, AnimEndFrame = s.AnimEndFrame;
  AnimFadeTime = s.AnimFadeTime;
}

void TKRTBSpriteFX::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTBSpriteFX*>(source)) {
    SetManager(other->Manager());
    CopySettings(*other);
  }
  TXPFXEffect::Assign(source);
}

void TKRTBSpriteFX::ProgressFrame(const TKRTProgressTimes& times) { StepSprite(*sprite_, times); }

void TKRTBSpriteFX::RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  (void)buffer;
  if (FreePending() || !sprite_->Visible() || !OwnerIsVisible()) return;
  sprite_->AlphaBlend = std::clamp(GetOwnerAlpha(), 0.0f, 1.0f);
  sprite_->RenderContent(ctx, true, false);
  sprite_->AlphaBlend = 1;
}

// ---------------------------------------------------------------------------
// Settings by name

namespace {

using FX = TKRTBSpriteFX;

template <class V>
struct TKey {
  const char* name;
  V (*get)(FX&);
  void (*set)(FX&, V);
};

template <class V, size_t N>
const TKey<V>* FindKey(const TKey<V> (&keys)[N], std::string_view name) {
  for (const auto& key : keys)
    if (SameText(key.name, name)) return &key;
  return nullptr;
}

template <class V, size_t N>
void SetNamed(FX& fx, const TKey<V> (&keys)[N], std::string_view name, V value) {
  if (const auto* key = FindKey(keys, name); key && key->set) key->set(fx, value);
}

template <class V, size_t N>
V GetNamed(const FX& fx, const TKey<V> (&keys)[N], std::string_view name) {
  const auto* key = FindKey(keys, name);
  return key && key->get ? key->get(const_cast<FX&>(fx)) : V{};
}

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
#define SPRITE_SETTER_FIELD(V, N)                                                           \
  {                                                                                         \
#N, [](FX & e) -> V { return e.Sprite().N; }, [](FX & e, V v) { e.Sprite().Set##N(v); } \
  }

const TKey<bool> kBoolKeys[] = {
    SPRITE_SETTER(bool, NoZWrite),
    SPRITE_SETTER(bool, NoZTest),
    SPRITE_SETTER(bool, MirrorU),
    SPRITE_SETTER(bool, MirrorV),
    SPRITE_FIELD(bool, UseLifeColor),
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
    {"Visible", [](FX& e) { return e.Sprite().Visible(); }, [](FX& e, bool v) { e.Sprite().SetVisible(v); }},
    EFFECT_FIELD(bool, OnEndTimeFree),
    EFFECT_FIELD(bool, OnEndTimeHide),
    EFFECT_FIELD(bool, OnEndTimeDisable),
    EFFECT_FIELD(bool, OnEndTimeFreeOwner),
    EFFECT_FIELD(bool, Unscale),
    EFFECT_FIELD(bool, Unrotate),
    EFFECT_FIELD(bool, Unposition),
    EFFECT_FIELD(bool, UseTLF),
    EFFECT_FIELD(bool, UseAnim),
    EFFECT_FIELD(bool, AnimIgnoreBlend),
};

const TKey<int32_t> kIntKeys[] = {
    EFFECT_FIELD(int32_t, AnimIndOnly),
    EFFECT_FIELD(int32_t, AnimStartFrame),
    EFFECT_FIELD(int32_t, AnimEndFrame),
};

const TKey<float> kFloatKeys[] = {
    {"SquareSize", nullptr, [](FX& e, float v) { e.Sprite().SetSquareSize(v); }},
    SPRITE_SETTER(float, Width),
    SPRITE_SETTER(float, Height),
    SPRITE_SETTER_FIELD(float, Rotation),
    SPRITE_SETTER_FIELD(float, AlphaChannel),
    SPRITE_FIELD(float, StartTime),
    SPRITE_FIELD(float, StartPower),
    SPRITE_FIELD(float, LifeTime),
    SPRITE_FIELD(float, EndTime),
    SPRITE_FIELD(float, EndPower),
    SPRITE_FIELD(float, BirthTime),
    SPRITE_FIELD(float, CurrTime),
    SPRITE_FIELD(float, Turn),
    SPRITE_FIELD(float, StartScale),
    SPRITE_FIELD(float, StartRotation),
    SPRITE_FIELD(float, EndScale),
    SPRITE_FIELD(float, EndRotation),
    SPRITE_FIELD(float, SleepTime),
    SPRITE_FIELD(float, TurnTime),
    SPRITE_FIELD(float, TurnDelta),
    SPRITE_FIELD(float, ScrollTime),
    SPRITE_FIELD(float, ScrollDelta),
    SPRITE_FIELD(float, AlphaStartFactor),
    SPRITE_FIELD(float, AlphaEndFactor),
    SPRITE_FIELD(float, AlphaTime),
    SPRITE_FIELD(float, AlphaDelta),
    SPRITE_FIELD(float, AlphaPower),
    {"CurrTimeScale", [](FX& e) { return e.Sprite().GetCurrTimeScale(); },
     [](FX& e, float v) { e.Sprite().StartScale = e.Sprite().EndScale = v; }},
    {"CurrTimeRotation", [](FX& e) { return e.Sprite().GetCurrTimeRotation(); },
     [](FX& e, float v) { e.Sprite().StartRotation = e.Sprite().EndRotation = v; }},
    EFFECT_FIELD(float, AnimFadeTime),
};

const TKey<std::string> kStringKeys[] = {
    {"LibMaterialName", [](FX& e) { return e.Sprite().Material().LibMaterialName(); },
     [](FX& e, std::string v) { e.Sprite().Material().SetLibMaterialName(v); }},
    EFFECT_FIELD(std::string, OnEndTimeState),
    EFFECT_FIELD(std::string, AnimNameOnly),
};

const TKey<TVector4f> kColorKeys[] = {
    SPRITE_FIELD(TVector4f, StartColor),
    SPRITE_FIELD(TVector4f, LifeColor),
    SPRITE_FIELD(TVector4f, EndColor),
    {"CurrTimeColor", [](FX& e) { return e.Sprite().GetCurrTimeColor(); },
     [](FX& e, TVector4f v) { e.Sprite().StartColor = e.Sprite().LifeColor = e.Sprite().EndColor = v; }},
};

const TKey<TVec3f> kVectorKeys[] = {
    {"Position", [](FX& e) { return e.Sprite().Position().GetAsAffine(); },
     [](FX& e, TVec3f v) { e.Sprite().Position().SetPoint(v.x, v.y, v.z); }},
    {"Scale", [](FX& e) { return e.Sprite().Scale().GetAsAffine(); },
     [](FX& e, TVec3f v) { e.Sprite().Scale().SetVector(v.x, v.y, v.z); }},
    {"Direction", [](FX& e) { return e.Sprite().Direction().GetAsAffine(); },
     [](FX& e, TVec3f v) { e.Sprite().Direction().SetVector(v.x, v.y, v.z); }},
    {"Up", [](FX& e) { return e.Sprite().Up().GetAsAffine(); },
     [](FX& e, TVec3f v) { e.Sprite().Up().SetVector(v.x, v.y, v.z); }},
    SPRITE_FIELD(TVec3f, StartPosition),
    SPRITE_FIELD(TVec3f, EndPosition),
    SPRITE_FIELD(TVec3f, TexScale),
    SPRITE_FIELD(TVec3f, TexScroll),
    SPRITE_FIELD(TVec3f, TexOffset),
    {"CurrTimePosition", [](FX& e) { return e.Sprite().GetCurrTimePosition(); },
     [](FX& e, TVec3f v) {
       TKRTSprite& s = e.Sprite();
       s.StartPosition = v;
       s.Position().SetPoint(v.x, v.y, v.z);
       s.EndPosition = v;
     }},
};

#undef SPRITE_FIELD
#undef EFFECT_FIELD
#undef SPRITE_SETTER
#undef SPRITE_SETTER_FIELD

}  // namespace

void FX::SetBoolProperty(std::string_view name, bool value) { SetNamed(*this, kBoolKeys, name, value); }
bool FX::GetBoolProperty(std::string_view name) const { return GetNamed(*this, kBoolKeys, name); }
void FX::SetIntProperty(std::string_view name, int32_t value) { SetNamed(*this, kIntKeys, name, value); }
int32_t FX::GetIntProperty(std::string_view name) const { return GetNamed(*this, kIntKeys, name); }
void FX::SetFloatProperty(std::string_view name, float value) { SetNamed(*this, kFloatKeys, name, value); }
float FX::GetFloatProperty(std::string_view name) const { return GetNamed(*this, kFloatKeys, name); }
void FX::SetStringProperty(std::string_view name, const std::string& value) {
  SetNamed(*this, kStringKeys, name, value);
}
void FX::GetStringProperty(std::string_view name, std::string& text) const {
  text = GetNamed(*this, kStringKeys, name);
}
void FX::SetColorProperty(std::string_view name, float red, float green, float blue, float alpha) {
  SetNamed(*this, kColorKeys, name, TVector4f{red, green, blue, alpha});
}
void FX::GetColorProperty(std::string_view name, float& red, float& green, float& blue, float& alpha) const {
  const TVector4f c = GetNamed(*this, kColorKeys, name);
  red = c.x, green = c.y, blue = c.z, alpha = c.w;
}
void FX::SetVectorProperty(std::string_view name, float x, float y, float z) {
  SetNamed(*this, kVectorKeys, name, TVec3f{x, y, z});
}
void FX::GetVectorProperty(std::string_view name, float& x, float& y, float& z) const {
  const TVec3f v = GetNamed(*this, kVectorKeys, name);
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
  TKRTSprite& s = *sprite_;
  s.SetWidth(node->ReadSingle("Width", s.Width()));
  s.SetHeight(node->ReadSingle("Height", s.Height()));
  s.SetRotation(node->ReadSingle("Rotation", s.Rotation));
  s.SetAlphaChannel(node->ReadSingle("AlphaChannel", s.AlphaChannel));
  s.SetNoZWrite(node->ReadBoolean("NoZWrite", s.NoZWrite()));
  s.SetNoZTest(node->ReadBoolean("NoZTest", s.NoZTest()));
  s.SetMirrorU(node->ReadBoolean("MirrorU", s.MirrorU()));
  s.SetMirrorV(node->ReadBoolean("MirrorV", s.MirrorV()));
  node->ReadVector("StartColor", s.StartColor, s.StartColor, 4);
  node->ReadVector("LifeColor", s.LifeColor, s.LifeColor, 4);
  node->ReadVector("EndColor", s.EndColor, s.EndColor, 4);
  s.UseLifeColor = node->ReadBoolean("UseLifeColor", s.UseLifeColor);
  s.Material().SetLibMaterialName(node->ReadString("LibMaterialName", s.Material().LibMaterialName()));
  s.StartTime = node->ReadSingle("StartTime", s.StartTime);
  s.StartPower = node->ReadSingle("StartPower", s.StartPower);
  s.LifeTime = node->ReadSingle("LifeTime", s.LifeTime);
  s.EndTime = node->ReadSingle("EndTime", s.EndTime);
  s.EndPower = node->ReadSingle("EndPower", s.EndPower);
  s.BirthTime = node->ReadSingle("BirthTime", s.BirthTime);
  s.CurrTime = node->ReadSingle("CurrTime", s.CurrTime);
  OnEndTimeState = node->ReadString("OnEndTimeState", OnEndTimeState);
  OnEndTimeFree = node->ReadBoolean("OnEndTimeFree", OnEndTimeFree);
  OnEndTimeHide = node->ReadBoolean("OnEndTimeHide", OnEndTimeHide);
  OnEndTimeDisable = node->ReadBoolean("OnEndTimeDisable", OnEndTimeDisable);
  OnEndTimeFreeOwner = node->ReadBoolean("OnEndTimeFreeOwner", OnEndTimeFreeOwner);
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
  s.TimeLoop = node->ReadBoolean("TimeLoop", s.TimeLoop);
  s.TimeLoopBackward = node->ReadBoolean("TimeLoopBackward", s.TimeLoopBackward);
  s.TimeBounceBackward = node->ReadBoolean("TimeBounceBackward", s.TimeBounceBackward);
  ReadCoordinates(*node, "Position", s.Position(), true);
  ReadCoordinates(*node, "Scale", s.Scale(), false);
  ReadCoordinates(*node, "Direction", s.Direction(), false);
  ReadCoordinates(*node, "Up", s.Up(), false);
  s.SetVisible(node->ReadBoolean("Visible", s.Visible()));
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
  s.TexScale = ReadPoint(*node, "TexScale", s.TexScale);
  s.TexScroll = ReadPoint(*node, "TexScroll", s.TexScroll);
  s.TexOffset = ReadPoint(*node, "TexOffset", s.TexOffset);
  s.TurnTime = node->ReadSingle("TurnTime", s.TurnTime);
  s.TurnDelta = node->ReadSingle("TurnDelta", s.TurnDelta);
  s.ScrollTime = node->ReadSingle("ScrollTime", s.ScrollTime);
  s.ScrollDelta = node->ReadSingle("ScrollDelta", s.ScrollDelta);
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
  const TKRTSprite& s = *sprite_;
  node->WriteSingle("Width", s.Width());
  node->WriteSingle("Height", s.Height());
  node->WriteSingle("Rotation", s.Rotation);
  node->WriteSingle("AlphaChannel", s.AlphaChannel);
  node->WriteBoolean("NoZWrite", s.NoZWrite());
  node->WriteBoolean("NoZTest", s.NoZTest());
  node->WriteBoolean("MirrorU", s.MirrorU());
  node->WriteBoolean("MirrorV", s.MirrorV());
  node->WriteVector("StartColor", s.StartColor, 4);
  node->WriteVector("LifeColor", s.LifeColor, 4);
  node->WriteVector("EndColor", s.EndColor, 4);
  node->WriteBoolean("UseLifeColor", s.UseLifeColor);
  node->WriteString("LibMaterialName", s.Material().LibMaterialName());
  node->WriteSingle("StartTime", s.StartTime);
  node->WriteSingle("StartPower", s.StartPower);
  node->WriteSingle("LifeTime", s.LifeTime);
  node->WriteSingle("EndTime", s.EndTime);
  node->WriteSingle("EndPower", s.EndPower);
  node->WriteSingle("BirthTime", s.BirthTime);
  node->WriteSingle("CurrTime", s.CurrTime);
  node->WriteString("OnEndTimeState", OnEndTimeState);
  node->WriteBoolean("OnEndTimeFree", OnEndTimeFree);
  node->WriteBoolean("OnEndTimeHide", OnEndTimeHide);
  node->WriteBoolean("OnEndTimeDisable", OnEndTimeDisable);
  node->WriteBoolean("OnEndTimeFreeOwner", OnEndTimeFreeOwner);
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
  node->WriteBoolean("TimeLoop", s.TimeLoop);
  node->WriteBoolean("TimeLoopBackward", s.TimeLoopBackward);
  node->WriteBoolean("TimeBounceBackward", s.TimeBounceBackward);
  node->WriteAffineVector("Position", s.Position().GetAsAffine());
  node->WriteAffineVector("Scale", s.Scale().GetAsAffine());
  node->WriteAffineVector("Direction", s.Direction().GetAsAffine());
  node->WriteAffineVector("Up", s.Up().GetAsAffine());
  node->WriteBoolean("Visible", s.Visible());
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
  node->WriteAffineVector("TexScale", s.TexScale);
  node->WriteAffineVector("TexScroll", s.TexScroll);
  node->WriteAffineVector("TexOffset", s.TexOffset);
  node->WriteSingle("TurnTime", s.TurnTime);
  node->WriteSingle("TurnDelta", s.TurnDelta);
  node->WriteSingle("ScrollTime", s.ScrollTime);
  node->WriteSingle("ScrollDelta", s.ScrollDelta);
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
  const TKRTSprite& s = *sprite_;
  for (float f : {s.Width(), s.Height(), s.Rotation, s.AlphaChannel}) w.WriteFloatValue(f);
  for (bool b : {s.NoZWrite(), s.NoZTest(), s.MirrorU(), s.MirrorV()}) w.WriteBoolValue(b);
  WriteColorValue(w, s.StartColor);
  WriteColorValue(w, s.LifeColor);
  WriteColorValue(w, s.EndColor);
  w.WriteBoolValue(s.UseLifeColor);
  w.WriteStrValue(s.Material().LibMaterialName());
  for (float f : {s.StartTime, s.StartPower, s.LifeTime, s.EndTime, s.EndPower, s.BirthTime, s.CurrTime})
    w.WriteFloatValue(f);
  w.WriteStrValue(OnEndTimeState);
  for (bool b : {OnEndTimeFree, OnEndTimeHide, OnEndTimeDisable, OnEndTimeFreeOwner, Unscale, Unrotate, Unposition,
                 UseTLF, UseAnim, AnimIgnoreBlend})
    w.WriteBoolValue(b);
  w.WriteStrValue(AnimNameOnly);
  w.WriteIntValue(AnimIndOnly);
  w.WriteIntValue(AnimStartFrame);
  w.WriteIntValue(AnimEndFrame);
  w.WriteFloatValue(AnimFadeTime);
  for (bool b : {s.TimeLoop, s.TimeLoopBackward, s.TimeBounceBackward}) w.WriteBoolValue(b);
  s.Position().WriteData(w);
  s.Scale().WriteData(w);
  s.Direction().WriteData(w);
  s.Up().WriteData(w);
  w.WriteBoolValue(s.Visible());
  w.WriteFloatValue(s.Turn);
  w.WriteBoolValue(s.LerpScale);
  w.WriteBoolValue(s.LerpRotation);
  for (float f : {s.StartScale, s.StartRotation, s.EndScale, s.EndRotation, s.SleepTime}) w.WriteFloatValue(f);
  WriteRaw3(w, s.StartPosition);
  WriteRaw3(w, s.EndPosition);
  w.WriteBoolValue(s.LerpPosition);
  w.WriteBoolValue(s.LerpAround);
  WriteRaw3(w, s.TexScale);
  WriteRaw3(w, s.TexScroll);
  WriteRaw3(w, s.TexOffset);
  for (float f : {s.TurnTime, s.TurnDelta, s.ScrollTime, s.ScrollDelta, s.AlphaStartFactor, s.AlphaEndFactor,
                  s.AlphaTime, s.AlphaDelta, s.AlphaPower})
    w.WriteFloatValue(f);
  for (bool b : {s.AlphaReset, s.AlphaDisabled, s.AlphaInvisible, s.Enabled}) w.WriteBoolValue(b);
}

void FX::LoadItemData(TVirtualReader& r) {
  TXPFXEffect::LoadItemData(r);
  TKRTSprite& s = *sprite_;
  s.SetWidth(ReadSingle(r));
  s.SetHeight(ReadSingle(r));
  s.SetRotation(ReadSingle(r));
  s.SetAlphaChannel(ReadSingle(r));
  s.SetNoZWrite(r.ReadBoolValue());
  s.SetNoZTest(r.ReadBoolValue());
  s.SetMirrorU(r.ReadBoolValue());
  s.SetMirrorV(r.ReadBoolValue());
  s.StartColor = ReadColorValue(r);
  s.LifeColor = ReadColorValue(r);
  s.EndColor = ReadColorValue(r);
  s.UseLifeColor = r.ReadBoolValue();
  s.Material().SetLibMaterialName(r.ReadStrValue());
  for (float* f : {&s.StartTime, &s.StartPower, &s.LifeTime, &s.EndTime, &s.EndPower}) *f = ReadSingle(r);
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
  for (bool* b : {&OnEndTimeFree, &OnEndTimeHide, &OnEndTimeDisable, &OnEndTimeFreeOwner, &Unscale, &Unrotate,
                  &Unposition, &UseTLF, &UseAnim, &AnimIgnoreBlend})
    *b = r.ReadBoolValue();
  AnimNameOnly = r.ReadStrValue();
  AnimIndOnly = r.ReadIntValue();
  AnimStartFrame = r.ReadIntValue();
  AnimEndFrame = r.ReadIntValue();
  AnimFadeTime = ReadSingle(r);
  for (bool* b : {&s.TimeLoop, &s.TimeLoopBackward, &s.TimeBounceBackward}) *b = r.ReadBoolValue();
  s.Position().ReadData(r);
  s.Scale().ReadData(r);
  s.Direction().ReadData(r);
  s.Up().ReadData(r);
  s.SetVisible(r.ReadBoolValue());
  s.Turn = ReadSingle(r);
  s.LerpScale = r.ReadBoolValue();
  s.LerpRotation = r.ReadBoolValue();
  for (float* f : {&s.StartScale, &s.StartRotation, &s.EndScale, &s.EndRotation, &s.SleepTime}) *f = ReadSingle(r);
  s.StartPosition = ReadRaw3(r);
  s.EndPosition = ReadRaw3(r);
  s.LerpPosition = r.ReadBoolValue();
  s.LerpAround = r.ReadBoolValue();
  s.TexScale = ReadRaw3(r);
  s.TexScroll = ReadRaw3(r);
  s.TexOffset = ReadRaw3(r);
  for (float* f : {&s.TurnTime, &s.TurnDelta, &s.ScrollTime, &s.ScrollDelta, &s.AlphaStartFactor, &s.AlphaEndFactor,
                   &s.AlphaTime, &s.AlphaDelta, &s.AlphaPower})
    *f = ReadSingle(r);
  for (bool* b : {&s.AlphaReset, &s.AlphaDisabled, &s.AlphaInvisible, &s.Enabled}) *b = r.ReadBoolValue();
}

}  // namespace engine
