// The sample's minimap markers: once the start map is loaded, a marker on
// each game object of the map's two players (Aldric's with the "Men"
// template, Sylva's with "Elf"), turned the way the object faces; Sylva's
// ranger blinks.
#pragma once

#include <cstdint>

namespace engine {
class TXProject;
}  // namespace engine

namespace engine::samplegame {

// The markers made; 0 without a minimap or without those players.
int32_t PlaceSampleMiniMapMarkers(TXProject& project);

}  // namespace engine::samplegame
