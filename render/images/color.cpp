/*
 * Stores an RGBA colour and reports changes to its owner, and converts Windows colour values to
 * floats. The notifying setters and Assign store first and then call NotifyChange, so listeners
 * see the new value; ReadData stores silently.
 */
#include "render/images/color.h"

#include "base/classes/format.h"

namespace engine {

namespace {
TSysColorProvider sysColorProvider = nullptr;
}

TKRTColor::TKRTColor(TPersistent* owner) : TKRTUpdateAbleObject(owner), color_(ColorBlack) {}

TKRTColor::TKRTColor(TPersistent* owner, const TVector4f& color, TNotifyEvent onChange)
    : TKRTUpdateAbleObject(owner), color_(color) {
  OnNotifyChange = std::move(onChange);
}

void TKRTColor::SetColor(const TVector4f& color) {
  color_ = color;
  NotifyChange(this);
}

void TKRTColor::SetRGBA(float red, float green, float blue, float alpha) {
  SetColor(TVector4f{red, green, blue, alpha});
}

void TKRTColor::SetComponent(int index, float value) {
  // An index outside 0 to 3 is ignored.
  if (index < 0 || index > 3 || color_[index] == value) return;
  color_[index] = value;
  NotifyChange(this);
}

std::string TKRTColor::AsString() const {
  return Format("(%g; %g; %g; %g)", double(color_.x), double(color_.y), double(color_.z), double(color_.w));
}

void TKRTColor::Assign(const TPersistent* source) {
  if (auto* other = dynamic_cast<const TKRTColor*>(source)) {
    color_ = other->color_;
    NotifyChange(this);
    return;
  }
  TKRTUpdateAbleObject::Assign(source);
}

void TKRTColor::WriteData(TStream& stream) const {
  stream.WriteValue<int32_t>(0);
  for (int i = 0; i < 4; ++i) stream.WriteValue<float>(color_[i]);
}

void TKRTColor::ReadData(TStream& stream) {
  // The leading integer must be consumed to reach the floats; its value is not used.
  stream.ReadValue<int32_t>();
  TVector4f c;
  for (int i = 0; i < 4; ++i) c[i] = stream.ReadValue<float>();
  color_ = c;
}

void TKRTColor::NotifyChange(TObject* sender) {
  TPersistent* owner = Owner();
  if (!owner) return;
  // Marked before the change is passed on, so that whoever hears of it finds the cache already
  // stale.
  if (auto* cached = dynamic_cast<IKRTStructureChange*>(owner)) cached->MarkStructureChanged();
  TKRTUpdateAbleObject::NotifyChange(sender);
}

void SetSysColorProvider(TSysColorProvider provider) { sysColorProvider = provider; }

TVector4f ColorVectorFromTColor(int32_t color, float alpha) {
  uint32_t value = uint32_t(color);
  // A negative value such as 0x80000005 asks the provider for entry 5. An ordinary 0x0000FF skips
  // this and yields red 1, green 0, blue 0.
  if (color < 0) value = sysColorProvider ? sysColorProvider(color & 0xFF) : 0;
  return TVector4f{float(value & 0xFF) / 255, float((value >> 8) & 0xFF) / 255, float((value >> 16) & 0xFF) / 255,
                   alpha};
}

}  // namespace engine
