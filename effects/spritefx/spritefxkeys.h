// What the sources of the two sprite effects share over their sprite types
// S (TKRTSprite, TKRTAnimatedSprite): the settings by name both sprites
// publish, the runs of tree keys and record values both store under the
// same names in the same order, and the value helpers of both forms.
// Internal to effects/spritefx/.
#pragma once

#include <initializer_list>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
#include "base/files/tree.h"
#include "effects/spritefx/spritefxcommon.h"
#include "render/images/color.h"

namespace engine::spritefx {

// ---------------------------------------------------------------------------
// Settings by name

// The class's own rows, then those of the settings both sprites publish
// (FX::Sprite() answers the sprite).
template <class FX>
std::vector<TPropertyRow<FX>> WithSpriteRows(std::initializer_list<TPropertyRow<FX>> own) {
  using P = TPropertyRows<FX>;
  using S = std::remove_cvref_t<decltype(std::declval<const FX&>().Sprite())>;
// The published name is the spelling of the sprite's member, so renaming the member also renames
// the property. The macro is undefined again after the list.
#define ENGINE_SPRITE_FIELD(N) P::template PartField<&FX::Sprite, &S::N>(#N)
  // The family's own rows come first, and the shared ones are appended behind them.
  std::vector<TPropertyRow<FX>> rows(own);
  // The mirrors, visibility and coordinates use getter and setter pairs because the sprite offers
  // them through methods; the other rows bind straight to its fields. Position is set as a point,
  // while Scale, Direction and Up are set as vectors.
  rows.insert(rows.end(), {
                              P::Bool(
                                  "MirrorU", [](const FX& e) { return e.Sprite().MirrorU(); },
                                  [](FX& e, bool v) { e.Sprite().SetMirrorU(v); }),
                              P::Bool(
                                  "MirrorV", [](const FX& e) { return e.Sprite().MirrorV(); },
                                  [](FX& e, bool v) { e.Sprite().SetMirrorV(v); }),
                              P::Bool(
                                  "Visible", [](const FX& e) { return e.Sprite().Visible(); },
                                  [](FX& e, bool v) { e.Sprite().SetVisible(v); }),
                              ENGINE_SPRITE_FIELD(UseLifeColor),
                              ENGINE_SPRITE_FIELD(TimeLoop),
                              ENGINE_SPRITE_FIELD(TimeLoopBackward),
                              ENGINE_SPRITE_FIELD(TimeBounceBackward),
                              ENGINE_SPRITE_FIELD(LerpScale),
                              ENGINE_SPRITE_FIELD(LerpRotation),
                              ENGINE_SPRITE_FIELD(LerpPosition),
                              ENGINE_SPRITE_FIELD(LerpAround),
                              ENGINE_SPRITE_FIELD(AlphaReset),
                              ENGINE_SPRITE_FIELD(AlphaDisabled),
                              ENGINE_SPRITE_FIELD(AlphaInvisible),
                              ENGINE_SPRITE_FIELD(Enabled),
                              ENGINE_SPRITE_FIELD(StartTime),
                              ENGINE_SPRITE_FIELD(StartPower),
                              ENGINE_SPRITE_FIELD(LifeTime),
                              ENGINE_SPRITE_FIELD(EndTime),
                              ENGINE_SPRITE_FIELD(EndPower),
                              ENGINE_SPRITE_FIELD(BirthTime),
                              ENGINE_SPRITE_FIELD(CurrTime),
                              ENGINE_SPRITE_FIELD(Turn),
                              ENGINE_SPRITE_FIELD(StartScale),
                              ENGINE_SPRITE_FIELD(StartRotation),
                              ENGINE_SPRITE_FIELD(EndScale),
                              ENGINE_SPRITE_FIELD(EndRotation),
                              ENGINE_SPRITE_FIELD(SleepTime),
                              ENGINE_SPRITE_FIELD(TurnTime),
                              ENGINE_SPRITE_FIELD(TurnDelta),
                              ENGINE_SPRITE_FIELD(AlphaStartFactor),
                              ENGINE_SPRITE_FIELD(AlphaEndFactor),
                              ENGINE_SPRITE_FIELD(AlphaTime),
                              ENGINE_SPRITE_FIELD(AlphaDelta),
                              ENGINE_SPRITE_FIELD(AlphaPower),
                              ENGINE_SPRITE_FIELD(StartColor),
                              ENGINE_SPRITE_FIELD(LifeColor),
                              ENGINE_SPRITE_FIELD(EndColor),
                              P::Vector(
                                  "Position", [](const FX& e) { return e.Sprite().Position().GetAsAffine(); },
                                  [](FX& e, TVec3f v) { e.Sprite().Position().SetPoint(v.x, v.y, v.z); }),
                              P::Vector(
                                  "Scale", [](const FX& e) { return e.Sprite().Scale().GetAsAffine(); },
                                  [](FX& e, TVec3f v) { e.Sprite().Scale().SetVector(v.x, v.y, v.z); }),
                              P::Vector(
                                  "Direction", [](const FX& e) { return e.Sprite().Direction().GetAsAffine(); },
                                  [](FX& e, TVec3f v) { e.Sprite().Direction().SetVector(v.x, v.y, v.z); }),
                              P::Vector(
                                  "Up", [](const FX& e) { return e.Sprite().Up().GetAsAffine(); },
                                  [](FX& e, TVec3f v) { e.Sprite().Up().SetVector(v.x, v.y, v.z); }),
                              ENGINE_SPRITE_FIELD(StartPosition),
                              ENGINE_SPRITE_FIELD(EndPosition),
                          });
#undef ENGINE_SPRITE_FIELD
  return rows;
}

// ---------------------------------------------------------------------------
// The managers' one key

// "Sorting" by value name; a missing or unknown text keeps the value.
// False for nullptr.
template <class E>
bool ReadSorting(const TKRTParserStruct* node, E& sorting) {
  if (!node) return false;
  // The current value's name serves as the default text, and the current value itself as the
  // fallback for an unknown one. With ssForward set and no key in the node, the text read is
  // "ssForward", which turns back into the same value.
  sorting = EnumFromName(node->ReadString("Sorting", std::string(EnumToName(sorting))), sorting);
  return true;
}

// Stores the name and not the number, matching what ReadSorting looks up. False for nullptr, with
// nothing written.
template <class E>
bool WriteSorting(TKRTParserStruct* node, E sorting) {
  if (!node) return false;
  node->WriteString("Sorting", EnumToName(sorting));
  return true;
}

// ---------------------------------------------------------------------------
// Value helpers

inline TVec3f ReadPoint(const TKRTParserStruct& node, std::string_view path, const TVec3f& current) {
  TVec3f v;
  // The current vector is the default, and the result comes back through v.
  node.ReadAffineVector(path, current, v, 3);
  return v;
}

// Set only when the node's value differs, so that an unchanged one does not
// mark the sprite's matrix changed.
inline void ReadCoordinates(const TKRTParserStruct& node, std::string_view path, TKRTCoordinates& c, bool point) {
  const TVec3f current = c.GetAsAffine();
  const TVec3f v = ReadPoint(node, path, current);
  // The comparison is exact, so the smallest difference counts as a change. With a current value
  // of (0, 0, 1) and no key in the node, v is (0, 0, 1) too and the setter is not called.
  if (v.x == current.x && v.y == current.y && v.z == current.z) return;
  // The caller says which kind it is, since both kinds share one class: a position is a point,
  // while a scale or an axis is a vector.
  if (point)
    c.SetPoint(v.x, v.y, v.z);
  else
    c.SetVector(v.x, v.y, v.z);
}

// A temporary color without owner does the writing, so the bytes follow that class's own format.
// They go directly to the writer's stream, and ReadColorValue must take them up at the same place.
inline void WriteColorValue(TVirtualWriter& writer, const TVector4f& color) {
  TKRTColor(nullptr, color).WriteData(writer.Stream());
}

// Counterpart of WriteColorValue: a temporary color reads its own format from the stream and only
// its value is kept.
inline TVector4f ReadColorValue(TVirtualReader& reader) {
  TKRTColor color(nullptr);
  color.ReadData(reader.Stream());
  return color.Color();
}

// Narrows the reader's value to the float that the sprite's fields hold.
inline float ReadSingle(TVirtualReader& reader) { return float(reader.ReadFloatValue()); }

// ---------------------------------------------------------------------------
// Runs both sprites store alike

// Position, Scale, Direction, Up, Visible.
template <class S>
void ReadPlacementKeys(const TKRTParserStruct& node, S& s) {
  // Only Position is passed as a point. The four coordinates are left untouched when their values
  // are unchanged, whereas Visible is set each time, if need be to the value it already had.
  ReadCoordinates(node, "Position", s.Position(), true);
  ReadCoordinates(node, "Scale", s.Scale(), false);
  ReadCoordinates(node, "Direction", s.Direction(), false);
  ReadCoordinates(node, "Up", s.Up(), false);
  s.SetVisible(node.ReadBoolean("Visible", s.Visible()));
}

// The key names must stay the same as in ReadPlacementKeys: a key that is renamed on one side only
// would be skipped on loading, and the sprite would keep its former value.
template <class S>
void WritePlacementKeys(TKRTParserStruct& node, const S& s) {
  node.WriteAffineVector("Position", s.Position().GetAsAffine());
  node.WriteAffineVector("Scale", s.Scale().GetAsAffine());
  node.WriteAffineVector("Direction", s.Direction().GetAsAffine());
  node.WriteAffineVector("Up", s.Up().GetAsAffine());
  node.WriteBoolean("Visible", s.Visible());
}

// The coordinates write themselves in their own format, followed by Visible. Without names in the
// record, ReadPlacementRecord has to read in exactly this order.
template <class S>
void WritePlacementRecord(TVirtualWriter& w, const S& s) {
  s.Position().WriteData(w);
  s.Scale().WriteData(w);
  s.Direction().WriteData(w);
  s.Up().WriteData(w);
  w.WriteBoolValue(s.Visible());
}

// Reads straight into the sprite's coordinates, without the test for unchanged values that the
// tree form makes.
template <class S>
void ReadPlacementRecord(TVirtualReader& r, S& s) {
  s.Position().ReadData(r);
  s.Scale().ReadData(r);
  s.Direction().ReadData(r);
  s.Up().ReadData(r);
  s.SetVisible(r.ReadBoolValue());
}

// Each setting of a run below passes through one of these by its name and
// field: a tree node's key of that name (Single, Boolean or vector) or the
// record's next value (Float, Boolean or 12 raw bytes).
struct TKeyReader {
  // Only a reference, so the visitor must not outlive the node; the functions below create one for
  // a single call.
  const TKRTParserStruct& node;
  // The type of the field picks the overload. The references let only a float, a bool or a vector
  // bind, so a field of another type, such as an integer, fails to compile instead of being
  // converted.
  void operator()(std::string_view key, float& v) const { v = node.ReadSingle(key, v); }
  void operator()(std::string_view key, bool& v) const { v = node.ReadBoolean(key, v); }
  void operator()(std::string_view key, TVec3f& v) const { v = ReadPoint(node, key, v); }
};

// Mirrors TKeyReader for saving. Its operators can be const although they write, because the
// constness covers the reference and not the node behind it.
struct TKeyWriter {
  TKRTParserStruct& node;
  void operator()(std::string_view key, float v) const { node.WriteSingle(key, v); }
  void operator()(std::string_view key, bool v) const { node.WriteBoolean(key, v); }
  void operator()(std::string_view key, const TVec3f& v) const { node.WriteAffineVector(key, v); }
};

// The key is ignored because record values have no names. What a value means depends only on how
// many were read before it, so the order of the calls must equal that of the writing.
struct TRecordReader {
  TVirtualReader& reader;
  void operator()(std::string_view, float& v) const { v = ReadSingle(reader); }
  void operator()(std::string_view, bool& v) const { v = reader.ReadBoolValue(); }
  void operator()(std::string_view, TVec3f& v) const { v = ReadRawVector(reader); }
};

// Writes the same kinds of value as TRecordReader takes back: each overload here needs its partner
// there to consume the same data.
struct TRecordWriter {
  TVirtualWriter& writer;
  void operator()(std::string_view, float v) const { writer.WriteFloatValue(v); }
  void operator()(std::string_view, bool v) const { writer.WriteBoolValue(v); }
  void operator()(std::string_view, const TVec3f& v) const { WriteRawVector(writer, v); }
};

// Turn, the scale and rotation lerp, SleepTime, the position lerp, in the
// order both forms store them (S const or not).
template <class S, class F>
void ForMotionSettings(S& s, const F& f) {
  // One list serves all four visitors, so reading and writing cannot drift apart. For the tree the
  // order is free, but for records it is the format: if LerpScale were moved before Turn, an
  // existing record's Turn value would be read as a boolean and all that follows would be misread.
  f("Turn", s.Turn);
  f("LerpScale", s.LerpScale);
  f("LerpRotation", s.LerpRotation);
  f("StartScale", s.StartScale);
  f("StartRotation", s.StartRotation);
  f("EndScale", s.EndScale);
  f("EndRotation", s.EndRotation);
  // SleepTime stands between the scale and rotation lerp and the position lerp; grouping it
  // elsewhere would change the record. TurnTime and TurnDelta are not part of this run, so a
  // caller that stores them has to do so itself.
  f("SleepTime", s.SleepTime);
  f("StartPosition", s.StartPosition);
  f("EndPosition", s.EndPosition);
  f("LerpPosition", s.LerpPosition);
  f("LerpAround", s.LerpAround);
}

// The fade (AlphaStartFactor .. AlphaPower, its three switches) and Enabled.
template <class S, class F>
void ForFadeSettings(S& s, const F& f) {
  // The order is the record's format here too: five numbers, three switches, then Enabled.
  // StepSprite changes several of these fields when the animation filter shows or hides the
  // sprite, so a save made during such a fade stores the fade's values and not those set before
  // it.
  f("AlphaStartFactor", s.AlphaStartFactor);
  f("AlphaEndFactor", s.AlphaEndFactor);
  f("AlphaTime", s.AlphaTime);
  f("AlphaDelta", s.AlphaDelta);
  f("AlphaPower", s.AlphaPower);
  f("AlphaReset", s.AlphaReset);
  f("AlphaDisabled", s.AlphaDisabled);
  f("AlphaInvisible", s.AlphaInvisible);
  f("Enabled", s.Enabled);
}

// The sprite must not be const, as the visitor assigns to its fields. Keys the node lacks leave
// their fields as they are.
template <class S>
void ReadMotionKeys(const TKRTParserStruct& node, S& s) {
  ForMotionSettings(s, TKeyReader{node});
}
// Takes the sprite as const, so S is deduced as a const type inside the run; a reading visitor
// passed here by mistake would not compile.
template <class S>
void WriteMotionKeys(TKRTParserStruct& node, const S& s) {
  ForMotionSettings(s, TKeyWriter{node});
}
// Has to be paired with ReadMotionRecord at the same position in the record.
template <class S>
void WriteMotionRecord(TVirtualWriter& w, const S& s) {
  ForMotionSettings(s, TRecordWriter{w});
}
// Overwrites every field of the run, because a record, unlike a tree node, has no way to leave a
// value out.
template <class S>
void ReadMotionRecord(TVirtualReader& r, S& s) {
  ForMotionSettings(s, TRecordReader{r});
}

// Like ReadMotionKeys, lays the keys present over the sprite's current values, so a node naming
// only AlphaTime changes nothing else.
template <class S>
void ReadFadeKeys(const TKRTParserStruct& node, S& s) {
  ForFadeSettings(s, TKeyReader{node});
}
// Writes each setting of the run, also those at their defaults, so loading the node does not
// depend on the state of the sprite it is read into.
template <class S>
void WriteFadeKeys(TKRTParserStruct& node, const S& s) {
  ForFadeSettings(s, TKeyWriter{node});
}
// The run has no marker or count of its own; the caller's order of runs decides where it lies in
// the record.
template <class S>
void WriteFadeRecord(TVirtualWriter& w, const S& s) {
  ForFadeSettings(s, TRecordWriter{w});
}
// Must be called where WriteFadeRecord was, after the same preceding values, and takes exactly the
// nine values that one wrote.
template <class S>
void ReadFadeRecord(TVirtualReader& r, S& s) {
  ForFadeSettings(s, TRecordReader{r});
}

}  // namespace engine::spritefx
