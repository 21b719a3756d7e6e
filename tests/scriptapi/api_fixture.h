// Script API tests run real script text: the whole API registered as the
// program registers it, players with groups standing for the project, a
// temporary game folder as the working folder, and helpers that compile
// and run a text and give back what it wrote with ConsoleWriteln.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console_lines.h"

#include "../content/script_fixture.h"
#include "../project/players/players_fixture.h"
#include "script/scripthost.h"
#include "scriptapi/scriptapi.h"

namespace engine::test {

// The project as the host sees it, over the fixture's players.
struct PlayersLink : IScriptProjectLink {
  TXPlayers* players = nullptr;
  int PlayerCount() const override { return players->GetPlayerCount(); }
  TObject* Player(int index) const override { return players->GetPlayerAt(index); }
  int GroupCount(TObject* player) const override {
    auto* p = dynamic_cast<TXPlayer*>(player);
    return p ? p->Groups().GetCount() : 0;
  }
  TObject* Group(TObject* player, int index) const override {
    auto* p = dynamic_cast<TXPlayer*>(player);
    return p ? p->Groups().GetGroup(index) : nullptr;
  }
  TObject* FindGroupByNames(std::string_view player, std::string_view group) const override {
    return players->FindGroupByNames(std::string(player), std::string(group));
  }
};

class ScriptApiTest : public PlayersOn<ScriptFolderTest> {
 protected:
  void SetUp() override {
    PlayersOn<ScriptFolderTest>::SetUp();
    FreeDMScriptInstance();
    ScriptRegisters() = TScriptRegisters{};
    scriptapi::InstallScriptApi();
    link.players = &players;
    Host().SetProject(&link);
  }
  void TearDown() override {
    FreeDMScriptInstance();
    SetScriptApiRegistration(nullptr);
    ScriptRegisters() = TScriptRegisters{};
    PlayersOn<ScriptFolderTest>::TearDown();
  }
  TXDMScript& Host() { return DMScriptInstance(); }

  // Compiles and runs text; what it wrote to the console. A text that does
  // not compile fails the test.
  std::string Run(const std::string& text) {
    ScriptConsoleText().clear();
    std::unique_ptr<TDSProgram> program = Host().CompileText(text);
    std::string messages;
    for (const std::string& m : Host().Messages) messages += m + "\n";
    EXPECT_TRUE(program && messages.empty()) << "does not compile:\n" << text << "\n" << messages;
    if (program) program->Run();
    return ScriptConsoleText();
  }
  // The lines the text wrote.
  std::vector<std::string> Lines(const std::string& text) { return SplitConsoleLines(Run(text)); }

  // One case of a table: a String expression and the text it must give.
  struct TextCase {
    std::string expression;
    std::string expected;
  };
  // Runs every expression in one program, each written on its own line,
  // and compares line by line.
  void ExpectTexts(const std::vector<TextCase>& cases) {
    std::string text;
    for (const TextCase& c : cases) text += "ConsoleWriteln(" + c.expression + ");\n";
    std::vector<std::string> lines = Lines(text);
    ASSERT_EQ(lines.size(), cases.size()) << text;
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].expected) << cases[i].expression;
  }

  PlayersLink link;
};

}  // namespace engine::test
