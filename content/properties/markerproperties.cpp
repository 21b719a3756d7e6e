// Slots 20 and 21: TXSelectionProperty, TXDecalProperty.
#include "base/files/tree.h"
#include "content/properties/propertyio.h"
#include "content/properties/slotproperties.h"
#include "render/images/color.h"
#include "render/materials/material.h"

namespace engine {

using namespace propertyio;

// ---------------------------------------------------------------------------
// TXSelectionProperty

TXSelectionProperty::TXSelectionProperty(TXProperties* ownerProperties)
    : TXBaseProperty(ownerProperties),
      selectionColor_(std::make_unique<TKRTColor>(nullptr)),
      material_(std::make_unique<TKRTMaterial>(nullptr)) {}

// Defined here because deleting through the unique_ptr members needs the complete color and
// material types, which this file includes.
TXSelectionProperty::~TXSelectionProperty() = default;

// The color is assigned into the object the property owns, so the caller keeps its own and the
// owned object stays the same one.
void TXSelectionProperty::SetSelectionColor(const TKRTColor& color) { selectionColor_->Assign(&color); }

bool TXSelectionProperty::LoadFromParser(const TKRTParserStruct* node) {
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  // Files name stoTexture "stoRectangle"; the name table holds the file names.
  ReadPresent(*node, "SelectionOption", SelectionOption);
  ReadPresent(*node, "SelectionSize", SelectionSize);
  ReadPresent(*node, "SelectionOffsetY", SelectionOffsetY);
  ReadPresent(*node, "SelectionAutoScale", SelectionAutoScale);
  ReadPresent(*node, "SelectionTerrainCollide", SelectionTerrainCollide);
  ReadPresent(*node, "SelectionWidth", SelectionWidth);
  TVector4f color;
  // Without the key the color becomes 0, 0, 0, 0 instead of keeping its old value.
  node->ReadColor("SelectionColor", TVector4f{0, 0, 0, 0}, color);
  selectionColor_->SetColor(color);
  // Both material names fall back to empty, so a reload without them also drops the earlier
  // reference.
  ReadOrDefault(*node, "MaterialName", MaterialName, std::string());
  ReadOrDefault(*node, "MaterialLibraryName", MaterialLibraryName, std::string());
  return true;
}

// Only the material's name and library name are saved, not the contents of material_. After a
// load, material_ is still whatever it was before.
bool TXSelectionProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "SelectionOption", SelectionOption);
  WriteKey(*node, "SelectionSize", SelectionSize);
  WriteKey(*node, "SelectionOffsetY", SelectionOffsetY);
  WriteKey(*node, "SelectionAutoScale", SelectionAutoScale);
  WriteKey(*node, "SelectionTerrainCollide", SelectionTerrainCollide);
  WriteKey(*node, "SelectionWidth", SelectionWidth);
  node->WriteColor("SelectionColor", selectionColor_->Color());
  WriteKey(*node, "MaterialName", MaterialName);
  WriteKey(*node, "MaterialLibraryName", MaterialLibraryName);
  return true;
}

void TXSelectionProperty::CopyFields(const TXSelectionProperty& s) {
  // Guards the assignments of the owned objects below from being made onto themselves.
  if (&s == this) return;
  SelectionOption = s.SelectionOption;
  SelectionSize = s.SelectionSize;
  SelectionOffsetY = s.SelectionOffsetY;
  SelectionAutoScale = s.SelectionAutoScale;
  SelectionTerrainCollide = s.SelectionTerrainCollide;
  SelectionWidth = s.SelectionWidth;
  // Color and material are owned through unique_ptr, so their contents are assigned and not the
  // pointers; each property keeps separate objects.
  selectionColor_->Assign(s.selectionColor_.get());
  MaterialName = s.MaterialName;
  MaterialLibraryName = s.MaterialLibraryName;
  // Copying between properties is the only path here that carries the material itself; the parser
  // and stream forms leave it out.
  material_->Assign(s.material_.get());
}

void TXSelectionProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXSelectionProperty>(source)) CopyFields(*s);
}

// Takes over every field that Assign does, material included, but leaves the base part alone.
bool TXSelectionProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXSelectionProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

// Like the parser form, the stream holds the material's names and not its contents.
void TXSelectionProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, SelectionOption);
  WriteField(*stream, SelectionSize);
  WriteField(*stream, SelectionOffsetY);
  WriteField(*stream, SelectionAutoScale);
  WriteField(*stream, SelectionTerrainCollide);
  WriteField(*stream, SelectionWidth);
  // Components go out from index 3 down to 0: a color of 0.1, 0.2, 0.3, 1 is written as 1, 0.3,
  // 0.2, 0.1. The reader counts down in the same way; turning round one loop alone would reverse
  // the color.
  for (int i = 3; i >= 0; --i) WriteField(*stream, selectionColor_->Color()[i]);
  WriteField(*stream, MaterialName);
  WriteField(*stream, MaterialLibraryName);
}

void TXSelectionProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, SelectionOption);
  ReadField(*stream, SelectionSize);
  ReadField(*stream, SelectionOffsetY);
  ReadField(*stream, SelectionAutoScale);
  ReadField(*stream, SelectionTerrainCollide);
  ReadField(*stream, SelectionWidth);
  // All four components are collected first, so the owned color is set once, with a complete
  // value.
  TVector4f color;
  for (int i = 3; i >= 0; --i) ReadField(*stream, color[i]);
  selectionColor_->SetColor(color);
  ReadField(*stream, MaterialName);
  ReadField(*stream, MaterialLibraryName);
}

// ---------------------------------------------------------------------------
// TXDecalProperty

bool TXDecalProperty::LoadFromParser(const TKRTParserStruct* node) {
  // If the base fails, the decal fields and the library list are left as they were.
  if (!TXBaseProperty::LoadFromParser(node)) return false;
  ReadPresent(*node, "RandomDecal", RandomDecal);
  ReadPresent(*node, "DefaultDecalName", DefaultDecalName);
  ReadPresent(*node, "AutoDestroyDecal", AutoDestroyDecal);
  node->ReadStringList("DecalLibraryNames", &DecalLibraryNames);
  return true;
}

// The library names are written as a list under one key, which LoadFromParser reads back by the
// same name.
bool TXDecalProperty::SaveToParser(TKRTParserStruct* node) const {
  if (!TXBaseProperty::SaveToParser(node)) return false;
  WriteKey(*node, "RandomDecal", RandomDecal);
  WriteKey(*node, "DefaultDecalName", DefaultDecalName);
  WriteKey(*node, "AutoDestroyDecal", AutoDestroyDecal);
  node->WriteStringList("DecalLibraryNames", &DecalLibraryNames);
  return true;
}

void TXDecalProperty::CopyFields(const TXDecalProperty& s) {
  RandomDecal = s.RandomDecal;
  DefaultDecalName = s.DefaultDecalName;
  AutoDestroyDecal = s.AutoDestroyDecal;
  // The list is a plain member, so its entries are copied; unlike the classification list of
  // TXStringProperty it is not shared, and later changes on one side do not reach the other.
  DecalLibraryNames.Assign(&s.DecalLibraryNames);
}

void TXDecalProperty::Assign(const TXBaseProperty* source) {
  TXBaseProperty::Assign(source);
  if (const auto* s = SourceOfClass<TXDecalProperty>(source)) CopyFields(*s);
}

// False means that the source gave nothing to copy; the decal settings are then unchanged.
bool TXDecalProperty::UpdateFrom(const TXBaseProperty* source) {
  const auto* s = UpdateSource<TXDecalProperty>(source);
  if (!s) return false;
  CopyFields(*s);
  return true;
}

// The list comes last, after the three simple fields, and ReadFromStream has to keep it there.
void TXDecalProperty::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TXBaseProperty::WriteToStream(stream);
  WriteField(*stream, RandomDecal);
  WriteField(*stream, DefaultDecalName);
  WriteField(*stream, AutoDestroyDecal);
  WriteField(*stream, DecalLibraryNames);
}

// A null stream changes nothing; otherwise the base part must be consumed first, or the decal
// fields would be read from its bytes.
void TXDecalProperty::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TXBaseProperty::ReadFromStream(stream);
  ReadField(*stream, RandomDecal);
  ReadField(*stream, DefaultDecalName);
  ReadField(*stream, AutoDestroyDecal);
  ReadField(*stream, DecalLibraryNames);
}

}  // namespace engine
