/*
 * Owns the game's sound output and passes the sound settings to it. Two managers matter here:
 * output_, which receives the settings, and the one ActiveSoundManager returns, which most getters
 * read. A written setting therefore reads back through them only while output_ is the active
 * manager. With none active those getters give fixed fallbacks, while group states, group volumes
 * and the master volume come from output_. LoadFromFile sends the values of the settings file
 * through the same setters.
 */
#include "sound/settings/soundsettings.h"

#include <charconv>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "sound/output/openaloutput.h"

namespace engine {

TXSoundManager::TXSoundManager() : output_(std::make_unique<TKRTSMOpenAL>()) {
  output_->SetMasterVolume(1);
  // Set before activation, because OpenOutput hands the channel count to the device as it opens
  // it.
  output_->SetMaxChannels(32);
  output_->SetActive(true);
}

TXSoundManager::~TXSoundManager() {
  // This can be a manager other than output_: whichever one is active gets switched off.
  if (TKRTSoundManager* active = ActiveSoundManager()) active->SetActive(false);
  output_.reset();
}

TXSoundManagerInterface TXSoundManager::SoundManagerInterface() const {
  // Another active manager also gives smiNone, even though output_ exists.
  return ActiveSoundManager() == output_.get() ? TXSoundManagerInterface::smiMOD : TXSoundManagerInterface::smiNone;
}

// Goes to output_ directly, so it can bring sound back when no manager is active and
// SetActive(true) would find nothing to switch on.
void TXSoundManager::SetSoundManagerInterface(TXSoundManagerInterface) { output_->SetActive(true); }

TKRTSoundManager* TXSoundManager::ActiveManager() const { return ActiveSoundManager(); }

bool TXSoundManager::Active() const { return ActiveSoundManager() && ActiveSoundManager()->Active(); }

void TXSoundManager::SetActive(bool value) {
  if (TKRTSoundManager* active = ActiveSoundManager()) active->SetActive(value);
}

// Reads of the active manager with the fallback when none is active.
#define ENGINE_SOUND_READ(TYPE, NAME, FALLBACK)                                      \
  TYPE TXSoundManager::NAME() const {                                                \
    TKRTSoundManager* active = ActiveSoundManager();                                 \
    return active ? static_cast<TYPE>(active->NAME()) : static_cast<TYPE>(FALLBACK); \
  }
// NAME is both the method defined here and the manager's getter it calls. The fallbacks are
// independent of output_: with no active manager MaxChannels gives 8, although the constructor set
// 32 on the output.
ENGINE_SOUND_READ(int32_t, MaxChannels, 8)
ENGINE_SOUND_READ(TKRTSoundEnvironment, Environment, TKRTSoundEnvironment::seDefault)
ENGINE_SOUND_READ(int32_t, OutputFrequency, 44100)
ENGINE_SOUND_READ(float, UpdateFrequency, 10.0f)
ENGINE_SOUND_READ(float, DistanceFactor, 1.0f)
ENGINE_SOUND_READ(float, RollOffFactor, 1.0f)
ENGINE_SOUND_READ(float, DopplerFactor, 1.0f)
ENGINE_SOUND_READ(TKRTBaseSceneObject*, Listener, nullptr)
#undef ENGINE_SOUND_READ

float TXSoundManager::HeightFactor() const {
  // HeightFactor and ScaleFactor are plain fields of the manager, not getters, so the macro above
  // does not fit them.
  TKRTSoundManager* active = ActiveSoundManager();
  return active ? active->HeightFactor : 1.0f;
}

float TXSoundManager::ScaleFactor() const {
  TKRTSoundManager* active = ActiveSoundManager();
  return active ? active->ScaleFactor : 1.0f;
}

float TXSoundManager::ActiveMasterVolume() const {
  TKRTSoundManager* active = ActiveSoundManager();
  return active ? active->MasterVolume() : 0.0f;
}

void TXSoundManager::SetMaxChannels(int32_t value) { output_->SetMaxChannels(value); }
void TXSoundManager::SetEnvironment(TKRTSoundEnvironment value) { output_->SetEnvironment(value); }
void TXSoundManager::SetOutputFrequency(int32_t value) { output_->SetOutputFrequency(value); }
void TXSoundManager::SetUpdateFrequency(float value) { output_->SetUpdateFrequency(value); }
void TXSoundManager::SetDistanceFactor(float value) { output_->SetDistanceFactor(value); }
void TXSoundManager::SetRollOffFactor(float value) { output_->SetRollOffFactor(value); }
void TXSoundManager::SetDopplerFactor(float value) { output_->SetDopplerFactor(value); }
void TXSoundManager::SetHeightFactor(float value) { output_->HeightFactor = value; }
void TXSoundManager::SetScaleFactor(float value) { output_->ScaleFactor = value; }
void TXSoundManager::SetSoundGroup(int32_t index, bool enabled, float power) {
  output_->SetSoundGroup(index, enabled, power);
}

void TXSoundManager::SetListener(TKRTBaseSceneObject* listener) { output_->SetListener(listener); }

void TXSoundManager::ProgressSound(const TKRTProgressTimes& times) {
  // Time reaches only the active manager; with none active the frame's progress is dropped.
  if (TKRTSoundManager* active = ActiveSoundManager()) active->ProgressSound(times);
}

bool TXSoundManager::HasGroupState(TKRTSoundVolumeGroup group, TKRTSoundPlayingMode mode) const {
  TKRTSoundManager* active = ActiveSoundManager();
  // output_ lives from the constructor to the destructor, so one of the two pointers is always
  // there to call.
  return (active ? active : output_.get())->HasGroupState(group, mode);
}

void TXSoundManager::SetGroupState(TKRTSoundVolumeGroup group, TKRTSoundPlayingMode mode, bool on) {
  // Unlike the volume setters, this writes to the active manager first and to output_ only when
  // none is active, the same choice HasGroupState makes, so a state is read where it was written.
  TKRTSoundManager* active = ActiveSoundManager();
  (active ? active : output_.get())->SetGroupState(group, mode, on);
}

float TXSoundManager::Volume(TKRTSoundVolumeGroup group) const {
  TKRTSoundManager* active = ActiveSoundManager();
  return (active ? active : output_.get())->GroupVolume(group);
}

// Written to output_ even while another manager is active; Volume then still reads that other one.
void TXSoundManager::SetVolume(TKRTSoundVolumeGroup group, float value) { output_->SetGroupVolume(group, value); }

float TXSoundManager::MasterVolume() const {
  TKRTSoundManager* active = ActiveSoundManager();
  return (active ? active : output_.get())->MasterVolume();
}

void TXSoundManager::SetMasterVolume(float value) { output_->SetMasterVolume(value); }

void TXSoundManager::LoadFromFile(const std::string& fileName) {
  std::string name = DataTreeFileName(fileName, "The sound settings");
  // Both early returns come before the first setter, so a refused name, a missing file or a
  // document without sections leaves the settings untouched.
  if (name.empty() || !FileStreamExists(name)) return;
  TKRTParserEx document;
  if (!document.LoadFromFile(name) || document.SectionCount() < 1) return;
  const TKRTParserStruct& n = *document.GetSection(0);
  // Each default is the getter's present value: for a missing key the setter receives the active
  // manager's value, or the getter's fallback when none is active.
  SetMaxChannels(n.ReadInteger("MaxChannels", MaxChannels()));
  if (n.HasPath("Environment")) {
    std::string text = n.ReadString("Environment", "");
    // The file holds the environment by name. An unknown name gives -1 and the present environment
    // stays.
    int index = EnumNameIndexOf(EnumNameTable<TKRTSoundEnvironment>, text, -1);
    if (index >= 0) SetEnvironment(TKRTSoundEnvironment(index));
  }
  SetOutputFrequency(n.ReadInteger("OutputFrequency", OutputFrequency()));
  SetUpdateFrequency(n.ReadSingle("UpdateFrequency", UpdateFrequency()));
  SetDistanceFactor(n.ReadSingle("DistanceFactor", DistanceFactor()));
  SetRollOffFactor(n.ReadSingle("RollOffFactor", RollOffFactor()));
  SetDopplerFactor(n.ReadSingle("DopplerFactor", DopplerFactor()));
  SetHeightFactor(n.ReadSingle("HeightFactor", HeightFactor()));
  SetScaleFactor(n.ReadSingle("ScaleFactor", ScaleFactor()));
  if (const TKRTParserStruct* groups = n.FindPath("groups")) {
    for (const TKRTParserStruct* group : groups->Children()) {
      int32_t index = 0;
      const std::string& text = group->Name;
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
      // The whole name must be a number: "3" gives group 3, while "3a" stops before its end and
      // gives 0, as do a name without digits and a number too large for int32_t. The group is
      // still passed on, with index 0.
      if (error != std::errc() || end != text.data() + text.size()) index = 0;
      // A group without its own keys is passed on as disabled with power 0.
      SetSoundGroup(index, group->ReadBoolean("enabled", false), group->ReadSingle("power", 0));
    }
  }
}

}  // namespace engine
