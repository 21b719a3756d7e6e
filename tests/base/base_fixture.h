// A test fixture that runs the engine in a temporary program folder with
// logging on, and puts the process-wide state back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace engine::test {

class EngineFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetProgramFolder(folder.Path());
    LogSettings() = TLogSettings{};
    LogSettings().LogFileEnabled = true;
    ClearDiskFileCache();
  }
  void TearDown() override {
    CloseLogFile();
    LogSettings() = TLogSettings{};
    platform::SetProgramFolder("");
    ClearDiskFileCache();
  }
  std::string LogText() { return LogFilePath().empty() ? std::string() : ReadWholeFile(LogFilePath()); }
  TempFolder folder;
};

// Answers dialogs from a script and records what was asked; installed for
// its lifetime.
class ScriptedMessages : public platform::TMessageService {
 public:
  ScriptedMessages() { previous_ = platform::SetMessageService(this); }
  ~ScriptedMessages() override { platform::SetMessageService(previous_); }
  std::vector<platform::TModalResult> answers;
  std::vector<platform::TMessageRequest> asked;
  std::vector<std::string> textAnswers;  // for AskText; none left: cancelled
  platform::TModalResult ShowMessage(const platform::TMessageRequest& r) override {
    asked.push_back(r);
    if (answers.empty()) return platform::TModalResult::mrIgnore;
    auto a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  bool AskText(const std::string&, const std::string&, const std::string& d, std::string& t) override {
    if (textAnswers.empty()) {
      t = d;
      return false;
    }
    t = textAnswers.front();
    textAnswers.erase(textAnswers.begin());
    return true;
  }

 private:
  platform::TMessageService* previous_;
};

}  // namespace engine::test
