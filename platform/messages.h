// Modal message boxes and input boxes. Every dialog the engine shows goes
// through one replaceable service, so tests (and headless runs) can script
// the answers instead of waiting for a user.
#pragma once

#include <string>
#include <vector>

namespace engine::platform {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons a dialog may offer and the answers it gives. mrNone means the
// dialog could not be shown at all.
enum class TModalResult { mrNone, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrYes, mrNo };

struct TMessageRequest {
  std::string Caption;
  std::string Text;
  TMsgDlgType Kind = TMsgDlgType::mtInformation;
  std::vector<TModalResult> Buttons;  // in the order shown; mrOk when empty
  // The buttons' texts in the order of Buttons; a missing or empty one
  // shows the standard text ("OK", "Cancel", "Yes", ...).
  std::vector<std::string> Labels = {};
};

// The standard text of a button ("OK", "Yes", ...; "" for mrNone).
const char* StandardButtonText(TModalResult button);
// The text request shows on its index-th button: its label, else the
// standard text.
std::string ButtonLabel(const TMessageRequest& request, size_t index);

class TMessageService {
 public:
  virtual ~TMessageService() = default;
  // Shows a modal message box and gives the button pressed.
  virtual TModalResult ShowMessage(const TMessageRequest& request) = 0;
  // A modal input box: true and the entered text in text, or false when
  // cancelled (text then holds defaultText).
  virtual bool AskText(const std::string& caption, const std::string& prompt, const std::string& defaultText,
                       std::string& text) = 0;
};

// The service in use: the installed one, else the SDL message-box service.
TMessageService& MessageService();
// Installs service (not owned; nullptr restores the SDL service). Gives the
// previous installed service.
TMessageService* SetMessageService(TMessageService* service);

}  // namespace engine::platform
