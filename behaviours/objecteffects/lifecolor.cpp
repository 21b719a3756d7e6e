#include "behaviours/objecteffects/lifecolor.h"

#include <algorithm>
#include <cmath>

#include "base/classes/indexednames.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "behaviours/core/behaviourlinks.h"
#include "behaviours/objecteffects/effectshared.h"
#include "core/exception.h"
#include "objects/gameobject.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXLifeColor

namespace {

// The fewest bytes a stage record takes: 76 raw bytes, four Float values
// (tag and 10 bytes each) and a one-byte Integer (tag and byte).
constexpr int64_t kMinStageBytes = 76 + 4 * 11 + 2;

void WriteVector4(TVirtualWriter& writer, const TVector4f& v) { writer.WriteRaw(&v.x, 16); }
void WriteVector3(TVirtualWriter& writer, const TVec3f& v) { writer.WriteRaw(&v.x, 12); }
void ReadVector4(TVirtualReader& reader, TVector4f& v) { reader.ReadRaw(&v.x, 16); }
void ReadVector3(TVirtualReader& reader, TVec3f& v) { reader.ReadRaw(&v.x, 12); }

TVector4f Lerp(const TVector4f& a, const TVector4f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
TVec3f Lerp(const TVec3f& a, const TVec3f& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// x minus its truncation toward zero: the result keeps the sign of x.
float Fraction(float x) { return x - std::trunc(x); }

}  // namespace

void TXLifeColor::Write(TVirtualWriter& writer) const {
  WriteVector4(writer, Look.Ambient);
  WriteVector4(writer, Look.Diffuse);
  WriteVector4(writer, Look.Emission);
  WriteVector4(writer, Look.Specular);
  writer.WriteFloatValue(Look.Alpha);
  writer.WriteIntValue(Look.Shininess);
  WriteVector3(writer, Look.TexOffset);
  WriteVector3(writer, Look.TexScale);
  WriteVector4(writer, Look.Color);
  writer.WriteFloatValue(Time);
  writer.WriteFloatValue(Power);
  writer.WriteFloatValue(Sleep);
}

void TXLifeColor::Read(TVirtualReader& reader) {
  ReadVector4(reader, Look.Ambient);
  ReadVector4(reader, Look.Diffuse);
  ReadVector4(reader, Look.Emission);
  ReadVector4(reader, Look.Specular);
  Look.Alpha = float(reader.ReadFloatValue());
  Look.Shininess = reader.ReadIntValue();
  ReadVector3(reader, Look.TexOffset);
  ReadVector3(reader, Look.TexScale);
  ReadVector4(reader, Look.Color);
  Time = float(reader.ReadFloatValue());
  Power = float(reader.ReadFloatValue());
  Sleep = float(reader.ReadFloatValue());
}

void TXLifeColor::WriteTo(TKRTParserStruct& node) const {
  node.WriteVector("Ambient", Look.Ambient);
  node.WriteVector("Diffuse", Look.Diffuse);
  node.WriteVector("Emission", Look.Emission);
  node.WriteVector("Specular", Look.Specular);
  node.WriteSingle("AlphaChannel", Look.Alpha);
  node.WriteInteger("Shininess", Look.Shininess);
  node.WriteAffineVector("TexOffset", Look.TexOffset);
  node.WriteAffineVector("TexScale", Look.TexScale);
  node.WriteVector("Color", Look.Color);
  node.WriteSingle("Time", Time);
  node.WriteSingle("Power", Power);
  node.WriteSingle("Sleep", Sleep);
}

void TXLifeColor::ReadFrom(const TKRTParserStruct& node) {
  // A missing node keeps the value (the reader's default is the value).
  node.ReadVector("Ambient", Look.Ambient, Look.Ambient);
  node.ReadVector("Diffuse", Look.Diffuse, Look.Diffuse);
  node.ReadVector("Emission", Look.Emission, Look.Emission);
  node.ReadVector("Specular", Look.Specular, Look.Specular);
  Look.Alpha = node.ReadSingle("AlphaChannel", Look.Alpha);
  Look.Shininess = node.ReadInteger("Shininess", Look.Shininess);
  node.ReadAffineVector("TexOffset", Look.TexOffset, Look.TexOffset);
  node.ReadAffineVector("TexScale", Look.TexScale, Look.TexScale);
  node.ReadVector("Color", Look.Color, Look.Color);
  Time = node.ReadSingle("Time", Time);
  Power = node.ReadSingle("Power", Power);
  Sleep = node.ReadSingle("Sleep", Sleep);
}

// ---------------------------------------------------------------------------
// TXLifeColorEffect: stages

TXLifeColorEffect::~TXLifeColorEffect() {
  *alive_ = false;
  stages_.clear();
  RestoreOwnerState();
}

void TXLifeColorEffect::SetUseOwnerAlpha(bool value) {
  if (useOwnerAlpha_ && !value) SetOwnerAlpha(1);
  useOwnerAlpha_ = value;
}

TXLifeColor* TXLifeColorEffect::GetStage(int32_t index) const {
  return index >= 0 && index < Count() ? stages_[size_t(index)].get() : nullptr;
}

TXLifeColor* TXLifeColorEffect::AddStage() {
  stages_.push_back(std::make_unique<TXLifeColor>());
  return stages_.back().get();
}

void TXLifeColorEffect::DeleteStage(int32_t index) {
  if (index >= 0 && index < Count()) stages_.erase(stages_.begin() + index);
}

TXLifeColor* TXLifeColorEffect::CurrentStage() const {
  if (stages_.empty()) return nullptr;
  return stages_[size_t(std::clamp(CurrIndex, 0, Count() - 1))].get();
}

int32_t TXLifeColorEffect::NextIndex() const {
  if (stages_.empty()) return -1;
  if (Count() == 1) return 0;
  return std::clamp(BounceBackward ? CurrIndex - 1 : CurrIndex + 1, 0, Count() - 1);
}

float TXLifeColorEffect::CurrentAlpha() const {
  const TXLifeColor* current = CurrentStage();
  const TXLifeColor* next = NextStage();
  if (!current) return 1;
  if (!next) return current->Look.Alpha;
  return current->Look.Alpha + (next->Look.Alpha - current->Look.Alpha) * DeltaTime;
}

void TXLifeColorEffect::AddRemovalListener(TRemovalListener callback, void* data) {
  listeners_.emplace_back(callback, data);
}

void TXLifeColorEffect::RemoveRemovalListener(TRemovalListener callback, void* data) {
  auto it = std::find(listeners_.begin(), listeners_.end(), std::make_pair(callback, data));
  if (it != listeners_.end()) listeners_.erase(it);
}

void TXLifeColorEffect::RestoreOwnerState() {
  if (useOwnerAlpha_) SetOwnerAlpha(1);
  while (!listeners_.empty()) {
    const auto [callback, data] = listeners_.back();
    listeners_.pop_back();
    if (callback) callback(data, this);
  }
}

// ---------------------------------------------------------------------------
// Item shape

void TXLifeColorEffect::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXLifeColorEffect*>(source); other && other != this) {
    DeltaTime = other->DeltaTime;
    DeltaSleep = other->DeltaSleep;
    stages_.clear();
    for (const auto& stage : other->stages_) stages_.push_back(std::make_unique<TXLifeColor>(*stage));
    Options = other->Options;
    ShaderID = other->ShaderID;
    BlendingMode = other->BlendingMode;
    FaceCulling = other->FaceCulling;
    CurrIndex = other->CurrIndex;
    Enable = other->Enable;
    Loop = other->Loop;
    LoopBackward = other->LoopBackward;
    BounceBackward = other->BounceBackward;
    ZWrite = other->ZWrite;
    ZTest = other->ZTest;
    TexScrollOffset = other->TexScrollOffset;
    TexScrollCurrent = other->TexScrollCurrent;
    TexScrollTime = other->TexScrollTime;
    TexScrollDelta = other->TexScrollDelta;
    OnStartReachedState = other->OnStartReachedState;
    OnEndReachedState = other->OnEndReachedState;
    OnChangeReachedState = other->OnChangeReachedState;
    OnEndReachedDisable = other->OnEndReachedDisable;
    OnEndReachedFreeEffect = other->OnEndReachedFreeEffect;
    OnEndReachedFreeOwner = other->OnEndReachedFreeOwner;
    OnEndReachedInvisible = other->OnEndReachedInvisible;
    OnReachedObject = other->OnReachedObject;
    FadeOwner = other->FadeOwner;
    SetUseOwnerAlpha(other->useOwnerAlpha_);
    render_ = other->render_;
  }
  TKRTObjectPrePostEffect::Assign(source);
}

void TXLifeColorEffect::SaveItemData(TVirtualWriter& writer) const {
  TKRTObjectPrePostEffect::SaveItemData(writer);
  writer.WriteIntValue(1);
  writer.WriteFloatValue(DeltaTime);
  writer.WriteFloatValue(DeltaSleep);
  writer.WriteIntValue(Count());
  for (const auto& stage : stages_) stage->Write(writer);
  const uint16_t word = Options.Word();
  const uint8_t flags[3] = {uint8_t(word & 0xFF), uint8_t(word >> 8), Options.Byte()};
  writer.WriteRaw(flags, 3);
  writer.WriteIntValue(ShaderID);
  writer.WriteIntValue(int32_t(BlendingMode));
  writer.WriteIntValue(int32_t(FaceCulling));
  writer.WriteIntValue(CurrIndex);
  for (bool flag : {Enable, Loop, LoopBackward, BounceBackward, ZWrite, ZTest}) writer.WriteBoolValue(flag);
  WriteVector3(writer, TexScrollOffset);
  WriteVector3(writer, TexScrollCurrent);
  writer.WriteFloatValue(TexScrollTime);
  writer.WriteFloatValue(TexScrollDelta);
  writer.WriteStrValue(OnStartReachedState);
  writer.WriteStrValue(OnEndReachedState);
  for (bool flag : {OnEndReachedDisable, OnEndReachedFreeEffect, OnEndReachedFreeOwner, OnEndReachedInvisible})
    writer.WriteBoolValue(flag);
  writer.WriteStrValue(OnChangeReachedState);
  TXGameObjectRecord::OfReached(OnReachedObject.Get()).WriteFields(writer);
  writer.WriteBoolValue(useOwnerAlpha_);
}

void TXLifeColorEffect::LoadItemData(TVirtualReader& reader) {
  TKRTObjectPrePostEffect::LoadItemData(reader);
  const int32_t version = reader.ReadIntValue();
  DeltaTime = float(reader.ReadFloatValue());
  DeltaSleep = float(reader.ReadFloatValue());
  const int32_t count = reader.ReadIntValue();
  if (count < 0 || count > reader.Stream().Remaining() / kMinStageBytes)
    throw EReadError("TXLifeColorEffect: stage count " + std::to_string(count) + " exceeds the record");
  stages_.clear();
  for (int32_t i = 0; i < count; ++i) AddStage()->Read(reader);
  uint8_t flags[3];
  reader.ReadRaw(flags, 3);
  Options.SetStored(uint16_t(flags[0] | (flags[1] << 8)), flags[2]);
  ShaderID = reader.ReadIntValue();
  const int32_t blending = reader.ReadIntValue(), culling = reader.ReadIntValue();
  BlendingMode = blending >= 0 && blending <= int32_t(bmModulate) ? TBlendingMode(blending) : bmTransparency;
  FaceCulling = culling >= 0 && culling <= int32_t(fcNoCull) ? TFaceCulling(culling) : fcCull;
  CurrIndex = reader.ReadIntValue();
  for (bool* flag : {&Enable, &Loop, &LoopBackward, &BounceBackward, &ZWrite, &ZTest}) *flag = reader.ReadBoolValue();
  ReadVector3(reader, TexScrollOffset);
  ReadVector3(reader, TexScrollCurrent);
  TexScrollTime = float(reader.ReadFloatValue());
  TexScrollDelta = float(reader.ReadFloatValue());
  OnStartReachedState = reader.ReadStrValue();
  OnEndReachedState = reader.ReadStrValue();
  for (bool* flag : {&OnEndReachedDisable, &OnEndReachedFreeEffect, &OnEndReachedFreeOwner, &OnEndReachedInvisible})
    *flag = reader.ReadBoolValue();
  OnChangeReachedState = reader.ReadStrValue();
  TXGameObjectRecord record;
  record.ReadFields(reader);
  OnReachedObject.Set(record.ResolveFrom(OwnerGameObject(*this)));
  if (version > 0) SetUseOwnerAlpha(reader.ReadBoolValue());
  FadeOwner = nullptr;
}

bool TXLifeColorEffect::LoadFromParserStruct(const TKRTParserStruct* node) {
  // The base's "Deferred" is read below, after "RenderDeferred".
  if (!TKRTBaseBehaviour::LoadFromParserStruct(node)) return false;
  DeltaTime = node->ReadSingle("DeltaTime", DeltaTime);
  DeltaSleep = node->ReadSingle("DeltaSleep", DeltaSleep);
  if (const TKRTParserStruct* list = node->FindPath("LifeColors")) {
    stages_.clear();
    for (int i = 0; i < list->ChildCount(); ++i) AddStage()->ReadFrom(*list->GetChild(i));
  }
  for (const TXOverrideOptionKey& key : OverrideOptionKeys)
    Options.Set(key.Option, node->ReadBoolean(key.Name, Options.Has(key.Option)));
  CurrIndex = node->ReadInteger("CurrIndex", CurrIndex);
  Enable = node->ReadBoolean("Enable", Enable);
  Loop = node->ReadBoolean("Loop", Loop);
  LoopBackward = node->ReadBoolean("LoopBackward", LoopBackward);
  BounceBackward = node->ReadBoolean("BounceBackward", BounceBackward);
  ZWrite = node->ReadBoolean("ZWrite", ZWrite);
  ZTest = node->ReadBoolean("ZTest", ZTest);
  node->ReadAffineVector("TexScrollOffset", TexScrollOffset, TexScrollOffset);
  node->ReadAffineVector("TexScrollCurrent", TexScrollCurrent, TexScrollCurrent);
  TexScrollTime = node->ReadSingle("TexScrollTime", TexScrollTime);
  TexScrollDelta = node->ReadSingle("TexScrollDelta", TexScrollDelta);
  OnStartReachedState = node->ReadString("OnStartReachedState", OnStartReachedState);
  OnEndReachedState = node->ReadString("OnEndReachedState", OnEndReachedState);
  OnEndReachedDisable = node->ReadBoolean("OnEndReachedDisable", OnEndReachedDisable);
  OnEndReachedFreeEffect = node->ReadBoolean("OnEndReachedFreeEffect", OnEndReachedFreeEffect);
  OnEndReachedFreeOwner = node->ReadBoolean("OnEndReachedFreeOwner", OnEndReachedFreeOwner);
  OnEndReachedInvisible = node->ReadBoolean("OnEndReachedInvisible", OnEndReachedInvisible);
  OnChangeReachedState = node->ReadString("OnChangeReachedState", OnChangeReachedState);
  TXGameObjectRecord record;
  record.ReadFrom(*node, TXGameObjectRecord::kReachedKeys);
  OnReachedObject.Set(record.ResolveFrom(OwnerGameObject(*this)));
  ShaderID = node->ReadInteger("ShaderID", ShaderID);
  BlendingMode = EnumFromName(node->ReadString("BlendingMode", std::string(EnumToName(BlendingMode))), BlendingMode);
  FaceCulling = EnumFromName(node->ReadString("FaceCulling", std::string(EnumToName(FaceCulling))), FaceCulling);
  ReadDeferredKeys(*this, *node);
  SetUseOwnerAlpha(node->ReadBoolean("UseOwnerAlpha", useOwnerAlpha_));
  FadeOwner = nullptr;
  return true;
}

bool TXLifeColorEffect::SaveToParserStruct(TKRTParserStruct* node) const {
  // "Deferred" goes near the end, not after the name.
  if (!TKRTBaseBehaviour::SaveToParserStruct(node)) return false;
  node->WriteSingle("DeltaTime", DeltaTime);
  node->WriteSingle("DeltaSleep", DeltaSleep);
  TKRTParserStruct* list = node->ForcePath("LifeColors");
  for (const auto& stage : stages_) stage->WriteTo(*list->ForcePath("*"));
  for (const TXOverrideOptionKey& key : OverrideOptionKeys) node->WriteBoolean(key.Name, Options.Has(key.Option));
  node->WriteInteger("CurrIndex", CurrIndex);
  node->WriteBoolean("Enable", Enable);
  node->WriteBoolean("Loop", Loop);
  node->WriteBoolean("LoopBackward", LoopBackward);
  node->WriteBoolean("BounceBackward", BounceBackward);
  node->WriteBoolean("ZWrite", ZWrite);
  node->WriteBoolean("ZTest", ZTest);
  node->WriteAffineVector("TexScrollOffset", TexScrollOffset);
  node->WriteAffineVector("TexScrollCurrent", TexScrollCurrent);
  node->WriteSingle("TexScrollTime", TexScrollTime);
  node->WriteSingle("TexScrollDelta", TexScrollDelta);
  node->WriteString("OnStartReachedState", OnStartReachedState);
  node->WriteString("OnEndReachedState", OnEndReachedState);
  node->WriteBoolean("OnEndReachedDisable", OnEndReachedDisable);
  node->WriteBoolean("OnEndReachedFreeEffect", OnEndReachedFreeEffect);
  node->WriteBoolean("OnEndReachedFreeOwner", OnEndReachedFreeOwner);
  node->WriteBoolean("OnEndReachedInvisible", OnEndReachedInvisible);
  node->WriteString("OnChangeReachedState", OnChangeReachedState);
  TXGameObjectRecord::OfReached(OnReachedObject.Get()).WriteTo(*node, TXGameObjectRecord::kReachedKeys);
  node->WriteInteger("ShaderID", ShaderID);
  node->WriteString("BlendingMode", EnumToName(BlendingMode));
  node->WriteString("FaceCulling", EnumToName(FaceCulling));
  node->WriteBoolean("Deferred", Deferred());
  node->WriteBoolean("UseOwnerAlpha", useOwnerAlpha_);
  return true;
}

// ---------------------------------------------------------------------------
// Access by name

namespace {

// A stage key: the field name and the stage it addresses (bare: 0).
struct TStageKey {
  std::string field;
  int32_t index;
  explicit TStageKey(std::string_view name) { index = ParseIndexedName(name, field); }
  bool Is(std::string_view key) const { return SameText(field, key); }
};

}  // namespace

void TXLifeColorEffect::SetBoolProperty(std::string_view name, bool value) {
  if (const TXOverrideOptionKey* key = FindOverrideOption(name)) return Options.Set(key->Option, value);
  if (IsDeferredKey(name)) return SetDeferred(value);
  if (SameText(name, "UseOwnerAlpha")) return SetUseOwnerAlpha(value);
  for (auto [key, flag] : {std::pair{"Enable", &Enable},
                           {"Loop", &Loop},
                           {"LoopBackward", &LoopBackward},
                           {"BounceBackward", &BounceBackward},
                           {"ZWrite", &ZWrite},
                           {"ZTest", &ZTest},
                           {"OnEndReachedDisable", &OnEndReachedDisable},
                           {"OnEndReachedFreeEffect", &OnEndReachedFreeEffect},
                           {"OnEndReachedFreeOwner", &OnEndReachedFreeOwner},
                           {"OnEndReachedInvisible", &OnEndReachedInvisible}})
    if (SameText(name, key)) {
      *flag = value;
      return;
    }
  TKRTObjectPrePostEffect::SetBoolProperty(name, value);
}

bool TXLifeColorEffect::GetBoolProperty(std::string_view name) const {
  if (const TXOverrideOptionKey* key = FindOverrideOption(name)) return Options.Has(key->Option);
  if (IsDeferredKey(name)) return Deferred();
  if (SameText(name, "UseOwnerAlpha")) return useOwnerAlpha_;
  for (auto [key, flag] : {std::pair{"Enable", Enable},
                           {"Loop", Loop},
                           {"LoopBackward", LoopBackward},
                           {"BounceBackward", BounceBackward},
                           {"ZWrite", ZWrite},
                           {"ZTest", ZTest},
                           {"OnEndReachedDisable", OnEndReachedDisable},
                           {"OnEndReachedFreeEffect", OnEndReachedFreeEffect},
                           {"OnEndReachedFreeOwner", OnEndReachedFreeOwner},
                           {"OnEndReachedInvisible", OnEndReachedInvisible}})
    if (SameText(name, key)) return flag;
  return TKRTObjectPrePostEffect::GetBoolProperty(name);
}

void TXLifeColorEffect::SetIntProperty(std::string_view name, int32_t value) {
  if (SameText(name, "Delete")) {
    DeleteStage(value);
  } else if (SameText(name, "ShaderID")) {
    ShaderID = value;
  } else if (SameText(name, "BlendingMode")) {
    if (value >= 0 && value <= int32_t(bmModulate)) BlendingMode = TBlendingMode(value);
  } else if (SameText(name, "FaceCulling")) {
    if (value >= 0 && value <= int32_t(fcNoCull)) FaceCulling = TFaceCulling(value);
  } else if (SameText(name, "CurrIndex")) {
    CurrIndex = value;
  } else if (SameText(name, "OnReachedObject")) {
    // A handle that names no game object leaves none.
    OnReachedObject.Set(CheckScriptHandle<TXGameObject>(value));
  } else if (const TStageKey key(name); key.Is("Shininess")) {
    if (TXLifeColor* stage = GetStage(key.index)) stage->Look.Shininess = value;
  } else {
    TKRTObjectPrePostEffect::SetIntProperty(name, value);
  }
}

int32_t TXLifeColorEffect::GetIntProperty(std::string_view name) const {
  if (SameText(name, "Count")) return Count();
  if (SameText(name, "ShaderID")) return ShaderID;
  if (SameText(name, "BlendingMode")) return int32_t(BlendingMode);
  if (SameText(name, "FaceCulling")) return int32_t(FaceCulling);
  if (SameText(name, "CurrIndex")) return CurrIndex;
  if (SameText(name, "NextIndex")) return NextIndex();
  if (SameText(name, "OnReachedObject")) return OnReachedObject.Get() ? OnReachedObject.Handle() : 0;
  if (const TStageKey key(name); key.Is("Shininess")) {
    const TXLifeColor* stage = GetStage(key.index);
    return stage ? stage->Look.Shininess : 0;
  }
  return TKRTObjectPrePostEffect::GetIntProperty(name);
}

namespace {

// The Single fields of a stage by key; nullptr for another key.
float* StageFloat(TXLifeColor& stage, const TStageKey& key) {
  if (key.Is("AlphaChannel")) return &stage.Look.Alpha;
  if (key.Is("Time")) return &stage.Time;
  if (key.Is("Power")) return &stage.Power;
  if (key.Is("Sleep")) return &stage.Sleep;
  return nullptr;
}
bool IsStageFloat(const TStageKey& key) {
  return key.Is("AlphaChannel") || key.Is("Time") || key.Is("Power") || key.Is("Sleep");
}

TVector4f* StageColor(TXLifeColor& stage, const TStageKey& key) {
  if (key.Is("Ambient")) return &stage.Look.Ambient;
  if (key.Is("Diffuse")) return &stage.Look.Diffuse;
  if (key.Is("Emission")) return &stage.Look.Emission;
  if (key.Is("Specular")) return &stage.Look.Specular;
  if (key.Is("Color")) return &stage.Look.Color;
  return nullptr;
}
bool IsStageColor(const TStageKey& key) {
  return key.Is("Ambient") || key.Is("Diffuse") || key.Is("Emission") || key.Is("Specular") || key.Is("Color");
}

}  // namespace

void TXLifeColorEffect::SetFloatProperty(std::string_view name, float value) {
  for (auto [key, field] : {std::pair{"DeltaTime", &DeltaTime},
                            {"DeltaSleep", &DeltaSleep},
                            {"TexScrollTime", &TexScrollTime},
                            {"TexScrollDelta", &TexScrollDelta}})
    if (SameText(name, key)) {
      *field = value;
      return;
    }
  const TStageKey key(name);
  if (!IsStageFloat(key)) return TKRTObjectPrePostEffect::SetFloatProperty(name, value);
  if (TXLifeColor* stage = GetStage(key.index)) *StageFloat(*stage, key) = value;
}

float TXLifeColorEffect::GetFloatProperty(std::string_view name) const {
  for (auto [key, field] : {std::pair{"DeltaTime", DeltaTime},
                            {"DeltaSleep", DeltaSleep},
                            {"TexScrollTime", TexScrollTime},
                            {"TexScrollDelta", TexScrollDelta}})
    if (SameText(name, key)) return field;
  const TStageKey key(name);
  if (!IsStageFloat(key)) return TKRTObjectPrePostEffect::GetFloatProperty(name);
  TXLifeColor* stage = GetStage(key.index);
  return stage ? *StageFloat(*stage, key) : 0;
}

void TXLifeColorEffect::SetStringProperty(std::string_view name, const std::string& value) {
  if (SameText(name, "Name")) return SetName(value);
  if (SameText(name, "OnStartReachedState")) return void(OnStartReachedState = value);
  if (SameText(name, "OnEndReachedState")) return void(OnEndReachedState = value);
  if (SameText(name, "OnChangeReachedState")) return void(OnChangeReachedState = value);
  if (SameText(name, "Add")) return void(AddStage());
  if (SameText(name, "Clear")) return ClearStages();
  if (const TStageKey key(name); key.Is("Delete")) return DeleteStage(key.index);
  TKRTObjectPrePostEffect::SetStringProperty(name, value);
}

void TXLifeColorEffect::GetStringProperty(std::string_view name, std::string& text) const {
  text.clear();
  if (SameText(name, "Name")) return void(text = Name());
  if (SameText(name, "OnStartReachedState")) return void(text = OnStartReachedState);
  if (SameText(name, "OnEndReachedState")) return void(text = OnEndReachedState);
  if (SameText(name, "OnChangeReachedState")) return void(text = OnChangeReachedState);
  // The commands act through the getter as well (scripts ask for them
  // so); the list is the effect's state, not its identity.
  auto* self = const_cast<TXLifeColorEffect*>(this);
  if (SameText(name, "Add")) return void(self->AddStage());
  if (SameText(name, "Clear")) return self->ClearStages();
  if (const TStageKey key(name); key.Is("Delete")) return self->DeleteStage(key.index);
  TKRTObjectPrePostEffect::GetStringProperty(name, text);
}

void TXLifeColorEffect::SetColorProperty(std::string_view name, float red, float green, float blue, float alpha) {
  const TVector4f color{red, green, blue, alpha};
  if (SameText(name, "CurrColor")) {
    if (TXLifeColor* stage = CurrentStage()) stage->Look.Color = color;
    return;
  }
  if (SameText(name, "NextColor")) {
    if (TXLifeColor* stage = NextStage()) stage->Look.Color = color;
    return;
  }
  const TStageKey key(name);
  if (!IsStageColor(key)) return TKRTObjectPrePostEffect::SetColorProperty(name, red, green, blue, alpha);
  if (TXLifeColor* stage = GetStage(key.index)) *StageColor(*stage, key) = color;
}

void TXLifeColorEffect::GetColorProperty(std::string_view name, float& red, float& green, float& blue,
                                         float& alpha) const {
  const TVector4f* color = nullptr;
  if (SameText(name, "CurrColor")) {
    if (TXLifeColor* stage = CurrentStage()) color = &stage->Look.Color;
  } else if (SameText(name, "NextColor")) {
    if (TXLifeColor* stage = NextStage()) color = &stage->Look.Color;
  } else if (const TStageKey key(name); IsStageColor(key)) {
    if (TXLifeColor* stage = GetStage(key.index)) color = StageColor(*stage, key);
  } else {
    return TKRTObjectPrePostEffect::GetColorProperty(name, red, green, blue, alpha);
  }
  const TVector4f value = color ? *color : TVector4f{0, 0, 0, 0};
  red = value.x, green = value.y, blue = value.z, alpha = value.w;
}

void TXLifeColorEffect::SetVectorProperty(std::string_view name, float x, float y, float z) {
  const TVec3f v{x, y, z};
  if (SameText(name, "TexScrollOffset")) return void(TexScrollOffset = v);
  if (SameText(name, "TexScrollCurrent")) return void(TexScrollCurrent = v);
  const TStageKey key(name);
  if (!key.Is("TexOffset") && !key.Is("TexScale")) return TKRTObjectPrePostEffect::SetVectorProperty(name, x, y, z);
  if (TXLifeColor* stage = GetStage(key.index))
    (key.Is("TexOffset") ? stage->Look.TexOffset : stage->Look.TexScale) = v;
}

void TXLifeColorEffect::GetVectorProperty(std::string_view name, float& x, float& y, float& z) const {
  TVec3f v{0, 0, 0};
  if (SameText(name, "TexScrollOffset")) {
    v = TexScrollOffset;
  } else if (SameText(name, "TexScrollCurrent")) {
    v = TexScrollCurrent;
  } else if (const TStageKey key(name); key.Is("TexOffset") || key.Is("TexScale")) {
    if (const TXLifeColor* stage = GetStage(key.index))
      v = key.Is("TexOffset") ? stage->Look.TexOffset : stage->Look.TexScale;
  } else {
    return TKRTObjectPrePostEffect::GetVectorProperty(name, x, y, z);
  }
  x = v.x, y = v.y, z = v.z;
}

// ---------------------------------------------------------------------------
// Frame

void TXLifeColorEffect::ProgressFrame(const TKRTProgressTimes& times) {
  if (!Enable) return;
  const float step = float(GameDeltaTime(times.DeltaTime));
  // The scroll first: the stage step may run states, and a state may free
  // the effect with its owner.
  if (!IsZeroVector(TexScrollOffset)) {
    if (TexScrollTime > 0)
      TexScrollDelta += step / TexScrollTime;
    else
      TexScrollDelta = 1;
    if (TexScrollDelta >= 1) {
      TexScrollCurrent = {Fraction(TexScrollCurrent.x + TexScrollOffset.x),
                          Fraction(TexScrollCurrent.y + TexScrollOffset.y),
                          Fraction(TexScrollCurrent.z + TexScrollOffset.z)};
      TexScrollDelta = 0;
    }
  }
  if (stages_.empty()) return;
  const TXLifeColor* current = CurrentStage();
  const TXLifeColor* next = NextStage();
  const bool moving = Count() > 1 && current && next && current != next;
  if (DeltaTime < 1) {
    if (moving && current->Time > 0)
      DeltaTime += step / current->Time;
    else
      DeltaTime = 1;
  }
  if (DeltaTime < 1) return;
  if (moving && current->Sleep > 0)
    DeltaSleep += step / current->Sleep;
  else
    DeltaSleep = 1;
  if (DeltaSleep < 1) return;
  DeltaTime = 0;
  DeltaSleep = 0;
  Advance();  // the last thing done: it may free the effect
}

void TXLifeColorEffect::RunState(TXGameObject* target, const std::string& state) {
  if (target && !state.empty()) target->ExecuteState(state);
}

void TXLifeColorEffect::Advance() {
  const int32_t old = CurrIndex;
  const int32_t count = Count();
  CurrIndex = NextIndex();
  if (count > 1 && Loop) {
    if (LoopBackward) BounceBackward = !BounceBackward;
    if (BounceBackward && CurrIndex == 0)
      CurrIndex = count - 1;
    else if (!BounceBackward && CurrIndex == count - 1)
      CurrIndex = 0;
  }
  if (CurrIndex == old) return;
  const int32_t reached = CurrIndex;
  const std::shared_ptr<bool> alive = alive_;
  TXGameObject* target = OnReachedObject.Get();
  if (!target) target = OwnerGameObject(*this);
  if (target) {
    // Copies: a state may change the names, or free the effect.
    const std::string change = OnChangeReachedState, start = OnStartReachedState, end = OnEndReachedState;
    TXCheckedRef<TXGameObject> checked(target);
    RunState(target, change);
    if (!*alive) return;
    target = checked.Get() ? checked.Get() : nullptr;
    if (reached == 0 && !start.empty())
      RunState(target, start);
    else if (reached == count - 1 && !end.empty())
      RunState(target, end);
    if (!*alive) return;
  }
  if (reached != count - 1) return;
  if (OnEndReachedDisable) Enable = false;
  RunEndReactions(*this, OnEndReachedInvisible, OnEndReachedFreeEffect, OnEndReachedFreeOwner);
}

// ---------------------------------------------------------------------------
// Drawing

TXMaterialLook TXLifeColorEffect::BlendedLook() const {
  const TXLifeColor* current = CurrentStage();
  const TXLifeColor* next = NextStage();
  if (!next) next = current;
  const float t = std::clamp(DeltaTime, 0.0f, 1.0f);
  if (t == 1 || current == next || Count() < 2) return next->Look;
  const TXMaterialLook &a = current->Look, &b = next->Look;
  TXMaterialLook look;
  look.Ambient = Lerp(a.Ambient, b.Ambient, t);
  look.Diffuse = Lerp(a.Diffuse, b.Diffuse, t);
  look.Emission = Lerp(a.Emission, b.Emission, t);
  look.Specular = Lerp(a.Specular, b.Specular, t);
  look.Alpha = a.Alpha + (b.Alpha - a.Alpha) * t;
  // The nearest integer, halves to the even one.
  look.Shininess = int32_t(std::nearbyint(float(a.Shininess) + float(b.Shininess - a.Shininess) * t));
  look.TexOffset = Lerp(a.TexOffset, b.TexOffset, t);
  look.TexScale = Lerp(a.TexScale, b.TexScale, t);
  look.Color = Lerp(a.Color, b.Color, t);
  return look;
}

void TXLifeColorEffect::RenderPre(TKRTSceneBuffer*, TRenderContextInfo& ctx) {
  render_ = TXMaterialOverride{};
  if (!Enable || ctx.NoColor || !ctx.StateCache) {
    if (useOwnerAlpha_) SetOwnerAlpha(1);
    return;
  }
  if (Options.Has(TXOverrideOption::UseShaderID)) render_.ApplyShader(GetOrigin(), ShaderID, ctx);
  if (Options.Has(TXOverrideOption::UseCullFace)) render_.ApplyCulling(FaceCulling, ctx);
  render_.ApplyDepth(ZWrite, ZTest, ctx);
  if (Options.Has(TXOverrideOption::UseBlendMode)) render_.ApplyBlending(BlendingMode, ctx);
  if (Options.Has(TXOverrideOption::UseIgnoreFog)) render_.ApplyFog(ctx);
  std::optional<float> published;
  if (!stages_.empty()) {
    const TXMaterialLook look = BlendedLook();
    render_.SaveMaterial(ctx);
    render_.ApplyLook(Options, look, ctx, published);
    render_.ApplyTextureMatrix(Options, look, ctx);
  }
  if (useOwnerAlpha_) SetOwnerAlpha(published.value_or(1));
  // The scroll replaces the stage's texture matrix.
  if (!IsZeroVector(TexScrollCurrent)) render_.ApplyTextureTranslation(TexScrollCurrent, ctx);
}

void TXLifeColorEffect::RenderPost(TKRTSceneBuffer*, TRenderContextInfo& ctx) {
  if (render_.ChangedState) render_.UndoAll(ctx);
  render_.ChangedState = false;
}

}  // namespace engine
