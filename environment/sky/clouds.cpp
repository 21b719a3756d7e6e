// Sections:
//   TXCloudItem, TXCloudsCollection
//   TXCloud: reset, step, drawing, record
//   TXCloudsBlock: construction, Reset, candidate lists, spawning, frame
//   steps, drawing, files, records
#include "environment/sky/clouds.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "base/maths/geometry.h"
#include "base/maths/rotations.h"
#include "base/maths/vectorgeometry.h"
#include "content/materialinterface.h"
#include "environment/sky/air.h"
#include "environment/sky/colortables.h"
#include "environment/sky/envrandom_internal.h"
#include "environment/sky/skyangles_internal.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "script/gameclock.h"

namespace engine {

namespace {

// A draw of 0.5 between 32 and 1024 gives 528. Equal bounds give that bound but still use up one
// draw.
float Between(float low, float high) { return low + (high - low) * envrandom::Random(); }

}  // namespace

// ---------------------------------------------------------------------------
// TXCloudItem, TXCloudsCollection

TXCloudItem TXCloudItem::FileDefaults() {
  // The values a section gets for keys it leaves out. Add does not apply them; only items read
  // from a stream start from here.
  TXCloudItem item;
  item.Name.clear();
  item.MinHeight = item.MinWidth = 32;
  item.MaxHeight = item.MaxWidth = 1024;
  item.Priority = 10;
  item.Season = 3;
  return item;
}

// Each call takes the field by reference, so the item must already hold its defaults when this
// runs.
void TXCloudItem::LoadFromNode(TKRTParserStruct& node) {
  node.ExchangeString(Name, "name");
  node.ExchangeString(LibMaterialName, "libmaterialname");
  node.ExchangeSingle(MinHeight, "minheight");
  node.ExchangeSingle(MaxHeight, "maxheight");
  node.ExchangeSingle(MinWidth, "minwidth");
  node.ExchangeSingle(MaxWidth, "maxwidth");
  node.ExchangeWord(MinWeather, "minweather");
  node.ExchangeWord(MaxWeather, "maxweather");
  node.ExchangeSingle(MinUpHeight, "minupheight");
  node.ExchangeSingle(MaxUpHeight, "maxupheight");
  node.ExchangeByte(Season, "season");
  node.ExchangeSingle(Priority, "priority");
  node.ExchangeSingle(BillboardFactor, "billboardfactor");
  node.ExchangeSingle(AlphaLerpDistance, "alphalerpdistance");
  node.ExchangeSingle(SpeedFactor, "speedfactor");
}

// An index out of range gives null. The layer dereferences the result unchecked, which holds only
// while its candidate lists match this collection.
TXCloudItem* TXCloudsCollection::Items(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

// The collection owns the item. The returned pointer stays valid while the list grows, because the
// vector holds pointers and not the items themselves. The layer's candidate lists do not know the
// new item until they are rebuilt.
TXCloudItem* TXCloudsCollection::Add() { return items_.emplace_back(std::make_unique<TXCloudItem>()).get(); }

void TXCloudsCollection::LoadFromFile(const std::string& name) {
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  LoadFromStream(*stream);
  FileName = name;
}

void TXCloudsCollection::LoadFromStream(TStream& stream) {
  TKRTParserEx document;
  // The old items are cleared only after the document has parsed, so an unreadable one leaves the
  // collection as it was.
  if (!document.LoadFromStream(&stream)) return;
  // Set before any section is exchanged, because the Exchange calls have to fill the items here.
  document.Saving = false;
  Clear();
  for (TKRTParserStruct* section : document.Sections()) {
    // One section makes one type, and its place in the file becomes the index that the candidate
    // lists store.
    auto item = std::make_unique<TXCloudItem>(TXCloudItem::FileDefaults());
    item->LoadFromNode(*section);
    items_.push_back(std::move(item));
  }
}

// ---------------------------------------------------------------------------
// TXCloud

TXCloud::TXCloud(TComponent* owner) : TKRTCustomSceneObject(owner) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  // A cleared material library unlinks the cloud's material.
  Material().RegUserEnabled = true;
  Reset();
}

TXCloud::~TXCloud() { Material().SetMaterialLibrary(nullptr); }

// Returns the cloud to the pool, hidden and inactive. The material's library and name and the
// cloud's direction are left alone; SpawnOne sets the first two, and Place the direction.
void TXCloud::Reset() {
  SetVisible(false);
  Active = false;
  HDispersion = 0;
  BillboardFactor = 5;
  AlphaLerpDistance = 100;
  SpeedFactor = 1;
  SizeA = SizeB = 4;
  SetPosition({0, 0, 0, 1});
  // The quad has to show from both sides, since it is turned by its place and not strictly toward
  // the viewer.
  Material().SetFaceCulling(fcNoCull);
  Material().SetMaterialOptions(TMaterialOptions(1u << moNoLighting));
}

// Callers must accept null: ProgressFrame then leaves the cloud where it is, and QuadColor falls
// back to white and a horizon of 0.
TXCloudsBlock* TXCloud::Layer() const {
  // The layer that made the cloud, while the cloud is still its child.
  return layer_ && Parent() == layer_ ? layer_ : nullptr;
}

void TXCloud::ProgressFrame(const TKRTProgressTimes& times) {
  if (!Active) return;
  const TXCloudsBlock* layer = Layer();
  if (!layer) return;
  TVector4f p = Position().AsVector();
  if (layer->DateTimeManager && layer->Air) {
    // The wind's strength counts here, not only its direction. With factor 1, a frame of 0.02 s, a
    // cloud factor of 1 and a layer factor of 100, a wind x of 1 moves the cloud 2 units.
    const float f = layer->DateTimeManager->GetCurrentIntervalFactor();
    const float step = f * float(times.DeltaTime) * SpeedFactor * layer->SpeedFactor;
    p.x += layer->Air->WindVector.x * step;
    p.z += layer->Air->WindVector.z * step;
  }
  // Past the rim (a little beyond the corners of the square around it) the
  // cloud is free again.
  const long double rim = std::sqrt(2.0L) * layer->Horizont;
  // For a Horizont of 700 the squared limit is 980000 x 1.1 = 1078000, a distance of about 1038. A
  // cloud born at a corner of the square, about 990 away, is therefore not freed at once.
  if ((long double)p.x * p.x + (long double)p.z * p.z > rim * rim * 1.1L) {
    Active = false;
    SetVisible(false);
    return;
  }
  // The height is set anew in each step from HDispersion. The layer's own Height is not added here
  // but in the layer's translation when drawing.
  p.y = HDispersion;
  // The facing is the line from the layer's origin to the cloud, raised by BillboardFactor. A
  // larger factor lays the quad flatter; straight above the origin it lies level.
  Place(p, {p.x, HDispersion + BillboardFactor, p.z});
}

// Position and direction are both written silently, then reported once. The facing is scaled to
// unit length, which QuadCorners relies on; a zero facing keeps the old direction.
void TXCloud::Place(const TVector4f& position, const TVec3f& facing) {
  Position().SetXYZWSilently(position.x, position.y, position.z, position.w);
  const float l = std::sqrt(facing.x * facing.x + facing.y * facing.y + facing.z * facing.z);
  if (l > 0) Direction().SetXYZWSilently(facing.x / l, facing.y / l, facing.z / l, 0);
  MarkTransformationChanged();
}

// The corners are in the layer's frame. For a direction of (0, 1, 0), r0 is (0, 0, -1) and u0 is
// (-1, 0, 0), so SizeA spans z and SizeB spans x. The cross products are not normalised: both
// shorten, and the quad with them, as the direction nears the x axis.
void TXCloud::QuadCorners(TVec3f corners[4]) const {
  const TVec3f d = Direction().GetAsAffine();
  const TVec3f r0 = Vec3fCross(d, {1, 0, 0});
  const TVec3f u0 = Vec3fCross(d, r0);
  const TVec3f r = Vec3fScale(r0, SizeA / 2), u = Vec3fScale(u0, SizeB / 2);
  const TVec3f p = Position().GetAsAffine();
  // The corners run around the edge, as GL_QUADS needs; swapping two of them would draw a crossed
  // shape.
  corners[0] = Vec3fAdd(Vec3fAdd(p, r), u);
  corners[1] = Vec3fSub(Vec3fAdd(p, r), u);
  corners[2] = Vec3fSub(Vec3fSub(p, r), u);
  corners[3] = Vec3fAdd(Vec3fSub(p, r), u);
}

TVector4f TXCloud::QuadColor() const {
  const TXCloudsBlock* layer = Layer();
  TVector4f color{1, 1, 1, 1};
  if (layer && layer->ColorTableInterface) color = layer->ColorTableInterface->Color(TXTableColor::tcCloudColor);
  const float x = Position().X(), z = Position().Z();
  const float distance = std::sqrt(x * x + z * z);
  if (distance > AlphaLerpDistance) {
    const float horizont = layer ? layer->Horizont : 0;
    // With a horizon of 700 and AlphaLerpDistance 100, a cloud 400 away gets 1 - 300/600 = 0.5,
    // less 0.1 = 0.4. From 640 outward the alpha is 0 or below, so the cloud has faded out before
    // it reaches the rim.
    const float a = 1 - (distance - AlphaLerpDistance) / (horizont - AlphaLerpDistance);
    // An infinite quotient, from a horizon equal to AlphaLerpDistance, clamps to 0. NaN is caught
    // first because clamp would hand it back unchanged.
    color.w = (std::isnan(a) ? 0 : std::clamp(a, 0.0f, 1.0f)) - 0.1f;
  }
  return color;
}

void TXCloud::RenderContent(TRenderContextInfo& ctx, bool renderSelf, bool) {
  // Depth-only passes have no use for clouds, which the layer draws without depth writes.
  if (!Visible() || !renderSelf || ctx.DepthOnly) return;
  TVec3f c[4];
  // Corners and colour are worked out once, ahead of the loop, because a material with several
  // passes draws the same quad again for each.
  QuadCorners(c);
  const TVector4f color = QuadColor();
  Material().BindForRender(ctx);
  do {
    // Set inside the loop so that each pass starts with the cloud's colour, whatever binding the
    // pass did to it.
    glColor4f(color.x, color.y, color.z, color.w);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex3f(c[0].x, c[0].y, c[0].z);
    glTexCoord2f(1, 0), glVertex3f(c[1].x, c[1].y, c[1].z);
    glTexCoord2f(1, 1), glVertex3f(c[2].x, c[2].y, c[2].z);
    glTexCoord2f(0, 1), glVertex3f(c[3].x, c[3].y, c[3].z);
    glEnd();
  } while (Material().UnbindAfterRender(ctx));
}

// Writes 46 fixed bytes (two flags, seven floats, four position floats) and then the material
// name. ReadFromStream of the layer reads them back in this order.
void TXCloud::WriteToStream(TStream& s) const {
  s.WriteValue<uint8_t>(Visible() ? 1 : 0);
  s.WriteValue<uint8_t>(Active ? 1 : 0);
  for (float v : {HDispersion, BillboardFactor, AlphaLerpDistance, SpeedFactor, SizeA, SizeB, PitchAngle()})
    s.WriteValue<float>(v);
  const TVector4f& p = Position().AsVector();
  for (float v : {p.x, p.y, p.z, p.w}) s.WriteValue<float>(v);
  StreamWriteString(&s, Material().LibMaterialName());
}

// ---------------------------------------------------------------------------
// TXCloudsBlock: construction, Reset

TXCloudsBlock::TXCloudsBlock(TComponent* owner)
    : TKRTBaseSceneObject(owner),
      materialLibraryInterface_(std::make_unique<TXMaterialLibraryInterface>()),
      cloudsCollection_(std::make_unique<TXCloudsCollection>()) {
  IncludeStyle(int(TKRTObjectStyle::osDirectDraw));
  // The pool is made once and its clouds are reused. Spawning only takes a free one, so the number
  // of clouds never grows during play.
  clouds_.reserve(size_t(CloudCount));
  for (int32_t i = 0; i < CloudCount; ++i) {
    TXCloud* cloud = CreateChild<TXCloud>();
    // Without this link Layer returns null, and the cloud would neither drift nor take the layer's
    // colours.
    cloud->layer_ = this;
    cloud->Material().SetMaterialLibrary(materialLibraryInterface_->MaterialLibrary());
    clouds_.push_back(cloud);
  }
}

// Members are destroyed before the base class, so the material library goes while the child clouds
// still exist.
TXCloudsBlock::~TXCloudsBlock() {
  // The clouds let go of the library's materials before the library goes.
  for (TXCloud* cloud : clouds_) cloud->Material().SetMaterialLibrary(nullptr);
}

// Restores settings and frees the clouds but keeps the loaded cloud types and materials, which is
// why the lists are rebuilt from the present collection.
void TXCloudsBlock::Reset() {
  SetVisible(true);
  Active = true;
  Horizont = 700;
  Height = 100;
  FogDensity = 0.004f;
  SpeedFactor = 100;
  LastSpawnTime = 0;
  CloudFogColor = {1, 1, 1, 1};
  SpawnCount.fill(10);
  SpawnInterval.fill(3.0f);
  for (TXCloud* cloud : clouds_) cloud->Reset();
  SetObjectsSorting(TKRTObjectsSorting::osNone);
  RebuildCandidateLists();
}

// ---------------------------------------------------------------------------
// Candidate lists

int32_t TXCloudsBlock::Season() const {
  if (!DateTimeManager) return 0;
  const int32_t month = DateTimeManager->GetMonth();
  // December joins January and February as 0. March to May give 1, June to August 2, September to
  // November 3.
  return month == 12 ? 0 : month / 3;
}

// The clamp keeps the index into the candidate lists in range; 40 stands in when there is no Air.
int32_t TXCloudsBlock::CurrentWeather() const { return Air ? std::min<int32_t>(Air->Weather(), WeatherCount - 1) : 40; }

TVec3f TXCloudsBlock::WindDirection() const {
  if (!Air) return {1, 0, 0};
  const TVec3f v{Air->WindVector.x, 0, Air->WindVector.z};
  // Still air (a light pattern's wind of zero) has no direction: the clouds
  // keep to the default one rather than being placed nowhere.
  if (!(v.x * v.x + v.z * v.z > 0) || !std::isfinite(v.x) || !std::isfinite(v.z)) return {1, 0, 0};
  // Unit length makes spawning independent of the wind's strength: new clouds appear a full
  // Horizont upwind in a breeze or a storm.
  return Vec3fNormalize(v);
}

// The lists lie season after season, one per weather value. An index outside the whole table
// raises, because at checks it.
const std::vector<int32_t>& TXCloudsBlock::CandidateList(int32_t season, int32_t weather) const {
  return candidates_.at(size_t(season * WeatherCount + weather));
}

// Has to run after each change of the collection, since the lists hold indices into it. A type
// enters the list of each weather from its minimum to its maximum, both included.
void TXCloudsBlock::RebuildCandidateLists() {
  for (std::vector<int32_t>& list : candidates_) list.clear();
  for (int32_t i = 0; i < cloudsCollection_->Count(); ++i) {
    TXCloudItem& type = *cloudsCollection_->Items(i);
    // The clamp is written back into the type itself, so the collection keeps the limited values
    // afterwards.
    type.MaxWeather = std::min<uint16_t>(type.MaxWeather, WeatherCount - 1);
    type.MinWeather = std::min<uint16_t>(type.MinWeather, WeatherCount - 1);
    // A type with a season outside the range enters no list and is never spawned.
    if (type.Season >= SeasonCount) continue;
    // A minimum above the maximum gives an empty run, which leaves the type out as well.
    for (int32_t w = type.MinWeather; w <= type.MaxWeather; ++w)
      candidates_[size_t(type.Season * WeatherCount + w)].push_back(i);
  }
  for (std::vector<int32_t>& list : candidates_)
    std::stable_sort(list.begin(), list.end(), [this](int32_t a, int32_t b) {
      // Lower priorities come first; the stable sort keeps types of equal priority in the
      // collection's order.
      return cloudsCollection_->Items(a)->Priority < cloudsCollection_->Items(b)->Priority;
    });
}

// ---------------------------------------------------------------------------
// Spawning

TXCloudsBlock::TSpawn TXCloudsBlock::SpawnOne(const std::vector<int32_t>& candidates, const TVec3f& wind,
                                              TXCloud*& spawned) {
  // Cleared before the early returns, so the caller sees null unless a cloud was really taken.
  spawned = nullptr;
  if (candidates.empty()) return TSpawn::spNoType;
  const TXCloudItem& type =
      *cloudsCollection_->Items(candidates[size_t(envrandom::RandomInt(int32_t(candidates.size())))]);
  // The first free cloud in pool order is taken, after the type has been drawn. With none free,
  // nothing is changed.
  const auto free = std::find_if(clouds_.begin(), clouds_.end(), [](const TXCloud* c) { return c->IsFree(); });
  if (free == clouds_.end()) return TSpawn::spNoFreeCloud;
  TXCloud& cloud = **free;
  envrandom::Randomize();
  cloud.SetVisible(true);
  cloud.Active = true;
  // The width goes to SizeB and the height to SizeA; each is drawn separately, so clouds of one
  // type differ in shape.
  cloud.SizeB = Between(type.MinWidth, type.MaxWidth);
  cloud.SizeA = Between(type.MinHeight, type.MaxHeight);
  TKRTMaterialLibrary* library = materialLibraryInterface_->MaterialLibrary();
  cloud.Material().SetMaterialLibrary(library);
  // Every cloud of the pool may come to wear any type's material: room for
  // them all is made at the first spawn from a library, so that a type's
  // first cloud later on allocates nothing.
  if (library && library != usersReservedIn_) {
    // Remembered so that the scan runs once per library. Load clears it when the materials or the
    // types are replaced.
    usersReservedIn_ = library;
    for (int32_t i = 0; i < cloudsCollection_->Count(); ++i)
      if (TKRTLibMaterial* material = library->Materials().FindByName(cloudsCollection_->Items(i)->LibMaterialName))
        material->ReserveUsers(clouds_.size());
  }
  cloud.Material().SetLibMaterialName(type.LibMaterialName);
  cloud.HDispersion = Between(type.MinUpHeight, type.MaxUpHeight);
  cloud.BillboardFactor = type.BillboardFactor;
  cloud.SpeedFactor = type.SpeedFactor;
  // Born on the upwind rim, somewhere across the wind.
  const TVec3f side = Vec3fScale(Vec3fRotateY(wind, kPi / 2), (envrandom::Random() - 0.5f) * Horizont * 2);
  // With wind (1, 0, 0) and Horizont 700, x is -700 and z lies anywhere between -700 and 700. The
  // height stays 0 until ProgressFrame or MakeRandomClouds places the cloud properly.
  const TVec3f p = Vec3fAdd(Vec3fScale(wind, -Horizont), side);
  cloud.SetPosition({p.x, p.y, p.z, 1});
  spawned = &cloud;
  return TSpawn::spSpawned;
}

// Fills the sky at once instead of waiting for clouds to drift in: the whole pool is freed,
// respawned, and scattered along the wind.
void TXCloudsBlock::MakeRandomClouds() {
  const TVec3f wind = WindDirection();
  const int32_t weather = CurrentWeather();
  for (TXCloud* cloud : clouds_) {
    cloud->Active = false;
    cloud->SetVisible(false);
  }
  const std::vector<int32_t>& candidates = CandidateList(Season(), weather);
  // Without a type every try would come back empty.
  if (candidates.empty()) return;
  // The full wind is used, not its unit direction, so a stronger wind spreads the clouds further
  // and a zero component leaves that axis as spawned.
  const TVector4f scatter = Air ? Air->WindVector : TVector4f{wind.x, wind.y, wind.z, 0};
  const int32_t tries = SpawnCount[size_t(weather / 10)];
  // One round per child is enough to use up the pool with a single try per round; more tries end
  // sooner, when no free cloud is left. A band with 0 tries leaves the sky empty.
  for (int32_t round = 0; round < GetChildCount(); ++round) {
    for (int32_t i = 0; i < tries; ++i) {
      TXCloud* cloud = nullptr;
      // The list is not empty here, so running out of free clouds is the only way to fail, and the
      // cloud is set on the lines after this.
      if (SpawnOne(candidates, wind, cloud) == TSpawn::spNoFreeCloud) return;
      TVector4f p = cloud->Position().AsVector();
      p.x += (envrandom::Random() - 0.5f) * scatter.x * Horizont * 2;
      p.z += (envrandom::Random() - 0.5f) * scatter.z * Horizont * 2;
      p.y = cloud->HDispersion;
      cloud->Place(p, {p.x, cloud->HDispersion + cloud->BillboardFactor, p.z});
    }
  }
}

// ---------------------------------------------------------------------------
// Frame steps

void TXCloudsBlock::ProgressFrame(const TKRTProgressTimes& times) {
  // Returning before the base step also holds the existing clouds still, not only the spawning.
  if (!Active) return;
  const float f = DateTimeManager ? DateTimeManager->GetCurrentIntervalFactor() : 1;
  const int32_t weather = CurrentWeather();
  const size_t band = size_t(weather / 10);
  // Both are divisors of the interval below. A stopped clock (factor 0) or a layer speed of 0
  // pauses spawning.
  if (f > 0 && SpeedFactor != 0) {
    // Faster game time or faster clouds shorten the wait, which keeps the spacing in the sky
    // alike. The defaults of Reset give 3 x 10 / 1 / 100 = 0.3 s.
    const double interval = double(SpawnInterval[band]) * 10 / f / SpeedFactor;
    if (interval < times.NewTime - LastSpawnTime) {
      LastSpawnTime = times.NewTime;
      const TVec3f wind = WindDirection();
      const std::vector<int32_t>& candidates = CandidateList(Season(), weather);
      TXCloud* cloud = nullptr;
      // The pool may run out midway; the remaining tries then change nothing, and the pass is not
      // made up for later.
      for (int32_t i = 0; i < SpawnCount[band] && !candidates.empty(); ++i) SpawnOne(candidates, wind, cloud);
    }
  }
  // Runs after the spawning, so that the children's step gives new clouds their height and facing
  // in the same frame.
  TKRTBaseSceneObject::ProgressFrame(times);
}

// The layer in its own frame around the camera:
// 1. translated to the camera raised by Height (the camera's place taken
//    into the layer's frame: under the environment, which faces -x, that
//    is (camera z, camera y + Height, -camera x));
// 2. the camera's projection for the viewport with the far plane at the
//    rim;
// 3. the frustum of those matrices;
// 4. no depth writes, colour material on, exponential squared fog in the
//    cloud fog colour;
// 5. the clouds in use whose spheres meet the frustum;
// 6. the scene's fog, material colours, depth writes and matrices back.
void TXCloudsBlock::RenderContent(TRenderContextInfo& ctx, bool, bool) {
  // Zeroed ahead of the visibility test, so a hidden layer reports 0 and not the count of its last
  // drawn frame.
  RenderedClouds = 0;
  if (!Visible()) return;
  // Every cloud type's texture goes to the driver at the layer's first
  // frame, not at the first frame that shows a cloud of that type.
  if (TKRTMaterialLibrary* library = materialLibraryInterface_->MaterialLibrary();
      library && library != texturesPreparedIn_) {
    texturesPreparedIn_ = library;
    library->Materials().PrepareTextures();
    // Preparing the textures can bind them without the cache knowing, so its record of bound
    // textures can no longer be relied on.
    if (ctx.StateCache) ctx.StateCache->ForgetTextures();
  }
  TKRTScene* scene = Scene();
  TKRTSceneBuffer* buffer = scene ? scene->CurrentBuffer : nullptr;
  // The scene's current camera wins over the buffer's own. With neither, the projection already in
  // force stays.
  TKRTCamera* camera = scene ? (scene->CurrentCamera ? scene->CurrentCamera
                                : buffer             ? buffer->Camera()
                                                     : nullptr)
                             : nullptr;

  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  const TVec3f centre =
      AbsoluteToLocalAffine({ctx.CameraPosition.x, ctx.CameraPosition.y + Height, ctx.CameraPosition.z});
  glTranslatef(centre.x, centre.y, centre.z);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  if (camera) {
    // Starts from identity so that the scene's projection does not mix with the layer's own.
    glLoadIdentity();
    camera->ApplyPerspectiveWithDepth({0, 0, ctx.ViewportWidth, ctx.ViewportHeight}, ctx.ViewportWidth,
                                      ctx.ViewportHeight, 96, Horizont);
  }
  glMatrixMode(GL_MODELVIEW);
  TMat4f modelView, projection;
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView.data());
  glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
  // A copy, because the frustum is replaced below while ctx must keep the scene's.
  TRenderContextClippingInfo clipping = ctx.Clipping;
  // The model-view matrix already holds the layer's translation, so the frustum comes out in the
  // layer's frame and cloud positions can be tested without conversion.
  clipping.Frustum = FrustumFromMatrix(Mat4fMultiply(modelView, projection));

  // Clouds overlap and are blended; writing depth would let one cut holes into another or hide
  // things drawn later.
  glDepthMask(GL_FALSE);
  // The state is noted so that it can be put back; switching it off regardless would break a
  // caller that had it on.
  const GLboolean colorMaterial = glIsEnabled(GL_COLOR_MATERIAL);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_FOG);
  // The share of the cloud's own colour is exp(-(density x distance)^2). At density 0.004 and 250
  // units that is exp(-1), about 0.37; the rest is CloudFogColor.
  glFogi(GL_FOG_MODE, GL_EXP2);
  glFogf(GL_FOG_DENSITY, FogDensity);
  glFogfv(GL_FOG_COLOR, &CloudFogColor.x);

  for (TXCloud* cloud : clouds_) {
    if (!cloud->Active) continue;
    // The mean of the two half sides: a cloud of 400 by 200 gets 100 + 50 = 150.
    const float radius = cloud->SizeB / 4 + cloud->SizeA / 4;
    if (SphereFrustumTest(cloud->Position().GetAsAffine(), clipping, radius) == 0) continue;
    // Called directly, with no matrix of the cloud's own applied, because QuadCorners has already
    // put the position into the corners.
    cloud->RenderContent(ctx, true, false);
    ++RenderedClouds;
  }

  // The layer overwrote mode, density and colour, so the scene's fog must be applied afresh; a
  // scene without fog just has it switched off.
  if (buffer && buffer->FogEnable()) {
    buffer->FogEnvironment().ApplyFog(false);
  } else {
    glDisable(GL_FOG);
  }
  if (!colorMaterial) glDisable(GL_COLOR_MATERIAL);
  // With colour material on, glColor changed the material colours behind the cache's back. Without
  // the reset, the cache could skip a change that is needed.
  if (ctx.StateCache) ctx.StateCache->ResetMaterialColors();
  glDepthMask(GL_TRUE);
  // Both stacks are popped to match the pushes above, ending in model-view mode for whatever is
  // drawn next.
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// ---------------------------------------------------------------------------
// Files

void TXCloudsBlock::LoadFromFile(const std::string& name) {
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  // The name goes along as the referrer, from which the part files named inside are resolved.
  Load(*stream, name);
  FileName = name;
}

void TXCloudsBlock::LoadFromStream(TStream& stream) { Load(stream, "The cloud-layer file"); }

// Expects one name per cloud, in pool order. The library is set before the name, since the name
// refers to a material in it.
void TXCloudsBlock::RelinkMaterials(const std::vector<std::string>& names) {
  for (size_t i = 0; i < clouds_.size(); ++i) {
    clouds_[i]->Material().SetMaterialLibrary(materialLibraryInterface_->MaterialLibrary());
    clouds_[i]->Material().SetLibMaterialName(names[i]);
  }
}

void TXCloudsBlock::Load(TStream& stream, const std::string& referrer) {
  TKRTParserEx document;
  // A document that does not parse or has no section leaves the layer untouched.
  if (!document.LoadFromStream(&stream) || document.SectionCount() == 0) return;
  document.Saving = false;
  TKRTParserStruct& root = *document.GetSection(0);
  SetVisible(root.ReadBoolean("visible", true));
  Active = root.ReadBoolean("active", true);
  // A missing key takes the default given here, not the present value, and some differ from Reset:
  // 400 against 700 for Horizont, 0.01 against 0.004 for FogDensity.
  Horizont = root.ReadSingle("horizont", 400);
  Height = root.ReadSingle("height", 100);
  FogDensity = root.ReadSingle("fogdensity", 0.01f);
  SpeedFactor = root.ReadSingle("speedfactor", 100);

  auto partFile = [&](const char* key) {
    const std::string name = root.ReadString(key, "");
    return name.empty() ? name : DataTreeFileName(name, referrer);
  };
  if (std::string file = partFile("materiallibraryinterface.loadfromfile"); !file.empty()) {
    std::vector<std::string> names;
    // The names are saved before the library is cleared, because clearing unlinks the clouds'
    // materials.
    for (const TXCloud* cloud : clouds_) names.push_back(cloud->Material().LibMaterialName());
    materialLibraryInterface_->ClearMaterials();
    materialLibraryInterface_->LoadFromFile(file);
    // The library object stays the same while its contents change, so comparing pointers would not
    // notice the reload; both marks must be cleared by hand.
    usersReservedIn_ = texturesPreparedIn_ = nullptr;
    MaterialLibraryFileName = file;
    RelinkMaterials(names);
  }
  if (std::string file = partFile("cloudscollection.loadfromfile"); !file.empty()) {
    cloudsCollection_->LoadFromFile(file);
    // The old indices may point past the end of the new collection, or to other types.
    RebuildCandidateLists();
    // The new types can name materials for which no room has been reserved yet.
    usersReservedIn_ = nullptr;
  }

  // Children "0" .. "9": one value per weather band; other names are
  // skipped, and a value that does not read takes the default.
  auto bands = [&](const char* path, auto& values, auto def) {
    const TKRTParserStruct* node = root.FindPath(path);
    // A missing node keeps the present values of all bands.
    if (!node) return;
    for (const TKRTParserStruct* child : node->Children()) {
      int32_t band = -1;
      const auto [end, ec] = std::from_chars(child->Name.data(), child->Name.data() + child->Name.size(), band);
      // The whole name has to be a number within the bands, so "3x", an empty name and "12" are
      // all skipped.
      if (ec != std::errc() || end != child->Name.data() + child->Name.size() || band < 0 || band >= WeatherBands)
        continue;
      decltype(def) value = def;
      if (child->HasValue()) {
        const char* text = child->Value.data();
        const auto [last, error] = std::from_chars(text, text + child->Value.size(), value);
        // Trailing characters also count as unreadable: a cloud count of "7.5" stops at the point
        // and becomes the default 20.
        if (error != std::errc() || last != text + child->Value.size()) value = def;
      }
      values[size_t(band)] = value;
    }
  };
  int32_t counts[WeatherBands];
  // Held as 32-bit integers so that a value such as -5 is clamped to 0; stored as a word straight
  // away, it would wrap to a large count. Bands the file leaves out keep their present count.
  for (int32_t i = 0; i < WeatherBands; ++i) counts[i] = SpawnCount[size_t(i)];
  bands("cloudscount", counts, int32_t(20));
  // A pass cannot spawn more clouds than the layer has.
  for (int32_t i = 0; i < WeatherBands; ++i) SpawnCount[size_t(i)] = uint16_t(std::clamp(counts[i], 0, CloudCount));
  bands("deltacreatetime", SpawnInterval, 30.0f);
}

// ---------------------------------------------------------------------------
// Records

void TXCloudsBlock::WriteToStream(TStream* stream) const {
  // Only clouds in use are stored, not their place in the pool. Spawn counts, intervals and the
  // names of the part files are not in the record either.
  if (!stream) return;
  TStream& s = *stream;
  s.WriteValue<uint8_t>(Visible() ? 1 : 0);
  s.WriteValue<uint8_t>(Active ? 1 : 0);
  for (float v : {Horizont, Height, FogDensity, SpeedFactor}) s.WriteValue<float>(v);
  // Must use the same test as the loop below, or the reader would expect a different number of
  // clouds than follows.
  const int32_t inUse =
      int32_t(std::count_if(clouds_.begin(), clouds_.end(), [](const TXCloud* c) { return c->Active; }));
  s.WriteValue<int32_t>(inUse);
  for (const TXCloud* cloud : clouds_)
    if (cloud->Active) cloud->WriteToStream(s);
}

void TXCloudsBlock::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TStream& s = *stream;
  struct CloudRecord {
    bool Visible, Active;
    // In the order TXCloud::WriteToStream writes: HDispersion, BillboardFactor, AlphaLerpDistance,
    // SpeedFactor, SizeA, SizeB, pitch angle.
    float Values[7];
    float Position[4];
    std::string Name;
  };
  const bool visible = s.ReadValue<uint8_t>() != 0;
  const bool active = s.ReadValue<uint8_t>() != 0;
  float settings[4];
  for (float& v : settings) v = s.ReadValue<float>();
  const int32_t count = s.ReadValue<int32_t>();
  const int64_t left = s.Remaining();
  // Checked before the resize so that a damaged count cannot ask for a huge allocation. Dividing
  // the bytes left avoids the overflow that multiplying the count could bring.
  if (count < 0 || count > left / CloudRecordMinBytes)
    throw EReadError(Format("The cloud layer's record holds %d clouds, more than the %d bytes left can hold", count,
                            int32_t(std::min<int64_t>(left, INT32_MAX))));
  std::vector<CloudRecord> records;
  records.resize(size_t(count));
  // Everything is read into the local records first, so a read that raises here leaves the layer
  // as it was.
  for (CloudRecord& r : records) {
    r.Visible = s.ReadValue<uint8_t>() != 0;
    r.Active = s.ReadValue<uint8_t>() != 0;
    for (float& v : r.Values) v = s.ReadValue<float>();
    for (float& v : r.Position) v = s.ReadValue<float>();
    r.Name = StreamReadString(stream);
  }

  SetVisible(visible);
  Active = active;
  Horizont = settings[0];
  Height = settings[1];
  FogDensity = settings[2];
  SpeedFactor = settings[3];
  // The time of the last spawn is not recorded, so the wait is measured from 0 again.
  LastSpawnTime = 0;
  // Frees the whole pool first, so clouds beyond those in the record do not linger from before.
  for (TXCloud* cloud : clouds_) cloud->Reset();
  for (size_t k = 0; k < records.size(); ++k) {
    const CloudRecord& r = records[k];
    // A record with more clouds than the pool wraps around, and the later ones overwrite the
    // first.
    TXCloud& cloud = *clouds_[k % clouds_.size()];
    cloud.SetVisible(r.Visible);
    cloud.Active = r.Active;
    cloud.HDispersion = r.Values[0];
    cloud.BillboardFactor = r.Values[1];
    cloud.AlphaLerpDistance = r.Values[2];
    cloud.SpeedFactor = r.Values[3];
    cloud.SizeA = r.Values[4];
    cloud.SizeB = r.Values[5];
    // Brings back the recorded tilt until the next step of an active cloud works out its facing
    // anew.
    cloud.SetPitchAngle(r.Values[6]);
    for (int i = 0; i < 4; ++i) cloud.Position().SetComponent(i, r.Position[i]);
    // Library first, then the name, as in RelinkMaterials.
    cloud.Material().SetMaterialLibrary(materialLibraryInterface_->MaterialLibrary());
    cloud.Material().SetLibMaterialName(r.Name);
  }
}

}  // namespace engine
