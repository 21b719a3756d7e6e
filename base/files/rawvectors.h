// Vectors in records as raw Singles, x first, with no value tag (the
// behaviours' and the sprite effects' records store them so).
#pragma once

#include "base/files/persistent.h"
#include "base/maths/vectortypes.h"

namespace engine {

// 12 raw bytes: x, y, z.
inline void WriteRawVector(TVirtualWriter& writer, const TVec3f& v) {
  const float xyz[3] = {v.x, v.y, v.z};
  writer.WriteRaw(xyz, int32_t(sizeof xyz));
}

inline TVec3f ReadRawVector(TVirtualReader& reader) {
  float xyz[3];
  reader.ReadRaw(xyz, int32_t(sizeof xyz));
  return {xyz[0], xyz[1], xyz[2]};
}

// 16 raw bytes: x, y, z, w.
inline void WriteRawVector4(TVirtualWriter& writer, const TVector4f& v) {
  const float xyzw[4] = {v.x, v.y, v.z, v.w};
  writer.WriteRaw(xyzw, int32_t(sizeof xyzw));
}

inline TVector4f ReadRawVector4(TVirtualReader& reader) {
  float xyzw[4];
  reader.ReadRaw(xyzw, int32_t(sizeof xyzw));
  return {xyzw[0], xyzw[1], xyzw[2], xyzw[3]};
}

}  // namespace engine
