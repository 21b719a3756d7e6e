// Slots 10, 11 and 15-18: TXMoveProperty, TXRotateProperty,
// TXScaleProperty, TXDirectionUpProperty, TXDispersitionProperty,
// TXOffsetProperty.
#include "base/files/tree.h"
#include "content/properties/propertyio.h"
#include "content/properties/slotproperties.h"

namespace engine {

using namespace propertyio;

// ---------------------------------------------------------------------------
// TXMoveProperty

bool TXMoveProperty::LoadFromParser(const TKRTParserStruct* node) {
  // The base part loads first. When it returns false, the load stops before any move field is
  // touched, so they keep their values. The lines below dereference node without a check of their
  // own, so this result is the only gate in front of them.
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  // The four keys are independent, and a missing one leaves its field alone. Loading a second node
  // over the first therefore works as an overlay: a node holding only "MoveStep" changes MoveStep
  // and keeps the other three.
  ReadPresent(*node, "MoveStep", MoveStep);
  ReadPresent(*node, "MoveStepInterval", MoveStepInterval);
  ReadPresent(*node, "EpsilonDistance", EpsilonDistance);
  ReadPresent(*node, "VirtualDirection", VirtualDirection);
  return true;
}

// The key names must stay identical to those in LoadFromParser. A name changed on one side only
// would raise no error, because a reload treats the unknown key as absent and keeps whatever the
// field held.
bool TXMoveProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "MoveStep", MoveStep);
  WriteKey(*node, "MoveStepInterval", MoveStepInterval);
  WriteKey(*node, "EpsilonDistance", EpsilonDistance);
  WriteKey(*node, "VirtualDirection", VirtualDirection);
  return true;
}

// Copies only the fields this class adds. The base part is left to the callers, and that is where
// Assign and UpdateFrom differ.
void TXMoveProperty::CopyFields(const TXMoveProperty& s) {
  MoveStep = s.MoveStep;
  MoveStepInterval = s.MoveStepInterval;
  EpsilonDistance = s.EpsilonDistance;
  VirtualDirection = s.VirtualDirection;
}

// The base part is assigned before the class of source is tested. A source that SourceOfClass does
// not accept therefore still passes through TXBaseProperty::Assign, while the move fields stay as
// they are.
void TXMoveProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXMoveProperty>(source)) CopyFields(*s);
}

// Unlike Assign, this does not call TXBaseProperty::Assign. The result tells the caller whether
// source was accepted; on false no move field has changed.
bool TXMoveProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXMoveProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

// The binary form is positional: WriteField gets a value but no key, so the base part and the four
// fields must leave in exactly the order ReadFromStream takes them. Without a stream nothing is
// written, the base part included.
void TXMoveProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, MoveStep);
  WriteField(*stream, MoveStepInterval);
  WriteField(*stream, EpsilonDistance);
  WriteField(*stream, VirtualDirection);
}

// Has no counterpart to an absent key: each of the four fields is taken from the stream in turn. A
// field added, dropped or moved on one side only would shift every later read, including records
// that follow this one in the same stream.
void TXMoveProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, MoveStep);
  ReadField(*stream, MoveStepInterval);
  ReadField(*stream, EpsilonDistance);
  ReadField(*stream, VirtualDirection);
}

// ---------------------------------------------------------------------------
// TXRotateProperty

bool TXRotateProperty::LoadFromParser(const TKRTParserStruct* node) {
  // A false result from the base leaves the turn fields untouched and is passed straight on to the
  // caller.
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "TurnStep", TurnStep);
  ReadPresent(*node, "TurnStepInterval", TurnStepInterval);
  ReadPresent(*node, "EpsilonAngle", EpsilonAngle);
  ReadPresent(*node, "VirtualUp", VirtualUp);
  return true;
}

// A false result from the base ends the save before any turn key is added to node.
bool TXRotateProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "TurnStep", TurnStep);
  WriteKey(*node, "TurnStepInterval", TurnStepInterval);
  WriteKey(*node, "EpsilonAngle", EpsilonAngle);
  WriteKey(*node, "VirtualUp", VirtualUp);
  return true;
}

// TurnStepInterval comes before TurnStep here, the reverse of the stream methods. The assignments
// do not depend on each other, so this order carries no meaning; the order in the stream does.
void TXRotateProperty::CopyFields(const TXRotateProperty& s) {
  TurnStepInterval = s.TurnStepInterval;
  TurnStep = s.TurnStep;
  EpsilonAngle = s.EpsilonAngle;
  VirtualUp = s.VirtualUp;
}

void TXRotateProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXRotateProperty>(source)) CopyFields(*s);
}

// On success the turn fields equal those of source, including values source merely holds as
// defaults. There is no per-field "present" test as there is when loading from a parser node.
bool TXRotateProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXRotateProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

void TXRotateProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  // TurnStep goes first and TurnStepInterval second; ReadFromStream relies on this, as nothing in
  // the stream names the fields.
  WriteField(*stream, TurnStep);
  WriteField(*stream, TurnStepInterval);
  WriteField(*stream, EpsilonAngle);
  WriteField(*stream, VirtualUp);
}

void TXRotateProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, TurnStep);
  ReadField(*stream, TurnStepInterval);
  ReadField(*stream, EpsilonAngle);
  ReadField(*stream, VirtualUp);
}

// ---------------------------------------------------------------------------
// TXScaleProperty

bool TXScaleProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  // A node that gives only "MinScaleFactor" and "MaxScaleFactor" narrows the limits and leaves
  // DefaultScale, RandomScale and DefaultScaleFactor at the values set earlier.
  ReadPresent(*node, "DefaultScale", DefaultScale);
  ReadPresent(*node, "RandomScale", RandomScale);
  ReadPresent(*node, "MinScaleFactor", MinScaleFactor);
  ReadPresent(*node, "MaxScaleFactor", MaxScaleFactor);
  ReadPresent(*node, "DefaultScaleFactor", DefaultScaleFactor);
  return true;
}

bool TXScaleProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "DefaultScale", DefaultScale);
  WriteKey(*node, "RandomScale", RandomScale);
  WriteKey(*node, "MinScaleFactor", MinScaleFactor);
  WriteKey(*node, "MaxScaleFactor", MaxScaleFactor);
  WriteKey(*node, "DefaultScaleFactor", DefaultScaleFactor);
  return true;
}

// Shared by Assign and UpdateFrom, so a new scale field added here reaches both. It also needs its
// line in the two parser methods and the two stream methods.
void TXScaleProperty::CopyFields(const TXScaleProperty& s) {
  DefaultScale = s.DefaultScale;
  RandomScale = s.RandomScale;
  MinScaleFactor = s.MinScaleFactor;
  MaxScaleFactor = s.MaxScaleFactor;
  DefaultScaleFactor = s.DefaultScaleFactor;
}

void TXScaleProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXScaleProperty>(source)) CopyFields(*s);
}

bool TXScaleProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXScaleProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

// DefaultScale and DefaultScaleFactor are separate values at opposite ends of the record, first
// and fifth; swapping them here without doing the same in ReadFromStream would exchange their
// meaning on reading.
void TXScaleProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, DefaultScale);
  WriteField(*stream, RandomScale);
  WriteField(*stream, MinScaleFactor);
  WriteField(*stream, MaxScaleFactor);
  WriteField(*stream, DefaultScaleFactor);
}

void TXScaleProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, DefaultScale);
  ReadField(*stream, RandomScale);
  ReadField(*stream, MinScaleFactor);
  ReadField(*stream, MaxScaleFactor);
  ReadField(*stream, DefaultScaleFactor);
}

// ---------------------------------------------------------------------------
// TXDirectionUpProperty

bool TXDirectionUpProperty::LoadFromParser(const TKRTParserStruct* node) {
  // Nothing below runs when the base refuses the node, so direction, up and the angle settings
  // stay together as one unchanged set.
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "DefaultDirection", DefaultDirection);
  ReadPresent(*node, "DefaultUp", DefaultUp);
  // Pitch, roll and turn each have the same three keys: Random, Default and Delta. Each key is
  // read on its own, so a node with only "DeltaTurnAngle" leaves RandomTurnAngle and
  // DefaultTurnAngle as they were.
  ReadPresent(*node, "RandomPitchAngle", RandomPitchAngle);
  ReadPresent(*node, "DefaultPitchAngle", DefaultPitchAngle);
  ReadPresent(*node, "DeltaPitchAngle", DeltaPitchAngle);
  ReadPresent(*node, "RandomRollAngle", RandomRollAngle);
  ReadPresent(*node, "DefaultRollAngle", DefaultRollAngle);
  ReadPresent(*node, "DeltaRollAngle", DeltaRollAngle);
  ReadPresent(*node, "RandomTurnAngle", RandomTurnAngle);
  ReadPresent(*node, "DefaultTurnAngle", DefaultTurnAngle);
  ReadPresent(*node, "DeltaTurnAngle", DeltaTurnAngle);
  return true;
}

bool TXDirectionUpProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "DefaultDirection", DefaultDirection);
  WriteKey(*node, "DefaultUp", DefaultUp);
  WriteKey(*node, "RandomPitchAngle", RandomPitchAngle);
  WriteKey(*node, "DefaultPitchAngle", DefaultPitchAngle);
  WriteKey(*node, "DeltaPitchAngle", DeltaPitchAngle);
  WriteKey(*node, "RandomRollAngle", RandomRollAngle);
  WriteKey(*node, "DefaultRollAngle", DefaultRollAngle);
  WriteKey(*node, "DeltaRollAngle", DeltaRollAngle);
  WriteKey(*node, "RandomTurnAngle", RandomTurnAngle);
  WriteKey(*node, "DefaultTurnAngle", DefaultTurnAngle);
  WriteKey(*node, "DeltaTurnAngle", DeltaTurnAngle);
  return true;
}

// Direction and up are copied as stored, next to the angle settings; no angle is applied to them
// here.
void TXDirectionUpProperty::CopyFields(const TXDirectionUpProperty& s) {
  DefaultDirection = s.DefaultDirection;
  DefaultUp = s.DefaultUp;
  RandomPitchAngle = s.RandomPitchAngle;
  DefaultPitchAngle = s.DefaultPitchAngle;
  DeltaPitchAngle = s.DeltaPitchAngle;
  RandomRollAngle = s.RandomRollAngle;
  DefaultRollAngle = s.DefaultRollAngle;
  DeltaRollAngle = s.DeltaRollAngle;
  RandomTurnAngle = s.RandomTurnAngle;
  DefaultTurnAngle = s.DefaultTurnAngle;
  DeltaTurnAngle = s.DeltaTurnAngle;
}

void TXDirectionUpProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXDirectionUpProperty>(source)) CopyFields(*s);
}

// Returns false without touching any of the eleven fields when UpdateSource yields nothing, so a
// partial update cannot result from a refused source.
bool TXDirectionUpProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXDirectionUpProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

void TXDirectionUpProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, DefaultDirection);
  WriteField(*stream, DefaultUp);
  // The order is pitch, roll, turn, and within each group random, default, delta. The groups look
  // alike, so a swapped line is easy to overlook, yet it would hand one axis the values of another
  // on reading.
  WriteField(*stream, RandomPitchAngle);
  WriteField(*stream, DefaultPitchAngle);
  WriteField(*stream, DeltaPitchAngle);
  WriteField(*stream, RandomRollAngle);
  WriteField(*stream, DefaultRollAngle);
  WriteField(*stream, DeltaRollAngle);
  WriteField(*stream, RandomTurnAngle);
  WriteField(*stream, DefaultTurnAngle);
  WriteField(*stream, DeltaTurnAngle);
}

// Without a stream the property keeps its current state, base part included.
void TXDirectionUpProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, DefaultDirection);
  ReadField(*stream, DefaultUp);
  ReadField(*stream, RandomPitchAngle);
  ReadField(*stream, DefaultPitchAngle);
  ReadField(*stream, DeltaPitchAngle);
  ReadField(*stream, RandomRollAngle);
  ReadField(*stream, DefaultRollAngle);
  ReadField(*stream, DeltaRollAngle);
  ReadField(*stream, RandomTurnAngle);
  ReadField(*stream, DefaultTurnAngle);
  ReadField(*stream, DeltaTurnAngle);
}

// ---------------------------------------------------------------------------
// TXDispersitionProperty

bool TXDispersitionProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  // The spelling "Dispersition" is part of the stored key. It has to stay as it is, here and in
  // SaveToParser, for existing definitions to be found.
  ReadPresent(*node, "RandomDispersition", RandomDispersition);
  ReadPresent(*node, "DefaultDispersition", DefaultDispersition);
  ReadPresent(*node, "MaxDispersition", MaxDispersition);
  return true;
}

bool TXDispersitionProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "RandomDispersition", RandomDispersition);
  WriteKey(*node, "DefaultDispersition", DefaultDispersition);
  WriteKey(*node, "MaxDispersition", MaxDispersition);
  return true;
}

void TXDispersitionProperty::CopyFields(const TXDispersitionProperty& s) {
  RandomDispersition = s.RandomDispersition;
  DefaultDispersition = s.DefaultDispersition;
  MaxDispersition = s.MaxDispersition;
}

// For a source of another class the three dispersition fields survive, although the base
// assignment has already taken place.
void TXDispersitionProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXDispersitionProperty>(source)) CopyFields(*s);
}

bool TXDispersitionProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXDispersitionProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

// The base part precedes the three fields, so a change to what TXBaseProperty writes moves them
// too and must be matched by its reader.
void TXDispersitionProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, RandomDispersition);
  WriteField(*stream, DefaultDispersition);
  WriteField(*stream, MaxDispersition);
}

void TXDispersitionProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, RandomDispersition);
  ReadField(*stream, DefaultDispersition);
  ReadField(*stream, MaxDispersition);
}

// ---------------------------------------------------------------------------
// TXOffsetProperty

bool TXOffsetProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "Offset", Offset);
  ReadPresent(*node, "AutoOffset", AutoOffset);
  // The one key here with a fixed default: when it is absent the option goes back to ocoTerrain,
  // even if an earlier load or Assign had set something else. The neighbouring keys keep their
  // values in that case.
  ReadOrDefault(*node, "OffsetCollideOption", OffsetCollideOption, TXOffsetCollideOption::ocoTerrain);
  ReadPresent(*node, "AutoPlateauTerrain", AutoPlateauTerrain);
  ReadPresent(*node, "AutoPlateauTerrainRadius", AutoPlateauTerrainRadius);
  ReadPresent(*node, "AutoNormalizeTerrain", AutoNormalizeTerrain);
  // The three terrain flags must be read before "AutoExt", because its default is computed from
  // the fields, not from the node. A flag kept from an earlier load therefore counts as well. With
  // AutoNormalizeTerrain true and no "AutoExt" key, AutoExt becomes true; AutoPlateauTerrainRadius
  // has no influence.
  ReadPresent(*node, "AutoDirectToCenter", AutoDirectToCenter);
  // Files written before "AutoExt" existed: any terrain rule implies it.
  ReadOrDefault(*node, "AutoExt", AutoExt, AutoPlateauTerrain || AutoNormalizeTerrain || AutoDirectToCenter);
  return true;
}

bool TXOffsetProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "Offset", Offset);
  WriteKey(*node, "AutoOffset", AutoOffset);
  WriteKey(*node, "OffsetCollideOption", OffsetCollideOption);
  // Stored under its own key, so a reload takes this value instead of deriving it. AutoExt false
  // beside AutoPlateauTerrain true thus stays false.
  WriteKey(*node, "AutoExt", AutoExt);
  WriteKey(*node, "AutoPlateauTerrain", AutoPlateauTerrain);
  WriteKey(*node, "AutoPlateauTerrainRadius", AutoPlateauTerrainRadius);
  WriteKey(*node, "AutoNormalizeTerrain", AutoNormalizeTerrain);
  WriteKey(*node, "AutoDirectToCenter", AutoDirectToCenter);
  return true;
}

void TXOffsetProperty::CopyFields(const TXOffsetProperty& s) {
  Offset = s.Offset;
  AutoOffset = s.AutoOffset;
  OffsetCollideOption = s.OffsetCollideOption;
  // Copied as it stands and not derived again from the terrain flags, so a combination set
  // explicitly in source is preserved.
  AutoExt = s.AutoExt;
  AutoPlateauTerrain = s.AutoPlateauTerrain;
  AutoPlateauTerrainRadius = s.AutoPlateauTerrainRadius;
  AutoNormalizeTerrain = s.AutoNormalizeTerrain;
  AutoDirectToCenter = s.AutoDirectToCenter;
}

void TXOffsetProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXOffsetProperty>(source)) CopyFields(*s);
}

bool TXOffsetProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXOffsetProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

void TXOffsetProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, Offset);
  WriteField(*stream, AutoOffset);
  WriteField(*stream, OffsetCollideOption);
  WriteField(*stream, AutoPlateauTerrain);
  WriteField(*stream, AutoPlateauTerrainRadius);
  WriteField(*stream, AutoNormalizeTerrain);
  WriteField(*stream, AutoDirectToCenter);
  // Last in the binary record, whereas SaveToParser puts it before the terrain flags. Keys are
  // found by name and may stand anywhere, but this position is fixed by ReadFromStream.
  WriteField(*stream, AutoExt);
}

void TXOffsetProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, Offset);
  ReadField(*stream, AutoOffset);
  ReadField(*stream, OffsetCollideOption);
  ReadField(*stream, AutoPlateauTerrain);
  ReadField(*stream, AutoPlateauTerrainRadius);
  ReadField(*stream, AutoNormalizeTerrain);
  ReadField(*stream, AutoDirectToCenter);
  // Taken from the stream as written; the rule that derives it from the terrain flags belongs to
  // LoadFromParser alone.
  ReadField(*stream, AutoExt);
}

}  // namespace engine
