// The shadow map's settings and the fitting of the light's box, without GL.
#include "terrain/shadows/shadowmap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/ground/coordinates.h"
#include "base/maths/vectorgeometry.h"
#include "render/images/color.h"
#include "terrain/shadows/lightfit_internal.h"
#include "terrain/space/viewfrustum.h"

using namespace engine;

namespace {

bool Finite(const TMat4f& m) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m.data()[i])) return false;
  return true;
}

// Where a world point lands in the light's clip space.
TVector4f LightClip(const TXLightFit& fit, const TVec3f& p) {
  TVector4f c = Vec4fTransform({p.x, p.y, p.z, 1}, Mat4fMultiply(fit.ModelView, fit.Projection));
  return {c.x / c.w, c.y / c.w, c.z / c.w, 1};
}

TXLightFitInput CameraAt(const TVec3f& eye, const TVec3f& target, float depth = 30) {
  TXLightFitInput in;
  in.CameraProjection = FrustumMatrix(-0.5, 0.5, -0.375, 0.375, 1, depth);
  in.CameraModelView = LookAtMatrix(eye, target, {0, 1, 0});
  in.CameraDirectionY = Vec3fNormalize(Vec3fSub(target, eye)).y;
  in.SpaceMinHeight = 0;
  in.SpaceMaxHeight = 2;
  return in;
}

}  // namespace

TEST(ShadowMapSettings, DefaultsAndTextureSizes) {
  TXShadowMap map;
  EXPECT_FALSE(map.GetShadowed());  // no context: the hardware check fails
  map.SetShadowed(true);
  EXPECT_FALSE(map.GetShadowed());
  EXPECT_EQ(map.DepthTextureWidth(), 1024);
  EXPECT_NEAR(map.BlendingDiffuse().Red(), 84 / 255.0f, 1e-6);
  EXPECT_EQ(map.LightUp().AsVector().y, 1);
  EXPECT_EQ(map.LightPosition().W(), 1);
  EXPECT_EQ(map.FrustumMaxWidth(), 10);
  EXPECT_EQ(map.LightDepth, 100);
  EXPECT_TRUE(map.ReallocateDepthTextureHandleNeeded);

  struct Case {
    int32_t asked, size;
  } resolutions[] = {{100, 128}, {1500, 1024}, {2048, 2048}, {-5, 128}, {4095, 2048}};
  for (const Case& c : resolutions) {
    map.ReallocateDepthTextureHandleNeeded = false;
    map.SetShadowMapResolution(c.asked);
    EXPECT_EQ(map.DepthTextureWidth(), c.size) << c.asked;
    EXPECT_EQ(map.DepthTextureHeight(), c.size) << c.asked;
    EXPECT_EQ(map.GetShadowMapResolution(), c.size);
    EXPECT_TRUE(map.ReallocateDepthTextureHandleNeeded);
  }

  map.SetShadowMapResolution(1024);
  map.ReallocateDepthTextureHandleNeeded = false;
  map.SetDepthTextureWidth(1000);
  EXPECT_EQ(map.DepthTextureWidth(), 1024);
  EXPECT_FALSE(map.ReallocateDepthTextureHandleNeeded);
  map.SetDepthTextureWidth(512);
  EXPECT_EQ(map.DepthTextureWidth(), 512);
  EXPECT_EQ(map.DepthTextureHeight(), 1024);
  EXPECT_TRUE(map.ReallocateDepthTextureHandleNeeded);
  map.SetDepthTextureSize(256, 0);
  EXPECT_EQ(map.DepthTextureWidth(), 512);
}

TEST(ShadowMapSettings, WorldRendererSlotsForgetFreedObjects) {
  TXShadowMap map;
  auto* terrain = map.CreateChild<TKRTBaseSceneObject>();
  auto* partition = map.CreateChild<TKRTBaseSceneObject>();
  map.SetTerrain(terrain);
  map.SetSpacePartition(partition);
  delete terrain;
  EXPECT_EQ(map.Terrain(), nullptr);
  EXPECT_EQ(map.SpacePartition(), partition);
}

TEST(LightFitting, TheBoxHoldsTheViewedGround) {
  // Sun from the upper right, camera looking down at 45 degrees.
  TXViewFrustum frustum;
  TXLightFitInput in = CameraAt({0, 8, 8}, {0, 0, 0});
  in.LightPosition = {6, 10, 3};
  TXLightFit fit;
  FitLightFrustum(frustum, in, fit);
  ASSERT_TRUE(Finite(fit.Projection) && Finite(fit.ModelView));
  // Ground the camera sees (its footprint at height 0) lands inside the
  // light's clip box, in front of its near plane.
  TQuadCorners ground;
  frustum.ZOffset = 0;
  frustum.GroundQuad(ground);
  ASSERT_FALSE(QuadIsEmpty(ground));
  for (const TVec3f& c : ground) {
    TVector4f p = LightClip(fit, c);
    EXPECT_LE(std::fabs(p.x), 1.02f);
    EXPECT_LE(std::fabs(p.y), 1.02f);
    EXPECT_LE(std::fabs(p.z), 1.0f);
  }
  EXPECT_FALSE(QuadIsEmpty(fit.Footprint));
}

TEST(LightFitting, SunStraightAboveALevelCameraStaysFinite) {
  // The light along the camera's up axis: the near ring's first edge
  // projects to a point, so the box turns along the next edge.
  TXViewFrustum frustum;
  TXLightFitInput in = CameraAt({0, 2, 10}, {0, 2, 0});
  in.LightPosition = {0, 50, 0};
  in.LightTarget = {0, 0, 0};
  TXLightFit fit;
  FitLightFrustum(frustum, in, fit);
  EXPECT_TRUE(Finite(fit.Projection));
  EXPECT_TRUE(Finite(fit.ModelView));
  // The up vector lies in the ground plane: it comes from the near ring,
  // not from a light up of (0, 1, 0).
  EXPECT_NEAR(fit.Up.y, 0, 1e-5);
  EXPECT_NEAR(Vec3fLength(fit.Up), 1, 1e-5);
  TVector4f p = LightClip(fit, {0, 0, 5});
  EXPECT_LE(std::fabs(p.x), 1.02f);
  EXPECT_LE(std::fabs(p.y), 1.02f);
}

TEST(LightFitting, TrapezoidWarpFillsTheSquare) {
  const TQuadCorners t = {TVec3f{-1, 0, -0.8f}, TVec3f{1, 0, -0.8f}, TVec3f{0.3f, 0, 0.6f}, TVec3f{-0.3f, 0, 0.6f}};
  TMat4f warp;
  ASSERT_TRUE(TrapezoidWarp(t, warp));
  const float want[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (size_t i = 0; i < 4; ++i) {
    TVector4f c = Vec4fTransform({t[i].x, t[i].z, 0.5f, 1}, warp);
    EXPECT_GE(c.w, 1 - 1e-5f);
    EXPECT_NEAR(c.x / c.w, want[i][0], 1e-4);
    EXPECT_NEAR(c.y / c.w, want[i][1], 1e-4);
    EXPECT_LE(std::fabs(c.z / c.w), 0.5f + 1e-6f);  // depth stays in range
  }
  // The short top edge is stretched: its middle moves less than the base's.
  TVector4f mid = Vec4fTransform({0, -0.1f, 0, 1}, warp);
  EXPECT_LT(mid.y / mid.w, 0);
  const TQuadCorners flat = {TVec3f{0, 0, 0}, TVec3f{1, 0, 0}, TVec3f{2, 0, 0}, TVec3f{3, 0, 0}};
  EXPECT_FALSE(TrapezoidWarp(flat, warp));
}
