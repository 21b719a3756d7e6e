// What the sample's main menu reaches through its GUI script beyond the
// script API: its LAN page (host a game, look for the games on the network,
// list them, join one) through the sample's LAN glue
// (samplegame/samplelan.h), whose frame step the main window runs, and its
// Editor entry (app/sampleeditor.h), which the main window owns and sets
// here. Every copy of the game binds them with the sample's other natives,
// so that the GUI script compiles alike in the program, on a LAN member, in
// a replay and in the tests.
//
// The natives, bound once to the script host:
//   function SampleLanHost(Members: Integer): String
//       hosts the sample map for Members (2 to 8) from the LAN object's
//       address; "" when hosting, else why not.
//   function SampleLanJoin(const Host: String): String
//       joins the game of the host at that dotted address; "" when the
//       join is on its way, else why not.
//   procedure SampleLanFind
//       forgets the games found and asks the network again (the answers
//       arrive as the GUI's LAN event 9).
//   function SampleLanGameCount: Integer
//   function SampleLanGameText(Index: Integer): String
//   function SampleLanGameAddress(Index: Integer): String
//       the games found: a row's text ("Name: map, N players, address")
//       and its host's address ("" outside the list).
//   function SampleLanState: String
//       what the session is ("LAN host, 2 members ...", a notice) or "".
//   procedure SampleEditor
//       opens the editor on the map shown, after the running state (the
//       editor's mode takes the GUI away).
#pragma once

#include <functional>

namespace engine {
class TXDMScript;
}

namespace engine::samplegame {

// Binds the natives above to the script host, unless it has them.
void BindSampleMenuNatives(TXDMScript& host);
// What SampleEditor runs (nothing when unset).
void SetSampleEditorEntry(std::function<void()> enter);

}  // namespace engine::samplegame
