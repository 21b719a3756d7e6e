/*
 * Converts effect families to and from the value names listed beside the enum.
 */
#include "effects/core/pfxtypes.h"

namespace engine {

std::string PFXTypeToText(TXPFXType value) { return std::string(EnumToName(value)); }

TXPFXType TextToPFXType(std::string_view text, TXPFXType def) { return EnumFromName(text, def); }

}  // namespace engine
