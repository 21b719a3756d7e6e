/*
 * Draws a library material over its owner, either as a texture on the second unit during the
 * owner's own drawing or by drawing the owner's content again. Both modes share Apply and Undo: in
 * multitexture mode RenderPre and RenderPost split the pair around the owner's drawing, otherwise
 * RenderPost runs both around the repeated draw. Apply notes what it changed in flags and in the
 * override bookkeeping, and Undo reads those to put the state back in reverse order. Records, tree
 * nodes and the property table carry the same settings, and one option list decides which option
 * flags they hold.
 */
#include "behaviours/objecteffects/secmaterial.h"

#include "base/files/persistent.h"
#include "base/files/rawvectors.h"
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
// The count is part of the record layout: SaveItemData writes one Boolean per entry and
// LoadItemData reads as many, so adding, removing or reordering entries makes existing records
// read wrongly.
static_assert(std::size(kOptions) == 14, "the effect's fourteen options");

const TXOverrideOptionKey& KeyOf(TXOverrideOption option) {
  for (const TXOverrideOptionKey& key : OverrideOptionKeys)
    if (key.Option == option) return key;
  // Not reached for the entries of kOptions, which all have a key in the table; it only gives the
  // function a result for other values.
  return OverrideOptionKeys[0];
}

// The library the owner draws its materials from.
TKRTMaterialLibrary* OwnerLibrary(TKRTBaseSceneObject* owner) {
  // A game object is tested first because its library comes from its proxy actor; one without a
  // proxy has no library, and the lookup by name then finds nothing.
  if (auto* object = dynamic_cast<TXGameObject*>(owner))
    return object->ProxyActor() ? object->ProxyActor()->GetMaterialLibrary() : nullptr;
  if (auto* custom = dynamic_cast<TKRTCustomSceneObject*>(owner)) return custom->Material().MaterialLibrary();
  return nullptr;
}

}  // namespace

void TXSecMaterialEffect::SetLibMaterialName(const std::string& name) {
  // The name is kept even when no material is found, so saving the effect again does not lose it.
  // The lookup is done only here, so a material added to the library later is not picked up until
  // the name is set again.
  libMaterialName_ = name;
  TKRTMaterialLibrary* library = OwnerLibrary(GetOrigin());
  libMaterial_ = library && !name.empty() ? library->Materials().FindByName(name) : nullptr;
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
  // The base part runs for every source, including one of another class, for which the block above
  // is skipped.
  TKRTObjectPrePostEffect::Assign(source);
}

// Fields go out in exactly the order LoadItemData reads them, with no keys between them, so the
// two must change together. The look's texture offset and scale are not written.
void TXSecMaterialEffect::SaveItemData(TVirtualWriter& writer) const {
  TKRTObjectPrePostEffect::SaveItemData(writer);
  writer.WriteIntValue(0);
  writer.WriteBoolValue(Multitexture);
  writer.WriteIntValue(int32_t(MapTexCoordMode));
  writer.WriteStrValue(libMaterialName_);
  for (const TVector4f* color : {&Look.Ambient, &Look.Diffuse, &Look.Emission, &Look.Specular})
    WriteRawVector4(writer, *color);
  writer.WriteFloatValue(Look.Alpha);
  writer.WriteIntValue(Look.Shininess);
  WriteRawVector4(writer, Look.Color);
  writer.WriteIntValue(int32_t(BlendingMode));
  writer.WriteIntValue(int32_t(FaceCulling));
  for (TXOverrideOption option : kOptions) writer.WriteBoolValue(Options.Has(option));
}

void TXSecMaterialEffect::LoadItemData(TVirtualReader& reader) {
  TKRTObjectPrePostEffect::LoadItemData(reader);
  reader.ReadIntValue();  // the data version
  Multitexture = reader.ReadBoolValue();
  const int32_t mode = reader.ReadIntValue();
  // An ordinal outside the enum keeps the present value, but the integer has been consumed either
  // way, so the fields after it stay aligned.
  if (mode >= 0 && mode <= int32_t(TMapTexCoordMode::mtcmArbitrary)) MapTexCoordMode = TMapTexCoordMode(mode);
  // Resolves the material as well as the name, which needs the owner to be reachable at this
  // point; otherwise only the name is kept.
  SetLibMaterialName(reader.ReadStrValue());
  for (TVector4f* color : {&Look.Ambient, &Look.Diffuse, &Look.Emission, &Look.Specular})
    *color = ReadRawVector4(reader);
  Look.Alpha = float(reader.ReadFloatValue());
  Look.Shininess = reader.ReadIntValue();
  Look.Color = ReadRawVector4(reader);
  // Both integers are read before either is checked, blending first as in the record; each
  // initialiser is complete before the next one starts.
  const int32_t blending = reader.ReadIntValue(), culling = reader.ReadIntValue();
  if (blending >= 0 && blending <= int32_t(bmModulate)) BlendingMode = TBlendingMode(blending);
  if (culling >= 0 && culling <= int32_t(fcNoCull)) FaceCulling = TFaceCulling(culling);
  for (TXOverrideOption option : kOptions) Options.Set(option, reader.ReadBoolValue());
}

bool TXSecMaterialEffect::LoadFromParserStruct(const TKRTParserStruct* node) {
  // Goes past the direct base to the behaviour base; the deferred setting is read at the end of
  // this method instead. The present values serve as defaults, so a node that lacks a key leaves
  // that setting alone.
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

const TPropertyTable& TXSecMaterialEffect::Properties() {
  using E = TXSecMaterialEffect;
  using P = TPropertyRows<E>;
// The look's colours, also as vectors (set with w = 0).
#define LOOK_COLOR(N)                                                                    \
  P::Color(                                                                              \
      #N, [](const E& e) { return e.Look.N; }, [](E& e, TVector4f v) { e.Look.N = v; }), \
      P::Vector(                                                                         \
          #N, [](const E& e) { return e.Look.N.xyz(); },                                 \
          [](E& e, TVec3f v) {                                                           \
            e.Look.N = {v.x, v.y, v.z, 0};                                               \
          })
  // Built on the first call and shared by all effects of this class. The option rows are limited
  // to kOptions, so the texture-matrix and shader options cannot be reached by name here.
  static const TPropertyTableOf<E> table(
      TKRTObjectPrePostEffect::Properties(),
      JoinRows(
          OverrideOptionRows<E>(kOptions), DeferredKeyRows<E>(),
          std::vector<TPropertyRow<E>>{
              ENGINE_PROPERTY_FIELD(E, Multitexture),
              P::Int(
                  "Shininess", [](const E& e) { return e.Look.Shininess; },
                  [](E& e, int32_t v) { e.Look.Shininess = v; }),
              P::Float(
                  "AlphaChannel", [](const E& e) { return e.Look.Alpha; }, [](E& e, float v) { e.Look.Alpha = v; }),
              P::String(
                  "LibMaterialName", [](const E& e) { return e.libMaterialName_; },
                  [](E& e, std::string v) { e.SetLibMaterialName(v); }),
              // A name not in its table keeps the value.
              P::String(
                  "MapTexCoordMode", [](const E& e) { return std::string(EnumName(e.MapTexCoordMode)); },
                  [](E& e, std::string v) { EnumFromName(v, e.MapTexCoordMode); }),
              ENGINE_PROPERTY_ENUM(E, BlendingMode),
              ENGINE_PROPERTY_ENUM(E, FaceCulling),
              LOOK_COLOR(Ambient),
              LOOK_COLOR(Diffuse),
              LOOK_COLOR(Emission),
              LOOK_COLOR(Specular),
              LOOK_COLOR(Color),
          }));
#undef LOOK_COLOR
  return table;
}

// ---------------------------------------------------------------------------
// Drawing

void TXSecMaterialEffect::Apply(TRenderContextInfo& ctx) {
  // The flags and the bookkeeping are reset before the early return, so an Undo after a skipped
  // Apply finds nothing to restore and cannot replay values from an earlier draw.
  changedState_ = false;
  render_ = TXMaterialOverride{};
  secondPassBound_ = secondUnitApplied_ = false;
  if (ctx.NoColor || !ctx.StateCache) return;
  if (!Multitexture && libMaterial_) {
    // The second draw produces the same depths as the first. Under a strict less-than test those
    // equal fragments would be rejected and the material would not show, so equal depths must
    // pass.
    glGetIntegerv(GL_DEPTH_FUNC, &savedDepthFunc_);
    glDepthFunc(GL_LEQUAL);
    // Bound before the overrides, so that they act on top of this material and SaveMaterial keeps
    // its colours rather than the owner's.
    libMaterial_->BindForRender(ctx);
    secondPassBound_ = changedState_ = true;
  }
  if (Options.Has(TXOverrideOption::UseCullFace)) render_.ApplyCulling(FaceCulling, ctx);
  if (Options.Has(TXOverrideOption::UseBlendMode)) render_.ApplyBlending(BlendingMode, ctx);
  if (Options.Has(TXOverrideOption::UseIgnoreFog)) render_.ApplyFog(ctx);
  // Must come before ApplyLook, which replaces the values kept here.
  render_.SaveMaterial(ctx);
  std::optional<float> published;  // the owner alpha is not written
  render_.ApplyLook(Options, Look, ctx, published);
  if (Multitexture && libMaterial_) {
    libMaterial_->Material().Texture().ApplyOnSecondUnit(ctx, libMaterial_);
    // The current mapping is pushed before it is replaced; Undo pops it, so the two calls must
    // stay paired through secondUnitApplied_.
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
    // The steps run opposite to Apply: the look goes back to the colours of the bound material
    // first, and only afterwards is that material unbound.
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
  // Clearing the flags makes a second Undo without an Apply between them do nothing.
  changedState_ = false;
  secondPassBound_ = secondUnitApplied_ = false;
}

void TXSecMaterialEffect::RenderPre(TKRTSceneBuffer*, TRenderContextInfo& ctx) {
  if (Multitexture) Apply(ctx);
}

// In multitexture mode this closes what RenderPre opened, so Multitexture must keep its value
// between the two calls. If it turned off in between, Apply would start fresh bookkeeping and the
// state kept by RenderPre would be lost.
void TXSecMaterialEffect::RenderPost(TKRTSceneBuffer*, TRenderContextInfo& ctx) {
  if (Multitexture) return Undo(ctx);
  // Apply would change nothing in this pass, so the owner is not drawn a second time for it.
  if (ctx.NoColor) return;
  Apply(ctx);
  if (TKRTBaseSceneObject* owner = GetOrigin()) owner->RenderContent(ctx, true, false);
  Undo(ctx);
}

}  // namespace engine
