/*
 * Converts light settings into fixed-function OpenGL light state and implements the scene object
 * that holds them. Numbers, the style and the shining flag live in record_, while the spot
 * direction and the three colours live in owned objects. Record merges both with the position into
 * one value, the form SetupGLLight takes. Loading from a parser goes largely through the setters,
 * so their checks and notifications apply there too.
 */
#include "scene/tree/lights.h"

#include "base/files/tree.h"
#include "render/context/opengl.h"
#include "scene/tree/scene.h"

namespace engine {

// The ID goes to OpenGL unchanged, so it must be a light enum such as GL_LIGHT0, not a bare index.
// Position and spot direction are transformed by the model-view matrix current at the call, so the
// view must be in place beforehand.
void SetupGLLight(uint32_t lightID, const TKRTLightRecord& light) {
  const GLenum id = lightID;
  if (light.LightStyle == TLightStyle::lsParallel) {
    // With w = 0 OpenGL treats the light as infinitely far away and reads the vector as pointing
    // towards it; Position plays no part for this style.
    const float dir[4] = {light.SpotDirection.x, light.SpotDirection.y, light.SpotDirection.z, 0};
    glLightfv(id, GL_POSITION, dir);
  } else {
    const float pos[4] = {light.Position.x, light.Position.y, light.Position.z, 1};
    glLightfv(id, GL_POSITION, pos);
  }
  glLightfv(id, GL_AMBIENT, &light.Ambient.x);
  glLightfv(id, GL_DIFFUSE, &light.Diffuse.x);
  glLightfv(id, GL_SPECULAR, &light.Specular.x);
  if (light.LightStyle != TLightStyle::lsSpot) {
    // A cutoff of 180 means no cone. It is set explicitly because the same OpenGL light may still
    // hold the cone of a spot loaded earlier.
    glLightf(id, GL_SPOT_CUTOFF, 180);
  } else {
    // At 180 the light shines in all directions and OpenGL ignores direction and exponent, so
    // neither is loaded.
    if (light.SpotCutOff != 180) {
      glLightfv(id, GL_SPOT_DIRECTION, &light.SpotDirection.x);
      glLightf(id, GL_SPOT_EXPONENT, light.SpotExponent);
    }
    glLightf(id, GL_SPOT_CUTOFF, light.SpotCutOff);
  }
  // The three terms form 1 / (c + l*d + q*d²): with c = 1, l = 0 and q = 0.25, a point at distance
  // 2 gets half the light. OpenGL applies no attenuation to parallel lights.
  glLightf(id, GL_CONSTANT_ATTENUATION, light.ConstAttenuation);
  glLightf(id, GL_LINEAR_ATTENUATION, light.LinearAttenuation);
  glLightf(id, GL_QUADRATIC_ATTENUATION, light.QuadraticAttenuation);
}

// ---------------------------------------------------------------------------
// TKRTLightSource

TKRTLightSource::TKRTLightSource(TComponent* owner) : TKRTBaseSceneObject(owner) {
  spotDirection_ = std::make_unique<TKRTCoordinates>(this, TVector4f{0, 0, -1, 0}, TKRTCoordinatesKind::ckDirection);
  // The record only supplies the starting colours. From here on the colour objects hold the valid
  // values and the record's own copies are not updated, so read them through Record or the
  // objects.
  ambient_ = std::make_unique<TKRTColor>(this, record_.Ambient);
  diffuse_ = std::make_unique<TKRTColor>(this, record_.Diffuse);
  specular_ = std::make_unique<TKRTColor>(this, record_.Specular);
}

TKRTLightSource::~TKRTLightSource() {
  // The base destructor no longer sees a light: leave the slot here.
  if (Scene()) Scene()->UnregisterLight(this);
}

void TKRTLightSource::RenderContent(TRenderContextInfo& ctx, bool, bool renderChildren) {
  // The renderSelf argument is ignored, as a light has no geometry. The count test keeps an empty
  // child list from asking for the range 0 to -1.
  if (renderChildren && GetChildCount() > 0) RenderChildRange(0, GetChildCount() - 1, ctx);
}

// The field is a reference into record_, which lets the float setters share one rule: an equal
// value causes neither a write nor a notification.
void TKRTLightSource::Store(float& field, float value) {
  if (field == value) return;
  field = value;
  NotifyChange(this);
}

void TKRTLightSource::SetSpotDirection(const TKRTCoordinates& value) {
  const TVector4f& v = value.AsVector();
  // The w of the given vector is dropped, so the result stays a direction and is not shifted by
  // translations.
  spotDirection_->SetXYZW(v.x, v.y, v.z, 0);
  NotifyChange(this);
}

void TKRTLightSource::SetSpotExponent(float value) { Store(record_.SpotExponent, value); }
void TKRTLightSource::SetConstAttenuation(float value) { Store(record_.ConstAttenuation, value); }
void TKRTLightSource::SetLinearAttenuation(float value) { Store(record_.LinearAttenuation, value); }
void TKRTLightSource::SetQuadraticAttenuation(float value) { Store(record_.QuadraticAttenuation, value); }

void TKRTLightSource::SetSpotCutOff(float value) {
  // A cutoff that fails the check is ignored silently and the previous one stays.
  if (value != record_.SpotCutOff && IsValidSpotCutOff(value)) Store(record_.SpotCutOff, value);
}

void TKRTLightSource::SetShining(bool value) {
  if (value == record_.Shining) return;
  record_.Shining = value;
  NotifyChange(this);
}

void TKRTLightSource::SetLightStyle(TLightStyle value) {
  if (value == record_.LightStyle) return;
  record_.LightStyle = value;
  NotifyChange(this);
}

void TKRTLightSource::SetAmbient(const TKRTColor& value) {
  ambient_->SetColor(value.Color());
  NotifyChange(this);
}

void TKRTLightSource::SetDiffuse(const TKRTColor& value) {
  diffuse_->SetColor(value.Color());
  NotifyChange(this);
}

void TKRTLightSource::SetSpecular(const TKRTColor& value) {
  specular_->SetColor(value.Color());
  NotifyChange(this);
}

TKRTLightRecord TKRTLightSource::Record() const {
  // The copy brings the numbers and flags; its position, direction and colours are stale and are
  // replaced below.
  TKRTLightRecord r = record_;
  r.Position = Position().AsVector();
  r.SpotDirection = spotDirection_->AsVector();
  r.Ambient = ambient_->Color();
  r.Diffuse = diffuse_->Color();
  r.Specular = specular_->Color();
  return r;
}

bool TKRTLightSource::ExchangeWithParser(TKRTParserStruct* node) {
  if (!node) return false;
  const bool saving = node->Saving();
  // The value is passed as a copy, so the setter can still compare it with the stored one.
  // Exchanging the field itself would make Store see no change and skip the notification.
  auto single = [&](const char* key, float current, void (TKRTLightSource::*setter)(float)) {
    if (node->ExchangeSingle(current, key)) (this->*setter)(current);
  };
  single("constattenuation", ConstAttenuation(), &TKRTLightSource::SetConstAttenuation);
  single("linearattenuation", LinearAttenuation(), &TKRTLightSource::SetLinearAttenuation);
  single("quadraticattenuation", QuadraticAttenuation(), &TKRTLightSource::SetQuadraticAttenuation);
  single("spotcutoff", SpotCutOff(), &TKRTLightSource::SetSpotCutOff);
  if (saving) {
    node->WriteString("lightstyle", EnumToName(LightStyle()));
  } else {
    const std::string name = node->ReadString("lightstyle", std::string(EnumToName(LightStyle())));
    // The current style is the fallback both for the read and for the name conversion.
    SetLightStyle(EnumFromName(name, LightStyle()));
  }
  bool shining = Shining();
  if (node->ExchangeBoolean(shining, "shining")) SetShining(shining);
  auto colour = [&](const char* key, TKRTColor& c) {
    TVector4f v = c.Color();
    // The saving test keeps a save from writing colours back and announcing a change. Loading sets
    // the colour object directly, bypassing SetAmbient and its siblings, so the notification is
    // sent here.
    if (node->ExchangeColor(v, key) && !saving) {
      c.SetColor(v);
      NotifyChange(this);
    }
  };
  colour("ambient", *ambient_);
  colour("diffuse", *diffuse_);
  colour("specular", *specular_);
  auto vector = [&](const char* key, TKRTCoordinates& holder) {
    TVector4f v = holder.AsVector();
    if (node->ExchangeVector(v, key) && !saving) holder.SetAsVector4(v);
  };
  vector("position", Position());
  vector("spotdirection", *spotDirection_);
  single("spotexponent", SpotExponent(), &TKRTLightSource::SetSpotExponent);
  node->ExchangeString(Name, "name");
  return true;
}

}  // namespace engine
