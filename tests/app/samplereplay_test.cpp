// The sample game folder's replay: the file the build wrote is what the
// sample project records now, byte for byte, and playing it back gives the
// recorded frames again, digest for digest.
#include "samplegame/samplereplay.h"
#include "app/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app_fixture.h"
#include "base/classes/classes.h"
#include "net/record/recordmanager.h"
#include "project/project.h"
#include "samplegame/samplemap.h"
#include "scene/viewers/engineviewer.h"

using namespace engine;

using engine::test::InFolder;
using engine::test::kSamples;

TEST(SampleReplay, IsWhatTheSampleProjectRecordsAndPlaysBackTheSameFrames) {
  InFolder in(kSamples);
  TMemoryStream written;
  std::string error;
  std::vector<std::string> recorded;
  // The callback takes a digest from the recording project itself; these digests are the reference
  // for the playback below.
  ASSERT_TRUE(samplegame::WriteSampleReplay(written, error, [&](TXProject& p) {
    recorded.push_back(samplegame::FrameDigest(p));
  })) << error;
  // One digest per frame is required here, because the last loop indexes this list by the
  // playback's frame numbers.
  ASSERT_EQ(recorded.size(), size_t(samplegame::kSampleReplayFrames));
  // Binary mode keeps the bytes unconverted. A file that can't be opened gives an empty string,
  // which then fails the size check unless nothing was recorded.
  std::ifstream file(kSamples + "data/maps/sample.rep", std::ios::binary);
  const std::string built{std::istreambuf_iterator<char>(file), {}};
  // A length mismatch ends the test here, before the whole contents are compared.
  ASSERT_EQ(size_t(written.Size()), built.size()) << "the build target sample_map writes it";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.Memory()), size_t(written.Size())), built)
      << "the build target sample_map writes it";

  // Played back: a replay from time 0, every package at its time.
  std::unique_ptr<TXProject> project =
      TXProject::CreateWithProjectFile(nullptr, nullptr, nullptr, TXViewerMode::vmNone, samplegame::kProjectFile);
  project->SetMode(TXProjectMode::pmRun);
  ASSERT_TRUE(project->LoadGameMapFile(samplegame::kSampleReplayFile, "", false));
  samplegame::UseFixedFrames(*project);
  auto* records = dynamic_cast<TXRecordManager*>(project->RecordManager());
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->RecordMode(), 1);
  EXPECT_EQ(records->RecordTime, 0.0);
  ASSERT_FALSE(records->RecordPackages().empty());
  std::vector<std::string> played;
  // The digest is taken after the step, so entry 0 is the state after the first fixed frame, not
  // the state just loaded.
  for (int32_t frame = 0; frame < samplegame::kSampleReplayFrames; ++frame) {
    samplegame::StepFixedFrame(*project);
    played.push_back(samplegame::FrameDigest(*project));
  }
  // The index equals the package count only when playback has moved past the last package, so a
  // replay that stops early fails even if its frames match.
  EXPECT_EQ(records->ReplayIndex(), records->RecordPackages().size());
  int32_t differing = 0, first = -1;
  // Counts all mismatches but keeps the earliest: if frames 7 and 9 differ, differing is 2 and
  // first is 7.
  for (size_t i = 0; i < played.size(); ++i)
    if (played[i] != recorded[i]) {
      ++differing;
      if (first < 0) first = int32_t(i);
    }
  EXPECT_EQ(differing, 0) << "first differing frame " << first;
}
