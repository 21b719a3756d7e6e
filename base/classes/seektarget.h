// The position a stream's Seek moves to, worked out once for every stream
// that keeps its own position.
#pragma once

#include <cstdint>

#include "base/classes/classes.h"

namespace engine {

// The position `offset` from `origin` asks for in a stream of `size` bytes
// that stands at `position`; the stream bounds it if it must.
inline int64_t SeekTarget(int64_t position, int64_t offset, TSeekOrigin origin, int64_t size) {
  switch (origin) {
    case TSeekOrigin::soBeginning:
      return offset;
    case TSeekOrigin::soCurrent:
      return position + offset;
    case TSeekOrigin::soEnd:
      return size + offset;
  }
  return position;
}

}  // namespace engine
