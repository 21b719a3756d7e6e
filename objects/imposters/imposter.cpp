// Imposters: texture preparation, the camera-facing quad, batches, the
// sample choice of static imposters and the lighting checks.
//
// Sections:
//   helpers            filter tables, colour distances
//   TImposter          lifecycle, texture, corners, single quads, batches,
//                      local lighting, lighting checks
//   TStaticImposter    the sample seen from a direction
#include "objects/imposters/imposter.h"

#include <algorithm>
#include <cmath>

#include "base/files/typedlists.h"
#include "base/maths/geometry.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"

namespace engine {

// ---------------------------------------------------------------------------
// Helpers

namespace {

// Indexed by TGLMinFilter, so the entries must keep the order of that enumeration; the assertion
// below checks only their number.
const GLint kMinFilters[] = {GL_NEAREST,
                             GL_LINEAR,
                             GL_NEAREST_MIPMAP_NEAREST,
                             GL_LINEAR_MIPMAP_NEAREST,
                             GL_NEAREST_MIPMAP_LINEAR,
                             GL_LINEAR_MIPMAP_LINEAR};
static_assert(std::size(kMinFilters) == miLinearMipmapLinear + 1);

// The anisotropy of each engine-wide filtering setting (0: off).
const float kAnisotropy[] = {0, 1, 2, 4, 8, 16};
static_assert(std::size(kAnisotropy) == tfAnisotropic16x + 1);

// Relies on the enumeration listing the two filters without mipmaps first.
bool UsesMipmaps(TGLMinFilter filter) { return filter >= miNearestMipmapNearest; }

void SetFilters(const TKRTImposterBuilder& builder) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMinFilters[builder.MinFilter]);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, builder.MagFilter == maLinear ? GL_LINEAR : GL_NEAREST);
}

float Distance4(const TVector4f& a, const TVector4f& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z, dw = a.w - b.w;
  return std::sqrt(dx * dx + dy * dy + dz * dz + dw * dw);
}

// The spot direction is given in the light's own space; the absolute matrix turns it into world
// space.
TVec3f LightDirection(TKRTLightSource& light) {
  return Vec3fTransformDirection(light.SpotDirection().AsVector().xyz(), light.GetAbsoluteMatrix());
}

}  // namespace

// ---------------------------------------------------------------------------
// TImposter: lifecycle and texture

TImposter::TImposter(TKRTImposterBuilder* builder)
    : builder_(builder), texture_(std::make_unique<TKRTTextureHandle>()) {
  // An imposter without builder is allowed: it is not registered, gets no frame buffer and never
  // draws. The frame buffer also stays null when the builder does not want one or the extension is
  // absent, so its users test for it.
  if (!builder_) return;
  builder_->imposters_.push_back(this);
  if (builder_->FBOEnable() && GLCaps.EXT_framebuffer_object) frameBuffer_ = std::make_unique<TKRTFBOHandle>();
}

TImposter::~TImposter() {
  // The builder's list holds plain pointers, so an entry left behind would dangle.
  if (builder_) std::erase(builder_->imposters_, this);
}

bool TImposter::HasTexture() const { return texture_->Name() != 0; }

GLuint TImposter::TextureName() const { return texture_->Name(); }

void TImposter::ReleaseHandles() {
  texture_->Release();
  if (frameBuffer_) frameBuffer_->Release();
}

// Creates the texture name and sets its parameters, but uploads no pixels. Once a name exists,
// further calls return at once.
void TImposter::PrepareTexture() {
  if (HasTexture() || !builder_) return;
  texture_->Allocate();
  if (!HasTexture()) return;  // no context
  glBindTexture(GL_TEXTURE_2D, texture_->Name());
  // Clamping keeps filtering at one edge from mixing in texels of the opposite edge. Clamping to
  // the edge needs GL 1.2 or the extension; older contexts get the plain clamp.
  const GLint clamp = (GLCaps.GL_1_2 || GLCaps.EXT_texture_edge_clamp) ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp);
  SetFilters(*builder_);
  const TKRTTextureFilteringQuality quality = TextureFilteringQualityInForce();
  if (GLCaps.EXT_texture_filter_anisotropic && quality != tfNone)
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(kAnisotropy[quality], GLMaxAnisotropy));
}

bool TImposter::LocalLighting() const { return builder_ && builder_->Lighting() == TSIBLigthing::siblLocalLighting; }

// ---------------------------------------------------------------------------
// The quad's corners, from the current model-view matrix

void TImposter::ComputeCorners() {
  // GL stores the matrix by columns, so these elements are its first two rows: the camera's right
  // and up axes in object space. The object's model-view matrix must therefore be current when
  // drawing begins. Normalizing removes any scale in it.
  GLfloat m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  const TVec3f right = Vec3fNormalize({m[0], m[4], m[8]});
  TVec3f up = Vec3fNormalize({m[1], m[5], m[9]});
  float s = Size;
  if (builder_->HasOption(impoPerspectiveCorrection)) {
    // Seen from above, the quad leans back towards the vertical and grows
    // (at most by 1.414) to keep its height on screen.
    const float d = up.y;
    // Blends up towards (0, 1, 0) by the size of its y: (0, 0.8, 0.6) becomes (0, 0.96, 0.12)
    // before normalizing. Seen from straight above, y is 0 and up stays as it is.
    up = Vec3fNormalize(Vec3fAddScaled(up, {-up.x, 1 - up.y, -up.z}, std::fabs(d)));
    // Uses the y from before the blend: 0.8 gives a factor of 1.25, while 0.5 gives 2, which is
    // cut to 1.414. A y of plus 0 gives infinity and is cut in the same way.
    float factor = 1 / d;
    if (!(factor >= 1.0f)) factor = 1.0f;  // negative, minus infinity or not a number
    if (factor > 1.414f) factor = 1.414f;
    s = factor * Size;
  }
  // Width to height is Aspect while the area stays that of a square with half side s: Aspect 4 and
  // s 1 give half sizes 2 and 0.5.
  const float a = std::sqrt(Aspect), hw = s * a, hh = s / a;
  float r = 0;
  if (builder_->ImposterReference() == TImposterReference::irTop) r = -1;
  if (builder_->ImposterReference() == TImposterReference::irBottom) r = 1;
  // Shifts the quad by half its height, so that its top edge (irTop) or its bottom edge (irBottom)
  // lies at the object's position. With a half height of 0.5, irTop spans -1 to 0 and irBottom 0
  // to 1.
  const float o = r * s / a;
  right_ = Vec4fFromVec3f(right, 0);
  up_ = Vec4fFromVec3f(up, 0);
  const TVec3f offset = BuildOffset.xyz();
  auto corner = [&](float x, float y) {
    return Vec4fFromVec3f(Vec3fSub(Vec3fAdd(Vec3fScale(right, x), Vec3fScale(up, y)), offset), 0);
  };
  // Top right, top left, bottom left, bottom right. The texture coordinates in Render and
  // WriteQuad follow the same order, so the three must change together. Seen from the camera this
  // runs counterclockwise, GL's default front face, which matters when local lighting turns
  // culling on.
  corners_[0] = corner(hw, hh + o);
  corners_[1] = corner(-hw, hh + o);
  corners_[2] = corner(-hw, o - hh);
  corners_[3] = corner(hw, o - hh);
}

// ---------------------------------------------------------------------------
// Drawing state shared by single quads and batches

void TImposter::BeginDrawing(TRenderContextInfo& ctx) {
  // Cleared first, so after an early return Render, EndRender and DrawBatch do nothing and no
  // attributes are popped that were never pushed.
  drawing_ = false;
  if (!builder_) return;
  // Comes before the texture test, so batch quads get corners for the current view even when
  // nothing will be drawn, and before PrepareLighting, which may take its normal from them.
  ComputeCorners();
  if (!HasTexture()) return;  // nothing to show: see the header
  const bool local = LocalLighting();
  if (local) PrepareLighting(ctx);
  // Saves the enable flags only. The alpha and blend functions, the texture environment and the
  // colour set below stay in force after EndDrawing.
  glPushAttrib(GL_ENABLE_BIT);
  if (local) {
    glEnable(GL_CULL_FACE);
  } else {
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
  }
  glEnable(GL_TEXTURE_2D);
  if (builder_->HasOption(impoAlphaTest)) {
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, builder_->AlphaTreshold);
  } else {
    glDisable(GL_ALPHA_TEST);
  }
  if (builder_->HasOption(impoBlended)) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  // Binding through the cache, where there is one, keeps its record of the bound texture true.
  if (ctx.StateCache)
    ctx.StateCache->BindTexture(0, GL_TEXTURE_2D, texture_->Name());
  else
    glBindTexture(GL_TEXTURE_2D, texture_->Name());
  // Filters belong to the bound texture, so this has to follow the binding. Setting them at each
  // drawing lets a change in the builder take effect on an existing texture.
  SetFilters(*builder_);
  if (!texturePrepared_) {
    // A texture filled through a frame buffer has only its first level.
    texturePrepared_ = true;
    if (frameBuffer_ && UsesMipmaps(builder_->MinFilter) && glGenerateMipmapEXT) glGenerateMipmapEXT(GL_TEXTURE_2D);
  }
  if (!local) {
    if (ModulateColor) {
      // White leaves the texture's colours unchanged until the caller sets another colour between
      // the quads.
      glColor4f(1, 1, 1, 1);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    } else {
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    }
  }
  drawing_ = true;
}

void TImposter::EndDrawing(TRenderContextInfo& ctx) {
  if (!drawing_) return;
  drawing_ = false;
  // Undoes BeginDrawing in reverse: the lighting was prepared before the push, so it is ended
  // after the pop.
  glPopAttrib();
  if (LocalLighting()) EndLighting(ctx);
}

// ---------------------------------------------------------------------------
// Single quads

void TImposter::BeginRender(TRenderContextInfo& ctx) {
  BeginDrawing(ctx);
  // From here to EndRender GL accepts little more than vertex data, so state changes have to wait
  // until after glEnd.
  if (drawing_) glBegin(GL_QUADS);
}

void TImposter::Render(TRenderContextInfo&, const TVector4f& position, float scale, const TVector4f& toCamera) {
  if (!drawing_) return;
  TVector4f rect;
  // Without a sample for this view the quad is simply left out; a batch has to fill its slot
  // instead.
  if (!TextureRect(toCamera, 0, rect)) return;
  const float u[4] = {rect.z, rect.x, rect.x, rect.z}, v[4] = {rect.w, rect.w, rect.y, rect.y};
  const bool local = LocalLighting();
  for (int i = 0; i < 4; ++i) {
    glTexCoord2f(u[i], v[i]);
    // The normal and the texture coordinate must be set before glVertex, which takes up the
    // current values.
    if (local) glNormal3fv(&QuadNormal.x);
    glVertex3f(position.x + corners_[i].x * scale, position.y + corners_[i].y * scale,
               position.z + corners_[i].z * scale);
  }
}

void TImposter::EndRender(TRenderContextInfo& ctx) {
  if (!drawing_) return;
  // Must precede EndDrawing, since popping attributes between glBegin and glEnd is an error.
  glEnd();
  EndDrawing(ctx);
}

void TImposter::RenderSingle(TRenderContextInfo& ctx, const TVector4f& position, float scale,
                             const TVector4f& toCamera) {
  BeginRender(ctx);
  Render(ctx, position, scale, toCamera);
  EndRender(ctx);
}

// ---------------------------------------------------------------------------
// Batches

void TImposter::BeginBatch(TRenderContextInfo& ctx, int32_t count) {
  // Call this before AddToBatch for each view: it makes room for the quads and, through
  // BeginDrawing, computes the corners they are built from. The normal list is created only once
  // local lighting is in use.
  if (!batchVertices_) batchVertices_ = std::make_unique<TAffineVectorList>();
  if (!batchTexCoords_) batchTexCoords_ = std::make_unique<TAffineVectorList>();
  const bool local = LocalLighting();
  if (local && !batchNormals_) batchNormals_ = std::make_unique<TAffineVectorList>();
  // Grown, never shrunk: one imposter serves every batch of its kind.
  const int32_t entries = 4 * std::max(ReferenceCount, std::max(count, 0));
  // Four entries to a quad: a ReferenceCount of 50 and a count of 80 give 320. Both methods that
  // add to a batch turn away an index beyond this size.
  if (batchVertices_->Count() < entries) batchVertices_->SetCount(entries);
  if (batchTexCoords_->Count() < entries) batchTexCoords_->SetCount(entries);
  if (local && batchNormals_->Count() < entries) batchNormals_->SetCount(entries);
  BeginDrawing(ctx);
}

void TImposter::WriteQuad(const TVector4f& position, float scale, const TVector4f& rect, int32_t index) {
  const float u[4] = {rect.z, rect.x, rect.x, rect.z}, v[4] = {rect.w, rect.w, rect.y, rect.y};
  TVec3f* vertices = batchVertices_->List() + 4 * index;
  TVec3f* texCoords = batchTexCoords_->List() + 4 * index;
  // The list may be missing or too short when local lighting was off at BeginBatch; the normals
  // are then skipped.
  TVec3f* normals =
      batchNormals_ && batchNormals_->Count() >= 4 * (index + 1) ? batchNormals_->List() + 4 * index : nullptr;
  for (int i = 0; i < 4; ++i) {
    // Scale 0: a quad of no area, whatever the corners hold.
    vertices[i] = scale == 0 ? position.xyz()
                             : TVec3f{position.x + corners_[i].x * scale, position.y + corners_[i].y * scale,
                                      position.z + corners_[i].z * scale};
    texCoords[i] = {u[i], v[i], 0};
    if (normals) normals[i] = QuadNormal;
  }
}

void TImposter::AddToBatch(const TVector4f& position, const TVector4f& toCamera, int32_t index, float scale) {
  // Computed in 64 bits, as 4 times a large index would overflow 32 bits. Index 2 needs at least
  // 12 vertices.
  if (!batchVertices_ || index < 0 || 4 * int64_t(index) + 4 > batchVertices_->Count()) return;
  TVector4f rect;
  // A view without a sample leaves a quad of no area.
  if (!TextureRect(toCamera, 0, rect)) scale = 0, rect = {};
  // The slot is written in either case: DrawBatch draws every slot below its count, and an
  // untouched one would show an earlier quad.
  WriteQuad(position, scale, rect, index);
}

void TImposter::AddToBatchByMatrix(TRenderContextInfo& ctx, const TMat4f& m, int32_t index) {
  if (!batchVertices_ || index < 0 || 4 * int64_t(index) + 4 > batchVertices_->Count()) return;
  const TVector4f position = m[3];
  // The quad has one scale for both directions, so the longest axis counts: axis lengths 1, 2 and
  // 1 give 2.
  const float scale = std::max({Vec3fLength(m[0].xyz()), Vec3fLength(m[1].xyz()), Vec3fLength(m[2].xyz())});
  const TVec3f r = Vec3fNormalize(m[1].xyz());
  // The angle of the matrix's second axis in the xz plane. SampleIndex measures the view direction
  // with the same arctangent of z and x and subtracts this heading, so a turned object shows the
  // matching side.
  const float heading = FloatFastArcTan2(r.z, r.x);
  TVector4f rect;
  if (TextureRect(Vec4fSubAsDirection(ctx.CameraPosition, position), heading, rect))
    WriteQuad(position, scale, rect, index);
  else
    WriteQuad(position, 0, {}, index);
}

void TImposter::DrawBatch(TRenderContextInfo& ctx, int32_t count) {
  if (!drawing_) return;
  // Draws no more quads than the lists hold; a negative count draws none.
  count = std::clamp(count, 0, batchVertices_->Count() / 4);
  const bool normals = batchNormals_ && LocalLighting() && batchNormals_->Count() >= 4 * count;
  if (count > 0) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, batchVertices_->List());
    if (normals) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, 0, batchNormals_->List());
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The entries are three floats wide but only the first two are used, hence the explicit
    // stride.
    glTexCoordPointer(2, GL_FLOAT, sizeof(TVec3f), batchTexCoords_->List());
    const bool lock = GLCaps.EXT_compiled_vertex_array && glLockArraysEXT && glUnlockArraysEXT;
    // The lock must follow the pointer calls and enclose the draw, because the arrays may not
    // change while locked.
    if (lock) glLockArraysEXT(0, 4 * count);
    glDrawArrays(GL_QUADS, 0, 4 * count);
    if (lock) glUnlockArraysEXT();
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (normals) glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  // Needed for a count of 0 too, since BeginBatch has already pushed attributes and prepared the
  // lighting.
  EndDrawing(ctx);
}

// ---------------------------------------------------------------------------
// Local lighting: the quad's normal and colours follow the first light's
// place seen from the camera (a light behind the object lightens it).

void TImposter::PrepareLighting(TRenderContextInfo& ctx) {
  // These flags record which of the two ways below was taken, so that EndLighting undoes just that
  // one.
  lightApplied_ = materialApplied_ = false;
  TKRTLightSource* light = ctx.Scene ? ctx.Scene->GetFirstLightSource() : nullptr;
  if (LibMaterial && light) {
    TVec3f l = light->AbsolutePosition().xyz();
    l.y = 0;
    const TVec3f c = Vec3fNormalize(ctx.CameraDirection.xyz());
    const float length = Vec3fLength(l);
    // A light straight above the origin has no side: halfway.
    const float w = length > 0 ? ((Vec3fDot(c, l) + length) / (2 * length)) * 0.5f : 0.25f;
    // At weight 0 the normal points back at the camera; at most it goes halfway towards the
    // light's direction.
    QuadNormal = Vec3fNormalize(Vec3fLerp(Vec3fNormalize(Vec3fNegate(c)), Vec3fNormalize(LightDirection(*light)), w));
    TKRTFaceProperties& front = LibMaterial->Material().FrontProperties();
    const TVector4f white{1, 1, 1, 1};
    // The same weight lightens the material: at 0.5, an ambient value of 0.2 becomes 0.6.
    const TVector4f ambient = Vec4fLerp(front.Ambient.Color(), white, w);
    const TVector4f diffuse = Vec4fLerp(front.Diffuse.Color(), white, w);
    if (ctx.StateCache && ctx.StateCache->StateEnabled(TKRTGLState::Lighting))
      ctx.StateCache->SetMaterialColors(GL_FRONT, front.Emission.Color(), ambient, diffuse, front.Specular.Color(),
                                        front.Shininess());
    else
      glColor4fv(&diffuse.x);
    lightApplied_ = true;
    return;
  }
  // Without a light or a library material the normal is that of the quad's own plane, and its sign
  // depends on the order of the corners.
  QuadNormal = PlaneFromPoints(corners_[0].xyz(), corners_[1].xyz(), corners_[2].xyz()).xyz();
  if (LibMaterial) {
    LibMaterial->BindForRender(ctx);
    materialApplied_ = true;
  }
}

void TImposter::EndLighting(TRenderContextInfo& ctx) {
  if (lightApplied_ && ctx.StateCache) ctx.StateCache->ResetMaterialColors();
  // The flag is set only with a library material present, so LibMaterial must stay in place until
  // the drawing ends.
  if (materialApplied_) LibMaterial->UnbindAfterRender(ctx);
  lightApplied_ = materialApplied_ = false;
}

// ---------------------------------------------------------------------------
// Lighting checks

void TImposter::CaptureLighting(const TRenderContextInfo& ctx) {
  // Stores the values that IsUpToDate later compares. Without a light only the ambient colour is
  // taken, and the light fields keep what they held.
  BuildAmbient = ctx.SceneAmbientColor;
  TKRTLightSource* light = ctx.Scene ? ctx.Scene->GetFirstLightSource() : nullptr;
  if (!light) return;
  BuildLightPosition = light->AbsolutePosition();
  BuildLightDirection = Vec4fFromVec3f(LightDirection(*light), 0);
  BuildLightDiffuse = light->Diffuse().Color();
  BuildLightSpecular = light->Specular().Color();
}

bool TImposter::IsUpToDate(const TRenderContextInfo& ctx, float maxLightMove, float maxColourChange) const {
  if (!builder_) return true;
  const TSIBLigthing lighting = builder_->Lighting();
  // Local lighting is worked out anew at each drawing, so a moved or recoloured light does not
  // make the texture outdated.
  if (lighting == TSIBLigthing::siblNoLighting || lighting == TSIBLigthing::siblLocalLighting) return true;
  // The limit applies to the distance over all four channels: a change of 0.1 in red, green and
  // blue counts as about 0.17. A distance equal to the limit still passes.
  if (Distance4(ctx.SceneAmbientColor, BuildAmbient) > maxColourChange) return false;
  TKRTLightSource* light = ctx.Scene ? ctx.Scene->GetFirstLightSource() : nullptr;
  if (!light) return true;
  if (Vec3fDistance(light->AbsolutePosition().xyz(), BuildLightPosition.xyz()) > maxLightMove) return false;
  if (Distance4(light->Diffuse().Color(), BuildLightDiffuse) > maxColourChange) return false;
  if (Distance4(light->Specular().Color(), BuildLightSpecular) > maxColourChange) return false;
  return true;
}

// One picture serves every view here, so the whole texture is used; TStaticImposter picks a part
// of it instead.
bool TImposter::TextureRect(const TVector4f&, float, TVector4f& rect) const {
  rect = {0, 0, 1, 1};
  return true;
}

// ---------------------------------------------------------------------------
// TStaticImposter

TStaticImposter::TStaticImposter(TKRTStaticImposterBuilder* builder) : TImposter(builder) {}

int32_t TStaticImposter::SampleIndex(const TVector4f& v, float heading) const {
  // The cast holds because the constructor accepts only a static builder. A result of -1 means
  // there is no sample to show.
  const auto* builder = static_cast<const TKRTStaticImposterBuilder*>(Builder());
  if (!builder || builder->Columns() <= 0) return -1;
  const auto& bounds = builder->Coronas().SortedBounds();
  if (bounds.empty()) return -1;
  // The corona: by the tangent of the elevation (infinite straight above
  // or below; a bound itself belongs to the lower corona).
  const float t = v.y / std::sqrt(v.x * v.x + v.z * v.z);
  const size_t last = bounds.size() - 1;
  size_t pick = 0;  // also for a camera at the object's centre (no direction)
  for (size_t i = 0; i <= last; ++i) {
    const bool above = i == 0 || t > bounds[i].Lower;
    const bool below = i == last || t <= bounds[i].Upper;
    if (above && below) {
      pick = i;
      break;
    }
  }
  const TKRTStaticImposterBuilderCorona& corona = *bounds[pick].Corona;
  // The azimuth, the object's own turn taken off, in [0, 2 pi).
  float a = FloatFastArcTan2(v.z, v.x) + cPI - heading;
  // Floor brings negative angles up as well: minus half pi becomes one and a half pi, which is
  // sample 6 in a corona of 8.
  a -= c2PI * std::floor(a / c2PI);
  const int32_t samples = corona.Samples();
  const float j = std::nearbyint(float(samples) * a / c2PI);  // halves to even
  // A value that is not finite counts as 0, because converting it to an integer would be
  // undefined.
  const int64_t sample = std::clamp(int64_t(std::isfinite(j) ? j : 0), int64_t(0), int64_t(samples - 1));
  // Samples are numbered through all coronas: sample 6 of a corona whose first index is 16 is
  // number 22.
  const int64_t g = sample + corona.FirstSampleIndex();
  return g > INT32_MAX ? -1 : int32_t(g);
}

bool TStaticImposter::TextureRect(const TVector4f& toCamera, float heading, TVector4f& rect) const {
  const int32_t g = SampleIndex(toCamera, heading);
  if (g < 0) return false;
  const auto* builder = static_cast<const TKRTStaticImposterBuilder*>(Builder());
  const int32_t columns = builder->Columns();
  // The samples fill the texture row by row: number 22 with 8 columns is column 6 of row 2, and a
  // SampleWidth of 0.125 puts it between 0.75 and 0.875 across. SampleIndex has ruled out a column
  // count of 0.
  const float column = float(g % columns), row = float(g / columns);
  rect.x = column * builder->SampleWidth();
  rect.y = row * builder->SampleHeight();
  rect.z = rect.x + builder->SampleWidth();
  rect.w = rect.y + builder->SampleHeight();
  return true;
}

}  // namespace engine
