/*
 * Makes particle sprites in software: soft round discs whose brightness is broken up by seeded
 * gradient noise, or a plain round glow. The image depends only on the manager's settings and
 * seed, so equal settings paint equal texels. Setters bring a value into range before storing it,
 * and the painting code relies on those ranges. PaintSpriteImage sizes the bitmap, then chooses
 * the glow, one disc, or four discs with a noise table reseeded between them. The same settings
 * can be copied from another manager or exchanged with a parser tree, where loading goes through
 * the setters again.
 */
#include "effects/particles/perlin.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/files/tree.h"
#include "base/maths/seededrandom.h"
#include "render/context/opengl.h"
#include "render/images/bitmap32.h"

namespace engine {

// ---------------------------------------------------------------------------
// TKRTPerlin3DNoise

void TKRTPerlin3DNoise::Reseed(int32_t seed) {
  // The order of the draws below is part of the result: taking z, the angle or the shuffle in
  // another order would change the picture a given seed makes.
  TCosmeticRandomScope scope{uint32_t(seed)};
  for (TVec3f& g : Gradients) {
    // A uniform height z and a uniform angle spread the gradients evenly over the unit sphere. The
    // max keeps rounding from handing sqrt a negative number when z is close to 1 or -1.
    const float z = 1 - 2 * float(CosmeticRandom());
    const float r = std::sqrt(std::max(0.0f, 1 - z * z));
    const float theta = float(CosmeticRandom()) * 2 * std::numbers::pi_v<float>;
    g = {r * std::sin(theta), r * std::cos(theta), z};
  }
  // Starts from the identity and only swaps, so each index 0 to 255 stays present exactly once and
  // can be used directly as a subscript in NoiseAt.
  for (int32_t i = 0; i < 256; ++i) Permutation[size_t(i)] = i;
  for (int32_t i = 0; i < 256; ++i) std::swap(Permutation[size_t(i)], Permutation[size_t(CosmeticRandomInt(256))]);
}

// Gradient noise on a unit grid: each of the four corners around the point contributes the dot
// product of its gradient with the offset to the point, and the four are blended. The result is 0
// at whole-number coordinates, where the offset is zero, and the pattern repeats every 256 cells.
float TKRTPerlin3DNoise::NoiseAt(float u, float v) const {
  // Floor, not truncation, keeps the fractions in 0 to 1 for negative input too: u = -0.25 gives
  // cell -1 and fraction 0.75, where truncation would give cell 0 and -0.25.
  const float fiu = std::floor(u), fiv = std::floor(v);
  const int32_t iu = int32_t(fiu), iv = int32_t(fiv);
  const float fu = u - fiu, fv = v - fiv;
  // This curve has zero slope at 0 and 1, so neighbouring cells join without visible creases.
  auto fade = [](float t) { return t * t * (3 - 2 * t); };
  const float su = fade(fu), sv = fade(fv);
  auto grad = [this](int32_t ix, int32_t iy, float dx, float dy) {
    // The row is hashed first, then the column on top of it, so a corner gets the same gradient
    // from each cell that shares it. Permutation[0] acts as a fixed third coordinate, which is why
    // the gradient's z is not used. The masks wrap negative indices as well.
    const int32_t inner = Permutation[size_t((iy + Permutation[0]) & 255)];
    const TVec3f& g = Gradients[size_t(Permutation[size_t((ix + inner) & 255)])];
    return g.x * dx + g.y * dy;
  };
  auto lerp = [](float p, float q, float t) { return p + (q - p) * t; };
  // Offsets are measured from each corner, hence the -1 for the right and lower ones: with fu =
  // 0.75 the left corner sees 0.75 and the right one -0.25.
  const float a = lerp(grad(iu, iv, fu, fv), grad(iu + 1, iv, fu - 1, fv), su);
  const float b = lerp(grad(iu, iv + 1, fu, fv - 1), grad(iu + 1, iv + 1, fu - 1, fv - 1), su);
  return lerp(a, b, sv);
}

// ---------------------------------------------------------------------------
// TKRTPerlinPFXManager

TKRTPerlinPFXManager::TKRTPerlinPFXManager(TComponent* owner) : TKRTBaseSpritePFXManager(owner) {
  SetColorMode(TSpriteColorMode::scmInner);
  // With four sprites each disc gets half the texture's edge, for example 32 texels when
  // texMapSize_ is 6.
  SetSpritesPerTexture(TSpritesPerTexture::sptFour);
}

// Clamping comes before the comparison, so an out-of-range value that lands on the current one
// raises no change notice: 12 for a TexMapSize already at 9 does nothing.
#define ENGINE_PERLIN_SETTER(NAME, TYPE, FIELD, CLAMP) \
  void TKRTPerlinPFXManager::Set##NAME(TYPE value) {   \
    value = CLAMP;                                     \
    if (value == FIELD) return;                        \
    FIELD = value;                                     \
    NotifyChange(this);                                \
  }
// TexMapSize is a power of two exponent, so 3 to 9 means edges of 8 to 512 texels. The lower bound
// of Gamma keeps its inverse at 10 or less, and NoiseAmplitude is a percentage.
ENGINE_PERLIN_SETTER(TexMapSize, int32_t, texMapSize_, std::clamp(value, 3, 9))
ENGINE_PERLIN_SETTER(Smoothness, float, smoothness_, std::clamp(value, 0.001f, 1000.0f))
ENGINE_PERLIN_SETTER(Brightness, float, brightness_, std::clamp(value, 0.001f, 1000.0f))
ENGINE_PERLIN_SETTER(Gamma, float, gamma_, std::clamp(value, 0.1f, 10.0f))
ENGINE_PERLIN_SETTER(NoiseSeed, int32_t, noiseSeed_, value)
ENGINE_PERLIN_SETTER(NoiseScale, int32_t, noiseScale_, value)
ENGINE_PERLIN_SETTER(NoiseAmplitude, int32_t, noiseAmplitude_, std::clamp(value, 0, 100))
ENGINE_PERLIN_SETTER(PointLightImage, bool, pointLightImage_, value)
#undef ENGINE_PERLIN_SETTER

void TKRTPerlinPFXManager::PaintDisc(TKRTBitmap32& bitmap, int32_t x0, int32_t y0, int32_t size,
                                     const TKRTPerlin3DNoise& noise) const {
  const int32_t half = size / 2;
  const float inv = 1.0f / float(half);
  // Dividing by the radius makes the noise independent of resolution: a disc spans noiseScale_ /
  // 10 cells at any size, so a scale of 100 gives 10 cells across.
  const float freq = float(noiseScale_) * 0.05f * inv;
  const float amp = float(noiseAmplitude_) * 0.01f;
  // Lowers the middle level by half the amplitude: at 50 percent, noise of 0 gives 0.75, and noise
  // from -0.5 to 0.5 gives 0.5 to 1.
  const float base = 1 - amp * 0.5f;
  const float invGamma = gamma_ < 0.1f ? 10 : 1 / gamma_;
  const bool adjust = gamma_ != 1 || brightness_ != 1;
  for (int32_t r = 0; r < size; ++r) {
    uint8_t* row = bitmap.RowStart(y0 + r) + size_t(x0) * 4;
    for (int32_t c = 0; c < size; ++c, row += 4) {
      // Distances are taken from texel centres, so the disc is symmetric: with a size of 8 the
      // columns run from -0.875 to 0.875.
      const float dx = (float(c) + 0.5f - float(half)) * inv, dy = (float(r) + 0.5f - float(half)) * inv;
      const float d2 = dx * dx + dy * dy;
      // Texels outside the circle must be written too, as fully transparent; skipping them would
      // leave whatever the bitmap held.
      if (d2 >= 1) {
        row[0] = row[1] = row[2] = row[3] = 0;
        continue;
      }
      float intensity = noise.NoiseAt(float(c) * freq, float(r) * freq) * amp + base;
      // Must precede the pow, which gives NaN for a negative base with a fractional exponent.
      if (intensity < 0) intensity = 0;
      if (adjust) intensity = std::clamp(std::pow(intensity, invGamma) * brightness_, 0.0f, 1.0f);
      // Opacity falls from the centre to the rim, and a higher smoothness draws it inwards:
      // halfway out, 1 gives 0.5 and 2 gives 0.25.
      const float alpha = std::pow(1 - std::sqrt(d2), smoothness_);
      const uint8_t l = uint8_t(std::min(int32_t(intensity * 255), 255));
      row[0] = row[1] = row[2] = l;
      row[3] = uint8_t(int32_t(alpha * 255));
    }
  }
}

// Computes one quarter and mirrors it into the other three. At size 8, texel (3, 3) has the value
// 210, which also goes to (3, 4), (4, 3) and (4, 4).
void TKRTPerlinPFXManager::PaintPointLight(TKRTBitmap32& bitmap) const {
  const int32_t size = 1 << texMapSize_, half = size / 2;
  const float inv = 1.0f / float(half);
  for (int32_t i = 0; i < half; ++i)
    for (int32_t t = 0; t < half; ++t) {
      const float dx = (float(t) + 0.5f - float(half)) * inv, dy = (float(i) + 0.5f - float(half)) * inv;
      const float d2 = dx * dx + dy * dy;
      const uint8_t value = d2 < 1 ? uint8_t(std::min(int32_t((1 - std::sqrt(d2)) * 256), 255)) : 0;
      for (auto [x, y] : {std::pair{t, i}, std::pair{t, size - 1 - i}, std::pair{size - 1 - t, i},
                          std::pair{size - 1 - t, size - 1 - i}}) {
        uint8_t* p = bitmap.RowStart(y) + size_t(x) * 4;
        p[0] = p[1] = p[2] = p[3] = value;
      }
    }
}

void TKRTPerlinPFXManager::PaintSpriteImage(TKRTBitmap32& bitmap, uint32_t& format) {
  const int32_t size = 1 << texMapSize_;
  bitmap.SetWidth(size);
  bitmap.SetHeight(size);
  // Both painters write three equal colour bytes, so luminance and alpha carry the whole image.
  format = GL_LUMINANCE_ALPHA;
  if (pointLightImage_) {
    PaintPointLight(bitmap);
    return;
  }
  TKRTPerlin3DNoise noise(noiseSeed_);
  if (SpritesPerTexture() == TSpritesPerTexture::sptFour) {
    // Each quadrant has its own seed, so the four discs differ. Seeds one apart still share three
    // discs: 5 uses 5 to 8, and 6 uses 6 to 9.
    const int32_t half = size / 2;
    PaintDisc(bitmap, 0, 0, half, noise);
    noise.Reseed(noiseSeed_ + 1);
    PaintDisc(bitmap, half, 0, half, noise);
    noise.Reseed(noiseSeed_ + 2);
    PaintDisc(bitmap, 0, half, half, noise);
    noise.Reseed(noiseSeed_ + 3);
    PaintDisc(bitmap, half, half, half, noise);
  } else {
    PaintDisc(bitmap, 0, 0, size, noise);
  }
}

// A source of another class is left entirely to the base. For a Perlin manager everything is
// copied here without calling the base, so a new setting has to be added to this list.
void TKRTPerlinPFXManager::Assign(const TPersistent* source) {
  const auto* o = dynamic_cast<const TKRTPerlinPFXManager*>(source);
  if (!o) {
    TKRTBaseSpritePFXManager::Assign(source);
    return;
  }
  SetTexMapSize(o->texMapSize_);
  SetNoiseSeed(o->noiseSeed_);
  SetNoiseScale(o->noiseScale_);
  SetNoiseAmplitude(o->noiseAmplitude_);
  SetSmoothness(o->smoothness_);
  SetBrightness(o->brightness_);
  SetGamma(o->gamma_);
  SetAspectRatio(o->AspectRatio());
  SetRotation(o->Rotation());
  SetShareSprites(o->ShareSprites());
  SetShareMaterialLibrary(o->ShareMaterialLibrary());
  SetShareLibMaterialName(o->ShareLibMaterialName());
  SetShareLibMaterial(o->ShareLibMaterial());
  SetSpritesPerTexture(o->SpritesPerTexture());
  SetColorMode(o->ColorMode());
  SetLifeColors(o->LifeColors());
  ColorInner = o->ColorInner;
  ColorOuter = o->ColorOuter;
  ParticleSize = o->ParticleSize;
  MixLSDiff0 = o->MixLSDiff0;
  MixLSDiff0Factor = o->MixLSDiff0Factor;
  Acceleration = o->Acceleration;
  Friction = o->Friction;
  BlendingMode = o->BlendingMode;
  SetRenderer(o->Renderer());
  // The copies travel through a stream, which does not hold Rotation or EffectScale, so they start
  // at 0 and 1. They do not pass through CreateParticle, so OnCreateParticle is not called for
  // them.
  CopyParticles(o->Particles());
  OnCreateParticle = o->OnCreateParticle;
  ManagerName = o->ManagerName;
  ZTest = o->ZTest;
  ZSort = o->ZSort;
  SetPointLightImage(o->pointLightImage_);
  NoFog = o->NoFog;
}

namespace {

// The enum type follows from current, which is also handed to EnumFromName as the fallback.
template <class E>
E ModeOf(const TKRTParserStruct& node, std::string_view key, E current) {
  return EnumFromName(node.ReadString(key, ""), current);
}

}  // namespace

// The current value is the default for each setting, so a partial node changes only what it names.
// A null node returns false and changes nothing.
bool TKRTPerlinPFXManager::LoadFromParserStruct(const TKRTParserStruct* node) {
  if (!node) return false;
  SetTexMapSize(node->ReadInteger("TexMapSize", texMapSize_));
  SetSmoothness(node->ReadSingle("Smoothness", smoothness_));
  SetBrightness(node->ReadSingle("Brightness", brightness_));
  SetGamma(node->ReadSingle("Gamma", gamma_));
  SetNoiseSeed(node->ReadInteger("NoiseSeed", noiseSeed_));
  SetNoiseScale(node->ReadInteger("NoiseScale", noiseScale_));
  SetNoiseAmplitude(node->ReadInteger("NoiseAmplitude", noiseAmplitude_));
  SetColorMode(ModeOf(*node, "ColorMode", ColorMode()));
  SetSpritesPerTexture(ModeOf(*node, "SpritesPerTexture", SpritesPerTexture()));
  ParticleSize = node->ReadSingle("ParticleSize", ParticleSize);
  node->ReadColor("ColorInner", ColorInner, ColorInner);
  node->ReadColor("ColorOuter", ColorOuter, ColorOuter);
  if (const TKRTParserStruct* stages = node->FindPath("LifeColors"))
    for (const TKRTParserStruct* child : stages->Children()) {
      // Stages are taken in child order, without reading their names. Keys a child lacks leave the
      // new stage's own values in place.
      TPFXLifeColor* stage = LifeColors().Add();
      if (child->HasPath("LifeTime")) stage->SetLifeTime(child->ReadSingle("LifeTime", stage->LifeTime()));
      if (child->HasPath("RotateAngle")) stage->SetRotateAngle(child->ReadSingle("RotateAngle", 0));
      if (child->HasPath("SizeScale")) stage->SetSizeScale(child->ReadSingle("SizeScale", 1));
      child->ReadColor("ColorInner", stage->ColorInner, stage->ColorInner);
      child->ReadColor("ColorOuter", stage->ColorOuter, stage->ColorOuter);
    }
  SetAspectRatio(node->ReadSingle("AspectRatio", AspectRatio()));
  SetRotation(node->ReadSingle("Rotation", Rotation()));
  Friction = node->ReadSingle("Friction", Friction);
  BlendingMode = ModeOf(*node, "BlendingMode", BlendingMode);
  node->ReadAffineVector("Acceleration", Acceleration, Acceleration);
  SetShareLibMaterialName(node->ReadString("ShareLibMaterialName", ShareLibMaterialName()));
  MixLSDiff0 = node->ReadBoolean("MixLSDiff0", MixLSDiff0);
  MixLSDiff0Factor = node->ReadSingle("MixLSDiff0Factor", MixLSDiff0Factor);
  ZTest = node->ReadBoolean("ZTest", ZTest);
  ZSort = node->ReadBoolean("ZSort", ZSort);
  SetPointLightImage(node->ReadBoolean("PointLightImage", pointLightImage_));
  NoFog = node->ReadBoolean("NoFog", NoFog);
  return true;
}

// Writes the same keys that LoadFromParserStruct reads, so the two must change together. Live
// particles, the renderer and the event handler are not written.
bool TKRTPerlinPFXManager::SaveToParserStruct(TKRTParserStruct* node) const {
  if (!node) return false;
  node->WriteInteger("TexMapSize", texMapSize_);
  node->WriteSingle("Smoothness", smoothness_);
  node->WriteSingle("Brightness", brightness_);
  node->WriteSingle("Gamma", gamma_);
  node->WriteInteger("NoiseSeed", noiseSeed_);
  node->WriteInteger("NoiseScale", noiseScale_);
  node->WriteInteger("NoiseAmplitude", noiseAmplitude_);
  node->WriteString("ColorMode", EnumToName(ColorMode()));
  node->WriteString("SpritesPerTexture", EnumToName(SpritesPerTexture()));
  node->WriteSingle("ParticleSize", ParticleSize);
  node->WriteColor("ColorInner", ColorInner);
  node->WriteColor("ColorOuter", ColorOuter);
  TKRTParserStruct* stages = node->ForcePath("LifeColors");
  // Saving again into the same node would otherwise add the stages to those of the earlier save.
  stages->Clear();
  for (int i = 0; i < LifeColors().Count(); ++i) {
    const TPFXLifeColor* stage = LifeColors().Stage(i);
    auto* child = new TKRTParserStruct(stages);
    child->Name = "[" + std::to_string(i) + "]";
    child->WriteSingle("LifeTime", stage->LifeTime());
    child->WriteSingle("RotateAngle", stage->RotateAngle());
    child->WriteSingle("SizeScale", stage->SizeScale());
    child->WriteColor("ColorInner", stage->ColorInner);
    child->WriteColor("ColorOuter", stage->ColorOuter);
  }
  node->WriteSingle("AspectRatio", AspectRatio());
  node->WriteSingle("Rotation", Rotation());
  node->WriteSingle("Friction", Friction);
  node->WriteString("BlendingMode", EnumToName(BlendingMode));
  node->WriteAffineVector("Acceleration", Acceleration);
  node->WriteString("ShareLibMaterialName", ShareLibMaterialName());
  node->WriteBoolean("MixLSDiff0", MixLSDiff0);
  node->WriteSingle("MixLSDiff0Factor", MixLSDiff0Factor);
  node->WriteBoolean("ZTest", ZTest);
  node->WriteBoolean("ZSort", ZSort);
  node->WriteBoolean("PointLightImage", pointLightImage_);
  node->WriteBoolean("NoFog", NoFog);
  return true;
}

}  // namespace engine
