// The player family ("RegisterPlayerFunctions"): finding, creating and
// deleting players, their values and control mode, relations, game objects
// and groups; their dice, castle bounds and the formation logics' line test
// and path; the stretch brush and formation logics; armies. One table per
// topic; the rows carry their place in the family's order.
//
// Players given by name are found without regard to case, the first match
// winning; by handle through the handle registry; by index in the players
// list. Without a players list (no bound project) every row answers its
// default.
#pragma once

#include <cstdint>
#include <vector>

#include "scriptapi/frame/rows.h"

namespace engine {
class TXPlayer;
class TXPlayers;
}  // namespace engine

namespace engine::scriptapi {

// Bases of the topics' blocks of the family's 224 places (size in the
// comment).
namespace player_order {
inline constexpr int16_t Stretch = 0;    // stretch brush and formation logics (61)
inline constexpr int16_t Armies = 61;    // armies (73)
inline constexpr int16_t Players = 134;  // players, relations, objects, groups (80)
inline constexpr int16_t Dice = 214;     // dice, castle bounds, logic paths (10)
}  // namespace player_order

TApiTable PlayerRows();
TApiTable PlayerStretchRows();
TApiTable PlayerArmyRows();
TApiTable PlayerDiceRows();
std::vector<TApiTable> PlayerTables();

// Takes the player out of the list now. While a state runs (the player's
// own, or one of its groups' or objects'), its game objects leave the
// scene and the player is freed once the run has returned (at the players'
// next frame); otherwise it is freed now.
void DeletePlayerSafely(TXPlayers& players, TXPlayer& player);

}  // namespace engine::scriptapi
