// The particle manager the game makes: sprites whose texture is painted at
// run time, soft circular blobs whose brightness follows 2-D gradient noise
// (or a plain radial blob, the point-light image), and its keys in the
// game's effect collection file.
#pragma once

#include <array>
#include <cstdint>

#include "effects/particles/sprites.h"

namespace engine {

class TKRTParserStruct;

// Gradient noise from a seed: a permutation of 0..255 and 256 unit
// gradients, drawn from the cosmetic generator under the seed, which is put
// back afterwards (the generator's sequence goes on as before).
class TKRTPerlin3DNoise {
 public:
  explicit TKRTPerlin3DNoise(int32_t seed) { Reseed(seed); }
  void Reseed(int32_t seed);
  // 2-D gradient noise at (u, v).
  float NoiseAt(float u, float v) const;

  std::array<int32_t, 256> Permutation{};
  std::array<TVec3f, 256> Gradients{};
};

class TKRTPerlinPFXManager : public TKRTBaseSpritePFXManager {
 public:
  ENGINE_CLASS(TKRTPerlinPFXManager)
  explicit TKRTPerlinPFXManager(TComponent* owner = nullptr);
  TXPFXType PFXType() const override { return TXPFXType::pfxPerlin; }

  // GL_LUMINANCE_ALPHA: four discs (one per quarter, seeds NoiseSeed to
  // NoiseSeed + 3) or one, or the point-light blob.
  void PaintSpriteImage(TKRTBitmap32& bitmap, uint32_t& format) override;

  int32_t TexMapSize() const { return texMapSize_; }
  void SetTexMapSize(int32_t value);  // within 3..9
  float Smoothness() const { return smoothness_; }
  void SetSmoothness(float value);  // within [0.001, 1000]
  float Brightness() const { return brightness_; }
  void SetBrightness(float value);  // within [0.001, 1000]
  float Gamma() const { return gamma_; }
  void SetGamma(float value);  // within [0.1, 10]
  int32_t NoiseSeed() const { return noiseSeed_; }
  void SetNoiseSeed(int32_t value);
  int32_t NoiseScale() const { return noiseScale_; }
  void SetNoiseScale(int32_t value);
  int32_t NoiseAmplitude() const { return noiseAmplitude_; }
  void SetNoiseAmplitude(int32_t value);  // within 0..100
  bool PointLightImage() const { return pointLightImage_; }
  void SetPointLightImage(bool value);

  // Settings, stages, particles and links of another Perlin manager (not
  // its cadencer).
  void Assign(const TPersistent* source) override;
  // The keys of a section of the effect collection file, through the
  // setters; a missing key or an unknown value name keeps the value;
  // "LifeColors" children append stages.
  bool LoadFromParserStruct(const TKRTParserStruct* node) override;
  bool SaveToParserStruct(TKRTParserStruct* node) const override;

 private:
  void PaintDisc(TKRTBitmap32& bitmap, int32_t x0, int32_t y0, int32_t size, const TKRTPerlin3DNoise& noise) const;
  void PaintPointLight(TKRTBitmap32& bitmap) const;

  int32_t texMapSize_ = 6;
  float smoothness_ = 1, brightness_ = 1, gamma_ = 1;
  int32_t noiseSeed_ = 0, noiseScale_ = 100, noiseAmplitude_ = 50;
  bool pointLightImage_ = false;
};

}  // namespace engine
