/*
 * Moves its owner's look through a list of stages, each a material look with its own time and
 * pause. ProgressFrame fills DeltaTime and then DeltaSleep, and when both are full Advance moves
 * CurrIndex and runs the states and end reactions. RenderPre puts the blend of the current and
 * next stage into the render context and notes the changes in render_, from which RenderPost
 * undoes them, so the two must run as a pair around the owner's drawing. A state may free the
 * effect in the middle of a step, which the shared flag alive_ reveals. The same settings can be
 * stored as a binary record, saved to tree nodes and reached by name.
 */
#include "behaviours/objecteffects/lifecolor.h"

#include <algorithm>
#include <cmath>

#include "base/classes/indexednames.h"
#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "behaviours/core/behaviourlinks.h"
#include "behaviours/objecteffects/effectshared.h"
#include "core/exception.h"
#include "objects/gameobject.h"
#include "scene/tree/propertynodes.h"

namespace engine {

// ---------------------------------------------------------------------------
// TXLifeColor

namespace {

// The fewest bytes a stage record takes: 76 raw bytes, four Float values
// (tag and 10 bytes each) and a one-byte Integer (tag and byte).
constexpr int64_t kMinStageBytes = 76 + 4 * 11 + 2;

// The plain settings of a tree node, in their order there (between the
// render options and the reached object).
constexpr std::string_view kStateNodeKeys[] = {"CurrIndex",
                                               "Enable",
                                               "Loop",
                                               "LoopBackward",
                                               "BounceBackward",
                                               "ZWrite",
                                               "ZTest",
                                               "TexScrollOffset",
                                               "TexScrollCurrent",
                                               "TexScrollTime",
                                               "TexScrollDelta",
                                               "OnStartReachedState",
                                               "OnEndReachedState",
                                               "OnEndReachedDisable",
                                               "OnEndReachedFreeEffect",
                                               "OnEndReachedFreeOwner",
                                               "OnEndReachedInvisible",
                                               "OnChangeReachedState"};

// x minus its truncation toward zero: the result keeps the sign of x.
float Fraction(float x) { return x - std::trunc(x); }

}  // namespace

// The fields go out without names, so their order is the format. Read must take them in the same
// order, and a stage carries no version number of its own; a new field would need a new version in
// the effect's record.
void TXLifeColor::Write(TVirtualWriter& writer) const {
  WriteRawVector4(writer, Look.Ambient);
  WriteRawVector4(writer, Look.Diffuse);
  WriteRawVector4(writer, Look.Emission);
  WriteRawVector4(writer, Look.Specular);
  writer.WriteFloatValue(Look.Alpha);
  writer.WriteIntValue(Look.Shininess);
  WriteRawVector(writer, Look.TexOffset);
  WriteRawVector(writer, Look.TexScale);
  WriteRawVector4(writer, Look.Color);
  writer.WriteFloatValue(Time);
  writer.WriteFloatValue(Power);
  writer.WriteFloatValue(Sleep);
}

// Mirrors Write field by field; a value read out of turn would shift all that follow it, in this
// stage and in the rest of the record.
void TXLifeColor::Read(TVirtualReader& reader) {
  Look.Ambient = ReadRawVector4(reader);
  Look.Diffuse = ReadRawVector4(reader);
  Look.Emission = ReadRawVector4(reader);
  Look.Specular = ReadRawVector4(reader);
  Look.Alpha = float(reader.ReadFloatValue());
  Look.Shininess = reader.ReadIntValue();
  Look.TexOffset = ReadRawVector(reader);
  Look.TexScale = ReadRawVector(reader);
  Look.Color = ReadRawVector4(reader);
  Time = float(reader.ReadFloatValue());
  Power = float(reader.ReadFloatValue());
  Sleep = float(reader.ReadFloatValue());
}

// Here each value has its name, so in contrast to the binary record a reader can cope with nodes
// that are absent.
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
  // alive_ is already false here, so an Advance still on the stack knows that it must stop. The
  // stages go before RestoreOwnerState calls the listeners, which therefore see an effect with
  // Count 0.
  stages_.clear();
  RestoreOwnerState();
}

// Once the flag is off RenderPre no longer writes the owner's alpha, so the last published value
// would stay on the owner. Switching off therefore sets it back to 1 first; setting the same value
// again does nothing.
void TXLifeColorEffect::SetUseOwnerAlpha(bool value) {
  if (useOwnerAlpha_ && !value) SetOwnerAlpha(1);
  useOwnerAlpha_ = value;
}

// Answers nullptr for an index outside the list, so callers must check. The pointer leads into the
// vector and is valid only until stages are added, deleted or replaced.
TXLifeColor* TXLifeColorEffect::GetStage(int32_t index) const {
  // The list is the effect's own: a const effect lends its stages as a
  // definition lends its properties.
  return index >= 0 && index < Count() ? const_cast<TXLifeColor*>(&stages_[size_t(index)]) : nullptr;
}

// The new stage goes to the end with its default values. The returned pointer is for immediate
// use, since the next AddStage may move the whole list.
TXLifeColor* TXLifeColorEffect::AddStage() { return &stages_.emplace_back(); }

// An index outside the list is ignored. CurrIndex is left as it is, even when it now points past
// the end; CurrentStage clamps it when it is read.
void TXLifeColorEffect::DeleteStage(int32_t index) {
  if (index >= 0 && index < Count()) stages_.erase(stages_.begin() + index);
}

// CurrIndex is a plain setting that scripts and files can set to any number, so it is clamped here
// and not trusted. With 3 stages, 7 gives the last stage and -2 the first.
TXLifeColor* TXLifeColorEffect::CurrentStage() const {
  if (stages_.empty()) return nullptr;
  return GetStage(std::clamp(CurrIndex, 0, Count() - 1));
}

// Stops at the ends and does not wrap: with 3 stages, index 2 going forward gives 2 again, which
// is how the effect comes to rest. The wrap for Loop is made in Advance. An empty list gives -1,
// for which GetStage has no stage.
int32_t TXLifeColorEffect::NextIndex() const {
  if (stages_.empty()) return -1;
  if (Count() == 1) return 0;
  return std::clamp(BounceBackward ? CurrIndex - 1 : CurrIndex + 1, 0, Count() - 1);
}

// Blends only the alpha, without touching a render context: from 1 to 0.3 at DeltaTime 0.5 the
// result is 1 - 0.7 * 0.5 = 0.65. Without stages it is 1, fully opaque.
float TXLifeColorEffect::CurrentAlpha() const {
  const TXLifeColor* current = CurrentStage();
  const TXLifeColor* next = NextStage();
  if (!current) return 1;
  if (!next) return current->Look.Alpha;
  return current->Look.Alpha + (next->Look.Alpha - current->Look.Alpha) * DeltaTime;
}

// Duplicates are not filtered: a pair added twice is called twice. The effect keeps the data
// pointer as it is and does not own it.
void TXLifeColorEffect::AddRemovalListener(TRemovalListener callback, void* data) {
  listeners_.emplace_back(callback, data);
}

// Callback and data must both match, so one function can serve several listeners. One call removes
// one entry, and an unknown pair is ignored.
void TXLifeColorEffect::RemoveRemovalListener(TRemovalListener callback, void* data) {
  auto it = std::find(listeners_.begin(), listeners_.end(), std::make_pair(callback, data));
  if (it != listeners_.end()) listeners_.erase(it);
}

void TXLifeColorEffect::RestoreOwnerState() {
  if (useOwnerAlpha_) SetOwnerAlpha(1);
  // Each entry is taken off the list before its callback runs, so a callback may remove listeners
  // without upsetting the loop. The last one added is called first, and a second call of this
  // method, such as the one from the destructor, finds the list empty and notifies nobody twice.
  while (!listeners_.empty()) {
    const auto [callback, data] = listeners_.back();
    listeners_.pop_back();
    if (callback) callback(data, this);
  }
}

// ---------------------------------------------------------------------------
// Item shape

void TXLifeColorEffect::Assign(const TPersistent* source) {
  // A source of another type, or the effect itself, skips the copy and goes to the base alone. The
  // removal listeners and alive_ are not copied: they belong to this one object, and sharing
  // alive_ would make the death of one effect look like the death of the other.
  if (auto* other = dynamic_cast<const TXLifeColorEffect*>(source); other && other != this) {
    DeltaTime = other->DeltaTime;
    DeltaSleep = other->DeltaSleep;
    stages_ = other->stages_;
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
    // Goes through the setter, so that an owner whose alpha this effect was driving gets 1 back
    // when the source does not use it.
    SetUseOwnerAlpha(other->useOwnerAlpha_);
    render_ = other->render_;
  }
  TKRTObjectPrePostEffect::Assign(source);
}

void TXLifeColorEffect::SaveItemData(TVirtualWriter& writer) const {
  TKRTObjectPrePostEffect::SaveItemData(writer);
  // The record's version. LoadItemData reads the closing UseOwnerAlpha flag only when this number
  // is above 0.
  writer.WriteIntValue(1);
  writer.WriteFloatValue(DeltaTime);
  writer.WriteFloatValue(DeltaSleep);
  writer.WriteIntValue(Count());
  for (const TXLifeColor& stage : stages_) stage.Write(writer);
  // The option word is split by hand, low byte first, so that the record does not depend on the
  // machine's byte order: 0x0102 is written as 0x02, 0x01. The third byte comes from
  // Options.Byte().
  const uint16_t word = Options.Word();
  const uint8_t flags[3] = {uint8_t(word & 0xFF), uint8_t(word >> 8), Options.Byte()};
  writer.WriteRaw(flags, 3);
  writer.WriteIntValue(ShaderID);
  writer.WriteIntValue(int32_t(BlendingMode));
  writer.WriteIntValue(int32_t(FaceCulling));
  writer.WriteIntValue(CurrIndex);
  for (bool flag : {Enable, Loop, LoopBackward, BounceBackward, ZWrite, ZTest}) writer.WriteBoolValue(flag);
  WriteRawVector(writer, TexScrollOffset);
  WriteRawVector(writer, TexScrollCurrent);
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
  // The fields must be taken in the order in which SaveItemData writes them; the version decides
  // only about the last one.
  const int32_t version = reader.ReadIntValue();
  DeltaTime = float(reader.ReadFloatValue());
  DeltaSleep = float(reader.ReadFloatValue());
  const int32_t count = reader.ReadIntValue();
  // The count is checked before it is used for an allocation. A negative one would turn into a
  // huge size, and one too large for the bytes left cannot be true: with 1220 bytes left and 122
  // as the least per stage, 11 is refused. The old stages are still in place when this throws.
  if (count < 0 || count > reader.Stream().Remaining() / kMinStageBytes)
    throw EReadError("TXLifeColorEffect: stage count " + std::to_string(count) + " exceeds the record");
  stages_.clear();
  stages_.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) AddStage()->Read(reader);
  uint8_t flags[3];
  reader.ReadRaw(flags, 3);
  // Puts the word together again from its low and high byte, the reverse of the split in
  // SaveItemData.
  Options.SetStored(uint16_t(flags[0] | (flags[1] << 8)), flags[2]);
  ShaderID = reader.ReadIntValue();
  const int32_t blending = reader.ReadIntValue(), culling = reader.ReadIntValue();
  // A stored number outside the enum must not become an enum value, so it falls back to
  // bmTransparency, and the culling below to fcCull.
  BlendingMode = blending >= 0 && blending <= int32_t(bmModulate) ? TBlendingMode(blending) : bmTransparency;
  FaceCulling = culling >= 0 && culling <= int32_t(fcNoCull) ? TFaceCulling(culling) : fcCull;
  CurrIndex = reader.ReadIntValue();
  for (bool* flag : {&Enable, &Loop, &LoopBackward, &BounceBackward, &ZWrite, &ZTest}) *flag = reader.ReadBoolValue();
  TexScrollOffset = ReadRawVector(reader);
  TexScrollCurrent = ReadRawVector(reader);
  TexScrollTime = float(reader.ReadFloatValue());
  TexScrollDelta = float(reader.ReadFloatValue());
  OnStartReachedState = reader.ReadStrValue();
  OnEndReachedState = reader.ReadStrValue();
  for (bool* flag : {&OnEndReachedDisable, &OnEndReachedFreeEffect, &OnEndReachedFreeOwner, &OnEndReachedInvisible})
    *flag = reader.ReadBoolValue();
  OnChangeReachedState = reader.ReadStrValue();
  TXGameObjectRecord record;
  record.ReadFields(reader);
  // The record describes the object and is no pointer, so it has to be resolved anew, with the
  // owner's game object as the starting point.
  OnReachedObject.Set(record.ResolveFrom(OwnerGameObject(*this)));
  // A version 0 record ends before this flag; reading it anyway would eat into the data that
  // follows. The flag then keeps its present value.
  if (version > 0) SetUseOwnerAlpha(reader.ReadBoolValue());
  FadeOwner = nullptr;
}

bool TXLifeColorEffect::LoadFromParserStruct(const TKRTParserStruct* node) {
  // The base's "Deferred" is read below, after "RenderDeferred".
  if (!TKRTBaseBehaviour::LoadFromParserStruct(node)) return false;
  // Here and below the present value is the default, so a node changes only what it names and can
  // be laid over settings made earlier.
  DeltaTime = node->ReadSingle("DeltaTime", DeltaTime);
  DeltaSleep = node->ReadSingle("DeltaSleep", DeltaSleep);
  // With no "LifeColors" node the stages stay as they are; with an empty one the list becomes
  // empty.
  if (const TKRTParserStruct* list = node->FindPath("LifeColors")) {
    // One allocation for the stages: a template is read each time an
    // effect is made from it (a unit's first hit makes its wounds).
    stages_.clear();
    stages_.reserve(size_t(list->ChildCount()));
    for (int i = 0; i < list->ChildCount(); ++i) AddStage()->ReadFrom(*list->GetChild(i));
  }
  for (const TXOverrideOptionKey& key : OverrideOptionKeys)
    Options.Set(key.Option, node->ReadBoolean(key.Name, Options.Has(key.Option)));
  // Only the rows named in kStateNodeKeys take part. The table also holds commands such as "Add"
  // and "Clear", which must not run during a load.
  LoadPropertiesFromNode(Properties(), *this, *node, kStateNodeKeys);
  TXGameObjectRecord record;
  record.ReadFrom(*node, TXGameObjectRecord::kReachedKeys);
  OnReachedObject.Set(record.ResolveFrom(OwnerGameObject(*this)));
  ShaderID = node->ReadInteger("ShaderID", ShaderID);
  BlendingMode = EnumFromName(node->ReadString("BlendingMode", std::string(EnumToName(BlendingMode))), BlendingMode);
  FaceCulling = EnumFromName(node->ReadString("FaceCulling", std::string(EnumToName(FaceCulling))), FaceCulling);
  ReadDeferredKeys(*this, *node);
  // Uses the setter and not the field, so that a node that switches the flag off also gives the
  // owner its alpha back.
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
  // The stages get no names of their own; the loader takes the children by position, so the order
  // of writing is the order of the stages.
  for (const TXLifeColor& stage : stages_) stage.WriteTo(*list->ForcePath("*"));
  for (const TXOverrideOptionKey& key : OverrideOptionKeys) node->WriteBoolean(key.Name, Options.Has(key.Option));
  // The key list matters even more for saving than for loading: the getters of "Add" and "Clear"
  // act on the stages, so reading the whole table would change the effect being saved.
  SavePropertiesToNode(Properties(), *this, *node, kStateNodeKeys);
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

const TPropertyTable& TXLifeColorEffect::Properties() {
  using E = TXLifeColorEffect;
  using P = TPropertyRows<E>;
#define FIELD(N) ENGINE_PROPERTY_FIELD(E, N)
// The colour of a stage that may be missing (zeros then).
#define STAGE_COLOR(N, STAGE)                                      \
  P::Color(                                                        \
      N,                                                           \
      [](const E& e) {                                             \
        const TXLifeColor* stage = e.STAGE();                      \
        return stage ? stage->Look.Color : TVector4f{0, 0, 0, 0};  \
      },                                                           \
      [](E& e, TVector4f v) {                                      \
        if (TXLifeColor* stage = e.STAGE()) stage->Look.Color = v; \
      })
  // Built once, at the first call, and shared by all effects, so the rows hold no state and get
  // the effect as a parameter. A nullptr in place of a getter or setter makes a row one-way:
  // "Delete" can only be set, "Count" and "NextIndex" only read.
  static const TPropertyTableOf<E> table(
      TKRTObjectPrePostEffect::Properties(),
      JoinRows(
          std::vector<TPropertyRow<E>>{
              P::Bool(
                  "UseOwnerAlpha", [](const E& e) { return e.useOwnerAlpha_; },
                  [](E& e, bool v) { e.SetUseOwnerAlpha(v); }),
              FIELD(Enable),
              FIELD(Loop),
              FIELD(LoopBackward),
              FIELD(BounceBackward),
              FIELD(ZWrite),
              FIELD(ZTest),
              FIELD(OnEndReachedDisable),
              FIELD(OnEndReachedFreeEffect),
              FIELD(OnEndReachedFreeOwner),
              FIELD(OnEndReachedInvisible),
              P::Int("Delete", nullptr, [](E& e, int32_t v) { e.DeleteStage(v); }),
              P::Int(
                  "Count", [](const E& e) { return e.Count(); }, nullptr),
              FIELD(ShaderID),
              // Out-of-range ordinals are refused.
              P::Int(
                  "BlendingMode", [](const E& e) { return int32_t(e.BlendingMode); },
                  [](E& e, int32_t v) {
                    if (v >= 0 && v <= int32_t(bmModulate)) e.BlendingMode = TBlendingMode(v);
                  }),
              P::Int(
                  "FaceCulling", [](const E& e) { return int32_t(e.FaceCulling); },
                  [](E& e, int32_t v) {
                    if (v >= 0 && v <= int32_t(fcNoCull)) e.FaceCulling = TFaceCulling(v);
                  }),
              FIELD(CurrIndex),
              P::Int(
                  "NextIndex", [](const E& e) { return e.NextIndex(); }, nullptr),
              // A handle that names no game object leaves none.
              P::Int(
                  "OnReachedObject",
                  [](const E& e) { return e.OnReachedObject.Get() ? e.OnReachedObject.Handle() : 0; },
                  [](E& e, int32_t v) { e.OnReachedObject.Set(CheckScriptHandle<TXGameObject>(v)); }),
              FIELD(DeltaTime),
              FIELD(DeltaSleep),
              FIELD(TexScrollTime),
              FIELD(TexScrollDelta),
              P::ItemName(),
              FIELD(OnStartReachedState),
              FIELD(OnEndReachedState),
              FIELD(OnChangeReachedState),
              // Commands; they act through the getter as well (scripts ask
              // for them so): the list is the effect's state, not its
              // identity.
              P::String(
                  "Add",
                  [](const E& e) {
                    // Reading this row has a side effect: each read adds one more stage, and the
                    // empty string is only there to give the read a result.
                    const_cast<E&>(e).AddStage();
                    return std::string();
                  },
                  [](E& e, std::string) { e.AddStage(); }),
              P::String(
                  "Clear",
                  [](const E& e) {
                    const_cast<E&>(e).ClearStages();
                    return std::string();
                  },
                  [](E& e, std::string) { e.ClearStages(); }),
              STAGE_COLOR("CurrColor", CurrentStage),
              STAGE_COLOR("NextColor", NextStage),
              FIELD(TexScrollOffset),
              FIELD(TexScrollCurrent),
          },
          OverrideOptionRows<E>(), DeferredKeyRows<E>()));
#undef FIELD
#undef STAGE_COLOR
  return table;
}

namespace {

// A stage key: the field name and the stage it addresses (bare: 0).
struct TStageKey {
  std::string field;
  int32_t index;
  // Splits the name in one pass: "Time[2]" leaves "Time" in field and returns 2 for index. No
  // range check is made here; GetStage and DeleteStage do that.
  explicit TStageKey(std::string_view name) { index = ParseIndexedName(name, field); }
  bool Is(std::string_view key) const { return SameText(field, key); }
};

// How to reach the field of a stage that a key of value type V names;
// nullptr for another key.
template <class V>
using TStageAccess = V* (*)(TXLifeColor&);

// The value type picks the branch at compile time and the key picks the field at run time. Both
// must fit: "Time" asked for as an integer finds nothing and is left to the base class. Each
// lambda captures nothing, which lets it turn into the plain function pointer that is returned.
template <class V>
TStageAccess<V> StageAccess(const TStageKey& key) {
  if constexpr (std::is_same_v<V, int32_t>) {
    if (key.Is("Shininess")) return [](TXLifeColor& s) { return &s.Look.Shininess; };
  } else if constexpr (std::is_same_v<V, float>) {
    if (key.Is("AlphaChannel")) return [](TXLifeColor& s) { return &s.Look.Alpha; };
    if (key.Is("Time")) return [](TXLifeColor& s) { return &s.Time; };
    if (key.Is("Power")) return [](TXLifeColor& s) { return &s.Power; };
    if (key.Is("Sleep")) return [](TXLifeColor& s) { return &s.Sleep; };
  } else if constexpr (std::is_same_v<V, TVector4f>) {
    if (key.Is("Ambient")) return [](TXLifeColor& s) { return &s.Look.Ambient; };
    if (key.Is("Diffuse")) return [](TXLifeColor& s) { return &s.Look.Diffuse; };
    if (key.Is("Emission")) return [](TXLifeColor& s) { return &s.Look.Emission; };
    if (key.Is("Specular")) return [](TXLifeColor& s) { return &s.Look.Specular; };
    if (key.Is("Color")) return [](TXLifeColor& s) { return &s.Look.Color; };
  } else if constexpr (std::is_same_v<V, TVec3f>) {
    if (key.Is("TexOffset")) return [](TXLifeColor& s) { return &s.Look.TexOffset; };
    if (key.Is("TexScale")) return [](TXLifeColor& s) { return &s.Look.TexScale; };
  }
  return nullptr;
}

}  // namespace

// The keys of one stage; "Delete[i]" is a command in both directions.
bool TXLifeColorEffect::SetComputedProperty(std::string_view name, const TPropertyValue& value) {
  const TStageKey key(name);
  // Only a string value reaches this command; an integer "Delete" is a row of the property table.
  // A name without an index counts as 0 and deletes the first stage.
  if (std::holds_alternative<std::string>(value) && key.Is("Delete")) {
    DeleteStage(key.index);
    return true;
  }
  return std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // A name that is no stage field of this type goes on to the base class, with the full name
        // and not the parsed field.
        const TStageAccess<V> access = StageAccess<V>(key);
        if (!access) return TKRTObjectPrePostEffect::SetComputedProperty(name, value);
        // A known field of a missing stage still answers true: the key was understood, there is
        // just nothing to write to.
        if (TXLifeColor* stage = GetStage(key.index)) *access(*stage) = v;
        return true;
      },
      value);
}

bool TXLifeColorEffect::GetComputedProperty(std::string_view name, TPropertyValue& value) const {
  const TStageKey key(name);
  if (std::holds_alternative<std::string>(value) && key.Is("Delete")) {
    // Reading the key deletes as well, so reading "Delete[0]" twice removes two stages. The value
    // is left unchanged.
    const_cast<TXLifeColorEffect*>(this)->DeleteStage(key.index);
    return true;
  }
  return std::visit(
      [&](auto& v) {
        using V = std::decay_t<decltype(v)>;
        const TStageAccess<V> access = StageAccess<V>(key);
        if (!access) return TKRTObjectPrePostEffect::GetComputedProperty(name, value);
        // When the stage is missing, the value keeps what the caller put in, although the answer
        // is true.
        if (TXLifeColor* stage = GetStage(key.index)) v = *access(*stage);
        return true;
      },
      value);
}

// ---------------------------------------------------------------------------
// Frame

void TXLifeColorEffect::ProgressFrame(const TKRTProgressTimes& times) {
  if (!Enable) return;
  const float step = float(GameDeltaTime(times.DeltaTime));
  // The scroll first: the stage step may run states, and a state may free
  // the effect with its owner.
  if (!IsZeroVector(TexScrollOffset)) {
    // The scroll moves in jumps, one whole TexScrollOffset each time TexScrollTime has passed.
    // With a time of 0 or less it jumps once per frame. It runs on its own counter and needs no
    // stages.
    if (TexScrollTime > 0)
      TexScrollDelta += step / TexScrollTime;
    else
      TexScrollDelta = 1;
    if (TexScrollDelta >= 1) {
      // Only the fraction is kept, so the offset stays small however long the scroll runs: 0.9 +
      // 0.25 becomes 0.15, and -0.9 - 0.25 becomes -0.15.
      TexScrollCurrent = {Fraction(TexScrollCurrent.x + TexScrollOffset.x),
                          Fraction(TexScrollCurrent.y + TexScrollOffset.y),
                          Fraction(TexScrollCurrent.z + TexScrollOffset.z)};
      TexScrollDelta = 0;
    }
  }
  if (stages_.empty()) return;
  const TXLifeColor* current = CurrentStage();
  const TXLifeColor* next = NextStage();
  // False at rest: at the end of the list NextIndex gives the same stage again. Both counters then
  // fill at once and Advance is called every frame, where it returns because the index does not
  // change.
  const bool moving = Count() > 1 && current && next && current != next;
  // DeltaTime is a share of the current stage's Time, not seconds: with Time 0.1 and steps of 0.04
  // it goes 0.4, 0.8, 1.2. The third step ends the blend, and a Time of 0 ends it at once.
  if (DeltaTime < 1) {
    if (moving && current->Time > 0)
      DeltaTime += step / current->Time;
    else
      DeltaTime = 1;
  }
  if (DeltaTime < 1) return;
  // The pause is that of the stage being left, yet it is spent at the full look of the next one,
  // since DeltaTime stays at 1 or above. The frame that ends the blend already counts toward it.
  if (moving && current->Sleep > 0)
    DeltaSleep += step / current->Sleep;
  else
    DeltaSleep = 1;
  if (DeltaSleep < 1) return;
  // What ran over 1 is dropped, not carried into the next stage. The counters must be cleared
  // before Advance, after which the effect may be gone.
  DeltaTime = 0;
  DeltaSleep = 0;
  Advance();  // the last thing done: it may free the effect
}

// Takes care of a missing target and an empty name, so that Advance can call it without checks.
void TXLifeColorEffect::RunState(TXGameObject* target, const std::string& state) {
  if (target && !state.empty()) target->ExecuteState(state);
}

void TXLifeColorEffect::Advance() {
  const int32_t old = CurrIndex;
  const int32_t count = Count();
  CurrIndex = NextIndex();
  // Wraps as soon as the end is reached, so going forward the last stage is only a blend target:
  // with 3 stages CurrIndex runs 0, 1, 0, 1, and the blend from 1 to 2 is followed by stage 0. For
  // a smooth loop the last stage should look like the first. In such a loop the end state and end
  // reactions below are not reached.
  if (count > 1 && Loop) {
    if (LoopBackward) BounceBackward = !BounceBackward;
    if (BounceBackward && CurrIndex == 0)
      CurrIndex = count - 1;
    else if (!BounceBackward && CurrIndex == count - 1)
      CurrIndex = 0;
  }
  // Keeps an effect at rest from running its states again each frame.
  if (CurrIndex == old) return;
  const int32_t reached = CurrIndex;
  // A copy of the shared pointer, so the flag outlives the effect. After each state it must be
  // looked at before any member is touched.
  const std::shared_ptr<bool> alive = alive_;
  TXGameObject* target = OnReachedObject.Get();
  if (!target) target = OwnerGameObject(*this);
  if (target) {
    // Copies: a state may change the names, or free the effect.
    const std::string change = OnChangeReachedState, start = OnStartReachedState, end = OnEndReachedState;
    // The change state may free the target and leave the effect alive, for the target need not be
    // the owner. The checked reference is therefore asked again before the second state, and
    // RunState skips a null target.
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
  // Uses the index and count noted before the states ran, since a state may have changed both. The
  // end reactions do not need a target: they also run when no state could.
  if (reached != count - 1) return;
  // Must come before RunEndReactions, which may free the effect; nothing may touch a member after
  // that call.
  if (OnEndReachedDisable) Enable = false;
  RunEndReactions(*this, OnEndReachedInvisible, OnEndReachedFreeEffect, OnEndReachedFreeOwner);
}

// ---------------------------------------------------------------------------
// Drawing

TXMaterialLook TXLifeColorEffect::BlendedLook() const {
  // Needs at least one stage, because the result is read through next; RenderPre checks this
  // before it calls.
  const TXLifeColor* current = CurrentStage();
  const TXLifeColor* next = NextStage();
  if (!next) next = current;
  const float t = std::clamp(DeltaTime, 0.0f, 1.0f);
  // DeltaTime can stand above 1 during the pause, so t is clamped and the next look is returned
  // unblended. At rest both pointers are the same and this branch is taken too.
  if (t == 1 || current == next || Count() < 2) return next->Look;
  const TXMaterialLook &a = current->Look, &b = next->Look;
  // Every field is blended on its own with the same t. Shininess is a whole number and has to be
  // rounded: from 10 to 15 at 0.5 it is 12.5, which gives 12.
  TXMaterialLook look;
  look.Ambient = Vec4fLerp(a.Ambient, b.Ambient, t);
  look.Diffuse = Vec4fLerp(a.Diffuse, b.Diffuse, t);
  look.Emission = Vec4fLerp(a.Emission, b.Emission, t);
  look.Specular = Vec4fLerp(a.Specular, b.Specular, t);
  look.Alpha = a.Alpha + (b.Alpha - a.Alpha) * t;
  // The nearest integer, halves to the even one.
  look.Shininess = int32_t(std::nearbyint(float(a.Shininess) + float(b.Shininess - a.Shininess) * t));
  look.TexOffset = Vec3fLerp(a.TexOffset, b.TexOffset, t);
  look.TexScale = Vec3fLerp(a.TexScale, b.TexScale, t);
  look.Color = Vec4fLerp(a.Color, b.Color, t);
  return look;
}

void TXLifeColorEffect::RenderPre(TKRTSceneBuffer*, TRenderContextInfo& ctx) {
  // Starts a new record even when the method returns early below, so that RenderPost cannot undo
  // changes from an earlier frame.
  render_ = TXMaterialOverride{};
  // A disabled effect, or a pass without colour or state cache, changes nothing in the context.
  // The owner must then not keep the alpha of an earlier frame, so it gets 1.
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
    // The material has to be saved before ApplyLook changes it, or there would be nothing to go
    // back to afterwards.
    render_.SaveMaterial(ctx);
    render_.ApplyLook(Options, look, ctx, published);
    render_.ApplyTextureMatrix(Options, look, ctx);
  }
  // published stays empty when there are no stages or ApplyLook reports no alpha; the owner then
  // counts as opaque.
  if (useOwnerAlpha_) SetOwnerAlpha(published.value_or(1));
  // The scroll replaces the stage's texture matrix.
  if (!IsZeroVector(TexScrollCurrent)) render_.ApplyTextureTranslation(TexScrollCurrent, ctx);
}

void TXLifeColorEffect::RenderPost(TKRTSceneBuffer*, TRenderContextInfo& ctx) {
  // Undoes only what this frame's RenderPre noted as changed. Clearing the mark afterwards keeps a
  // second call from undoing the same changes again.
  if (render_.ChangedState) render_.UndoAll(ctx);
  render_.ChangedState = false;
}

}  // namespace engine
