// The digest of a game's state: what every copy of a LAN game and every
// replay of a recording must agree on, summed up in 64 bits (FNV-1a). It
// covers every world game object (unique id, position bits, states tag,
// animation and frame, its machine's current state and variables: life and
// whatever else the game's scripts keep there), every player's machines'
// current states with its groups (their machines' current states and
// variables, and member counts), and the game seed.
//
// Left out: the players' own machines' variables and random keys. The host
// alone runs the players' own decisions, whose bookkeeping lives there;
// members follow the decisions' results (the recorded actions and the
// states tags), which the digest covers.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

class TXPlayers;
class TXSpacePartition;

// Either may be nullptr (left out).
uint64_t GameStateDigest(const TXPlayers* players, TXSpacePartition* space);
// The same values as text, a line for each object (id, names, values,
// floats with their bits), player and group, and the seed: the dumps of
// two copies show the first part where they differ.
std::string GameStateDump(const TXPlayers* players, TXSpacePartition* space);
// 16 lowercase hexadecimal digits, and back (false for anything else).
std::string DigestText(uint64_t digest);
bool ParseDigestText(const std::string& text, uint64_t& digest);

}  // namespace engine
