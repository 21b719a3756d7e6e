// The progress window: a small tool window with one bar, shown while the
// configuration dialog measures the graphics card. One per process, made
// on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/imguihost.h"

namespace engine::app {

class TProgressForm {
 public:
  static constexpr int32_t kClientWidth = 492;
  static constexpr int32_t kClientHeight = 22;

  // nullptr (reason in error) when no window can be made.
  static std::unique_ptr<TProgressForm> Create(std::string* error = nullptr);

  void Show();
  void Hide();
  bool Visible() const;
  void SetCaption(const std::string& caption);
  std::string Caption() const;

  // The bar's range and position, as a progress bar control keeps them.
  int32_t Max = 100;
  int32_t Min = 0;
  int32_t Position() const { return position_; }
  void SetPosition(int32_t position);

  // The colours of the bar and of the trough beside it, 0xRRGGBB.
  static constexpr uint32_t kBarColour = 0x06B025;
  static constexpr uint32_t kTroughColour = 0xE6E6E6;

  // Draws the window now (as its paint does): Render, then shows it.
  void Paint();
  // Draws the window into its back buffer only (a test reads its pixels
  // through Host().PixelAt).
  bool Render();
  platform::TImGuiHost& Host() { return *host_; }

 private:
  TProgressForm() = default;
  std::unique_ptr<platform::TImGuiHost> host_;  // owned
  int32_t position_ = 0;
};

// The process's progress window, made on first call; nullptr when none can
// be made (no video driver).
TProgressForm* GetProgressForm();
void FreeProgressForm();
// Puts the bar at round(maximum x fraction) and draws it.
void SetProgress(TProgressForm* form, double fraction);

}  // namespace engine::app
