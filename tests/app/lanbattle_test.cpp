// The sample's battle played over LAN: two copies of the program's session
// code (lockstep_peer, each a process of its own on loopback), one hosting
// for Aldric and one joining for Sylva as the main menu's LAN page does,
// play 60 game seconds of the sample map. Both give Move orders as the
// game's command does (the member's travel to the host as requests):
// Aldric's Guard and Archers and Sylva's groups march into the valley,
// where Gorwen's warband holds, and fight there. The two copies' digests
// are equal at every check the lockstep makes (every game second), neither
// reports a difference, units fall on both alike, and the host's
// recording of the battle replays to the same digests in a fresh process
// in a decimal-comma locale. Every wait is on a process's end or its
// output, bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../net/lockstep/peer_output.h"
#include "../net/net_fixture.h"
#include "../support/child_process.h"
#include "../support/temp_folder.h"
#include "../support/test_paths.h"
#include "app_fixture.h"

namespace engine {
namespace {

constexpr int kLanBattleCapMs = 300000;
constexpr int32_t kLanBattleFrames = 60 * 60;

TEST(LanBattle, BothCopiesPlayTheSameBattleAndItsRecordingReplaysAlike) {
  test::TempFolder folder;
  std::vector<std::unique_ptr<test::TempFolder>> documents;
  const auto env = [&](bool decimalComma = false) {
    documents.push_back(std::make_unique<test::TempFolder>());
    std::vector<std::string> vars{"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "LOCKSTEP_PEER_ORDERS=battle",
                                  "XDG_DOCUMENTS_DIR=" + documents.back()->Path(),
                                  "XDG_DATA_HOME=" + documents.back()->Path()};
    if (decimalComma) vars.push_back("LC_ALL=de_DE.UTF-8");
    return vars;
  };
  const std::string udp = std::to_string(test::TestUdpPort());
  const std::string frames = std::to_string(kLanBattleFrames);
  test::ChildProcess host(
      {LOCKSTEP_PEER, test::kSamples, udp, frames, "60000", "host", "127.0.0.31", "2", folder / "battle.rep"}, env());
  ASSERT_TRUE(host.Started());
  // The host's port is its first line's (the game's scripts may write
  // before it): read once the line has ended.
  ASSERT_TRUE(host.WaitForOutput("port ", kLanBattleCapMs)) << host.Err();
  const size_t at = host.Out().find("port ") + 5;
  for (int waited = 0; host.Out().find('\n', at) == std::string::npos; waited += 50) {
    ASSERT_LT(waited, kLanBattleCapMs) << host.Out();
    host.WaitForOutput("\x01", 50);
  }
  const std::string port = host.Out().substr(at, host.Out().find('\n', at) - at);
  test::ChildProcess member(
      {LOCKSTEP_PEER, test::kSamples, udp, frames, "60000", "join", "127.0.0.32", "127.0.0.31:" + port, "Sylva"},
      env());

  std::vector<std::vector<std::string>> lists;
  for (test::ChildProcess* child : {&host, &member}) {
    const test::ChildProcess::Result result = child->Wait(kLanBattleCapMs);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << child->Out().substr(0, 2000) << child->Err();
    EXPECT_EQ(child->Out().find("differs"), std::string::npos) << child->Out();
    lists.push_back(test::PeerSecondDigests(child->Out()));
  }
  ASSERT_EQ(lists[0].size(), size_t(kLanBattleFrames / 60));
  EXPECT_EQ(lists[1], lists[0]) << "the member's digests are the host's";
  const int32_t losses = test::PeerLosses(host.Out());
  EXPECT_GT(losses, 0) << "units fell in the battle";
  EXPECT_EQ(test::PeerLosses(member.Out()), losses);

  // The host's recording, in a fresh process in the decimal-comma locale.
  test::ChildProcess replay({LOCKSTEP_PEER, test::kSamples, "replay", frames, folder / "battle.rep"}, env(true));
  const test::ChildProcess::Result result = replay.Wait(kLanBattleCapMs);
  ASSERT_TRUE(result.exited && result.exitCode == 0) << replay.Err();
  EXPECT_EQ(test::PeerSecondDigests(replay.Out()), lists[0]);
  EXPECT_NE(replay.Out().find("mismatches 0\n"), std::string::npos) << replay.Out().substr(0, 2000);
  EXPECT_EQ(test::PeerLosses(replay.Out()), losses);
}

}  // namespace
}  // namespace engine
