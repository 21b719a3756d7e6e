/*
 * Hands every caller a reference to one integer vector.
 */
#include "scriptapi/frame/arrays.h"

namespace engine::scriptapi {

std::vector<int32_t>& ScriptIntegerArray() {
  // Built empty on the first call; contents persist between calls.
  static std::vector<int32_t> values;
  return values;
}

}  // namespace engine::scriptapi
