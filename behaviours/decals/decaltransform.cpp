#include "behaviours/decals/decaltransform.h"

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "terrain/decals/decal.h"

namespace engine {

namespace {

// The phases' key prefixes, in record and tree order.
constexpr std::string_view kPhases[] = {"Start", "Life", "End"};

TVec3f Lerp(const TVec3f& a, const TVec3f& b, float k) {
  return {a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k};
}
float Lerp(float a, float b, float k) { return a + (b - a) * k; }

// from blended towards to by k (not clamped).
TXDecalTransformValues Blend(const TXDecalTransformValues& from, const TXDecalTransformValues& to, float k) {
  TXDecalTransformValues v;
  v.Scale = Lerp(from.Scale, to.Scale, k);
  v.Width = Lerp(from.Width, to.Width, k);
  v.Height = Lerp(from.Height, to.Height, k);
  v.TexRoll = Lerp(from.TexRoll, to.TexRoll, k);
  return v;
}

void Apply(TXDecal& decal, const TXDecalTransformValues& v) {
  decal.SetDecalScale(v.Scale);
  decal.SetWidth(v.Width);
  decal.SetHeight(v.Height);
  decal.SetTexRollAngle(v.TexRoll);
}

// "Start", "Life" or "End" followed by suffix: the phase's index, else -1.
int PhaseOfKey(std::string_view name, std::string_view suffix) {
  for (size_t i = 0; i < std::size(kPhases); ++i)
    if (name.size() == kPhases[i].size() + suffix.size() && SameText(name.substr(0, kPhases[i].size()), kPhases[i]) &&
        SameText(name.substr(kPhases[i].size()), suffix))
      return int(i);
  return -1;
}

}  // namespace

float* TXDecalTransformBehaviour::FloatField(std::string_view name) {
  TXDecalTransformValues* phases[] = {&Start, &Life, &End};
  if (int i = PhaseOfKey(name, "Time"); i >= 0) return &phases[i]->Time;
  if (int i = PhaseOfKey(name, "Width"); i >= 0) return &phases[i]->Width;
  if (int i = PhaseOfKey(name, "Height"); i >= 0) return &phases[i]->Height;
  if (int i = PhaseOfKey(name, "TexRoll"); i >= 0) return &phases[i]->TexRoll;
  if (SameText(name, "TimeBegin")) return &TimeBegin;
  if (SameText(name, "TimeCurr")) return &TimeCurr;
  return nullptr;
}

TVec3f* TXDecalTransformBehaviour::VectorField(std::string_view name) {
  TXDecalTransformValues* phases[] = {&Start, &Life, &End};
  const int i = PhaseOfKey(name, "Scale");
  return i >= 0 ? &phases[i]->Scale : nullptr;
}

void TXDecalTransformBehaviour::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXDecalTransformBehaviour*>(source)) {
    Start = other->Start, Life = other->Life, End = other->End;
    TimeBegin = other->TimeBegin, TimeCurr = other->TimeCurr;
    Loop = other->Loop, DestroyOnEnd = other->DestroyOnEnd;
  }
  TKRTBehaviour::Assign(source);
}

void TXDecalTransformBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  writer.WriteIntValue(0);
  for (const TXDecalTransformValues* phase : {&Start, &Life, &End}) {
    writer.WriteFloatValue(phase->Time);
    const float xyz[3] = {phase->Scale.x, phase->Scale.y, phase->Scale.z};
    writer.WriteRaw(xyz, int32_t(sizeof xyz));
    writer.WriteFloatValue(phase->Width);
    writer.WriteFloatValue(phase->Height);
    writer.WriteFloatValue(phase->TexRoll);
  }
  writer.WriteFloatValue(TimeBegin);
  writer.WriteFloatValue(TimeCurr);
  writer.WriteBoolValue(Loop);
  writer.WriteBoolValue(DestroyOnEnd);
}

void TXDecalTransformBehaviour::LoadItemData(TVirtualReader& reader) {
  TKRTBehaviour::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  for (TXDecalTransformValues* phase : {&Start, &Life, &End}) {
    phase->Time = float(reader.ReadFloatValue());
    float xyz[3];
    reader.ReadRaw(xyz, int32_t(sizeof xyz));
    phase->Scale = {xyz[0], xyz[1], xyz[2]};
    phase->Width = float(reader.ReadFloatValue());
    phase->Height = float(reader.ReadFloatValue());
    phase->TexRoll = float(reader.ReadFloatValue());
  }
  TimeBegin = float(reader.ReadFloatValue());
  TimeCurr = float(reader.ReadFloatValue());
  Loop = reader.ReadBoolValue();
  DestroyOnEnd = reader.ReadBoolValue();
}

bool TXDecalTransformBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  TXDecalTransformValues* phases[] = {&Start, &Life, &End};
  for (size_t i = 0; i < std::size(kPhases); ++i) {
    TXDecalTransformValues& v = *phases[i];
    const std::string p(kPhases[i]);
    v.Time = node->ReadSingle(p + "Time", v.Time);
    node->ReadAffineVector(p + "Scale", v.Scale, v.Scale);
    v.Width = node->ReadSingle(p + "Width", v.Width);
    v.Height = node->ReadSingle(p + "Height", v.Height);
    v.TexRoll = node->ReadSingle(p + "TexRoll", v.TexRoll);
  }
  TimeBegin = node->ReadSingle("TimeBegin", TimeBegin);
  TimeCurr = node->ReadSingle("TimeCurr", TimeCurr);
  Loop = node->ReadBoolean("Loop", Loop);
  DestroyOnEnd = node->ReadBoolean("DestroyOnEnd", DestroyOnEnd);
  return true;
}

bool TXDecalTransformBehaviour::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBehaviour::SaveToParserStruct(node)) return false;
  const TXDecalTransformValues* phases[] = {&Start, &Life, &End};
  for (size_t i = 0; i < std::size(kPhases); ++i) {
    const TXDecalTransformValues& v = *phases[i];
    const std::string p(kPhases[i]);
    node->WriteSingle(p + "Time", v.Time);
    node->WriteAffineVector(p + "Scale", v.Scale);
    node->WriteSingle(p + "Width", v.Width);
    node->WriteSingle(p + "Height", v.Height);
    node->WriteSingle(p + "TexRoll", v.TexRoll);
  }
  node->WriteSingle("TimeBegin", TimeBegin);
  node->WriteSingle("TimeCurr", TimeCurr);
  node->WriteBoolean("Loop", Loop);
  node->WriteBoolean("DestroyOnEnd", DestroyOnEnd);
  return true;
}

void TXDecalTransformBehaviour::SetBoolProperty(std::string_view name, bool value) {
  if (SameText(name, "Loop"))
    Loop = value;
  else if (SameText(name, "DestroyOnEnd"))
    DestroyOnEnd = value;
  else
    TKRTBehaviour::SetBoolProperty(name, value);
}

bool TXDecalTransformBehaviour::GetBoolProperty(std::string_view name) const {
  if (SameText(name, "Loop")) return Loop;
  if (SameText(name, "DestroyOnEnd")) return DestroyOnEnd;
  return TKRTBehaviour::GetBoolProperty(name);
}

void TXDecalTransformBehaviour::SetFloatProperty(std::string_view name, float value) {
  if (float* field = FloatField(name))
    *field = value;
  else
    TKRTBehaviour::SetFloatProperty(name, value);
}

float TXDecalTransformBehaviour::GetFloatProperty(std::string_view name) const {
  if (const float* field = const_cast<TXDecalTransformBehaviour*>(this)->FloatField(name)) return *field;
  return TKRTBehaviour::GetFloatProperty(name);
}

void TXDecalTransformBehaviour::SetVectorProperty(std::string_view name, float x, float y, float z) {
  if (TVec3f* field = VectorField(name))
    *field = {x, y, z};
  else
    TKRTBehaviour::SetVectorProperty(name, x, y, z);
}

void TXDecalTransformBehaviour::GetVectorProperty(std::string_view name, float& x, float& y, float& z) const {
  const TVec3f* field = const_cast<TXDecalTransformBehaviour*>(this)->VectorField(name);
  if (!field) return TKRTBehaviour::GetVectorProperty(name, x, y, z);
  x = field->x, y = field->y, z = field->z;
}

void TXDecalTransformBehaviour::SetStringProperty(std::string_view name, const std::string& value) {
  if (SameText(name, "Name"))
    SetName(value);
  else
    TKRTBehaviour::SetStringProperty(name, value);
}

void TXDecalTransformBehaviour::GetStringProperty(std::string_view name, std::string& text) const {
  if (SameText(name, "Name"))
    text = Name();
  else
    TKRTBehaviour::GetStringProperty(name, text);
}

void TXDecalTransformBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  auto* decal = dynamic_cast<TXDecal*>(GetOrigin());
  if (!decal || Start.Time + Life.Time + End.Time <= 0) return;
  const float now = float(times.NewTime);
  if (TimeBegin == 0) TimeBegin = now;
  TimeCurr = now;
  const float e = TimeCurr - TimeBegin;
  if (Start.Time > 0 && e < Start.Time)
    Apply(*decal, Blend(Start, Life, e / Start.Time));
  else if (End.Time > 0 && e > Start.Time + Life.Time)
    Apply(*decal, Blend(Life, End, (TimeCurr - (TimeBegin + Start.Time + Life.Time)) / End.Time));
  else
    Apply(*decal, Life);
  if (TimeBegin + Start.Time + Life.Time + End.Time > TimeCurr) return;
  // The end of the cycle: a new one from the next frame, or idle with the
  // decal as this frame left it.
  if (Loop)
    TimeBegin = now;
  else
    Start.Time = Life.Time = End.Time = 0;
}

}  // namespace engine
