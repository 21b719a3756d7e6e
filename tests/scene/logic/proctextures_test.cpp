/*
 * Checks the noise image twice over: directly, from its settings to its pixels, and through
 * registration, where it is created by class name and changed by its editor. The direct tests set
 * size and options first and then request the bitmap. As the gradients normally differ per run,
 * they test properties that hold for whichever gradients are drawn, or fix the gradients first.
 * The editor test works on shared state, the class registry and two global dialog hooks, and
 * clears up both at its end.
 */
#include "scene/shapes/proctextures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>

#include "base/maths/vectorgeometry.h"

#include "render/materials/graphicformats.h"

namespace engine {
namespace {

// Reads the first of a pixel's four bytes, which stands for the others because the channels are
// alike.
int Pixel(TKRTBitmap32& b, int r, int c) { return b.RowStart(r)[c * 4]; }

TEST(ProcTextureNoise, SettersClampAndPixelsFollowTheCut) {
  TKRTProcTextureNoise noise(nullptr);
  noise.SetWidth(0);
  EXPECT_EQ(noise.GetWidth(), 1);
  noise.SetWidth(16);
  noise.SetHeight(12);
  noise.SetNoiseSharpness(1.5f);
  EXPECT_EQ(noise.NoiseSharpness(), 1.0f);
  TKRTBitmap32* plain = noise.GetBitmap32(0);
  ASSERT_EQ(plain->Width(), 16);
  ASSERT_EQ(plain->Height(), 12);
  // One pixel that differs from the corner is enough to rule out a flat image.
  int distinct = 0, first = Pixel(*plain, 0, 0);
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 16; ++c) {
      const uint8_t* px = plain->RowStart(r) + c * 4;
      EXPECT_TRUE(px[0] == px[1] && px[1] == px[2] && px[2] == px[3]);  // grey, alpha alike
      distinct += px[0] != first;
    }
  EXPECT_GT(distinct, 0);
  // With sharpness 1 every value the cut keeps becomes 255 - 255.
  noise.SetMinCut(1);
  TKRTBitmap32* cut = noise.GetBitmap32(0);
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 16; ++c) ASSERT_EQ(Pixel(*cut, r, c), 0);
}

TEST(ProcTextureNoise, NoiseVanishesOnTheLattice) {
  TKRTProcTextureNoise noise(nullptr);
  // Gradient noise multiplies each gradient by the distance to its lattice point, so at whole
  // coordinates the result is exactly 0 for whichever gradients are in use. Negative coordinates
  // are covered too.
  for (int i = -3; i < 4; ++i) EXPECT_EQ(noise.Noise(float(i), float(2 * i)), 0.0f);
  EXPECT_NE(noise.Noise(0.3f, 0.6f), 0.0f);
}

TEST(ProcTextureNoise, SeamlessImageWrapsAround) {
  TKRTProcTextureNoise noise(nullptr);
  // Fixed gradients: the clock-seeded ones differ per run.
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> d(-1, 1);
  // The gradients must be replaced before the bitmap is requested. Braces evaluate the three draws
  // from left to right, which keeps their order fixed.
  for (TVec3f& g : noise.Gradients) g = Vec3fNormalize({d(rng), d(rng), d(rng) + 0.01f});
  noise.SetWidth(64);
  noise.SetHeight(48);
  noise.SetSeamless(true);
  TKRTBitmap32& b = *noise.GetBitmap32(0);
  // On average, the step across the wrap (last column to first, last row to
  // first) is like the steps inside the image.
  double inner = 0, wrap = 0;
  int innerN = 0, wrapN = 0;
  for (int r = 0; r < 48; ++r)
    for (int c = 0; c < 64; ++c) {
      // The modulo makes column 0 the right neighbour of column 63, and likewise row 0 the one
      // below row 47.
      const int right = std::abs(Pixel(b, r, (c + 1) % 64) - Pixel(b, r, c));
      const int down = std::abs(Pixel(b, (r + 1) % 48, c) - Pixel(b, r, c));
      (c == 63 ? wrap : inner) += right, ++(c == 63 ? wrapN : innerN);
      (r == 47 ? wrap : inner) += down, ++(r == 47 ? wrapN : innerN);
    }
  // The wrap average rests on 48 + 64 = 112 steps, the inner one on 63 * 48 + 47 * 64 = 6032.
  inner /= innerN, wrap /= wrapN;
  // A flat image would pass the next check with 0 <= 0, so real variation is required first.
  EXPECT_GT(inner, 0.5);
  EXPECT_LE(wrap, 2 * inner);
}

TEST(ProcTextureNoise, EditorAndRegistration) {
  RegisterProcTextures();
  TKRTTextureImageClass make = FindTextureImageClass("TKRTProcTextureNoise");
  ASSERT_TRUE(make);
  auto image = make(nullptr);
  ASSERT_EQ(FindTextureImageEditor("TKRTProcTextureNoise"), &KRTProcTextureNoiseTIE);
  auto* noise = dynamic_cast<TKRTProcTextureNoise*>(image.get());
  ASSERT_TRUE(noise);

  std::deque<std::string> answers;
  std::string shown;
  KRTInputQuery = [&](const std::string& caption, const std::string&, std::string& text) {
    EXPECT_EQ(caption, "Procedural Noise");
    // An exhausted queue acts as a cancelled dialog.
    if (answers.empty()) return false;
    text = answers.front();
    answers.pop_front();
    return true;
  };
  KRTShowMessage = [&](const std::string& text) { shown = text; };

  // The answers go in the order size, cut, sharpness, seamless. Blanks around the size and a
  // decimal comma are accepted.
  answers = {" 64 x 32 ", "10", "0,5", "1"};
  EXPECT_TRUE(KRTProcTextureNoiseTIE(noise));
  EXPECT_EQ(noise->GetWidth(), 64);
  EXPECT_EQ(noise->GetHeight(), 32);
  EXPECT_EQ(noise->MinCut(), 10);
  EXPECT_FLOAT_EQ(noise->NoiseSharpness(), 0.5f);
  EXPECT_TRUE(noise->Seamless());

  // Text that is not a number falls back to a default: 256 for each side, 0 for the cut and 0.9
  // for the sharpness.
  answers = {"abc x", "none", "none", "0"};
  EXPECT_TRUE(KRTProcTextureNoiseTIE(noise));
  EXPECT_EQ(noise->GetWidth(), 256);
  EXPECT_EQ(noise->GetHeight(), 256);
  EXPECT_EQ(noise->MinCut(), 0);
  EXPECT_FLOAT_EQ(noise->NoiseSharpness(), 0.9f);
  EXPECT_FALSE(noise->Seamless());

  // Without an "x" between the numbers the size is refused with a message, and the image keeps its
  // 256.
  answers = {"64 by 32"};
  EXPECT_FALSE(KRTProcTextureNoiseTIE(noise));
  EXPECT_EQ(shown, "Invalid size");
  EXPECT_EQ(noise->GetWidth(), 256);

  // The hooks capture locals of this test by reference, so they must not outlive it.
  KRTInputQuery = nullptr;
  KRTShowMessage = nullptr;
  UnRegisterProcTextures();
  EXPECT_EQ(FindTextureImageEditor("TKRTProcTextureNoise"), nullptr);
}

}  // namespace
}  // namespace engine
