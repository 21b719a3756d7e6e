// Colours: an RGBA colour of four floats owned by an object that hears of
// every change, the engine's named colour constants, and the conversion of
// a Windows colour value into four floats.
#pragma once

#include <cstdint>
#include <string>

#include "base/classes/classes.h"
#include "base/classes/updateable.h"
#include "base/maths/vectortypes.h"

namespace engine {

// Owners whose drawing is cached (a scene object's display list) implement
// this; a colour calls it before it passes a change on, so the cache is
// rebuilt.
class IKRTStructureChange {
 public:
  virtual ~IKRTStructureChange() = default;
  virtual void MarkStructureChanged() = 0;
};

class TKRTColor : public TKRTUpdateAbleObject {
 public:
  ENGINE_CLASS(TKRTColor)
  // Black (0, 0, 0, 1).
  explicit TKRTColor(TPersistent* owner);
  TKRTColor(TPersistent* owner, const TVector4f& color, TNotifyEvent onChange = nullptr);

  const TVector4f& Color() const { return color_; }
  float Red() const { return color_.x; }
  float Green() const { return color_.y; }
  float Blue() const { return color_.z; }
  float Alpha() const { return color_.w; }
  // Store and notify, whether or not the value differs.
  void SetColor(const TVector4f& color);
  void SetRGBA(float red, float green, float blue, float alpha);
  // Store without notification (owners building their defaults).
  void SetInitialColor(const TVector4f& color) { color_ = color; }
  // Component 0..3 (Red, Green, Blue, Alpha): stores and notifies only when
  // the value differs.
  void SetComponent(int index, float value);
  void SetRed(float v) { SetComponent(0, v); }
  void SetGreen(float v) { SetComponent(1, v); }
  void SetBlue(float v) { SetComponent(2, v); }
  void SetAlpha(float v) { SetComponent(3, v); }
  // The four floats, as glColor4fv and glMaterialfv take them.
  const float* GetColorPointer() const { return &color_.x; }
  // "(%g; %g; %g; %g)".
  std::string AsString() const;

  // From another colour: copies and notifies; anything else raises
  // EConvertError.
  void Assign(const TPersistent* source) override;
  // The stream form of the colour inside an owner's own data: an int32 0,
  // then the 16 bytes of the colour. Reading does not notify.
  void WriteData(TStream& stream) const;
  void ReadData(TStream& stream);
  // Only with an owner: a structure-caching owner is told first, then the
  // change climbs the owner chain.
  void NotifyChange(TObject* sender) override;

 private:
  TVector4f color_;
};

inline constexpr TVector4f ColorTransparentBlack{0, 0, 0, 0};
inline constexpr TVector4f ColorBlack{0, 0, 0, 1};
inline constexpr TVector4f ColorGray20{0.2f, 0.2f, 0.2f, 1};
inline constexpr TVector4f ColorGray30{0.3f, 0.3f, 0.3f, 1};
inline constexpr TVector4f ColorGray80{0.8f, 0.8f, 0.8f, 1};
inline constexpr TVector4f ColorWhite{1, 1, 1, 1};
inline constexpr TVector4f ColorDimGray{84 / 255.0f, 84 / 255.0f, 84 / 255.0f, 1};
inline constexpr TVector4f ColorPurple{107 / 255.0f, 35 / 255.0f, 142 / 255.0f, 1};
inline constexpr TVector4f ColorOrange{1, 0.5f, 0, 1};
inline constexpr TVector4f ColorDarkGreen{0, 0.5f, 0, 1};
inline constexpr TVector4f ColorRed{1, 0, 0, 1};
inline constexpr TVector4f ColorGreen{0, 1, 0, 1};
inline constexpr TVector4f ColorYellow{1, 1, 0, 1};
inline constexpr TVector4f ColorBlue{0, 0, 1, 1};

// A Windows colour value ($00BBGGRR; negative: system colour number in the
// low byte) with the given alpha.
TVector4f ColorVectorFromTColor(int32_t color, float alpha);
// Where system colours come from: the platform helpers install the table.
// Without one, every system colour is black.
using TSysColorProvider = uint32_t (*)(int index);
void SetSysColorProvider(TSysColorProvider provider);

}  // namespace engine
