// Sections: settings and setters, the frame step, files and records.
#include "environment/sky/air.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/files/fileio.h"
#include "base/files/tree.h"
#include "base/generalhelpers.h"
#include "environment/sky/envrandom_internal.h"
#include "script/gameclock.h"

namespace engine {

namespace {

// Upper bound for both the weather and its target; the values are unsigned, so the setters need no
// lower clamp.
constexpr uint16_t MaxWeather = 99;

// A new random interval: an hour and up to another hour of game time.
uint16_t RandomInterval() { return uint16_t(3600 + envrandom::RandomInt(3600)); }

// Reads 16 bytes in the order x, y, z, w, which has to stay the order WriteVector writes.
TVector4f ReadVector(TStream& s) {
  TVector4f v;
  v.x = s.ReadValue<float>();
  v.y = s.ReadValue<float>();
  v.z = s.ReadValue<float>();
  v.w = s.ReadValue<float>();
  return v;
}

void WriteVector(TStream& s, const TVector4f& v) {
  s.WriteValue<float>(v.x);
  s.WriteValue<float>(v.y);
  s.WriteValue<float>(v.z);
  s.WriteValue<float>(v.w);
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings and setters

void TXAir::Reset() {
  // The fields are assigned directly because the target and interval setters would stamp the
  // transitions with the clock's present time and take the present weather as their start.
  Active = true;
  FileName.clear();
  weather_ = 40;
  weatherTarget_ = 40;
  weatherIntervalTarget_ = 3600;
  WeatherRandom = false;
  WeatherRandomStart = 0;
  WeatherRandomEnd = 100;
  WindVector = windVectorTarget_ = {1, 0, 0, 1};
  windIntervalTarget_ = 3600;
  WindRandom = false;
  WeatherStartValue = 0;
  WeatherStartTime = 0;
  WindStartVector = {1, 0, 0, 1};
  WindStartTime = 0;
}

// Day 2 at 01:00:30 gives 172800 + 3600 + 30 = 176430. The month is not counted, so the stamp
// falls when a new month begins, and Step has to cope with that.
int32_t TXAir::TimeStamp() const {
  if (!clock_) return 0;
  return clock_->GetSecond() + 60 * clock_->GetMinute() + 3600 * clock_->GetHour() + 86400 * clock_->GetDay();
}

void TXAir::SetWeather(uint16_t value) { weather_ = std::min(value, MaxWeather); }

// Setting the same target again still restarts the transition, since the start value and stamp are
// taken anew on each call.
void TXAir::SetWeatherTarget(uint16_t value) {
  weatherTarget_ = std::min(value, MaxWeather);
  WeatherStartValue = weather_;
  WeatherStartTime = TimeStamp();
}

// Restarting from the present weather keeps a changed interval from making the value jump; with
// the old stamp, the share already passed would change at once.
void TXAir::SetWeatherIntervalTarget(uint16_t seconds) {
  weatherIntervalTarget_ = seconds;
  WeatherStartValue = weather_;
  WeatherStartTime = TimeStamp();
}

void TXAir::SetWindVectorTarget(const TVector4f& v) {
  windVectorTarget_ = v;
  WindStartVector = WindVector;
  WindStartTime = TimeStamp();
}

void TXAir::SetWindIntervalTarget(uint16_t seconds) {
  windIntervalTarget_ = seconds;
  WindStartVector = WindVector;
  WindStartTime = TimeStamp();
}

// ---------------------------------------------------------------------------
// The frame step

void TXAir::Step() {
  // While inactive nothing moves, but the start stamps stay. Once Active is set again, the time
  // spent inactive counts as passed.
  if (!Active) return;
  envrandom::Randomize();
  // Held in 64 bits so that subtracting a start stamp, which a record may have set to any int32
  // value, cannot overflow.
  const int64_t now = TimeStamp();

  // The weather: arrived at the end of its interval, and also when no time
  // has passed or the stamp went back.
  double e = 1;
  // Without a clock or with an interval of 0, e stays 1 and the weather reaches its target in this
  // step.
  if (clock_ && weatherIntervalTarget_ > 0) {
    const double l = double(now - WeatherStartTime) / weatherIntervalTarget_;
    e = l > 0 ? std::min(l, 1.0) : 1;
  }
  // From 40 toward 60 over 3600 s, 900 s passed give e = 0.25 and a weather of 45. The target is
  // widened to double first, so a falling weather gets a proper negative difference.
  SetWeather(uint16_t(std::nearbyint(WeatherStartValue + (double(weatherTarget_) - WeatherStartValue) * e)));
  // The comparison is exact on purpose: e is either the literal 1 or capped by min at exactly 1.0.
  if (WeatherRandom && e == 1) {
    const int32_t low = std::min(WeatherRandomStart, WeatherRandomEnd);
    const int32_t high = std::max(WeatherRandomStart, WeatherRandomEnd);
    // The bounds may come in either order. With 0 and 100 the draw runs from 0 to 99.
    SetWeatherTarget(uint16_t(low + envrandom::RandomInt(high - low)));
    // The weather has just been set to its old target, so the new transition starts from there and
    // nothing jumps.
    SetWeatherIntervalTarget(RandomInterval());
  }

  // The wind. When a new month begins the day of the month falls and the
  // stamp goes back: the wind counts as arrived then (not as just started,
  // which would snap it back to its start until the day caught up).
  float c = 1;
  // A stamp that has not moved gives c = 0 here, so the wind stays at its start, whereas the
  // weather counts that case as arrived.
  if (clock_ && windIntervalTarget_ > 0) {
    const int64_t passed = now - WindStartTime;
    c = passed < 0 ? 1 : float(std::min(double(passed) / windIntervalTarget_, 1.0));
  }
  const TVector4f& a = WindStartVector;
  const TVector4f& b = windVectorTarget_;
  WindVector = {a.x + (b.x - a.x) * c, a.y + (b.y - a.y) * c, a.z + (b.z - a.z) * c, a.w + (b.w - a.w) * c};
  if (WindRandom && c == 1) {
    const float r1 = envrandom::Random();
    const float r2 = envrandom::Random();
    // A draw of 0.75 becomes 0.5, and 0 becomes -1. The y part is 0, which keeps random winds
    // horizontal.
    SetWindVectorTarget({(r1 - 0.5f) * 2, 0, (r2 - 0.5f) * 2, 1});
    SetWindIntervalTarget(RandomInterval());
  }
}

// ---------------------------------------------------------------------------
// Files and records

void TXAir::LoadFromFile(const std::string& name) {
  // A missing file leaves the settings and FileName as they were.
  if (!FileStreamExists(name)) return;
  std::unique_ptr<TStream> stream = CreateFileStream(name);
  if (!stream) return;
  LoadFromStream(*stream);
  FileName = name;
}

void TXAir::LoadFromStream(TStream& stream) {
  TKRTParserEx document;
  if (!document.LoadFromStream(&stream) || document.SectionCount() == 0) return;
  const TKRTParserStruct& root = *document.GetSection(0);
  // Numbers are taken as words, as the file's integers always were.
  auto word = [&](const char* key, int32_t def) { return uint16_t(root.ReadInteger(key, def)); };
  // Each component is looked up on its own, so a file may give only some of them and the others
  // become 1.
  auto vector = [&](const std::string& key) {
    return TVector4f{root.ReadSingle(key + ".X", 1), root.ReadSingle(key + ".Y", 1), root.ReadSingle(key + ".Z", 1),
                     root.ReadSingle(key + ".W", 1)};
  };
  Active = root.ReadBoolean("active", true);
  // This has to come before the target and interval setters, which copy the present weather as the
  // start value. A negative number wraps as a word, -1 to 65535, and is then clamped to 99.
  SetWeather(word("weather", 40));
  SetWeatherTarget(word("weathertarget", 40));
  SetWeatherIntervalTarget(word("weatherintervaltarget", 3600));
  WeatherRandom = root.ReadBoolean("weatherrandom", false);
  SetWindIntervalTarget(word("windintervaltarget", 3600));
  WindRandom = root.ReadBoolean("windrandom", false);
  WeatherRandomStart = word("weatherrandomstart", 0);
  WeatherRandomEnd = word("weatherrandomend", 100);
  // Assigned before the target, whose setter copies WindVector into WindStartVector.
  WindVector = vector("windvector");
  SetWindVectorTarget(vector("windvectortarget"));
}

// The order and widths must match ReadFromStream. The sizes add up as 18 bytes through
// WeatherStartTime, 32 for two vectors, 3 for the wind interval and flag, 16 for the start vector
// and 4 for its stamp: 73.
void TXAir::WriteToStream(TStream* stream) const {
  if (!stream) return;
  TStream& s = *stream;
  s.WriteValue<uint8_t>(Active ? 1 : 0);
  s.WriteValue<uint16_t>(weather_);
  s.WriteValue<uint16_t>(weatherTarget_);
  s.WriteValue<uint16_t>(weatherIntervalTarget_);
  s.WriteValue<uint8_t>(WeatherRandom ? 1 : 0);
  s.WriteValue<uint16_t>(WeatherRandomStart);
  s.WriteValue<uint16_t>(WeatherRandomEnd);
  s.WriteValue<uint16_t>(WeatherStartValue);
  s.WriteValue<int32_t>(WeatherStartTime);
  WriteVector(s, WindVector);
  WriteVector(s, windVectorTarget_);
  s.WriteValue<uint16_t>(windIntervalTarget_);
  s.WriteValue<uint8_t>(WindRandom ? 1 : 0);
  WriteVector(s, WindStartVector);
  s.WriteValue<int32_t>(WindStartTime);
  StreamWriteString(stream, FileName);
}

void TXAir::ReadFromStream(TStream* stream) {
  if (!stream) return;
  TStream& s = *stream;
  // The whole record first: a short one changes nothing.
  const bool active = s.ReadValue<uint8_t>() != 0;
  // The values wait in locals because a read can raise halfway through; no member is touched until
  // the file name has been read too.
  const uint16_t weather = s.ReadValue<uint16_t>();
  const uint16_t weatherTarget = s.ReadValue<uint16_t>();
  const uint16_t weatherInterval = s.ReadValue<uint16_t>();
  const bool weatherRandom = s.ReadValue<uint8_t>() != 0;
  const uint16_t randomStart = s.ReadValue<uint16_t>();
  const uint16_t randomEnd = s.ReadValue<uint16_t>();
  const uint16_t weatherStartValue = s.ReadValue<uint16_t>();
  const int32_t weatherStartTime = s.ReadValue<int32_t>();
  const TVector4f wind = ReadVector(s);
  const TVector4f windTarget = ReadVector(s);
  const uint16_t windInterval = s.ReadValue<uint16_t>();
  const bool windRandom = s.ReadValue<uint8_t>() != 0;
  const TVector4f windStart = ReadVector(s);
  const int32_t windStartTime = s.ReadValue<int32_t>();
  std::string fileName = StreamReadString(stream);

  Active = active;
  SetWeather(weather);
  SetWeatherTarget(weatherTarget);
  SetWeatherIntervalTarget(weatherInterval);
  WeatherRandom = weatherRandom;
  WeatherRandomStart = randomStart;
  WeatherRandomEnd = randomEnd;
  // Restored after the setters, which have just overwritten the start value and stamp with the
  // present ones. In the other order, a loaded transition would begin again from the moment of
  // loading.
  WeatherStartValue = weatherStartValue;
  WeatherStartTime = weatherStartTime;
  WindVector = wind;
  SetWindVectorTarget(windTarget);
  SetWindIntervalTarget(windInterval);
  WindRandom = windRandom;
  // The same holds for the wind: both of its setters replace the start vector and stamp, so the
  // recorded ones go in last.
  WindStartVector = windStart;
  WindStartTime = windStartTime;
  FileName = std::move(fileName);
}

}  // namespace engine
