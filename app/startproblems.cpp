/*
 * Tests the GUI root's script file in two passes and gathers what is wrong as sentences for the
 * player. The first pass loads the file afresh, and a failure there returns at once, as the states
 * could not be judged. The second compiles each script state's code through the shared script host
 * and notes whether the create state exists.
 */
#include "app/startproblems.h"

#include "base/classes/format.h"
#include "base/files/fileio.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "gui/root/basecontrol.h"
#include "platform/paths.h"
#include "script/scripthost.h"
#include "script/statemachine.h"

namespace engine::app {

std::vector<TStartProblem> CheckGuiScript(TXBaseControl& gui) {
  std::vector<TStartProblem> problems;
  const TXStateMachine& machine = gui.StateMachine();
  if (machine.FileName.empty()) return problems;
  const std::string file = "The GUI script " + platform::SlashPath(machine.FileName);
  {
    TKRTParserEx document;
    if (!FileStreamExists(machine.FileName)) {
      problems.push_back({file + " is missing: the game has no menu or controls", true});
      return problems;
    }
    if (!document.LoadFromFile(machine.FileName)) {
      const std::string where =
          document.LastErrorLine >= 0 ? Format("line %d", document.LastErrorLine + 1) : std::string("its binary form");
      problems.push_back({file + " cannot be read: " + where +
                              " does not fit its structure (a state's section, or the file, ends too early)",
                          true});
      return problems;
    }
  }
  // A root that names no create state cannot lack one.
  bool hasCreate = gui.StateCreateGUI.empty();
  TXDMScript& host = DMScriptInstance();
  for (int i = 0; i < machine.GetStateCount(); ++i) {
    auto* state = dynamic_cast<TXScriptState*>(machine.GetStateAt(i));
    if (!state) continue;
    const bool create = SameText(state->Name, gui.StateCreateGUI);
    // Noted before the blank-code test below, so a create state without code still counts as
    // present.
    hasCreate = hasCreate || create;
    const std::string code = state->CodeText();
    if (code.find_first_not_of(" \t\r\n") == std::string::npos) continue;
    // The host is shared: without this reset, an earlier state's messages or error would be blamed
    // on this one.
    host.Messages.clear();
    host.ErrorFlag = 0;
    std::unique_ptr<TDSProgram> program = host.CompileText(code);
    if (!program || host.ErrorFlag) {
      const std::string why = host.Messages.empty() ? std::string("the compiler gives no reason") : host.Messages[0];
      problems.push_back({file + ", state " + state->Name + ", does not compile: " + why, create});
    }
  }
  if (!hasCreate)
    problems.push_back({file + " has no state " + gui.StateCreateGUI + ": the game has no menu or controls", true});
  return problems;
}

}  // namespace engine::app
