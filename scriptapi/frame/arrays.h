// The integer array every script shares ("ArrayPushValue" and its kin):
// kept here, below the families, because the state-machine family gives
// scripts its rows and the game-object family's friend walks empty it.
#pragma once

#include <cstdint>
#include <vector>

namespace engine::scriptapi {

std::vector<int32_t>& ScriptIntegerArray();

}  // namespace engine::scriptapi
