/*
 * Turns lattice gradient noise into a grey bitmap and lets a user edit its settings. The
 * constructor draws random gradients once. GetBitmap32 then runs Fill when no bitmap is held, and
 * Fill sums Noise at four scales per pixel, with NoisePermutation picking the gradient at a
 * lattice corner. A held bitmap is returned as it is, so code that changes a setting has to call
 * Invalidate afterwards. The editor writes the fields directly and invalidates once at the end.
 */
#include "scene/shapes/proctextures.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <numbers>

#include "base/files/log.h"
#include "base/files/texthelpers.h"
#include "base/maths/scalar.h"
#include "base/maths/vectorgeometry.h"
#include "render/materials/graphicformats.h"

namespace engine {

const std::array<uint8_t, 256>& NoisePermutation() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> p{};
    constexpr uint8_t head[16] = {225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70, 213, 69, 158, 33, 252};
    bool used[256] = {};
    for (int i = 0; i < 16; ++i) p[size_t(i)] = head[i], used[head[i]] = true;
    // The rest: the unused values in a fixed scrambled order (multiplying
    // by an odd number permutes 0..255).
    int n = 16;
    // The cast to uint8_t wraps, so i = 0 gives 91 and i = 1 gives 258 - 256 = 2. The 16 head
    // values must stay distinct: they leave exactly 240 values for the other slots, and a repeated
    // one would push n past the end of p.
    for (int i = 0; i < 256; ++i) {
      const uint8_t v = uint8_t(i * 167 + 91);
      if (!used[v]) p[size_t(n++)] = v, used[v] = true;
    }
    return p;
  }();
  return table;
}

TKRTProcTextureNoise::TKRTProcTextureNoise(TPersistent* owner) : TKRTTextureImage(owner) {
  // Cosmetic randomness: a generator of its own, never the simulation's.
  std::mt19937 clock(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::mt19937 rng(uint32_t(clock() % 10000));
  InitGradients(rng);
}

TKRTProcTextureNoise::~TKRTProcTextureNoise() { ReleaseBitmap32(); }

void TKRTProcTextureNoise::InitGradients(std::mt19937& rng) {
  std::uniform_real_distribution<float> unit(0, 1);
  for (TVec3f& g : Gradients) {
    // A uniform z in -1..1 with a uniform angle spreads the directions evenly over the sphere. For
    // u = 0.25, z is 0.5 and the ring radius r is 0.866. The fmax keeps rounding from handing sqrt
    // a negative number.
    const float u = unit(rng);
    const double angle = 2 * std::numbers::pi * unit(rng);
    const double z = 1 - 2.0 * u, r = std::sqrt(std::fmax(0.0, 1 - z * z));
    g = {float(std::cos(angle) * r), float(std::sin(angle) * r), float(z)};
  }
}

void TKRTProcTextureNoise::SetWidth(int32_t value) {
  // Clamping comes before the comparison, so asking for 0 when the width is already 1 keeps the
  // bitmap.
  if (value < 1) value = 1;
  if (value == width_) return;
  width_ = value;
  Invalidate();
}

void TKRTProcTextureNoise::SetHeight(int32_t value) {
  if (value < 1) value = 1;
  if (value == height_) return;
  height_ = value;
  Invalidate();
}

void TKRTProcTextureNoise::SetMinCut(uint8_t value) {
  if (value == minCut_) return;
  minCut_ = value;
  Invalidate();
}

void TKRTProcTextureNoise::SetNoiseSharpness(float value) {
  // With a sharpness above 1 the power in Fill would exceed 1 and drive its result below zero.
  if (value > 1) value = 1;
  if (value == noiseSharpness_) return;
  noiseSharpness_ = value;
  Invalidate();
}

void TKRTProcTextureNoise::SetSeamless(bool value) {
  if (value == seamless_) return;
  seamless_ = value;
  Invalidate();
}

// The gradients are not copied, so the target takes the settings but keeps its own pattern. The
// base Assign runs only for a source of another class.
void TKRTProcTextureNoise::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTProcTextureNoise*>(source)) {
    width_ = other->width_;
    height_ = other->height_;
    minCut_ = other->minCut_;
    noiseSharpness_ = other->noiseSharpness_;
    Invalidate();
    return;
  }
  TKRTTextureImage::Assign(source);
}

float TKRTProcTextureNoise::Noise(float x, float y) const {
  const auto& p = NoisePermutation();
  const float c[3] = {x, y, Z};
  int32_t cell[3];
  float f[3], fade[3];
  for (int i = 0; i < 3; ++i) {
    // Flooring keeps f in 0..1 for negative coordinates too, which the seamless blend passes in:
    // -0.25 lies in cell -1 with f = 0.75.
    cell[i] = FloatFloor(c[i]);
    f[i] = c[i] - float(cell[i]);
    // The fade curve is flat at 0 and 1, so neighbouring cells join without a visible crease; f =
    // 0.25 fades to 0.15625.
    fade[i] = f[i] * f[i] * (3 - 2 * f[i]);
  }
  // Contribution of lattice corner (cell + d): its gradient dot the offset.
  auto corner = [&](int dx, int dy, int dz) {
    const int i = cell[0] + dx, j = cell[1] + dy, k = cell[2] + dz;
    // Masking with 255 repeats the lattice every 256 cells and maps cell -1 to 255, so no index
    // leaves the tables.
    const TVec3f& g = Gradients[p[size_t((i + p[size_t((j + p[size_t(k & 255)]) & 255)]) & 255)]];
    return g.x * (f[0] - float(dx)) + g.y * (f[1] - float(dy)) + g.z * (f[2] - float(dz));
  };
  auto lerp = [](float t, float a, float b) { return a + t * (b - a); };
  float layer[2];
  for (int dz = 0; dz < 2; ++dz) {
    const float y0 = lerp(fade[0], corner(0, 0, dz), corner(1, 0, dz));
    const float y1 = lerp(fade[0], corner(0, 1, dz), corner(1, 1, dz));
    layer[dz] = lerp(fade[1], y0, y1);
  }
  // While Z is 0 the z fade is 0 too, and only layer[0] counts.
  return lerp(fade[2], layer[0], layer[1]);
}

void TKRTProcTextureNoise::Fill(TKRTBitmap32& bitmap) const {
  // The seamless blend runs over the bitmap's own size (its width rounded up
  // to a multiple of 4), so the uploaded image is what tiles.
  const int32_t w = bitmap.Width(), h = bitmap.Height();
  const float fw = float(w), fh = float(h), area = fw * fh;
  // Blends four copies of the noise shifted by the bitmap size; their weights sum to area. At c =
  // 0 only the unshifted columns count, and at c = fw, one past the last column, only those
  // shifted by fw, which sample the same points. The right edge therefore runs on into the left,
  // and likewise for the rows.
  auto octave = [&](float c, float r, float s) {
    if (!seamless_) return Noise(c / s, r / s);
    return ((fw - c) * (fh - r) * Noise(c / s, r / s) + c * (fh - r) * Noise((c - fw) / s, r / s) +
            c * r * Noise((c - fw) / s, (r - fh) / s) + (fw - c) * r * Noise(c / s, (r - fh) / s)) /
           area;
  };
  for (int32_t r = 0; r < h; ++r) {
    uint8_t* px = bitmap.RowStart(r);
    for (int32_t col = 0; col < w; ++col, px += 4) {
      const float c = float(col), rf = float(r);
      // The divisor is the number of pixels per lattice cell, so the coarsest octave, 16, has the
      // largest weight.
      const float a = octave(c, rf, 8) / 2 + octave(c, rf, 16) + octave(c, rf, 4) / 4 + octave(c, rf, 2) / 8;
      // The mask wraps rather than clamps: a = 1.02 gives 258, which becomes 2.
      int32_t v = FloatRound((a + 1) * 255 / 2) & 255;
      // Values below the cut turn black and the rest rise towards 255. With cut 100 and sharpness
      // 0.99, v = 150 leaves 50, the power is 0.605 and the result 101. A cut of 0 skips the
      // curve, so sharpness then has no effect.
      if (minCut_ != 0) {
        v -= minCut_;
        v = v < 0 ? 0 : 255 - FloatRound(255 * float(std::pow(double(noiseSharpness_), v)));
      }
      px[0] = px[1] = px[2] = px[3] = uint8_t(v);
    }
  }
}

TKRTBitmap32* TKRTProcTextureNoise::GetBitmap32(GLenum) {
  if (!bitmap_) {
    auto bitmap = std::make_unique<TKRTBitmap32>();
    bitmap->SetWidth(width_);
    bitmap->SetHeight(height_);
    Fill(*bitmap);
    // Stored only after Fill, so an exception on the way leaves no half-made bitmap behind. The
    // image keeps ownership of the returned pointer.
    bitmap_ = std::move(bitmap);
  }
  return bitmap_.get();
}

// ---------------------------------------------------------------------------
// Editor

namespace {

constexpr const char* kCaption = "Procedural Noise";

std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The whole trimmed text must be a number: "12a", an empty text or an overflow gives the fallback.
// Trimming matters because from_chars does not skip the blanks around the "x" in "128 x 64".
int32_t IntOr(const std::string& text, int32_t fallback) {
  const std::string t = Trimmed(text);
  int32_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && end == t.data() + t.size() && !t.empty() ? v : fallback;
}

// InputBox-like: a cancelled (or unanswerable) prompt gives its default.
std::string Ask(const std::string& prompt, const std::string& defaultText) {
  std::string text = defaultText;
  if (!KRTInputQuery || !KRTInputQuery(kCaption, prompt, text)) return defaultText;
  return text;
}

}  // namespace

bool KRTProcTextureNoiseTIE(TKRTTextureImage* image) {
  auto* noise = dynamic_cast<TKRTProcTextureNoise*>(image);
  if (!noise) return false;
  const std::string size = Ask("Enter size", std::to_string(noise->width_) + " x " + std::to_string(noise->height_));
  const size_t x = size.find('x');
  // Checked before any field is written, so a rejected size leaves the image unchanged.
  if (x == std::string::npos) {
    if (KRTShowMessage)
      KRTShowMessage("Invalid size");
    else
      LogMessage("Invalid size");
    return false;
  }
  // A part that is not a number becomes 256, not the previous size: "64 x" gives 64 by 256.
  noise->width_ = IntOr(size.substr(0, x), 256);
  noise->height_ = IntOr(size.substr(x + 1), 256);
  // A size that is no usable bitmap size would fail the fill: keep it to 1
  // and up, as the setters do.
  if (noise->width_ < 1) noise->width_ = 1;
  if (noise->height_ < 1) noise->height_ = 1;
  noise->minCut_ = uint8_t(IntOr(Ask("Minimum Cut", std::to_string(noise->minCut_)), 0));
  noise->noiseSharpness_ = float(TextToFloatDef(Ask("Noise Sharpness", FloatToText(noise->noiseSharpness_)), 0.9L));
  // Any answer other than exactly "0" turns seamless on, an empty one included.
  noise->seamless_ = Ask("Generate Seamless Texture (0,1)", noise->seamless_ ? "1" : "0") != "0";
  noise->Invalidate();
  return true;
}

void RegisterProcTextures() {
  if (!FindTextureImageClass("TKRTProcTextureNoise"))
    RegisterTextureImageClass("TKRTProcTextureNoise", [](TPersistent* owner) -> std::unique_ptr<TKRTTextureImage> {
      return std::make_unique<TKRTProcTextureNoise>(owner);
    });
  if (!FindTextureImageEditor("TKRTProcTextureNoise"))
    RegisterTextureImageEditor("TKRTProcTextureNoise", KRTProcTextureNoiseTIE);
}

// The image class stays registered, so a later RegisterProcTextures adds back just the editor.
void UnRegisterProcTextures() { UnRegisterTextureImageEditor(KRTProcTextureNoiseTIE); }

}  // namespace engine
