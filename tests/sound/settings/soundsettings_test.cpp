// The game's sound settings: the output it makes, its reads with no active
// manager, and the settings file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sound/output/openaloutput.h"
#include "sound/settings/soundsettings.h"
#include "tests/sound/sound_fixture.h"

namespace engine {
namespace {

struct TSettingsFixture : ::testing::Test {
  std::string oldFolder = std::filesystem::current_path();
  std::string folder = ::testing::TempDir() + "sound_settings";
  TSettingsFixture() {
    TKRTSMOpenAL::DefaultDeviceName() = TKRTSMOpenAL::LoopbackDeviceName;
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  ~TSettingsFixture() override {
    TKRTSMOpenAL::DefaultDeviceName().clear();
    std::filesystem::current_path(oldFolder);
  }
  void Write(const std::string& text) { std::ofstream("sound.cfg") << text; }
};

TEST_F(TSettingsFixture, CreatedActive) {
  TXSoundManager settings;
  EXPECT_TRUE(settings.Active());
  EXPECT_EQ(settings.ActiveManager(), &settings.Output());
  EXPECT_EQ(settings.SoundManagerInterface(), TXSoundManagerInterface::smiMOD);
  EXPECT_EQ(settings.ActiveMasterVolume(), 1.0f);
  EXPECT_EQ(settings.MaxChannels(), 32);
  EXPECT_EQ(settings.Output().Device()->SourceCount(), 32);
  // Deactivated: the reads give their fallbacks; Active := True does
  // nothing, writing SoundManagerInterface activates the output again.
  settings.SetActive(false);
  EXPECT_EQ(ActiveSoundManager(), nullptr);
  EXPECT_EQ(settings.ActiveMasterVolume(), 0.0f);
  EXPECT_EQ(settings.MaxChannels(), 8);
  EXPECT_EQ(settings.SoundManagerInterface(), TXSoundManagerInterface::smiNone);
  EXPECT_EQ(settings.UpdateFrequency(), 10.0f);
  // The engine options keep the player's volumes meanwhile.
  settings.SetMasterVolume(0.25f);
  EXPECT_EQ(settings.MasterVolume(), 0.25f);
  settings.SetActive(true);
  EXPECT_FALSE(settings.Active());
  settings.SetSoundManagerInterface(TXSoundManagerInterface::smiNone);
  EXPECT_TRUE(settings.Active());
  EXPECT_EQ(settings.ActiveMasterVolume(), 0.25f);
}

TEST_F(TSettingsFixture, SettingsFile) {
  TXSoundManager settings;
  settings.SetSoundGroup(1, true, 3);
  Write(
      "section.begin\n UpdateFrequency = 120\n Environment = seForest\n MaxChannels = 12\n"
      " HeightFactor = 0.5\n DopplerFactor = 20\n groups[3].enabled = True\n groups[3].power = 2\n"
      " groups[x].enabled = True\nsection.end\n");
  settings.LoadFromFile("sound.cfg");
  EXPECT_EQ(settings.UpdateFrequency(), 60.0f);
  EXPECT_EQ(settings.Environment(), TKRTSoundEnvironment::seForest);
  EXPECT_EQ(settings.MaxChannels(), 12);
  EXPECT_EQ(settings.HeightFactor(), 0.5f);
  EXPECT_EQ(settings.DopplerFactor(), 10.0f);
  const auto& groups = settings.Output().SoundGroups();
  ASSERT_EQ(groups.size(), 4u);
  EXPECT_TRUE(groups[3].Enabled);
  EXPECT_EQ(groups[3].Power, 2.0f);
  // Group 1 keeps its earlier setting; "x" is no number: group 0.
  EXPECT_TRUE(groups[1].Enabled);
  EXPECT_EQ(groups[1].Power, 3.0f);
  EXPECT_TRUE(groups[0].Enabled);
  EXPECT_FALSE(groups[2].Enabled);
  // An unknown environment keeps the current one; a missing file, or one
  // outside the game folder, changes nothing.
  Write("section.begin\n Environment = seSwamp\n UpdateFrequency = 5\nsection.end\n");
  settings.LoadFromFile("sound.cfg");
  EXPECT_EQ(settings.Environment(), TKRTSoundEnvironment::seForest);
  EXPECT_EQ(settings.UpdateFrequency(), 5.0f);
  for (const char* name : {"missing.cfg", "/etc/hostname", "..\\sound.cfg"}) {
    settings.LoadFromFile(name);
    EXPECT_EQ(settings.UpdateFrequency(), 5.0f) << name;
  }
}

// The sample game's settings.
TEST_F(TSettingsFixture, SampleSettings) {
  std::filesystem::current_path(soundtest::SamplesFolder());
  TXSoundManager settings;
  settings.LoadFromFile("data\\sounds\\sound.cfg");
  EXPECT_EQ(settings.MaxChannels(), 16);
  EXPECT_EQ(settings.Environment(), TKRTSoundEnvironment::seForest);
  ASSERT_GE(settings.Output().SoundGroups().size(), 2u);
  EXPECT_TRUE(settings.Output().SoundGroups()[1].Enabled);
}

}  // namespace
}  // namespace engine
