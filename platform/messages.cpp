#include "platform/messages.h"

#include <SDL.h>

#include <atomic>
#include <cstdlib>

namespace engine::platform {

const char* StandardButtonText(TModalResult r) {
  switch (r) {
    case TModalResult::mrOk:
      return "OK";
    case TModalResult::mrCancel:
      return "Cancel";
    case TModalResult::mrAbort:
      return "Abort";
    case TModalResult::mrRetry:
      return "Retry";
    case TModalResult::mrIgnore:
      return "Ignore";
    case TModalResult::mrYes:
      return "Yes";
    case TModalResult::mrNo:
      return "No";
    case TModalResult::mrNone:
      break;
  }
  return "";
}

std::string ButtonLabel(const TMessageRequest& request, size_t index) {
  if (index < request.Labels.size() && !request.Labels[index].empty()) return request.Labels[index];
  return index < request.Buttons.size() ? StandardButtonText(request.Buttons[index]) : "OK";
}

namespace {

// Whether a desktop is named to show a box on. Without an X or Wayland
// display SDL still starts a helper process for every box (which then finds
// none): a warning from the middle of a frame or a script would wait on a
// process start for nothing.
bool DesktopNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

// Shows dialogs with SDL's message box. It needs no window and no video
// subsystem; without a display it answers mrNone at once.
class TSDLMessageService final : public TMessageService {
 public:
  TModalResult ShowMessage(const TMessageRequest& request) override {
    if (!DesktopNamed()) return TModalResult::mrNone;
    std::vector<TModalResult> buttons = request.Buttons;
    if (buttons.empty()) buttons.push_back(TModalResult::mrOk);
    std::vector<std::string> labels;
    for (size_t i = 0; i < buttons.size(); ++i) labels.push_back(ButtonLabel(request, i));
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < buttons.size(); ++i) {
      SDL_MessageBoxButtonData b{};
      b.buttonid = int(buttons[i]);
      b.text = labels[i].c_str();
      if (i == 0) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (buttons[i] == TModalResult::mrCancel) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      data.push_back(b);
    }
    SDL_MessageBoxData box{};
    switch (request.Kind) {
      case TMsgDlgType::mtError:
        box.flags = SDL_MESSAGEBOX_ERROR;
        break;
      case TMsgDlgType::mtWarning:
        box.flags = SDL_MESSAGEBOX_WARNING;
        break;
      default:
        box.flags = SDL_MESSAGEBOX_INFORMATION;
        break;
    }
    box.title = request.Caption.c_str();
    box.message = request.Text.c_str();
    box.numbuttons = int(data.size());
    box.buttons = data.data();
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) return TModalResult::mrNone;
    return TModalResult(pressed);
  }

  // SDL has no input box: the answer is "cancelled". The program installs
  // the ImGui service (platform/imguidialogs.h), which has one.
  bool AskText(const std::string&, const std::string&, const std::string& defaultText, std::string& text) override {
    text = defaultText;
    return false;
  }
};

TSDLMessageService sdlService;
std::atomic<TMessageService*> installed{nullptr};

}  // namespace

TMessageService& MessageService() {
  TMessageService* s = installed.load();
  return s ? *s : sdlService;
}

TMessageService* SetMessageService(TMessageService* service) { return installed.exchange(service); }

}  // namespace engine::platform
