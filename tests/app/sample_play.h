// The sample game played through the real program off screen: the window
// system's events pushed as a hand gives them, one group a frame, and a
// run driven step by step from each frame step's end, every step bounded
// by frames, with the program's exit code and console output kept for the
// checks.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "app_fixture.h"
#include "gui/controls/listbox.h"
#include "gui/root/basecontrol.h"
#include "platform/window.h"
#include "project/project.h"
#include "scene/tree/cadencer.h"
#include "scene/tree/scene.h"
#include "scene/viewers/engineviewer.h"
#include "scene/viewers/keyboard.h"

namespace engine::test {

// Events as the window system sends them to the window.
inline void PushSdl(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); }
inline void PushMouseMove(uint32_t window, int32_t x, int32_t y, uint32_t buttons) {
  SDL_Event e{};
  e.motion.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.state = buttons;
  e.motion.x = x;
  e.motion.y = y;
  PushSdl(e);
}
inline void PushMouseButton(uint32_t window, uint32_t type, uint8_t button, int32_t x, int32_t y, uint8_t clicks = 1) {
  SDL_Event e{};
  e.button.type = type;
  e.button.windowID = window;
  e.button.button = button;
  e.button.clicks = clicks;
  e.button.x = x;
  e.button.y = y;
  PushSdl(e);
}
inline void PushKeyPress(uint32_t window, SDL_Scancode key, uint16_t mod = 0) {
  for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP}) {
    SDL_Event e{};
    e.key.type = type;
    e.key.windowID = window;
    e.key.keysym.scancode = key;
    e.key.keysym.mod = mod;
    PushSdl(e);
  }
}

// Input in one event group a frame: a press and its release never reach
// the same frame step.
using TInputQueue = std::vector<std::function<void()>>;

// A press and release of a button at a pixel (clicks 2: the second press
// of a double click).
inline TInputQueue ClickAt(uint32_t window, int32_t x, int32_t y, uint8_t button = SDL_BUTTON_LEFT,
                           uint8_t clicks = 1) {
  return {[=] {
            PushMouseMove(window, x, y, 0);
            PushMouseButton(window, SDL_MOUSEBUTTONDOWN, button, x, y, clicks);
          },
          [=] { PushMouseButton(window, SDL_MOUSEBUTTONUP, button, x, y, clicks); }};
}

// A left click in the middle of a GUI element.
inline TInputQueue ClickOn(uint32_t window, const TKRTBaseGuiControl& control) {
  return ClickAt(window, (control.ScreenRect.Left + control.ScreenRect.Right) / 2,
                 (control.ScreenRect.Top + control.ScreenRect.Bottom) / 2);
}

// A left click on a list's row.
inline TInputQueue ClickOnRow(uint32_t window, const TXGuiListBox& list, int32_t row) {
  return ClickAt(window, (list.ScreenRect.Left + list.ScreenRect.Right) / 2,
                 list.ScreenRect.Top + list.RowHeight() * row + list.RowHeight() / 2);
}

// Where the window shows a world point (pixels from the top left).
struct TPixel {
  int32_t x = 0, y = 0;
};
inline TPixel ScreenPixelOf(TXProject& project, const TVec3f& world) {
  const TKRTSceneBuffer* buffer = project.Viewer().Buffer();
  const TVec3f p = buffer->WorldToScreen(world);
  return {int32_t(std::lround(p.x)), int32_t(std::lround(buffer->GetViewportHeight() - p.y))};
}

// One run of the program on the samples' game folder, driven from each
// frame step's end: the next input group queued, else the test's frame
// function, which waits on the state its step needs and moves on with
// Next; a step that waits longer than StepFrames frames ends the run as a
// failure. Finish ends it with the step reached.
class TSamplePlay {
 public:
  static constexpr int32_t kFailed = 99;

  explicit TSamplePlay(int32_t quitAfterFrames = 5000) {
    options.gameFolder = kSamples;
    options.quitAfterFrames = quitAfterFrames;  // a net: the steps end the run
  }

  app::StartupOptions options;
  int32_t StepFrames = 3000;
  TXProject* project = nullptr;
  TXBaseControl* gui = nullptr;
  uint32_t window = 0;
  int32_t step = 0, calls = 0;
  std::string failure;
  TInputQueue queue;
  TProgramRun run;

  TKRTBaseGuiControl* Find(const char* path) const { return gui ? gui->TopLayer()->FindByPath(path) : nullptr; }
  // The element and every element it lies in are shown.
  bool Shown(const char* path) const {
    const TKRTBaseSceneObject* control = Find(path);
    if (!control) return false;
    for (; control && control != gui->TopLayer(); control = control->Parent())
      if (!control->Visible()) return false;
    return true;
  }
  void Next() {
    ++step;
    calls = 0;
  }
  void Finish(int32_t last) {
    step = last;
    finished_ = true;
    project->Viewer().Form()->Close();
  }
  void Fail(const std::string& why) {
    if (failure.empty()) failure = why;
    Finish(kFailed);
  }

  // Runs the program: onStart at the first paint (before the frame steps
  // are hooked), then onFrame at each frame step's end while no input
  // waits and no step has ended the run.
  void Run(const std::function<void(TSamplePlay&)>& onFrame, const std::function<void(TXProject&)>& onStart = nullptr) {
    TKRTKeyboard::ResetKeys();
    InFolder in(kSamples);
    options.OnFirstPaint = [this, onFrame, onStart](TXProject& running) {
      project = &running;
      gui = dynamic_cast<TXBaseControl*>(running.GuiBaseControl());
      window = running.Viewer().Form()->SystemId();
      if (onStart) onStart(running);
      TKRTCadencer& cadencer = running.Cadencer();
      cadencer.OnProgressEnd = [this, onFrame, end = cadencer.OnProgressEnd](TObject* sender, double dt, double nt) {
        end(sender, dt, nt);
        if (finished_) return;
        if (++calls > StepFrames) {
          Fail("step " + std::to_string(step) + " waited " + std::to_string(StepFrames) + " frames");
          return;
        }
        if (!queue.empty()) {
          const std::function<void()> next = queue.front();
          queue.erase(queue.begin());
          next();
          return;
        }
        onFrame(*this);
      };
    };
    run = RunProgramCapturing(options);
    TKRTKeyboard::ResetKeys();
  }

  // The run ended well: exit code 0, no failure, the last step reached.
  void ExpectReached(int32_t last) const {
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(failure, "") << run.out;
    EXPECT_EQ(step, last) << run.out;
  }

 private:
  bool finished_ = false;
};

}  // namespace engine::test
