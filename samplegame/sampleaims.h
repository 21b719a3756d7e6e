// What the program sets going on the sample's start map once it is
// loaded: each of Aldric's standards turns toward the nearest Elf (the
// rotation behaviour its class gives it, aimed at nothing, is aimed at the
// nearest of Sylva's playable objects, and the standard's track stops
// turning it), and each of his gates carries its lanterns with its swing
// (the lanterns, child objects of the gate, are listed in the gate's
// transformation-frame follower, on their own matrices).
#pragma once

#include <cstdint>

namespace engine {
class TXProject;
}  // namespace engine

namespace engine::samplegame {

// The standards aimed; 0 without those players or without an Elf.
int32_t AimSampleStandards(TXProject& project);
// The lanterns hung; 0 without Aldric or a gate.
int32_t HangSampleLanterns(TXProject& project);

}  // namespace engine::samplegame
