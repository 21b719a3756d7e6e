// The sample set-up in the test lobby server's lobby: the account file,
// the login and the lines it logs.
#include "samplegame/samplelobby.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "../net/net_fixture.h"
#include "net/lan/lan.h"
#include "tools/lobbyserver/lobbyserver.h"

namespace engine::samplegame {
namespace {

// Checks the lobby set-up in two steps: first which address texts parse into a request, then a
// full login against a server running in the same process. The second test feeds the parsed
// request to the lobby client, steps it until the player list arrives, and judges the outcome by
// the client's state and the captured log.
TEST(SampleLobby, ParsesLoopbackHostAndPort) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Port 0 and 70000 (above 65535) fall outside the usable range, and a host name fails even where
  // it would resolve to loopback.
  for (const Case& c : {Case{"127.0.0.1:31600", true}, Case{"127.0.0.9:1", true}, Case{"127.0.0.1", false},
                        Case{"127.0.0.1:0", false}, Case{"127.0.0.1:70000", false}, Case{"10.0.0.1:31600", false},
                        Case{"localhost:31600", false}, Case{"", false}}) {
    SampleLobbyRequest request;
    std::string error;
    EXPECT_EQ(ParseSampleLobby(c.text, request, error), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NE(request.port, 0);
    } else {
      EXPECT_NE(error.find("ULMAR_LOBBY"), std::string::npos);
    }
  }
}

TEST(SampleLobby, LogsInWithTheServersAccountAndListsTheLobby) {
  test::LogCapture log;
  test::TempFolder folder;
  lobby::TLobbyAccount sample{"sample@lobby.invalid", lobby::RandomPassword(), "Sample", "Nowhere", ""};
  lobby::TLobbyServer server({sample});
  // Port 0 lets the system pick a free one, so the request below must ask the server for its port.
  ASSERT_TRUE(server.Open(platform::kIPv4Loopback, 0));
  std::ofstream(folder.Path() + "lobbyserver.account") << sample.EMail << "\n" << sample.Password << "\n";

  for (const bool withAccount : {false, true}) {
    TXLan lan;
    SampleLobbyRequest request;
    std::string error;
    ASSERT_TRUE(ParseSampleLobby("127.0.0.1:" + std::to_string(server.Port()), request, error));
    request.accountFile = folder.Path() + (withAccount ? "lobbyserver.account" : "missing.account");
    TSampleLobby lobby(lan, request);
    lobby.Start();
    // Without an account Listed() should stay false, so that pass runs to its limit, hence 300
    // rather than 2000.
    test::Pump(
        [&] {
          lobby.Step();
          return lobby.Listed();
        },
        withAccount ? 2000 : 300);
    EXPECT_EQ(lobby.Listed(), withAccount);
    EXPECT_EQ(lan.LoggedIn(), withAccount);
  }
  // One capture spans both passes: the first gives the "no account" line, the second the login
  // lines.
  const auto texts = log.Texts();
  auto has = [&](const std::string& prefix) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("Sample lobby: no account in "));
  EXPECT_TRUE(has("Sample lobby: logged in as Sample (id 1001); 1 players, 0 sessions"));
  EXPECT_TRUE(has("Sample lobby: player 1001 Sample (Nowhere)"));
  // The password is random, so finding it in the log could hardly be chance.
  EXPECT_EQ(log.All().find(sample.Password), std::string::npos);
}

}  // namespace
}  // namespace engine::samplegame
