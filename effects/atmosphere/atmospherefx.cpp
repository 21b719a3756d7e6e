/*
 * Gives a scene object an atmosphere by owning one shell object that no scene tree holds, so the
 * effect itself has to progress and draw it. The constructor picks a light and a centre from the
 * owner, and loading later replaces that light with the result of a search by id and names.
 * Settings arrive by four ways, namely copying, the property table, the binary stream and the
 * parser node, and all of them end in the same atmosphere setters, which keep its radii and slices
 * valid. The binary form depends on the order of its fields, while the parser form goes by key and
 * falls back to current values.
 */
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
  // Between two managers of this class only the links and the name pass over, and the base Assign
  // is left out. Any other source goes to the base.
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
  // The atmosphere is made without a parent, so its centre has to come from SetOwn. Without an
  // origin it gets neither centre nor sun here, and an owner outside a scene still becomes the
  // centre.
  if (TKRTBaseSceneObject* owner = GetOrigin()) {
    if (owner->Scene()) atmosphere_->SetSun(owner->Scene()->GetFirstLightSource());
    atmosphere_->SetOwn(owner);
  }
}

TKRTBAtmosphereFX::~TKRTBAtmosphereFX() {
  // The manager link is dropped while the atmosphere still exists, and the atmosphere goes after
  // it.
  SetManager(nullptr);
  atmosphere_.reset();
}

// Sun and centre stay those of this effect, because the atmosphere's CopySettings leaves both out.
// The three flags belong to the effect and not to the atmosphere, so they are copied here.
void TKRTBAtmosphereFX::CopySettings(const TKRTBAtmosphereFX& source) {
  atmosphere_->CopySettings(*source.atmosphere_);
  Unscale = source.Unscale;
  Unrotate = source.Unrotate;
  Unposition = source.Unposition;
}

// Uses CopySettings and not the atmosphere's own Assign, which would also take over the centre and
// draw this shell around the other effect's owner. The base Assign runs for a source of any type.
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
  // An id counts only when the partition finds this very object under it. If the object bears id 7
  // but the partition answers 7 with another object, the result is 0, and the stored names have to
  // find the sun later.
  TXPlayer* player = PlayerOfObject(object);
  TXSpacePartition* space = player ? player->SpacePartition() : nullptr;
  return space && object.UniqueId > 0 && space->GetObjectByUniqueId(object.UniqueId) == &object ? object.UniqueId : 0;
}

}  // namespace

void TKRTBAtmosphereFX::ResolveSun(int32_t uniqueId, const std::string& playerName, const std::string& customName) {
  // Both searches start from the owner's player, so without a game object as owner, or without a
  // player, neither runs and the sun ends as none.
  auto* owner = dynamic_cast<TXGameObject*>(GetOrigin());
  TXPlayer* player = owner ? PlayerOfObject(*owner) : nullptr;
  TKRTBaseSceneObject* sun = nullptr;
  // StoredSun gives 0 for a stale or absent id, so such an id skips this search and leaves the
  // work to the names.
  if (TXSpacePartition* space = player ? player->SpacePartition() : nullptr; space && uniqueId > 0)
    sun = space->GetObjectByUniqueId(uniqueId);
  // An id that no object bears any longer (ids are given anew when a map
  // is built again) falls back to the names.
  if (!sun && !customName.empty() && player && player->Players())
    sun = player->Players()->FindGameObjectByNames(playerName, customName);
  // Set even when nothing was found: this replaces the light the constructor had chosen, so a
  // stored "no sun" stays no sun.
  atmosphere_->SetSun(sun);
}

// The atmosphere stands outside the scene tree, so its progress has to be passed on from here.
void TKRTBAtmosphereFX::ProgressFrame(const TKRTProgressTimes& times) { atmosphere_->ProgressFrame(times); }

void TKRTBAtmosphereFX::RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  (void)buffer;
  if (!atmosphere_->Visible() || !OwnerIsVisible()) return;
  // The factor holds for this one drawing only. An owner alpha of 1.4 counts as 1 and one of -0.2
  // as 0. Afterwards it goes back to 1, so a drawing from elsewhere is not dimmed by this owner.
  atmosphere_->OwnerAlphaFactor = std::clamp(GetOwnerAlpha(), 0.0f, 1.0f);
  atmosphere_->RenderContent(ctx, true, true);
  atmosphere_->OwnerAlphaFactor = 1;
}

void TKRTBAtmosphereFX::GetRenderMatrix(TMat4f& out) {
  TMat4f owner;
  // The flags take parts out of the owner's matrix before the product is formed, so the
  // atmosphere's own scale, rotation and position still count in full. The operands must keep
  // their order, as matrix products do not commute.
  GetOwnerMatrixWithout(Unscale, Unrotate, Unposition, owner);
  out = Mat4fMultiply(atmosphere_->LocalMatrixRef(), owner);
}

void TKRTBAtmosphereFX::TakeSlices(int32_t value) {
  // SetSlices raises for such values, which would break off a load halfway and leave the rest of
  // the stream unread. With 60 slices, a value of -5 is logged and 60 stays. Values above
  // kMaxAtmosphereSlices pass this test and are refused by SetSlices itself.
  if (value <= 0) {
    LogError("Atmosphere effect \"" + Name() + "\": Slices " + std::to_string(value) + " refused, kept at " +
             std::to_string(atmosphere_->Slices()));
    return;
  }
  atmosphere_->SetSlices(value);
}

// --- Typed properties

// The atmosphere publishes no name of the effect base ("Deferred"): the
// chain goes straight to the root's.
const TPropertyTable& TKRTBAtmosphereFX::Properties() {
  using FX = TKRTBAtmosphereFX;
  using P = TPropertyRows<FX>;
  // Built once, at the first call, and shared by all effects of this class. Most rows reach
  // through to the atmosphere, using its setters where it has them so that its own checks apply. A
  // row with nullptr as getter can only be set.
  static const TPropertyTableOf<FX> table(
      TKRTBaseBehaviour::Properties(),
      {
          P::Bool(
              "Visible", [](const FX& e) { return e.atmosphere_->Visible(); },
              [](FX& e, bool v) { e.atmosphere_->SetVisible(v); }),
          ENGINE_PROPERTY_FIELD(FX, Unscale),
          ENGINE_PROPERTY_FIELD(FX, Unrotate),
          ENGINE_PROPERTY_FIELD(FX, Unposition),
          // A script's integer: only a live scene object's handle names a sun.
          P::Int(
              "Sun", [](const FX& e) { return ScriptHandleOf(e.atmosphere_->Sun()); },
              [](FX& e, int32_t v) {
                // A handle that yields no scene object leaves the present sun in place.
                if (auto* sun = CheckScriptHandle<TKRTBaseSceneObject>(v)) e.atmosphere_->SetSun(sun);
              }),
          P::Int(
              "Slices", [](const FX& e) { return e.atmosphere_->Slices(); }, [](FX& e, int32_t v) { e.TakeSlices(v); }),
          P::Float(
              "Opacity", [](const FX& e) { return e.atmosphere_->Opacity; },
              [](FX& e, float v) { e.atmosphere_->Opacity = v; }),
          P::Float(
              "AtmosphereRadius", [](const FX& e) { return e.atmosphere_->AtmosphereRadius(); },
              [](FX& e, float v) { e.atmosphere_->SetAtmosphereRadius(v); }),
          P::Float(
              "PlanetRadius", [](const FX& e) { return e.atmosphere_->PlanetRadius(); },
              [](FX& e, float v) { e.atmosphere_->SetPlanetRadius(v); }),
          P::Float("OptimalAtmosphere", nullptr, [](FX& e, float v) { e.atmosphere_->OptimalAtmosphere(v); }),
          P::Float("OptimalAtmosphere2", nullptr, [](FX& e, float v) { e.atmosphere_->OptimalAtmosphere2(v); }),
          P::String(
              "BlendingMode", [](const FX& e) { return std::string(EnumToName(e.atmosphere_->BlendingMode)); },
              [](FX& e, std::string v) { e.atmosphere_->BlendingMode = EnumFromName(v, e.atmosphere_->BlendingMode); }),
          P::String("ToggleBlendingMode", nullptr, [](FX& e, std::string) { e.atmosphere_->ToggleBlendingMode(); }),
          P::Color(
              "LowAtmColor", [](const FX& e) { return e.atmosphere_->LowAtmColor; },
              [](FX& e, TVector4f v) { e.atmosphere_->LowAtmColor = v; }),
          P::Color(
              "HighAtmColor", [](const FX& e) { return e.atmosphere_->HighAtmColor; },
              [](FX& e, TVector4f v) { e.atmosphere_->HighAtmColor = v; }),
          P::Vector(
              "Position", [](const FX& e) { return e.atmosphere_->Position().AsVector().xyz(); },
              [](FX& e, TVec3f v) { e.atmosphere_->Position().SetPoint(v.x, v.y, v.z); }),
      });
  return table;
}

// --- Storage

namespace {

// The sun as it is stored: a game object by its unique id and names,
// anything else as none.
struct TStoredSun {
  // Id 0 with empty names stands for no sun: ResolveSun then skips both searches.
  int32_t uniqueId = 0;
  std::string playerName, customName;
};

TStoredSun StoredSun(TKRTBaseSceneObject* sun) {
  TStoredSun stored;
  // A plain light source is no game object, so it is stored as none. The names are filled even
  // when the id is stale, since they are what the fallback needs.
  if (auto* object = dynamic_cast<TXGameObject*>(sun)) {
    stored.uniqueId = LiveUniqueId(*object);
    stored.playerName = object->GetPlayerName();
    stored.customName = object->GetCustomName();
  }
  return stored;
}

// Colours pass through the engine's colour object to the stream beneath the writer. ReadColor has
// to mirror this with the same class.
void WriteColor(TVirtualWriter& writer, const TVector4f& color) {
  TKRTColor(nullptr, color).WriteData(writer.Stream());
}

TVector4f ReadColor(TVirtualReader& reader) {
  TKRTColor color(nullptr);
  color.ReadData(reader.Stream());
  return color.Color();
}

}  // namespace

// The fields carry no names, so their order is the format: LoadItemData must read the same types
// in the same order, after the base's data.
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
  // Stored as the enum's number, which makes the order of TKRTAtmosphereBlendingMode part of the
  // format.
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
  // All three sun fields are read before the search, so the stream stands at the slices whatever
  // the search finds.
  ResolveSun(uniqueId, playerName, customName);
  TakeSlices(reader.ReadIntValue());
  atmosphere_->Opacity = float(reader.ReadFloatValue());
  // The two setters correct each other. With the planet at 3.395, loading shell 2 first pulls the
  // planet to about 1.98, and loading planet 1.9 then fits below the shell, so the pair ends as
  // stored.
  atmosphere_->SetAtmosphereRadius(float(reader.ReadFloatValue()));
  atmosphere_->SetPlanetRadius(float(reader.ReadFloatValue()));
  atmosphere_->LowAtmColor = ReadColor(reader);
  atmosphere_->HighAtmColor = ReadColor(reader);
  const int32_t mode = reader.ReadIntValue();
  // Only 0 and 1 name a mode. Another number, such as 2 or -1, keeps the present mode instead of
  // making an enum value without a name.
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
  // A script handle other than 0 goes before the id and name keys. If it yields no object the sun
  // stays, and those keys are not tried.
  if (const int32_t handle = node->ReadInteger("Sun", 0)) {
    if (auto* sun = CheckScriptHandle<TKRTBaseSceneObject>(handle)) a.SetSun(sun);
  } else {
    const TStoredSun current = StoredSun(a.Sun());
    // The id is tried first, so the name keys matter only when it finds no object.
    ResolveSun(node->ReadInteger("SunUID", current.uniqueId), node->ReadString("SunPlayerName", current.playerName),
               node->ReadString("SunCustomName", current.customName));
  }
  TakeSlices(node->ReadInteger("Slices", a.Slices()));
  a.Opacity = node->ReadSingle("Opacity", a.Opacity);
  a.SetAtmosphereRadius(node->ReadSingle("AtmosphereRadius", a.AtmosphereRadius()));
  // The default is read after the shell was set. In a node with only AtmosphereRadius 3, the
  // planet of 3.395 has already been pulled to about 2.97, and that value is kept.
  a.SetPlanetRadius(node->ReadSingle("PlanetRadius", a.PlanetRadius()));
  node->ReadVector("LowAtmColor", a.LowAtmColor, a.LowAtmColor, 4);
  node->ReadVector("HighAtmColor", a.HighAtmColor, a.HighAtmColor, 4);
  // The present mode serves twice, as the default for a missing key and as the fallback for a name
  // that matches no mode.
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
  // No handle is written, so loading this node takes the branch that resolves the sun by id and
  // names.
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
