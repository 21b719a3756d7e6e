// LAN games in lockstep across processes: copies of the engine, each in a
// process of its own (lockstep_peer) running the program's own session
// code, play the sample map on 127.0.0.x as fast as the lockstep lets
// them, printing the game state's digest every game second.
//   - A host and three members (one in a decimal-comma locale) play two
//     minutes of game time with the map's triggers, the members' orders and
//     the host's own:
//     every list of digests is the host's, no copy reports a difference,
//     and the host's recording replays to the same digests in a fresh
//     process in the decimal-comma locale.
//   - A host killed or stopped mid-game: its members say so and end.
//   - A member stopped mid-game: the host drops it, the others are told
//     and go on.
//   - A copy that asks to join a game under way is refused with the reason.
//   - A game played alone at an uneven frame rate (the battle's orders
//     given) replays to the same digests at every game second, and no
//     recorded digest differs, in a fresh process in a decimal-comma locale.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "../../support/child_process.h"
#include "../../support/temp_folder.h"
#include "../../support/test_paths.h"
#include "../net_fixture.h"
#include "peer_output.h"

namespace engine {
namespace {

constexpr int kCapMs = 300000;
const std::string kSamples = std::string(ENGINE_SOURCE_DIR) + "/samples/";

struct Session {
  test::TempFolder folder;
  std::string udp = std::to_string(test::TestUdpPort());
  std::vector<std::unique_ptr<test::TempFolder>> documents;
  std::unique_ptr<test::ChildProcess> host;
  std::vector<std::unique_ptr<test::ChildProcess>> members;
  std::string port;

  std::vector<std::string> Env(bool decimalComma) {
    documents.push_back(std::make_unique<test::TempFolder>());
    std::vector<std::string> env{"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null",
                                 "XDG_DOCUMENTS_DIR=" + documents.back()->Path(),
                                 "XDG_DATA_HOME=" + documents.back()->Path()};
    if (decimalComma) env.push_back("LC_ALL=de_DE.UTF-8");
    return env;
  }
  // The host, and its port once it prints it.
  bool Host(int32_t frames, int members, int timeoutMs) {
    host = std::make_unique<test::ChildProcess>(
        std::vector<std::string>{LOCKSTEP_PEER, kSamples, udp, std::to_string(frames), std::to_string(timeoutMs),
                                 "host", "127.0.0.1", std::to_string(members), folder / "host.rep"},
        Env(false));
    // The game's scripts may write lines before it.
    if (!host->Started() || !host->WaitForOutput("port ", kCapMs)) return false;
    const size_t at = host->Out().find("port ");
    for (int waited = 0; host->Out().find('\n', at) == std::string::npos; waited += 50)
      if (waited > kCapMs || !host->WaitForOutput("\x01", 50)) {
        if (waited > kCapMs) return false;
      }
    const std::string out = host->Out();
    port = out.substr(at + 5, out.find('\n', at) - at - 5);
    return true;
  }
  test::ChildProcess& Join(int32_t frames, int timeoutMs, int last, const std::string& player, bool comma) {
    members.push_back(std::make_unique<test::ChildProcess>(
        std::vector<std::string>{LOCKSTEP_PEER, kSamples, udp, std::to_string(frames), std::to_string(timeoutMs),
                                 "join", "127.0.0." + std::to_string(last), "127.0.0.1:" + port, player},
        Env(comma)));
    return *members.back();
  }
};

TEST(Lockstep, FourCopiesPlayTwoMinutesInStepAndTheRecordingReplaysAlike) {
  constexpr int32_t kFrames = 2 * 60 * 60;
  Session s;
  ASSERT_TRUE(s.Host(kFrames, 4, 60000)) << s.host->Err();
  s.Join(kFrames, 60000, 2, "Sylva", false);
  s.Join(kFrames, 60000, 3, "Guest", true);
  s.Join(kFrames, 60000, 4, "Third", false);
  std::vector<std::vector<std::string>> lists;
  for (test::ChildProcess* child : {s.host.get(), s.members[0].get(), s.members[1].get(), s.members[2].get()}) {
    const test::ChildProcess::Result result = child->Wait(kCapMs);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << child->Out().substr(0, 2000) << child->Err();
    EXPECT_EQ(child->Out().find("differs"), std::string::npos) << child->Out();
    lists.push_back(test::PeerSecondDigests(child->Out()));
  }
  ASSERT_EQ(lists[0].size(), size_t(kFrames / 60));
  for (size_t i = 1; i < lists.size(); ++i) EXPECT_EQ(lists[i], lists[0]) << "member " << i;

  // The host's recording, in a fresh process in the decimal-comma locale.
  test::ChildProcess replay({LOCKSTEP_PEER, kSamples, "replay", std::to_string(kFrames), s.folder / "host.rep"},
                            s.Env(true));
  const test::ChildProcess::Result result = replay.Wait(kCapMs);
  ASSERT_TRUE(result.exited && result.exitCode == 0) << replay.Err();
  EXPECT_EQ(test::PeerSecondDigests(replay.Out()), lists[0]);
  EXPECT_NE(replay.Out().find("mismatches 0\n"), std::string::npos) << replay.Out().substr(0, 2000);
}

// A host that dies or stops mid-game: every member is told and ends. The
// silence a copy takes for a stop is long enough that no copy starved of
// the processor on a loaded machine meets it by chance (a member that went
// unheard from its host that long before the host was killed would say so
// instead of seeing it leave).
TEST(Lockstep, MembersOfAHostThatDiesOrStopsAreToldAndEnd) {
  struct Case {
    int signal;
    int timeoutMs;
    const char* notice;
  };
  for (const Case& c : {Case{SIGKILL, 60000, "notice: The host left the session: the game is over"},
                        Case{SIGSTOP, 10000, "notice: The host did not answer for 10 s: the game is over"}}) {
    SCOPED_TRACE(c.notice);
    Session s;
    ASSERT_TRUE(s.Host(1000000, 3, c.timeoutMs)) << s.host->Err();
    test::ChildProcess& a = s.Join(1000000, c.timeoutMs, 2, "Sylva", false);
    test::ChildProcess& b = s.Join(1000000, c.timeoutMs, 3, "Guest", false);
    ASSERT_TRUE(a.WaitForOutput("frame 120 ", kCapMs)) << a.Out() << a.Err();
    ASSERT_TRUE(b.WaitForOutput("frame 120 ", kCapMs)) << b.Out() << b.Err();
    s.host->Signal(c.signal);
    for (test::ChildProcess* member : {&a, &b}) {
      const test::ChildProcess::Result result = member->Wait(kCapMs);
      EXPECT_TRUE(result.exited && result.exitCode == 3) << member->Err();
      EXPECT_NE(member->Out().find(c.notice), std::string::npos) << member->Out();
    }
    s.host->Signal(SIGKILL);
    s.host->Wait(kCapMs);
  }
}

// A member that stops is dropped by the host once its timeout passes (30 s,
// which no live copy goes silent for, also in the sanitizer build on a
// loaded machine, where a copy was silent past 10 s); the others are told
// and go on. The members give the host longer: this test is not about them.
TEST(Lockstep, AMemberThatStopsIsDroppedAndTheOthersGoOn) {
  Session s;
  ASSERT_TRUE(s.Host(1000000, 3, 30000)) << s.host->Err();
  test::ChildProcess& a = s.Join(1000000, 60000, 2, "Sylva", false);
  test::ChildProcess& b = s.Join(1000000, 60000, 3, "Guest", false);
  ASSERT_TRUE(a.WaitForOutput("frame 120 ", kCapMs)) << a.Out() << a.Err();
  ASSERT_TRUE(b.WaitForOutput("frame 120 ", kCapMs)) << b.Out() << b.Err();
  b.Signal(SIGSTOP);
  EXPECT_TRUE(s.host->WaitForOutput("Guest", kCapMs) && s.host->WaitForOutput("was dropped", kCapMs)) << s.host->Out();
  EXPECT_TRUE(a.WaitForOutput("notice: Guest left the game", kCapMs)) << a.Out() << a.Err();
  const size_t frames = test::PeerSecondDigests(a.Out()).size();
  EXPECT_TRUE(a.WaitForOutput("frame " + std::to_string((frames + 2) * 60) + " ", kCapMs)) << a.Out();
  for (test::ChildProcess* child : {s.host.get(), &a, &b}) {
    child->Signal(SIGKILL);
    child->Wait(kCapMs);
  }
}

// A copy that asks to join once the game runs is refused, and says why.
TEST(Lockstep, AJoinDuringTheGameIsRefusedWithTheReason) {
  Session s;
  ASSERT_TRUE(s.Host(1000000, 2, 60000)) << s.host->Err();
  test::ChildProcess& member = s.Join(1000000, 60000, 2, "Sylva", false);
  ASSERT_TRUE(member.WaitForOutput("frame 60 ", kCapMs)) << member.Out() << member.Err();
  test::ChildProcess& late = s.Join(1000000, 60000, 3, "Guest", false);
  const test::ChildProcess::Result result = late.Wait(kCapMs);
  EXPECT_TRUE(result.exited && result.exitCode == 3) << late.Err();
  EXPECT_NE(late.Out().find("notice: The host refused the join: its game has begun"), std::string::npos) << late.Out();
  // The game goes on.
  const size_t frames = test::PeerSecondDigests(member.Out()).size();
  EXPECT_TRUE(member.WaitForOutput("frame " + std::to_string((frames + 2) * 60) + " ", kCapMs)) << member.Out();
  s.host->Signal(SIGKILL);
  member.Wait(kCapMs);
  s.host->Wait(kCapMs);
}

// A recording made at an uneven frame rate: its replay steps the same
// frames and ends in the same state.
TEST(Lockstep, AGameRecordedAtAnUnevenFrameRateReplaysAlike) {
  constexpr int32_t kFrames = 40 * 60;
  Session s;
  test::ChildProcess record({LOCKSTEP_PEER, kSamples, "record", std::to_string(kFrames), s.folder / "uneven.rep"},
                            s.Env(false));
  const test::ChildProcess::Result recorded = record.Wait(kCapMs);
  ASSERT_TRUE(recorded.exited && recorded.exitCode == 0) << record.Err();
  const std::vector<std::string> digests = test::PeerSecondDigests(record.Out());
  ASSERT_EQ(digests.size(), size_t(kFrames / 60));
  test::ChildProcess replay({LOCKSTEP_PEER, kSamples, "replay", std::to_string(kFrames), s.folder / "uneven.rep"},
                            s.Env(true));
  const test::ChildProcess::Result replayed = replay.Wait(kCapMs);
  ASSERT_TRUE(replayed.exited && replayed.exitCode == 0) << replay.Err();
  EXPECT_EQ(test::PeerSecondDigests(replay.Out()), digests);
  EXPECT_NE(replay.Out().find("mismatches 0\n"), std::string::npos) << replay.Out().substr(0, 2000);
  EXPECT_GE(test::PeerLosses(record.Out()), 0);
  EXPECT_EQ(test::PeerLosses(replay.Out()), test::PeerLosses(record.Out()));
}

}  // namespace
}  // namespace engine
