// Placed sound volumes: fixed sound places of a map. Each volume is a
// sphere in the scene (drawn as a wireframe while the map is edited) that
// carries one sound emitter and exposes its source's properties directly.
// The volumes are children of the render tree's container (registered as
// "TXSoundVolumes"), which gives them all one sound library and starts,
// mutes or pauses them together; the map stores the container in its map
// section and a map generation can read it from a file of its own.
//
// Sections: TXSoundVolume | TXSoundVolumes
#pragma once

#include <cstdint>
#include <string>

#include "effects/shapes/sphere.h"
#include "project/map/map.h"
#include "project/roles/projectlinks.h"
#include "project/roles/soundlinks.h"

namespace engine {

class TKRTBSoundEmitter;
class TKRTSoundSource;
class TXSoundLibrary;

// ---------------------------------------------------------------------------
// TXSoundVolume

class TXSoundVolume : public TKRTSphere {
 public:
  ENGINE_SCENE_OBJECT(TXSoundVolume)
  // Radius 1, both faces drawn as lines, drawn directly every frame.
  explicit TXSoundVolume(TComponent* owner = nullptr);

  // The first sound emitter among the behaviours, made on first use; its
  // source.
  TKRTBSoundEmitter* SoundEmitter();
  TKRTSoundSource& SoundSource();

  // The emitter's and its source's values. SoundLibrary is nullptr when the
  // source's library is not a library of the game's collection.
  TXSoundLibrary* SoundLibrary();
  void SetSoundLibrary(TXSoundLibrary* library);
  const std::string& SoundName();
  // Also marks the library's sample of that name requested, so that the
  // map load brings it in.
  void SetSoundName(const std::string& name);
  bool Playing();
  // Starts or stops the emitter at once (no fade).
  void SetPlaying(bool value);
  int32_t Priority();
  void SetPriority(int32_t value);
  float Volume();
  void SetVolume(float value);
  float MinDistance();
  void SetMinDistance(float value);
  float MaxDistance();
  void SetMaxDistance(float value);
  // Each radius is also shown by the sphere: the one written last.
  float VolumeRadius();
  void SetVolumeRadius(float value);
  float MaxVolumeRadius();
  void SetMaxVolumeRadius(float value);
  float InsideConeAngle();
  void SetInsideConeAngle(float value);
  float OutsideConeAngle();
  void SetOutsideConeAngle(float value);
  float ConeOutsideVolume();
  void SetConeOutsideVolume(float value);
  int32_t NbLoops();
  void SetNbLoops(int32_t value);
  int32_t Frequency();
  void SetFrequency(int32_t value);
  bool Mute();
  void SetMute(bool value);
  bool Pause();
  void SetPause(bool value);
  int32_t RandomOffset();
  void SetRandomOffset(int32_t value);
  bool KillSndOutOfRad();
  void SetKillSndOutOfRad(bool value);

  // The sphere's part, then from another volume every value through its
  // setter.
  void Assign(const TPersistent* source) override;

  // The volume's record; each value read goes through its setter in record
  // order, so a stored playing volume starts before its other values are
  // read. Both do nothing with nullptr.
  void WriteToStream(TStream* stream);
  void ReadFromStream(TStream* stream);
};

// ---------------------------------------------------------------------------
// TXSoundVolumes

class TXSoundVolumes : public TKRTBaseSceneObject,
                       public IXMapSectionPart,
                       public IXFileLoadLink,
                       public IXSoundVolumesLink {
 public:
  ENGINE_SCENE_OBJECT(TXSoundVolumes)
  using TKRTBaseSceneObject::TKRTBaseSceneObject;

  // Each setter stores the value and writes it to every volume; children of
  // other classes are left alone here and everywhere below.
  TXSoundLibrary* SoundLibrary() const;
  void SetSoundLibrary(TXSoundLibrary* library);
  bool Playing() const { return playing_; }
  void SetPlaying(bool value);
  bool Mute() const { return mute_; }
  void SetMute(bool value);
  bool Pause() const { return pause_; }
  void SetPause(bool value);

  // A new volume named "SoundVolume" + its index among the children, with
  // the container's library (not its switches).
  TXSoundVolume* AddVolume();
  // The index-th volume (children of other classes not counted).
  TXSoundVolume* GetVolume(int32_t index) const;
  int32_t VolumeCount() const;
  void Clear();

  // The scene object's part; from another container its volumes copied and
  // its switches as stored values (not pushed to the volumes).
  void Assign(const TPersistent* source) override;

  // The container's record: library names, the switches, the volumes. Both
  // do nothing with nullptr; reading checks the count against the bytes
  // left before anything is made.
  void WriteToStream(TStream* stream);
  void ReadFromStream(TStream* stream);

  // The roles: the map section's part, a generation's volume file (a name
  // inside the game folder; a missing file changes nothing) and the
  // resource's library.
  void WriteMapPart(TStream& stream) override { WriteToStream(&stream); }
  void ReadMapPart(TStream& stream) override { ReadFromStream(&stream); }
  void LoadFromFile(const std::string& fileName) override;
  void SetVolumesLibrary(TComponent* library) override;
  void ClearVolumes() override { Clear(); }

 private:
  TXSoundLibrary* library_ = nullptr;  // not owned; checked against the live libraries before use
  bool playing_ = true;
  bool mute_ = false;
  bool pause_ = false;
};

}  // namespace engine
