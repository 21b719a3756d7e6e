// Imposter builders: settings, the register of imposters, texture storage,
// and the static builder that renders the subject from every sample
// direction into one texture.
//
// Sections:
//   TKRTImposterBuilder          settings, register, preparation, storage
//   coronas                      the rings of sample directions
//   TKRTStaticImposterBuilder    settings, texture size and grid, Build
//
// A build with frame buffers renders each sample straight into its cell of
// the imposter's texture. Without, each sample is rendered centred in the
// off-screen viewer (or, when there is none, in the current buffer) at the
// same pixel scale and its square copied into the cell.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/classes/format.h"
#include "base/files/log.h"
#include "base/files/texthelpers.h"
#include "base/ground/coordinates.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "objects/imposters/imposter.h"
#include "render/context/context.h"
#include "render/context/handles.h"
#include "render/context/opengl.h"
#include "render/context/rendercontext.h"
#include "render/context/state_cache.h"
#include "render/images/bitmap32.h"
#include "render/images/color.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

namespace engine {

namespace {

// Off-screen contexts of this platform are hidden windows that draw into
// a frame buffer of their own (render/context/sdl_context.cpp), so they exist
// wherever frame buffers do.
bool OffscreenBuffersSupported() { return GLCaps.WGL_ARB_pbuffer || GLCaps.EXT_framebuffer_object; }

}  // namespace

// ---------------------------------------------------------------------------
// TKRTImposterBuilder: settings

TKRTImposterBuilder::TKRTImposterBuilder(TComponent* owner)
    : TKRTUpdateAbleComponent(owner),
      backColor_(std::make_unique<TKRTColor>(this, TVector4f{0, 0, 0, 0})),
      buildOffset_(std::make_unique<TKRTCoordinates>(this, TVector4f{0, 0, 0, 1}, TKRTCoordinatesKind::ckPoint)) {}

// The render point is left first, so its callback can no longer start PrepareImposters on a
// builder that is being taken down.
TKRTImposterBuilder::~TKRTImposterBuilder() {
  DetachRenderPoint();
  ClearImposters();
}

void TKRTImposterBuilder::DetachRenderPoint() {
  if (!renderPoint_) return;
  // The registered callbacks hold this builder's raw pointer, so they must be gone before the
  // builder is. The builder itself is the key they were registered under.
  renderPoint_->UnregisterCallback(this);
  renderPoint_ = nullptr;
}

void TKRTImposterBuilder::SetRenderPoint(TKRTRenderPoint* point) {
  // Setting the same point again would otherwise register a second time.
  if (point == renderPoint_) return;
  DetachRenderPoint();
  renderPoint_ = point;
  if (!point) return;
  // The first callback fills the imposters; the second only forgets the pointer, so that a later
  // DetachRenderPoint returns at once instead of calling the point.
  point->RegisterCallback(
      this, [this](TObject*, TRenderContextInfo& ctx) { PrepareImposters(ctx); },
      [this](TObject*) { renderPoint_ = nullptr; });
}

void TKRTImposterBuilder::SetBackColor(const TKRTColor& color) { backColor_->SetInitialColor(color.Color()); }

void TKRTImposterBuilder::SetBuildOffset(const TKRTCoordinates& offset) {
  const TVector4f& v = offset.AsVector();
  // The w of the argument is ignored and 1 stored, which keeps the offset a point.
  buildOffset_->SetXYZWSilently(v.x, v.y, v.z, 1);
}

void TKRTImposterBuilder::SetImposterReference(TImposterReference value) {
  if (value == imposterReference_) return;
  imposterReference_ = value;
  // The reference decides both the imposter's Size and the view that Build renders, so existing
  // textures no longer fit; NotifyChange drops them and the next preparation builds new ones.
  NotifyChange(this);
}

void TKRTImposterBuilder::SetLighting(TSIBLigthing value) {
  if (value == lighting_) return;
  lighting_ = value;
  NotifyChange(this);
}

void TKRTImposterBuilder::SetPixelBuffer(TKRTMemoryViewer* viewer) {
  if (viewer == pixelBuffer_) return;
  if (pixelBuffer_) RemoveFreeNotification(pixelBuffer_);
  pixelBuffer_ = viewer;
  if (viewer) FreeNotification(viewer);
}

void TKRTImposterBuilder::SetFBOEnable(bool value) {
  // A request for true counts as false on a driver without frame buffers. As the field starts as
  // true, such a call does change it there, and drops the frame buffers.
  value = value && GLCaps.EXT_framebuffer_object;
  if (value == fboEnable_) return;
  fboEnable_ = value;
  for (TImposter* imposter : imposters_) {
    // Without its texture an imposter counts as unfilled, so PrepareImposters fills it again by
    // the way now chosen. The imposter itself stays, and pointers to it stay valid.
    imposter->texture_->Release();
    if (value && !imposter->frameBuffer_) imposter->frameBuffer_ = std::make_unique<TKRTFBOHandle>();
    if (!value) imposter->frameBuffer_.reset();
  }
}

void TKRTImposterBuilder::SetMinDistance(float value) {
  minDistance_ = value;
  minDistance2_ = value * value;
}

// ---------------------------------------------------------------------------
// The register

TImposter* TKRTImposterBuilder::FindImposter(TObject* subject, TKRTLibMaterial* material) const {
  // Both pointers must match: one subject with two materials has two imposters, and a nullptr
  // material is a key of its own.
  for (TImposter* imposter : imposters_)
    if (imposter->Subject == subject && imposter->LibMaterial == material) return imposter;
  return nullptr;
}

TImposter* TKRTImposterBuilder::RequestImposter(TObject* subject, TKRTLibMaterial* material) {
  if (!subject) return nullptr;
  TImposter* imposter = FindImposter(subject, material);
  if (!imposter) {
    // The virtual call picks the kind of imposter. Its constructor puts it on the list, so nothing
    // is added here.
    imposter = CreateImposter();
    imposter->Subject = subject;
    imposter->LibMaterial = material;
    // A subject that is a component tells the builder when it goes.
    if (auto* component = dynamic_cast<TComponent*>(subject); component && component != this)
      FreeNotification(component);
  }
  // Counts found and new imposters alike: two requests for the same pair give one imposter with a
  // count of 2.
  ++imposter->ReferenceCount;
  return imposter;
}

void TKRTImposterBuilder::ClearImposters() {
  // The list is moved out and each imposter's builder pointer cleared before the delete, so that
  // no destructor takes entries from a list that is being walked. The newest imposter goes first.
  const std::vector<TImposter*> listed = std::move(imposters_);
  imposters_.clear();
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    (*it)->builder_ = nullptr;
    delete *it;
  }
}

TImposter* TKRTImposterBuilder::CreateImposter() { return new TImposter(this); }  // listed, owned by the list

// Deleting an imposter takes it off the list, so the loop runs from the end, where a removal does
// not shift the entries still to be visited. The index is tested again in case a delete shortened
// the list by more than one.
void TKRTImposterBuilder::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component) {
    if (component == pixelBuffer_) pixelBuffer_ = nullptr;
    // Every imposter of a subject that is gone goes with it.
    for (size_t i = imposters_.size(); i-- > 0;)
      if (i < imposters_.size() && imposters_[i]->Subject == component) delete imposters_[i];
  }
  TKRTUpdateAbleComponent::Notification(component, operation);
}

// ---------------------------------------------------------------------------
// Preparation and storage

void TKRTImposterBuilder::NotifyChange(TObject* sender) {
  // Only the GL names go; the imposters stay listed with their subjects and users. HasTexture then
  // fails, which is what makes PrepareImposters fill them again.
  for (TImposter* imposter : imposters_) imposter->ReleaseHandles();
  TKRTUpdateAbleComponent::NotifyChange(sender);
}

void TKRTImposterBuilder::PrepareImposters(TRenderContextInfo& ctx) {
  // By index: a subject's drawing must not change the list, but a build
  // that gives up may release imposters' names.
  for (size_t i = 0; i < imposters_.size(); ++i) {
    TImposter& imposter = *imposters_[i];
    if (!imposter.Subject || imposter.HasTexture()) continue;
    std::unique_ptr<TKRTBitmap32> bitmap;
    // The event is asked first; a nullptr picture, like a missing event, leads to RenderImposter.
    if (OnLoadingImposter) bitmap = OnLoadingImposter(*this, imposter.Subject, imposter, imposter.LibMaterial);
    if (bitmap) {
      LoadImposterFromBitmap(imposter, *bitmap);
      // The upload bound a texture behind the cache's back, so what the cache holds about bound
      // textures may be out of date.
      if (ctx.StateCache) ctx.StateCache->ForgetTextures();
    } else {
      RenderImposter(ctx, imposter.Subject, imposter, imposter.LibMaterial);
    }
    // Called after either way of filling, and also when a build gave up, so a handler must not
    // count on the imposter having a texture.
    if (OnImposterLoaded) OnImposterLoaded(*this, imposter.Subject, imposter, imposter.LibMaterial);
  }
}

void TKRTImposterBuilder::LoadImposterFromBitmap(TImposter& imposter, TKRTBitmap32& bitmap) {
  imposter.PrepareTexture();
  // Without a GL name nothing of the imposter's is bound, and the upload would go into whatever
  // texture happens to be.
  if (!imposter.HasTexture()) return;
  bitmap.RegisterAsOpenGLTexture(GL_TEXTURE_2D, MinFilter, TextureInternalFormat());
}

// Settles tcDefault through the engine-wide default, which counts as no compression when it is
// tcDefault too. With tcHighSpeed as that default and compression allowed, the hint becomes
// GL_FASTEST and the result GL_COMPRESSED_RGBA_ARB. The hint is global GL state, so a context must
// be current and the call must come before the upload.
GLint TKRTImposterBuilder::TextureInternalFormat() const {
  TKRTTextureCompression compression = Compression;
  if (!GLCaps.ARB_texture_compression || GLGetVendorID() == 2) {
    compression = tcNone;
  } else if (compression == tcDefault) {
    compression = DefaultTextureCompression == tcDefault ? tcNone : DefaultTextureCompression;
  }
  // A texture rendered through a frame buffer cannot be compressed.
  if (compression == tcNone || (fboEnable_ && !OnLoadingImposter)) return GL_RGBA8;
  const GLenum hint = compression == tcHighQuality ? GL_NICEST : compression == tcHighSpeed ? GL_FASTEST : GL_DONT_CARE;
  glHint(GL_TEXTURE_COMPRESSION_HINT_ARB, hint);
  return GL_COMPRESSED_RGBA_ARB;
}

void TKRTImposterBuilder::AllocateTexture(int32_t width, int32_t height, TImposter& imposter) {
  const GLint format = TextureInternalFormat();
  // The comparison relies on the order of the enum: the filters that use mipmaps stand from
  // miNearestMipmapNearest on.
  const bool mipmaps = MinFilter >= miNearestMipmapNearest;
  if (imposter.frameBuffer_) {
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // The texture is still empty; this only makes its smaller levels exist, without which a
    // texture with a mipmap filter is incomplete.
    if (mipmaps && glGenerateMipmapEXT) glGenerateMipmapEXT(GL_TEXTURE_2D);
    imposter.frameBuffer_->AttachTexture(GL_TEXTURE_2D, imposter.TextureName(), width, height, nullptr, false);
  } else if (!mipmaps) {
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  } else if (GLCaps.SGIS_generate_mipmap) {
    // Set before the storage is made: from then on the driver remakes the smaller levels whenever
    // level 0 changes, copies into cells included.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  } else {
    // gluBuild2DMipmaps reads its source, so it needs real memory, here zeroed. The size is
    // multiplied as size_t because 32768 x 32768 x 4 is 2^32, too much for 32 bits.
    const std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    gluBuild2DMipmaps(GL_TEXTURE_2D, format, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
}

// ---------------------------------------------------------------------------
// Coronas

void TKRTStaticImposterBuilderCorona::SetSamples(int32_t value) {
  // A corona without samples would still take a range of elevations in BuildSortedBounds and have
  // nothing to show for it.
  value = std::max(value, 1);
  if (value == samples_) return;
  samples_ = value;
  Changed(false);
}

void TKRTStaticImposterBuilderCorona::SetElevation(float value) {
  // At 90 degrees the eye would be straight above the subject and its line of sight parallel to
  // the up vector that Build gives gluLookAt, which leaves the view undefined. The tangents in
  // BuildSortedBounds would run off to infinity there as well.
  value = std::clamp(value, -89.0f, 89.0f);
  if (value == elevation_) return;
  elevation_ = value;
  Changed(false);
}

void TKRTStaticImposterBuilderCorona::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTStaticImposterBuilderCorona*>(source)) {
    // The values passed the source's own limits already. The first sample index is not copied, as
    // it depends on the place within a collection.
    samples_ = other->samples_;
    elevation_ = other->elevation_;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(source);
}

std::string TKRTStaticImposterBuilderCorona::GetDisplayName() const {
  return Format("%.1f\u00b0 / %d samples", elevation_, samples_);
}

// The factory makes every item a TKRTStaticImposterBuilderCorona, which the static casts in Add
// and Items rely on.
TKRTStaticImposterBuilderCoronas::TKRTStaticImposterBuilderCoronas(TPersistent* owner)
    : TOwnedCollection(owner, [](TCollection* c) { return new TKRTStaticImposterBuilderCorona(c); }) {}

TKRTStaticImposterBuilderCorona* TKRTStaticImposterBuilderCoronas::Add() {
  return static_cast<TKRTStaticImposterBuilderCorona*>(TOwnedCollection::Add());
}

TKRTStaticImposterBuilderCorona* TKRTStaticImposterBuilderCoronas::AddCorona(int32_t samples, float elevation) {
  TKRTStaticImposterBuilderCorona* corona = Add();
  corona->SetElevation(elevation);
  corona->SetSamples(samples);
  return corona;
}

TKRTStaticImposterBuilderCorona* TKRTStaticImposterBuilderCoronas::Items(int index) const {
  return static_cast<TKRTStaticImposterBuilderCorona*>(TOwnedCollection::Items(index));
}

int64_t TKRTStaticImposterBuilderCoronas::SampleCount() const {
  int64_t n = 0;
  for (int i = 0; i < Count(); ++i) n += Items(i)->Samples();
  return n;
}

// A running sum in collection order, the order in which Build numbers its samples: coronas of 8,
// 16 and 4 samples start at 0, 8 and 24.
void TKRTStaticImposterBuilderCoronas::ComputeFirstIndices() {
  int64_t n = 0;
  for (int i = 0; i < Count(); ++i) {
    Items(i)->firstSampleIndex_ = n;
    n += Items(i)->Samples();
  }
}

void TKRTStaticImposterBuilderCoronas::BuildSortedBounds() {
  std::vector<TKRTStaticImposterBuilderCorona*> sorted;
  for (int i = 0; i < Count(); ++i) sorted.push_back(Items(i));
  // A stable sort, so coronas of equal elevation keep their collection order and the result does
  // not vary between builds.
  std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->Elevation() < b->Elevation(); });
  sortedBounds_.clear();
  for (TKRTStaticImposterBuilderCorona* corona : sorted) sortedBounds_.push_back({-1e30f, 1e30f, corona});
  // Writing the test as i + 1 < size keeps it right for an empty list, where size - 1 would wrap.
  // A single corona keeps the whole range.
  for (size_t i = 0; i + 1 < sortedBounds_.size(); ++i) {
    const float mean = (sorted[i]->Elevation() + sorted[i + 1]->Elevation()) / 2;
    // Coronas at 0 and 30 degrees meet at 15 degrees, a tangent of about 0.268. With tangents, a
    // direction's height over its horizontal distance can be compared without an arctangent.
    const float bound = std::tan(cPI / 180 * mean);
    sortedBounds_[i].Upper = bound;
    sortedBounds_[i + 1].Lower = bound;
  }
}

void TKRTStaticImposterBuilderCoronas::Update(TCollectionItem*) {
  // The sorted list points at the coronas: rebuilt before the next build.
  sortedBounds_.clear();
  NotifyOwner();
}

void TKRTStaticImposterBuilderCoronas::NotifyOwner() {
  // Changes made while an update is open are held back, since each notification makes the builder
  // drop all its textures.
  if (UpdateCount() != 0) return;
  if (auto* owner = dynamic_cast<TKRTUpdateAbleComponent*>(GetOwner())) owner->NotifyChange(this);
}

// ---------------------------------------------------------------------------
// TKRTStaticImposterBuilder: settings

TKRTStaticImposterBuilder::TKRTStaticImposterBuilder(TComponent* owner)
    : TKRTImposterBuilder(owner), coronas_(std::make_unique<TKRTStaticImposterBuilderCoronas>(this)) {
  coronas_->Add();  // 8 samples at elevation 0
}

// The base destructor clears the list too, but runs after coronas_ is destroyed. Clearing here
// frees the imposters while the builder is still whole.
TKRTStaticImposterBuilder::~TKRTStaticImposterBuilder() { ClearImposters(); }

void TKRTStaticImposterBuilder::SetCoronas(const TKRTStaticImposterBuilderCoronas& coronas) {
  coronas_->Assign(&coronas);
  NotifyChange(this);
}

void TKRTStaticImposterBuilder::SetSampleSize(int32_t value) {
  // Rounded up first, then limited; both limits are powers of two, so the result is one as well.
  // 20 becomes 32, 3 becomes 8 and 5000 becomes 1024.
  value = std::clamp(NextPowerOfTwo(value), 8, 1024);
  if (value == sampleSize_) return;
  sampleSize_ = value;
  NotifyChange(this);
}

void TKRTStaticImposterBuilder::SetSamplingRatioBias(float value) {
  // The lower limit also keeps the inverse finite. SampleRadius multiplies by that inverse: a bias
  // of 2 halves the radius in view, so the subject appears twice as large in its cell.
  value = std::clamp(value, 0.1f, 10.0f);
  if (value == samplingRatioBias_) return;
  samplingRatioBias_ = value;
  invSamplingRatioBias_ = 1 / value;
  NotifyChange(this);
}

void TKRTStaticImposterBuilder::SetSamplesAlphaScale(float value) {
  if (value == samplesAlphaScale_) return;
  samplesAlphaScale_ = value;
  NotifyChange(this);
}

TImposter* TKRTStaticImposterBuilder::CreateImposter() { return new TStaticImposter(this); }  // owned by the list

// ---------------------------------------------------------------------------
// Texture size and sample grid

TKRTStaticImposterBuilder::TTextureSize TKRTStaticImposterBuilder::ComputeTextureSize() const {
  // Counts come from actor files: 64 bits, so a huge count cannot wrap
  // round to a small one.
  const int64_t n = coronas_->SampleCount();
  // Used when no context is current or the driver gives no answer, so that the size can be worked
  // out without GL.
  int64_t m = 16384;
  if (GLGetCurrentContext()) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (largest > 0) m = largest;
  }
  const int64_t s = sampleSize_;
  const int64_t perEdge = m / s;
  // Tests whole cells on the largest square texture. It comes before the product below, which
  // therefore cannot overflow however large n is.
  if (perEdge * perEdge < n) return {-1, -1};
  const int64_t need = n * s * s;  // at most m^2
  const int64_t p = NextPowerOfTwo(sampleSize_);
  int64_t bestW = -1, bestH = -1;
  for (int64_t w = p; w <= m; w *= 2)
    for (int64_t h = p; h <= m; h *= 2) {
      // Comparing areas is enough: both edges are multiples of the sample size, so a texture with
      // the area also has the cells. For 8 samples of 16 pixels need is 2048; 32 x 64 and 64 x 32
      // both match it, and the first one found, 32 x 64, stays.
      if (w * h < need) continue;
      const bool smaller = bestW < 0 || w * h < bestW * bestH;
      const bool squarer = bestW >= 0 && w * h == bestW * bestH && std::max(w, h) < std::max(bestW, bestH);
      if (smaller || squarer) bestW = w, bestH = h;
      // A greater height at this width could only add area.
      break;
    }
  return {int32_t(bestW), int32_t(bestH)};
}

std::string TKRTStaticImposterBuilder::TextureSizeInfo() const {
  const TTextureSize size = ComputeTextureSize();
  std::string text = Format("%d x %d", size.Width, size.Height);
  const double need = double(coronas_->SampleCount()) * double(sampleSize_) * double(sampleSize_);
  const double area = double(size.Width) * double(size.Height);
  // 5 samples of 16 pixels need 1280 of the 2048 pixels of a 32 x 64 texture, which gives "32 x 64
  // (62.5%)". A full texture shows no share.
  if (need < area) text += Format(" (%.1f%%)", 100 * need / area);
  return text;
}

float TKRTStaticImposterBuilder::TextureFillRatio() const {
  const TTextureSize size = ComputeTextureSize();
  const double need = double(coronas_->SampleCount()) * double(sampleSize_) * double(sampleSize_);
  return float(need / (double(size.Width) * double(size.Height)));
}

// OnGetSize goes before the bounding radius; a subject that is no scene object and has no such
// event gives 0.
float TKRTStaticImposterBuilder::SampleRadius(TImposter& imposter) const {
  float radius = 0;
  if (imposter.OnGetSize)
    radius = imposter.OnGetSize(imposter);
  else if (auto* object = dynamic_cast<TKRTBaseSceneObject*>(imposter.Subject))
    radius = object->GetBoundingRadius();
  return radius * invSamplingRatioBias_;
}

void TKRTStaticImposterBuilder::PrepareSampleGrid(TImposter& imposter) {
  // Both tables are made anew here because Update empties the sorted one and a changed corona
  // shifts the first indices of those after it.
  coronas_->BuildSortedBounds();
  coronas_->ComputeFirstIndices();
  // A 32 x 64 texture with samples of 16 has 2 columns and 4 rows, so a cell measures 0.5 by 0.25
  // in texture coordinates.
  columns_ = textureSize_.Width / sampleSize_;
  rows_ = textureSize_.Height / sampleSize_;
  sampleWidth_ = 1.0f / float(columns_);
  sampleHeight_ = 1.0f / float(rows_);
  const float r = SampleRadius(imposter);
  // Build takes its r from Size and shows 2r, so the view is two radii across with a centred
  // reference and one radius with the others.
  imposter.Size = ImposterReference() == TImposterReference::irCenter ? r : r / 2;
  imposter.BuildOffset = BuildOffset().AsVector();
}

bool TKRTStaticImposterBuilder::SetupSamples(TImposter& imposter) {
  textureSize_ = ComputeTextureSize();
  if (textureSize_.Width <= 0 || textureSize_.Height <= 0) {
    // No grid: the next build tries with half the sample size. The
    // imposter keeps no texture, so it draws nothing meanwhile.
    columns_ = rows_ = 0;
    // A changed size passes through NotifyChange, so the other imposters lose their textures as
    // well and are built at the new size. At 8 the limit leaves the size as it is and nothing is
    // notified, hence the release below.
    SetSampleSize(sampleSize_ / 2);
    imposter.ReleaseHandles();
    return false;
  }
  PrepareSampleGrid(imposter);
  return true;
}

void TKRTStaticImposterBuilder::LoadImposterFromBitmap(TImposter& imposter, TKRTBitmap32& bitmap) {
  TKRTImposterBuilder::LoadImposterFromBitmap(imposter, bitmap);
  // The picture's own size sets the grid, so it must hold cells of SampleSize pixels in the order
  // Build uses: 64 x 64 with samples of 16 is read as 4 x 4 cells.
  textureSize_ = {bitmap.Width(), bitmap.Height()};
  PrepareSampleGrid(imposter);
}

void TKRTStaticImposterBuilder::RenderImposter(TRenderContextInfo& ctx, TObject* subject, TImposter& imposter,
                                               TKRTLibMaterial* material) {
  Build(ctx, subject, imposter, material);
}

// ---------------------------------------------------------------------------
// Build

void TKRTStaticImposterBuilder::Build(TRenderContextInfo& ctx, TObject* subject, TImposter& imposter,
                                      TKRTLibMaterial*) {
  // Stands in when the context brings no cache, so the steps below need no test for one.
  TKRTStateCache fallbackCache;
  TKRTStateCache& cache = ctx.StateCache ? *ctx.StateCache : fallbackCache;
  const int32_t S = sampleSize_;

  // 1. The target: the off-screen viewer's context, or the current one
  // (with no other frame buffer in the way of the copy).
  TKRTContext* sceneContext = nullptr;
  TKRTContext* offscreen = nullptr;
  TKRTSceneBuffer* offscreenBuffer = nullptr;
  TKRTFBOHandle* setAside = nullptr;
  if (!imposter.frameBuffer_ && PixelBuffer() && OffscreenBuffersSupported()) {
    TKRTMemoryViewer& viewer = *PixelBuffer();
    TKRTSceneBuffer& buffer = viewer.Buffer();
    TContextOptions options = buffer.ContextOptions();
    if (ctx.Buffer) {
      buffer.SetBackgroundColor(ctx.Buffer->BackgroundColor());
      buffer.SetAmbientColor(ctx.Buffer->AmbientColor());
      buffer.SetFaceCulling(ctx.Buffer->FaceCulling());
      buffer.SetLighting(ctx.Buffer->Lighting());
      buffer.SetShadeModel(ctx.Buffer->ShadeModel());
      options = ctx.Buffer->ContextOptions();
    }
    // The alpha of a sample is copied from the viewer's colour buffer, so that buffer must store
    // alpha.
    buffer.SetContextOptions(options | ContextOptionBit(TContextOption::roDestinationAlpha));
    // Each sample is drawn centred in the viewer: it must hold one.
    if (viewer.Width() < S) viewer.SetWidth(S);
    if (viewer.Height() < S) viewer.SetHeight(S);
    // Making the viewer's context leaves none current: the scene's is
    // released first and made current again when the build ends.
    sceneContext = GLGetCurrentContext();
    if (sceneContext) sceneContext->ReleaseCurrent();
    try {
      viewer.EnsureContext();
    } catch (const std::exception& e) {
      LogError(std::string("Imposter build: ") + e.what());
    }
    if (buffer.RenderingContext() && buffer.RenderingContext()->IsCreated()) {
      offscreen = buffer.RenderingContext();
      offscreenBuffer = &buffer;
      offscreen->MakeCurrent();
      // What the cache remembers belongs to the context just left.
      cache.ResetCachedState();
    } else if (sceneContext) {
      sceneContext->MakeCurrent();  // built in the current buffer instead
    }
  }
  if (!offscreen) {
    TKRTFBOHandle* top = cache.TopFramebuffer();
    if (top && top != imposter.frameBuffer_.get()) {
      cache.PopFramebuffer(top);
      setAside = top;  // pushed again when the build ends
    }
  }
  // Every way out from here on must pass through this, directly or by restore. The scene's context
  // is made current before the cache is reset, so that both agree again.
  auto leaveTarget = [&] {
    if (offscreen) {
      offscreen->ReleaseCurrent();
      if (sceneContext) sceneContext->MakeCurrent();
      cache.ResetCachedState();
    }
    if (setAside) cache.PushFramebuffer(setAside);
  };

  // 2. The lighting the samples show.
  imposter.CaptureLighting(ctx);

  // 3. Texture size and grid; samples that do not fit stop the build.
  if (!SetupSamples(imposter)) {
    leaveTarget();
    return;
  }
  // Read only now, because SetupSamples has just set it.
  const float r = imposter.Size;

  // 4. Storage.
  if (!imposter.HasTexture()) {
    imposter.PrepareTexture();
    if (!imposter.HasTexture()) {
      leaveTarget();
      return;
    }
    AllocateTexture(textureSize_.Width, textureSize_.Height, imposter);
    cache.ForgetTextures();
  }

  // 5. Into the cells through the frame buffer.
  // The viewport is kept here rather than on the attribute stack: Mesa's
  // pop of GL_VIEWPORT_BIT leaves the last cell's viewport in place.
  TKRTFBOHandle* frameBuffer = imposter.frameBuffer_.get();
  GLint savedViewport[4] = {0, 0, 0, 0};
  if (frameBuffer) {
    cache.PushFramebuffer(frameBuffer);
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    // One cell in size, so that the viewport read in step 6 gives W = H = S and the projection
    // covers exactly one sample.
    glViewport(0, 0, S, S);
  }

  // 6. State.
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLint maxLights = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
  glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT);
  const TVector4f& back = BackColor().Color();
  glClearColor(back.x, back.y, back.z, back.w);
  const bool staticLighting = Lighting() == TSIBLigthing::siblStaticLighting;
  if (!staticLighting) glDisable(GL_LIGHTING);
  // Fog would be baked in for an eye 2r away, whatever the distance from which the imposter is
  // later seen.
  glDisable(GL_FOG);
  // The light model belongs to a context, so the off-screen one needs the ambient colour set for
  // itself.
  if (offscreenBuffer) glLightModelfv(GL_LIGHT_MODEL_AMBIENT, &offscreenBuffer->AmbientColor().Color().x);

  // 7. A view of 2r across per sample (S pixels), the reference point
  // placed by ImposterReference.
  const double W = viewport[2], H = viewport[3];
  // With irTop the sample shows heights -2r to 0 and with irBottom 0 to 2r, which puts the origin
  // on the top or bottom edge.
  double o = 0;
  if (ImposterReference() == TImposterReference::irTop) o = -r;
  if (ImposterReference() == TImposterReference::irBottom) o = r;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // The view grows with the viewport so that the scale stays S pixels for 2r: at r = 1, S = 16 and
  // W = 640 it is 80 units wide, 8 pixels a unit. The eye is 2r away, so a sphere of radius r
  // round the origin lies between r and 3r, well within the near and far planes.
  glOrtho(-W * r / S, W * r / S, o - H * r / S, o + H * r / S, 0.5 * r, 5.0 * r);
  // The lower left corner of the centred square that is copied: 312, 232 in a 640 x 480 buffer
  // with S = 16.
  const GLint x0 = (viewport[2] - S) / 2, y0 = (viewport[3] - S) / 2;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  // The attribute groups pushed above do not include pixel transfer state, so restore has to set
  // this back to 1 itself.
  glPixelTransferf(GL_ALPHA_SCALE, samplesAlphaScale_);
  // Cleared once for all cells: glClear ignores the viewport, so clearing per sample would wipe
  // the cells already drawn.
  if (frameBuffer) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // Undoes steps 5 to 7, after the last sample or after an exception. The pops must come before
  // leaveTarget, since the attribute and matrix stacks belong to the context the samples were
  // drawn in.
  auto restore = [&] {
    // 9.
    glPixelTransferf(GL_ALPHA_SCALE, 1);
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    cache.ResetCachedState();
    if (frameBuffer) {
      glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
      cache.PopFramebuffer(frameBuffer);
    } else {
      // Keeps the last sample from staying behind in the buffer it was drawn in.
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    if (staticLighting && ctx.Scene) ctx.Scene->SetupLights(maxLights);
    leaveTarget();
    imposter.texturePrepared_ = false;  // mipmaps again at the next draw
  };

  // 8. Every sample: the eye at the sample's elevation and azimuth, 2r
  // from the subject, looking at it.
  try {
    const TVec3f offset = BuildOffset().AsVector().xyz();
    int64_t k = 0;
    for (int c = 0; c < coronas_->Count(); ++c) {
      const TKRTStaticImposterBuilderCorona& corona = *coronas_->Items(c);
      const double e = double(corona.Elevation()) * std::numbers::pi / 180;
      for (int32_t n = 0; n < corona.Samples(); ++n, ++k) {
        // Cells fill row by row from the texture's origin: with 2 columns and S = 16, sample 5
        // goes to x = 16, y = 32.
        const GLint x = GLint(k % columns_) * S, y = GLint(k / columns_) * S;
        const double a = double(n) * 2 * std::numbers::pi / double(corona.Samples());
        // The cosine of the elevation shrinks the ring as the eye rises, which keeps the distance
        // at 2r. With r = 1, elevation 0 and 8 samples, n = 0 looks from (-2, 0, 0) and n = 2 from
        // (0, 0, -2).
        const double eye[3] = {-2 * r * std::cos(e) * std::cos(a), 2 * r * std::sin(e),
                               -2 * r * std::cos(e) * std::sin(a)};
        if (frameBuffer)
          glViewport(x, y, S, S);
        else
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glLoadIdentity();
        gluLookAt(eye[0], eye[1], eye[2], 0, 0, 0, 0, 1, 0);
        // GL transforms a light's position by the matrix current when it is set, so the lights are
        // placed again for each view, after gluLookAt and before the offset that is meant for the
        // subject alone.
        if (staticLighting && ctx.Scene) ctx.Scene->SetupLights(maxLights);
        glTranslatef(offset.x, offset.y, offset.z);
        if (imposter.OnRender)
          imposter.OnRender(ctx, imposter);
        else if (auto* object = dynamic_cast<TKRTBaseSceneObject*>(subject))
          object->RenderContent(ctx, true, true);
        // The subject's drawing may have changed any GL state without the cache's knowledge.
        cache.ResetCachedState();
        GLCheckError();
        if (!frameBuffer) {
          // Bound afresh for each sample, because drawing the subject may have left another
          // texture bound and the copy goes to the bound one.
          glBindTexture(GL_TEXTURE_2D, imposter.TextureName());
          glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x, y, x0, y0, S, S);
          cache.ForgetTextures();
        }
      }
    }
  } catch (...) {
    // Stacks, context and frame buffer are put back before the exception goes on, so the caller
    // can keep drawing.
    restore();
    throw;
  }
  restore();
}

}  // namespace engine
