// A LAN game scripted end to end: two copies of the engine on the sample
// game (lan_script_peer), the host on 127.0.0.1 and the member on
// 127.0.0.2, open, find, join and start a session through the script
// functions alone, exchange a tree and load the sample map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../net/net_fixture.h"
#include "../../support/child_process.h"
#include "../../support/temp_folder.h"
#include "../../support/test_paths.h"

namespace engine {
namespace {

constexpr int kCapMs = 60000;
const std::string kSamples = std::string(ENGINE_SOURCE_DIR) + "/samples/";

TEST(LanScriptGame, AHostAndAMemberScriptTheirSessionAndStartTheSampleMap) {
  const std::string udp = std::to_string(test::TestUdpPort());
  // Each copy writes its save folder as it plays: a documents folder of
  // each one's own.
  test::TempFolder hostDocuments, memberDocuments;
  auto envWith = [](const test::TempFolder& documents) {
    return std::vector<std::string>{"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null",
                                    "XDG_DOCUMENTS_DIR=" + documents.Path()};
  };
  test::ChildProcess host({LAN_SCRIPT_PEER, kSamples, udp, "host", "127.0.0.1"}, envWith(hostDocuments));
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(host.WaitForOutput("=\n", kCapMs)) << host.Out() << host.Err();
  const std::string out = host.Out();
  const size_t at = out.find("port=") + 5;
  const std::string port = out.substr(at, out.find('=', at) - at);
  test::ChildProcess member({LAN_SCRIPT_PEER, kSamples, udp, "join", "127.0.0.2", port}, envWith(memberDocuments));
  ASSERT_TRUE(member.Started());

  const test::ChildProcess::Result joined = member.Wait(kCapMs);
  const test::ChildProcess::Result hosted = host.Wait(kCapMs);
  EXPECT_TRUE(joined.exited && joined.exitCode == 0) << member.Out() << member.Err();
  EXPECT_TRUE(hosted.exited && hosted.exitCode == 0) << host.Out() << host.Err();
  // What the scripts saw on their way.
  EXPECT_NE(host.Out().find("lan event 7"), std::string::npos) << host.Out();
  EXPECT_NE(member.Out().find("found 127.0.0.1"), std::string::npos) << member.Out();
  EXPECT_NE(member.Out().find("tree arrived"), std::string::npos) << member.Out();
  for (test::ChildProcess* peer : {&host, &member}) {
    EXPECT_NE(peer->Out().find("loaded data\\maps\\sample.map"), std::string::npos) << peer->Out();
    EXPECT_NE(peer->Out().find("ready with 2 members"), std::string::npos) << peer->Out();
  }
}

}  // namespace
}  // namespace engine
