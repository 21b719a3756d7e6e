// The effect families, by the type a manager reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/files/gametypes.h"

namespace engine {

// The family of an effect manager. Files store it by value name.
enum class TXPFXType : uint8_t {
  pfxNone,
  pfxPerlin,
  pfxFire,
  pfxTracer,
  pfxThor,
  pfxFountain,
  pfxTrail,
  pfxAtmosphere,
  pfxSprite,
  pfxAnimatedSprite
};
ENGINE_ENUM_NAMES(TXPFXType, 10, "pfxNone", "pfxPerlin", "pfxFire", "pfxTracer", "pfxThor", "pfxFountain", "pfxTrail",
                  "pfxAtmosphere", "pfxSprite", "pfxAnimatedSprite")

std::string PFXTypeToText(TXPFXType value);
// The value of a name (ASCII case ignored); def for any other text.
TXPFXType TextToPFXType(std::string_view text, TXPFXType def = TXPFXType::pfxNone);

}  // namespace engine
