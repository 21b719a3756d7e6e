/*
 * Animates a decal's scale, width, height and texture roll over a cycle driven by the frame clock.
 * Each step takes the time since TimeBegin, finds the phase it falls in, blends two of the three
 * value sets and hands the result to the decal. The phase lengths double as the run state: once
 * their sum is not positive, the step does nothing. Records, parser trees and the property table
 * carry the same fields, running clock times included.
 */
#include "behaviours/decals/decaltransform.h"

#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "terrain/decals/decal.h"

namespace engine {

namespace {

// The phases' key prefixes, in record and tree order.
constexpr std::string_view kPhases[] = {"Start", "Life", "End"};

// a + (b - a) * k in single precision.
float SingleLerp(float a, float b, float k) { return a + (b - a) * k; }

// from blended towards to by k (not clamped).
TXDecalTransformValues Blend(const TXDecalTransformValues& from, const TXDecalTransformValues& to, float k) {
  // Time stays at its default of 0 in the result: it is a phase length, not an animated value, and
  // Apply does not read it.
  TXDecalTransformValues v;
  v.Scale = Vec3fLerp(from.Scale, to.Scale, k);
  // From width 1 to width 3 with k 0.25 this gives 1 + (3 - 1) * 0.25 = 1.5.
  v.Width = SingleLerp(from.Width, to.Width, k);
  v.Height = SingleLerp(from.Height, to.Height, k);
  v.TexRoll = SingleLerp(from.TexRoll, to.TexRoll, k);
  return v;
}

// Sets all four values on each active step, so a value set on the decal by other code lasts only
// until the next one.
void Apply(TXDecal& decal, const TXDecalTransformValues& v) {
  decal.SetDecalScale(v.Scale);
  decal.SetWidth(v.Width);
  decal.SetHeight(v.Height);
  decal.SetTexRollAngle(v.TexRoll);
}

}  // namespace

void TXDecalTransformBehaviour::Assign(const TPersistent* source) {
  // A source of another kind leaves the animation alone and goes straight to the base class. The
  // clock fields are copied too, so the copy carries on at the source's point in the cycle.
  if (auto* other = dynamic_cast<const TXDecalTransformBehaviour*>(source)) {
    Start = other->Start, Life = other->Life, End = other->End;
    TimeBegin = other->TimeBegin, TimeCurr = other->TimeCurr;
    Loop = other->Loop, DestroyOnEnd = other->DestroyOnEnd;
  }
  TKRTBehaviour::Assign(source);
}

void TXDecalTransformBehaviour::SaveItemData(TVirtualWriter& writer) const {
  TKRTBehaviour::SaveItemData(writer);
  // The data version. LoadItemData reads it without branching on it, so a changed layout needs
  // both a new number here and a test there.
  writer.WriteIntValue(0);
  // The values are written without names, so their order is the format: LoadItemData must read the
  // same phases and fields in the same sequence.
  for (const TXDecalTransformValues* phase : {&Start, &Life, &End}) {
    writer.WriteFloatValue(phase->Time);
    WriteRawVector(writer, phase->Scale);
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
    phase->Scale = ReadRawVector(reader);
    phase->Width = float(reader.ReadFloatValue());
    phase->Height = float(reader.ReadFloatValue());
    phase->TexRoll = float(reader.ReadFloatValue());
  }
  // Restored as an absolute clock time: a cycle saved halfway measures its elapsed time from the
  // same reading as before.
  TimeBegin = float(reader.ReadFloatValue());
  TimeCurr = float(reader.ReadFloatValue());
  Loop = reader.ReadBoolValue();
  DestroyOnEnd = reader.ReadBoolValue();
}

bool TXDecalTransformBehaviour::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBehaviour::LoadFromParserStruct(node)) return false;
  // In the order of kPhases: the index pairs a key prefix with its value set, so the two arrays
  // must change together.
  TXDecalTransformValues* phases[] = {&Start, &Life, &End};
  for (size_t i = 0; i < std::size(kPhases); ++i) {
    TXDecalTransformValues& v = *phases[i];
    const std::string p(kPhases[i]);
    // The current value is passed as the default, so a missing key keeps it. For i = 0 the key is
    // StartTime.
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
    // The keys are built as in LoadFromParserStruct; a renamed one must change in both.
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

const TPropertyTable& TXDecalTransformBehaviour::Properties() {
  using B = TXDecalTransformBehaviour;
  using P = TPropertyRows<B>;
// Makes one row out of a phase and a field: PHASE_FLOAT(Start, Width) is named StartWidth and
// reads and writes b.Start.Width.
#define PHASE_FLOAT(PH, F) \
  P::Float(                \
      #PH #F, [](const B& b) { return b.PH.F; }, [](B& b, float v) { b.PH.F = v; })
#define PHASES(PH)                                                                                  \
  PHASE_FLOAT(PH, Time), PHASE_FLOAT(PH, Width), PHASE_FLOAT(PH, Height), PHASE_FLOAT(PH, TexRoll), \
      P::Vector(                                                                                    \
          #PH "Scale", [](const B& b) { return b.PH.Scale; }, [](B& b, TVec3f v) { b.PH.Scale = v; })
  // Built once, on the first call, as an extension of the base class's table.
  static const TPropertyTableOf<B> table(TKRTBehaviour::Properties(), {
                                                                          ENGINE_PROPERTY_FIELD(B, Loop),
                                                                          ENGINE_PROPERTY_FIELD(B, DestroyOnEnd),
                                                                          PHASES(Start),
                                                                          PHASES(Life),
                                                                          PHASES(End),
                                                                          ENGINE_PROPERTY_FIELD(B, TimeBegin),
                                                                          ENGINE_PROPERTY_FIELD(B, TimeCurr),
                                                                          P::ItemName(),
                                                                      });
#undef PHASE_FLOAT
#undef PHASES
  return table;
}

// With phase lengths 1, 2 and 1, an elapsed time of 0.5 blends Start to Life by 0.5, 2 applies
// Life unchanged, and 3.5 blends Life to End by (3.5 - 3) / 1 = 0.5.
void TXDecalTransformBehaviour::ProgressFrame(const TKRTProgressTimes& times) {
  auto* decal = dynamic_cast<TXDecal*>(GetOrigin());
  if (!decal || Start.Time + Life.Time + End.Time <= 0) return;
  const float now = float(times.NewTime);
  // 0 marks a cycle that has not begun, so the first active frame becomes its start, with an
  // elapsed time of 0.
  if (TimeBegin == 0) TimeBegin = now;
  TimeCurr = now;
  const float e = TimeCurr - TimeBegin;
  // The tests for a positive length keep the divisions away from 0 and let an empty phase be
  // skipped: with Start.Time 0 the cycle opens on the Life values.
  if (Start.Time > 0 && e < Start.Time)
    Apply(*decal, Blend(Start, Life, e / Start.Time));
  else if (End.Time > 0 && e > Start.Time + Life.Time)
    Apply(*decal, Blend(Life, End, (TimeCurr - (TimeBegin + Start.Time + Life.Time)) / End.Time));
  else
    Apply(*decal, Life);
  // A looped cycle counts from this frame's time, so time past the end is not carried over.
  // Without Loop, zeroing the lengths is what makes the test at the top return from now on. A
  // later save stores those zeros, and a restart needs new lengths as well as a TimeBegin of 0.
  if (TimeBegin + Start.Time + Life.Time + End.Time > TimeCurr) return;
  // The end of the cycle: a new one from the next frame, or idle with the
  // decal as this frame left it.
  if (Loop)
    TimeBegin = now;
  else
    Start.Time = Life.Time = End.Time = 0;
}

}  // namespace engine
