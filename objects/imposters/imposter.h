// Imposters and the builders that fill them.
//
// An imposter stands in for a distant object: a texture into which the
// object was rendered, drawn as a quad that faces the camera. TImposter
// shows its whole texture from every direction; TStaticImposter holds a
// grid of samples, one per direction on rings of elevation (coronas), and
// shows the sample that matches the direction from which the camera sees
// the object.
//
// A builder owns the settings its imposters are drawn with and the
// imposters themselves; users obtain one with RequestImposter and hold it
// by reference count. TKRTStaticImposterBuilder renders the subject from
// every sample direction into one power-of-two texture: straight into each
// cell through a frame buffer, or centred in an off-screen viewer (or the
// current buffer) and copied into the cell.
//
// Quads are drawn one at a time (BeginRender, Render..., EndRender, or
// RenderSingle) or many at once from vertex arrays (BeginBatch,
// AddToBatch..., DrawBatch). An imposter without a texture draws nothing.
//
// Sections:
//   options, events
//   TImposter, TStaticImposter                                (imposter.cpp)
//   TKRTImposterBuilder                                       (imposterbuilder.cpp)
//   TKRTStaticImposterBuilderCorona(s), TKRTStaticImposterBuilder
//
// Ownership: a builder owns its imposters (each leaves the builder's list
// when freed), its back colour and its build offset; an imposter owns its
// texture, frame buffer and batch lists. Subjects, library materials, the
// render point and the pixel buffer are only pointed to.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/classes/classes.h"
#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "base/files/texthelpers.h"
#include "base/maths/vectortypes.h"
#include "render/context/gltypes.h"
#include "render/materials/texture.h"

namespace engine {

class TAffineVectorList;
class TImposter;
class TKRTBitmap32;
class TKRTColor;
class TKRTCoordinates;
class TKRTFBOHandle;
class TKRTImposterBuilder;
class TKRTLibMaterial;
class TKRTMemoryViewer;
class TKRTRenderPoint;
class TKRTStaticImposterBuilder;
class TKRTTextureHandle;
struct TRenderContextInfo;

// ---------------------------------------------------------------------------
// Options and events

enum TImposterOption : uint8_t { impoBlended, impoAlphaTest, impoPerspectiveCorrection, impoRotated };
ENGINE_ENUM_NAMES(TImposterOption, 4, "impoBlended", "impoAlphaTest", "impoPerspectiveCorrection", "impoRotated")
using TImposterOptions = uint8_t;  // bit i = option i
constexpr TImposterOptions ImposterOptionBit(TImposterOption o) { return TImposterOptions(1u << unsigned(o)); }

// Where the drawn position lies on the quad: its centre, top or bottom edge.
enum class TImposterReference : uint8_t { irCenter, irTop, irBottom };
ENGINE_ENUM_NAMES(TImposterReference, 3, "irCenter", "irTop", "irBottom")

// How samples are lit: not at all, by the scene's lights while building,
// or at draw time from the first light's place relative to the camera.
enum class TSIBLigthing : uint8_t { siblNoLighting, siblStaticLighting, siblLocalLighting };
ENGINE_ENUM_NAMES(TSIBLigthing, 3, "siblNoLighting", "siblStaticLighting", "siblLocalLighting")

// A picture to use instead of rendering the subject (nullptr: render it).
using TLoadingImposterEvent = std::function<std::unique_ptr<TKRTBitmap32>(
    TKRTImposterBuilder& builder, TObject* subject, TImposter& imposter, TKRTLibMaterial* material)>;
using TImposterLoadedEvent =
    std::function<void(TKRTImposterBuilder& builder, TObject* subject, TImposter& imposter, TKRTLibMaterial* material)>;

// ---------------------------------------------------------------------------
// TImposter

class TImposter : public TObject {
 public:
  ENGINE_CLASS(TImposter)
  // Joins builder's imposters; a frame buffer when the builder renders
  // through frame buffers and the driver has them.
  explicit TImposter(TKRTImposterBuilder* builder);
  // Leaves its builder's list (while the builder still lists it).
  ~TImposter() override;
  TImposter(const TImposter&) = delete;
  TImposter& operator=(const TImposter&) = delete;

  // --- Textures
  // Gives the texture a GL name (when it has none), bound to GL_TEXTURE_2D
  // with edge clamping, the builder's filters and the engine's anisotropy.
  void PrepareTexture();
  bool HasTexture() const;
  GLuint TextureName() const;
  // Frees the GL names of the texture and the frame buffer; the next
  // preparation of the builder fills the imposter again.
  void ReleaseHandles();

  // --- One quad at a time. position is the object's place, scale its
  // size factor, toCamera the camera's position minus position.
  void BeginRender(TRenderContextInfo& ctx);
  void Render(TRenderContextInfo& ctx, const TVector4f& position, float scale, const TVector4f& toCamera);
  void EndRender(TRenderContextInfo& ctx);
  void RenderSingle(TRenderContextInfo& ctx, const TVector4f& position, float scale, const TVector4f& toCamera);

  // --- Many quads, one draw call: quads 0..count-1 written, then drawn.
  void BeginBatch(TRenderContextInfo& ctx, int32_t count);
  void AddToBatch(const TVector4f& position, const TVector4f& toCamera, int32_t index, float scale);
  // Position, scale and (static imposters) heading from the object's
  // matrix; toCamera from the context's camera.
  void AddToBatchByMatrix(TRenderContextInfo& ctx, const TMat4f& objectMatrix, int32_t index);
  void DrawBatch(TRenderContextInfo& ctx, int32_t count);
  // Four entries per quad, made by the first batch (nullptr before).
  const TAffineVectorList* BatchVertices() const { return batchVertices_.get(); }
  const TAffineVectorList* BatchTexCoords() const { return batchTexCoords_.get(); }

  // --- Lighting
  // Whether the texture still shows the scene's lighting: a light moved by
  // more than maxLightMove, or a colour changed by more than
  // maxColourChange, since the build asks for a new build (only with
  // static lighting).
  bool IsUpToDate(const TRenderContextInfo& ctx, float maxLightMove, float maxColourChange) const;
  // Stores the scene's ambient colour and the first light as the build's.
  void CaptureLighting(const TRenderContextInfo& ctx);

  TKRTImposterBuilder* Builder() const { return builder_; }

  // --- Plain state
  int32_t ReferenceCount = 0;              // users that requested the imposter
  TObject* Subject = nullptr;              // what the imposter shows; not owned
  TKRTLibMaterial* LibMaterial = nullptr;  // the subject's material; not owned
  float Aspect = 1;                        // width to height of the quad
  bool ModulateColor = false;              // texture times white, else it replaces the colour
  // The subject's size, used instead of its bounding radius.
  std::function<float(TImposter& imposter)> OnGetSize;
  // Draws the subject into the imposter, instead of the subject's own drawing.
  std::function<void(TRenderContextInfo& ctx, TImposter& imposter)> OnRender;
  // The lighting at build time.
  TVector4f BuildAmbient{}, BuildLightPosition{}, BuildLightDirection{}, BuildLightDiffuse{}, BuildLightSpecular{};
  TVector4f BuildOffset{0, 0, 0, 1};  // the builder's, subtracted from the corners
  float Size = 0;                     // half the quad's edge in object units
  TVec3f QuadNormal{0, 0, 1};         // with local lighting

 protected:
  // The texture rectangle (uMin, vMin, uMax, vMax) of the view along
  // toCamera, the object turned by heading radians; false: no quad.
  virtual bool TextureRect(const TVector4f& toCamera, float heading, TVector4f& rect) const;

 private:
  friend class TKRTImposterBuilder;
  friend class TKRTStaticImposterBuilder;
  void ComputeCorners();
  void BeginDrawing(TRenderContextInfo& ctx);
  void EndDrawing(TRenderContextInfo& ctx);
  void PrepareLighting(TRenderContextInfo& ctx);
  void EndLighting(TRenderContextInfo& ctx);
  void WriteQuad(const TVector4f& position, float scale, const TVector4f& rect, int32_t index);
  bool LocalLighting() const;

  TKRTImposterBuilder* builder_;                // nullptr once the builder is gone
  std::unique_ptr<TKRTTextureHandle> texture_;  // owned
  std::unique_ptr<TKRTFBOHandle> frameBuffer_;  // owned; only with frame buffers
  std::unique_ptr<TAffineVectorList> batchVertices_, batchTexCoords_, batchNormals_;  // owned
  bool texturePrepared_ = false;  // mipmaps made at the first draw after a build
  bool drawing_ = false;          // between a Begin and its End, with a texture to show
  bool lightApplied_ = false;     // PrepareLighting used a light (EndLighting undoes what it did)
  bool materialApplied_ = false;
  TVector4f right_{}, up_{};
  TVector4f corners_[4]{};  // top right, top left, bottom left, bottom right
};

// One sample of the builder's grid for each direction.
class TStaticImposter : public TImposter {
 public:
  ENGINE_CLASS(TStaticImposter)
  explicit TStaticImposter(TKRTStaticImposterBuilder* builder);

  // The sample seen along toCamera (camera minus object) with the object
  // turned by heading radians: its index in the grid, -1 when the grid
  // has no cells.
  int32_t SampleIndex(const TVector4f& toCamera, float heading = 0) const;

 protected:
  bool TextureRect(const TVector4f& toCamera, float heading, TVector4f& rect) const override;
};

// ---------------------------------------------------------------------------
// TKRTImposterBuilder

class TKRTImposterBuilder : public TKRTUpdateAbleComponent {
 public:
  ENGINE_CLASS(TKRTImposterBuilder)
  explicit TKRTImposterBuilder(TComponent* owner = nullptr);
  // Unregisters from the render point; frees every imposter.
  ~TKRTImposterBuilder() override;

  // --- Settings
  TKRTRenderPoint* RenderPoint() const { return renderPoint_; }
  // Registers with the point, which then prepares the imposters while it
  // is drawn.
  void SetRenderPoint(TKRTRenderPoint* point);
  TKRTColor& BackColor() const { return *backColor_; }
  void SetBackColor(const TKRTColor& color);
  // Translation of the subject while sampling (a point).
  TKRTCoordinates& BuildOffset() const { return *buildOffset_; }
  void SetBuildOffset(const TKRTCoordinates& offset);
  TImposterReference ImposterReference() const { return imposterReference_; }
  void SetImposterReference(TImposterReference value);  // NotifyChange on a change
  TSIBLigthing Lighting() const { return lighting_; }
  void SetLighting(TSIBLigthing value);  // NotifyChange on a change
  TKRTMemoryViewer* PixelBuffer() const { return pixelBuffer_; }
  void SetPixelBuffer(TKRTMemoryViewer* viewer);
  bool FBOEnable() const { return fboEnable_; }
  // On only where the driver has frame buffers; every imposter is filled again.
  void SetFBOEnable(bool value);
  float MinDistance() const { return minDistance_; }
  float MinDistance2() const { return minDistance2_; }
  void SetMinDistance(float value);
  bool HasOption(TImposterOption o) const { return (ImposterOptions >> o) & 1; }

  TImposterOptions ImposterOptions = ImposterOptionBit(impoAlphaTest);
  float AlphaTreshold = 0.5f;
  TGLMagFilter MagFilter = maNearest;
  TGLMinFilter MinFilter = miNearest;
  TKRTTextureCompression Compression = tcDefault;
  TLoadingImposterEvent OnLoadingImposter;
  TImposterLoadedEvent OnImposterLoaded;

  // --- Imposters (the register)
  int32_t ImposterCount() const { return int32_t(imposters_.size()); }
  TImposter* Imposter(int32_t index) const { return imposters_.at(size_t(index)); }
  // The imposter of (subject, material), made when missing; one more user.
  // nullptr for a nullptr subject.
  TImposter* RequestImposter(TObject* subject, TKRTLibMaterial* material);
  TImposter* FindImposter(TObject* subject, TKRTLibMaterial* material) const;
  // Frees every imposter.
  void ClearImposters();

  // --- Building
  // Drops the GL names of every imposter (each is built again), then
  // passes the change on.
  void NotifyChange(TObject* sender) override;
  // A new imposter of the builder's kind, listed here.
  virtual TImposter* CreateImposter();
  // Fills every imposter that has a subject and no texture: from the
  // OnLoadingImposter picture when there is one, else by rendering.
  virtual void PrepareImposters(TRenderContextInfo& ctx);
  virtual void RenderImposter(TRenderContextInfo& ctx, TObject* subject, TImposter& imposter,
                              TKRTLibMaterial* material) = 0;
  // The picture as the imposter's texture.
  virtual void LoadImposterFromBitmap(TImposter& imposter, TKRTBitmap32& bitmap);
  // A removed render point or pixel buffer is forgotten; the imposters
  // of a removed subject are freed.
  void Notification(TComponent* component, TOperation operation) override;

  // The internal format of imposter textures.
  GLint TextureInternalFormat() const;
  // Storage for a width x height texture (bound), with the imposter's frame
  // buffer attached when it has one.
  void AllocateTexture(int32_t width, int32_t height, TImposter& imposter);

 protected:
  friend class TImposter;
  std::vector<TImposter*> imposters_;  // owned: an imposter leaves the list when freed

 private:
  void DetachRenderPoint();
  TKRTRenderPoint* renderPoint_ = nullptr;        // not owned
  TKRTMemoryViewer* pixelBuffer_ = nullptr;       // not owned
  std::unique_ptr<TKRTColor> backColor_;          // owned
  std::unique_ptr<TKRTCoordinates> buildOffset_;  // owned
  TImposterReference imposterReference_ = TImposterReference::irCenter;
  TSIBLigthing lighting_ = TSIBLigthing::siblStaticLighting;
  bool fboEnable_ = true;
  float minDistance_ = 0, minDistance2_ = 0;
};

// ---------------------------------------------------------------------------
// Coronas

class TKRTStaticImposterBuilderCorona : public TCollectionItem {
 public:
  ENGINE_CLASS(TKRTStaticImposterBuilderCorona)
  explicit TKRTStaticImposterBuilderCorona(TCollection* collection) : TCollectionItem(collection) {}

  int32_t Samples() const { return samples_; }
  // Below 1 becomes 1.
  void SetSamples(int32_t value);
  // Degrees above the horizon, kept within -89..89.
  float Elevation() const { return elevation_; }
  void SetElevation(float value);
  // The samples of the coronas before this one (collection order).
  int64_t FirstSampleIndex() const { return firstSampleIndex_; }
  void Assign(const TPersistent* source) override;
  std::string GetDisplayName() const override;

 private:
  friend class TKRTStaticImposterBuilderCoronas;
  int32_t samples_ = 8;
  float elevation_ = 0;
  int64_t firstSampleIndex_ = 0;
};

class TKRTStaticImposterBuilderCoronas : public TOwnedCollection {
 public:
  ENGINE_CLASS(TKRTStaticImposterBuilderCoronas)
  explicit TKRTStaticImposterBuilderCoronas(TPersistent* owner);

  TKRTStaticImposterBuilderCorona* Add();
  TKRTStaticImposterBuilderCorona* AddCorona(int32_t samples, float elevation);
  TKRTStaticImposterBuilderCorona* Items(int index) const;
  // The samples of all coronas, summed in 64 bits.
  int64_t SampleCount() const;
  void ComputeFirstIndices();

  // The coronas by elevation, each with the range of elevation tangents
  // it takes: the first from -1e30, the last up to +1e30, neighbours meet
  // at the tangent of their mean elevation.
  struct TBound {
    float Lower, Upper;
    TKRTStaticImposterBuilderCorona* Corona;
  };
  void BuildSortedBounds();
  const std::vector<TBound>& SortedBounds() const { return sortedBounds_; }

  // The owner's NotifyChange, unless an update is open.
  void NotifyOwner();

 protected:
  void Update(TCollectionItem* item) override;

 private:
  std::vector<TBound> sortedBounds_;
};

// ---------------------------------------------------------------------------
// TKRTStaticImposterBuilder

class TKRTStaticImposterBuilder : public TKRTImposterBuilder {
 public:
  ENGINE_CLASS(TKRTStaticImposterBuilder)
  // One corona of 8 samples at elevation 0; SampleSize 16.
  explicit TKRTStaticImposterBuilder(TComponent* owner = nullptr);
  ~TKRTStaticImposterBuilder() override;

  TKRTStaticImposterBuilderCoronas& Coronas() const { return *coronas_; }
  void SetCoronas(const TKRTStaticImposterBuilderCoronas& coronas);
  int32_t SampleSize() const { return sampleSize_; }
  // The next power of two, kept within 8..1024.
  void SetSampleSize(int32_t value);
  float SamplingRatioBias() const { return samplingRatioBias_; }
  float InvSamplingRatioBias() const { return invSamplingRatioBias_; }
  void SetSamplingRatioBias(float value);  // kept within 0.1..10
  float SamplesAlphaScale() const { return samplesAlphaScale_; }
  void SetSamplesAlphaScale(float value);

  // --- The texture and its grid
  struct TTextureSize {
    int32_t Width, Height;
  };
  // The smallest power-of-two texture that holds every sample (the squarer
  // one of equal areas); (-1, -1) when they do not fit the largest texture.
  TTextureSize ComputeTextureSize() const;
  // "W x H", with the share the samples fill when it is not all of it.
  std::string TextureSizeInfo() const;
  float TextureFillRatio() const;
  TTextureSize TextureSize() const { return textureSize_; }
  int32_t Columns() const { return columns_; }
  int32_t Rows() const { return rows_; }
  float SampleWidth() const { return sampleWidth_; }
  float SampleHeight() const { return sampleHeight_; }
  // The grid of the current texture size, the imposter's size and offset.
  void PrepareSampleGrid(TImposter& imposter);
  // Computes and keeps the texture size, then the grid. Samples that do
  // not fit halve SampleSize for the next try and leave the imposter
  // without a texture (false).
  bool SetupSamples(TImposter& imposter);

  // --- Slots
  TImposter* CreateImposter() override;
  void RenderImposter(TRenderContextInfo& ctx, TObject* subject, TImposter& imposter,
                      TKRTLibMaterial* material) override;
  void LoadImposterFromBitmap(TImposter& imposter, TKRTBitmap32& bitmap) override;
  // Renders every sample of the subject into the imposter's texture.
  void Build(TRenderContextInfo& ctx, TObject* subject, TImposter& imposter, TKRTLibMaterial* material);

 private:
  float SampleRadius(TImposter& imposter) const;
  std::unique_ptr<TKRTStaticImposterBuilderCoronas> coronas_;  // owned
  int32_t sampleSize_ = 16;
  TTextureSize textureSize_{0, 0};
  int32_t columns_ = 0, rows_ = 0;
  float sampleWidth_ = 0, sampleHeight_ = 0;
  float samplingRatioBias_ = 1, invSamplingRatioBias_ = 1;
  float samplesAlphaScale_ = 1;
};

}  // namespace engine
