/*
 * Keeps a game date and time that runs faster or slower than real time, and turns it to and from
 * files and streams. One day-count value holds the date; Progress moves it on by whole game
 * seconds and carries the remainder in DeltaTime to the next call. The part getters decode that
 * value and the part setters go through SetPart, which the loaders use too, so an invalid part is
 * dropped wherever it comes from. One clock at a time can be made current for the process, and
 * ClockIntervalStep scales timed effects by a clock's speed.
 */
#include "script/gameclock.h"

#include <cmath>
#include <memory>

#include "base/files/fileio.h"
#include "base/files/tree.h"

namespace engine {

namespace {
TXDateTimeManager* gCurrentClock = nullptr;  // not owned
}  // namespace

// ---------------------------------------------------------------------------
// TXDateTimeManager

TXDateTimeManager::TXDateTimeManager() { Reset(); }

TXDateTimeManager::~TXDateTimeManager() {
  // Destroying a clock that isn't current leaves the current one in place.
  if (gCurrentClock == this) gCurrentClock = nullptr;
}

// Also the constructor's way of setting initial values. FileName is left as it was.
void TXDateTimeManager::Reset() {
  Enabled = true;
  TryEncodeDateTime({2000, 1, 1, 12, 0, 0, 0}, currentDateTime_);
  DeltaTime = 0;
  speedFactor_ = DefaultClockSpeedFactor;
  normalSpeedFactor_ = DefaultClockSpeedFactor;
}

void TXDateTimeManager::Progress(double elapsedSeconds) {
  // The raw factor decides: a stored 0 stops the clock although it reads
  // as 200, and a negative factor never runs it backwards.
  if (!Enabled || !(speedFactor_ > 0)) return;
  // With factor 200 and 0.016 s elapsed, 3.2 game seconds are due: the date moves by 3 and 0.2 /
  // 200 = 0.001 s stays for the next call. Without this carry, short frames at low factors would
  // never move the clock.
  DeltaTime = float(DeltaTime + elapsedSeconds);
  const double gameSeconds = double(speedFactor_) * double(DeltaTime);
  const int64_t whole = int64_t(gameSeconds);  // toward zero
  currentDateTime_ = (currentDateTime_ * SecsPerDay + double(whole)) / SecsPerDay;
  // The part of a game second not yet shown, kept in real seconds.
  DeltaTime = float((gameSeconds - double(whole)) / double(speedFactor_));
}

// A stored 0 can only arrive through ReadFromStream, since the setter ignores it.
float TXDateTimeManager::GetSpeedFactor() const { return speedFactor_ == 0 ? DefaultClockSpeedFactor : speedFactor_; }

void TXDateTimeManager::SetSpeedFactor(float value) {
  if (value != 0) speedFactor_ = value;
}

float TXDateTimeManager::GetNormalSpeedFactor() const {
  return normalSpeedFactor_ == 0 ? DefaultClockSpeedFactor : normalSpeedFactor_;
}

void TXDateTimeManager::SetNormalSpeedFactor(float value) {
  if (value != 0) normalSpeedFactor_ = value;
}

// Equals 1 at normal speed; 400 against a normal 200 gives 2. The getters replace a stored 0, so
// it never becomes the divisor.
float TXDateTimeManager::GetCurrentIntervalFactor() const { return GetSpeedFactor() / GetNormalSpeedFactor(); }

uint16_t TXDateTimeManager::GetYear() const { return DecodeDateTime(currentDateTime_).Year; }
uint16_t TXDateTimeManager::GetMonth() const { return DecodeDateTime(currentDateTime_).Month; }
uint16_t TXDateTimeManager::GetDay() const { return DecodeDateTime(currentDateTime_).Day; }
uint16_t TXDateTimeManager::GetHour() const { return DecodeDateTime(currentDateTime_).Hour; }
uint16_t TXDateTimeManager::GetMinute() const { return DecodeDateTime(currentDateTime_).Minute; }
uint16_t TXDateTimeManager::GetSecond() const { return DecodeDateTime(currentDateTime_).Second; }

// Replaces one part and re-encodes the whole date, so validity depends on the other parts: on 31
// January, setting month 2 changes nothing.
void TXDateTimeManager::SetPart(uint16_t TDateTimeParts::*part, uint16_t value) {
  TDateTimeParts parts = DecodeDateTime(currentDateTime_);
  parts.*part = value;
  TryEncodeDateTime(parts, currentDateTime_);  // unchanged when invalid
}

void TXDateTimeManager::SetYear(uint16_t value) { SetPart(&TDateTimeParts::Year, value); }
void TXDateTimeManager::SetMonth(uint16_t value) { SetPart(&TDateTimeParts::Month, value); }
void TXDateTimeManager::SetDay(uint16_t value) { SetPart(&TDateTimeParts::Day, value); }
void TXDateTimeManager::SetHour(uint16_t value) { SetPart(&TDateTimeParts::Hour, value); }
void TXDateTimeManager::SetMinute(uint16_t value) { SetPart(&TDateTimeParts::Minute, value); }
void TXDateTimeManager::SetSecond(uint16_t value) { SetPart(&TDateTimeParts::Second, value); }

void TXDateTimeManager::LoadFromFile(const std::string& fileName) {
  if (!FileStreamExists(fileName)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(fileName);
  if (!stream) return;
  LoadFromStream(*stream);
  // Reached only when loading did not raise, so a failed load keeps the earlier name.
  FileName = fileName;
}

void TXDateTimeManager::LoadFromStream(TStream& stream) {
  TKRTParserEx document;
  document.LoadFromStream(&stream);
  // A document without sections leaves the clock unchanged.
  if (document.SectionCount() == 0) return;
  const TKRTParserStruct* s = document.GetSection(0);
  // One part at a time, each checked against the date reached so far.
  SetYear(s->ReadWord("year", 2003));
  SetMonth(s->ReadWord("month", 7));
  SetDay(s->ReadWord("day", 15));
  SetHour(s->ReadWord("hour", 15));
  SetMinute(s->ReadWord("minute", 30));
  SetSecond(s->ReadWord("second", 18));
  // A 0 in the file is ignored by the setter and the present factor stays, whereas a missing key
  // gives 200.
  SetSpeedFactor(s->ReadSingle("speedfactor", 200));
  SetNormalSpeedFactor(s->ReadSingle("normalspeedfactor", 200));
}

void TXDateTimeManager::LoadFromEnvironmentNode(const TKRTParserStruct& node) {
  const std::string fileName = node.ReadString(DateTimeManagerFileKey, "");
  if (!fileName.empty()) LoadFromFile(fileName);
}

// Writes 21 bytes: six 16-bit parts, two floats and a flag byte. ReadFromStream must keep the same
// order and widths. The factors go out raw, and DeltaTime is not part of the record.
void TXDateTimeManager::WriteToStream(TStream* stream) const {
  if (!stream) return;
  const TDateTimeParts p = DecodeDateTime(currentDateTime_);
  for (uint16_t v : {p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second}) stream->WriteValue<uint16_t>(v);
  stream->WriteValue<float>(speedFactor_);
  stream->WriteValue<float>(normalSpeedFactor_);
  stream->WriteValue<uint8_t>(Enabled ? 1 : 0);
}

void TXDateTimeManager::ReadFromStream(TStream* stream) {
  if (!stream) return;
  // The whole record first: a truncated one raises before anything changes.
  uint16_t parts[6];
  for (uint16_t& v : parts) v = stream->ReadValue<uint16_t>();
  const float speed = stream->ReadValue<float>();
  const float normal = stream->ReadValue<float>();
  const uint8_t enabled = stream->ReadValue<uint8_t>();
  SetYear(parts[0]);
  SetMonth(parts[1]);
  SetDay(parts[2]);
  SetHour(parts[3]);
  SetMinute(parts[4]);
  SetSecond(parts[5]);
  // Assigned directly, not through the setters, so a saved 0 survives the round trip and still
  // stops the clock.
  speedFactor_ = speed;
  normalSpeedFactor_ = normal;
  Enabled = enabled != 0;
}

void TXDateTimeManager::MakeCurrent() { gCurrentClock = this; }

TXDateTimeManager* CurrentDateTimeManager() { return gCurrentClock; }

// Gives the fraction of an interval that has passed: at interval factor 2, 0.05 s of a 1000 ms
// interval yields 0.1. No clock means normal speed. intervalMs must not be zero.
double ClockIntervalStep(const TXDateTimeManager* clock, double elapsedSeconds, double intervalMs) {
  const double factor = clock ? double(clock->GetCurrentIntervalFactor()) : 1.0;
  return factor * elapsedSeconds * 1000.0 / intervalMs;
}

}  // namespace engine

// ---------------------------------------------------------------------------
// SFEncodeDT

extern "C" __attribute__((visibility("default"), used)) double SFEncodeDT(uint32_t year, uint32_t month, uint32_t day,
                                                                          uint32_t hour, uint32_t minute,
                                                                          uint32_t second, uint32_t milliSecond) {
  using namespace engine;
  TDateTime date = 0, time = 0;
  // An invalid date gives 0, but an invalid time only loses the time, leaving midnight of that
  // date.
  if (!TryEncodeDate(uint16_t(year), uint16_t(month), uint16_t(day), date)) return 0;
  if (TryEncodeTime(uint16_t(hour), uint16_t(minute), uint16_t(second), uint16_t(milliSecond), time)) date += time;
  return date;
}
