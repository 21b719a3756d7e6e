// Indexed key names: settings of list elements are addressed by a key name
// followed by indices in brackets, "Position[2]" or "Delay[1,3]" (also
// written "Delay[1][3]"). A bare name addresses element 0.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Splits text at "[" into fields. The first field is the name, which ends
// at a blank unless it is quoted with double quotes; each later one runs to
// its "]" and holds indices separated by commas, blanks around them
// ignored (a text that is no integer counts 0). Returns the first index, 0 without brackets. rest
// is the name alone when there is at most one index, else the name
// followed by "[", the remaining indices joined by "," and "]", so that
// rest can be parsed again for the next level.
int32_t ParseIndexedName(std::string_view text, std::string& name, std::string& rest);

// The same when only the name and the first index matter.
inline int32_t ParseIndexedName(std::string_view text, std::string& name) {
  std::string rest;
  return ParseIndexedName(text, name, rest);
}

}  // namespace engine
