// The update check at the start: asks a web address (the update data
// file's "verh") for the current version text and, when it differs from the
// project's "BuildVersion", asks the user in localised words whether to
// update; a yes starts the update program and the engine ends.
//
// The update program and a freshly downloaded one ("update.bin", moved over
// it first) are trusted only with a detached Ed25519 signature beside them
// ("<file>.sig", 64 bytes) by the public key the game keeps in its data
// ("data\update.key": 64 hexadecimal digits). An unsigned or badly signed
// file is neither moved into place nor started, and the log says so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/shellroles.h"

namespace engine {
class TXLocaleTable;
class TXLocaleTableList;
}  // namespace engine

namespace engine::app {

inline constexpr const char* kUpdateProgramFile = "update.exe";
inline constexpr const char* kDownloadedUpdateFile = "update.bin";
inline constexpr const char* kSignatureExtension = ".sig";
inline constexpr const char* kUpdateKeyFile = "data\\update.key";

// The update data file's keys, from its first section.
struct TUpdateData {
  std::string verh, keyh;  // blanks trimmed
  int32_t outh = 0, maxh = 0;
  bool dish = false;
  std::string msgid, msgkey, capid, capkey, yesid, yeskey, noid, nokey, okid, okkey, cancelid, cancelkey;
};
// False when the file has no section (or cannot be read).
bool ReadUpdateData(const std::string& fileName, TUpdateData& data);

// The question's six texts.
struct TUpdateQuestion {
  std::string Yes, No, Ok, Cancel, Caption, Message;
};

// A localised text: with a table id the table list's text (macros
// expanded), else the single table's; an empty text is the key itself;
// every CR LF and LF CR becomes one blank.
std::string LocalizedText(const TXLocaleTableList& list, const TXLocaleTable& single, const std::string& tableId,
                          const std::string& key);
// The six texts, built in the order Yes, No, OK, Cancel, caption, message.
TUpdateQuestion BuildUpdateQuestion(const TUpdateData& data, const TXLocaleTableList& list,
                                    const TXLocaleTable& single);

// True when file carries a good signature (file + ".sig") by the key of
// kUpdateKeyFile; else false with the reason in why.
bool UpdateFileSigned(const std::string& file, std::string& why);

class TXUpdateCheck : public IXUpdateCheck {
 public:
  bool Run(const TUpdateCheckRequest& request) override;

  // The pause after a downloaded update was moved into place, in ms.
  int32_t MoveSettleMs = 100;
  // Starts the update program (its full path); false with the reason in
  // error. By default the program is started with no arguments.
  std::function<bool(const std::string& program, std::string* error)> StartUpdateProgram;

 private:
  void MoveDownloadedUpdate();
  bool StartUpdate();
};

}  // namespace engine::app
