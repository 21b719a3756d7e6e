// Placed sound volumes on the OpenAL output's loopback device: their
// records, the container's switches and what the listener hears of them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "scene/tree/dummycube.h"
#include "sound/core/soundemitter.h"
#include "sound/map/soundvolumes.h"
#include "tests/sound/map/loopback_fixture.h"

namespace engine {
namespace {

struct TVolumesFixture : ::testing::Test {
  soundtest::TLoopbackSound sound;
  TXSoundLibrary* effects = &sound.Library("Effects");
  std::unique_ptr<TXSoundVolumes> volumes = std::make_unique<TXSoundVolumes>();

  TVolumesFixture() { volumes->SetSoundLibrary(effects); }
  ~TVolumesFixture() override { volumes.reset(); }
  // A looping volume of sample at (x, 0, z), audible within radius, at
  // full volume within full.
  TXSoundVolume* Place(TXSoundVolumes& into, const char* sample, float x, float z, float radius, float full) {
    TXSoundVolume* v = into.AddVolume();
    v->SetSoundName(sample);
    v->SetNbLoops(2);
    v->SetPosition({x, 0, z, 1});
    v->SetVolumeRadius(radius);
    v->SetMaxVolumeRadius(full);
    return v;
  }
  // The level of the last of n passes of a tenth of a second.
  double Hear(int n = 3) {
    double level = 0;
    for (int i = 0; i < n; ++i) level = sound.Pass(0.1);
    return level;
  }
};

std::vector<uint8_t> BytesOf(TMemoryStream& stream) { return {stream.Memory(), stream.Memory() + stream.Size()}; }

// Record bytes: strings with their int32 length, floats by their bits.
struct TRecordBytes : soundtest::TBytes {
  TRecordBytes& I32(int32_t v) {
    U32(uint32_t(v));
    return *this;
  }
  TRecordBytes& Str(const std::string& s) {
    I32(int32_t(s.size()));
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  TRecordBytes& F32(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return I32(int32_t(bits));
  }
  TRecordBytes& B(uint8_t b) {
    data.push_back(b);
    return *this;
  }
};

TEST_F(TVolumesFixture, Records) {
  TMemoryStream stream;
  volumes->WriteToStream(&stream);
  TRecordBytes empty;
  empty.Str("Effects").Str("data\\sounds\\effects.txt").B(1).B(0).B(0).I32(0);
  EXPECT_EQ(BytesOf(stream), empty.data);

  TXSoundVolume* v = Place(*volumes, "Tone", 1, -3, 20, 5);
  v->SetPosition({1, 2, -3, 1});
  v->SetPriority(2);
  v->SetVolume(0.5f);
  v->SetConeOutsideVolume(0.25f);
  v->SetKillSndOutOfRad(true);
  stream.Clear();
  v->WriteToStream(&stream);
  TRecordBytes one;
  one.Str("SoundVolume0").Str("Effects").Str("data\\sounds\\effects.txt").Str("Tone").B(0).I32(2);
  one.F32(0.5f).F32(1).F32(100).F32(360).F32(360).F32(0.25f);  // volume, distances, cone
  one.I32(2).I32(-1).B(0).B(0);                                // loops, frequency, mute, pause
  one.F32(1).F32(2).F32(-3).F32(20).I32(0).B(1).F32(5);        // position, radius, offset, kill, full radius
  EXPECT_EQ(BytesOf(stream), one.data);

  // With a child of another class and a second volume the count is 2.
  volumes->CreateChild<TKRTDummyCube>();
  TXSoundVolume* second = Place(*volumes, "Chime", -4, 0, 6, 1);
  second->SetPlaying(true);
  EXPECT_EQ(second->Name, "SoundVolume2");
  stream.Clear();
  volumes->WriteToStream(&stream);
  const size_t countAt = empty.data.size() - 4;
  const std::vector<uint8_t> written = BytesOf(stream);
  EXPECT_EQ(std::vector<uint8_t>(written.begin() + long(countAt), written.begin() + long(countAt) + 4),
            (std::vector<uint8_t>{2, 0, 0, 0}));

  // Read back: the last radius written shows, the values come back, the
  // named samples are requested and the playing volume plays at once.
  effects->Samples().UnloadAll();
  TXSoundVolumes back;
  back.SetSoundLibrary(effects);
  stream.SetPosition(0);
  back.ReadFromStream(&stream);
  ASSERT_EQ(back.VolumeCount(), 2);
  TXSoundVolume* first = back.GetVolume(0);
  EXPECT_EQ(first->Name, "SoundVolume0");
  EXPECT_EQ(first->Radius(), 5);
  EXPECT_EQ(first->VolumeRadius(), 20);
  EXPECT_EQ(first->MaxVolumeRadius(), 5);
  EXPECT_EQ(first->ConeOutsideVolume(), 0.25f);
  EXPECT_EQ(first->SoundLibrary(), effects);
  EXPECT_FALSE(first->Playing());
  EXPECT_TRUE(back.GetVolume(1)->Playing());
  EXPECT_EQ(back.GetVolume(1)->Name, "SoundVolume2");
  for (const char* name : {"Tone", "Chime"}) EXPECT_TRUE(effects->Samples().FindSample(name)->Requested) << name;
  EXPECT_FALSE(effects->Samples().FindSample("Music")->Requested);
  TMemoryStream again;
  back.WriteToStream(&again);
  EXPECT_EQ(BytesOf(again), BytesOf(stream));

  // Damaged records and counts beyond the record: a read error, no crash,
  // and no volume made for a count the bytes cannot hold.
  for (int64_t cut : {int64_t(3), int64_t(countAt + 6), stream.Size() - 1}) {
    TMemoryStream part;
    part.WriteBuffer(stream.Memory(), cut);
    part.SetPosition(0);
    EXPECT_ANY_THROW(back.ReadFromStream(&part)) << cut;
  }
  TRecordBytes huge;
  huge.Str("").Str("").B(1).B(0).B(0).I32(1 << 30);
  TMemoryStream hugeStream;
  EXPECT_ANY_THROW(back.ReadFromStream(soundtest::StreamOf(hugeStream, huge.data)));
  EXPECT_EQ(back.VolumeCount(), 0);
}

TEST_F(TVolumesFixture, NamesAndRequestedSamples) {
  effects->Samples().UnloadAll();
  TXSoundVolume* a = volumes->AddVolume();
  TXSoundVolume* b = volumes->AddVolume();
  EXPECT_EQ(a->Name, "SoundVolume0");
  EXPECT_EQ(b->Name, "SoundVolume1");
  EXPECT_EQ(a->Radius(), 1);
  EXPECT_EQ(a->Material().FrontProperties().PolygonMode(), pmLines);
  a->SetSoundName("Chime");
  b->SetSoundName("NoSuchSound");
  EXPECT_TRUE(effects->Samples().FindSample("Chime")->Requested);
  EXPECT_FALSE(effects->Samples().FindSample("Tone")->Requested);
  // Each radius written shows on the sphere.
  a->SetMaxVolumeRadius(2);
  EXPECT_EQ(a->Radius(), 2);
  a->SetVolumeRadius(9);
  EXPECT_EQ(a->Radius(), 9);
}

// The listener hears a volume louder the nearer it comes, and nothing
// beyond VolumeRadius.
TEST_F(TVolumesFixture, LouderNearer) {
  Place(*volumes, "Tone", 0, -30, 20, 5)->SetPlaying(true);
  const float distances[] = {25, 15, 8, 2};
  std::vector<double> levels;
  for (float d : distances) {
    sound.camera.SetPosition({0, 0, -30 + d, 1});
    levels.push_back(Hear());
  }
  EXPECT_LT(levels[0], 1);
  for (size_t i = 1; i < levels.size(); ++i) EXPECT_GT(levels[i], levels[i - 1] + 100) << distances[i];
}

TEST_F(TVolumesFixture, ContainerSwitches) {
  TXSoundVolume* tone = Place(*volumes, "Tone", 0, 0, 10, 5);
  TXSoundVolume* chime = Place(*volumes, "Chime", 0, 0, 10, 5);
  volumes->SetPlaying(true);
  EXPECT_TRUE(tone->Playing());
  EXPECT_TRUE(chime->Playing());
  EXPECT_GT(Hear(), 1000);
  volumes->SetMute(true);
  EXPECT_TRUE(tone->Mute());
  EXPECT_TRUE(chime->Mute());
  EXPECT_LT(Hear(), 1);
  // A volume added afterwards is not muted.
  TXSoundVolume* late = Place(*volumes, "Tone", 0, 0, 10, 5);
  EXPECT_FALSE(late->Mute());
  late->SetPlaying(true);
  EXPECT_GT(Hear(), 1000);
  volumes->SetPlaying(false);
  EXPECT_FALSE(late->Playing());
  EXPECT_LT(Hear(), 1);

  // A copy takes the volumes and the switches as stored values.
  TXSoundVolumes copy;
  copy.Assign(volumes.get());
  ASSERT_EQ(copy.VolumeCount(), 3);
  EXPECT_TRUE(copy.Mute());
  EXPECT_FALSE(copy.Playing());
  EXPECT_EQ(copy.GetVolume(1)->SoundName(), "Chime");
  EXPECT_EQ(copy.GetVolume(2)->Mute(), false);
  EXPECT_EQ(copy.GetVolume(2)->VolumeRadius(), 10);
}

// A volume without library is saved, but its emitter never gets a channel.
TEST_F(TVolumesFixture, WithoutLibrarySavedAndSilent) {
  TXSoundVolumes bare;
  TXSoundVolume* v = Place(bare, "Tone", 0, 0, 10, 5);
  v->SetPlaying(true);
  EXPECT_EQ(v->SoundLibrary(), nullptr);
  EXPECT_LT(Hear(5), 1);
  EXPECT_TRUE(sound.output->PlayingEmitters().empty());
  TMemoryStream stream;
  bare.WriteToStream(&stream);
  TXSoundVolumes back;
  stream.SetPosition(0);
  back.ReadFromStream(&stream);
  ASSERT_EQ(back.VolumeCount(), 1);
  EXPECT_EQ(back.GetVolume(0)->SoundName(), "Tone");
}

}  // namespace
}  // namespace engine
