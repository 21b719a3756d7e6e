/*
 * Wraps a TKRTTrail as an effect that can be attached, drawn, edited by property name and stored.
 * The effect owns its trail and passes steps and drawing on to it, while the manager hands its
 * material library to the trail effects it holds, both when the library changes and when an effect
 * is added. Settings are stored in two forms: a binary one, where the order of the values is the
 * format, and a keyed one, where absent keys keep the current values. A new trail setting
 * therefore needs a place in both forms, in the property table and in the trail's CopySettings.
 */
#include "effects/trail/trailfx.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "render/context/opengl.h"

namespace engine {

namespace {

// The ribbon material takes the library and looks its name up there anew.
void ResolveIn(TKRTTrail& trail, TKRTMaterialLibrary* library) {
  TKRTMaterial& material = trail.Material();
  material.SetMaterialLibrary(library);
  // The name is copied first, so the setter's argument does not depend on storage inside the
  // material it is changing.
  const std::string name = material.LibMaterialName();
  material.SetLibMaterialName(name);
}

}  // namespace

// ---------------------------------------------------------------------------
// TKRTTrailFXManager

void TKRTTrailFXManager::SetMaterialLibrary(TKRTMaterialLibrary* value) {
  // Stored as well as handed out, because EffectAdded gives the same library to effects that join
  // later.
  materialLibrary_ = value;
  for (TXPFXEffect* effect : Effects())
    if (auto* trail = dynamic_cast<TKRTBTrailFX*>(effect)) ResolveIn(trail->Trail(), value);
}

void TKRTTrailFXManager::EffectAdded(TXPFXEffect* effect) {
  // The library may still be null here; a later SetMaterialLibrary reaches this effect through
  // Effects().
  if (auto* trail = dynamic_cast<TKRTBTrailFX*>(effect)) ResolveIn(trail->Trail(), materialLibrary_);
}

// A source of another type changes nothing. The library goes through the setter so that the
// effects already held here look up their materials again; the source's effects are not copied by
// this method.
void TKRTTrailFXManager::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TKRTTrailFXManager*>(source);
  if (!other) return;
  SetCadencer(other->Cadencer());
  SetRenderer(other->Renderer());
  ManagerName = other->ManagerName;
  SetMaterialLibrary(other->materialLibrary_);
}

// ---------------------------------------------------------------------------
// TKRTBTrailFX

TKRTBTrailFX::TKRTBTrailFX(TKRTCollection* collection)
    : TXPFXEffect(collection), trail_(std::make_unique<TKRTTrail>(nullptr)) {
  // The origin is taken here once; ProgressFrame does not ask for it again.
  trail_->SetTrailObject(GetOrigin());
}

// Leaves the manager in the destructor body, while trail_ still exists; members are destroyed only
// after it.
TKRTBTrailFX::~TKRTBTrailFX() { SetManager(nullptr); }

// The trail is created without an owner, so its steps are driven from here.
void TKRTBTrailFX::ProgressFrame(const TKRTProgressTimes& times) { trail_->ProgressFrame(times); }

void TKRTBTrailFX::RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  (void)buffer;
  if (!trail_->Visible() || !OwnerIsVisible()) return;
  // The owner's alpha is brought into 0 .. 1 for this draw: 1.7 counts as 1 and -0.2 as 0.
  trail_->AlphaMultiplier = std::clamp(GetOwnerAlpha(), 0.0f, 1.0f);
  trail_->DrawGeometry(ctx);
  // Back to neutral, so that a direct DrawGeometry on the trail is not scaled and needs no vertex
  // copy.
  trail_->AlphaMultiplier = 1.0f;
}

void TKRTBTrailFX::RenderPost(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  TXPFXManager* manager = TXPFXEffect::Manager();
  // Draws here only for a manager that has no renderer of its own set.
  if (!manager || manager->Renderer()) return;
  const TMat4f view = ctx.ModelViewMatrix ? *ctx.ModelViewMatrix : IdentityMat4f;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // Loaded rather than multiplied: the ring holds absolute positions, so whatever object matrix is
  // current must not be applied to them again.
  glLoadMatrixf(view.data());
  // The trail's own local matrix comes on top of the view, moving the finished ribbon as a whole.
  glMultMatrixf(trail_->LocalMatrixRef().data());
  RenderEffect(buffer, ctx);
  // Drawing binds materials and may leave another matrix mode selected; the pop has to hit the
  // modelview stack pushed above.
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// The same matrix that RenderPost multiplies onto the view.
void TKRTBTrailFX::GetRenderMatrix(TMat4f& out) { out = trail_->LocalMatrixRef(); }

void TKRTBTrailFX::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTBTrailFX*>(source)) {
    SetManager(other->Manager());
    // CopySettings leaves out the trail object, so the copy goes on following its own origin and
    // not that of the source.
    trail_->CopySettings(*other->trail_);
  }
  TXPFXEffect::Assign(source);
}

// --- Typed properties

// The trail effect publishes no name of the effect base ("Deferred"): the
// chain goes straight to the root's.
const TPropertyTable& TKRTBTrailFX::Properties() {
  using FX = TKRTBTrailFX;
  using P = TPropertyRows<FX>;
// One token gives both the published name and the member, so renaming a field in TKRTTrail also
// renames its property.
#define TRAIL_FIELD(N) P::PartField<&FX::Trail, &TKRTTrail::N>(#N)
// The trail's frame; a set position is a point (w = 1), the others are
// directions.
#define TRAIL_FRAME(N, W)                                             \
  P::Vector(                                                          \
      #N, [](const FX& e) { return e.Trail().N().AsVector().xyz(); }, \
      [](FX& e, TVec3f v) {                                           \
        e.Trail().N().SetAsVector4({v.x, v.y, v.z, W});               \
      })
  // A function-local static: the table is built on the first call and shared by later ones. Rows
  // for plain members write straight to the trail, while VertLimit and LibMaterialName go through
  // their setters to keep the clamping and the material lookup.
  static const TPropertyTableOf<FX> table(
      TKRTBaseBehaviour::Properties(),
      {
          TRAIL_FIELD(AlphaFade),
          TRAIL_FIELD(Enabled),
          TRAIL_FIELD(ZWrite),
          TRAIL_FIELD(ZTest),
          TRAIL_FIELD(UVRepeat),
          TRAIL_FIELD(Finish),
          TRAIL_FIELD(UseDiff),
          TRAIL_FIELD(UseTLF),
          TRAIL_FIELD(UseAnim),
          TRAIL_FIELD(AnimIgnoreBlend),
          P::Int(
              "VertLimit", [](const FX& e) { return e.Trail().VertLimit(); },
              [](FX& e, int32_t v) { e.Trail().SetVertLimit(v); }),
          TRAIL_FIELD(AnimIndOnly),
          TRAIL_FIELD(AnimStartFrame),
          TRAIL_FIELD(AnimEndFrame),
          TRAIL_FIELD(TimeLimit),
          TRAIL_FIELD(MinDistance),
          TRAIL_FIELD(Alpha),
          TRAIL_FIELD(UVScale),
          TRAIL_FIELD(MarkWidth),
          // A text that is no value name keeps the style.
          P::String(
              "MarkStyle", [](const FX& e) { return std::string(EnumToName(e.Trail().MarkStyle)); },
              [](FX& e, std::string v) { e.Trail().MarkStyle = EnumFromName(v, e.Trail().MarkStyle); }),
          P::String(
              "LibMaterialName", [](const FX& e) { return std::string(e.Trail().Material().LibMaterialName()); },
              [](FX& e, std::string v) { e.Trail().Material().SetLibMaterialName(v); }),
          TRAIL_FIELD(AnimNameOnly),
          TRAIL_FIELD(Diffuse),
          TRAIL_FRAME(Position, 1.0f),
          TRAIL_FRAME(Direction, 0.0f),
          TRAIL_FRAME(Up, 0.0f),
      });
#undef TRAIL_FIELD
#undef TRAIL_FRAME
  return table;
}

// --- Storage

namespace {

// Diffuse as four little-endian Singles.
void WriteRawColor(TVirtualWriter& writer, const TVector4f& c) {
  uint8_t bytes[16];
  for (int k = 0; k < 4; ++k) {
    uint32_t bits;
    // The bits are copied into an integer and split by shifts, which fixes the byte order whatever
    // the machine's own: 1.0 has the bits 3F800000 and is written as 00 00 80 3F.
    std::memcpy(&bits, &c[k], 4);
    for (int b = 0; b < 4; ++b) bytes[k * 4 + b] = uint8_t(bits >> (8 * b));
  }
  writer.WriteRaw(bytes, 16);
}

// Mirror of WriteRawColor: byte b of a component returns to bit 8 * b, and the component order
// stays x, y, z, w.
TVector4f ReadRawColor(TVirtualReader& reader) {
  uint8_t bytes[16];
  reader.ReadRaw(bytes, 16);
  TVector4f c;
  for (int k = 0; k < 4; ++k) {
    uint32_t bits = 0;
    for (int b = 0; b < 4; ++b) bits |= uint32_t(bytes[k * 4 + b]) << (8 * b);
    std::memcpy(&c[k], &bits, 4);
  }
  return c;
}

}  // namespace

// Values are written without keys, so LoadItemData must read the same kinds in the same order; a
// change to one side alone shifts everything after it. The ring and AlphaMultiplier are running
// state and are not stored.
void TKRTBTrailFX::SaveItemData(TVirtualWriter& w) const {
  TKRTObjectPostEffect::SaveItemData(w);
  SaveFamilyHead(w);
  const TKRTTrail& t = *trail_;
  w.WriteIntValue(t.VertLimit());
  for (float v : {t.TimeLimit, t.MinDistance, t.Alpha}) w.WriteFloatValue(v);
  w.WriteBoolValue(t.AlphaFade);
  w.WriteFloatValue(t.UVScale);
  // Stored as its number, so the order of the values in TMarkStyle is part of the format.
  w.WriteIntValue(int32_t(t.MarkStyle));
  w.WriteFloatValue(t.MarkWidth);
  for (bool v : {t.Enabled, t.ZWrite, t.ZTest}) w.WriteBoolValue(v);
  // Only the material's name is stored. The library comes from the manager.
  w.WriteStrValue(t.Material().LibMaterialName());
  t.Position().WriteData(w);
  t.Direction().WriteData(w);
  t.Up().WriteData(w);
  for (bool v : {t.UVRepeat, t.Finish, t.UseDiff}) w.WriteBoolValue(v);
  WriteRawColor(w, t.Diffuse);
  for (bool v : {t.UseTLF, t.UseAnim, t.AnimIgnoreBlend}) w.WriteBoolValue(v);
  w.WriteStrValue(t.AnimNameOnly);
  for (int32_t v : {t.AnimIndOnly, t.AnimStartFrame, t.AnimEndFrame}) w.WriteIntValue(v);
}

void TKRTBTrailFX::LoadItemData(TVirtualReader& r) {
  TKRTObjectPostEffect::LoadItemData(r);
  LoadFamilyHead(r);
  TKRTTrail& t = *trail_;
  // Through the setter, so a stored value outside 0 .. 2000 is clamped on the way in.
  t.SetVertLimit(r.ReadIntValue());
  // The list holds addresses so that the loop fills the trail's members; its order has to match
  // the value list in SaveItemData. The same holds for the pointer lists below.
  for (float* v : {&t.TimeLimit, &t.MinDistance, &t.Alpha}) *v = float(r.ReadFloatValue());
  t.AlphaFade = r.ReadBoolValue();
  t.UVScale = float(r.ReadFloatValue());
  // A style beyond the table keeps the current one.
  const int32_t style = r.ReadIntValue();
  // The number has been read by now even if it is refused, so the values after it stay aligned. 0
  // to 2 are taken; 3 leaves the style as it was.
  if (style >= 0 && style <= int32_t(TMarkStyle::msFaceCamera)) t.MarkStyle = TMarkStyle(style);
  t.MarkWidth = float(r.ReadFloatValue());
  for (bool* v : {&t.Enabled, &t.ZWrite, &t.ZTest}) *v = r.ReadBoolValue();
  t.Material().SetLibMaterialName(r.ReadStrValue());
  t.Position().ReadData(r);
  t.Direction().ReadData(r);
  t.Up().ReadData(r);
  for (bool* v : {&t.UVRepeat, &t.Finish, &t.UseDiff}) *v = r.ReadBoolValue();
  // Sixteen raw bytes, not four float values; it has to pair with WriteRawColor.
  t.Diffuse = ReadRawColor(r);
  for (bool* v : {&t.UseTLF, &t.UseAnim, &t.AnimIgnoreBlend}) *v = r.ReadBoolValue();
  t.AnimNameOnly = r.ReadStrValue();
  for (int32_t* v : {&t.AnimIndOnly, &t.AnimStartFrame, &t.AnimEndFrame}) *v = r.ReadIntValue();
}

// The base goes first: if it refuses the node, the trail is left untouched and node is not
// dereferenced here. After that each setting passes its current value as the default, so a node
// with a few keys changes just those.
bool TKRTBTrailFX::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TXPFXEffect::LoadFromParserStruct(node)) return false;
  const TKRTParserStruct& n = *node;
  TKRTTrail& t = *trail_;
  t.SetVertLimit(n.ReadInteger("VertLimit", t.VertLimit()));
  t.TimeLimit = n.ReadSingle("TimeLimit", t.TimeLimit);
  t.MinDistance = n.ReadSingle("MinDistance", t.MinDistance);
  t.Alpha = n.ReadSingle("Alpha", t.Alpha);
  t.AlphaFade = n.ReadBoolean("AlphaFade", t.AlphaFade);
  t.UVScale = n.ReadSingle("UVScale", t.UVScale);
  // A name outside the style names keeps the current style, as in the property table.
  t.MarkStyle = EnumFromName(n.ReadString("MarkStyle", ""), t.MarkStyle);
  t.MarkWidth = n.ReadSingle("MarkWidth", t.MarkWidth);
  t.Enabled = n.ReadBoolean("Enabled", t.Enabled);
  t.ZWrite = n.ReadBoolean("ZWrite", t.ZWrite);
  t.ZTest = n.ReadBoolean("ZTest", t.ZTest);
  t.Material().SetLibMaterialName(n.ReadString("LibMaterialName", t.Material().LibMaterialName()));
  // The three vectors share one loop; c points at the trail's own coordinates, so SetAsVector4
  // changes the trail directly. The current vector is the default, and three components are asked
  // for.
  for (auto [key, c] : {std::pair{"Position", &t.Position()}, {"Direction", &t.Direction()}, {"Up", &t.Up()}}) {
    TVector4f v;
    n.ReadVector(key, c->AsVector(), v, 3);
    c->SetAsVector4(v);
  }
  t.UVRepeat = n.ReadBoolean("UVRepeat", t.UVRepeat);
  t.Finish = n.ReadBoolean("Finish", t.Finish);
  t.UseDiff = n.ReadBoolean("UseDiff", t.UseDiff);
  // Diffuse is both default and target. Four components are kept, though the ribbon takes only the
  // first three as colour and computes its alpha itself.
  n.ReadVector("Diffuse", t.Diffuse, t.Diffuse, 4);
  t.UseTLF = n.ReadBoolean("UseTLF", t.UseTLF);
  t.UseAnim = n.ReadBoolean("UseAnim", t.UseAnim);
  t.AnimIgnoreBlend = n.ReadBoolean("AnimIgnoreBlend", t.AnimIgnoreBlend);
  t.AnimNameOnly = n.ReadString("AnimNameOnly", t.AnimNameOnly);
  t.AnimIndOnly = n.ReadInteger("AnimIndOnly", t.AnimIndOnly);
  t.AnimStartFrame = n.ReadInteger("AnimStartFrame", t.AnimStartFrame);
  t.AnimEndFrame = n.ReadInteger("AnimEndFrame", t.AnimEndFrame);
  return true;
}

// The keys must be spelled as in LoadFromParserStruct: a key that differs raises no error there,
// the setting merely keeps its current value. If the base fails, no trail setting is written.
bool TKRTBTrailFX::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TXPFXEffect::SaveToParserStruct(node)) return false;
  TKRTParserStruct& n = *node;
  const TKRTTrail& t = *trail_;
  n.WriteInteger("VertLimit", t.VertLimit());
  n.WriteSingle("TimeLimit", t.TimeLimit);
  n.WriteSingle("MinDistance", t.MinDistance);
  n.WriteSingle("Alpha", t.Alpha);
  n.WriteBoolean("AlphaFade", t.AlphaFade);
  n.WriteSingle("UVScale", t.UVScale);
  // Written by name, unlike the number in the binary form, so this form does not depend on the
  // order of the enum.
  n.WriteString("MarkStyle", EnumToName(t.MarkStyle));
  n.WriteSingle("MarkWidth", t.MarkWidth);
  n.WriteBoolean("Enabled", t.Enabled);
  n.WriteBoolean("ZWrite", t.ZWrite);
  n.WriteBoolean("ZTest", t.ZTest);
  n.WriteString("LibMaterialName", t.Material().LibMaterialName());
  // Three components, matching the count used on loading; Diffuse below uses four on both sides.
  n.WriteVector("Position", t.Position().AsVector(), 3);
  n.WriteVector("Direction", t.Direction().AsVector(), 3);
  n.WriteVector("Up", t.Up().AsVector(), 3);
  n.WriteBoolean("UVRepeat", t.UVRepeat);
  n.WriteBoolean("Finish", t.Finish);
  n.WriteBoolean("UseDiff", t.UseDiff);
  n.WriteVector("Diffuse", t.Diffuse, 4);
  n.WriteBoolean("UseTLF", t.UseTLF);
  n.WriteBoolean("UseAnim", t.UseAnim);
  n.WriteBoolean("AnimIgnoreBlend", t.AnimIgnoreBlend);
  n.WriteString("AnimNameOnly", t.AnimNameOnly);
  n.WriteInteger("AnimIndOnly", t.AnimIndOnly);
  n.WriteInteger("AnimStartFrame", t.AnimStartFrame);
  n.WriteInteger("AnimEndFrame", t.AnimEndFrame);
  return true;
}

}  // namespace engine
