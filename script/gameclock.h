// The game clock: the in-game calendar date and time of day, running
// faster than real time by a speed factor, and the ratio between the
// current and the normal speed that time-based game logic (triggers,
// behaviours, groups, game objects) multiplies its own rates by.
//
// Sections:
//   TXDateTimeManager       the clock
//   current clock           the process-wide reference the environment sets
//   interval steps          the shared "factor x elapsed ms / interval" rule
//   SFEncodeDT              the exported date encoder
//
// Files: the clock's text file is a structured-tree document whose first
// section holds "year", "month", "day", "hour", "minute", "second",
// "speedfactor" and "normalspeedfactor"; the binary record (map streams) is
// 21 bytes: six uint16 parts, two float32 factors, one Enabled byte.
#pragma once

#include <cstdint>
#include <string>

#include "base/classes/classes.h"
#include "base/classes/datetime.h"

namespace engine {

class TKRTParserStruct;

// The environment key that names the clock's text file.
inline constexpr const char* DateTimeManagerFileKey = "datetimemanager.loadfromfile";
// The factor a raw speed factor of 0 reads as.
inline constexpr float DefaultClockSpeedFactor = 200.0f;

class TXDateTimeManager : public TObject {
 public:
  ENGINE_CLASS(TXDateTimeManager)
  // Starts reset.
  TXDateTimeManager();
  // Clears the current-clock reference when it points here.
  ~TXDateTimeManager() override;
  TXDateTimeManager(const TXDateTimeManager&) = delete;
  TXDateTimeManager& operator=(const TXDateTimeManager&) = delete;

  // Enabled; 1 January 2000, 12:00:00.000; nothing pending; both raw
  // factors 200.
  void Reset();
  // Advances by elapsed real seconds: the pending real time times the
  // speed factor gives whole game seconds, and the rest stays pending.
  // Nothing when disabled or when the raw speed factor is not above 0.
  void Progress(double elapsedSeconds);

  bool Enabled = true;
  // Real seconds accumulated but not yet a whole game second.
  float DeltaTime = 0;
  // The text file last loaded.
  std::string FileName;

  TDateTime GetCurrentDateTime() const { return currentDateTime_; }
  void SetCurrentDateTime(TDateTime value) { currentDateTime_ = value; }

  // Game seconds per real second; 200 when the raw value is 0. Setting 0
  // is ignored.
  float GetSpeedFactor() const;
  void SetSpeedFactor(float value);
  // The reference speed; same rules.
  float GetNormalSpeedFactor() const;
  void SetNormalSpeedFactor(float value);
  // The raw stored values (0 stops the clock although it reads as 200).
  float RawSpeedFactor() const { return speedFactor_; }
  float RawNormalSpeedFactor() const { return normalSpeedFactor_; }
  // SpeedFactor / NormalSpeedFactor, both as read: 1 at normal speed.
  float GetCurrentIntervalFactor() const;

  // Parts of CurrentDateTime. A setter replaces its one part and keeps the
  // others (milliseconds included); when the result is no valid date-time
  // nothing changes.
  uint16_t GetYear() const;
  uint16_t GetMonth() const;
  uint16_t GetDay() const;
  uint16_t GetHour() const;
  uint16_t GetMinute() const;
  uint16_t GetSecond() const;
  void SetYear(uint16_t value);
  void SetMonth(uint16_t value);
  void SetDay(uint16_t value);
  void SetHour(uint16_t value);
  void SetMinute(uint16_t value);
  void SetSecond(uint16_t value);

  // Only when the file exists (on disk or in a pack): LoadFromStream, then
  // FileName := name.
  void LoadFromFile(const std::string& fileName);
  // The text (or binary) tree document: the first section's keys, each
  // through its setter in file order, a missing key giving its preset.
  void LoadFromStream(TStream& stream);
  // Reads the key DateTimeManagerFileKey of an environment node and loads
  // the file it names (nothing for a missing or empty key).
  void LoadFromEnvironmentNode(const TKRTParserStruct& node);

  // The 21-byte binary record; nothing for a missing stream. Reading sets
  // the parts through their setters and stores the factors and Enabled
  // raw; a truncated record raises EReadError.
  void WriteToStream(TStream* stream) const;
  void ReadFromStream(TStream* stream);

  // This clock becomes the process-wide current clock.
  void MakeCurrent();

 private:
  void SetPart(uint16_t TDateTimeParts::*part, uint16_t value);

  TDateTime currentDateTime_ = 0;
  float speedFactor_ = DefaultClockSpeedFactor;        // raw
  float normalSpeedFactor_ = DefaultClockSpeedFactor;  // raw
};

// The clock last made current; none at start and after it is destroyed.
TXDateTimeManager* CurrentDateTimeManager();

// One interval step of time-based game logic: elapsed real seconds in
// milliseconds, scaled by the clock's current interval factor (1 without a
// clock), as a fraction of intervalMs. Callers add it to an accumulator and
// act when the sum passes 1.
double ClockIntervalStep(const TXDateTimeManager* clock, double elapsedSeconds, double intervalMs);

}  // namespace engine

// Exported by the program under this name (the symbol is in its dynamic
// symbol table), a plain C function: seven 32-bit arguments of which the
// low 16 bits are used; the date-time value comes back as a double. An
// invalid date gives 0; an invalid time gives the date alone.
extern "C" double SFEncodeDT(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                             uint32_t second, uint32_t milliSecond);
