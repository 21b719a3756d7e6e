// The game-object site of a set of players (objectsite.cpp).
#pragma once

#include <memory>

#include "objects/gameobjectsite.h"

namespace engine {

class TXPlayers;

std::unique_ptr<IXGameObjectSite> NewPlayersObjectSite(const TXPlayers& players);

}  // namespace engine
