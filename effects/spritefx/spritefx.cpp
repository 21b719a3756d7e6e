/*
 * Puts one sprite on a scene object as an effect and keeps its settings. The manager passes its
 * material library on to the effect's sprite and hooks a static handler to the sprite's end-time
 * event. That handler finds the effect from the sprite, calls the manager's own event and then
 * lets the effect react. Stepping and drawing work on the sprite the effect owns. The same
 * settings are reached in three ways: by name through a property table, as named tree keys, and as
 * records without names, whose writer and reader must therefore keep exactly the same order.
 */
#include "effects/spritefx/spritefx.h"

#include <algorithm>

#include "effects/spritefx/spritefxkeys.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

// Sections: renderer and manager | effect | settings by name | tree keys |
// records

namespace engine {

// ---------------------------------------------------------------------------
// Renderer and manager

void TKRTSpriteFXManager::LendLibrary(TXPFXEffect& effect, TKRTMaterialLibrary* library) {
  // An effect of another class is passed over. Setting the name again after the library makes the
  // material take its unchanged name against the new library, so the two calls must stay in this
  // order. The name is passed as a separate string, so the setter's argument does not depend on
  // the text it is replacing.
  auto* fx = dynamic_cast<TKRTBSpriteFX*>(&effect);
  if (!fx) return;
  TKRTMaterial& material = fx->Sprite().Material();
  material.SetMaterialLibrary(library);
  material.SetLibMaterialName(std::string(material.LibMaterialName()));
}

// A source of this class, or of one derived from it, is copied completely here and the method
// returns. Any other source, null included, fails the cast and goes to the base Assign.
void TKRTSpriteFXManager::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTSpriteFXManager*>(source)) {
    CopyManagerSettings(*other);
    OnEndTimeReached = other->OnEndTimeReached;
    Sorting = other->Sorting;
    return;
  }
  TXPFXManager::Assign(source);
}

// Sorting is passed by reference and is the one setting the tree holds for this manager. The
// OnEndTimeReached handler is not stored, so it has to be assigned again after loading.
bool TKRTSpriteFXManager::LoadFromParserStruct(const TKRTParserStruct* node) {
  return spritefx::ReadSorting(node, Sorting);
}

bool TKRTSpriteFXManager::SaveToParserStruct(TKRTParserStruct* node) const {
  return spritefx::WriteSorting(node, Sorting);
}

// The handler is static and carries no manager or effect with it. One function therefore serves
// the sprites of all effects, and each call works out its target from the sender.
void TKRTSpriteFXManager::EffectAdded(TXPFXEffect* effect) {
  TKRTSpriteFXManagerCommon::EffectAdded(effect);
  if (auto* fx = dynamic_cast<TKRTBSpriteFX*>(effect)) fx->Sprite().OnEndTimeReached = &SpriteEndTimeReached;
}

// The manager is looked up through the effect at the time of the event, so a rebound effect
// reports to its present manager. With no manager, or one of another class, the cast gives null
// and the effect's own reactions still run.
void TKRTSpriteFXManager::SpriteEndTimeReached(TObject* sender) {
  auto* fx = TKRTSpriteFXCommon::EffectOfSprite<TKRTBSpriteFX>(sender);
  if (!fx) return;
  if (auto* manager = dynamic_cast<TKRTSpriteFXManager*>(fx->Manager()); manager && manager->OnEndTimeReached)
    manager->OnEndTimeReached(sender);
  // The manager's handler has just run and may have marked this effect for freeing. In that case
  // the hide, disable and free reactions must not be applied to it any more.
  if (fx->FreePending()) return;
  fx->EndReactions(fx->Sprite(), fx->OnEndTimeHide, fx->OnEndTimeDisable, fx->OnEndTimeFree, fx->OnEndTimeFreeOwner);
}

// ---------------------------------------------------------------------------
// Effect

TKRTBSpriteFX::TKRTBSpriteFX(TKRTCollection* collection)
    : TKRTSpriteFXCommon(collection), sprite_(std::make_unique<TKRTSprite>()) {
  // This link is the way back from the sprite to its effect, which the event handler needs because
  // it receives just the sprite. The cast stores the address of the TObject base.
  sprite_->SpaceLink = static_cast<TObject*>(this);
}

TKRTBSpriteFX::~TKRTBSpriteFX() {
  // Unbinding comes while the sprite still exists, so code reached from SetManager can still use
  // Sprite(). Left to the base destructor it would come too late, as sprite_ is destroyed before
  // that runs.
  SetManager(nullptr);
  sprite_.reset();
}

// Copies settings without touching the manager binding; Assign takes over the manager separately
// before it calls this.
void TKRTBSpriteFX::CopySettings(const TKRTBSpriteFX& s) {
  sprite_->CopySettings(*s.sprite_);
  CopyCommonSettings(s);
}

void TKRTBSpriteFX::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TKRTBSpriteFX*>(source)) {
    SetManager(other->Manager());
    CopySettings(*other);
  }
  TXPFXEffect::Assign(source);
}

void TKRTBSpriteFX::ProgressFrame(const TKRTProgressTimes& times) { StepSprite(*sprite_, times); }

void TKRTBSpriteFX::RenderEffect(TKRTSceneBuffer* buffer, TRenderContextInfo& ctx) {
  (void)buffer;
  // Nothing is drawn for an effect waiting to be freed, for a hidden sprite or for an invisible
  // owner.
  if (FreePending() || !sprite_->Visible() || !OwnerIsVisible()) return;
  // The owner's alpha is lent to the sprite for this one drawing: 0.4 stays 0.4, 1.7 becomes 1 and
  // -0.2 becomes 0. Afterwards AlphaBlend is set to 1, not to its earlier value, so a value set
  // elsewhere does not outlast a drawing.
  sprite_->AlphaBlend = std::clamp(GetOwnerAlpha(), 0.0f, 1.0f);
  sprite_->RenderContent(ctx, true, false);
  sprite_->AlphaBlend = 1;
}

// ---------------------------------------------------------------------------
// Settings by name

using FX = TKRTBSpriteFX;

const TPropertyTable& FX::Properties() {
  using P = TPropertyRows<FX>;
// For settings with a getter method and a setter. The name is used three times: Width gives a row
// called "Width" that reads Width() and writes through SetWidth(v). Renaming a sprite method
// therefore also renames the setting.
#define SPRITE_SETTER(KIND, V, N) \
  P::KIND(                        \
      #N, [](const FX& e) -> V { return e.Sprite().N(); }, [](FX& e, V v) { e.Sprite().Set##N(v); })
// For values that are plain fields to read but must be written through their setter, such as
// Rotation with SetRotation.
#define SPRITE_SETTER_FIELD(N) \
  P::Float(                    \
      #N, [](const FX& e) { return e.Sprite().N; }, [](FX& e, float v) { e.Sprite().Set##N(v); })
// For plain fields, read and written directly with no setter involved.
#define SPRITE_FIELD(N) P::PartField<&FX::Sprite, &TKRTSprite::N>(#N)
  // Built once, on the first call, on top of the common rows. SquareSize has no getter, so it can
  // be set but not read. The CurrTime rows are not symmetrical: reading asks the sprite for its
  // value at the current time, while writing overwrites the ends of the time line. Writing 2 to
  // CurrTimeScale sets both StartScale and EndScale to 2, so the earlier difference between them
  // is lost. CurrTimeColor overwrites the life colour too.
  static const TPropertyTableOf<FX> table(
      TKRTSpriteFXCommon::Properties(),
      spritefx::WithSpriteRows<FX>({
          SPRITE_SETTER(Bool, bool, NoZWrite),
          SPRITE_SETTER(Bool, bool, NoZTest),
          P::Float("SquareSize", nullptr, [](FX& e, float v) { e.Sprite().SetSquareSize(v); }),
          SPRITE_SETTER(Float, float, Width),
          SPRITE_SETTER(Float, float, Height),
          SPRITE_SETTER_FIELD(Rotation),
          SPRITE_SETTER_FIELD(AlphaChannel),
          SPRITE_FIELD(ScrollTime),
          SPRITE_FIELD(ScrollDelta),
          P::Float(
              "CurrTimeScale", [](const FX& e) { return e.Sprite().GetCurrTimeScale(); },
              [](FX& e, float v) { e.Sprite().StartScale = e.Sprite().EndScale = v; }),
          P::Float(
              "CurrTimeRotation", [](const FX& e) { return e.Sprite().GetCurrTimeRotation(); },
              [](FX& e, float v) { e.Sprite().StartRotation = e.Sprite().EndRotation = v; }),
          P::String(
              "LibMaterialName", [](const FX& e) { return std::string(e.Sprite().Material().LibMaterialName()); },
              [](FX& e, std::string v) { e.Sprite().Material().SetLibMaterialName(v); }),
          P::Color(
              "CurrTimeColor", [](const FX& e) { return e.Sprite().GetCurrTimeColor(); },
              [](FX& e, TVector4f v) { e.Sprite().StartColor = e.Sprite().LifeColor = e.Sprite().EndColor = v; }),
          SPRITE_FIELD(TexScale),
          SPRITE_FIELD(TexScroll),
          SPRITE_FIELD(TexOffset),
          P::Vector(
              "CurrTimePosition", [](const FX& e) { return e.Sprite().GetCurrTimePosition(); },
              [](FX& e, TVec3f v) {
                // Besides both ends of the motion, the sprite's present position is set, so the
                // new place holds at once and does not wait for a later step.
                TKRTSprite& s = e.Sprite();
                s.StartPosition = v;
                s.Position().SetPoint(v.x, v.y, v.z);
                s.EndPosition = v;
              }),
      }));
#undef SPRITE_SETTER
#undef SPRITE_SETTER_FIELD
#undef SPRITE_FIELD
  return table;
}

// ---------------------------------------------------------------------------
// Tree keys

using namespace spritefx;

// Each read passes the present value as its default, so a missing key leaves that setting as it
// was. A node with just Width = 3 changes the width and keeps the height. Once the base has
// accepted the node, the result is true however few keys are found.
bool FX::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!TXPFXEffect::LoadFromParserStruct(node)) return false;
  TKRTSprite& s = *sprite_;
  s.SetWidth(node->ReadSingle("Width", s.Width()));
  s.SetHeight(node->ReadSingle("Height", s.Height()));
  s.SetRotation(node->ReadSingle("Rotation", s.Rotation));
  s.SetAlphaChannel(node->ReadSingle("AlphaChannel", s.AlphaChannel));
  s.SetNoZWrite(node->ReadBoolean("NoZWrite", s.NoZWrite()));
  s.SetNoZTest(node->ReadBoolean("NoZTest", s.NoZTest()));
  s.SetMirrorU(node->ReadBoolean("MirrorU", s.MirrorU()));
  s.SetMirrorV(node->ReadBoolean("MirrorV", s.MirrorV()));
  // The colour is both target and default, so an absent key keeps it; 4 is the number of
  // components.
  node->ReadVector("StartColor", s.StartColor, s.StartColor, 4);
  node->ReadVector("LifeColor", s.LifeColor, s.LifeColor, 4);
  node->ReadVector("EndColor", s.EndColor, s.EndColor, 4);
  s.UseLifeColor = node->ReadBoolean("UseLifeColor", s.UseLifeColor);
  s.Material().SetLibMaterialName(node->ReadString("LibMaterialName", s.Material().LibMaterialName()));
  s.StartTime = node->ReadSingle("StartTime", s.StartTime);
  s.StartPower = node->ReadSingle("StartPower", s.StartPower);
  s.LifeTime = node->ReadSingle("LifeTime", s.LifeTime);
  s.EndTime = node->ReadSingle("EndTime", s.EndTime);
  s.EndPower = node->ReadSingle("EndPower", s.EndPower);
  s.BirthTime = node->ReadSingle("BirthTime", s.BirthTime);
  s.CurrTime = node->ReadSingle("CurrTime", s.CurrTime);
  OnEndTimeState = node->ReadString("OnEndTimeState", OnEndTimeState);
  OnEndTimeFree = node->ReadBoolean("OnEndTimeFree", OnEndTimeFree);
  OnEndTimeHide = node->ReadBoolean("OnEndTimeHide", OnEndTimeHide);
  OnEndTimeDisable = node->ReadBoolean("OnEndTimeDisable", OnEndTimeDisable);
  OnEndTimeFreeOwner = node->ReadBoolean("OnEndTimeFreeOwner", OnEndTimeFreeOwner);
  ReadFilterKeys(*node);
  s.TimeLoop = node->ReadBoolean("TimeLoop", s.TimeLoop);
  s.TimeLoopBackward = node->ReadBoolean("TimeLoopBackward", s.TimeLoopBackward);
  s.TimeBounceBackward = node->ReadBoolean("TimeBounceBackward", s.TimeBounceBackward);
  ReadPlacementKeys(*node, s);
  ReadMotionKeys(*node, s);
  s.TexScale = ReadPoint(*node, "TexScale", s.TexScale);
  s.TexScroll = ReadPoint(*node, "TexScroll", s.TexScroll);
  s.TexOffset = ReadPoint(*node, "TexOffset", s.TexOffset);
  s.TurnTime = node->ReadSingle("TurnTime", s.TurnTime);
  s.TurnDelta = node->ReadSingle("TurnDelta", s.TurnDelta);
  s.ScrollTime = node->ReadSingle("ScrollTime", s.ScrollTime);
  s.ScrollDelta = node->ReadSingle("ScrollDelta", s.ScrollDelta);
  ReadFadeKeys(*node, s);
  return true;
}

// Values are written even when they equal their defaults. The key names must match those in
// LoadFromParserStruct letter for letter, because a key the reader does not find silently keeps
// the old value there.
bool FX::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!TXPFXEffect::SaveToParserStruct(node)) return false;
  const TKRTSprite& s = *sprite_;
  node->WriteSingle("Width", s.Width());
  node->WriteSingle("Height", s.Height());
  node->WriteSingle("Rotation", s.Rotation);
  node->WriteSingle("AlphaChannel", s.AlphaChannel);
  node->WriteBoolean("NoZWrite", s.NoZWrite());
  node->WriteBoolean("NoZTest", s.NoZTest());
  node->WriteBoolean("MirrorU", s.MirrorU());
  node->WriteBoolean("MirrorV", s.MirrorV());
  node->WriteVector("StartColor", s.StartColor, 4);
  node->WriteVector("LifeColor", s.LifeColor, 4);
  node->WriteVector("EndColor", s.EndColor, 4);
  node->WriteBoolean("UseLifeColor", s.UseLifeColor);
  node->WriteString("LibMaterialName", s.Material().LibMaterialName());
  node->WriteSingle("StartTime", s.StartTime);
  node->WriteSingle("StartPower", s.StartPower);
  node->WriteSingle("LifeTime", s.LifeTime);
  node->WriteSingle("EndTime", s.EndTime);
  node->WriteSingle("EndPower", s.EndPower);
  node->WriteSingle("BirthTime", s.BirthTime);
  node->WriteSingle("CurrTime", s.CurrTime);
  node->WriteString("OnEndTimeState", OnEndTimeState);
  node->WriteBoolean("OnEndTimeFree", OnEndTimeFree);
  node->WriteBoolean("OnEndTimeHide", OnEndTimeHide);
  node->WriteBoolean("OnEndTimeDisable", OnEndTimeDisable);
  node->WriteBoolean("OnEndTimeFreeOwner", OnEndTimeFreeOwner);
  WriteFilterKeys(*node);
  node->WriteBoolean("TimeLoop", s.TimeLoop);
  node->WriteBoolean("TimeLoopBackward", s.TimeLoopBackward);
  node->WriteBoolean("TimeBounceBackward", s.TimeBounceBackward);
  WritePlacementKeys(*node, s);
  WriteMotionKeys(*node, s);
  node->WriteAffineVector("TexScale", s.TexScale);
  node->WriteAffineVector("TexScroll", s.TexScroll);
  node->WriteAffineVector("TexOffset", s.TexOffset);
  node->WriteSingle("TurnTime", s.TurnTime);
  node->WriteSingle("TurnDelta", s.TurnDelta);
  node->WriteSingle("ScrollTime", s.ScrollTime);
  node->WriteSingle("ScrollDelta", s.ScrollDelta);
  WriteFadeKeys(*node, s);
  return true;
}

// ---------------------------------------------------------------------------
// Records

void FX::SaveItemData(TVirtualWriter& w) const {
  TXPFXEffect::SaveItemData(w);
  const TKRTSprite& s = *sprite_;
  // A braced list is evaluated and walked from left to right, so its order is the order in the
  // record.
  for (float f : {s.Width(), s.Height(), s.Rotation, s.AlphaChannel}) w.WriteFloatValue(f);
  for (bool b : {s.NoZWrite(), s.NoZTest(), s.MirrorU(), s.MirrorV()}) w.WriteBoolValue(b);
  WriteColorValue(w, s.StartColor);
  WriteColorValue(w, s.LifeColor);
  WriteColorValue(w, s.EndColor);
  w.WriteBoolValue(s.UseLifeColor);
  w.WriteStrValue(s.Material().LibMaterialName());
  for (float f : {s.StartTime, s.StartPower, s.LifeTime, s.EndTime, s.EndPower, s.BirthTime, s.CurrTime})
    w.WriteFloatValue(f);
  w.WriteStrValue(OnEndTimeState);
  for (bool b : {OnEndTimeFree, OnEndTimeHide, OnEndTimeDisable, OnEndTimeFreeOwner}) w.WriteBoolValue(b);
  WriteFilterRecord(w);
  for (bool b : {s.TimeLoop, s.TimeLoopBackward, s.TimeBounceBackward}) w.WriteBoolValue(b);
  WritePlacementRecord(w, s);
  WriteMotionRecord(w, s);
  WriteRawVector(w, s.TexScale);
  WriteRawVector(w, s.TexScroll);
  WriteRawVector(w, s.TexOffset);
  for (float f : {s.TurnTime, s.TurnDelta, s.ScrollTime, s.ScrollDelta}) w.WriteFloatValue(f);
  WriteFadeRecord(w, s);
}

void FX::LoadItemData(TVirtualReader& r) {
  TXPFXEffect::LoadItemData(r);
  TKRTSprite& s = *sprite_;
  // Separate statements fix the order of the reads. As arguments of one function call they could
  // be evaluated in any order and the values would be swapped.
  s.SetWidth(ReadSingle(r));
  s.SetHeight(ReadSingle(r));
  s.SetRotation(ReadSingle(r));
  s.SetAlphaChannel(ReadSingle(r));
  s.SetNoZWrite(r.ReadBoolValue());
  s.SetNoZTest(r.ReadBoolValue());
  s.SetMirrorU(r.ReadBoolValue());
  s.SetMirrorV(r.ReadBoolValue());
  s.StartColor = ReadColorValue(r);
  s.LifeColor = ReadColorValue(r);
  s.EndColor = ReadColorValue(r);
  s.UseLifeColor = r.ReadBoolValue();
  s.Material().SetLibMaterialName(r.ReadStrValue());
  // Stops after five of the seven floats written together; the last two, birth and current time,
  // need the treatment below.
  for (float* f : {&s.StartTime, &s.StartPower, &s.LifeTime, &s.EndTime, &s.EndPower}) *f = ReadSingle(r);
  // Both times belong to the clock at saving, so they are held in locals and handed over as a pair
  // instead of being stored directly in the sprite. The declarators are evaluated in order, birth
  // first, as written.
  const float birth = ReadSingle(r), curr = ReadSingle(r);
  TakeStoredAge(s, birth, curr);
  OnEndTimeState = r.ReadStrValue();
  for (bool* b : {&OnEndTimeFree, &OnEndTimeHide, &OnEndTimeDisable, &OnEndTimeFreeOwner}) *b = r.ReadBoolValue();
  ReadFilterRecord(r);
  for (bool* b : {&s.TimeLoop, &s.TimeLoopBackward, &s.TimeBounceBackward}) *b = r.ReadBoolValue();
  ReadPlacementRecord(r, s);
  ReadMotionRecord(r, s);
  s.TexScale = ReadRawVector(r);
  s.TexScroll = ReadRawVector(r);
  s.TexOffset = ReadRawVector(r);
  for (float* f : {&s.TurnTime, &s.TurnDelta, &s.ScrollTime, &s.ScrollDelta}) *f = ReadSingle(r);
  // The fade settings close the record, as they do in SaveItemData.
  ReadFadeRecord(r, s);
}

}  // namespace engine
