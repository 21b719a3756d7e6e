#include "effects/trail/trailfx.h"

#include <algorithm>
#include <cstring>

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "render/context/opengl.h"

namespace engine {

namespace {

// The ribbon material takes the library and looks its name up there anew.
void ResolveIn(TKRTTrail& trail, TKRTMaterialLibrary* library) {
  TKRTMaterial& material = trail.Material();
  material.SetMaterialLibrary(library);
  const std::string name = material.LibMaterialName();
  material.SetLibMaterialName(name);
}

}  // namespace

// ---------------------------------------------------------------------------
// TKRTTrailFXManager

void TKRTTrailFXManager::SetMaterialLibrary(TKRTMaterialLibrary* value) {
  materialLibrary_ = value;
  for (TXPFXEffect* effect : Effects())
    if (auto* trail = dynamic_cast<TKRTBTrailFX*>(effect)) ResolveIn(trail->Trail(), value);
}

void TKRTTrailFXManager::EffectAdded(TXPFXEffect* effect) {
  if (auto* trail = dynamic_cast<TKRTBTrailFX*>(effect)) ResolveIn(trail->Trail(), materialLibrary_);
}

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
  trail_->SetTrailObject(GetOrigin());
}

TKRTBTrailFX::~TKRTBTrailFX() { SetManager(nullptr); }

void TKRTBTrailFX::ProgressFrame(const TKRTProgressTimes& times) { trail_->ProgressFrame(times); }

void TKRTBTrailFX::RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  (void)buffer;
  if (!trail_->Visible() || !OwnerIsVisible()) return;
  trail_->AlphaMultiplier = std::clamp(GetOwnerAlpha(), 0.0f, 1.0f);
  trail_->DrawGeometry(ctx);
  trail_->AlphaMultiplier = 1.0f;
}

void TKRTBTrailFX::RenderPost(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  TXPFXManager* manager = TXPFXEffect::Manager();
  if (!manager || manager->Renderer()) return;
  const TMat4f view = ctx.ModelViewMatrix ? *ctx.ModelViewMatrix : IdentityMat4f;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadMatrixf(view.data());
  glMultMatrixf(trail_->LocalMatrixRef().data());
  RenderEffect(buffer, ctx);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void TKRTBTrailFX::GetRenderMatrix(TMat4f& out) { out = trail_->LocalMatrixRef(); }

void TKRTBTrailFX::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTBTrailFX*>(source)) {
    SetManager(other->Manager());
    trail_->CopySettings(*other->trail_);
  }
  TXPFXEffect::Assign(source);
}

// --- Typed properties

namespace {

bool* TrailFlag(TKRTTrail& t, std::string_view name) {
  struct Entry {
    const char* name;
    bool TKRTTrail::*field;
  };
  static const Entry entries[] = {
      {"AlphaFade", &TKRTTrail::AlphaFade}, {"Enabled", &TKRTTrail::Enabled},
      {"ZWrite", &TKRTTrail::ZWrite},       {"ZTest", &TKRTTrail::ZTest},
      {"UVRepeat", &TKRTTrail::UVRepeat},   {"Finish", &TKRTTrail::Finish},
      {"UseDiff", &TKRTTrail::UseDiff},     {"UseTLF", &TKRTTrail::UseTLF},
      {"UseAnim", &TKRTTrail::UseAnim},     {"AnimIgnoreBlend", &TKRTTrail::AnimIgnoreBlend}};
  for (const Entry& e : entries)
    if (SameText(name, e.name)) return &(t.*e.field);
  return nullptr;
}

float* TrailSingle(TKRTTrail& t, std::string_view name) {
  struct Entry {
    const char* name;
    float TKRTTrail::*field;
  };
  static const Entry entries[] = {{"TimeLimit", &TKRTTrail::TimeLimit},
                                  {"MinDistance", &TKRTTrail::MinDistance},
                                  {"Alpha", &TKRTTrail::Alpha},
                                  {"UVScale", &TKRTTrail::UVScale},
                                  {"MarkWidth", &TKRTTrail::MarkWidth}};
  for (const Entry& e : entries)
    if (SameText(name, e.name)) return &(t.*e.field);
  return nullptr;
}

int32_t* TrailInteger(TKRTTrail& t, std::string_view name) {
  if (SameText(name, "AnimIndOnly")) return &t.AnimIndOnly;
  if (SameText(name, "AnimStartFrame")) return &t.AnimStartFrame;
  if (SameText(name, "AnimEndFrame")) return &t.AnimEndFrame;
  return nullptr;
}

TKRTCoordinates* TrailFrame(const TKRTTrail& t, std::string_view name) {
  if (SameText(name, "Position")) return &t.Position();
  if (SameText(name, "Direction")) return &t.Direction();
  if (SameText(name, "Up")) return &t.Up();
  return nullptr;
}

}  // namespace

void TKRTBTrailFX::SetBoolProperty(std::string_view name, bool value) {
  if (bool* flag = TrailFlag(*trail_, name)) *flag = value;
}

bool TKRTBTrailFX::GetBoolProperty(std::string_view name) const {
  const bool* flag = TrailFlag(*trail_, name);
  return flag && *flag;
}

void TKRTBTrailFX::SetIntProperty(std::string_view name, int32_t value) {
  if (SameText(name, "VertLimit"))
    trail_->SetVertLimit(value);
  else if (int32_t* v = TrailInteger(*trail_, name))
    *v = value;
}

int32_t TKRTBTrailFX::GetIntProperty(std::string_view name) const {
  if (SameText(name, "VertLimit")) return trail_->VertLimit();
  const int32_t* v = TrailInteger(*trail_, name);
  return v ? *v : 0;
}

void TKRTBTrailFX::SetFloatProperty(std::string_view name, float value) {
  if (float* v = TrailSingle(*trail_, name)) *v = value;
}

float TKRTBTrailFX::GetFloatProperty(std::string_view name) const {
  const float* v = TrailSingle(*trail_, name);
  return v ? *v : 0;
}

void TKRTBTrailFX::SetStringProperty(std::string_view name, const std::string& value) {
  if (SameText(name, "MarkStyle")) {
    // A text that is no value name keeps the style.
    trail_->MarkStyle = EnumFromName(value, trail_->MarkStyle);
  } else if (SameText(name, "LibMaterialName")) {
    trail_->Material().SetLibMaterialName(value);
  } else if (SameText(name, "AnimNameOnly")) {
    trail_->AnimNameOnly = value;
  }
}

void TKRTBTrailFX::GetStringProperty(std::string_view name, std::string& text) const {
  if (SameText(name, "MarkStyle"))
    text = std::string(EnumToName(trail_->MarkStyle));
  else if (SameText(name, "LibMaterialName"))
    text = trail_->Material().LibMaterialName();
  else if (SameText(name, "AnimNameOnly"))
    text = trail_->AnimNameOnly;
  else
    text.clear();
}

void TKRTBTrailFX::SetColorProperty(std::string_view name, float red, float green, float blue, float alpha) {
  if (SameText(name, "Diffuse")) trail_->Diffuse = {red, green, blue, alpha};
}

void TKRTBTrailFX::GetColorProperty(std::string_view name, float& red, float& green, float& blue, float& alpha) const {
  const TVector4f c = SameText(name, "Diffuse") ? trail_->Diffuse : TVector4f{0, 0, 0, 0};
  red = c.x, green = c.y, blue = c.z, alpha = c.w;
}

void TKRTBTrailFX::SetVectorProperty(std::string_view name, float x, float y, float z) {
  if (TKRTCoordinates* c = TrailFrame(*trail_, name))
    c->SetAsVector4({x, y, z, SameText(name, "Position") ? 1.0f : 0.0f});
}

void TKRTBTrailFX::GetVectorProperty(std::string_view name, float& x, float& y, float& z) const {
  const TKRTCoordinates* c = TrailFrame(*trail_, name);
  const TVector4f v = c ? c->AsVector() : TVector4f{0, 0, 0, 0};
  x = v.x, y = v.y, z = v.z;
}

// --- Storage

namespace {

// Diffuse as four little-endian Singles.
void WriteRawColor(TVirtualWriter& writer, const TVector4f& c) {
  uint8_t bytes[16];
  for (int k = 0; k < 4; ++k) {
    uint32_t bits;
    std::memcpy(&bits, &c[k], 4);
    for (int b = 0; b < 4; ++b) bytes[k * 4 + b] = uint8_t(bits >> (8 * b));
  }
  writer.WriteRaw(bytes, 16);
}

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

void TKRTBTrailFX::SaveItemData(TVirtualWriter& w) const {
  TKRTObjectPostEffect::SaveItemData(w);
  SaveFamilyHead(w);
  const TKRTTrail& t = *trail_;
  w.WriteIntValue(t.VertLimit());
  for (float v : {t.TimeLimit, t.MinDistance, t.Alpha}) w.WriteFloatValue(v);
  w.WriteBoolValue(t.AlphaFade);
  w.WriteFloatValue(t.UVScale);
  w.WriteIntValue(int32_t(t.MarkStyle));
  w.WriteFloatValue(t.MarkWidth);
  for (bool v : {t.Enabled, t.ZWrite, t.ZTest}) w.WriteBoolValue(v);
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
  t.SetVertLimit(r.ReadIntValue());
  for (float* v : {&t.TimeLimit, &t.MinDistance, &t.Alpha}) *v = float(r.ReadFloatValue());
  t.AlphaFade = r.ReadBoolValue();
  t.UVScale = float(r.ReadFloatValue());
  // A style beyond the table keeps the current one.
  const int32_t style = r.ReadIntValue();
  if (style >= 0 && style <= int32_t(TMarkStyle::msFaceCamera)) t.MarkStyle = TMarkStyle(style);
  t.MarkWidth = float(r.ReadFloatValue());
  for (bool* v : {&t.Enabled, &t.ZWrite, &t.ZTest}) *v = r.ReadBoolValue();
  t.Material().SetLibMaterialName(r.ReadStrValue());
  t.Position().ReadData(r);
  t.Direction().ReadData(r);
  t.Up().ReadData(r);
  for (bool* v : {&t.UVRepeat, &t.Finish, &t.UseDiff}) *v = r.ReadBoolValue();
  t.Diffuse = ReadRawColor(r);
  for (bool* v : {&t.UseTLF, &t.UseAnim, &t.AnimIgnoreBlend}) *v = r.ReadBoolValue();
  t.AnimNameOnly = r.ReadStrValue();
  for (int32_t* v : {&t.AnimIndOnly, &t.AnimStartFrame, &t.AnimEndFrame}) *v = r.ReadIntValue();
}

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
  t.MarkStyle = EnumFromName(n.ReadString("MarkStyle", ""), t.MarkStyle);
  t.MarkWidth = n.ReadSingle("MarkWidth", t.MarkWidth);
  t.Enabled = n.ReadBoolean("Enabled", t.Enabled);
  t.ZWrite = n.ReadBoolean("ZWrite", t.ZWrite);
  t.ZTest = n.ReadBoolean("ZTest", t.ZTest);
  t.Material().SetLibMaterialName(n.ReadString("LibMaterialName", t.Material().LibMaterialName()));
  for (const char* key : {"Position", "Direction", "Up"}) {
    TKRTCoordinates* c = TrailFrame(t, key);
    TVector4f v;
    n.ReadVector(key, c->AsVector(), v, 3);
    c->SetAsVector4(v);
  }
  t.UVRepeat = n.ReadBoolean("UVRepeat", t.UVRepeat);
  t.Finish = n.ReadBoolean("Finish", t.Finish);
  t.UseDiff = n.ReadBoolean("UseDiff", t.UseDiff);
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
  n.WriteString("MarkStyle", EnumToName(t.MarkStyle));
  n.WriteSingle("MarkWidth", t.MarkWidth);
  n.WriteBoolean("Enabled", t.Enabled);
  n.WriteBoolean("ZWrite", t.ZWrite);
  n.WriteBoolean("ZTest", t.ZTest);
  n.WriteString("LibMaterialName", t.Material().LibMaterialName());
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
