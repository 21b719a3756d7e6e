// Sections:
//   TXParticleItem, TXParticleCollection
//   TXParticleCube: reset, file node, gates, the step, the quads, drawing
//   TXParticleCubeManager
#include "environment/sky/particlecubes.h"

#include <algorithm>
#include <cmath>

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "content/materialinterface.h"
#include "environment/sky/air.h"
#include "environment/sky/envrandom_internal.h"
#include "environment/sky/skyangles_internal.h"
#include "render/context/opengl.h"
#include "render/materials/materiallibrary.h"
#include "script/gameclock.h"

namespace engine {

namespace {

// v normalised; a zero vector stays zero (a type without a fall direction
// draws nothing rather than NaN corners).
TVec3f SafeNormalize(const TVec3f& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return l > 0 ? TVec3f{v.x / l, v.y / l, v.z / l} : v;
}

}  // namespace

// ---------------------------------------------------------------------------
// TXParticleItem, TXParticleCollection

void TXParticleItem::SetCount(int32_t value) { count_ = std::clamp(value, 0, MaxCount); }

// The values a type takes for keys missing from its file section. They are set apart from the
// member initialisers, which are what Add() hands out, so changing one set does not change the
// other.
TXParticleItem TXParticleItem::FileDefaults() {
  TXParticleItem item;
  item.Name.clear();
  item.WindInteraction = item.WeatherInteraction = true;
  item.SpiralRotatingSpeed = 0;
  item.CreatingCubeStart = {-10, -10, -10};
  item.BillboardType = TXBillboardType::btNone;
  return item;
}

// A missing key falls back to the file defaults, not to the value the item holds, so loading into
// a used item resets what the node leaves out. Positions is not touched.
void TXParticleItem::LoadFromNode(const TKRTParserStruct& node) {
  const TXParticleItem d = FileDefaults();
  Name = node.ReadString("Name", d.Name);
  LibMaterialName = node.ReadString("LibMaterialName", d.LibMaterialName);
  Width = node.ReadSingle("Width", d.Width);
  Height = node.ReadSingle("Height", d.Height);
  AlphaChannel = node.ReadSingle("AlphaChannel", d.AlphaChannel);
  NoZWrite = node.ReadBoolean("NoZWrite", d.NoZWrite);
  MirrorV = node.ReadBoolean("MirrorV", d.MirrorV);
  MirrorU = node.ReadBoolean("MirrorU", d.MirrorU);
  WindInteraction = node.ReadBoolean("WindInteraction", d.WindInteraction);
  WeatherInteraction = node.ReadBoolean("WeatherInteraction", d.WeatherInteraction);
  Rotation = node.ReadSingle("Rotation", d.Rotation);
  RotationSpeed = node.ReadSingle("RotationSpeed", d.RotationSpeed);
  SpiralRotatingRadius = node.ReadSingle("SpiralRotatingRadius", d.SpiralRotatingRadius);
  SpiralRotatingSpeed = node.ReadSingle("SpiralRotatingSpeed", d.SpiralRotatingSpeed);
  // The comparison is made in lower case, and a missing or unknown word ends as btNone.
  const std::string billboard = LowerCase(node.ReadString("BillboardType", ""));
  BillboardType = billboard == "btyonly"       ? TXBillboardType::btYOnly
                  : billboard == "btbillboard" ? TXBillboardType::btBillboard
                                               : TXBillboardType::btNone;
  node.ReadAffineVector("CreatingCubeStart", d.CreatingCubeStart, CreatingCubeStart);
  node.ReadAffineVector("CreatingCubeEnd", d.CreatingCubeEnd, CreatingCubeEnd);
  node.ReadAffineVector("MoveDirection", d.MoveDirection, MoveDirection);
  WeatherStart = node.ReadWord("WeatherStart", d.WeatherStart);
  WeatherEnd = node.ReadWord("WeatherEnd", d.WeatherEnd);
  MonthStart = node.ReadWord("MonthStart", d.MonthStart);
  MonthEnd = node.ReadWord("MonthEnd", d.MonthEnd);
  Speed = node.ReadSingle("Speed", d.Speed);
  SetCount(node.ReadInteger("Count", d.Count()));
  CameraSpeedFactor = node.ReadSingle("CameraSpeedFactor", d.CameraSpeedFactor);
  // Stands in until the first ProgressFrame replaces it with the normalised direction of the
  // actual step, wind included.
  CurrentDirection = MoveDirection;
}

// Interpolates each axis on its own between the two corners, so either corner may hold the larger
// value. From -10 to 10 a draw of 0.25 gives -10 + 20 * 0.25 = -5. Each call takes three random
// numbers, in the order x, y, z.
TVec3f TXParticleItem::NewParticlePosition() const {
  const TVec3f& a = CreatingCubeStart;
  const TVec3f& b = CreatingCubeEnd;
  const float x = a.x + (b.x - a.x) * envrandom::Random();
  const float y = a.y + (b.y - a.y) * envrandom::Random();
  const float z = a.z + (b.z - a.z) * envrandom::Random();
  return {x, y, z};
}

TXParticleItem* TXParticleCollection::Items(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

// The items are held by pointer, so the returned address stays valid while the vector grows.
TXParticleItem* TXParticleCollection::Add() { return items_.emplace_back(std::make_unique<TXParticleItem>()).get(); }

void TXParticleCollection::LoadFromFile(const std::string& name) {
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  LoadFromStream(*stream);
  FileName = name;
}

void TXParticleCollection::LoadFromStream(TStream& stream) {
  TKRTParserEx document;
  // Parsing comes before Clear, so a document that cannot be read leaves the present types in
  // place.
  if (!document.LoadFromStream(&stream)) return;
  Clear();
  for (const TKRTParserStruct* section : document.Sections()) {
    auto item = std::make_unique<TXParticleItem>(TXParticleItem::FileDefaults());
    item->LoadFromNode(*section);
    items_.push_back(std::move(item));
  }
}

// ---------------------------------------------------------------------------
// TXParticleCube

TXParticleCube::TXParticleCube(TComponent* owner)
    : TKRTBaseSceneObject(owner), particleCollection_(std::make_unique<TXParticleCollection>()) {}

TXParticleCube::~TXParticleCube() = default;

// Leaves the position and the particle types alone; only the switches, the size, the name and the
// clock of the spiral go back to their start values.
void TXParticleCube::Reset() {
  SetVisible(true);
  Active = true;
  Name = "Particles";
  Width = Height = Depth = 50;
  AutoOffsetFromCamera = true;
  AccumulatedTime = 0;
  ExcludeStyle(int(TKRTObjectStyle::osNoVisibilityCulling));
}

void TXParticleCube::LoadFromNode(const TKRTParserStruct& node, const std::string& referrer) {
  Name = node.ReadString("name", "");
  SetVisible(node.ReadBoolean("visible", true));
  Active = node.ReadBoolean("active", true);
  Width = node.ReadSingle("width", 50);
  Height = node.ReadSingle("height", 50);
  Depth = node.ReadSingle("depth", 50);
  TVec3f position{0, 0, 0};
  node.ReadAffineVector("position", {0, 0, 0}, position);
  SetPosition({position.x, position.y, position.z, 1});
  AutoOffsetFromCamera = node.ReadBoolean("autooffsetfromcamera", true);
  const std::string types = node.ReadString("particlecollectionfilename", "");
  // The types file is named relative to the data tree, with referrer passed along for the lookup.
  // When no name is given or none is found, the collection keeps the types it has.
  if (!types.empty())
    if (const std::string file = DataTreeFileName(types, referrer); !file.empty())
      particleCollection_->LoadFromFile(file);
}

// Gate shared by ProgressFrame and RenderContent, so a type that is not stepped is not drawn
// either. Without a manager, an air or a clock the matching test is passed over and counts as met.
bool TXParticleCube::TypeExists(const TXParticleItem& type) const {
  const TXParticleCubeManager* manager = ParticleCubeManager;
  if (manager && manager->Air) {
    const uint16_t weather = manager->Air->Weather();
    // Both ends belong to the range, and unlike the months it does not wrap: with WeatherStart
    // above WeatherEnd no weather passes.
    if (weather < type.WeatherStart || weather > type.WeatherEnd) return false;
  }
  if (manager && manager->DateTimeManager) {
    const uint16_t month = manager->DateTimeManager->GetMonth();
    // A range across the turn of the year: from 11 to 2, month 12 passes the first test, month 1
    // the second, and month 6 neither.
    if (type.MonthEnd < type.MonthStart) return month >= type.MonthStart || month <= type.MonthEnd;
    return type.MonthStart <= month && month <= type.MonthEnd;
  }
  return true;
}

// Brings each existing type to its particle count for the weather, then moves its particles by one
// common displacement. Positions are relative to the cube's centre, which is why the camera's
// movement has to be worked in here. Inactive cubes keep their particles and their accumulated
// time.
void TXParticleCube::ProgressFrame(const TKRTProgressTimes& times) {
  if (!Active) return;
  const float dt = float(times.DeltaTime);
  AccumulatedTime += times.DeltaTime;
  const TXAir* air = ParticleCubeManager ? ParticleCubeManager->Air : nullptr;
  const TXDateTimeManager* clock = ParticleCubeManager ? ParticleCubeManager->DateTimeManager : nullptr;
  const float f = clock ? clock->GetCurrentIntervalFactor() : 1;
  // Previous minus last, the reverse of the camera's movement: a camera that went 2 along x gives
  // -2, and with a CameraSpeedFactor of 1 the particles cancel that movement instead of travelling
  // along. RenderContent writes both positions, so this is the shift between the last two draws.
  const TVec3f cameraShift =
      AutoOffsetFromCamera ? Vec3fSub(PreviousCameraPosition, LastCameraPosition) : TVec3f{0, 0, 0};
  const float halfW = Width / 2, halfH = Height / 2, halfD = Depth / 2;

  for (int32_t i = 0; i < particleCollection_->Count(); ++i) {
    TXParticleItem& type = *particleCollection_->Items(i);
    if (!TypeExists(type)) continue;  // its particles stay as they are
    // The weather's share of the count; a range of one weather value is
    // full weather there.
    double b = 1;
    // TypeExists has already put the weather inside the range, so the share lies between 0 and 1.
    // For a range of 10 to 20 and a Count of 100, weather 15 gives 0.5 and 50 particles, while
    // weather 10 gives none.
    if (air && type.WeatherInteraction && type.WeatherEnd != type.WeatherStart)
      b = (double(air->Weather()) - type.WeatherStart) / (double(type.WeatherEnd) - type.WeatherStart);
    const double n = type.Count() * b;
    // Rounded up, so that any share above zero shows at least one particle: 3 * 0.5 = 1.5 becomes
    // 2.
    const size_t target = n > 0 ? size_t(std::ceil(n)) : 0;
    std::vector<TVec3f>& positions = type.Positions;
    // Room for the type's whole count at once: the weather's share grows a
    // little every frame.
    positions.reserve(std::max(target, size_t(type.Count())));
    // Surplus particles go from the end and new ones join there, so the others keep their places
    // as the weather changes.
    if (positions.size() > target) positions.resize(target);
    while (positions.size() < target) positions.push_back(type.NewParticlePosition());

    // Kept in degrees on the type, so its particles share one angle; BuildQuads converts it to
    // radians.
    type.Rotation += type.RotationSpeed * dt * f;
    TVec3f d = Vec3fScale(type.MoveDirection, f * type.Speed * dt);
    // Wind is added after Speed has been applied, so a type with a Speed of 0 still drifts.
    if (air && type.WindInteraction) {
      const float share = f * dt;
      d = Vec3fAdd(d, {air->WindVector.x * share, air->WindVector.y * share, air->WindVector.z * share});
    }
    type.CurrentDirection = SafeNormalize(d);
    const TVec3f shift = Vec3fScale(cameraShift, type.CameraSpeedFactor);
    for (TVec3f& p : positions) {
      p = Vec3fAdd(p, d);
      if (AutoOffsetFromCamera) p = Vec3fAdd(p, shift);
      // The bounds lie around the centre: a Width of 50 allows x from -25 to 25. A particle
      // outside starts anew in the creating box rather than at the opposite face, and the new
      // position is not tested until the next step.
      if (std::fabs(p.x) > halfW || std::fabs(p.y) > halfH || std::fabs(p.z) > halfD) p = type.NewParticlePosition();
    }
  }
}

// Builds four vertices per particle from two half-edges, t and w, shared by the type. The corners
// are c ± t ± w, so the quad's edges are twice as long as these vectors. The result replaces what
// out held, and it stays empty without particles.
void TXParticleCube::BuildQuads(const TXParticleItem& type, const TVec3f& right, const TVec3f& up,
                                std::vector<TXParticleVertex>& out) const {
  out.clear();
  const std::vector<TVec3f>& positions = type.Positions;
  if (positions.empty()) return;
  const TXDateTimeManager* clock = ParticleCubeManager ? ParticleCubeManager->DateTimeManager : nullptr;
  const float f = clock ? clock->GetCurrentIntervalFactor() : 1;

  TVec3f t, w;
  switch (type.BillboardType) {
    case TXBillboardType::btBillboard:
      t = right, w = up;
      break;
    case TXBillboardType::btYOnly:
      t = right, w = SafeNormalize(type.MoveDirection);
      break;
    default:
      t = {1, 0, 0}, w = SafeNormalize(type.MoveDirection);
      break;
  }
  t = Vec3fScale(t, type.Height);
  w = Vec3fScale(w, type.Width);
  const TVec3f normal = SafeNormalize(Vec3fCross(t, w));
  // The turn needs an axis. Where t and w are parallel or one of them is zero, the cross product
  // is zero and the rotation is left out.
  if (type.Rotation != 0 && (normal.x != 0 || normal.y != 0 || normal.z != 0)) {
    t = Vec3fRotateAround(t, normal, type.Rotation * kDegToRad);
    w = Vec3fRotateAround(w, normal, type.Rotation * kDegToRad);
  }
  // Mirroring swaps the texture coordinates 0 and 1 and leaves the corners where they are.
  const float s0 = type.MirrorV ? 1.0f : 0.0f, s1 = 1 - s0;
  const float t0 = type.MirrorU ? 1.0f : 0.0f, t1 = 1 - t0;

  // Fixed quads turn a little more from each particle to the next; with a
  // single particle there is nothing to spread the turn over.
  const size_t count = positions.size();
  const bool turn = type.BillboardType == TXBillboardType::btNone && count > 1;
  const float spiralSpeed = type.SpiralRotatingSpeed * kDegToRad;
  out.reserve(std::max(count, size_t(type.Count())) * 4);
  for (size_t j = 0; j < count; ++j) {
    // t carries over from one pass to the next, so the turns add up: with three particles the
    // steps are 0, 45 and 90 degrees, leaving the last one at 135. The count > 1 in turn also
    // keeps the divisor from being zero.
    if (turn) t = Vec3fRotateY(t, float(j) / float(count - 1) * kPi / 2);
    TVec3f c = positions[j];
    if (type.SpiralRotatingRadius != 0) {
      // The particle's index acts as a head start in time. At 30 degrees per unit and a factor of
      // 1, particle 2 at time 4 stands at (2 + 4) * 30 = 180 degrees. Only the drawn centre moves;
      // the stored position, and so the bounds test, knows nothing of the spiral.
      const TVec3f o = Vec3fRotateY({1, 0, 0}, spiralSpeed * float(double(j) + AccumulatedTime) * f);
      c = Vec3fAdd(c, Vec3fScale(o, type.SpiralRotatingRadius));
    }
    // The corners run round the edge of the quad, as GL_QUADS expects; swapping two of them would
    // make it cross itself.
    out.push_back({Vec3fSub(Vec3fSub(c, t), w), {s0, t0}});
    out.push_back({Vec3fSub(Vec3fAdd(c, t), w), {s1, t0}});
    out.push_back({Vec3fAdd(Vec3fAdd(c, t), w), {s1, t1}});
    out.push_back({Vec3fAdd(Vec3fSub(c, t), w), {s0, t1}});
  }
}

// A cube in front of the camera (or at its own place): for every type that
// exists now, one batch of quads in its material, blended, with depth
// writes unless the type asks for none.
void TXParticleCube::RenderContent(TRenderContextInfo& ctx, bool, bool) {
  if (!Visible()) return;
  // The three pushes here are undone in reverse order at the end, so a return added in between
  // would leave the GL stacks unbalanced.
  glPushAttrib(GL_ENABLE_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glDisable(GL_CULL_FACE);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (AutoOffsetFromCamera) {
    const TVec3f camera = ctx.CameraPosition.xyz();
    glTranslatef(camera.x, camera.y, camera.z);
    // The old value has to move over before the new one is stored, or ProgressFrame would see no
    // camera movement.
    PreviousCameraPosition = LastCameraPosition;
    LastCameraPosition = camera;
  } else {
    glTranslatef(Position().X(), Position().Y(), Position().Z());
  }
  TMat4f modelView;
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
  // OpenGL stores the matrix by columns, so taking one component from each of the first three
  // columns gives a row: the first is the camera's right and the second its up, in the cube's
  // coordinates. The translation sits in the fourth column and does not disturb them.
  const TVec3f right = SafeNormalize({modelView[0].x, modelView[1].x, modelView[2].x});
  const TVec3f up = SafeNormalize({modelView[0].y, modelView[1].y, modelView[2].y});
  if (AutoOffsetFromCamera) {
    // right x up points back towards the viewer, hence the minus sign. With a Width of 50 and a
    // Depth of 30 the centre moves 15 ahead of the camera.
    const TVec3f ahead = Vec3fScale(Vec3fCross(right, up), -std::min(Width, Depth) / 2);
    glTranslatef(ahead.x, ahead.y, ahead.z);
  }

  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (int32_t i = 0; i < particleCollection_->Count(); ++i) {
    const TXParticleItem& type = *particleCollection_->Items(i);
    if (!TypeExists(type)) continue;
    // quads_ is one buffer reused for each type, so a batch has to be drawn before the next is
    // built.
    BuildQuads(type, right, up, quads_);
    if (quads_.empty()) continue;
    TKRTLibMaterial* material = nullptr;
    if (ParticleCubeManager && ctx.StateCache && !type.LibMaterialName.empty())
      material = ParticleCubeManager->MaterialLibraryInterface().FindLibMaterial(type.LibMaterialName);
    if (material) material->BindForRender(ctx);
    // Set after the material is bound, so that the type's own depth-write choice and the blending
    // have the last word.
    glDepthMask(type.NoZWrite ? GL_FALSE : GL_TRUE);
    glEnable(GL_BLEND);
    glColor4f(1, 1, 1, type.AlphaChannel);
    // Set anew for each type, because building the quads may have moved the buffer. Both pointers
    // step over whole vertices, as positions and texture coordinates are interleaved.
    glVertexPointer(3, GL_FLOAT, sizeof(TXParticleVertex), &quads_[0].Position);
    glTexCoordPointer(2, GL_FLOAT, sizeof(TXParticleVertex), &quads_[0].TexCoord);
    glDrawArrays(GL_QUADS, 0, GLsizei(quads_.size()));
    // GL_ENABLE_BIT does not cover the depth mask, so glPopAttrib would not bring it back.
    glDepthMask(GL_TRUE);
    if (material) material->UnbindAfterRender(ctx);
  }
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
}

// ---------------------------------------------------------------------------
// TXParticleCubeManager

TXParticleCubeManager::TXParticleCubeManager()
    : materialLibraryInterface_(std::make_unique<TXMaterialLibraryInterface>()) {}

TXParticleCubeManager::~TXParticleCubeManager() {
  // The cubes go first, while the manager they point to still has its material interface.
  cubes_.clear();
  materialLibraryInterface_.reset();
}

void TXParticleCubeManager::LoadMaterialLibrary(const std::string& name) {
  if (!FileStreamExists(name)) return;
  materialLibraryInterface_->LoadFromFile(name);
  MaterialLibraryFileName = name;
}

TXParticleCube* TXParticleCubeManager::Items(int32_t index) const {
  return index >= 0 && index < Count() ? cubes_[size_t(index)].get() : nullptr;
}

int32_t TXParticleCubeManager::IndexOfName(std::string_view name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (SameText(cubes_[size_t(i)]->Name, name)) return i;
  return -1;
}

// A name that is not found gives -1, which Items turns into nullptr.
TXParticleCube* TXParticleCubeManager::FindByName(std::string_view name) const { return Items(IndexOfName(name)); }

TXParticleCube* TXParticleCubeManager::AddCube() {
  auto cube = std::make_unique<TXParticleCube>();
  cube->Reset();
  // The cube reaches the air, the clock and the materials through this pointer, so the manager
  // must stay at its address while it has cubes.
  cube->ParticleCubeManager = this;
  cubes_.push_back(std::move(cube));
  return cubes_.back().get();
}

void TXParticleCubeManager::Clear() {
  cubes_.clear();
  // The materials go with the cubes. As Load calls this, a material library has to be loaded after
  // the cube file, not before it.
  materialLibraryInterface_->ClearMaterials();
}

// Visible is not asked here, so the particles of a hidden manager keep moving.
void TXParticleCubeManager::Progress(const TKRTProgressTimes& times) {
  for (const auto& cube : cubes_) cube->ProgressFrame(times);
}

void TXParticleCubeManager::Render(TRenderContextInfo& ctx) {
  if (!Visible) return;
  for (const auto& cube : cubes_) cube->RenderContent(ctx, true, true);
}

void TXParticleCubeManager::LoadFromFile(const std::string& name) {
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  Load(*stream, name);
  FileName = name;
}

// A bare stream has no file name, so this text takes its place as the referrer.
void TXParticleCubeManager::LoadFromStream(TStream& stream) { Load(stream, "The particle-cube file"); }

void TXParticleCubeManager::Load(TStream& stream, const std::string& referrer) {
  TKRTParserEx document;
  if (!document.LoadFromStream(&stream)) return;
  Clear();
  for (const TKRTParserStruct* section : document.Sections()) AddCube()->LoadFromNode(*section, referrer);
}

}  // namespace engine
