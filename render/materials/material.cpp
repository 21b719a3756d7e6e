/*
 * Sets OpenGL colours, culling, blending, lighting, fog and textures before drawing and undoes
 * them afterwards. A material linked to a library material hands binding and unbinding to it;
 * otherwise it applies its own states first and then either its single texture or the texture
 * extension's items, one per texture unit. What was bound is remembered between the two calls, so
 * each bind needs its matching unbind on the same material. Edits travel upwards: a colour,
 * texture or extension item notifies its material, which tells the library material's users, a
 * hook or its owner. Library links are stored as names plus looked-up pointers and are looked up
 * again when the library changes.
 */
#include "render/materials/material.h"

#include "base/files/tree.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/images/texcoord_mapping.h"
#include "render/materials/materiallibrary.h"

namespace engine {

// ---------------------------------------------------------------------------
// Face properties

TKRTFaceProperties::TKRTFaceProperties(TPersistent* owner)
    : TKRTUpdateAbleObject(owner),
      Ambient(this, {0.2f, 0.2f, 0.2f, 1}),
      Diffuse(this, {0.8f, 0.8f, 0.8f, 1}),
      Emission(this, {0, 0, 0, 1}),
      Specular(this, {0, 0, 0, 1}) {}

// As in the other setters that compare first, storing the current value returns before
// NotifyChange, so an unchanged property does not ripple up to the owner.
void TKRTFaceProperties::SetPolygonMode(TPolygonMode v) {
  if (v == polygonMode_) return;
  polygonMode_ = v;
  NotifyChange(this);
}

// For example, 0 becomes 1, -5 becomes 0 and 200 becomes 128. The upper limit is the largest
// specular exponent fixed-function OpenGL accepts.
void TKRTFaceProperties::SetShininess(int32_t v) {
  if (v == shininess_) return;
  if (v == 0) v = 1;
  shininess_ = v < 0 ? 0 : v > 128 ? 128 : v;
  NotifyChange(this);
}

namespace {
// Indexed directly by TPolygonMode, so the order must follow pmFill, pmLines, pmPoints.
const GLenum PolygonModes[] = {GL_FILL, GL_LINE, GL_POINT};
}

void TKRTFaceProperties::Apply(TRenderContextInfo& rc, GLenum face) {
  rc.StateCache->SetMaterialColors(face, Emission.Color(), Ambient.Color(), Diffuse.Color(), Specular.Color(),
                                   shininess_);
  rc.StateCache->SetPolygonMode(face, PolygonModes[polygonMode_]);
}

// With lighting off, OpenGL ignores the material colours and takes the current colour, so the
// diffuse colour is sent as that; ambient, emission, specular and shininess have no part here.
void TKRTFaceProperties::ApplyNoLighting(TRenderContextInfo& rc, GLenum face) {
  glColor4fv(Diffuse.GetColorPointer());
  rc.StateCache->SetPolygonMode(face, PolygonModes[polygonMode_]);
}

// A null source or one of another type leaves everything as it was. Shininess and polygon mode are
// copied straight into the fields, since the source's values have already passed its setters, and
// the closing NotifyChange reports the copy.
void TKRTFaceProperties::Assign(const TPersistent* source) {
  auto* f = dynamic_cast<const TKRTFaceProperties*>(source);
  if (!f) return;
  Ambient.SetInitialColor(f->Ambient.Color());
  Diffuse.SetInitialColor(f->Diffuse.Color());
  Emission.SetInitialColor(f->Emission.Color());
  Specular.SetInitialColor(f->Specular.Color());
  shininess_ = f->shininess_;
  polygonMode_ = f->polygonMode_;
  NotifyChange(this);
}

// Returns false only for a null node; keys that are absent leave their properties alone.
bool TKRTFaceProperties::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return false;
  struct {
    const char* key;
    TKRTColor* color;
  } colors[] = {{"Ambient", &Ambient}, {"Diffuse", &Diffuse}, {"Emission", &Emission}, {"Specular", &Specular}};
  for (auto& c : colors) {
    if (!node->FindPath(c.key)) continue;
    // Each colour starts from its own current value, so a missing sub-key
    // keeps that component.
    static const char* parts[] = {"Red", "Green", "Blue", "Alpha"};
    TVector4f v = c.color->Color();
    // Walks x, y, z and w as an array of four, so TVector4f must keep them adjacent and in that
    // order. With the default diffuse colour and a node holding just Red = 0.5, the result is 0.5,
    // 0.8, 0.8, 1.
    for (int i = 0; i < 4; ++i) (&v.x)[i] = node->ReadSingle(std::string(c.key) + "." + parts[i], (&v.x)[i]);
    c.color->SetColor(v);
  }
  if (node->FindPath("Shininess")) SetShininess(node->ReadInteger("Shininess", shininess_));
  if (auto* n = node->FindPath("PolygonMode"); n && n->HasValue())
    SetPolygonMode(EnumFromName<TPolygonMode>(n->Value, polygonMode_));
  return true;
}

// ---------------------------------------------------------------------------
// Texture extension

TKRTTextureExItem::TKRTTextureExItem(TKRTTextureEx* collection, int32_t id)
    : TKRTUpdateAbleObject(collection),
      TextureOffset(this, {0, 0, 0, 0}),
      TextureScale(this, {1, 1, 1, 0}),
      collection_(collection),
      texture_(std::make_unique<TKRTTexture>(this)),
      textureIndex_(id) {
  // matrix_ starts zeroed, so it must be computed before the first Apply.
  RecomputeMatrix();
}

TKRTMaterial* TKRTTextureExItem::Material() const { return collection_ ? collection_->Owner() : nullptr; }

// Negative values become 0. The index is the texture unit the item is bound to, counted from
// GL_TEXTURE0_ARB.
void TKRTTextureExItem::SetTextureIndex(int32_t v) {
  textureIndex_ = v < 0 ? 0 : v;
  NotifyChange(this);
}

// The matrix is filled in both cases; the result merely lets the caller load the identity instead.
// The offset sits in the fourth vector, where OpenGL expects the translation. With scale 2 and
// offset 0.5 in x, a coordinate of 0.25 becomes 0.25 * 2 + 0.5 = 1. The w components are ignored.
bool MakeTextureMatrix(const TKRTCoordinates& offset, const TKRTCoordinates& scale, TMat4f& matrix) {
  const bool identity =
      offset.X() == 0 && offset.Y() == 0 && offset.Z() == 0 && scale.X() == 1 && scale.Y() == 1 && scale.Z() == 1;
  matrix = IdentityMat4f;
  if (!identity) {
    matrix[0].x = scale.X(), matrix[1].y = scale.Y(), matrix[2].z = scale.Z();
    matrix[3] = {offset.X(), offset.Y(), offset.Z(), 1};
  }
  return identity;
}

void TKRTTextureExItem::RecomputeMatrix() { identity_ = MakeTextureMatrix(TextureOffset, TextureScale, matrix_); }

// The matrix is refreshed before the material hears of the change, so whoever reacts to it finds
// the new one. The material is passed this item as the sender, not the original object.
void TKRTTextureExItem::NotifyChange(TObject*) {
  RecomputeMatrix();
  if (Material()) Material()->NotifyChange(this);
}

// The index is copied into the field and the coordinates through their silent setters, so the
// matrix is stale until the final NotifyChange recomputes it.
void TKRTTextureExItem::Assign(const TPersistent* source) {
  auto* i = dynamic_cast<const TKRTTextureExItem*>(source);
  if (!i) return TKRTUpdateAbleObject::Assign(source);
  texture_->Assign(i->texture_.get());
  textureIndex_ = i->textureIndex_;
  TextureOffset.SetXYZWSilently(i->TextureOffset.X(), i->TextureOffset.Y(), i->TextureOffset.Z(), i->TextureOffset.W());
  TextureScale.SetXYZWSilently(i->TextureScale.X(), i->TextureScale.Y(), i->TextureScale.Z(), i->TextureScale.W());
  NotifyChange(this);
}

// Loads the item's texture matrix on its own unit, saving the previous one on that unit's stack,
// and then binds the texture. applied_ records that this happened; a disabled texture or a missing
// glActiveTextureARB leaves it false, and UnApply then does nothing.
void TKRTTextureExItem::Apply(TRenderContextInfo& rc) {
  applied_ = false;
  if (texture_->Disabled() || !glActiveTextureARB) return;
  glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + textureIndex_));
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  if (identity_)
    glLoadIdentity();
  else
    glLoadMatrixf(matrix_.data());
  // Matrix mode and active unit are global OpenGL state, so both are put back before the texture
  // binds itself; later matrix calls would otherwise change the texture matrix.
  glMatrixMode(GL_MODELVIEW);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  // Units 0 and 1 have their own calls. From unit 2 on the number passed counts from one, so index
  // 2 is bound as texture 3; UnApply must choose by the same rule.
  if (textureIndex_ == 0)
    texture_->BindForRender(rc);
  else if (textureIndex_ == 1)
    texture_->ApplyAsTexture2(rc, nullptr);
  else
    texture_->ApplyAsTextureN(textureIndex_ + 1, rc, nullptr);
  applied_ = true;
}

void TKRTTextureExItem::UnApply(TRenderContextInfo& rc) {
  if (!applied_) return;
  if (textureIndex_ == 0)
    texture_->UnbindAfterRender(rc);
  else if (textureIndex_ == 1)
    texture_->UnApplyAsTexture2(rc, nullptr);
  else
    texture_->UnApplyAsTextureN(textureIndex_ + 1, rc, nullptr);
  // Each unit has its own texture matrix stack, so the unit must be selected again before the pop
  // that balances Apply's push.
  glActiveTextureARB(GLenum(GL_TEXTURE0_ARB + textureIndex_));
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glActiveTextureARB(GL_TEXTURE0_ARB);
  applied_ = false;
}

// Numbers run on from nextID_, which becomes the item's texture unit: the first item gets 0, the
// second 1. Removing items does not set the counter back.
TKRTTextureExItem* TKRTTextureEx::Add() {
  items_.push_back(std::make_unique<TKRTTextureExItem>(this, nextID_++));
  return items_.back().get();
}

void TKRTTextureEx::UpdateMatrices() {
  for (auto& i : items_) i->RecomputeMatrix();
}

bool TKRTTextureEx::IsTextureEnabled(int unit) const {
  for (auto& i : items_)
    if (i->TextureIndex() == unit && i->Texture().Enabled()) return true;
  return false;
}

// Units above 0 whose texture uses tmmUser mapping are gathered into a mask and handed on in one
// call: units 1 and 2 give 2 | 4 = 6. Items that were not applied add no bit.
void TKRTTextureEx::ApplyAll(TRenderContextInfo& rc) {
  if (!GLCaps.ARB_multitexture) return;
  int32_t bits = 0;
  for (auto& i : items_) {
    i->Apply(rc);
    if (i->applied_ && i->TextureIndex() > 0 && i->Texture().MappingMode() == tmmUser) bits |= 1 << i->TextureIndex();
  }
  if (bits) AddTexCoordUnitBits(bits);
}

void TKRTTextureEx::UnApplyAll(TRenderContextInfo& rc) {
  if (!GLCaps.ARB_multitexture) return;
  for (auto& i : items_) i->UnApply(rc);
}

// Add gives each new item a running number, but the item's own Assign then overwrites it with the
// source's unit, so the copies keep their units.
void TKRTTextureEx::Assign(const TPersistent* source) {
  auto* o = dynamic_cast<const TKRTTextureEx*>(source);
  if (!o) return TPersistent::Assign(source);
  items_.clear();
  for (auto& i : o->items_) Add()->Assign(i.get());
}

// ---------------------------------------------------------------------------
// Material

TKRTMaterial::TKRTMaterial(TPersistent* owner)
    : TKRTUpdateAbleObject(owner), front_(std::make_unique<TKRTFaceProperties>(this)) {}

// The library material and library texture outlive this object, so its registration and its use
// count are given back here. The flag is tested because SetLibMaterialName registers under the
// same flag.
TKRTMaterial::~TKRTMaterial() {
  if (RegUserEnabled && libMaterial_) libMaterial_->UnregisterUser(this);
  ReleaseLibTexture();
}

TKRTFaceProperties& TKRTMaterial::BackProperties() {
  if (!back_) back_ = std::make_unique<TKRTFaceProperties>(this);
  return *back_;
}

void TKRTMaterial::SetBlendingMode(TBlendingMode v) {
  if (v == blendingMode_) return;
  blendingMode_ = v;
  NotifyChange(this);
}

void TKRTMaterial::SetFaceCulling(TFaceCulling v) {
  if (v == faceCulling_) return;
  faceCulling_ = v;
  NotifyChange(this);
}

void TKRTMaterial::SetMaterialOptions(TMaterialOptions v) {
  if (v == options_) return;
  options_ = v;
  NotifyChange(this);
}

TKRTTexture& TKRTMaterial::Texture() {
  if (libTexture_) return libTexture_->Texture();
  if (!texture_) texture_ = std::make_unique<TKRTTexture>(this);
  return *texture_;
}

void TKRTMaterial::SetTexture(const TKRTTexture* value) {
  if (libTexture_) return;
  if (!value)
    texture_.reset();
  else
    Texture().Assign(value);
}

TKRTTextureEx& TKRTMaterial::TextureEx() {
  if (!textureEx_) textureEx_ = std::make_unique<TKRTTextureEx>(this);
  return *textureEx_;
}

TKRTTextureLibrary* TKRTMaterial::TextureLibrary() const {
  if (textureLibrary_) return textureLibrary_;
  return materialLibrary_ ? materialLibrary_->TextureLibrary() : nullptr;
}

// A library equal to the material library's own is stored as nullptr, meaning no override, so that
// TextureLibrary keeps following the material library. The stored name is then looked up in the
// new library.
void TKRTMaterial::SetTextureLibrary(TKRTTextureLibrary* value) {
  if (value == TextureLibrary()) return;
  textureLibrary_ = (materialLibrary_ && value == materialLibrary_->TextureLibrary()) ? nullptr : value;
  SetLibTextureName(libTextureName_);
}

void TKRTMaterial::ReleaseLibTexture() {
  if (libTexture_) libTexture_->RemoveUser();
  libTexture_ = nullptr;
}

// The name is kept even when nothing is found, so that a library set later can still resolve it.
// Finding the same texture again leaves the use count alone; a different one releases the old
// before counting the new. A found texture replaces the own one, which is freed.
void TKRTMaterial::SetLibTextureName(const std::string& name) {
  TKRTTextureLibrary* lib = TextureLibrary();
  TKRTLibTexture* found = lib ? lib->FindByName(name) : nullptr;
  libTextureName_ = name;
  if (found != libTexture_) {
    ReleaseLibTexture();
    libTexture_ = found;
    if (found) found->AddUser();
  }
  if (found) texture_.reset();
}

void TKRTMaterial::SetMaterialLibrary(TKRTMaterialLibrary* value) {
  if (value == materialLibrary_) return;
  materialLibrary_ = value;
  SetLibMaterialName(libMaterialName_);
}

// Keeps the name even if it is not found, which lets SetMaterialLibrary try it again. When the
// lookup ends at the same library material, the user lists stay untouched and no mapping change is
// sent.
void TKRTMaterial::SetLibMaterialName(const std::string& name) {
  TKRTLibMaterial* found = materialLibrary_ ? materialLibrary_->Materials().FindByName(name) : nullptr;
  libMaterialName_ = name;
  if (found == libMaterial_) return;
  if (RegUserEnabled) {
    if (libMaterial_) libMaterial_->UnregisterUser(this);
    if (found) found->RegisterUser(this);
  }
  libMaterial_ = found;
  if (NotifyTexEnabled) NotifyTexMappingChange();
}

// One route is taken, in this order: the users of the owning library material, the OnOwnerChange
// hook, the owner itself. A set hook therefore replaces the owner's notification. The hook
// receives the original sender, the owner receives this material.
void TKRTMaterial::NotifyChange(TObject* sender) {
  if (auto* lm = dynamic_cast<TKRTLibMaterial*>(Owner())) {
    lm->NotifyUsers();
    return;
  }
  if (OnOwnerChange)
    OnOwnerChange(sender);
  else if (auto* o = dynamic_cast<TKRTUpdateAbleObject*>(Owner()))
    o->NotifyChange(this);
}

void TKRTMaterial::NotifyTexMappingChange() {
  if (auto* lm = dynamic_cast<TKRTLibMaterial*>(Owner())) {
    lm->NotifyUsersOfTexMapChange();
    return;
  }
  if (OnOwnerTexMappingChange) OnOwnerTexMappingChange(this);
}

// libMaterial_ is cleared without UnregisterUser, so the departing library material is not called
// back. The texture name stays, although its pointer and use count are released.
void TKRTMaterial::DropLibraryLinks() {
  materialLibrary_ = nullptr;
  libMaterialName_.clear();
  libMaterial_ = nullptr;
  ReleaseLibTexture();
}

// The alpha test modes do not count as blended: BindStates switches blending off for them.
bool TKRTMaterial::IsBlended() const {
  if (libMaterial_) return libMaterial_->Material().IsBlended();
  return blendingMode_ == bmTransparency || blendingMode_ == bmAdditive || blendingMode_ == bmModulate;
}

TKRTTexture* TKRTMaterial::EffectiveTexture() {
  if (libMaterial_) return &libMaterial_->Material().Texture();
  return &Texture();
}

// Looks at the pointers instead of calling Texture(), which would create an empty texture for a
// material that has none.
void TKRTMaterial::PrepareTexture() {
  TKRTTexture* t = libTexture_ ? &libTexture_->Texture() : texture_.get();
  if (t && t->Enabled()) t->AcquireHandle();
}

// Frees the own texture's handle only; a library texture may be in use by other materials.
void TKRTMaterial::FreeTextureHandle() {
  if (texture_) texture_->FreeHandle();
}

void TKRTMaterial::UpdateTextureExMatrices() {
  if (textureEx_) textureEx_->UpdateMatrices();
}

void TKRTMaterial::Assign(const TPersistent* source) {
  auto* m = dynamic_cast<const TKRTMaterial*>(source);
  if (!m) return TKRTUpdateAbleObject::Assign(source);
  if (m->back_)
    BackProperties().Assign(m->back_.get());
  else
    back_.reset();
  front_->Assign(m->front_.get());
  blendingMode_ = m->blendingMode_;
  options_ = m->options_;
  if (m->texture_)
    Texture().Assign(m->texture_.get());
  else
    texture_.reset();
  faceCulling_ = m->faceCulling_;
  // The library pointer must be in place before the name is looked up. The same holds for
  // textureLibrary_ and SetLibTextureName below.
  materialLibrary_ = m->materialLibrary_;
  SetLibMaterialName(m->libMaterialName_);
  // TextureEx() creates a missing extension, hence the cast on the source; afterwards both
  // materials have one. An empty extension does not alter drawing, since IsTextureEnabled(0) is
  // false and BindForRender still binds the own texture.
  TextureEx().Assign(&const_cast<TKRTMaterial*>(m)->TextureEx());
  RegUserEnabled = m->RegUserEnabled;
  NotifyTexEnabled = m->NotifyTexEnabled;
  textureLibrary_ = m->textureLibrary_;
  SetLibTextureName(m->libTextureName_);
  NotifyChange(this);
}

bool TKRTMaterial::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return false;
  if (auto* n = node->FindPath("BlendingMode"); n && n->HasValue())
    SetBlendingMode(EnumFromName<TBlendingMode>(n->Value, blendingMode_));
  if (auto* n = node->FindPath("FaceCulling"); n && n->HasValue())
    SetFaceCulling(EnumFromName<TFaceCulling>(n->Value, faceCulling_));
  // Options are rebuilt from zero, so those the node does not list end up off, whereas a missing
  // blending or culling key keeps the current value. moNoLighting has index 1 and sets bit 2; both
  // options together give 3. Unknown names are skipped.
  TMaterialOptions options = 0;
  if (auto* n = node->FindPath("MaterialOptions"))
    for (auto* child : n->Children()) {
      int i = EnumNameIndexOf(TMaterialOptionNames, child->Name, -1);
      if (i >= 0 && child->GetValueAsBoolean()) options |= uint8_t(1 << i);
    }
  SetMaterialOptions(options);
  SetLibTextureName(node->ReadString("LibTextureName", ""));
  // With a library texture linked, Texture() would return the shared one and the node would
  // overwrite it for its other users.
  if (libTextureName_.empty()) Texture().LoadFromParser(node->FindPath("Texture"));
  BackProperties().LoadFromParser(node->FindPath("BackProperties"));
  front_->LoadFromParser(node->FindPath("FrontProperties"));
  return true;
}

// Reads the current lighting state, so lighting must be settled before the call. fcBufferDefault
// follows rc.FaceCulling, while fcCull and fcNoCull override it. Back faces get their properties
// only when they are not culled, and default ones are created if there are none yet.
void TKRTMaterial::ApplyFaceProperties(TRenderContextInfo& rc) {
  TKRTStateCache& sc = *rc.StateCache;
  if (sc.StateEnabled(TKRTGLState::Lighting))
    front_->Apply(rc, GL_FRONT);
  else
    front_->ApplyNoLighting(rc, GL_FRONT);
  bool cull = faceCulling_ == fcCull || (faceCulling_ == fcBufferDefault && rc.FaceCulling);
  if (cull) {
    sc.EnableState(TKRTGLState::CullFace);
  } else {
    sc.DisableState(TKRTGLState::CullFace);
    BackProperties().Apply(rc, GL_BACK);
  }
}

void TKRTMaterial::BindStates(TRenderContextInfo& rc) {
  TKRTStateCache& sc = *rc.StateCache;
  // Counted only when lighting was really on, so that UnbindStates knows there is something to
  // switch back. This comes before ApplyFaceProperties, which chooses between material colours and
  // a plain colour by this state.
  if (HasOption(moNoLighting) && sc.StateEnabled(TKRTGLState::Lighting)) {
    sc.DisableState(TKRTGLState::Lighting);
    ++rc.LightingDisableCount;
  }
  ApplyFaceProperties(rc);
  // With NoBlending set, the caller's blend and alpha test states stay in force.
  if (!rc.NoBlending) {
    switch (blendingMode_) {
      case bmOpaque:
        sc.DisableState(TKRTGLState::Blend);
        sc.DisableState(TKRTGLState::AlphaTest);
        break;
      case bmTransparency:
      case bmAdditive:
      case bmModulate:
        sc.EnableState(TKRTGLState::Blend);
        // Alpha testing stays on while blending: under the GL_GREATER 0 test that UnbindStates
        // restores, fully transparent fragments are dropped before they reach the depth buffer.
        sc.EnableState(TKRTGLState::AlphaTest);
        // Transparency mixes by source alpha, additive adds the alpha-weighted source to what is
        // there, and modulate multiplies the two: 0.5 drawn over 0.8 gives 0.4.
        if (blendingMode_ == bmTransparency)
          glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        else if (blendingMode_ == bmAdditive)
          glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        else
          glBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
      case bmAlphaTest50:
      case bmAlphaTest100:
        sc.DisableState(TKRTGLState::Blend);
        sc.EnableState(TKRTGLState::AlphaTest);
        // At 0.5 a fragment with alpha 0.4 is dropped and one with 0.5 is kept; at 1.0 only fully
        // opaque fragments pass.
        glAlphaFunc(GL_GEQUAL, blendingMode_ == bmAlphaTest50 ? 0.5f : 1.0f);
        break;
    }
  }
  if (HasOption(moIgnoreFog) && sc.StateEnabled(TKRTGLState::Fog)) {
    sc.DisableState(TKRTGLState::Fog);
    ++rc.FogDisableCount;
  }
}

void TKRTMaterial::UnbindStates(TRenderContextInfo& rc) {
  TKRTStateCache& sc = *rc.StateCache;
  // The alpha function is set directly in OpenGL, not through the state cache, so it must be put
  // back here or the next alpha-tested material would inherit the threshold.
  if (blendingMode_ == bmAlphaTest50 || blendingMode_ == bmAlphaTest100) glAlphaFunc(GL_GREATER, 0);
  if (HasOption(moNoLighting) && rc.LightingDisableCount > 0)
    if (--rc.LightingDisableCount == 0) sc.EnableState(TKRTGLState::Lighting);
  if (HasOption(moIgnoreFog) && rc.FogDisableCount > 0)
    if (--rc.FogDisableCount == 0) sc.EnableState(TKRTGLState::Fog);
}

// The extension takes over only if one of its enabled items sits on unit 0; that item then stands
// in for the own texture. Otherwise the own texture is bound alone and no extension item is
// applied. Without an own or library texture nothing is bound, whatever the extension holds.
void TKRTMaterial::BindForRender(TRenderContextInfo& rc) {
  if (libMaterial_) {
    libMaterial_->BindForRender(rc);
    return;
  }
  BindStates(rc);
  boundTexture_ = nullptr;
  exApplied_ = false;
  TKRTTexture* own = texture_ ? texture_.get() : libTexture_ ? &libTexture_->Texture() : nullptr;
  if (!textureEx_) {
    if (own) own->BindForRender(rc), boundTexture_ = own;
  } else if (own) {
    if (!textureEx_->IsTextureEnabled(0)) {
      own->BindForRender(rc), boundTexture_ = own;
    } else if (textureEx_->Count() > 0) {
      textureEx_->ApplyAll(rc);
      exApplied_ = true;
    }
  }
}

// Undoes what the fields recorded at binding, not what the current settings suggest, then clears
// them so a second call unbinds no texture. The result comes from the library material if one is
// linked and is otherwise false.
bool TKRTMaterial::UnbindAfterRender(TRenderContextInfo& rc) {
  if (libMaterial_) return libMaterial_->UnbindAfterRender(rc);
  UnbindStates(rc);
  if (exApplied_)
    textureEx_->UnApplyAll(rc);
  else if (boundTexture_)
    boundTexture_->UnbindAfterRender(rc);
  boundTexture_ = nullptr;
  exApplied_ = false;
  return false;
}

// Sets the same states but leaves textures alone. It must be paired with UnbindWithoutTexture,
// which follows the same library link.
void TKRTMaterial::BindWithoutTexture(TRenderContextInfo& rc) {
  if (libMaterial_)
    libMaterial_->Material().BindWithoutTexture(rc);
  else
    BindStates(rc);
}

bool TKRTMaterial::UnbindWithoutTexture(TRenderContextInfo& rc) {
  if (libMaterial_) return libMaterial_->Material().UnbindWithoutTexture(rc);
  UnbindStates(rc);
  return false;
}

}  // namespace engine
