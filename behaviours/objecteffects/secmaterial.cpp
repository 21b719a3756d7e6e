#include "behaviours/objecteffects/secmaterial.h"

#include "base/files/persistent.h"
#include "base/files/tree.h"
#include "behaviours/objecteffects/effectshared.h"
#include "objects/actors/lodproxyactor.h"
#include "objects/gameobject.h"
#include "render/context/opengl.h"
#include "render/materials/materiallibrary.h"
#include "render/materials/texture.h"
#include "scene/tree/scenekinds.h"

namespace engine {

namespace {

// The option keys of this effect in the order records and trees hold them.
constexpr TXOverrideOption kOptions[] = {
    TXOverrideOption::UseAmbient,    TXOverrideOption::UseDiffuse,      TXOverrideOption::UseEmission,
    TXOverrideOption::UseSpecular,   TXOverrideOption::UseAlphaChannel, TXOverrideOption::UseShininess,
    TXOverrideOption::UseBlendMode,  TXOverrideOption::UseColor,        TXOverrideOption::UseJustColorIfNoLight,
    TXOverrideOption::UseFrontFace,  TXOverrideOption::UseBackFace,     TXOverrideOption::UseIgnoreFog,
    TXOverrideOption::UseNoLighting, TXOverrideOption::UseCullFace,
};
static_assert(std::size(kOptions) == 14, "the effect's fourteen options");

const TXOverrideOptionKey& KeyOf(TXOverrideOption option) {
  for (const TXOverrideOptionKey& key : OverrideOptionKeys)
    if (key.Option == option) return key;
  return OverrideOptionKeys[0];
}

// One of this effect's options by key name; nullptr for another name.
const TXOverrideOptionKey* FindOption(std::string_view name) {
  for (TXOverrideOption option : kOptions)
    if (SameText(KeyOf(option).Name, name)) return &KeyOf(option);
  return nullptr;
}

void WriteVector4(TVirtualWriter& writer, const TVector4f& v) { writer.WriteRaw(&v.x, 16); }
void ReadVector4(TVirtualReader& reader, TVector4f& v) { reader.ReadRaw(&v.x, 16); }

// The library the owner draws its materials from.
TKRTMaterialLibrary* OwnerLibrary(TKRTBaseSceneObject* owner) {
  if (auto* object = dynamic_cast<TXGameObject*>(owner))
    return object->ProxyActor() ? object->ProxyActor()->GetMaterialLibrary() : nullptr;
  if (auto* custom = dynamic_cast<TKRTCustomSceneObject*>(owner)) return custom->Material().MaterialLibrary();
  return nullptr;
}

}  // namespace

void TXSecMaterialEffect::SetLibMaterialName(const std::string& name) {
  libMaterialName_ = name;
  TKRTMaterialLibrary* library = OwnerLibrary(GetOrigin());
  libMaterial_ = library && !name.empty() ? library->Materials().FindByName(name) : nullptr;
}

TVector4f* TXSecMaterialEffect::ColorOf(std::string_view name) {
  if (SameText(name, "Ambient")) return &Look.Ambient;
  if (SameText(name, "Diffuse")) return &Look.Diffuse;
  if (SameText(name, "Emission")) return &Look.Emission;
  if (SameText(name, "Specular")) return &Look.Specular;
  if (SameText(name, "Color")) return &Look.Color;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Item shape

void TXSecMaterialEffect::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TXSecMaterialEffect*>(source); other && other != this) {
    Multitexture = other->Multitexture;
    MapTexCoordMode = other->MapTexCoordMode;
    Look = other->Look;
    BlendingMode = other->BlendingMode;
    FaceCulling = other->FaceCulling;
    Options = other->Options;
    libMaterialName_ = other->libMaterialName_;
    libMaterial_ = other->libMaterial_;
    render_ = other->render_;
  }
  TKRTObjectPrePostEffect::Assign(source);
}

void TXSecMaterialEffect::SaveItemData(TVirtualWriter& writer) const {
  TKRTObjectPrePostEffect::SaveItemData(writer);
  writer.WriteIntValue(0);
  writer.WriteBoolValue(Multitexture);
  writer.WriteIntValue(int32_t(MapTexCoordMode));
  writer.WriteStrValue(libMaterialName_);
  for (const TVector4f* color : {&Look.Ambient, &Look.Diffuse, &Look.Emission, &Look.Specular})
    WriteVector4(writer, *color);
  writer.WriteFloatValue(Look.Alpha);
  writer.WriteIntValue(Look.Shininess);
  WriteVector4(writer, Look.Color);
  writer.WriteIntValue(int32_t(BlendingMode));
  writer.WriteIntValue(int32_t(FaceCulling));
  for (TXOverrideOption option : kOptions) writer.WriteBoolValue(Options.Has(option));
}

void TXSecMaterialEffect::LoadItemData(TVirtualReader& reader) {
  TKRTObjectPrePostEffect::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  Multitexture = reader.ReadBoolValue();
  const int32_t mode = reader.ReadIntValue();
  if (mode >= 0 && mode <= int32_t(TMapTexCoordMode::mtcmArbitrary)) MapTexCoordMode = TMapTexCoordMode(mode);
  SetLibMaterialName(reader.ReadStrValue());
  for (TVector4f* color : {&Look.Ambient, &Look.Diffuse, &Look.Emission, &Look.Specular}) ReadVector4(reader, *color);
  Look.Alpha = float(reader.ReadFloatValue());
  Look.Shininess = reader.ReadIntValue();
  ReadVector4(reader, Look.Color);
  const int32_t blending = reader.ReadIntValue(), culling = reader.ReadIntValue();
  if (blending >= 0 && blending <= int32_t(bmModulate)) BlendingMode = TBlendingMode(blending);
  if (culling >= 0 && culling <= int32_t(fcNoCull)) FaceCulling = TFaceCulling(culling);
  for (TXOverrideOption option : kOptions) Options.Set(option, reader.ReadBoolValue());
}

bool TXSecMaterialEffect::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TKRTBaseBehaviour::LoadFromParserStruct(node)) return false;
  Multitexture = node->ReadBoolean("Multitexture", Multitexture);
  EnumFromName(node->ReadString("MapTexCoordMode", ""), MapTexCoordMode);
  SetLibMaterialName(node->ReadString("LibMaterialName", libMaterialName_));
  node->ReadVector("Ambient", Look.Ambient, Look.Ambient);
  node->ReadVector("Diffuse", Look.Diffuse, Look.Diffuse);
  node->ReadVector("Emission", Look.Emission, Look.Emission);
  node->ReadVector("Specular", Look.Specular, Look.Specular);
  Look.Alpha = node->ReadSingle("AlphaChannel", Look.Alpha);
  Look.Shininess = node->ReadInteger("Shininess", Look.Shininess);
  node->ReadVector("Color", Look.Color, Look.Color);
  BlendingMode = EnumFromName(node->ReadString("BlendingMode", std::string(EnumToName(BlendingMode))), BlendingMode);
  FaceCulling = EnumFromName(node->ReadString("FaceCulling", std::string(EnumToName(FaceCulling))), FaceCulling);
  for (TXOverrideOption option : kOptions)
    Options.Set(option, node->ReadBoolean(KeyOf(option).Name, Options.Has(option)));
  ReadDeferredKeys(*this, *node);
  return true;
}

bool TXSecMaterialEffect::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TKRTBaseBehaviour::SaveToParserStruct(node)) return false;
  node->WriteBoolean("Multitexture", Multitexture);
  node->WriteString("MapTexCoordMode", EnumName(MapTexCoordMode));
  node->WriteString("LibMaterialName", libMaterialName_);
  node->WriteVector("Ambient", Look.Ambient);
  node->WriteVector("Diffuse", Look.Diffuse);
  node->WriteVector("Emission", Look.Emission);
  node->WriteVector("Specular", Look.Specular);
  node->WriteSingle("AlphaChannel", Look.Alpha);
  node->WriteInteger("Shininess", Look.Shininess);
  node->WriteVector("Color", Look.Color);
  node->WriteString("BlendingMode", EnumToName(BlendingMode));
  node->WriteString("FaceCulling", EnumToName(FaceCulling));
  for (TXOverrideOption option : kOptions) node->WriteBoolean(KeyOf(option).Name, Options.Has(option));
  node->WriteBoolean("Deferred", Deferred());
  return true;
}

// ---------------------------------------------------------------------------
// Access by name

void TXSecMaterialEffect::SetBoolProperty(std::string_view name, bool value) {
  if (const TXOverrideOptionKey* key = FindOption(name)) return Options.Set(key->Option, value);
  if (IsDeferredKey(name)) return SetDeferred(value);
  if (SameText(name, "Multitexture")) return void(Multitexture = value);
  TKRTObjectPrePostEffect::SetBoolProperty(name, value);
}

bool TXSecMaterialEffect::GetBoolProperty(std::string_view name) const {
  if (const TXOverrideOptionKey* key = FindOption(name)) return Options.Has(key->Option);
  if (IsDeferredKey(name)) return Deferred();
  if (SameText(name, "Multitexture")) return Multitexture;
  return TKRTObjectPrePostEffect::GetBoolProperty(name);
}

void TXSecMaterialEffect::SetIntProperty(std::string_view name, int32_t value) {
  if (SameText(name, "Shininess")) return void(Look.Shininess = value);
  TKRTObjectPrePostEffect::SetIntProperty(name, value);
}

int32_t TXSecMaterialEffect::GetIntProperty(std::string_view name) const {
  if (SameText(name, "Shininess")) return Look.Shininess;
  return TKRTObjectPrePostEffect::GetIntProperty(name);
}

void TXSecMaterialEffect::SetFloatProperty(std::string_view name, float value) {
  if (SameText(name, "AlphaChannel")) return void(Look.Alpha = value);
  TKRTObjectPrePostEffect::SetFloatProperty(name, value);
}

float TXSecMaterialEffect::GetFloatProperty(std::string_view name) const {
  if (SameText(name, "AlphaChannel")) return Look.Alpha;
  return TKRTObjectPrePostEffect::GetFloatProperty(name);
}

void TXSecMaterialEffect::SetStringProperty(std::string_view name, const std::string& value) {
  if (SameText(name, "LibMaterialName")) return SetLibMaterialName(value);
  // A name not in its table keeps the value.
  if (SameText(name, "MapTexCoordMode")) return void(EnumFromName(value, MapTexCoordMode));
  if (SameText(name, "BlendingMode")) return void(BlendingMode = EnumFromName(value, BlendingMode));
  if (SameText(name, "FaceCulling")) return void(FaceCulling = EnumFromName(value, FaceCulling));
  TKRTObjectPrePostEffect::SetStringProperty(name, value);
}

void TXSecMaterialEffect::GetStringProperty(std::string_view name, std::string& text) const {
  if (SameText(name, "LibMaterialName")) return void(text = libMaterialName_);
  if (SameText(name, "MapTexCoordMode")) return void(text = EnumName(MapTexCoordMode));
  if (SameText(name, "BlendingMode")) return void(text = EnumToName(BlendingMode));
  if (SameText(name, "FaceCulling")) return void(text = EnumToName(FaceCulling));
  TKRTObjectPrePostEffect::GetStringProperty(name, text);
}

void TXSecMaterialEffect::SetColorProperty(std::string_view name, float red, float green, float blue, float alpha) {
  if (TVector4f* color = ColorOf(name)) return void(*color = {red, green, blue, alpha});
  TKRTObjectPrePostEffect::SetColorProperty(name, red, green, blue, alpha);
}

void TXSecMaterialEffect::GetColorProperty(std::string_view name, float& red, float& green, float& blue,
                                           float& alpha) const {
  if (const TVector4f* color = const_cast<TXSecMaterialEffect*>(this)->ColorOf(name)) {
    red = color->x, green = color->y, blue = color->z, alpha = color->w;
    return;
  }
  TKRTObjectPrePostEffect::GetColorProperty(name, red, green, blue, alpha);
}

void TXSecMaterialEffect::SetVectorProperty(std::string_view name, float x, float y, float z) {
  if (TVector4f* color = ColorOf(name)) return void(*color = {x, y, z, 0});
  TKRTObjectPrePostEffect::SetVectorProperty(name, x, y, z);
}

void TXSecMaterialEffect::GetVectorProperty(std::string_view name, float& x, float& y, float& z) const {
  if (const TVector4f* color = const_cast<TXSecMaterialEffect*>(this)->ColorOf(name)) {
    x = color->x, y = color->y, z = color->z;
    return;
  }
  TKRTObjectPrePostEffect::GetVectorProperty(name, x, y, z);
}

// ---------------------------------------------------------------------------
// Drawing

void TXSecMaterialEffect::Apply(TRenderContextInfo& ctx) {
  changedState_ = false;
  render_ = TXMaterialOverride{};
  secondPassBound_ = secondUnitApplied_ = false;
  if (ctx.NoColor || !ctx.StateCache) return;
  if (!Multitexture && libMaterial_) {
    glGetIntegerv(GL_DEPTH_FUNC, &savedDepthFunc_);
    glDepthFunc(GL_LEQUAL);
    libMaterial_->BindForRender(ctx);
    secondPassBound_ = changedState_ = true;
  }
  if (Options.Has(TXOverrideOption::UseCullFace)) render_.ApplyCulling(FaceCulling, ctx);
  if (Options.Has(TXOverrideOption::UseBlendMode)) render_.ApplyBlending(BlendingMode, ctx);
  if (Options.Has(TXOverrideOption::UseIgnoreFog)) render_.ApplyFog(ctx);
  render_.SaveMaterial(ctx);
  std::optional<float> published;  // the owner alpha is not written
  render_.ApplyLook(Options, Look, ctx, published);
  if (Multitexture && libMaterial_) {
    libMaterial_->Material().Texture().ApplyOnSecondUnit(ctx, libMaterial_);
    PushTexCoordMode();
    SetTexCoordMode(MapTexCoordMode);
    secondUnitApplied_ = true;
  }
  changedState_ = changedState_ || render_.ChangedState || secondUnitApplied_;
}

void TXSecMaterialEffect::Undo(TRenderContextInfo& ctx) {
  if (changedState_) {
    if (secondUnitApplied_ && libMaterial_) {
      PopTexCoordMode();
      libMaterial_->Material().Texture().UnApplyOnSecondUnit(ctx, libMaterial_);
    }
    render_.UndoLook(ctx);
    render_.UndoFog(ctx);
    render_.UndoBlending(ctx);
    render_.UndoCulling(ctx);
    if (secondPassBound_ && libMaterial_) {
      libMaterial_->UnbindAfterRender(ctx);
      glDepthFunc(GLenum(savedDepthFunc_));
      // The owner's own material again.
      if (ctx.CurrentLibMaterial)
        ctx.CurrentLibMaterial->BindForRender(ctx);
      else if (auto* custom = dynamic_cast<TKRTCustomSceneObject*>(GetOrigin()))
        custom->Material().BindForRender(ctx);
    }
  }
  changedState_ = false;
  secondPassBound_ = secondUnitApplied_ = false;
}

void TXSecMaterialEffect::RenderPre(TKRTSceneBuffer*, TRenderContextInfo& ctx) {
  if (Multitexture) Apply(ctx);
}

void TXSecMaterialEffect::RenderPost(TKRTSceneBuffer*, TRenderContextInfo& ctx) {
  if (Multitexture) return Undo(ctx);
  if (ctx.NoColor) return;
  Apply(ctx);
  if (TKRTBaseSceneObject* owner = GetOrigin()) owner->RenderContent(ctx, true, false);
  Undo(ctx);
}

}  // namespace engine
