/*
 * Draws a flat arrow on the ground, either as a line outline or as a textured strip. Each draw
 * first runs ComputeFrame, which turns the stored points into a ground direction and a side
 * vector; OutlinePoints or StripColumns lays out the vertices from these, and Grounded gives each
 * one its height. The frame outlives the draw, so GetAngle reports the last arrow drawn. Code that
 * reads the outline, strip or angle without drawing must call ComputeFrame after moving the
 * points.
 */
#include "gui/brushes/arrowbrush.h"

#include <cmath>

#include "base/files/tree.h"
#include "base/maths/detmath.h"
#include "base/maths/vectorgeometry.h"
#include "content/materialinterface.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/material.h"
#include "render/materials/materiallibrary.h"

namespace engine {

namespace {

constexpr TVector4f kLineColor{1, 1, 0, 1};
// ComputeFrame compares this with a length, GetAngle with a squared length, where it stands for
// about 0.0032.
constexpr float kShortest = 0.00001f;

// A zero vector comes back unchanged instead of being divided by zero, so the result is not always
// of unit length.
TVec3f Unit(const TVec3f& v) {
  const float length = Vec3fLength(v);
  return length > 0 ? Vec3fScale(v, 1 / length) : v;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXArrowBrush

TXArrowBrush::TXArrowBrush(TComponent* owner)
    : TKRTBaseSceneObject(owner),
      lineStyle_(std::make_unique<TKRTLineBase>()),
      start_(std::make_unique<TKRTCoordinates>(this, TVector4f{0, 0, 0, 1}, TKRTCoordinatesKind::ckPoint)),
      end_(std::make_unique<TKRTCoordinates>(this, TVector4f{0, 0, 0, 1}, TKRTCoordinatesKind::ckPoint)),
      directionStart_(std::make_unique<TKRTCoordinates>(this, TVector4f{0, 0, 0, 1}, TKRTCoordinatesKind::ckPoint)),
      directionEnd_(std::make_unique<TKRTCoordinates>(this, TVector4f{0, 0, 0, 1}, TKRTCoordinatesKind::ckPoint)) {
  lineStyle_->LineColor().SetColor(kLineColor);
  // The points are world points: the object keeps the identity matrix and
  // is drawn every frame, over the depth buffer, never culled.
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  IncludeStyle(int(TKRTObjectStyle::osIgnoreDepthBuffer));
  IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
  lineStyle_->IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  lineStyle_->IncludeStyle(int(TKRTObjectStyle::osIgnoreDepthBuffer));
  lineStyle_->IncludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
}

TXArrowBrush::~TXArrowBrush() {
  if (library_) library_->RemoveFreeNotification(this);
}

void TXArrowBrush::Notification(TComponent* component, TOperation operation) {
  // The library is not owned, so the pointer is dropped with it; FoundMaterial then gives nullptr
  // and drawing falls back to the outline.
  if (operation == TOperation::opRemove && component == library_) library_ = nullptr;
  TKRTBaseSceneObject::Notification(component, operation);
}

void TXArrowBrush::SetMaterialLibrary(TXMaterialLibraryInterface* library) {
  if (library == library_) return;
  // The registration moves with the pointer; without it Notification would not hear of a freed
  // library and library_ would dangle.
  if (library_) library_->RemoveFreeNotification(this);
  library_ = library;
  if (library_) library_->FreeNotification(this);
}

void TXArrowBrush::SetMaterialName(const std::string& name) {
  if (SameText(name, materialName_)) return;
  materialName_ = name;
}

TKRTLibMaterial* TXArrowBrush::FoundMaterial() const {
  if (!library_ || materialName_.empty()) return nullptr;
  return library_->FindLibMaterial(materialName_);
}

// ---------------------------------------------------------------------------
// Geometry

void TXArrowBrush::ComputeFrame() {
  const TVec3f s = start_->GetAsAffine(), e = end_->GetAsAffine();
  TVec3f d;
  // Start and end are used when they are apart, then the direction pair, then a unit arrow along
  // +x, so even four equal points give a frame. The lengths are measured before y is dropped.
  if (Vec3fLength(Vec3fSub(e, s)) > kShortest) {
    start3_ = s, end3_ = e;
    d = Vec3fSub(e, s);
  } else {
    start3_ = directionStart_->GetAsAffine(), end3_ = directionEnd_->GetAsAffine();
    d = Vec3fSub(end3_, start3_);
    if (Vec3fLength(d) < kShortest) {
      d = {1, 0, 0};
      start3_ = {0, 0, 0}, end3_ = {1, 0, 0};
    }
  }
  // Grounded sets the heights, so only the ground heading counts. Dropping y before Unit keeps
  // full length on a slope: (3, 4, 0) becomes (1, 0, 0), not (0.6, 0, 0).
  d.y = 0;
  d = Unit(d);
  // Turned by -90 degrees about y: (x, z) -> (-z, x).
  dir_ = d;
  side_ = Unit(TVec3f{-d.z, 0, d.x});
}

TVec3f TXArrowBrush::Grounded(const TVec3f& p) const {
  TVec3f out = p;
  if (Intersected) {
    out.y = ZOffset;
  } else {
    // Stays 0 when no callback is set. The callback takes z negated, so a vertex at z = 3 is asked
    // for as -3.
    float height = 0;
    if (OnGetLineNode) OnGetLineNode(height, p.x, -p.z);
    out.y = height;
  }
  return out;
}

std::array<TVec3f, 11> TXArrowBrush::OutlinePoints() const {
  // The outline runs along the given start and end, so that a start on
  // its end is a shaft of no length with the head along the direction.
  const TVec3f s = start_->GetAsAffine(), e = end_->GetAsAffine();
  const TVec3f m = Vec3fScale(Vec3fAdd(s, e), 0.5f);
  const TVec3f& d = dir_;
  const TVec3f& side = side_;
  auto at = [](const TVec3f& p, const TVec3f& a, float fa, const TVec3f& b, float fb) {
    return Vec3fAdd(Vec3fAdd(p, Vec3fScale(a, fa)), Vec3fScale(b, fb));
  };
  const TVec3f notch = at(s, d, ArrowOffsetBase, side, 0);
  // With the default sizes, start x = 0, end x = 2 and the arrow along +x, the notch lies at x =
  // 0.05, the shaft edges at z = 0.05 and -0.05, the barbs at x = 1.95 with z = 0.1 and -0.1, and
  // the tip at x = 2.3. The notch is repeated to close the line strip.
  std::array<TVec3f, 11> points = {notch,
                                   at(s, side, ArrowThickBase, d, 0),
                                   at(m, side, ArrowThickMiddle, d, 0),
                                   at(e, side, ArrowThickTop, d, 0),
                                   at(e, side, ArrowWidth, d, -ArrowOffsetTop),
                                   at(e, d, ArrowHeight, side, 0),
                                   at(e, side, -ArrowWidth, d, -ArrowOffsetTop),
                                   at(e, side, -ArrowThickTop, d, 0),
                                   at(m, side, -ArrowThickMiddle, d, 0),
                                   at(s, side, -ArrowThickBase, d, 0),
                                   notch};
  for (TVec3f& p : points) p = Grounded(p);
  return points;
}

std::array<std::array<TXArrowStripVertex, 10>, 4> TXArrowBrush::StripColumns() const {
  const TVec3f h = Vec3fScale(side_, ArrowMaterialWidth / 2);
  const TVec3f length = Vec3fScale(dir_, Vec3fLength(Vec3fSub(end_->GetAsAffine(), start_->GetAsAffine())));
  const TVec3f quarterWidth = Vec3fScale(h, 0.5f), quarterLength = Vec3fScale(length, 0.25f);
  std::array<std::array<TXArrowStripVertex, 10>, 4> columns{};
  for (int i = 0; i < 4; ++i) {
    // With ArrowMaterialWidth 1, column 0 spans -0.5 to -0.25 along side_ and column 3 spans 0.25
    // to 0.5. Splitting the strip gives more ground samples, so the texture follows uneven ground.
    const TVec3f left = Vec3fAdd(Vec3fSub(start3_, h), Vec3fScale(quarterWidth, float(i)));
    const TVec3f right = Vec3fAdd(left, quarterWidth);
    for (int j = 0; j <= 4; ++j) {
      const TVec3f along = Vec3fScale(quarterLength, float(j));
      columns[size_t(i)][size_t(2 * j)] = {Grounded(Vec3fAdd(right, along)), float(i + 1) / 4, float(j) / 4};
      columns[size_t(i)][size_t(2 * j + 1)] = {Grounded(Vec3fAdd(left, along)), float(i) / 4, float(j) / 4};
    }
  }
  return columns;
}

TVector4f TXArrowBrush::StripColor() const {
  TKRTLibMaterial* material = FoundMaterial();
  TVector4f color = material ? material->Material().FrontProperties().Diffuse.Color() : TVector4f{1, 1, 1, 1};
  color.w *= Blend;
  return color;
}

float TXArrowBrush::GetAngle() const {
  // The vector runs from end back to start: an arrow along +z reads 90, +x 180, -z 270 and -x 360.
  TVec3f v = Vec3fSub(start3_, end3_);
  v.y = 0;
  const float sq = v.x * v.x + v.z * v.z;
  if (sq <= kShortest) return 0;
  double cosine = double(v.x) / std::sqrt(double(sq));
  // Rounding can push the quotient just past 1 or -1, where the arc cosine is undefined.
  cosine = cosine > 1 ? 1 : (cosine < -1 ? -1 : cosine);
  const double a = DetArcCos(cosine) * 180.0 / 3.14159265358979323846;
  // The arc cosine covers only 0 to 180, so the sign of z picks the half circle. z = 0 takes the
  // first case, which is why -x gives 360, not 0.
  return float(v.z >= 0 ? 360.0 - a : a);
}

// ---------------------------------------------------------------------------
// Drawing

void TXArrowBrush::DrawGeometry(TRenderContextInfo& rci) {
  // Leaving before ComputeFrame keeps the frame of the last real draw for GetAngle.
  if (rci.IgnoreMaterials) return;
  ComputeFrame();
  TKRTLibMaterial* material = procedural_ ? nullptr : FoundMaterial();
  if (material)
    DrawStrip(rci, *material);
  else
    DrawOutline(rci);
}

void TXArrowBrush::DrawOutline(TRenderContextInfo& rci) {
  const std::array<TVec3f, 11> points = OutlinePoints();
  lineStyle_->SetupLineState(rci);
  glBegin(GL_LINE_STRIP);
  for (const TVec3f& p : points) glVertex3f(p.x, p.y, p.z);
  glEnd();
  lineStyle_->RestoreLineState();
}

void TXArrowBrush::DrawStrip(TRenderContextInfo& rci, TKRTLibMaterial& material) {
  const auto columns = StripColumns();
  material.BindForRender(rci);
  do {
    if (BlendMode && rci.StateCache) {
      rci.StateCache->EnableState(TKRTGLState::Blend);
      rci.StateCache->EnableState(TKRTGLState::AlphaTest);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      // The mode is chosen before ColorMaterial is enabled, because enabling it at once copies the
      // current colour into the tracked parameters. glColor4f then feeds ambient and diffuse, so
      // the tint also shows under lighting.
      glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
      rci.StateCache->EnableState(TKRTGLState::ColorMaterial);
      const TVector4f color = StripColor();
      glColor4f(color.x, color.y, color.z, color.w);
    }
    for (const auto& column : columns) {
      glBegin(GL_TRIANGLE_STRIP);
      glNormal3f(0, 1, 0);
      for (const TXArrowStripVertex& v : column) {
        glTexCoord2f(v.S, v.T);
        glVertex3f(v.Point.x, v.Point.y, v.Point.z);
      }
      glEnd();
    }
    // Left on, later glColor calls would go on changing the material.
    if (BlendMode && rci.StateCache) rci.StateCache->DisableState(TKRTGLState::ColorMaterial);
  } while (material.UnbindAfterRender(rci));
}

// ---------------------------------------------------------------------------
// Setup

void TXArrowBrush::LoadFromFile(const std::string& fileName) {
  TKRTParserEx doc;
  if (!doc.LoadFromFile(fileName) || doc.SectionCount() == 0) return;
  LoadFromParser(doc.GetSection(0));
}

void TXArrowBrush::LoadFromParser(const TKRTParserStruct* node) {
  if (!node) return;
  // Absent keys are written too, so a second load resets earlier values instead of merging with
  // them. Intersected, ZOffset, BlendMode and Blend are not read here and keep theirs.
  ArrowWidth = node->ReadSingle("ArrowWidth", 0.1f);
  ArrowHeight = node->ReadSingle("ArrowHeight", 0.3f);
  ArrowThickBase = node->ReadSingle("ArrowThickBase", 0.05f);
  ArrowThickMiddle = node->ReadSingle("ArrowThickMiddle", 0.05f);
  ArrowThickTop = node->ReadSingle("ArrowThickTop", 0.05f);
  ArrowMaterialWidth = node->ReadSingle("ArrowMaterialWidth", 1);
  ArrowOffsetBase = node->ReadSingle("ArrowOffsetBase", 0.05f);
  ArrowOffsetTop = node->ReadSingle("ArrowOffsetTop", 0.05f);
  SetProcedural(node->ReadBoolean("Procedural", true));
  SetMaterialName(node->ReadString("MaterialName", ""));
  if (const TKRTParserStruct* line = node->FindPath("LineSetup")) lineStyle_->LoadFromParser(line);
}

// ---------------------------------------------------------------------------
// IXArrowBrushLink

void TXArrowBrush::SetGroundHeight(TXBrushHeightEvent height) {
  // Wrapping an empty height would make OnGetLineNode look set, and Grounded would then call
  // through to nothing.
  if (!height) {
    OnGetLineNode = nullptr;
    return;
  }
  OnGetLineNode = [height = std::move(height)](float& h, float x, float negZ) { h = height(x, negZ); };
}

void TXArrowBrush::SetPoints(const TVec3f& start, const TVec3f& end, const TVec3f& pickedCentre) {
  start_->SetAsAffine(start);
  end_->SetAsAffine(end);
  // Without a shaft the arrow points from the selection's centre to the
  // aimed point.
  directionStart_->SetAsAffine(pickedCentre);
  directionEnd_->SetAsAffine(end);
}

}  // namespace engine
