// Sections:
//   texture limits
//   TXWaterItem
//   TXWaterCollection
//   TXWaterManager: current type, quality, pool item, reflected objects,
//                   water pass, stream
//   TXWaterProxy
#include "terrain/water/water.h"

#include <algorithm>

#include "base/classes/classes.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "render/context/context.h"
#include "render/context/opengl.h"
#include "render/context/state_cache.h"
#include "render/materials/materiallibrary.h"
#include "render/renderpools.h"
#include "render/renderstats.h"
#include "render/shaders/customshader.h"
#include "render/shaders/lightshader.h"
#include "render/shaders/watershader.h"
#include "scene/tree/camera.h"
#include "scene/tree/scene.h"
#include "terrain/shadows/shadowmap.h"
#include "terrain/space/spacepartition.h"
#include "terrain/space/worldviews.h"

namespace engine {

// ---------------------------------------------------------------------------
// Texture limits

namespace {

// The state cache keeps the bound textures of units 0 to 7.
constexpr int32_t kCachedTextureUnits = 8;
// The largest texture accepted while no driver can be asked.
constexpr int32_t kLargestTexture = 16384;

// Clearing the lowest set bit leaves nothing only for a power of two: 512 & 511 is 0, while 768 &
// 767 is 512. The test for v > 0 comes first, so 0 and negative values fail before v - 1 is
// computed.
bool IsPowerOfTwo(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

}  // namespace

// The result lies between 1 and 8 and depends on the context current at the time of the call, so
// the same types file can pass on one driver and have a unit refused on another.
int32_t WaterTextureUnitLimit() {
  int32_t limit = kCachedTextureUnits;
  if (GLGetCurrentContext()) {
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // A driver with 4 units gives 4 and one with 32 gives 8. The lower bound of 1 covers a query
    // that leaves 0, so unit 0, the default of both unit fields, stays acceptable.
    limit = std::min(limit, std::max(int32_t(units), 1));
  }
  return limit;
}

int32_t WaterTextureSize(int32_t tag) {
  int32_t largest = kLargestTexture;
  if (GLGetCurrentContext()) {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // A query that writes nothing leaves size at 0; the constant then stays in force instead of
    // refusing every size.
    if (size > 0) largest = size;
  }
  // 0 passes through unchanged, and DrawDistance replaces it where a real distance is needed. With
  // a limit of 16384, 1024 stays 1024, while 1000, -4 and 32768 all end up as 512.
  if (tag == 0 || (IsPowerOfTwo(tag) && tag <= largest)) return tag;
  return 512;
}

// ---------------------------------------------------------------------------
// TXWaterItem

TXWaterItem::TXWaterItem() : customUniforms_(std::make_unique<TXDynamicUniforms>()) {}
TXWaterItem::~TXWaterItem() = default;

// The plain keys fall back to the values written here, not to the constructor's: a node without
// "Width" gives 0, where a type made in code has 1. The custom keys fall back to the field itself,
// which for an item fresh from AddItem is the constructor's value.
void TXWaterItem::LoadFromNode(const TKRTParserStruct& node) {
  Name = node.ReadString("Name", "");
  MaxDepth = node.ReadSingle("MaxDepth", 0);
  MinDepth = node.ReadSingle("MinDepth", 0);
  MaxAlpha = node.ReadSingle("MaxAlpha", 0);
  MinAlpha = node.ReadSingle("MinAlpha", 0);
  node.ReadColor("DeepColor", {0, 0, 0, 0.5f}, DeepColor);
  node.ReadColor("ShallowColor", {0, 0, 0, 0.5f}, ShallowColor);
  float* const floats[] = {&ReflectionAmount, &WaterAmount, &FresnelPower, &FresnelBias, &HDRMultiplier, &WaveFreq,
                           &WaveAmp,          &DistFactor,  &BumpFactor,   &TexScaleS,   &TexScaleT};
  const char* const names[] = {"ReflectionAmount", "WaterAmount", "FresnelPower", "FresnelBias",
                               "HDRMultiplier",    "WaveFreq",    "WaveAmp",      "DistFactor",
                               "BumpFactor",       "TexScaleS",   "TexScaleT"};
  // Fields and keys are paired by position. This catches a missing entry but not a swapped one, so
  // a new setting must go to the same place in both arrays.
  static_assert(std::size(floats) == std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) *floats[i] = node.ReadSingle(names[i], 0);
  node.ReadVector2("WaveDir0", {-1, 0}, WaveDir0);
  node.ReadVector2("WaveDir1", {-0.7f, 0.7f}, WaveDir1);
  Speed = node.ReadSingle("Speed", 0);
  NormalMapLibMaterialName = node.ReadString("NormalMapLibMaterialName", "");
  DiffuseMapLibMaterialName = node.ReadString("DiffuseMapLibMaterialName", "");
  Width = node.ReadSingle("Width", 0);
  Height = node.ReadSingle("Height", 0);
  Offset = node.ReadSingle("Offset", 0);
  LayerCount = node.ReadInteger("LayerCount", 0);
  // The custom keys keep their values when absent.
  CustomEnable = node.ReadBoolean("CustomEnable", CustomEnable);
  CustomShaderID = node.ReadInteger("CustomShaderID", CustomShaderID);
  customUniforms_->LoadFromNode(node.FindPath("CustomDynamicUniforms"));
  CustomReflection = node.ReadBoolean("CustomReflection", CustomReflection);
  // The units index the state cache's texture slots and the driver's units:
  // a value from the file outside them is refused.
  const int32_t units = WaterTextureUnitLimit();
  // An absent key reads back the present value. With a limit of 8, a 3 is stored, while 8 or -1 is
  // logged and the field keeps what it had; loading goes on either way.
  auto unit = [&](const char* key, int32_t& value) {
    const int32_t read = node.ReadInteger(key, value);
    if (read >= 0 && read < units) {
      value = read;
      return;
    }
    LogError("Water type " + Name + ": " + key + " " + std::to_string(read) + " is not a texture unit below " +
             std::to_string(units) + "; kept " + std::to_string(value));
  };
  unit("CustomReflectionUnit", CustomReflectionUnit);
  CustomLibMaterialName = node.ReadString("CustomLibMaterialName", CustomLibMaterialName);
  CustomTexCoord = node.ReadBoolean("CustomTexCoord", CustomTexCoord);
  CustomTexCoordScale = node.ReadSingle("CustomTexCoordScale", CustomTexCoordScale);
  CustomTexReflectMatrix = node.ReadBoolean("CustomTexReflectMatrix", CustomTexReflectMatrix);
  unit("CustomTexReflectMatrixUnit", CustomTexReflectMatrixUnit);
}

// The settings are copied, so a field changed on the current item has no effect on the drawing
// until SetCurrentItem runs for it again. A new drawing setting needs a line here as well as in
// LoadFromNode.
void TXWaterItem::ApplyToShader(TXWaterShader& shader) const {
  shader.MaxDepth = MaxDepth;
  shader.MinDepth = MinDepth;
  shader.MaxAlpha = MaxAlpha;
  shader.MinAlpha = MinAlpha;
  shader.DeepColor = DeepColor;
  shader.ShallowColor = ShallowColor;
  shader.ReflectionAmount = ReflectionAmount;
  shader.WaterAmount = WaterAmount;
  shader.FresnelPower = FresnelPower;
  shader.FresnelBias = FresnelBias;
  shader.HDRMultiplier = HDRMultiplier;
  shader.WaveFreq = WaveFreq;
  shader.WaveAmp = WaveAmp;
  shader.DistFactor = DistFactor;
  shader.BumpFactor = BumpFactor;
  shader.TexScaleS = TexScaleS;
  shader.TexScaleT = TexScaleT;
  shader.WaveDir0 = WaveDir0;
  shader.WaveDir1 = WaveDir1;
  shader.Speed = Speed;
  shader.SetNormalMapName(NormalMapLibMaterialName);
  shader.SetDiffuseMapName(DiffuseMapLibMaterialName);
  shader.CustomEnable = CustomEnable;
  shader.CustomShaderID = CustomShaderID;
  shader.CustomDynamicUniforms.AssignFrom(customUniforms_.get());
  shader.CustomReflection = CustomReflection;
  shader.CustomReflectionUnit = CustomReflectionUnit;
  shader.SetCustomMaterialName(CustomLibMaterialName);
  shader.CustomTexCoord = CustomTexCoord;
  shader.CustomTexCoordScale = CustomTexCoordScale;
  shader.CustomTexReflectMatrix = CustomTexReflectMatrix;
  shader.CustomTexReflectMatrixUnit = CustomTexReflectMatrixUnit;
}

// ---------------------------------------------------------------------------
// TXWaterCollection

TXWaterCollection::TXWaterCollection() : library_(std::make_unique<TKRTMaterialLibrary>()) {}
TXWaterCollection::~TXWaterCollection() = default;

// Each early return comes before LoadFrom, so a missing, unreadable or empty file leaves the types
// loaded earlier in place.
void TXWaterCollection::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  TKRTParserEx document;
  if (!document.LoadFromFile(fileName)) {
    LogError("Water types: cannot read " + fileName);
    return;
  }
  if (document.SectionCount() == 0) return;
  // Set only while LoadFrom runs, which uses it as the referrer for the file names it resolves; a
  // direct call of LoadFrom finds it empty and uses a general text instead.
  fileName_ = fileName;
  LoadFrom(*document.GetSection(0));
  fileName_.clear();
}

// Clear destroys the old items, so pointers from AddItem, GetItem or FindItem must be dropped
// before this call, as LoadWaters does with its current item. The items keep the order of the
// children, and that order defines the indices used elsewhere.
void TXWaterCollection::LoadFrom(const TKRTParserStruct& node) {
  Clear();
  if (const TKRTParserStruct* waters = node.FindPath("waters"))
    for (const TKRTParserStruct* child : waters->Children()) AddItem()->LoadFromNode(*child);
  const std::string referrer = fileName_.empty() ? std::string("the water types") : fileName_;
  MaterialLibraryFileName = node.ReadString("MaterialLibraryFileName", "");
  if (!MaterialLibraryFileName.empty()) {
    const std::string file = DataTreeFileName(MaterialLibraryFileName, referrer);
    if (!file.empty() && FileStreamExists(file)) library_->LoadFromFile(file);
  }
  // Stored without a range check, since GetItem turns an index outside the list into nullptr and
  // the manager then has no current type.
  DefaultWaterIndex = node.ReadInteger("DefaultWaterIndex", 0);
  Tag = node.ReadInteger("Tag", 0);
  // Program files come from the game's data tree only.
  auto program = [&](const char* key) {
    const std::string name = node.ReadString(key, "");
    return name.empty() ? name : DataTreeFileName(name, referrer);
  };
  VertexProgramFileName = program("VertexProgramFileName");
  FragmentProgramFileName = program("FragmentProgramFileName");
  VertexProgramLODFileName = program("VertexProgramLODFileName");
  FragmentProgramLODFileName = program("FragmentProgramLODFileName");
}

// The collection owns the item. Each one is allocated on its own, so the returned pointer survives
// later growth of the vector and ends only with Clear or the collection.
TXWaterItem* TXWaterCollection::AddItem() {
  items_.push_back(std::make_unique<TXWaterItem>());
  return items_.back().get();
}

// Compares addresses, not names, so two types with the same name still have distinct indices.
int32_t TXWaterCollection::IndexOf(const TXWaterItem* item) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == item) return int32_t(i);
  return -1;
}

// The first match wins: when two types share a name, the later one can be reached by index only.
int32_t TXWaterCollection::IndexOfName(std::string_view name) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (SameText(items_[i]->Name, name)) return int32_t(i);
  return -1;
}

// The range is tested while the index is still signed; -1 cast to size_t would become a huge
// position. FindItem relies on this, passing on the -1 that IndexOfName gives for an unknown name.
TXWaterItem* TXWaterCollection::GetItem(int32_t index) const {
  return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

// ---------------------------------------------------------------------------
// TXWaterManager

TXWaterManager::TXWaterManager()
    : collection_(std::make_unique<TXWaterCollection>()), shader_(std::make_unique<TXWaterShader>()) {
  // The shader is given the library owned by the collection. collection_ is declared before
  // shader_, so on destruction the shader goes first, while the library still exists.
  shader_->SetMaterialLibrary(&collection_->MaterialLibrary());
  shader_->ClipPlaneEnabled = ReflectionActive();
}

TXWaterManager::~TXWaterManager() = default;

// RenderContent picks its vertex format by this answer, so both conditions must hold before depth
// goes out in the vertex colour.
bool TXWaterManager::ShaderActive() const { return shader_->Active && shader_->IsGLSLActive(); }

// The result tells whether the world is reflected, not whether the file could be read. If reading
// fails, the collection keeps its former types and the default among them becomes current again.
bool TXWaterManager::LoadWaters(const std::string& fileName) {
  // The current item may go with the old ones.
  current_ = nullptr;
  collection_->LoadFromFile(fileName);
  shader_->SetMaterialLibrary(&collection_->MaterialLibrary());
  // Vertex and fragment programs are replaced as a pair; if either name is empty, refused names
  // included, the shader keeps the programs it has.
  if (!collection_->VertexProgramFileName.empty() && !collection_->FragmentProgramFileName.empty()) {
    shader_->LoadVertexText(collection_->VertexProgramFileName);
    shader_->LoadFragmentText(collection_->FragmentProgramFileName);
  }
  return ResetToDefault();
}

bool TXWaterManager::ResetToDefault() { return SetCurrentWaterIndex(collection_->DefaultWaterIndex); }

// The item is kept as a bare pointer and must live as long as it is current. One from outside the
// collection would draw, but GetCurrentWaterIndex would report -1 for it.
bool TXWaterManager::SetCurrentItem(TXWaterItem* item) {
  current_ = item;
  if (item) {
    item->ApplyToShader(*shader_);
  } else {
    shader_->SetDefaults();
  }
  // Set after both branches, so the switch follows the quality whatever the reset to defaults
  // leaves in it.
  shader_->ClipPlaneEnabled = ReflectionActive();
  return ReflectionActive();
}

std::string TXWaterManager::GetCurrentWaterName() const { return current_ ? current_->Name : std::string(); }

bool TXWaterManager::SetCurrentWaterName(std::string_view name) { return SetCurrentItem(collection_->FindItem(name)); }

int32_t TXWaterManager::GetCurrentWaterIndex() const { return current_ ? collection_->IndexOf(current_) : -1; }

bool TXWaterManager::SetCurrentWaterIndex(int32_t index) { return SetCurrentItem(collection_->GetItem(index)); }

float TXWaterManager::GetCurrentWidth() const { return current_ ? current_->Width : 1.0f; }
float TXWaterManager::GetCurrentHeight() const { return current_ ? current_->Height : 1.0f; }
float TXWaterManager::GetCurrentWaterOffset() const { return current_ ? current_->Offset : 0.5f; }
// Half the distance between the two alphas: 0.9 and 0.1 give 0.4.
float TXWaterManager::GetCurrentAlphaSpan() const {
  return current_ ? (current_->MaxAlpha - current_->MinAlpha) * 0.5f : 1.0f;
}

// Tag counts only at wrmLow: a Tag of 256 gives 256 there and 512 from wrmMedium on. The result
// may be 0.
int32_t TXWaterManager::ReflectionSize() const {
  return quality_ == TXWaterQuality::wrmLow ? WaterTextureSize(collection_->Tag) : 512;
}

float TXWaterManager::DrawDistance() const {
  const int32_t size = ReflectionSize();
  return size > 0 ? float(size) : 512.0f;
}

// Const, yet it refreshes the mutable poolItem_. With a partition at hand the lookup result
// replaces the stored pointer, even when nothing is found; without one the pointer last given is
// returned. Callers must test for nullptr.
TXRenderPoolItem* TXWaterManager::PoolItem() const {
  // The partition frees its pools whenever it makes new sectors (a new map,
  // a new size): the item is looked up there again, never trusted.
  if (auto* partition = map_ ? dynamic_cast<TXSpacePartition*>(map_->RenderTreePart("SpacePartition")) : nullptr)
    poolItem_ = partition->MeshPoolCollection.Find(this, nullptr);
  return poolItem_;
}

// quality_ must be stored first, because ReflectionSize, ReflectionActive and
// UpdateReflectedObjects all read it.
void TXWaterManager::SetQuality(TXWaterQuality quality) {
  quality_ = quality;
  const int32_t size = ReflectionSize();
  if (TXRenderPoolItem* item = PoolItem()) item->SetSize(size);
  shader_->SetRenderTargetSize(size, size);  // ignored unless a power of two
  shader_->ClipPlaneEnabled = ReflectionActive();
  UpdateReflectedObjects();
}

void TXWaterManager::SetPoolItem(TXRenderPoolItem* item) {
  poolItem_ = item;
  if (item) item->SetSize(ReflectionSize());
}

// A proxy without a wrapper, or one filed in another partition, is ignored. All cells share one
// pool item, since the key is this manager and nullptr, the same key PoolItem looks up.
void TXWaterManager::AddWaterProxy(TXSpacePartition& partition, TKRTBaseSceneObject* proxy) {
  TXSpaceChild* child = TXSpaceChild::Of(proxy);
  if (!child || child->SpacePartition() != &partition) return;
  TXRenderPoolItem* item = partition.MeshPoolCollection.FindOrAddRanged(
      this, nullptr, 0, DrawDistance(), partition.PoolCallback(&TXSpacePartition::PoolRenderWater));
  item->RenderOrder = 100;
  child->MeshPool = item;
  // The item is resized only when it differs from the known one, so adding many cells sets the
  // size once.
  if (poolItem_ != item) SetPoolItem(item);
}

void TXWaterManager::SetMap(IXWaterMap* map) {
  map_ = map;
  UpdateReflectedObjects();
}

// Rebuilds the list from nothing, so repeated calls add no duplicates. It runs from SetMap and
// SetQuality; if the map's shadow map is replaced later, it must be called again to renew the
// light shader pointer.
void TXWaterManager::UpdateReflectedObjects() {
  if (!map_) return;
  auto* shadowMap = dynamic_cast<TXShadowMap*>(map_->RenderTreePart("ShadowMap"));
  shader_->LightShader = shadowMap ? &shadowMap->LightShader() : nullptr;
  shader_->ClearReflectionObjects();
  static constexpr std::string_view kHigh[] = {"Environment", "Terrain", "SpacePartition"};
  static constexpr std::string_view kUltra[] = {"TracerFXRenderer", "ThorFXRenderer",   "FountainFXRenderer",
                                                "FireFXRenderer",   "TrailFXRenderer",  "AtmosphereFXRenderer",
                                                "PerlinFXRenderer", "SpriteFXRenderer", "AnimatedSpriteFXRenderer"};
  auto add = [&](std::string_view name) {
    // Slots the map leaves empty are skipped. wrmHigh asks for three names, wrmUltra for those
    // three and nine effect renderers.
    if (TKRTBaseSceneObject* part = map_->RenderTreePart(name)) shader_->AddReflectionObject(part);
  };
  switch (quality_) {
    case TXWaterQuality::wrmLow:
    case TXWaterQuality::wrmMedium:
      add("Environment");
      break;
    case TXWaterQuality::wrmHigh:
      for (std::string_view name : kHigh) add(name);
      break;
    case TXWaterQuality::wrmUltra:
      for (std::string_view name : kHigh) add(name);
      for (std::string_view name : kUltra) add(name);
      break;
  }
}

void TXWaterManager::SetWaterTime(double time) { shader_->Time = time; }

void TXWaterManager::BeginWaterPass(TXSpacePartition&, TRenderContextInfo& ctx) {
  float lowest = 0;
  IXHorizonView* horizon = nullptr;
  if (map_) {
    if (auto* terrain = dynamic_cast<IXWaterTerrain*>(map_->RenderTreePart("Terrain")))
      lowest = terrain->MinGroundHeight();
    horizon = dynamic_cast<IXHorizonView*>(map_->RenderTreePart("HorizonRender"));
  }
  // The ground's lowest height goes into the plane's second component; without a terrain it is 0.
  shader_->ClipPlane[1] = lowest;
  // An enabled horizon decides the distance before the camera does. With neither, the shader keeps
  // the distance of the previous pass.
  if (horizon && horizon->IsEnabled()) {
    shader_->ReflectionDepthOfView = horizon->WaterFarDistance();
  } else if (ctx.Scene && ctx.Scene->CurrentCamera) {
    shader_->ReflectionDepthOfView = ctx.Scene->CurrentCamera->CameraDepthOfView();
  }
  pushed_ = false;
  // A shader that is already applied is not pushed again, and pushed_ stays false. EndWaterPass
  // therefore pops only what this pass pushed, so the two calls must come in pairs.
  if (ctx.StateCache && !shader_->Applied()) pushed_ = ctx.StateCache->PushShader(shader_.get(), ctx, nullptr);
}

void TXWaterManager::UpdateReflection(TRenderContextInfo& ctx, int32_t frame) {
  if (LastUpdateFrame == frame) return;
  // Recorded before rendering, so a call for the same frame from inside the reflection pass
  // returns at once instead of recursing.
  LastUpdateFrame = frame;
  shader_->RenderReflectionPass(ctx);
}

void TXWaterManager::EndWaterPass(TXSpacePartition&, TRenderContextInfo& ctx) {
  if (pushed_ && ctx.StateCache) ctx.StateCache->PopShader(shader_.get(), ctx);
  pushed_ = false;
}

// Only the position in the types file is saved, so reordering the types changes which water a
// stored map gets.
void TXWaterManager::WriteToStream(TStream* stream) const {
  if (stream) StreamWriteInt32(stream, GetCurrentWaterIndex());
}

// The types must be loaded before this. A stored -1, or an index beyond the present list, leaves
// no current type; a null stream changes nothing.
void TXWaterManager::ReadFromStream(TStream* stream) {
  if (stream) SetCurrentWaterIndex(StreamReadInt32(stream));
}

// ---------------------------------------------------------------------------
// TXWaterProxy

float TXWaterProxy::GetWaterOffset() const {
  const TXWaterManager* water = GetWaterManager();
  return water ? water->GetCurrentWaterOffset() : 0.5f;
}

// Emits six vertices in one of two formats. With the shader active the colour carries an alpha
// derived from depth; otherwise texture coordinates serve the fixed-function drawing.
void TXWaterProxy::RenderContent(TRenderContextInfo& ctx, bool, bool) {
  TXWaterManager* water = GetWaterManager();
  if (ctx.DepthOnly || !water) return;
  const TVector4f p = Position().AsVector();
  // With Width 1 and p.x 10 this gives 10, so the cell spans 10 to 11. Width shifts the cell but
  // does not stretch it: Width 2 gives 10.5 to 11.5.
  const float x0 = water->GetCurrentWidth() / 2 + p.x - 0.5f;
  const float z0 = water->GetCurrentHeight() / 2 + p.z - 0.5f;
  const float y = water->GetCurrentWaterOffset() + p.y;
  // The two triangles' corners: indices into (x0, z0), (x0, z0 + 1),
  // (x0 + 1, z0), (x0 + 1, z0 + 1).
  static constexpr int kOrder[6] = {0, 1, 2, 2, 1, 3};
  const float cx[4] = {x0, x0, x0 + 1, x0 + 1}, cz[4] = {z0, z0 + 1, z0, z0 + 1};
  TXWaterShader& shader = water->Shader();
  if (water->ShaderActive()) {
    // The heights are sampled on the first shader draw and then reused. Whoever changes the ground
    // must clear RayCastIntersected, or the depths stay those of the old ground.
    if (!RayCastIntersected && Terrain) {
      // GetHeightAt expects z negated. The corner order here must match the one kOrder indexes.
      for (int i = 0; i < 4; ++i) corners_[i] = Terrain->GetHeightAt(cx[i], -cz[i]);
      RayCastIntersected = true;
    }
    for (int i : kOrder) {
      // Water at 5 over ground at 3 passes a depth of 2; where the ground rises above the water
      // the depth is negative. The result travels in the red component.
      glColor4f(shader.AlphaFromDepth(y - corners_[i]), 0, 0, 0);
      glVertex3f(cx[i], y, cz[i]);
    }
  } else {
    // The pointer is null when multitexturing is not available; the cell is then drawn without the
    // third unit's coordinates, which are the vertex position.
    const bool unit2 = glMultiTexCoord3fvARB != nullptr;
    for (int i : kOrder) {
      // World coordinates are used directly, so neighbouring cells agree at their shared corners
      // and the texture runs on without a seam.
      glTexCoord2f(cx[i], cz[i]);
      if (unit2) {
        const GLfloat v[3] = {cx[i], y, cz[i]};
        glMultiTexCoord3fvARB(GL_TEXTURE2_ARB, v);
      }
      glVertex3f(cx[i], y, cz[i]);
    }
  }
  ++SpaceFrameStatistics().WaterCells;
  RenderStatistics().Triangles += 2;
}

}  // namespace engine
