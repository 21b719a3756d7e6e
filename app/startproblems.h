// What keeps the game from starting as its data means it to, found at the
// first paint and told to the player: a start map that is missing or does
// not load, and a GUI script whose file or code the engine cannot read.
#pragma once

#include <string>
#include <vector>

namespace engine {
class TXBaseControl;
}

namespace engine::app {

struct TStartProblem {
  std::string Text;  // one sentence for the player, naming the file
  // Nothing is left to play with: the program ends after the message.
  bool Ends = false;
};

// The GUI root's script file and its states. The file is read again for
// its structure (a line that does not fit it drops the rest); each script
// state's code is compiled on the side, as its first run would, and
// dropped (the states and their programs stay as they are). A problem
// ends the game when the file cannot be read or holds no create state, or
// the create state itself does not compile: the GUI then has no element
// to go on with. None when the root has no script file.
std::vector<TStartProblem> CheckGuiScript(TXBaseControl& gui);

}  // namespace engine::app
