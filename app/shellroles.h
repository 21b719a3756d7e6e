// The windows and checks of the engine's start that the program shell
// supplies: the hardware check, the configuration dialog, the update
// check, the splash window and the intro videos. Each is a role whose base
// class is its own stand-in, doing what an engine without it does; the
// program installs the real classes through TShellRoles before the main
// window is made (an empty slot gives the stand-in).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/messages.h"

namespace engine::app {

// "TXHardwareInfo": what the machine's processor, memory and graphics are,
// found when it is made. The stand-in: accelerated, and every hardware file
// fits.
class IXHardwareInfo {
 public:
  virtual ~IXHardwareInfo() = default;
  virtual bool HardwareAccelerated() const { return true; }
  // True when the hardware file of an earlier start describes this machine,
  // so that the configuration dialog need not be shown.
  virtual bool CheckFile(const std::string& /*hardwareFile*/) { return true; }
};

// The configuration dialog, shown modally. The stand-in answers OK at once.
class IXConfigDialog {
 public:
  virtual ~IXConfigDialog() = default;
  // showDetectInfo: the command line asked for the detection figures.
  virtual platform::TModalResult ShowModal(bool /*showDetectInfo*/) { return platform::TModalResult::mrOk; }
};

// What the update check is told.
struct TUpdateCheckRequest {
  std::string BuildVersion;  // the project file's, blanks trimmed
  std::string HttpDataFile;  // the update data file, blanks trimmed
  bool SaveToGameRoot = false;
  // The project's resource configuration file (its locale tables word the
  // question).
  std::string ResourceFile = {};
};

// The update check. The stand-in finds no update.
class IXUpdateCheck {
 public:
  virtual ~IXUpdateCheck() = default;
  // True when the user accepted an update and the update program was
  // started: the engine then ends without a project.
  virtual bool Run(const TUpdateCheckRequest& /*request*/) { return false; }
};

// The splash window, shown while the project is made and gone with the
// object. The stand-in shows nothing.
class IXSplashWindow {
 public:
  virtual ~IXSplashWindow() = default;
  virtual void Show() {}
};

// The intro videos, played in a full-screen window of their own before the
// main window shows. The stand-in has none.
class IXIntroVideos {
 public:
  virtual ~IXIntroVideos() = default;
  // Plays the videos of the list file and returns when the list has ended
  // or the user skipped to its end.
  virtual void Play(const std::string& /*listFile*/) {}
};

// The classes the program installs; an empty slot gives the stand-in.
struct TShellRoles {
  std::function<std::unique_ptr<IXHardwareInfo>()> HardwareInfo;
  std::function<std::unique_ptr<IXConfigDialog>()> ConfigDialog;
  std::function<std::unique_ptr<IXUpdateCheck>()> UpdateCheck;
  std::function<std::unique_ptr<IXSplashWindow>()> SplashWindow;
  std::function<std::unique_ptr<IXIntroVideos>()> IntroVideos;
};

// The installed object of the slot, else a stand-in of the role.
template <class Role>
std::unique_ptr<Role> CreateShellRole(const std::function<std::unique_ptr<Role>()>& slot) {
  std::unique_ptr<Role> object = slot ? slot() : nullptr;
  return object ? std::move(object) : std::make_unique<Role>();
}

}  // namespace engine::app
