// The sound family ("RegisterSoundFunctions"): the map's ambient threads
// (find or make them by name, fill them with sounds, start, stop and
// cross-fade them, their loop, mute, pause, priority and camera-height
// band, and the samples they use), and the sounds scene objects carry
// (emitters by tag with their source's values), the listener, the volume
// groups' pause and mute, the 3-D factors and the samples of the sound
// libraries. Two tables; the rows carry their place in the family's order.
//
// Handles: ambient threads, their sounds and emitters are named by their
// script ids and checked against their class on every call; a handle that
// names nothing (0, a freed object, another class) does nothing and answers
// the default.
#pragma once

#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine {
class TXAmbientThreadCollection;
}

namespace engine::scriptapi {

TApiTable SoundAmbientRows();
TApiTable SoundAmbientManagerRows();
TApiTable SoundEmitterRows();
TApiTable SoundRequestRows();
std::vector<TApiTable> SoundTables();

}  // namespace engine::scriptapi
