/*
 * Finds a text's index in a name table, searching backwards so the last match wins.
 */
#include "base/gametypes.h"

#include "base/classes.h"

namespace engine {

int EnumNameIndexOf(std::span<const char* const> names, std::string_view text, int fallback) {
  for (size_t i = names.size(); i-- > 0;)
    if (SameText(names[i], text)) return int(i);
  return fallback;
}

}  // namespace engine
