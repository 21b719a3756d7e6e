// A LAN game in lockstep across processes: a host and two members, each a
// copy of the engine in a process of its own (lockstep_peer), play the
// sample map on 127.0.0.1, .2 and .3 (the last in a decimal-comma
// locale) for 600 fixed frames and print each frame's digest (every game object's states tag, animation, frame and
// position bits, and the game seed). The three lists are equal, and a
// replay of the host's saved game plays the same frames again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../support/child_process.h"
#include "../../support/temp_folder.h"
#include "../../support/test_paths.h"
#include "../net_fixture.h"
#include "app/startup.h"
#include "base/classes/classes.h"
#include "content/animations/animation.h"
#include "net/record/recordmanager.h"
#include "project/project.h"
#include "samplegame/samplemap.h"
#include "samplegame/samplereplay.h"
#include "scene/viewers/engineviewer.h"

namespace engine {
namespace {

constexpr int32_t kFrames = 600;
constexpr int kCapMs = 60000;

const std::string kSamples = std::string(ENGINE_SOURCE_DIR) + "/samples/";

// The digests of "frame N DIGEST" lines, in order; empty when a frame is
// missing or out of order. Other lines (the port, what the game's scripts
// write to the console) are passed over.
std::vector<std::string> Digests(const std::string& out) {
  std::vector<std::string> digests;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string word, digest;
    int32_t frame = 0;
    if (!(words >> word) || word != "frame") continue;
    if (!(words >> frame >> digest) || frame != int32_t(digests.size()) + 1) return {};
    digests.push_back(digest);
  }
  return digests;
}

// The first frame (from 1) where b differs from a; 0 when equal.
int32_t FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) return int32_t(i) + 1;
  return 0;
}

struct InFolder {
  std::filesystem::path previous = std::filesystem::current_path();
  explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
  ~InFolder() { std::filesystem::current_path(previous); }
};

TEST(Lockstep, AHostAndTwoMembersPlayTheSameFramesAsTheHostsReplay) {
  test::TempFolder folder;
  const std::string replayFile = folder / "host.rep";
  const std::string udp = std::to_string(test::TestUdpPort());
  const std::string frames = std::to_string(kFrames);
  // Each copy writes its save folder as it plays: a documents folder of
  // each one's own.
  test::TempFolder hostDocuments, sylvaDocuments, guestDocuments;
  auto envWith = [](const test::TempFolder& documents) {
    return std::vector<std::string>{"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null",
                                    "XDG_DOCUMENTS_DIR=" + documents.Path()};
  };
  test::ChildProcess host({LOCKSTEP_PEER, kSamples, udp, frames, "host", "127.0.0.1", "3", replayFile},
                          envWith(hostDocuments));
  ASSERT_TRUE(host.Started());
  // The host's "port N" line; the game's scripts may write lines before it.
  std::string port;
  for (int waited = 0; port.empty() && waited < kCapMs; waited += 50) {
    const std::string out = host.Out();
    const size_t at = out.rfind("port ", 0) == 0 ? 0 : out.find("\nport ");
    const size_t from = at == 0 ? 5 : at + 6, end = at == std::string::npos ? at : out.find('\n', from);
    if (end != std::string::npos)
      port = out.substr(from, end - from);
    else if (!host.WaitForOutput("\x01", 50) && !host.Started())
      break;
  }
  ASSERT_FALSE(port.empty()) << host.Out() << host.Err();
  test::ChildProcess sylva({LOCKSTEP_PEER, kSamples, udp, frames, "join", "127.0.0.2", "127.0.0.1:" + port, "Sylva"},
                           envWith(sylvaDocuments));
  // The second member in a locale that writes numbers with a decimal comma.
  std::vector<std::string> commaEnv = envWith(guestDocuments);
  commaEnv.push_back("LC_ALL=de_DE.UTF-8");
  test::ChildProcess guest({LOCKSTEP_PEER, kSamples, udp, frames, "join", "127.0.0.3", "127.0.0.1:" + port, "Guest"},
                           commaEnv);
  std::vector<std::vector<std::string>> lists;
  for (test::ChildProcess* child : {&host, &sylva, &guest}) {
    const test::ChildProcess::Result result = child->Wait(kCapMs);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << child->Err();
    lists.push_back(Digests(child->Out()));
  }
  ASSERT_EQ(lists[0].size(), size_t(kFrames));
  EXPECT_EQ(FirstDifference(lists[0], lists[1]), 0) << "the first member's first differing frame";
  EXPECT_EQ(FirstDifference(lists[0], lists[2]), 0) << "the second member's first differing frame";

  // The host's saved game, replayed here.
  InFolder in(kSamples);
  app::RegisterEngineClasses();
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, app::kProjectFile);
  project->SetMode(TXProjectMode::pmRun);
  TMemoryStream replay;
  replay.LoadFromFile(replayFile);
  SetAnimationRandomKey(0);
  ASSERT_TRUE(project->LoadGameMapFromStream(&replay, "", false));
  auto* records = dynamic_cast<TXRecordManager*>(project->RecordManager());
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->RecordMode(), 1);
  EXPECT_FALSE(records->RecordPackages().empty()) << "the standards' flutter is recorded";
  app::UseFixedFrames(*project);
  std::vector<std::string> played;
  for (int32_t frame = 0; frame < kFrames; ++frame) {
    app::StepFixedFrame(*project);
    played.push_back(app::FrameDigest(*project));
  }
  EXPECT_EQ(FirstDifference(lists[0], played), 0) << "the replay's first differing frame";
}

}  // namespace
}  // namespace engine
