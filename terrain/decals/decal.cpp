// The ground decal.
//
// Sections:
//   construction, Assign, setters
//   season material
//   texture matrix, draped grid, drawing
//   record
#include "terrain/decals/decal.h"

#include <climits>
#include <cmath>

#include "base/files/log.h"
#include "base/generalhelpers.h"
#include "base/maths/vectorgeometry.h"
#include "objects/gameobject.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "render/renderstats.h"
#include "render/shaderlod.h"
#include "render/shaders/customshader.h"
#include "render/shaders/lightshader.h"
#include "terrain/decals/decalmanager.h"
#include "terrain/heightfield/heightfieldmesh.h"

namespace engine {

namespace {

// The shadow map draws its casters in depth-only passes; decals cast none.
bool ShadowPass(const TRenderContextInfo& ctx) { return ctx.DepthOnly || ctx.ShadowPass; }

}  // namespace

// ---------------------------------------------------------------------------
// Construction, Assign, setters

TXDecal::TXDecal(TComponent* owner) : TKRTCustomSceneObject(owner) { IncludeStyle(int(TKRTObjectStyle::osDirectDraw)); }

TXDecal::~TXDecal() {
  // RemoveDecal drops the list entry and deletes nothing, so it can be called from here. A
  // template's decal has a manager without being in its list, and the search then finds nothing.
  // DeleteDecalAt clears DecalManager before its delete, which skips this step.
  if (DecalManager) DecalManager->RemoveDecal(this);
  if (object_) object_->DropDecal(this);
}

void TXDecal::AttachTo(TXGameObject& object) {
  // Without this check ReleaseDecal below would free this very decal.
  if (object.Decal() == this) return;
  Detach();
  object.ReleaseDecal();
  Tag = object_ = &object;
  object.LinkDecal(this);
  // The object's own reaction to a move places the decal under it.
  object.AdjustToCoordinateChange(&object.Position());
  FollowObject();
}

void TXDecal::Detach() {
  if (object_) object_->DropDecal(this);
  object_ = nullptr;
  Tag = nullptr;
}

void TXDecal::BindTo(TXGameObject& object) {
  Detach();
  // Tag and object_ are set as a pair: SaveToStream tests Tag to leave the decal out of the map's
  // section, while Detach and FollowObject work on object_.
  Tag = object_ = &object;
  object.LinkDecal(this);
}

void TXDecal::FollowObject() {
  if (!object_) return;
  // A world object's place is its own position: its world matrix is
  // brought up to date only after its position rules (which call this on
  // a move) have run, so it still holds the place before the move.
  if (object_->IsWorldObject()) {
    // Y is left alone here and below: DrapeGrid takes the heights from the height field, not from
    // the decal's position.
    Position().SetX(object_->Position().X());
    Position().SetZ(object_->Position().Z());
    return;
  }
  const TVector4f at = object_->AbsolutePosition();
  Position().SetX(at.x);
  Position().SetZ(at.z);
}

void TXDecal::FreeDecal() {
  Detach();
  // A manager pointer does not prove that the decal is listed: Assign copies the pointer without
  // adding the copy to the list. The index decides who deletes, and no member may be used after
  // either branch.
  if (DecalManager && DecalManager->IndexOfDecal(this) >= 0)
    DecalManager->DeleteDecal(this);
  else
    delete this;
}

void TXDecal::Assign(const TPersistent* source) {
  const auto* s = dynamic_cast<const TXDecal*>(source);
  if (!s) return TKRTCustomSceneObject::Assign(source);
  decalScale_ = s->decalScale_;
  TexScale = s->TexScale;
  TexOffset = s->TexOffset;
  groundCenter_ = s->groundCenter_;
  Material().SetMaterialLibrary(s->Material().MaterialLibrary());
  Material().SetLibMaterialName(s->Material().LibMaterialName());
  HeightField = s->HeightField;
  TexRotateEnable = s->TexRotateEnable;
  TexScaleEnable = s->TexScaleEnable;
  TexOffsetEnable = s->TexOffsetEnable;
  TexOffsetByRotate = s->TexOffsetByRotate;
  Selected = s->Selected;
  epsilon_ = s->epsilon_;
  width_ = s->width_;
  height_ = s->height_;
  texRollAngle_ = s->texRollAngle_;
  Name = s->Name;
  SelectionColor = s->SelectionColor;
  SetPosition(s->Position().AsVector());
  // The copy holds the manager's pointer but is not in its list. Register lists a decal made from
  // a template, and TXDecalItem::Assign puts a template's former manager back. object_ and Tag are
  // not copied, so the copy does not claim the source's game object.
  DecalManager = s->DecalManager;
  SummerLibMaterialName = s->SummerLibMaterialName;
  AutumnLibMaterialName = s->AutumnLibMaterialName;
  WinterLibMaterialName = s->WinterLibMaterialName;
  SpringLibMaterialName = s->SpringLibMaterialName;
  MarkStructureChanged();
}

void TXDecal::SetWidth(float value) {
  width_ = value;
  MarkStructureChanged();
}

void TXDecal::SetHeight(float value) {
  height_ = value;
  MarkStructureChanged();
}

void TXDecal::SetEpsilon(float value) {
  epsilon_ = value;
  MarkStructureChanged();
}

void TXDecal::SetTexRollAngle(float degrees) {
  // DrawGeometry loads the texture matrix, so the roll is part of the compiled display list and a
  // new angle needs a new build.
  texRollAngle_ = degrees;
  MarkStructureChanged();
}

void TXDecal::SetDecalScale(const TVec3f& value) {
  decalScale_ = value;
  MarkStructureChanged();
}

void TXDecal::MarkTransformationChanged() {
  TKRTCustomSceneObject::MarkTransformationChanged();
  // The grid holds world coordinates on whole units, so a move changes which points it covers,
  // their heights and their texture coordinates.
  MarkStructureChanged();
}

// ---------------------------------------------------------------------------
// Season material

std::string TXDecal::SeasonLibMaterialName() const {
  const std::string& current = Material().LibMaterialName();
  if (!DecalManager) return current;
  const std::string* names[] = {&SummerLibMaterialName, &AutumnLibMaterialName, &WinterLibMaterialName,
                                &SpringLibMaterialName};
  // The order of the names has to follow the values of TXSeasonType. The remainder keeps the
  // subscript within 0 to 3: a value of 5 would pick entry 1, the autumn name.
  const std::string& season = *names[size_t(DecalManager->SeasonType()) % 4];
  // The fallback is the name applied last, not a separate default: with just a summer name set,
  // the summer material, once applied, stays through the other seasons.
  return season.empty() ? current : season;
}

void TXDecal::ApplySeasonMaterial() {
  Material().SetLibMaterialName(SeasonLibMaterialName());
  auto* partition = dynamic_cast<TXSpacePartition*>(Parent());
  TKRTLibMaterial* material = Material().LibMaterial();
  if (!partition || !material || !DecalManager) return;
  // The distance bands: a negative Tag names the decal's own program,
  // a second texture or extra shader textures the cube-map decal program.
  TXShaderLODList* list = nullptr;
  // A Tag of -7 asks for shader ID 7. INT32_MIN has no positive counterpart in 32 bits and its
  // negation would overflow, so it maps to INT32_MAX. A positive Tag goes on to the next tests;
  // UpdateDrawDistances reads it as a draw distance.
  if (material->Tag < 0)
    list = DecalManager->GetTagLODList(material->Tag == INT32_MIN ? INT32_MAX : -material->Tag);
  else if (material->LibMaterial2())
    list = &DecalManager->SecondLODList();
  else
    list = material->ShaderTexEx().Count() < 1 ? &DecalManager->FirstLODList() : &DecalManager->SecondLODList();
  if (!list) list = &DecalManager->FirstLODList();
  const TXRenderPoolEvent draw = partition->PoolCallback(&TXSpacePartition::PoolRenderDecals);
  TXRenderShaderLODList* render = partition->RSLPoolCollection.FindOrAddLODList(list, material, 1, draw, draw);
  if (TXSpaceChild* child = TXSpaceChild::Of(this)) child->RSLODPool = render;
}

// ---------------------------------------------------------------------------
// Texture matrix, draped grid, drawing

namespace {

// OpenGL's texture-matrix calls on row-vector matrices: a call multiplies
// the current matrix on the right in OpenGL's column form, which is a
// multiplication on the left here.
void TexTranslate(TMat4f& m, float x, float y) {
  TMat4f t = IdentityMat4f;
  t[3] = {x, y, 0, 1};
  m = Mat4fMultiply(t, m);
}

void TexRotateZ(TMat4f& m, float degrees) {
  const double a = double(degrees) * 3.14159265358979323846 / 180;
  const float c = float(std::cos(a)), s = float(std::sin(a));
  TMat4f r = IdentityMat4f;
  r[0] = {c, s, 0, 0};
  r[1] = {-s, c, 0, 0};
  m = Mat4fMultiply(r, m);
}

void TexScaleBy(TMat4f& m, float x, float y) {
  TMat4f s = IdentityMat4f;
  s[0].x = x, s[1].y = y, s[2].z = 0;
  m = Mat4fMultiply(s, m);
}

}  // namespace

// The calls act on a coordinate in reverse order: the scale first, then, with TexOffsetByRotate,
// the offset and the roll, otherwise the roll and the offset. Take (0.5, 0.5) with no scale, an
// offset of (0.25, 0) and a roll of 90 degrees. With the flag the offset gives (0.75, 0.5) and the
// roll about the centre (0.5, 0.75); without it the roll leaves the centre in place and the offset
// gives (0.75, 0.5).
TMat4f TXDecal::TextureMatrix() const {
  TMat4f m = IdentityMat4f;
  auto roll = [&] {
    if (!TexRotateEnable) return;
    TexTranslate(m, 0.5f, 0.5f);
    TexRotateZ(m, texRollAngle_);
    TexTranslate(m, -0.5f, -0.5f);
  };
  auto offset = [&] {
    if (TexOffsetEnable) TexTranslate(m, TexOffset.x, TexOffset.y);
  };
  if (TexOffsetByRotate) {
    roll();
    offset();
  } else {
    offset();
    roll();
  }
  if (TexScaleEnable) TexScaleBy(m, TexScale.x, TexScale.y);
  return m;
}

bool TXDecal::DrapeGrid(TXDecalGrid& grid) {
  grid.Columns = grid.Rows = 0;
  grid.Points.clear();
  grid.Normals.clear();
  grid.TexCoords.clear();
  if (!HeightField) return false;
  const double w = decalScale_.x != 0 ? double(width_) * decalScale_.x : double(width_);
  const double h = decalScale_.y != 0 ? double(height_) * decalScale_.y : double(height_);
  const TVector4f& p = Position().AsVector();
  const double px = p.x, pz = p.z;
  // Position 10.3 and width 4 give x0 = floor(8.3) = 8 and x1 = floor(13.3) = 13, six columns that
  // enclose the span 8.3 to 12.3. The added 1 puts the last column beyond the edge.
  const double x0 = std::floor(px - w / 2), x1 = std::floor(px + w / 2 + 1);
  const double z0 = std::floor(pz - h / 2), z1 = std::floor(pz + h / 2 + 1);
  const double columns = x1 - x0 + 1, rows = z1 - z0 + 1;
  // Non-numbers fail every comparison: they land here too, and so do
  // places no map reaches.
  constexpr double kFarthest = 1 << 30;
  // The bound on x0 and z0 also keeps the casts to int32_t below in range; converting a double
  // that does not fit is undefined.
  if (!(columns <= MaxGridSide && rows <= MaxGridSide && std::fabs(x0) < kFarthest && std::fabs(z0) < kFarthest)) {
    if (!refusalLogged_)
      LogError("Decal " + Name + ": a size of " + std::to_string(w) + " x " + std::to_string(h) + " at " +
               std::to_string(px) + ", " + std::to_string(pz) + " is not drawn (at most " +
               std::to_string(MaxGridSide) + " points a side)");
    refusalLogged_ = true;
    return false;
  }
  refusalLogged_ = false;
  // A negative size ends here without a log entry: width -4 at 10 gives x0 = 12, x1 = 9 and -2
  // columns.
  if (columns < 2 || rows < 2) return false;
  grid.FirstColumn = int32_t(x0);
  grid.FirstRow = int32_t(z0);
  grid.Columns = int32_t(columns);
  grid.Rows = int32_t(rows);

  // Heights with a ring of one point around the grid, for the normals.
  const THeightFieldGetHeightEvent source = HeightField->HeightSource();
  const int32_t ringColumns = grid.Columns + 2;
  thread_local std::vector<float> heights;
  heights.resize(size_t(ringColumns) * size_t(grid.Rows + 2));
  TVector4f color{1, 1, 1, 1};
  TTexPoint texPoint{0, 0};
  for (int32_t r = 0; r < grid.Rows + 2; ++r)
    for (int32_t c = 0; c < ringColumns; ++c) {
      float z = 0;
      // The height field's map frame: x, then minus world z.
      source(float(grid.FirstColumn + c - 1), -float(grid.FirstRow + r - 1), z, color, texPoint);
      heights[size_t(r * ringColumns + c)] = z;
    }
  // Shifted by one, so rows -1 to Rows and columns -1 to Columns are valid; height(-1, -1) is
  // entry 0.
  auto height = [&](int32_t r, int32_t c) { return heights[size_t((r + 1) * ringColumns + c + 1)]; };

  const size_t count = size_t(grid.Columns) * size_t(grid.Rows);
  grid.Points.resize(count);
  grid.Normals.resize(count);
  grid.TexCoords.resize(count);
  // The texture is measured from the decal's exact edge, while the points sit on whole units. At
  // position 10.3 and width 4, column 8 gets (8 - 8.3) / 4 = -0.075 and column 13 gets 1.175, so
  // the rim lies outside 0 to 1.
  const float left = float(px - w / 2), top = float(pz - h / 2);
  const float fw = float(w), fh = float(h);
  for (int32_t r = 0; r < grid.Rows; ++r)
    for (int32_t c = 0; c < grid.Columns; ++c) {
      const size_t i = size_t(r * grid.Columns + c);
      const float x = float(grid.FirstColumn + c), z = float(grid.FirstRow + r);
      grid.Points[i] = {x, height(r, c) + epsilon_, z};
      // Each axis takes the difference of the two neighbours. Ground falling from 3 to 2 along x
      // gives n.x = 1, a normal leaning downhill. The fixed 1 in y gives flat ground (0, 1, 0) and
      // keeps the length at 1 or more, so the division is defined.
      TVec3f n{height(r, c - 1) - height(r, c + 1), 1, height(r - 1, c) - height(r + 1, c)};
      const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      grid.Normals[i] = {n.x / length, n.y / length, n.z / length};
      grid.TexCoords[i] = {(x - left) / fw, (z - top) / fh};
    }
  groundCenter_ = {p.x, grid.Point(grid.Rows / 2, grid.Columns / 2).y, p.z};
  return true;
}

void TXDecal::DrawGeometry(TRenderContextInfo& ctx) {
  triangleCount_ = 0;
  if (!HeightField || ShadowPass(ctx)) return;
  // One build at a time on the GL thread: the grid's storage is reused.
  thread_local TXDecalGrid grid;
  if (!DrapeGrid(grid)) return;

  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  const TMat4f texture = TextureMatrix();
  glLoadMatrixf(texture.data());
  // The points are in world coordinates; the decal's own matrix is
  // applied around this call.
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const TVector4f& p = Position().AsVector();
  // Takes back the decal's own translation: a point at x = 12 under a decal at 10 becomes 2, and
  // the decal's matrix brings it to 12 again.
  glTranslatef(-p.x, -p.y, -p.z);
  // The strip runs clockwise seen from above.
  if (ctx.StateCache)
    ctx.StateCache->InvertFrontFace();
  else
    glFrontFace(GL_CW);
  glBegin(GL_TRIANGLE_STRIP);
  const int32_t columns = grid.Columns;
  for (int32_t r = 0; r + 1 < grid.Rows; ++r) {
    // A row pair has 2 * columns vertices and the join adds two, so an even number precedes each
    // pair and its winding stays the same. The join repeats the last vertex of one pair and the
    // first of the next.
    if (r > 0) {
      // Two degenerate triangles join this row pair to the last one.
      glVertex3fv(&grid.Point(r - 1, columns - 1).x);
      glVertex3fv(&grid.Point(r + 1, 0).x);
    }
    for (int32_t c = 0; c < columns; ++c)
      for (const int32_t row : {r + 1, r}) {
        const size_t i = size_t(row * columns + c);
        glNormal3fv(&grid.Normals[i].x);
        glTexCoord2fv(&grid.TexCoords[i].x);
        glVertex3fv(&grid.Points[i].x);
      }
  }
  glEnd();
  if (ctx.StateCache)
    ctx.StateCache->ResetFrontFace();
  else
    glFrontFace(GL_CCW);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  triangleCount_ = (grid.Rows - 1) * (grid.Columns - 1) * 2;
}

void TXDecal::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool renderChildren) {
  if (ShadowPass(ctx)) return;
  if (renderSelf) {
    // A custom program applied for this draw takes the decal's matrix.
    if (ctx.StateCache)
      if (auto* shader = dynamic_cast<TXLightShader*>(ctx.StateCache->GetTopShader()))
        if (shader->DirectShaderApplied)
          shader->DirectShaderApplied->ApplyDecalUniforms(GetAbsoluteMatrix(), ctx.StateCache);
    if (ctx.IgnoreDisplayLists)
      DrawGeometry(ctx);
    else if (const GLuint list = ObtainDisplayList(ctx))
      glCallList(list);
    TRenderStatistics& statistics = RenderStatistics();
    // Replaying a compiled list does not run DrawGeometry, so the count of the last build is
    // added.
    statistics.Triangles += triangleCount_;
    statistics.DrawCalls += 1;
    // The outline is drawn outside the display list, so Selected and the colour can change without
    // a new build.
    if (Selected) DrawSelection();
  }
  if (renderChildren) RenderChildRange(0, GetChildCount() - 1, ctx);
}

void TXDecal::DrawSelection() {
  // The outline takes the scale as it stands: a scale of 0 shrinks it to
  // the margins.
  const float a = width_ * decalScale_.x / 2 + SelectionOffset;
  const float b = height_ * decalScale_.y / 2 + SelectionOffset;
  const float y = groundCenter_.y + epsilon_;
  glPushAttrib(GL_CURRENT_BIT | GL_LINE_BIT | GL_LIGHTING_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT |
               GL_COLOR_BUFFER_BIT);
  // Disabled directly: popping the attributes gives GL back the state the
  // state cache knows.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_LIGHTING);
  glColor4fv(&SelectionColor.x);
  // The outline is flat, at the one height taken from the ground centre. With the depth test off
  // it stays visible where the ground rises above it.
  glBegin(GL_LINE_LOOP);
  glVertex3f(-a, y, -b);
  glVertex3f(-a, y, b);
  glVertex3f(a, y, b);
  glVertex3f(a, y, -b);
  glEnd();
  glPopAttrib();
}

void TXDecal::GetHalfExtentsUnscaled(TVector4f& out) const {
  if (!HeightField) return TKRTCustomSceneObject::GetHalfExtentsUnscaled(out);
  out = {width_ * decalScale_.x / 2, groundCenter_.y, height_ * decalScale_.y / 2, 0};
}

// ---------------------------------------------------------------------------
// Record

namespace {

// The record's fixed part: 12 singles, 5 switches, the selection colour.
struct DecalRecord {
  // These fields take 12 * 4 + 5 + 4 * 4 = 69 bytes; the other 24 of MinRecordSize are 4 for each
  // of the six texts when empty. A new field has to change that constant too, as the manager's
  // size check relies on it.
  float Floats[12];
  uint8_t Switches[5];
  float Color[4];
  std::string Texts[6];
};

}  // namespace

void TXDecal::WriteToStream(TStream* stream) const {
  if (!stream) return;
  const TVector4f& p = Position().AsVector();
  // ReadFromStream picks these by index, f[0] to f[11], so the order has to stay the same in both.
  const float floats[12] = {width_,        height_,       p.x,        p.z,        TexOffset.x,   TexOffset.y,
                            decalScale_.x, decalScale_.y, TexScale.x, TexScale.y, texRollAngle_, epsilon_};
  for (float f : floats) stream->WriteValue<float>(f);
  for (bool b : {TexRotateEnable, TexScaleEnable, TexOffsetEnable, TexOffsetByRotate, Selected})
    stream->WriteValue<uint8_t>(b ? 1 : 0);
  for (int i = 0; i < 4; ++i) stream->WriteValue<float>(SelectionColor[i]);
  for (const std::string* text : {&Material().LibMaterialName(), &Name, &SummerLibMaterialName, &AutumnLibMaterialName,
                                  &WinterLibMaterialName, &SpringLibMaterialName})
    StreamWriteString(stream, *text);
}

void TXDecal::ReadFromStream(TStream* stream) {
  if (!stream) return;
  DecalRecord record;
  for (float& f : record.Floats) f = stream->ReadValue<float>();
  for (uint8_t& b : record.Switches) b = stream->ReadValue<uint8_t>();
  for (float& f : record.Color) f = stream->ReadValue<float>();
  for (std::string& text : record.Texts) text = StreamReadString(stream);

  const float* f = record.Floats;
  width_ = f[0];
  height_ = f[1];
  TVector4f p = Position().AsVector();
  p.x = f[2];
  p.z = f[3];
  SetPosition(p);
  TexOffset.x = f[4], TexOffset.y = f[5];
  decalScale_.x = f[6], decalScale_.y = f[7];
  TexScale.x = f[8], TexScale.y = f[9];
  texRollAngle_ = f[10];
  epsilon_ = f[11];
  TexRotateEnable = record.Switches[0] != 0;
  TexScaleEnable = record.Switches[1] != 0;
  TexOffsetEnable = record.Switches[2] != 0;
  TexOffsetByRotate = record.Switches[3] != 0;
  Selected = record.Switches[4] != 0;
  SelectionColor = {record.Color[0], record.Color[1], record.Color[2], record.Color[3]};
  Material().SetLibMaterialName(record.Texts[0]);
  Name = record.Texts[1];
  SummerLibMaterialName = record.Texts[2];
  AutumnLibMaterialName = record.Texts[3];
  WinterLibMaterialName = record.Texts[4];
  SpringLibMaterialName = record.Texts[5];
  MarkStructureChanged();
  // Comes last, since it picks from the names just read and may replace the library name taken
  // from the record. The season is the manager's, so DecalManager has to be set before reading.
  ApplySeasonMaterial();
}

}  // namespace engine
