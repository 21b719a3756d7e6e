// The general utilities: logging and pauses, handle tests, texts and
// conversions, file names and files, dates, versions, debug values and
// delimited lists; and the values the family declares after its rows.
//
// Sections: logging | handles | texts | files and dates | versions |
//           debug values | delimited lists | rows | declarations
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <thread>

#include "base/classes/classes.h"
#include "base/classes/datetime.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/texthelpers.h"
#include "base/generalhelpers.h"
#include "project/project.h"
#include "script/symbols/symbols.h"
#include "scriptapi/frame/owners.h"
#include "scriptapi/misc/misc.h"

namespace engine::scriptapi {

namespace misc_utilities {
namespace {

// Runs a routine's body inside the native guard.
template <class R, class F>
R Guarded(F&& body) noexcept {
  // Guarded is noexcept, so an exception that got past NativeGuard would end the program instead
  // of reaching the script.
  return NativeGuard<R>("script API", std::forward<F>(body));
}

// ---------------------------------------------------------------------------
// Logging and pauses

void SafeSleep() {
  // Read afresh at each call. DeclareMiscValues binds this field to the script variable
  // IntSafeSleepTime, so a script's change counts from the next Safe call. Zero or less only
  // yields the thread.
  const int32_t ms = ScriptRegisters().SafeSleepTime;
  if (ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  else
    std::this_thread::yield();
}
// "Init" becomes "----- Init -----". LogOpen calls this inside its guard, as building the text
// allocates.
std::string Block(TScriptStringRef msg) { return "----- " + msg.str() + " -----"; }

// Blocks the calling thread. Zero or less returns at once, without the yield that SafeSleep does.
void Sleep(int32_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
// Drops its text. The rows use it for both Trace and SafeTrace, so SafeTrace does not pause
// either.
void Trace(TScriptStringRef) {}
void Log(TScriptStringRef msg) {
  Guarded<void>([&] { LogMessage(msg.str()); });
}
void LogEx(TScriptStringRef msg) {
  Guarded<void>([&] { LogSetCaption(msg.str()); });
}
void ErrorLog(TScriptStringRef msg) {
  Guarded<void>([&] { LogErr(msg.str()); });
}
void TimeLog(TScriptStringRef msg) {
  Guarded<void>([&] { LogTimed(msg.str()); });
}
// Begins a block that LogClose ends, so scripts have to call the two in pairs.
void LogOpen(TScriptStringRef msg) {
  Guarded<void>([&] { LogBlockBegin(Block(msg)); });
}
void LogClose() {
  Guarded<void>([] { LogBlockEnd(); });
}
void TimeLogReset() { ResetLogTimer(); }
// The Safe forms: the plain one, then the pause.
template <auto Plain>
void Safe(TScriptStringRef msg) {
  // Plain is a template argument, so each Safe form is a function of its own that Row can take the
  // address of. The line is logged before the pause, not after it.
  Plain(msg);
  SafeSleep();
}
// Written out because LogClose takes no message and so does not fit the Safe template.
void SafeLogClose() {
  LogClose();
  SafeSleep();
}
// Booleans from scripts arrive as 32-bit integers and pass through ArgBool. The setting is shared,
// so it changes logging for more than the calling script.
void SetLogFileEnabled(int32_t value) { LogSettings().LogFileEnabled = ArgBool(value); }
bool GetLogFileEnabled() { return LogSettings().LogFileEnabled; }

// ---------------------------------------------------------------------------
// Handle tests and class names

bool IsGameObjectByHandle(int32_t h) { return CheckGameObjectHandle(h) != nullptr; }
bool IsGroupByHandle(int32_t h) { return ResolveGroupHandle(h) != nullptr; }
bool IsPlayerByHandle(int32_t h) { return CheckPlayerHandle(h) != nullptr; }
bool IsElementByHandle(int32_t h) { return ResolveGuiHandle(h) != nullptr; }
// Zero and negative handles give empty text without a lookup. Unlike GetDetectClassName, this does
// not ask whether the object is live.
void GetObjectClassNameByHandle(TScriptString* result, int32_t h) {
  Text(result, [&] { return h > 0 ? ScriptHandles().ClassNameOf(h) : std::string(); });
}
// The class is looked up only after IsLiveObject agrees; any other handle gives empty text.
void GetDetectClassName(TScriptString* result, int32_t h) {
  Text(result, [&] { return IsLiveObject(h) ? ScriptHandles().ClassNameOf(h) : std::string(); });
}
bool GetDetectClassInstance(int32_t h) { return IsLiveObject(h); }

// ---------------------------------------------------------------------------
// Texts and conversions. Positions count from 1; 0 is "not found".

// Position of what in text from the 1-based position from, 0 when absent.
int32_t PositionOf(std::string_view what, std::string_view text, int32_t from) {
  // These tests come before the subtraction, as from = 0 would wrap to a huge offset. An empty
  // what counts as absent, though find would report it at the start. Looking for "b" in "abcb"
  // from 3 starts at offset 2, hits offset 3 and returns 4.
  if (what.empty() || from < 1 || size_t(from) > text.size()) return 0;
  size_t at = text.find(what, size_t(from - 1));
  return at == std::string_view::npos ? 0 : int32_t(at + 1);
}

bool SameTextOf(TScriptStringRef a, TScriptStringRef b) { return SameText(a.view(), b.view()); }
// Both texts are lowered, so case does not matter. The position found in the lowered copy is given
// as one in the source, which relies on LowerCase keeping the length.
int32_t StrPos(TScriptStringRef substr, TScriptStringRef source) {
  return Guarded<int32_t>([&] { return PositionOf(LowerCase(substr.view()), LowerCase(source.view()), 1); });
}
int32_t StrPosEx(TScriptStringRef substr, TScriptStringRef source, int32_t from) {
  return Guarded<int32_t>([&] { return PositionOf(LowerCase(substr.view()), LowerCase(source.view()), from); });
}
// Takes source first and substr second, the reverse of StrPos, so the arguments are swapped in the
// call.
bool StrExists(TScriptStringRef source, TScriptStringRef substr) { return StrPos(substr, source) > 0; }
void SubStr(TScriptString* result, TScriptStringRef source, int32_t index, int32_t count) {
  Text(result, [&] {
    std::string_view s = source.view();
    // An index below 1 counts as 1 and count is not shortened for it: index 0 with count 2 gives
    // the first two characters.
    const int64_t from = std::max<int64_t>(index, 1) - 1;
    // Tested before substr, which throws when the start lies past the end. A count that is too
    // large needs no test, since substr stops at the end: "abc" from 2 for 10 gives "bc".
    if (count <= 0 || from >= int64_t(s.size())) return std::string();
    return std::string(s.substr(size_t(from), size_t(count)));
  });
}
void StrReplace(TScriptString* result, TScriptStringRef in, TScriptStringRef what, TScriptStringRef to) {
  Text(result, [&] {
    std::string_view text = in.view();
    // An empty what would be found at every position without moving at forward, and the loop below
    // would never end.
    if (what.Length() == 0) return std::string(text);
    const std::string lower = LowerCase(text), find = LowerCase(what.view());
    std::string out;
    size_t at = 0;
    // Hits are searched in the lowered copy but the pieces between them come from the original, so
    // the rest keeps its case; both must have the same length. Inserted text is not searched
    // again: "aXbx" with "x" replaced by "xx" gives "axxbxx".
    for (size_t hit; (hit = lower.find(find, at)) != std::string::npos; at = hit + find.size())
      out.append(text.substr(at, hit - at)).append(to.view());
    return out.append(text.substr(at));
  });
}
int32_t StrLength(TScriptStringRef s) { return s.Length(); }
void StrToUpperCase(TScriptString* result, TScriptStringRef s) {
  Text(result, [&] { return UpperCase(s.view()); });
}
void StrToLowerCase(TScriptString* result, TScriptStringRef s) {
  Text(result, [&] { return LowerCase(s.view()); });
}
void StrTrim(TScriptString* result, TScriptStringRef s) {
  Text(result, [&] {
    // Cuts bytes 0 to 32 at both ends, so tabs, line breaks and control characters go as well as
    // blanks. Through uint8_t, bytes above 127 do not turn negative and get cut too.
    std::string_view v = s.view();
    while (!v.empty() && uint8_t(v.front()) <= 32) v.remove_prefix(1);
    while (!v.empty() && uint8_t(v.back()) <= 32) v.remove_suffix(1);
    return std::string(v);
  });
}
void IntToStr(TScriptString* result, int32_t v) {
  Text(result, [&] { return std::to_string(v); });
}
void BoolToStr(TScriptString* result, int32_t v) {
  Text(result, [&] { return std::string(ArgBool(v) ? "True" : "False"); });
}
void FloatToStr(TScriptString* result, float v) {
  Text(result, [&] { return FloatToText(v); });
}
// Leading blanks, an optional sign, then decimal digits, or hexadecimal
// digits after "$", "x" or "0x"; nothing else. False for anything else and
// for values beyond 32 bits.
bool ParseInteger(std::string_view s, int32_t& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  // The sign comes before the prefix, so "-$10" reads as -16, while "$-10" fails at its '-'.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  // A lone "0" matches neither prefix form, because the second needs a character after it, and so
  // stays decimal.
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Refuses texts with no digits left: empty, blanks alone, a bare sign or a bare prefix such as
  // "$".
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    // The 99 lies above both bases, so the one test below refuses foreign characters, trailing
    // blanks and, in decimal, the letters a to f.
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
    if (digit >= base) return false;
    v = v * base + digit;
    // Tested after each digit, so v cannot overflow 64 bits however long the text. The decimal
    // bound is one above INT32_MAX to let "-2147483648" through; without its sign that number is
    // refused by the last range test.
    if (v > (base == 16 ? int64_t(0xFFFFFFFF) : int64_t(INT32_MAX) + 1)) return false;
  }
  // "$FFFFFFFF" is 4294967295 here and becomes -1.
  if (base == 16) v = int64_t(int32_t(uint32_t(v)));  // hexadecimal texts give the bits
  // v is 64 bits wide, so even the lowest 32-bit value can be negated. "-$80000000" turns into
  // 2147483648 and is refused by the next line.
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  // Written only on success, so a caller's value survives a refused text.
  value = int32_t(v);
  return true;
}
// A refused text gives 0, which a script cannot tell from a real "0".
int32_t StrToInt(TScriptStringRef s) {
  int32_t v = 0;
  return ParseInteger(s.view(), v) ? v : 0;
}
// Besides "True", a text that reads as a number other than zero is true. Anything else, "False"
// and unreadable text included, is false.
bool StrToBool(TScriptStringRef s) {
  if (SameText(s.view(), "True")) return true;
  long double v = 0;
  return TextToFloat(s.view(), v) && v != 0;
}
// Parsed as long double and then narrowed to float, so long fractions lose digits. Text that is no
// number gives 0.
float StrToFloat(TScriptStringRef s) { return float(TextToFloatDef(s.view(), 0.0L)); }

// ---------------------------------------------------------------------------
// File names, files and dates

// The name part without its extension: after the last '\', '/' or ':',
// cut at its last '.'.
std::string NameWithoutExt(std::string_view path) {
  size_t slash = path.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The dot is looked for in the name part only, so one in a folder name does not count:
  // "maps/v1.2/unit.tar.gz" gives "unit.tar". A name such as ".cfg" gives empty text.
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}
void ExtractFileNameOf(TScriptString* result, TScriptStringRef f) {
  Text(result, [&] { return NameWithoutExt(f.view()); });
}
void ExtractFileExtOf(TScriptString* result, TScriptStringRef f) {
  Text(result, [&] { return ExtractFileExt(f.str()); });
}
void ExtractFilePathOf(TScriptString* result, TScriptStringRef f) {
  Text(result, [&] { return ExtractFilePath(f.str()); });
}
bool IsFileExists(TScriptStringRef f) {
  return Guarded<bool>([&] {
    // Gives the save folder's path when the file is there, else the name as passed in. The empty
    // string means refused and must not reach the stream test.
    const std::string name = ScriptReadFileName(f.str());
    return !name.empty() && FileStreamExists(name);
  });
}

// A local date-time packed as file systems of old kept it: the date in the
// high 16 bits (day, month, year - 1980), the time in the low 16 (seconds
// / 2, minutes, hours). Years outside 1980..2107 do not fit: -1.
int32_t PackDateTime(const std::tm& t) {
  // tm_year counts from 1900. The year has seven bits here, hence the bound of 127.
  const int year = t.tm_year + 1900 - 1980;
  if (year < 0 || year > 127) return -1;
  // tm_mon counts from 0, so 1 is added. 15 March 2024 gives 15 + 3 * 32 + 44 * 512 = 22639.
  const uint32_t date = uint32_t(t.tm_mday) | uint32_t(t.tm_mon + 1) << 5 | uint32_t(year) << 9;
  // Halved to fit five bits, so odd seconds are lost: 31 is stored as 15 and comes back as 30.
  const uint32_t time = uint32_t(t.tm_sec / 2) | uint32_t(t.tm_min) << 5 | uint32_t(t.tm_hour) << 11;
  // From 2044 on the top bit is set and the result is negative, so callers must not take every
  // negative value for a failure. -1 itself cannot be a date, as its month bits would read 15.
  return int32_t(date << 16 | time);
}
bool UnpackDateTime(int32_t packed, TDateTimeParts& parts) {
  // Unsigned, so that the shifts bring in zeros for negative values, which are the dates from 2044
  // on.
  const uint32_t v = uint32_t(packed), date = v >> 16, time = v & 0xFFFF;
  parts.Day = uint16_t(date & 31);
  parts.Month = uint16_t(date >> 5 & 15);
  parts.Year = uint16_t((date >> 9) + 1980);
  parts.Second = uint16_t((time & 31) * 2);
  parts.Minute = uint16_t(time >> 5 & 63);
  parts.Hour = uint16_t(time >> 11);
  parts.MilliSecond = 0;
  // The bit fields can hold month 15 or hour 31, so the parts have to pass both tests. parts is
  // filled in even when the result is false and must not be used then.
  return IsValidDate(parts.Year, parts.Month, parts.Day) &&
         IsValidTime(parts.Hour, parts.Minute, parts.Second, parts.MilliSecond);
}

// The format letters: yyyy and yy year, mm and m month, dd and d day, hh
// and h hour (24-hour clock), nn and n minutes, ss and s seconds, zzz and z
// milliseconds; text in quotes and every other character copied.
std::string FormatDateTime(std::string_view format, const TDateTimeParts& p) {
  std::string out;
  // Writes the last two digits with a leading zero: 7 gives "07", 2024 would give "24".
  auto two = [&](int v) {
    out.push_back(char('0' + v / 10 % 10));
    out.push_back(char('0' + v % 10));
  };
  for (size_t i = 0; i < format.size();) {
    const char c = format[i];
    // Setting bit 0x20 makes upper case letters equal to lower case ones, so "YYYY" and "yyyy"
    // work alike and a mixed run counts as one.
    const char lower = char(c | 0x20);
    size_t run = 1;
    while (i + run < format.size() && char(format[i + run] | 0x20) == lower) ++run;
    if (c == '"' || c == '\'') {
      // The quotes themselves are dropped. Without a closing one the rest of the format is copied,
      // and i then lies past the end, which stops the loop.
      size_t end = format.find(c, i + 1);
      if (end == std::string_view::npos) end = format.size();
      out.append(format.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    int value = -1;
    switch (lower) {
      case 'y':
        // Takes at most four letters at a time; a longer run goes round the loop again. A single y
        // also prints two digits, unlike the other letters, which drop the leading zero when
        // single.
        if (run >= 4) {
          out += std::to_string(p.Year);
          run = 4;
        } else {
          two(p.Year % 100);
          run = std::min<size_t>(run, 2);
        }
        i += run;
        continue;
      case 'm':
        value = p.Month;
        break;
      case 'd':
        value = p.Day;
        break;
      case 'h':
        value = p.Hour;
        break;
      case 'n':
        value = p.Minute;
        break;
      case 's':
        value = p.Second;
        break;
      case 'z':
        // Three letters give three digits, so 7 prints as "007". With one or two, each z prints
        // the plain number by itself.
        if (run >= 3) {
          out.push_back(char('0' + p.MilliSecond / 100 % 10));
          two(p.MilliSecond % 100);
          i += 3;
        } else {
          out += std::to_string(p.MilliSecond);
          i += 1;
        }
        continue;
      default:
        // Copies c and not lower, so that a letter with no meaning here keeps its case.
        out.push_back(c);
        ++i;
        continue;
    }
    // A run longer than two is taken in pairs and the odd letter then printed plain: "ddd" on the
    // 5th gives "055".
    if (run >= 2) {
      two(value);
      i += 2;
    } else {
      out += std::to_string(value);
      i += 1;
    }
  }
  return out;
}

TDateTimeParts LocalParts(std::time_t when, int milliseconds) {
  std::tm t{};
  // Fills the caller's own t, where plain localtime would return a buffer shared with other
  // callers.
  localtime_r(&when, &t);
  TDateTimeParts p;
  // std::tm counts years from 1900 and months from 0; TDateTimeParts holds them as written, which
  // the validity tests and FormatDateTime expect.
  p.Year = uint16_t(t.tm_year + 1900);
  p.Month = uint16_t(t.tm_mon + 1);
  p.Day = uint16_t(t.tm_mday);
  p.Hour = uint16_t(t.tm_hour);
  p.Minute = uint16_t(t.tm_min);
  p.Second = uint16_t(t.tm_sec);
  p.MilliSecond = uint16_t(milliseconds);
  return p;
}

// Returns the last write time in local time, packed. A refused name, a file not found on disk and
// a year that does not fit all give -1.
int32_t FileAge(TScriptStringRef f) {
  return Guarded<int32_t>([&] {
    const std::string name = ScriptReadFileName(f.str());
    std::error_code error;
    if (name.empty()) return -1;
    std::string path = name;
    for (char& c : path)
      if (c == '\\') c = '/';
    // The error code form reports a missing file through error instead of throwing. It must be
    // tested before written is used.
    const auto written = std::filesystem::last_write_time(path, error);
    if (error) return -1;
    // The file clock may count from another starting point than the system clock, so the time is
    // converted before it becomes a time_t.
    const auto system = std::chrono::file_clock::to_sys(written);
    const std::time_t when =
        std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
    std::tm t{};
    localtime_r(&when, &t);
    return PackDateTime(t);
  });
}
void DateTimeNow(TScriptString* result, TScriptStringRef format) {
  Text(result, [&] {
    const auto now = std::chrono::system_clock::now();
    // Taken from the same now as the seconds, so the two belong to one moment; a second clock
    // reading could fall into the next second.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return FormatDateTime(format.view(), LocalParts(std::chrono::system_clock::to_time_t(now), int(ms)));
  });
}
void DateTimeFormat(TScriptString* result, TScriptStringRef format, int32_t packed) {
  Text(result, [&] {
    TDateTimeParts parts;
    // An impossible value, such as the -1 of a failed FileAge, gives empty text, so scripts can
    // pass FileAge's result straight in.
    return UnpackDateTime(packed, parts) ? FormatDateTime(format.view(), parts) : std::string();
  });
}

// Disk files only (never the archives). Sources are read from the save
// folder or the game folder; everything written, moved or deleted lies in
// the save folder.
std::filesystem::path DiskPath(const std::string& name) {
  // ScriptReadFileName can return a script's name unchanged, backslashes included, and outside
  // Windows those are ordinary characters in a file name.
  std::string path = name;
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}
void CopyFileStream(TScriptStringRef src, TScriptStringRef dst) {
  Guarded<void>([&] {
    const std::string from = ScriptReadFileName(src.str()), to = ScriptWriteFileName(dst.str());
    // Either name may be refused; nothing is touched then.
    if (from.empty() || to.empty()) return;
    std::error_code error;
    // A source not in the save folder is a relative path here, resolved against the current
    // directory. Folders are left out.
    if (!std::filesystem::is_regular_file(DiskPath(from), error)) return;
    // copy_file creates no folders, so the target's are made first. If that fails, the copy fails
    // too and, through error, does so quietly.
    std::filesystem::create_directories(DiskPath(to).parent_path(), error);
    std::filesystem::copy_file(DiskPath(from), DiskPath(to), std::filesystem::copy_options::overwrite_existing, error);
  });
}
void DeleteFileStream(TScriptStringRef name) {
  Guarded<void>([&] {
    // Resolved as a write, so a file that exists only in the game folder is not found and stays.
    const std::string file = ScriptWriteFileName(name.str());
    std::error_code error;
    // The test for a regular file matters, as remove would also delete an empty folder.
    if (!file.empty() && std::filesystem::is_regular_file(DiskPath(file), error))
      std::filesystem::remove(DiskPath(file), error);
  });
}
// Moves within the save folder; replace: an existing target is replaced.
void MoveWithin(TScriptStringRef src, TScriptStringRef dst, bool replace) {
  // The source is resolved as a write too, since moving takes the file away from its old place; a
  // file in the game folder cannot be moved.
  const std::string from = ScriptWriteFileName(src.str()), to = ScriptWriteFileName(dst.str());
  if (from.empty() || to.empty()) return;
  std::error_code error;
  if (!std::filesystem::is_regular_file(DiskPath(from), error)) return;
  // rename itself replaces an existing file, so this test is all that keeps the target for
  // RenameFileStream. MoveFileStream skips it.
  if (!replace && std::filesystem::exists(DiskPath(to), error)) return;
  // Creates no folders, unlike CopyFileStream: the target's folder has to exist, or the source
  // stays where it is.
  std::filesystem::rename(DiskPath(from), DiskPath(to), error);
}
void MoveFileStream(TScriptStringRef src, TScriptStringRef dst) {
  Guarded<void>([&] { MoveWithin(src, dst, true); });
}
void RenameFileStream(TScriptStringRef src, TScriptStringRef dst) {
  Guarded<void>([&] { MoveWithin(src, dst, false); });
}

// ---------------------------------------------------------------------------
// Versions

void GetBuildVersion(TScriptString* result) {
  ActText(result, BoundProject(), [](TXProject& p) { return p.ProjectBuildVersion(); });
}
void GetMapVersion(TScriptString* result) {
  ActText(result, BoundProject(), [](TXProject& p) { return p.FileGameMapVersion; });
}
int32_t GetCoreVersion() { return 1; }
int32_t GetMapCoreVersion() {
  return Act<int32_t>(BoundProject(), [](TXProject& p) { return p.MapCoreVersion(); });
}

// ---------------------------------------------------------------------------
// Debug values: five of each kind, plain storage for debugging scripts.

struct DebugValues {
  // Numbers start at zero and Booleans at false, so a getter called before its setter has a
  // defined result.
  int32_t Int[5] = {};
  float Float[5] = {};
  bool Bool[5] = {};
  TScriptString String[5];
};
DebugValues& Debug() {
  // One set for the whole program, so values pass from one script to another and last until the
  // program ends.
  static DebugValues values;
  return values;
}
template <int N>
void SetDbgInt(int32_t v) {
  // The slot is fixed at compile time, which gives each row a function with no index to check. N
  // has to stay within 0 to 4, the size of the arrays.
  Debug().Int[N] = v;
}
template <int N>
int32_t GetDbgInt() {
  return Debug().Int[N];
}
template <int N>
void SetDbgFloat(float v) {
  Debug().Float[N] = v;
}
template <int N>
float GetDbgFloat() {
  return Debug().Float[N];
}
template <int N>
void SetDbgBool(int32_t v) {
  Debug().Bool[N] = ArgBool(v);
}
template <int N>
bool GetDbgBool() {
  return Debug().Bool[N];
}
template <int N>
void SetDbgString(TScriptStringRef v) {
  // Guarded, unlike the setters for numbers, because building a string can throw.
  Guarded<void>([&] { Debug().String[N] = TScriptString(v.view()); });
}
template <int N>
void GetDbgString(TScriptString* result) {
  Text(result, [] { return Debug().String[N].str(); });
}

// ---------------------------------------------------------------------------
// Delimited lists

bool IsDelimiterCharExists(TScriptStringRef value, int32_t delimiter) {
  // A Char argument arrives as a 32-bit integer, and ArgChar turns it into the character to look
  // for.
  return Guarded<bool>([&] { return DelimiterCharExists(value.view(), ArgChar(delimiter)); });
}
int32_t GetDelimiterStringCount(TScriptStringRef value, int32_t delimiter, int32_t quote) {
  return Guarded<int32_t>([&] { return DelimiterStringCount(value.view(), ArgChar(delimiter), ArgChar(quote)); });
}
void GetDelimiterStringByIndex(TScriptString* result, TScriptStringRef value, int32_t delimiter, int32_t quote,
                               int32_t index) {
  Text(result, [&] {
    // A negative index gives empty text here and does not reach DelimiterStringByIndex.
    return index < 0 ? std::string() : DelimiterStringByIndex(value.view(), ArgChar(delimiter), ArgChar(quote), index);
  });
}

// ---------------------------------------------------------------------------
// Rows

const auto kUtilityRows = Places<1>({
    Row<&ExtractFileNameOf>("function ExtractFileName(const aFile: String): String"),
    Row<&ExtractFileExtOf>("function ExtractFileExt(const aFile: String): String"),
    Row<&ExtractFilePathOf>("function ExtractFilePath(const aFile: String): String"),
    Row<&IsFileExists>("function IsFileExists(const aFile: String): Boolean"),
    Row<&FileAge>("function FileAge(const filename : String) : Integer"),
    Row<&DateTimeNow>("function DateTimeNow(const format : String) : String"),
    Row<&DateTimeFormat>("function DateTimeFormat(const format : String; const datetime : Integer) : String"),
    Row<&Sleep>("procedure Sleep(const miliSecValue: Integer)"),
    Row<&Trace>("procedure SafeTrace(const msg: String)"),
    Row<&Safe<&Log>>("procedure SafeLog(const msg: String)"),
    Row<&Safe<&LogEx>>("procedure SafeLogEx(const msg: String)"),
    Row<&Safe<&ErrorLog>>("procedure SafeErrorLog(const msg: String)"),
    Row<&Safe<&TimeLog>>("procedure SafeTimeLog(const msg: String)"),
    Row<&Safe<&LogOpen>>("procedure SafeLogOpen(const msg: String)"),
    Row<&SafeLogClose>("procedure SafeLogClose()"),
    Row<&Trace>("procedure Trace(const msg: String)"),
    Row<&Log>("procedure Log(const msg: String)"),
    Row<&LogEx>("procedure LogEx(const msg: String)"),
    Row<&ErrorLog>("procedure ErrorLog(const msg: String)"),
    Row<&TimeLog>("procedure TimeLog(const msg: String)"),
    Row<&LogOpen>("procedure LogOpen(const Msg: String)"),
    Row<&LogClose>("procedure LogClose()"),
    Row<&TimeLogReset>("procedure TimeLogReset()"),
    Row<&IsGameObjectByHandle>("function IsGameObjectByHandle(GOHandle: Integer): Boolean",
                               HandleArg(THandleKind::GameObject)),
    Row<&IsGroupByHandle>("function IsGroupByHandle(GRHandle: Integer): Boolean", HandleArg(THandleKind::Group)),
    Row<&IsPlayerByHandle>("function IsPlayerByHandle(PlHandle: Integer): Boolean", HandleArg(THandleKind::Player)),
    Row<&IsElementByHandle>("function IsElementByHandle(index: Integer): Boolean", HandleArg(THandleKind::Gui)),
    Row<&GetObjectClassNameByHandle>("function GetObjectClassNameByHandle(aHandle: Integer): String",
                                     HandleArg(THandleKind::LiveObject)),
    Row<&SameTextOf>("function SameText(const s1: String; const s2: String): Boolean"),
    Row<&StrPos>("function StrPos(const substr: String; const source: String): Integer"),
    Row<&StrPosEx>("function StrPosEx(const substr: String; const source: String; posFrom: Integer): Integer"),
    Row<&StrExists>("function StrExists(const source: String; const substr: String): Boolean"),
    Row<&SubStr>("function SubStr(const source: String; aIndex, aCount: Integer): String"),
    Row<&StrReplace>("function StrReplace(const inStr, whatStr, toStr: String): String"),
    Row<&StrLength>("function StrLength(const Str: String): Integer"),
    Row<&StrToUpperCase>("function StrToUpperCase(const Str : String) : String"),
    Row<&StrToLowerCase>("function StrToLowerCase(const Str : String) : String"),
    Row<&StrTrim>("function StrTrim(const Str : String) : String"),
    Row<&IntToStr>("function IntToStr(val: Integer): String;"),
    Row<&BoolToStr>("function BoolToStr(val: Boolean): String;"),
    Row<&FloatToStr>("function FloatToStr(val: Float): String;"),
    Row<&StrToInt>("function StrToInt(const val: String): Integer;"),
    Row<&StrToBool>("function StrToBool(const val: String): Boolean;"),
    Row<&StrToFloat>("function StrToFloat(const val: String): Float;"),
});

const auto kVersionRows = Places<85>({
    Row<&GetBuildVersion>("function GetBuildVersion: String"),
    Row<&GetMapVersion>("function GetMapVersion: String"),
    Row<&GetCoreVersion>("function GetCoreVersion: Integer"),
    Row<&GetMapCoreVersion>("function GetMapCoreVersion: Integer"),
});

// The template argument has to equal the digit in the declared name, or a setter and its getter
// would use different slots. The two String rows of slot 0 begin with DScript and the others do
// not; scripts call them by exactly these names.
const auto kDebugValueRows = Places<105>({
    Row<&SetDbgInt<0>>("procedure SetgDbgInt0(arg: Integer)"),
    Row<&GetDbgInt<0>>("function GetgDbgInt0: Integer"),
    Row<&SetDbgFloat<0>>("procedure SetgDbgFloat0(arg: Float)"),
    Row<&GetDbgFloat<0>>("function GetgDbgFloat0: Float"),
    Row<&SetDbgBool<0>>("procedure SetgDbgBool0(arg: Boolean)"),
    Row<&GetDbgBool<0>>("function GetgDbgBool0: Boolean"),
    Row<&SetDbgString<0>>("procedure DScriptSetgDbgString0(arg: String)"),
    Row<&GetDbgString<0>>("function DScriptGetgDbgString0: String"),
    Row<&SetDbgInt<1>>("procedure SetgDbgInt1(arg: Integer)"),
    Row<&GetDbgInt<1>>("function GetgDbgInt1: Integer"),
    Row<&SetDbgFloat<1>>("procedure SetgDbgFloat1(arg: Float)"),
    Row<&GetDbgFloat<1>>("function GetgDbgFloat1: Float"),
    Row<&SetDbgBool<1>>("procedure SetgDbgBool1(arg: Boolean)"),
    Row<&GetDbgBool<1>>("function GetgDbgBool1: Boolean"),
    Row<&SetDbgString<1>>("procedure SetgDbgString1(arg: String)"),
    Row<&GetDbgString<1>>("function GetgDbgString1: String"),
    Row<&SetDbgInt<2>>("procedure SetgDbgInt2(arg: Integer)"),
    Row<&GetDbgInt<2>>("function GetgDbgInt2: Integer"),
    Row<&SetDbgFloat<2>>("procedure SetgDbgFloat2(arg: Float)"),
    Row<&GetDbgFloat<2>>("function GetgDbgFloat2: Float"),
    Row<&SetDbgBool<2>>("procedure SetgDbgBool2(arg: Boolean)"),
    Row<&GetDbgBool<2>>("function GetgDbgBool2: Boolean"),
    Row<&SetDbgString<2>>("procedure SetgDbgString2(arg: String)"),
    Row<&GetDbgString<2>>("function GetgDbgString2: String"),
    Row<&SetDbgInt<3>>("procedure SetgDbgInt3(arg: Integer)"),
    Row<&GetDbgInt<3>>("function GetgDbgInt3: Integer"),
    Row<&SetDbgFloat<3>>("procedure SetgDbgFloat3(arg: Float)"),
    Row<&GetDbgFloat<3>>("function GetgDbgFloat3: Float"),
    Row<&SetDbgBool<3>>("procedure SetgDbgBool3(arg: Boolean)"),
    Row<&GetDbgBool<3>>("function GetgDbgBool3: Boolean"),
    Row<&SetDbgString<3>>("procedure SetgDbgString3(arg: String)"),
    Row<&GetDbgString<3>>("function GetgDbgString3: String"),
    Row<&SetDbgInt<4>>("procedure SetgDbgInt4(arg: Integer)"),
    Row<&GetDbgInt<4>>("function GetgDbgInt4: Integer"),
    Row<&SetDbgFloat<4>>("procedure SetgDbgFloat4(arg: Float)"),
    Row<&GetDbgFloat<4>>("function GetgDbgFloat4: Float"),
    Row<&SetDbgBool<4>>("procedure SetgDbgBool4(arg: Boolean)"),
    Row<&GetDbgBool<4>>("function GetgDbgBool4: Boolean"),
    Row<&SetDbgString<4>>("procedure SetgDbgString4(arg: String)"),
    Row<&GetDbgString<4>>("function GetgDbgString4: String"),
    Row<&IsDelimiterCharExists>(
        "function IsDelimiterCharExists(const Value : String; const Delimiter : Char) : Boolean"),
    Row<&GetDelimiterStringCount>(
        "function GetDelimiterStringCount(const Value : String; const Delimiter, QuoteChar : Char) : Integer"),
    Row<&GetDelimiterStringByIndex>("function GetDelimiterStringByIndex(const Value : String; const Delimiter, "
                                    "QuoteChar : Char; Index : Integer) : String"),
});

// All four are procedures, so a refused name or a failed disk call gives the script no sign.
const auto kFileRows = Places<158>({
    Row<&CopyFileStream>("procedure CopyFileStream(const srcFileName, dstFileName : String)"),
    Row<&DeleteFileStream>("procedure DeleteFileStream(const fileName : String)"),
    Row<&MoveFileStream>("procedure MoveFileStream(const srcFileName, dstFileName : String)"),
    Row<&RenameFileStream>("procedure RenameFileStream(const oldFileName, newFileName : String)"),
});

const auto kLogRows = Places<172>({
    Row<&SetLogFileEnabled>("procedure SetLogFileEnabled(val : Boolean)"),
    Row<&GetLogFileEnabled>("function GetLogFileEnabled : Boolean"),
    Row<&GetDetectClassName>("function GetDetectClassName(const hnd : Integer) : String",
                             HandleArg(THandleKind::LiveObject)),
    Row<&GetDetectClassInstance>("function GetDetectClassInstance(const hnd : Integer) : Boolean",
                                 HandleArg(THandleKind::LiveObject)),
});
// The tables hold 44, 4, 43, 4 and 4 rows, 99 in all. Adding or dropping a row stops the build
// until this number is changed with it.
static_assert(std::size(kUtilityRows) + std::size(kVersionRows) + std::size(kDebugValueRows) + std::size(kFileRows) +
                      std::size(kLogRows) ==
                  99,
              "the general utilities have 99 members");

}  // namespace
}  // namespace misc_utilities

TApiTable MiscUtilityRows() { return misc_utilities::kUtilityRows; }
TApiTable MiscVersionRows() { return misc_utilities::kVersionRows; }
TApiTable MiscDebugValueRows() { return misc_utilities::kDebugValueRows; }
TApiTable MiscFileRows() { return misc_utilities::kFileRows; }
TApiTable MiscLogRows() { return misc_utilities::kLogRows; }

// ---------------------------------------------------------------------------
// Declarations after the rows: pi, then the registers in groups of eight.

void DeclareMiscValues(TXDMScript& host) {
  // Passed as text, so the constant has the digits that FloatToText writes, not the full literal.
  host.CreateConstantFromText("pi=" + FloatToText(3.14159265358979323846L));
  // The host gets the addresses of these fields, so the registers have to stay in place as long as
  // it uses them, and native code sees what scripts store without a copy.
  TScriptRegisters& r = ScriptRegisters();
  // One loop for each type keeps the order of declaration: all Int registers, then Bool, Float and
  // String. A single merged loop would mix them.
  for (int i = 0; i < TScriptRegisters::kCount; ++i)
    host.CreateHostVariable("IntRegister" + std::to_string(i), BuiltinInteger(), &r.Int[i]);
  for (int i = 0; i < TScriptRegisters::kCount; ++i)
    host.CreateHostVariable("BoolRegister" + std::to_string(i), BuiltinBoolean(), &r.Bool[i]);
  for (int i = 0; i < TScriptRegisters::kCount; ++i)
    host.CreateHostVariable("FloatRegister" + std::to_string(i), BuiltinFloat(), &r.Float[i]);
  for (int i = 0; i < TScriptRegisters::kCount; ++i)
    host.CreateHostVariable("StringRegister" + std::to_string(i), BuiltinString(), &r.String[i]);
  host.CreateHostVariable("IntStateMachineResult", BuiltinInteger(), &r.StateMachineResult);
  // The pause that SafeSleep reads, in milliseconds.
  host.CreateHostVariable("IntSafeSleepTime", BuiltinInteger(), &r.SafeSleepTime);
}

std::vector<TApiTable> MiscTables() {
  // The one list that gathers the family's tables. A new table has to be added here, or its
  // routines are not in what MiscTables returns.
  return {MiscUtilityRows(),    MiscVersionRows(),    MiscDebugValueRows(), MiscFileRows(),
          MiscLogRows(),        MiscMathsRows(),      MiscCircleRows(),     MiscTriangleRows(),
          MiscWideStringRows(), MiscFileStreamRows(), MiscRegExprRows()};
}

}  // namespace engine::scriptapi
