// What the turning behaviours share in their records and tree nodes.
#pragma once

#include "base/files/persistent.h"
#include "base/maths/scalar.h"
#include "base/maths/vectortypes.h"

namespace engine {

// A vector in a record: 12 raw bytes, x, y, z as Singles.
inline void WriteRawVector(TVirtualWriter& writer, const TVec3f& v) {
  const float xyz[3] = {v.x, v.y, v.z};
  writer.WriteRaw(xyz, int32_t(sizeof xyz));
}

inline TVec3f ReadRawVector(TVirtualReader& reader) {
  float xyz[3];
  reader.ReadRaw(xyz, int32_t(sizeof xyz));
  return {xyz[0], xyz[1], xyz[2]};
}

}  // namespace engine
