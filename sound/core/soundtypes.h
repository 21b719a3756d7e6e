// The sound subsystem's shared types: the small sets of modes and changes,
// the reverb environments, the ducking setting of a sound group and the
// output interfaces the settings name. The volume groups and playing modes
// themselves are declared with the project's roles (project/roles/projectobjects.h),
// which keep the group volumes of the engine options.
#pragma once

#include <cstdint>

#include "base/files/gametypes.h"
#include "project/roles/projectobjects.h"

namespace engine {

class TKRTBSoundEmitter;

// A set of the values of a small enumeration, one bit per value.
template <class E>
struct TSoundFlags {
  uint8_t Bits = 0;
  static constexpr uint8_t Bit(E e) { return uint8_t(1u << unsigned(e)); }
  constexpr bool Has(E e) const { return Bits & Bit(e); }
  constexpr bool Empty() const { return Bits == 0; }
  constexpr void Include(E e) { Bits |= Bit(e); }
  constexpr void Exclude(E e) { Bits &= uint8_t(~Bit(e)); }
  constexpr void Set(E e, bool on) { on ? Include(e) : Exclude(e); }
  constexpr void Clear() { Bits = 0; }
  friend constexpr bool operator==(TSoundFlags a, TSoundFlags b) { return a.Bits == b.Bits; }
};

using TKRTSoundPlayingModes = TSoundFlags<TKRTSoundPlayingMode>;

// What a source's change asks the manager to redo: sscSample reloads the
// channel with the new sound, sscStatus re-applies loop mode and frequency;
// sscTransformation is kept but nobody reads it.
enum class TKRTSoundSourceChange : uint8_t { sscTransformation, sscSample, sscStatus };
ENGINE_ENUM_NAMES(TKRTSoundSourceChange, 3, "sscTransformation", "sscSample", "sscStatus")
using TKRTSoundSourceChanges = TSoundFlags<TKRTSoundSourceChange>;
inline constexpr TKRTSoundSourceChanges AllSoundSourceChanges{7};

// Reverb presets; the output selects the preset of the same name.
enum class TKRTSoundEnvironment : uint8_t {
  seDefault,
  sePaddedCell,
  seRoom,
  seBathroom,
  seLivingRoom,
  seStoneroom,
  seAuditorium,
  seConcertHall,
  seCave,
  seArena,
  seHangar,
  seCarpetedHallway,
  seHallway,
  seStoneCorridor,
  seAlley,
  seForest,
  seCity,
  seMountains,
  seQuarry,
  sePlain,
  seParkingLot,
  seSewerPipe,
  seUnderWater,
  seDrugged,
  seDizzy,
  sePsychotic
};
ENGINE_ENUM_NAMES(TKRTSoundEnvironment, 26, "seDefault", "sePaddedCell", "seRoom", "seBathroom", "seLivingRoom",
                  "seStoneroom", "seAuditorium", "seConcertHall", "seCave", "seArena", "seHangar", "seCarpetedHallway",
                  "seHallway", "seStoneCorridor", "seAlley", "seForest", "seCity", "seMountains", "seQuarry", "sePlain",
                  "seParkingLot", "seSewerPipe", "seUnderWater", "seDrugged", "seDizzy", "sePsychotic")

// The outputs the settings can name; only smiMOD (the engine's output) is
// built.
enum class TXSoundManagerInterface : uint8_t { smiNone, smiMOD, smiBASS, smiOPENAL };
ENGINE_ENUM_NAMES(TXSoundManagerInterface, 4, "smiNone", "smiMOD", "smiBASS", "smiOPENAL")

// A sound group (the integer a source carries, unrelated to the volume
// groups): when Enabled, every emitter of the group but the nearest is
// ducked by (nearest's squared distance / its own) ^ Power.
struct TKRTSoundGroupSetting {
  bool Enabled = false;
  float Power = 1.0f;
  TKRTBSoundEmitter* Nearest = nullptr;  // recomputed on every pass; not owned
};

}  // namespace engine
