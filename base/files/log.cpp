/*
 * Appends styled, numbered and indented lines to one process-wide log file, and reports failed
 * assertions by dialog or log line. The state sits in a single LogState behind one non-recursive
 * mutex. A writer first works out the folder with the mutex free, then locks it and calls
 * WriteLocked, which opens the file if need be and flushes after the line. Keep that order: a
 * folder lookup that logs would deadlock on a held mutex. Functions ending in Locked expect their
 * caller to hold it.
 */
#include "base/files/log.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "base/files/platformhelpers.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace engine {

namespace {

constexpr int kMaxBlockLevel = 14;

using Clock = std::chrono::steady_clock;

struct LogState {
  std::mutex lock;  // the log is meant for the main thread; the lock keeps stray writers safe
  std::FILE* file = nullptr;
  // Atomic so that FolderIfOpening and OpenLogFile can test it without the lock; file itself is
  // touched only under the lock.
  std::atomic<bool> isOpen{false};
  std::string path;
  int lineCounter = 0;
  int blockLevel = 0;
  Clock::time_point lapStart = Clock::now();
  // Must stay declared after lapStart, since members are initialised in declaration order and this
  // one copies it.
  Clock::time_point totalStart = lapStart;
  bool assertionDialog = true;
  TLogFolderProvider saveFolder = nullptr;
};

LogState& State() {
  static LogState state;
  return state;
}

// "nn:ss:zzz": minutes within the hour, seconds, milliseconds.
std::string MinSecMs(Clock::duration d) {
  // Whole hours are dropped: 3,725,042 ms is 62 minutes, 5 seconds and 42 ms, and prints as
  // "02:05:042".
  long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  if (ms < 0) ms = 0;
  return Format("%.2d:%.2d:%.3d", int(ms / 60000 % 60), int(ms / 1000 % 60), int(ms % 1000));
}

std::string DateText(const char* pattern) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, pattern, &tm);
  return buf;
}

// The folder the log file goes in. Asked before the log's lock is taken:
// finding the save folder may itself write a log line.
std::string LogFolder() {
  if (LogSettings().LogFileRoot) return platform::ProgramFolder();
  TLogFolderProvider provider;
  {
    std::lock_guard<std::mutex> g(State().lock);
    provider = State().saveFolder;
  }
  return platform::SlashPath(provider ? provider() : GetSaveDirectory());
}

// The log folder when the next line will open the file, else ''.
std::string FolderIfOpening() {
  if (!LogSettings().LogFileEnabled || State().isOpen.load()) return std::string();
  return LogFolder();
}

void OpenLocked(LogState& s, std::string folder) {
  if (s.file) return;
  if (folder.empty()) return;
  if (folder.back() != '/') folder += '/';
  folder += "log/";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);  // failures show as a failed open below
  std::string name = LogSettings().LogFileName.empty()
                         ? DateText("%y.%m.%d.%H.%M.%S") + ".log"
                         : LogSettings().LogFileName + "_" + DateText("%y%m%d_%H%M%S") + ".log";
  s.path = folder + name;
  s.file = std::fopen(s.path.c_str(), "ab");
  // A failed open leaves path empty and isOpen false, so the next write works out the folder and
  // tries again.
  if (!s.file) s.path.clear();
  s.isOpen = s.file != nullptr;
  s.lineCounter = 0;
}

// The text goes in unchanged, so line breaks inside it produce further lines without style, number
// or indent.
void WriteLocked(LogState& s, const std::string& folder, const std::string& text, TLogStyle style) {
  if (!LogSettings().LogFileEnabled) return;
  OpenLocked(s, folder);
  if (!s.file) return;  // a log that cannot be written never troubles its caller
  std::string line = LogStyleName(style);
  line += '|';
  line += Format("%3d ", s.lineCounter);
  line += '|';
  line.append(size_t(2 * s.blockLevel), ' ');
  line += text;
  line += "\r\n";
  std::fwrite(line.data(), 1, line.size(), s.file);
  std::fflush(s.file);
  ++s.lineCounter;
}

std::string Write(const std::string& text, TLogStyle style) {
  const std::string folder = FolderIfOpening();
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  WriteLocked(s, folder, text, style);
  return text;
}

std::string TimerLine(const std::string& text, TLogStyle style) {
  const std::string folder = FolderIfOpening();
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  Clock::time_point now = Clock::now();
  std::string line = "[" + MinSecMs(now - s.lapStart) + "] TOTAL[" + MinSecMs(now - s.totalStart) + "] " + text;
  // The lap restarts even when logging is off, because the caller still gets the line back. After
  // laps of 2 s and 3 s the second line shows [00:03:000] and TOTAL[00:05:000].
  s.lapStart = now;
  WriteLocked(s, folder, line, style);
  return line;
}

bool DebuggerAttached() {
  // On Linux this file names the tracing process: "TracerPid:" followed by a tab and 0 means no
  // debugger. The label is 10 characters long, and atoi skips the tab behind it. If the file
  // cannot be read, the loop never runs and the answer is false.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

}  // namespace

TLogSettings& LogSettings() {
  static TLogSettings settings;
  return settings;
}

const char* LogStyleName(TLogStyle style) {
  static const char* const names[] = {"NORMAL", "ERROR", "INFO", "ASSERT", "TIMER", "BLOCK", "LOG", "ERR", "TIM"};
  // Names are indexed by the enumerator's value, so both lists must keep the same order. The
  // assertion checks the count only: lsTim is 8, hence 9 names.
  static_assert(sizeof names / sizeof names[0] == size_t(TLogStyle::lsTim) + 1);
  return names[int(style)];
}

std::string LogNormal(const std::string& text) { return Write(text, TLogStyle::lsNormal); }
std::string LogError(const std::string& text) { return Write(text, TLogStyle::lsError); }
std::string LogInfo(const std::string& text) { return Write(text, TLogStyle::lsInfo); }
std::string LogMessage(const std::string& text) { return Write(text, TLogStyle::lsLog); }
std::string LogErr(const std::string& text) { return Write(text, TLogStyle::lsErr); }
std::string LogTimer(const std::string& text) { return TimerLine(text, TLogStyle::lsTimer); }

std::string LogTimed(const std::string& text) {
  TimerLine(text, TLogStyle::lsTim);
  return text;
}

std::string LogBlockBegin(const std::string& text) {
  const std::string folder = FolderIfOpening();
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  WriteLocked(s, folder, "{    " + text, TLogStyle::lsBlock);
  // Raised after the write, so that the opening brace stays at the outer level.
  if (s.blockLevel < kMaxBlockLevel) ++s.blockLevel;
  return text;
}

std::string LogBlockEnd() {
  const std::string folder = FolderIfOpening();
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  // Lowered before the write, so that "}" lines up with its "{". An unmatched end at level 0 still
  // writes its brace.
  if (s.blockLevel > 0) --s.blockLevel;
  WriteLocked(s, folder, "}", TLogStyle::lsNormal);
  return "}";
}

void ResetLogTimer() {
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.lapStart = s.totalStart = Clock::now();
}

void LogSetCaption(const std::string&) {}

void OpenLogFile() {
  const std::string folder = State().isOpen.load() ? std::string() : LogFolder();
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  OpenLocked(s, folder);
}

void WriteLogLine(const std::string& text, TLogStyle style) { Write(text, style); }

void CloseLogFile() {
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.file) {
    std::fflush(s.file);
    std::fclose(s.file);
  }
  s.file = nullptr;
  s.isOpen = false;
  s.path.clear();
  // Blocks still open belong to the closed file; the next file starts without indent.
  s.blockLevel = 0;
}

std::string LogFilePath() {
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.path;
}

void SetLogSaveFolderProvider(TLogFolderProvider provider) {
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.saveFolder = provider;
}

// The mutex is held only around the accesses to assertionDialog. The dialog waits for the user,
// which would stall other writers, and Write takes the same mutex at the end.
void AssertionHandler(bool condition, const std::string& message) {
  if (condition) return;
  const std::string bar(23, '-');
  const std::string report = "ASSERT\n\r" + bar + "\n\r" + message + "\n\r" + bar + "\n\r" + "Debug It?";
  LogState& s = State();
  bool dialog;
  {
    std::lock_guard<std::mutex> g(s.lock);
    dialog = s.assertionDialog;
  }
  if (dialog) {
    platform::TMessageRequest request;
    request.Caption = "Assertion";
    request.Text = report + "\n\r" + "Cancel to disable assertion";
    request.Kind = platform::TMsgDlgType::mtError;
    request.Buttons = {platform::TModalResult::mrYes, platform::TModalResult::mrCancel,
                       platform::TModalResult::mrIgnore};
    switch (platform::MessageService().ShowMessage(request)) {
      case platform::TModalResult::mrYes:
        // An unhandled SIGTRAP ends the process, so it is raised only under a debugger; without
        // one, Yes simply continues.
        if (DebuggerAttached()) ::raise(SIGTRAP);
        return;
      case platform::TModalResult::mrCancel: {
        std::lock_guard<std::mutex> g(s.lock);
        s.assertionDialog = false;
        return;
      }
      case platform::TModalResult::mrNone:
        break;  // no dialog could be shown: the report must not be lost
      default:
        return;
    }
  }
  Write(report, TLogStyle::lsAssert);
}

void ResetAssertionDialog() {
  LogState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  s.assertionDialog = true;
}

}  // namespace engine
