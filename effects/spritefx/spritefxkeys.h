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
#define ENGINE_SPRITE_FIELD(N) P::template PartField<&FX::Sprite, &S::N>(#N)
  std::vector<TPropertyRow<FX>> rows(own);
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
// Value helpers

inline TVec3f ReadPoint(const TKRTParserStruct& node, std::string_view path, const TVec3f& current) {
  TVec3f v;
  node.ReadAffineVector(path, current, v, 3);
  return v;
}

// Set only when the node's value differs, so that an unchanged one does not
// mark the sprite's matrix changed.
inline void ReadCoordinates(const TKRTParserStruct& node, std::string_view path, TKRTCoordinates& c, bool point) {
  const TVec3f current = c.GetAsAffine();
  const TVec3f v = ReadPoint(node, path, current);
  if (v.x == current.x && v.y == current.y && v.z == current.z) return;
  if (point)
    c.SetPoint(v.x, v.y, v.z);
  else
    c.SetVector(v.x, v.y, v.z);
}

inline void WriteColorValue(TVirtualWriter& writer, const TVector4f& color) {
  TKRTColor(nullptr, color).WriteData(writer.Stream());
}

inline TVector4f ReadColorValue(TVirtualReader& reader) {
  TKRTColor color(nullptr);
  color.ReadData(reader.Stream());
  return color.Color();
}

inline void WriteRaw3(TVirtualWriter& writer, const TVec3f& v) {
  const float xyz[3] = {v.x, v.y, v.z};
  writer.WriteRaw(xyz, int32_t(sizeof xyz));
}

inline TVec3f ReadRaw3(TVirtualReader& reader) {
  float xyz[3];
  reader.ReadRaw(xyz, int32_t(sizeof xyz));
  return {xyz[0], xyz[1], xyz[2]};
}

inline float ReadSingle(TVirtualReader& reader) { return float(reader.ReadFloatValue()); }

// ---------------------------------------------------------------------------
// Runs both sprites store alike

// Position, Scale, Direction, Up, Visible.
template <class S>
void ReadPlacementKeys(const TKRTParserStruct& node, S& s) {
  ReadCoordinates(node, "Position", s.Position(), true);
  ReadCoordinates(node, "Scale", s.Scale(), false);
  ReadCoordinates(node, "Direction", s.Direction(), false);
  ReadCoordinates(node, "Up", s.Up(), false);
  s.SetVisible(node.ReadBoolean("Visible", s.Visible()));
}

template <class S>
void WritePlacementKeys(TKRTParserStruct& node, const S& s) {
  node.WriteAffineVector("Position", s.Position().GetAsAffine());
  node.WriteAffineVector("Scale", s.Scale().GetAsAffine());
  node.WriteAffineVector("Direction", s.Direction().GetAsAffine());
  node.WriteAffineVector("Up", s.Up().GetAsAffine());
  node.WriteBoolean("Visible", s.Visible());
}

template <class S>
void WritePlacementRecord(TVirtualWriter& w, const S& s) {
  s.Position().WriteData(w);
  s.Scale().WriteData(w);
  s.Direction().WriteData(w);
  s.Up().WriteData(w);
  w.WriteBoolValue(s.Visible());
}

template <class S>
void ReadPlacementRecord(TVirtualReader& r, S& s) {
  s.Position().ReadData(r);
  s.Scale().ReadData(r);
  s.Direction().ReadData(r);
  s.Up().ReadData(r);
  s.SetVisible(r.ReadBoolValue());
}

// Turn, the scale and rotation lerp, SleepTime, the position lerp.
template <class S>
void ReadMotionKeys(const TKRTParserStruct& node, S& s) {
  s.Turn = node.ReadSingle("Turn", s.Turn);
  s.LerpScale = node.ReadBoolean("LerpScale", s.LerpScale);
  s.LerpRotation = node.ReadBoolean("LerpRotation", s.LerpRotation);
  s.StartScale = node.ReadSingle("StartScale", s.StartScale);
  s.StartRotation = node.ReadSingle("StartRotation", s.StartRotation);
  s.EndScale = node.ReadSingle("EndScale", s.EndScale);
  s.EndRotation = node.ReadSingle("EndRotation", s.EndRotation);
  s.SleepTime = node.ReadSingle("SleepTime", s.SleepTime);
  s.StartPosition = ReadPoint(node, "StartPosition", s.StartPosition);
  s.EndPosition = ReadPoint(node, "EndPosition", s.EndPosition);
  s.LerpPosition = node.ReadBoolean("LerpPosition", s.LerpPosition);
  s.LerpAround = node.ReadBoolean("LerpAround", s.LerpAround);
}

template <class S>
void WriteMotionKeys(TKRTParserStruct& node, const S& s) {
  node.WriteSingle("Turn", s.Turn);
  node.WriteBoolean("LerpScale", s.LerpScale);
  node.WriteBoolean("LerpRotation", s.LerpRotation);
  node.WriteSingle("StartScale", s.StartScale);
  node.WriteSingle("StartRotation", s.StartRotation);
  node.WriteSingle("EndScale", s.EndScale);
  node.WriteSingle("EndRotation", s.EndRotation);
  node.WriteSingle("SleepTime", s.SleepTime);
  node.WriteAffineVector("StartPosition", s.StartPosition);
  node.WriteAffineVector("EndPosition", s.EndPosition);
  node.WriteBoolean("LerpPosition", s.LerpPosition);
  node.WriteBoolean("LerpAround", s.LerpAround);
}

template <class S>
void WriteMotionRecord(TVirtualWriter& w, const S& s) {
  w.WriteFloatValue(s.Turn);
  w.WriteBoolValue(s.LerpScale);
  w.WriteBoolValue(s.LerpRotation);
  for (float f : {s.StartScale, s.StartRotation, s.EndScale, s.EndRotation, s.SleepTime}) w.WriteFloatValue(f);
  WriteRaw3(w, s.StartPosition);
  WriteRaw3(w, s.EndPosition);
  w.WriteBoolValue(s.LerpPosition);
  w.WriteBoolValue(s.LerpAround);
}

template <class S>
void ReadMotionRecord(TVirtualReader& r, S& s) {
  s.Turn = ReadSingle(r);
  s.LerpScale = r.ReadBoolValue();
  s.LerpRotation = r.ReadBoolValue();
  for (float* f : {&s.StartScale, &s.StartRotation, &s.EndScale, &s.EndRotation, &s.SleepTime}) *f = ReadSingle(r);
  s.StartPosition = ReadRaw3(r);
  s.EndPosition = ReadRaw3(r);
  s.LerpPosition = r.ReadBoolValue();
  s.LerpAround = r.ReadBoolValue();
}

// The fade (AlphaStartFactor .. AlphaPower, its three switches) and Enabled.
template <class S>
void ReadFadeKeys(const TKRTParserStruct& node, S& s) {
  s.AlphaStartFactor = node.ReadSingle("AlphaStartFactor", s.AlphaStartFactor);
  s.AlphaEndFactor = node.ReadSingle("AlphaEndFactor", s.AlphaEndFactor);
  s.AlphaTime = node.ReadSingle("AlphaTime", s.AlphaTime);
  s.AlphaDelta = node.ReadSingle("AlphaDelta", s.AlphaDelta);
  s.AlphaPower = node.ReadSingle("AlphaPower", s.AlphaPower);
  s.AlphaReset = node.ReadBoolean("AlphaReset", s.AlphaReset);
  s.AlphaDisabled = node.ReadBoolean("AlphaDisabled", s.AlphaDisabled);
  s.AlphaInvisible = node.ReadBoolean("AlphaInvisible", s.AlphaInvisible);
  s.Enabled = node.ReadBoolean("Enabled", s.Enabled);
}

template <class S>
void WriteFadeKeys(TKRTParserStruct& node, const S& s) {
  node.WriteSingle("AlphaStartFactor", s.AlphaStartFactor);
  node.WriteSingle("AlphaEndFactor", s.AlphaEndFactor);
  node.WriteSingle("AlphaTime", s.AlphaTime);
  node.WriteSingle("AlphaDelta", s.AlphaDelta);
  node.WriteSingle("AlphaPower", s.AlphaPower);
  node.WriteBoolean("AlphaReset", s.AlphaReset);
  node.WriteBoolean("AlphaDisabled", s.AlphaDisabled);
  node.WriteBoolean("AlphaInvisible", s.AlphaInvisible);
  node.WriteBoolean("Enabled", s.Enabled);
}

template <class S>
void WriteFadeRecord(TVirtualWriter& w, const S& s) {
  for (float f : {s.AlphaStartFactor, s.AlphaEndFactor, s.AlphaTime, s.AlphaDelta, s.AlphaPower}) w.WriteFloatValue(f);
  for (bool b : {s.AlphaReset, s.AlphaDisabled, s.AlphaInvisible, s.Enabled}) w.WriteBoolValue(b);
}

template <class S>
void ReadFadeRecord(TVirtualReader& r, S& s) {
  for (float* f : {&s.AlphaStartFactor, &s.AlphaEndFactor, &s.AlphaTime, &s.AlphaDelta, &s.AlphaPower})
    *f = ReadSingle(r);
  for (bool* b : {&s.AlphaReset, &s.AlphaDisabled, &s.AlphaInvisible, &s.Enabled}) *b = r.ReadBoolValue();
}

}  // namespace engine::spritefx
