// The air: the weather and the wind of the world.
//
// The weather is one number from 0 (clear) to 99; the wind is a vector
// (x and z horizontal, y up). Each moves from where it stood when its
// target was set toward the target over an interval of game seconds, and
// can draw a new random target once it has arrived. The cloud layer reads
// the weather and the wind, and so do the falling particles; light patterns
// and scripts set targets and intervals through the setters.
//
// Air file (structured tree, first section; a missing key takes the default
// in brackets): "active" (True), "weather" (40), "weathertarget" (40),
// "weatherintervaltarget" (3600), "weatherrandom" (False),
// "windintervaltarget" (3600), "windrandom" (False), "weatherrandomstart"
// (0), "weatherrandomend" (100), "windvector" and "windvectortarget"
// (nodes "X", "Y", "Z", "W", each 1 when missing). The interval is applied
// before the vectors, so the wind transition starts from the file's wind.
//
// Record (map files): Active u8, Weather, WeatherTarget,
// WeatherIntervalTarget u16, WeatherRandom u8, WeatherRandomStart,
// WeatherRandomEnd, WeatherStartValue u16, WeatherStartTime i32,
// WindVector, WindVectorTarget 4 x f32, WindIntervalTarget u16,
// WindRandom u8, WindStartVector 4 x f32, WindStartTime i32 (73 bytes), and
// FileName (int32 length + bytes).
#pragma once

#include <cstdint>
#include <string>

#include "base/maths/vectortypes.h"

namespace engine {

class TStream;
class TXDateTimeManager;

class TXAir {
 public:
  // The byte size of the record without its file name.
  static constexpr int RecordBytes = 73;

  // Everything zero or False, no clock.
  TXAir() = default;

  // The clock the transitions are timed by; not owned.
  TXDateTimeManager* DateTimeManager() const { return clock_; }
  void SetDateTimeManager(TXDateTimeManager* clock) { clock_ = clock; }

  // Active; weather 40 toward 40 over 3600 s, random targets off and drawn
  // from 0 .. 99; wind (1, 0, 0, 1) toward itself over 3600 s, random off;
  // both transitions starting at stamp 0 from weather 0 and wind (1, 0, 0,
  // 1); FileName cleared.
  void Reset();

  // --- Settings (the operations light patterns and scripts call)
  bool Active = false;   // the step runs only while set
  std::string FileName;  // the air file last loaded
  uint16_t Weather() const { return weather_; }
  // Clamped to 0..99.
  void SetWeather(uint16_t value);
  uint16_t WeatherTarget() const { return weatherTarget_; }
  // Clamped to 0..99; the weather transition starts again from now.
  void SetWeatherTarget(uint16_t value);
  // Game seconds, 0 = at once; the weather transition starts again.
  uint16_t WeatherIntervalTarget() const { return weatherIntervalTarget_; }
  void SetWeatherIntervalTarget(uint16_t seconds);
  // Whether an arrived weather draws a new target between the two bounds
  // (the smaller one included, the larger one not).
  bool WeatherRandom = false;
  uint16_t WeatherRandomStart = 0;
  uint16_t WeatherRandomEnd = 0;

  TVector4f WindVector{0, 0, 0, 0};  // the wind now
  const TVector4f& WindVectorTarget() const { return windVectorTarget_; }
  // The wind transition starts again from the present wind, now.
  void SetWindVectorTarget(const TVector4f& v);
  uint16_t WindIntervalTarget() const { return windIntervalTarget_; }
  // Game seconds, 0 = at once; the wind transition starts again.
  void SetWindIntervalTarget(uint16_t seconds);
  // Whether an arrived wind draws a new random horizontal target.
  bool WindRandom = false;

  // --- Transition state
  uint16_t WeatherStartValue = 0;  // the weather when its transition began
  int32_t WeatherStartTime = 0;    // the clock's stamp then
  TVector4f WindStartVector{0, 0, 0, 0};
  int32_t WindStartTime = 0;
  // Second + 60 minute + 3600 hour + 86400 day of the month of the clock;
  // 0 without one.
  int32_t TimeStamp() const;

  // --- The frame step (only while Active)
  // The weather and the wind move toward their targets by the share of
  // their intervals that has passed; an arrived one may draw a new random
  // target. A stamp that went back (a new month began) counts as arrived
  // for both; for the weather so does a stamp that has not moved.
  void Step();

  // --- Files and records
  // Only when the file exists: LoadFromStream, then FileName := name.
  void LoadFromFile(const std::string& name);
  // The keys of the header comment; a document that does not parse
  // changes nothing.
  void LoadFromStream(TStream& stream);
  // The record of the header comment; nothing for a missing stream.
  void WriteToStream(TStream* stream) const;
  // The settings through their setters, then the transition state exactly
  // as written. A short record raises EReadError and changes nothing.
  void ReadFromStream(TStream* stream);

 private:
  TXDateTimeManager* clock_ = nullptr;  // not owned
  uint16_t weather_ = 0;
  uint16_t weatherTarget_ = 0;
  uint16_t weatherIntervalTarget_ = 0;
  TVector4f windVectorTarget_{0, 0, 0, 0};
  uint16_t windIntervalTarget_ = 0;
};

}  // namespace engine
