// The engine's log file and its assertion handler.
//
// Every writing function takes the message text and gives it back, so a
// caller can log and use a text in one step. Lines look like
//   ERROR|  7 |  CreateFileStream : data\x.txt
// (style, bar, line number "%3d ", bar, two blanks per open block, text) and
// are flushed at once. Nothing is written, and no file is made, while
// logging is off; the file is created at the first line written.
#pragma once

#include <string>
#include <string_view>

#include "base/classes/format.h"

namespace engine {

// Process-wide log settings, applied from the main ini file before the
// first line is written.
struct TLogSettings {
  bool LogFileEnabled = false;  // nothing is written while false
  bool LogFileRoot = true;      // true: "log/" under the program folder, false: under the save folder
  std::string LogFileName;      // stem of the file name; '' names the file by date only
};
TLogSettings& LogSettings();

enum class TLogStyle { lsNormal, lsError, lsInfo, lsAssert, lsTimer, lsBlock, lsLog, lsErr, lsTim };
// "NORMAL", "ERROR", "INFO", "ASSERT", "TIMER", "BLOCK", "LOG", "ERR", "TIM".
const char* LogStyleName(TLogStyle style);

std::string LogNormal(const std::string& text);
std::string LogError(const std::string& text);
std::string LogInfo(const std::string& text);
std::string LogMessage(const std::string& text);
std::string LogErr(const std::string& text);
// "[lap] TOTAL[total] text" with lap and total as "nn:ss:zzz"; gives back
// the whole line. Resets the lap.
std::string LogTimer(const std::string& text);
// The same line in the TIM style; gives back text.
std::string LogTimed(const std::string& text);
// Writes "{    text" at the current level, then indents the lines after it
// (at most 14 levels).
std::string LogBlockBegin(const std::string& text);
// Returns one level (not below 0) and writes "}".
std::string LogBlockEnd();
// Lap start and total start := now.
void ResetLogTimer();
// Kept for callers that set a log window caption; does nothing.
void LogSetCaption(const std::string& text);

template <typename... A>
std::string LogErrorFmt(std::string_view format, A&&... args) {
  return LogError(Format(format, std::forward<A>(args)...));
}

// Reports a failed consistency check: while the assertion dialog is on, a
// modal error dialog (Yes breaks into an attached debugger, Cancel turns the
// dialog off for the rest of the run, Ignore continues); after that, or
// when no dialog can be shown, the report goes to the log as an ASSERT line.
// Always returns to the caller.
void AssertionHandler(bool condition, const std::string& message);
// Turns the assertion dialog back on (a new run's state).
void ResetAssertionDialog();

// The file operations behind the functions above.
void OpenLogFile();
void WriteLogLine(const std::string& text, TLogStyle style);
// Flushes and closes the file; the next line written opens a new file.
// Resets the block level.
void CloseLogFile();
// The path of the open log file, '' while none is open.
std::string LogFilePath();

// Where the log folder lives when LogFileRoot is false: the save folder
// (GetSaveDirectory) unless a provider is installed here.
using TLogFolderProvider = std::string (*)();
void SetLogSaveFolderProvider(TLogFolderProvider provider);

}  // namespace engine
