// Lens flares: the glare of a bright light (the sun, the Moon) that the
// camera looks toward.
//
// TKRTLensFlare draws a procedural flare from colour gradients: a glow, a
// ring, streaks, rays and secondary discs along the flare axis.
// TKRTTextureLensFlare draws one from pictures: a glow, a second glow,
// rays, a ring, secondaries and six fixed images along the axis. Both work
// in two steps each frame:
//   PreRender (once per frame after the world, with the flare's absolute
//     matrix on the model-view): the flare's screen point, whether
//     something covers it (an occlusion query, the HP occlusion test, or
//     one depth value read back), and the near elements;
//   DrawGeometry (among its parent's children): the radius grows toward
//     full size while the light is seen and shrinks to nothing while it is
//     covered, and the far elements are drawn.
// Random layouts (secondaries, ray lengths) are drawn from the environment's
// generator restarted at the flare's Seed, so they are the same in every
// frame; the generator's state is put back afterwards.
//
// Sections:
//   TFlareElement, TFlareElements
//   TKRTFlareGradient
//   TKRTLensFlare           the procedural flare
//   TXFlareScale            the textured flare's 38 scales and offsets
//   TKRTTextureLensFlare    the textured flare
//   definition files        LoadLensFlareDefinition
//
// Lens-flare definition file (structured tree; keys in the first section,
// a missing key takes the value in brackets): "size" (50), "seed" (50),
// "squeeze" (1), "numstreaks" (4), "streakwidth" (1), "streakangle" (0),
// "numsecs" (4), "resolution" (640), "autoztest" (True),
// "flareisnotoccluded" (True), "flareelement" (a node of Boolean keys
// "feGlow", "feRing", "feStreaks", "feRays", "feSecondaries", each False
// when missing; no node: no elements), "dynamic" (True), "visible" (True),
// the gradients "glowgradient", "ringgradient", "streaksgradient",
// "raysgradient", "secondariesgradient" (nodes "fromcolor" and "tocolor"
// with "Red", "Green", "Blue", "Alpha", each 1 when missing; a missing
// gradient node leaves the gradient); for the textured flare
// "texturedsize" (50), "texturedseed" (50), "texturednumsecs" (4),
// "texturedautoztest" (True), "texturedvisible" (True), the texture nodes
// "imgglow", "imgglowsec", "imgrays", "imgsecondaries", "imgsec0" ..
// "imgsec5" (a missing node leaves the texture; picture names are files
// inside the data tree), the scales by their names ("GlowScaleX" ..
// "Sec5MulY", "OffsetX", "OffsetY"), "InterpolationTime" (300); last
// "lensflaretextured" (True): the textured flare shows and the procedural
// one hides, or the other way round. The ring picture has no key.
//
// Ownership: each flare owns its gradients or textures, its tables, its
// rays texture and its occlusion query; the render point is only pointed
// to (it tells the flare when it goes).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/classes/updateable.h"
#include "base/files/gametypes.h"
#include "base/maths/vectortypes.h"
#include "scene/tree/sceneobject.h"

namespace engine {

class TKRTColor;
class TKRTOcclusionQueryHandle;
class TKRTParserStruct;
class TKRTRenderPoint;

// A flare's occlusion test by query. The query's result is read only once
// the driver has it, so that no frame waits for the drawing of the one
// before; until then the last answer stands (a frame or two late), and
// before the first answer, or after the flare left the view, the flare
// counts as not occluded.
struct TFlareOcclusion {
  std::unique_ptr<TKRTOcclusionQueryHandle> Query;  // made on first use
  bool Pending = false;                             // a query ran whose result was not read yet
  bool LastAnswer = true;                           // the last result read
  // The flare left the view: the query's result, when it comes, is old.
  void Forget() {
    Pending = false;
    LastAnswer = true;
  }
};
class TKRTSceneBuffer;
class TKRTTexture;
class TKRTTextureHandle;

// ---------------------------------------------------------------------------
// TFlareElement, TFlareElements

enum class TFlareElement : uint8_t { feGlow, feRing, feStreaks, feRays, feSecondaries };
ENGINE_ENUM_NAMES(TFlareElement, 5, "feGlow", "feRing", "feStreaks", "feRays", "feSecondaries")
using TFlareElements = uint8_t;  // bit i = element i
constexpr TFlareElements FlareElementBit(TFlareElement e) { return TFlareElements(1u << unsigned(e)); }
inline constexpr TFlareElements AllFlareElements = 31;

// ---------------------------------------------------------------------------
// TKRTFlareGradient

// A colour gradient of a flare element: from the centre's colour to the
// rim's.
class TKRTFlareGradient : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TKRTFlareGradient)
  TKRTFlareGradient(TPersistent* owner, const TVector4f& from, const TVector4f& to);
  ~TKRTFlareGradient() override;

  TKRTColor& FromColor() const { return *from_; }
  TKRTColor& ToColor() const { return *to_; }
  // Copy the colour.
  void SetFromColor(const TKRTColor& color);
  void SetToColor(const TKRTColor& color);
  void Assign(const TPersistent* source) override;
  // Each colour the per-component blend of a's and b's by t.
  void Lerp(const TKRTFlareGradient& a, const TKRTFlareGradient& b, float t);
  // "fromcolor" and "tocolor", each component 1 when missing; false (and
  // nothing changed) for no node.
  bool LoadFromNode(const TKRTParserStruct* node);

 private:
  std::unique_ptr<TKRTColor> from_, to_;
};

// ---------------------------------------------------------------------------
// TKRTLensFlare

class TKRTLensFlare : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTLensFlare)
  // The bounds that numbers from files and records are kept in: the tables
  // hold Resolution (rays: 20 x Resolution) entries, and the counts drive
  // drawing loops.
  static constexpr int32_t MaxResolution = 4096;
  static constexpr int32_t MaxCount = 1024;

  // Drawn directly, never culled; the creation values (size 50, seed 1465,
  // 4 streaks, 8 secondaries, resolution 64, every element, dynamic).
  explicit TKRTLensFlare(TComponent* owner = nullptr);
  // Leaves its render point.
  ~TKRTLensFlare() override;

  // --- Settings (setters mark the structure changed)
  TKRTFlareGradient& GlowGradient() const { return *glow_; }
  TKRTFlareGradient& RingGradient() const { return *ring_; }
  TKRTFlareGradient& StreaksGradient() const { return *streaks_; }
  TKRTFlareGradient& RaysGradient() const { return *rays_; }
  TKRTFlareGradient& SecondariesGradient() const { return *secondaries_; }
  int32_t Size() const { return size_; }  // full radius in pixels
  void SetSize(int32_t value);
  int32_t Seed() const { return seed_; }  // of the random layout
  void SetSeed(int32_t value);
  float Squeeze() const { return squeeze_; }  // vertical scale
  void SetSqueeze(float value);
  int32_t NumStreaks() const { return numStreaks_; }
  void SetNumStreaks(int32_t value);  // kept in 0 .. MaxCount
  float StreakWidth() const { return streakWidth_; }
  void SetStreakWidth(float value);
  float StreakAngle() const { return streakAngle_; }  // degrees
  void SetStreakAngle(float value);
  int32_t NumSecs() const { return numSecs_; }  // secondary discs
  void SetNumSecs(int32_t value);               // kept in 0 .. MaxCount
  // Segments of glow and ring; rays use 20 times as many. Kept in
  // 0 .. MaxResolution; a change rebuilds the tables.
  int32_t Resolution() const { return resolution_; }
  void SetResolution(int32_t value);
  bool AutoZTest() const { return autoZTest_; }  // the occlusion test runs
  void SetAutoZTest(bool value);
  TFlareElements Elements() const { return elements_; }
  void SetElements(TFlareElements value);
  bool HasElement(TFlareElement e) const { return elements_ & FlareElementBit(e); }
  bool FlareIsNotOccluded = true;  // the last test's result
  bool Dynamic = true;             // grow and shrink rather than switch
  // The render point that lets the flare draw its rays into a texture
  // before the scene; not owned.
  TKRTRenderPoint* PreRenderPoint() const { return preRenderPoint_; }
  void SetPreRenderPoint(TKRTRenderPoint* point);

  // --- State
  float CurrentSize() const { return currentSize_; }  // the radius now
  bool InView() const { return inView_; }
  bool HasRaysTexture() const;
  int32_t RaysTextureSize() const { return raysTextureSize_; }

  // --- Frame steps
  // Base step, then the frame's delta time is kept.
  void ProgressFrame(const TKRTProgressTimes& times) override;
  // The radius step and the far elements (streaks, rays, ring).
  void DrawGeometry(TRenderContextInfo& ctx) override;
  // The occlusion test and the near elements (glow, secondaries).
  void PreRender(TRenderContextInfo& ctx);
  // The rays drawn once into a texture of the next power of two above
  // Size (doubled when Size x 1.5 exceeds it; never beyond the GL maximum
  // or the buffer's viewport); nothing when the texture exists. Pending GL
  // errors raise EOpenGLError.
  void PrepareRaysTexture(TKRTSceneBuffer& buffer);

  // --- Copies and blends
  // The settings: gradients, numbers, AutoZTest, Elements, Dynamic and
  // Visible.
  void Assign(const TPersistent* source) override;
  // From a toward b by t: integers to the nearest (halves to even),
  // Booleans flip past one half, Elements b's only when t > 0.5.
  void Blend(const TKRTLensFlare& a, const TKRTLensFlare& b, float t);

 private:
  void Changed() { MarkStructureChanged(); }
  void BuildTables();
  void DetachRenderPoint();
  void DrawRays(float radius, float x, float y);

  std::unique_ptr<TKRTFlareGradient> glow_, ring_, streaks_, rays_, secondaries_;
  int32_t size_ = 50, seed_ = 1465, numStreaks_ = 4, numSecs_ = 8, resolution_ = 64;
  float squeeze_ = 1, streakWidth_ = 2, streakAngle_ = 0;
  bool autoZTest_ = true;
  TFlareElements elements_ = AllFlareElements;
  TKRTRenderPoint* preRenderPoint_ = nullptr;  // not owned; tells us when it goes

  float currentSize_ = 0;
  bool inView_ = false;
  float deltaTime_ = 0;
  TVec3f screen_{0, 0, 0};  // the flare's point in pixels from the screen centre
  std::vector<float> cos_, sin_, raysCos_, raysSin_;
  std::unique_ptr<TKRTTextureHandle> raysTexture_;
  int32_t raysTextureSize_ = 0;
  TFlareOcclusion occlusion_;
};

// ---------------------------------------------------------------------------
// TXFlareScale

// The textured flare's block of 38 values, in the order they are blended
// and stored: half sizes of glow, second glow, rays and ring, the ring's
// place along the axis, the secondaries' sizes, the offset of the whole
// flare in pixels, then for each of the six fixed images two scales and
// two multipliers of its place along the axis.
enum TXFlareScale : uint8_t {
  fsGlowScaleX,
  fsGlowScaleY,
  fsGlowSecScaleX,
  fsGlowSecScaleY,
  fsRaysScaleX,
  fsRaysScaleY,
  fsRingScaleX,
  fsRingScaleY,
  fsRingMulX,
  fsRingMulY,
  fsSecondariesScaleX,
  fsSecondariesScaleY,
  fsOffsetX,
  fsOffsetY,
  fsSec0ScaleX,  // then Sec0ScaleY, Sec0MulX, Sec0MulY, Sec1ScaleX ...
  fsCount = fsSec0ScaleX + 24
};
// The file keys of the block, in its order.
extern const std::array<std::string_view, fsCount> FlareScaleKeys;
// The block's creation values.
extern const std::array<float, fsCount> FlareScaleDefaults;
// The four values of fixed image n (0 .. 5).
constexpr int FlareSecScaleX(int n) { return fsSec0ScaleX + 4 * n; }
constexpr int FlareSecScaleY(int n) { return fsSec0ScaleX + 4 * n + 1; }
constexpr int FlareSecMulX(int n) { return fsSec0ScaleX + 4 * n + 2; }
constexpr int FlareSecMulY(int n) { return fsSec0ScaleX + 4 * n + 3; }

// ---------------------------------------------------------------------------
// TKRTTextureLensFlare

class TKRTTextureLensFlare : public TKRTBaseSceneObject {
 public:
  ENGINE_SCENE_OBJECT(TKRTTextureLensFlare)
  static constexpr int32_t MaxCount = TKRTLensFlare::MaxCount;
  // The eleven pictures, in their stored order.
  enum TImage : uint8_t { imGlow, imGlowSec, imRays, imRing, imSecondaries, imSec0, imCount = imSec0 + 6 };

  // Drawn directly, never culled; size 50 (the radius too), a random seed
  // from 465 to 2464, 8 secondaries, the block's creation values,
  // interpolation over 200 ms. The pictures' file names count only inside
  // the game's data tree (others are missing files).
  explicit TKRTTextureLensFlare(TComponent* owner = nullptr);
  ~TKRTTextureLensFlare() override;

  // --- Settings
  int32_t Size() const { return size_; }
  // The radius jumps to the new size too.
  void SetSize(int32_t value);
  int32_t Seed() const { return seed_; }
  void SetSeed(int32_t value);
  int32_t NumSecs() const { return numSecs_; }
  void SetNumSecs(int32_t value);  // kept in 0 .. MaxCount
  bool AutoZTest() const { return autoZTest_; }
  void SetAutoZTest(bool value);
  TKRTTexture& Image(TImage which) const { return *images_[which]; }
  // Copies the texture.
  void SetImage(TImage which, const TKRTTexture& texture);
  std::array<float, fsCount> Scales;
  int32_t InterpTime = 200;  // milliseconds from nothing to full size; < 1 switches

  // --- State
  float CurrentSize() const { return currentSize_; }
  bool NotOccluded() const { return notOccluded_; }
  bool InView() const { return inView_; }

  // --- Frame steps (as the procedural flare's)
  void ProgressFrame(const TKRTProgressTimes& times) override;
  void DrawGeometry(TRenderContextInfo& ctx) override;
  void PreRender(TRenderContextInfo& ctx);
  // Every enabled texture with a picture gets its GL texture (a context
  // must be current).
  void PrecacheTextures();

  // --- Copies and blends
  // Numbers, AutoZTest, the eleven textures, the block and Visible.
  void Assign(const TPersistent* source) override;
  // From a toward b by t; with switchImages the textures are b's once t
  // rounds to 1, else a's; the block value by value.
  void Blend(const TKRTTextureLensFlare& a, const TKRTTextureLensFlare& b, bool switchImages, float t);

 private:
  // The picture is enabled and has an image.
  bool Drawable(TImage which) const;
  void DrawQuad(TRenderContextInfo& ctx, TImage which, float x, float y, float halfX, float halfY);

  int32_t size_ = 50, seed_ = 0, numSecs_ = 8;
  bool autoZTest_ = true;
  std::array<std::unique_ptr<TKRTTexture>, imCount> images_;
  float currentSize_ = 50;
  bool notOccluded_ = false, inView_ = false;
  double deltaTime_ = 0, newTime_ = 0;
  TVec3f screen_{0, 0, 0};
  TFlareOcclusion occlusion_;
};

// ---------------------------------------------------------------------------
// Definition files

// The keys of the header comment from a definition file's first section
// into the two flares. Returns the "lensflaretextured" value, already
// applied to both flares' visibility.
bool LoadLensFlareDefinition(const TKRTParserStruct& root, TKRTLensFlare& flare, TKRTTextureLensFlare& textured);
// The same from a file: false (nothing changed) when it does not exist or
// does not parse.
bool LoadLensFlareDefinitionFile(const std::string& name, TKRTLensFlare& flare, TKRTTextureLensFlare& textured,
                                 bool& lensFlareTextured);

}  // namespace engine
