/*
 * Resolves a stored enumeration name, passing the table's last index (-1 when empty).
 */
#include "base/files/gametypes.h"

#include "base/files/tree.h"

namespace engine {

int EnumNameIndexOf(std::span<const std::string_view> names, std::string_view text, int fallback) {
  return NameTableIndexOf(names, int(names.size()) - 1, text, fallback);
}

}  // namespace engine
