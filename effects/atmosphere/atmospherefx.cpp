#include "effects/atmosphere/atmospherefx.h"

#include <algorithm>

#include "base/files/log.h"
#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "base/maths/vectorgeometry.h"
#include "objects/gameobject.h"
#include "project/players/players.h"
#include "render/images/color.h"
#include "scene/tree/scene.h"
#include "script/symbols/handles.h"
#include "terrain/space/spacepartition.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTAtmosphereFXManager

void TKRTAtmosphereFXManager::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTAtmosphereFXManager*>(source)) {
    SetCadencer(other->Cadencer());
    SetRenderer(other->Renderer());
    ManagerName = other->ManagerName;
    return;
  }
  TXPFXManager::Assign(source);
}

// ---------------------------------------------------------------------------
// TKRTBAtmosphereFX

TKRTBAtmosphereFX::TKRTBAtmosphereFX(TKRTCollection* collection)
    : TXPFXEffect(collection), atmosphere_(std::make_unique<TKRTAtmosphere>()) {
  if (TKRTBaseSceneObject* owner = GetOrigin()) {
    if (owner->Scene()) atmosphere_->SetSun(owner->Scene()->GetFirstLightSource());
    atmosphere_->SetOwn(owner);
  }
}

TKRTBAtmosphereFX::~TKRTBAtmosphereFX() {
  SetManager(nullptr);
  atmosphere_.reset();
}

void TKRTBAtmosphereFX::CopySettings(const TKRTBAtmosphereFX& source) {
  atmosphere_->CopySettings(*source.atmosphere_);
  Unscale = source.Unscale;
  Unrotate = source.Unrotate;
  Unposition = source.Unposition;
}

void TKRTBAtmosphereFX::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTBAtmosphereFX*>(source)) {
    SetManager(other->Manager());
    CopySettings(*other);
  }
  TXPFXEffect::Assign(source);
}

namespace {

TXPlayer* PlayerOfObject(const TXGameObject& object) { return dynamic_cast<TXPlayer*>(object.GetGamePlayer()); }

// A game object's unique id as its partition knows it; 0 when stale.
int32_t LiveUniqueId(TXGameObject& object) {
  TXPlayer* player = PlayerOfObject(object);
  TXSpacePartition* space = player ? player->SpacePartition() : nullptr;
  return space && object.UniqueId > 0 && space->GetObjectByUniqueId(object.UniqueId) == &object ? object.UniqueId : 0;
}

}  // namespace

void TKRTBAtmosphereFX::ResolveSun(int32_t uniqueId, const std::string& playerName, const std::string& customName) {
  auto* owner = dynamic_cast<TXGameObject*>(GetOrigin());
  TXPlayer* player = owner ? PlayerOfObject(*owner) : nullptr;
  TKRTBaseSceneObject* sun = nullptr;
  if (TXSpacePartition* space = player ? player->SpacePartition() : nullptr; space && uniqueId > 0)
    sun = space->GetObjectByUniqueId(uniqueId);
  // An id that no object bears any longer (ids are given anew when a map
  // is built again) falls back to the names.
  if (!sun && !customName.empty() && player && player->Players())
    sun = player->Players()->FindGameObjectByNames(playerName, customName);
  atmosphere_->SetSun(sun);
}

void TKRTBAtmosphereFX::ProgressFrame(const TKRTProgressTimes& times) { atmosphere_->ProgressFrame(times); }

void TKRTBAtmosphereFX::RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  (void)buffer;
  if (!atmosphere_->Visible() || !OwnerIsVisible()) return;
  atmosphere_->OwnerAlphaFactor = std::clamp(GetOwnerAlpha(), 0.0f, 1.0f);
  atmosphere_->RenderContent(ctx, true, true);
  atmosphere_->OwnerAlphaFactor = 1;
}

void TKRTBAtmosphereFX::GetRenderMatrix(TMat4f& out) {
  TMat4f owner;
  GetOwnerMatrixWithout(Unscale, Unrotate, Unposition, owner);
  out = Mat4fMultiply(atmosphere_->LocalMatrixRef(), owner);
}

void TKRTBAtmosphereFX::TakeSlices(int32_t value) {
  if (value <= 0) {
    LogError("Atmosphere effect \"" + Name() + "\": Slices " + std::to_string(value) + " refused, kept at " +
             std::to_string(atmosphere_->Slices()));
    return;
  }
  atmosphere_->SetSlices(value);
}

// --- Typed properties

void TKRTBAtmosphereFX::SetBoolProperty(std::string_view name, bool value) {
  if (SameText(name, "Visible"))
    atmosphere_->SetVisible(value);
  else if (SameText(name, "Unscale"))
    Unscale = value;
  else if (SameText(name, "Unrotate"))
    Unrotate = value;
  else if (SameText(name, "Unposition"))
    Unposition = value;
}

bool TKRTBAtmosphereFX::GetBoolProperty(std::string_view name) const {
  if (SameText(name, "Visible")) return atmosphere_->Visible();
  if (SameText(name, "Unscale")) return Unscale;
  if (SameText(name, "Unrotate")) return Unrotate;
  if (SameText(name, "Unposition")) return Unposition;
  return false;
}

void TKRTBAtmosphereFX::SetIntProperty(std::string_view name, int32_t value) {
  if (SameText(name, "Sun")) {
    // A script's integer: only a live scene object's handle names a sun.
    if (auto* sun = CheckScriptHandle<TKRTBaseSceneObject>(value)) atmosphere_->SetSun(sun);
  } else if (SameText(name, "Slices")) {
    TakeSlices(value);
  }
}

int32_t TKRTBAtmosphereFX::GetIntProperty(std::string_view name) const {
  if (SameText(name, "Sun")) return ScriptHandleOf(atmosphere_->Sun());
  if (SameText(name, "Slices")) return atmosphere_->Slices();
  return 0;
}

void TKRTBAtmosphereFX::SetFloatProperty(std::string_view name, float value) {
  if (SameText(name, "Opacity"))
    atmosphere_->Opacity = value;
  else if (SameText(name, "AtmosphereRadius"))
    atmosphere_->SetAtmosphereRadius(value);
  else if (SameText(name, "PlanetRadius"))
    atmosphere_->SetPlanetRadius(value);
  else if (SameText(name, "OptimalAtmosphere"))
    atmosphere_->OptimalAtmosphere(value);
  else if (SameText(name, "OptimalAtmosphere2"))
    atmosphere_->OptimalAtmosphere2(value);
}

float TKRTBAtmosphereFX::GetFloatProperty(std::string_view name) const {
  if (SameText(name, "Opacity")) return atmosphere_->Opacity;
  if (SameText(name, "AtmosphereRadius")) return atmosphere_->AtmosphereRadius();
  if (SameText(name, "PlanetRadius")) return atmosphere_->PlanetRadius();
  return 0;
}

void TKRTBAtmosphereFX::SetStringProperty(std::string_view name, const std::string& value) {
  if (SameText(name, "BlendingMode"))
    atmosphere_->BlendingMode = EnumFromName(value, atmosphere_->BlendingMode);
  else if (SameText(name, "ToggleBlendingMode"))
    atmosphere_->ToggleBlendingMode();
}

void TKRTBAtmosphereFX::GetStringProperty(std::string_view name, std::string& text) const {
  if (SameText(name, "BlendingMode"))
    text = EnumToName(atmosphere_->BlendingMode);
  else
    text.clear();
}

void TKRTBAtmosphereFX::SetColorProperty(std::string_view name, float red, float green, float blue, float alpha) {
  if (SameText(name, "LowAtmColor"))
    atmosphere_->LowAtmColor = {red, green, blue, alpha};
  else if (SameText(name, "HighAtmColor"))
    atmosphere_->HighAtmColor = {red, green, blue, alpha};
}

void TKRTBAtmosphereFX::GetColorProperty(std::string_view name, float& red, float& green, float& blue,
                                         float& alpha) const {
  TVector4f c{0, 0, 0, 0};
  if (SameText(name, "LowAtmColor"))
    c = atmosphere_->LowAtmColor;
  else if (SameText(name, "HighAtmColor"))
    c = atmosphere_->HighAtmColor;
  red = c.x, green = c.y, blue = c.z, alpha = c.w;
}

void TKRTBAtmosphereFX::SetVectorProperty(std::string_view name, float x, float y, float z) {
  if (SameText(name, "Position")) atmosphere_->Position().SetPoint(x, y, z);
}

void TKRTBAtmosphereFX::GetVectorProperty(std::string_view name, float& x, float& y, float& z) const {
  TVector4f v{0, 0, 0, 0};
  if (SameText(name, "Position")) v = atmosphere_->Position().AsVector();
  x = v.x, y = v.y, z = v.z;
}

// --- Storage

namespace {

// The sun as it is stored: a game object by its unique id and names,
// anything else as none.
struct TStoredSun {
  int32_t uniqueId = 0;
  std::string playerName, customName;
};

TStoredSun StoredSun(TKRTBaseSceneObject* sun) {
  TStoredSun stored;
  if (auto* object = dynamic_cast<TXGameObject*>(sun)) {
    stored.uniqueId = LiveUniqueId(*object);
    stored.playerName = object->GetPlayerName();
    stored.customName = object->GetCustomName();
  }
  return stored;
}

void WriteColor(TVirtualWriter& writer, const TVector4f& color) {
  TKRTColor(nullptr, color).WriteData(writer.Stream());
}

TVector4f ReadColor(TVirtualReader& reader) {
  TKRTColor color(nullptr);
  color.ReadData(reader.Stream());
  return color.Color();
}

}  // namespace

void TKRTBAtmosphereFX::SaveItemData(TVirtualWriter& writer) const {
  TXPFXEffect::SaveItemData(writer);
  const TStoredSun sun = StoredSun(atmosphere_->Sun());
  writer.WriteIntValue(sun.uniqueId);
  writer.WriteStrValue(sun.playerName);
  writer.WriteStrValue(sun.customName);
  writer.WriteIntValue(atmosphere_->Slices());
  writer.WriteFloatValue(atmosphere_->Opacity);
  writer.WriteFloatValue(atmosphere_->AtmosphereRadius());
  writer.WriteFloatValue(atmosphere_->PlanetRadius());
  WriteColor(writer, atmosphere_->LowAtmColor);
  WriteColor(writer, atmosphere_->HighAtmColor);
  writer.WriteIntValue(int32_t(atmosphere_->BlendingMode));
  atmosphere_->Position().WriteData(writer);
  writer.WriteBoolValue(atmosphere_->Visible());
  writer.WriteBoolValue(Unscale);
  writer.WriteBoolValue(Unrotate);
  writer.WriteBoolValue(Unposition);
}

void TKRTBAtmosphereFX::LoadItemData(TVirtualReader& reader) {
  TXPFXEffect::LoadItemData(reader);
  const int32_t uniqueId = reader.ReadIntValue();
  const std::string playerName = reader.ReadStrValue();
  const std::string customName = reader.ReadStrValue();
  ResolveSun(uniqueId, playerName, customName);
  TakeSlices(reader.ReadIntValue());
  atmosphere_->Opacity = float(reader.ReadFloatValue());
  atmosphere_->SetAtmosphereRadius(float(reader.ReadFloatValue()));
  atmosphere_->SetPlanetRadius(float(reader.ReadFloatValue()));
  atmosphere_->LowAtmColor = ReadColor(reader);
  atmosphere_->HighAtmColor = ReadColor(reader);
  const int32_t mode = reader.ReadIntValue();
  if (mode >= 0 && mode <= int32_t(TKRTAtmosphereBlendingMode::abmOneMinusSrcAlpha))
    atmosphere_->BlendingMode = TKRTAtmosphereBlendingMode(mode);
  atmosphere_->Position().ReadData(reader);
  atmosphere_->SetVisible(reader.ReadBoolValue());
  Unscale = reader.ReadBoolValue();
  Unrotate = reader.ReadBoolValue();
  Unposition = reader.ReadBoolValue();
}

bool TKRTBAtmosphereFX::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TXPFXEffect::LoadFromParserStruct(node)) return false;
  TKRTAtmosphere& a = *atmosphere_;
  if (const int32_t handle = node->ReadInteger("Sun", 0)) {
    if (auto* sun = CheckScriptHandle<TKRTBaseSceneObject>(handle)) a.SetSun(sun);
  } else {
    const TStoredSun current = StoredSun(a.Sun());
    ResolveSun(node->ReadInteger("SunUID", current.uniqueId), node->ReadString("SunPlayerName", current.playerName),
               node->ReadString("SunCustomName", current.customName));
  }
  TakeSlices(node->ReadInteger("Slices", a.Slices()));
  a.Opacity = node->ReadSingle("Opacity", a.Opacity);
  a.SetAtmosphereRadius(node->ReadSingle("AtmosphereRadius", a.AtmosphereRadius()));
  a.SetPlanetRadius(node->ReadSingle("PlanetRadius", a.PlanetRadius()));
  node->ReadVector("LowAtmColor", a.LowAtmColor, a.LowAtmColor, 4);
  node->ReadVector("HighAtmColor", a.HighAtmColor, a.HighAtmColor, 4);
  a.BlendingMode =
      EnumFromName(node->ReadString("BlendingMode", std::string(EnumToName(a.BlendingMode))), a.BlendingMode);
  TVector4f position;
  node->ReadVector("Position", a.Position().AsVector(), position, 3);
  a.Position().SetPoint(position.x, position.y, position.z);
  a.SetVisible(node->ReadBoolean("Visible", a.Visible()));
  Unscale = node->ReadBoolean("Unscale", Unscale);
  Unrotate = node->ReadBoolean("Unrotate", Unrotate);
  Unposition = node->ReadBoolean("Unposition", Unposition);
  return true;
}

bool TKRTBAtmosphereFX::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TXPFXEffect::SaveToParserStruct(node)) return false;
  const TKRTAtmosphere& a = *atmosphere_;
  const TStoredSun sun = StoredSun(a.Sun());
  node->WriteInteger("SunUID", sun.uniqueId);
  node->WriteString("SunPlayerName", sun.playerName);
  node->WriteString("SunCustomName", sun.customName);
  node->WriteInteger("Slices", a.Slices());
  node->WriteSingle("Opacity", a.Opacity);
  node->WriteSingle("AtmosphereRadius", a.AtmosphereRadius());
  node->WriteSingle("PlanetRadius", a.PlanetRadius());
  node->WriteVector("LowAtmColor", a.LowAtmColor, 4);
  node->WriteVector("HighAtmColor", a.HighAtmColor, 4);
  node->WriteString("BlendingMode", EnumToName(a.BlendingMode));
  node->WriteVector("Position", a.Position().AsVector(), 3);
  node->WriteBoolean("Visible", a.Visible());
  node->WriteBoolean("Unscale", Unscale);
  node->WriteBoolean("Unrotate", Unrotate);
  node->WriteBoolean("Unposition", Unposition);
  return true;
}

}  // namespace engine
