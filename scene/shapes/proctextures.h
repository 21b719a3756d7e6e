// Procedural texture images: pixels computed rather than loaded.
//
// TKRTProcTextureNoise is a grey-scale gradient-noise pattern (four octaves of
// 3-D gradient noise in the plane z = Z), optionally turned into cloud-like
// cover by a cut and an exponential sharpness, optionally seamless so that it
// tiles. All four channels carry the value.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>

#include "base/maths/vectortypes.h"
#include "render/materials/textureimage.h"

namespace engine {

class TKRTProcTextureNoise : public TKRTTextureImage {
 public:
  ENGINE_CLASS(TKRTProcTextureNoise)
  // Draws the gradients from a generator seeded from the clock: every noise
  // image has a pattern of its own.
  explicit TKRTProcTextureNoise(TPersistent* owner);
  ~TKRTProcTextureNoise() override;

  int32_t GetWidth() const override { return width_; }
  int32_t GetHeight() const override { return height_; }
  // Values below 1 become 1.
  void SetWidth(int32_t value);
  void SetHeight(int32_t value);
  uint8_t MinCut() const { return minCut_; }
  void SetMinCut(uint8_t value);
  float NoiseSharpness() const { return noiseSharpness_; }
  // Values above 1 become 1.
  void SetNoiseSharpness(float value);
  bool Seamless() const { return seamless_; }
  void SetSeamless(bool value);

  // Width, Height, MinCut and NoiseSharpness from another noise image (not
  // Seamless), then Invalidate.
  void Assign(const TPersistent* source) override;
  void SaveToFile(const std::string&) override {}
  void LoadFromFile(const std::string&) override {}
  std::string FriendlyName() const override { return "Procedural Noise"; }
  std::string FriendlyDescription() const override { return "Procedural Noise (Animated)"; }
  // Made and filled on first use, Width x Height (the width rounded up to a
  // multiple of 4 as every bitmap is).
  TKRTBitmap32* GetBitmap32(GLenum target) override;
  void ReleaseBitmap32() override { bitmap_.reset(); }

  // 3-D gradient noise at (x, y, Z), in about -1..1.
  float Noise(float x, float y) const;

  // The third noise coordinate; nothing changes it.
  float Z = 0;
  // Unit gradient directions of the lattice.
  std::array<TVec3f, 256> Gradients{};

 private:
  friend bool KRTProcTextureNoiseTIE(TKRTTextureImage* image);
  void InitGradients(std::mt19937& rng);
  void Fill(TKRTBitmap32& bitmap) const;

  int32_t width_ = 128, height_ = 128;
  uint8_t minCut_ = 0;
  float noiseSharpness_ = 0.99f;
  bool seamless_ = false;
  std::unique_ptr<TKRTBitmap32> bitmap_;  // owned; made on first use
};

// The lattice permutation: each of 0..255 once.
const std::array<uint8_t, 256>& NoisePermutation();

// The editor: asks for size, cut, sharpness and seamlessness through
// KRTInputQuery (caption "Procedural Noise"); a cancelled prompt keeps its
// default. False for another image class or a size without "x".
bool KRTProcTextureNoiseTIE(TKRTTextureImage* image);

// Registers the image class "TKRTProcTextureNoise" and its editor (once);
// the unregistration removes the editor.
void RegisterProcTextures();
void UnRegisterProcTextures();

}  // namespace engine
