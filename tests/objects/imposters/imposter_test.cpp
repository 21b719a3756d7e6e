// Imposter builders without GL: texture sizes and the sample grid, the
// sample chosen for a view, the settings' limits, the register of
// imposters and the check of build-time lighting. Building and drawing are
// tested in gl/.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "objects/imposters/imposter.h"
#include "render/context/rendercontext.h"
#include "render/images/color.h"
#include "render/materials/materiallibrary.h"
#include "scene/tree/lights.h"
#include "scene/tree/scene.h"
#include "scene/tree/scenekinds.h"

namespace engine {
namespace {

// A builder whose coronas are (samples, elevation) pairs in that order.
std::unique_ptr<TKRTStaticImposterBuilder> MakeBuilder(int32_t sampleSize,
                                                       std::vector<std::pair<int32_t, float>> coronas) {
  // The steps matter: a new builder already holds one corona of 8 samples, so the list is cleared
  // first, or those samples would be added to every count. Pairs are then added in the order
  // given, which first sample indices depend on.
  auto builder = std::make_unique<TKRTStaticImposterBuilder>();
  builder->SetSampleSize(sampleSize);
  builder->Coronas().Clear();
  for (auto [samples, elevation] : coronas) builder->Coronas().AddCorona(samples, elevation);
  return builder;
}

// The cells needed are the samples of all coronas together, each cell sampleSize pixels square.
// For 64 with coronas of 8 and 4 samples that makes 12 cells; 128 x 256 holds only 8, so the
// answer is 256 x 256 with 16 cells, 12 of them used. A failure is reported as -1 for both sides.
TEST(ImposterBuilder, TextureSizeIsTheSmallestSquarestPowerOfTwoArea) {
  struct Case {
    int32_t sampleSize;
    std::vector<std::pair<int32_t, float>> coronas;
    int32_t width, height;
    // The text gains a percentage when cells stay empty, as with 3 of 4 cells at 75.0%; in the
    // full layouts here it shows the size alone.
    const char* info;
  } cases[] = {
      {64, {{8, 0}}, 128, 256, "128 x 256"},
      {64, {{8, 0}, {4, 30}}, 256, 256, "256 x 256 (75.0%)"},
      {16, {{8, 0}}, 32, 64, "32 x 64"},
      {32, {{3, 0}}, 64, 64, "64 x 64 (75.0%)"},
      // 256 cells of 1024 fill the largest texture; one more does not fit.
      {1024, {{256, 0}}, 16384, 16384, "16384 x 16384"},
      {1024, {{257, 0}}, -1, -1, "-1 x -1"},
      // Counts from a file that wrap to 0 in 32 bits.
      {8, {{2147483647, 0}, {2147483647, 10}, {2, 20}}, -1, -1, "-1 x -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    auto builder = MakeBuilder(c.sampleSize, c.coronas);
    const auto size = builder->ComputeTextureSize();
    EXPECT_EQ(size.Width, c.width);
    EXPECT_EQ(size.Height, c.height);
    EXPECT_EQ(builder->TextureSizeInfo(), c.info);
  }
  EXPECT_FLOAT_EQ(MakeBuilder(64, {{8, 0}, {4, 30}})->TextureFillRatio(), 0.75f);
}

TEST(ImposterBuilder, SettingsStayWithinTheirLimits) {
  TKRTStaticImposterBuilder builder;
  EXPECT_EQ(builder.SampleSize(), 16);
  // Sizes go up to the next power of two and are held within 8 to 1024. So 100 becomes 128, 3
  // becomes 8 although 4 would be the next power, and 1025 stays at 1024 instead of reaching 2048.
  for (auto [value, stored] :
       std::vector<std::pair<int32_t, int32_t>>{{100, 128}, {5000, 1024}, {3, 8}, {-7, 8}, {64, 64}, {1025, 1024}}) {
    builder.SetSampleSize(value);
    EXPECT_EQ(builder.SampleSize(), stored) << value;
  }
  // The bias is held within 0.1 to 10 and its inverse follows the stored value, not the one passed
  // in: 20 is stored as 10, giving 0.1. The lower limit also keeps a bias of 0 from becoming a
  // divisor.
  builder.SetSamplingRatioBias(20);
  EXPECT_FLOAT_EQ(builder.SamplingRatioBias(), 10);
  EXPECT_FLOAT_EQ(builder.InvSamplingRatioBias(), 0.1f);
  builder.SetSamplingRatioBias(0);
  EXPECT_FLOAT_EQ(builder.SamplingRatioBias(), 0.1f);

  ASSERT_EQ(builder.Coronas().Count(), 1);
  TKRTStaticImposterBuilderCorona& corona = *builder.Coronas().Items(0);
  EXPECT_EQ(corona.Samples(), 8);
  EXPECT_EQ(corona.Elevation(), 0);
  // Elevations are degrees, held within 89 either side of the horizon.
  for (auto [value, stored] : std::vector<std::pair<float, float>>{{95, 89}, {-95, -89}, {30, 30}, {89, 89}}) {
    corona.SetElevation(value);
    EXPECT_EQ(corona.Elevation(), stored) << value;
  }
  corona.SetSamples(0);
  EXPECT_EQ(corona.Samples(), 1);
  corona.SetSamples(4);
  corona.SetElevation(30);
  EXPECT_EQ(corona.GetDisplayName(), "30.0\u00b0 / 4 samples");

  builder.SetMinDistance(70);
  EXPECT_FLOAT_EQ(builder.MinDistance2(), 4900);
  // Frame buffers only where the driver has them (none without GL).
  builder.SetFBOEnable(false);
  builder.SetFBOEnable(true);
  EXPECT_FALSE(builder.FBOEnable());
}

TEST(ImposterBuilder, CoronasAreSortedByElevationAndMeetHalfway) {
  auto builder = MakeBuilder(16, {{4, 30}, {8, 0}, {2, 60}});
  TKRTStaticImposterBuilderCoronas& coronas = builder->Coronas();
  // Two separate preparations: this one fills the list sorted by elevation, the next numbers the
  // samples in collection order. Neither reorders the collection itself.
  coronas.BuildSortedBounds();
  coronas.ComputeFirstIndices();
  const auto& bounds = coronas.SortedBounds();
  ASSERT_EQ(bounds.size(), 3u);
  EXPECT_EQ(bounds[0].Corona->Elevation(), 0);
  EXPECT_EQ(bounds[1].Corona->Elevation(), 30);
  EXPECT_EQ(bounds[2].Corona->Elevation(), 60);
  // The outermost bounds are huge sentinels, so a view steeper than the highest or lower than the
  // lowest corona still falls into one.
  EXPECT_EQ(bounds[0].Lower, -1e30f);
  EXPECT_NEAR(bounds[0].Upper, 0.2679f, 1e-4);  // tan 15 degrees
  // Neighbours share one border value, which leaves no gap between them.
  EXPECT_EQ(bounds[1].Lower, bounds[0].Upper);
  EXPECT_NEAR(bounds[1].Upper, 1.0f, 1e-6);  // tan 45 degrees
  EXPECT_EQ(bounds[2].Upper, 1e30f);
  // First samples count in collection order.
  EXPECT_EQ(coronas.Items(0)->FirstSampleIndex(), 0);
  EXPECT_EQ(coronas.Items(1)->FirstSampleIndex(), 4);
  EXPECT_EQ(coronas.Items(2)->FirstSampleIndex(), 12);
  EXPECT_EQ(coronas.SampleCount(), 14);
  // A change of the coronas drops the sorted list (it points at them).
  coronas.Items(1)->SetSamples(9);
  // The change was made on a corona, not on the list, so it has to reach the collection that owns
  // the sorted bounds.
  EXPECT_TRUE(coronas.SortedBounds().empty());
}

// A static imposter with its grid prepared (no texture: the grid needs none).
struct Grid {
  explicit Grid(std::vector<std::pair<int32_t, float>> coronas) : builder(MakeBuilder(16, std::move(coronas))) {
    // The cast is unchecked; it relies on this builder making static imposters, which the request
    // test below confirms with a dynamic_cast.
    imposter = static_cast<TStaticImposter*>(builder->RequestImposter(&subject, nullptr));
    imposter->OnGetSize = [](TImposter&) { return 2.0f; };
    // A constructor cannot use the ASSERT macros, so a failed setup is recorded and the test runs
    // on.
    EXPECT_TRUE(builder->SetupSamples(*imposter));
  }
  // Declared before the builder, so it is destroyed after it and the imposter's subject outlives
  // the builder.
  TObject subject;
  std::unique_ptr<TKRTStaticImposterBuilder> builder;
  TStaticImposter* imposter = nullptr;
};

// With 8 samples each covers 45 degrees, counted from -x through -z, +x and +z. The angle is cut
// down to a whole sample, not rounded: {-1, 0, 0.02} lies at about 358.9 degrees, or 7.97 samples,
// and gives 7.
TEST(StaticImposter, TheViewPicksTheSampleOfItsDirection) {
  Grid one({{8, 0}});
  struct Case {
    const char* what;
    TVector4f toCamera;
    // Radians, taken off the view's angle: +z lies at 270 degrees, a quarter turn leaves 180, and
    // 180 / 45 is sample 4.
    float heading;
    int32_t sample;
  } cases[] = {
      {"along +z: three quarters round", {0, 0, 1, 0}, 0, 6},
      {"along +x", {5, 0, 0, 0}, 0, 4},
      {"along -z", {0, 0, -1, 0}, 0, 2},
      {"a little past -x", {-1, 0, -0.2f, 0}, 0, 0},
      {"between -x and -z", {-1, 0, -1, 0}, 0, 1},
      {"along +z, the object turned a quarter", {0, 0, 1, 0}, 3.14159265f / 2, 4},
      {"just short of a full turn: the last sample", {-1, 0, 0.02f, 0}, 0, 7},
      {"at the object's centre", {0, 0, 0, 0}, 0, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(one.imposter->SampleIndex(c.toCamera, c.heading), c.sample) << c.what;

  // Three coronas in the collection order 30, 0, 60 degrees: first samples
  // 0, 4 and 12.
  Grid three({{4, 30}, {8, 0}, {2, 60}});
  // With no horizontal part the angle counts as that of +z, 270 degrees. The 60 degree corona has
  // 2 samples of 180 degrees each, so 1.5 is cut to 1 and added to its first index, 12.
  EXPECT_EQ(three.imposter->SampleIndex({0, 5, 0, 0}), 12 + 1) << "straight above: the highest";
  EXPECT_EQ(three.imposter->SampleIndex({0, -5, 0, 0}), 4 + 6) << "straight below: the lowest";
  // Height over horizontal length is compared with the tangent bounds: 0.9 lies between 0.2679 and
  // 1, so the middle corona is taken. Its 4 samples span 90 degrees each, and 270 / 90 is 3.
  EXPECT_EQ(three.imposter->SampleIndex({0, 0.9f, 1, 0}), 0 + 3) << "elevation 42: the 30 degree corona";
  EXPECT_EQ(three.imposter->SampleIndex({0, 0.26f, 1, 0}), 4 + 6) << "elevation 14.6: the lowest";
  EXPECT_EQ(three.imposter->SampleIndex({0, 1.01f, 1, 0}), 12 + 1) << "elevation 45.3: the highest";
}

TEST(StaticImposter, SamplesThatCannotFitLeaveNoGridAndHalveTheSampleSize) {
  TObject subject;
  // The three counts add up to 2 to the power 32, which would be 0 in a 32-bit sum and look like a
  // grid that fits.
  auto builder = MakeBuilder(64, {{2147483647, 0}, {2147483647, 0}, {2, 0}});
  auto* imposter = static_cast<TStaticImposter*>(builder->RequestImposter(&subject, nullptr));
  EXPECT_FALSE(builder->SetupSamples(*imposter));
  // One failed setup halves the size once, 64 to 32.
  EXPECT_EQ(builder->SampleSize(), 32);
  EXPECT_EQ(builder->Columns(), 0);
  EXPECT_FALSE(imposter->HasTexture());
  // Without a grid the index is -1, which callers must check before using it as a cell.
  EXPECT_EQ(imposter->SampleIndex({0, 0, 1, 0}), -1);
}

TEST(ImposterBuilder, RequestsShareOneImposterPerSubjectAndMaterial) {
  TKRTStaticImposterBuilder builder;
  TObject a, b;
  TKRTMaterialLibrary library;
  TKRTLibMaterial* material = library.Materials().AddItem();
  EXPECT_EQ(builder.RequestImposter(nullptr, nullptr), nullptr);
  TImposter* first = builder.RequestImposter(&a, nullptr);
  EXPECT_NE(dynamic_cast<TStaticImposter*>(first), nullptr);
  EXPECT_EQ(builder.RequestImposter(&a, nullptr), first);
  // The repeated request counts as a second user of the same imposter.
  EXPECT_EQ(first->ReferenceCount, 2);
  TImposter* other = builder.RequestImposter(&a, material);
  EXPECT_NE(other, first);
  EXPECT_EQ(builder.FindImposter(&a, material), other);
  // Looking up an unknown subject registers nothing, as the count of 2 below shows.
  EXPECT_EQ(builder.FindImposter(&b, nullptr), nullptr);
  ASSERT_EQ(builder.ImposterCount(), 2);
  // Deletion removes the entry even though the reference count stands at 2.
  delete first;  // a user freeing its imposter takes it off the register
  ASSERT_EQ(builder.ImposterCount(), 1);
  EXPECT_EQ(builder.Imposter(0), other);
  builder.ClearImposters();
  EXPECT_EQ(builder.ImposterCount(), 0);

  // A subject that is a component takes its imposters with it.
  auto subject = std::make_unique<TComponent>();
  builder.RequestImposter(subject.get(), nullptr);
  builder.RequestImposter(subject.get(), material);
  builder.RequestImposter(&a, nullptr);
  subject.reset();
  ASSERT_EQ(builder.ImposterCount(), 1);
  EXPECT_EQ(builder.Imposter(0)->Subject, &a);

  // The render point and the pixel buffer are forgotten when they go.
  auto point = std::make_unique<TKRTRenderPoint>();
  auto viewer = std::make_unique<TKRTMemoryViewer>();
  builder.SetRenderPoint(point.get());
  builder.SetPixelBuffer(viewer.get());
  // Setting the render point registers one callback with it.
  EXPECT_EQ(point->CallbackCount(), 1);
  point.reset();
  viewer.reset();
  EXPECT_EQ(builder.RenderPoint(), nullptr);
  EXPECT_EQ(builder.PixelBuffer(), nullptr);
}

TEST(Imposter, StaticLightingAsksForABuildWhenTheLightChanges) {
  TKRTScene scene;
  auto* light = scene.ObjectRoot().CreateChild<TKRTLightSource>();
  light->SetPosition({100, 200, 300, 1});
  light->Diffuse().SetColor({1, 1, 1, 1});
  TRenderContextInfo ctx;
  // The light is reached only through the scene, so the context must carry it before the lighting
  // is captured.
  ctx.Scene = &scene;
  ctx.SceneAmbientColor = {0.2f, 0.2f, 0.2f, 1};

  TKRTStaticImposterBuilder builder;
  TObject subject;
  TImposter& imposter = *builder.RequestImposter(&subject, nullptr);
  // Takes the snapshot that all later checks compare with; the cases never renew it.
  imposter.CaptureLighting(ctx);
  EXPECT_TRUE(imposter.IsUpToDate(ctx, 4000, 0.2f));

  struct Case {
    const char* what;
    TVector4f position, diffuse, ambient;
    bool upToDate;
  } cases[] = {
      {"moved 3999", {100, 200, 4299, 1}, {1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, true},
      {"moved 4001", {100, 4201, 300, 1}, {1, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, false},
      {"diffuse by 0.15", {100, 200, 300, 1}, {0.85f, 1, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, true},
      {"diffuse by 0.3", {100, 200, 300, 1}, {1, 0.7f, 1, 1}, {0.2f, 0.2f, 0.2f, 1}, false},
      {"ambient by 0.25", {100, 200, 300, 1}, {1, 1, 1, 1}, {0.45f, 0.2f, 0.2f, 1}, false},
  };
  // Each case sets position, diffuse and ambient afresh, so its differences are measured from the
  // snapshot and not from the case before. The limits are 4000 units of movement and 0.2 of
  // colour: z from 300 to 4299 is 3999 and passes, y from 200 to 4201 is 4001 and does not.
  for (const Case& c : cases) {
    light->SetPosition(c.position);
    light->Diffuse().SetColor(c.diffuse);
    ctx.SceneAmbientColor = c.ambient;
    EXPECT_EQ(imposter.IsUpToDate(ctx, 4000, 0.2f), c.upToDate) << c.what;
    // Under local lighting the same changes do not matter. Static lighting is put back for the
    // next case.
    builder.SetLighting(TSIBLigthing::siblLocalLighting);
    EXPECT_TRUE(imposter.IsUpToDate(ctx, 4000, 0.2f)) << c.what << ", local lighting";
    builder.SetLighting(TSIBLigthing::siblStaticLighting);
  }
  // Without a light only the ambient colour counts.
  light->SetPosition({9000, 0, 0, 1});
  delete light;
  ctx.SceneAmbientColor = {0.2f, 0.2f, 0.2f, 1};
  // The light stood far beyond the 4000 limit when it was deleted, so this holds only if a missing
  // light is left out of the comparison.
  EXPECT_TRUE(imposter.IsUpToDate(ctx, 4000, 0.2f));
}

}  // namespace
}  // namespace engine
