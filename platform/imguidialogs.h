// Message boxes and input boxes drawn with Dear ImGui, each a small modal
// tool window of its own with the event loop running while it waits: the
// message service the program installs (platform/messages.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/messages.h"

namespace engine::platform {

class TImGuiHost;

class TImGuiMessageService final : public TMessageService {
 public:
  // The box's buttons from left to right; Return presses the first,
  // Escape and the window's close button Cancel (or the only button).
  TModalResult ShowMessage(const TMessageRequest& request) override;
  // A prompt, a text box holding defaultText and OK / Cancel.
  bool AskText(const std::string& caption, const std::string& prompt, const std::string& defaultText,
               std::string& text) override;

  // Called before every frame of a box with its window and the frame's
  // number from 0: tests push input events from here.
  std::function<void(TImGuiHost& host, int32_t frame)> OnFrame;
  // Without OnFrame, a box that would show on no screen (the off-screen
  // driver) answers at once as one that could not be shown: mrNone, or
  // "cancelled" for an input box.
};

}  // namespace engine::platform
