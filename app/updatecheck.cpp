// Sections: the data file and the texts | signatures | the check
#include "app/updatecheck.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/splash.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "base/files/platformhelpers.h"
#include "base/files/tree.h"
#include "content/tables/texttables.h"
#include "platform/http.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/signature.h"

namespace engine::app {

namespace fs = std::filesystem;

namespace {

// A signed file larger than this is not read (an update program is far
// smaller).
constexpr uintmax_t kLargestSignedFile = 256u << 20;

std::string Trimmed(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && uint8_t(text[begin]) <= ' ') ++begin;
  while (end > begin && uint8_t(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

// Gives the whole file or fails. The size is tested before memory is taken, and a file of exactly
// largest bytes is still read. After a failure bytes may hold partial content, so callers must go
// by the result.
bool ReadDiskFile(const std::string& file, uintmax_t largest, std::string& bytes) {
  std::error_code error;
  const uintmax_t size = fs::file_size(file, error);
  if (error || size > largest) return false;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(size_t(size), '\0');
  in.read(bytes.data(), std::streamsize(size));
  // A file that became shorter after its size was asked delivers fewer bytes and counts as
  // unreadable.
  return size_t(in.gcount()) == size;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The game's public key: 64 hex digits (blanks around them allowed).
bool ReadUpdateKey(std::string& key, std::string& why) {
  // The key comes through the engine's file streams, while the signed files and their signatures
  // are read straight from the disk by ReadDiskFile. The size limit is tested before the buffer is
  // made.
  std::unique_ptr<TStream> stream = CreateFileStream(kUpdateKeyFile);
  if (!stream || stream->Size() > 1024) {
    why = "no public key in " + std::string(kUpdateKeyFile);
    return false;
  }
  std::string text(size_t(stream->Size()), '\0');
  if (!text.empty()) stream->ReadBuffer(text.data(), int64_t(text.size()));
  text = Trimmed(text);
  // The exact length also keeps text[i + 1] in range in the loop below, which takes the digits in
  // pairs.
  if (text.size() != platform::kSignaturePublicKeyBytes * 2) {
    why = "the public key in " + std::string(kUpdateKeyFile) + " is not 64 hexadecimal digits";
    return false;
  }
  // The key grows digit pair by digit pair, so after a bad digit it holds only the part before it;
  // it may be used only when the result is true.
  key.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]), low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) {
      why = "the public key in " + std::string(kUpdateKeyFile) + " is not 64 hexadecimal digits";
      return false;
    }
    // The first digit is the high half: "7f" gives 7 << 4 | 15 = 127.
    key.push_back(char(high << 4 | low));
  }
  return true;
}

// Moves source over target, across file systems too.
bool MoveReplacing(const std::string& source, const std::string& target, std::string& why) {
  std::error_code error;
  // A rename replaces an existing target. Only a move between file systems goes on to the copy
  // below; another error ends here with its reason.
  fs::rename(source, target, error);
  if (!error) return true;
  if (error != std::errc::cross_device_link) {
    why = error.message();
    return false;
  }
  // The source is removed only after the copy succeeded, so a failed copy does not cost the source
  // file.
  if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, error) || !fs::remove(source, error)) {
    why = error.message();
    return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The data file and the texts

bool ReadUpdateData(const std::string& fileName, TUpdateData& data) {
  TKRTParserEx document;
  if (fileName.empty() || !FileStreamExists(fileName) || !document.LoadFromFile(fileName) ||
      document.SectionCount() == 0)
    return false;
  // Only the first section counts. The failures above return before a field is written, so data
  // then keeps what it had.
  const TKRTParserStruct& root = *document.GetSection(0);
  // Run compares keyh byte by byte with the start of the answer and takes an empty verh as no
  // address, so stray blanks would change both tests.
  data.verh = Trimmed(root.ReadString("verh", ""));
  data.keyh = Trimmed(root.ReadString("keyh", ""));
  data.outh = root.ReadInteger("outh", 0);
  data.maxh = root.ReadInteger("maxh", 0);
  data.dish = root.ReadBoolean("dish", false);
  // Each row ties a field to its key, and the loop below fills them all; a new text needs a row
  // here. These strings are not trimmed.
  const std::pair<std::string TUpdateData::*, const char*> texts[] = {
      {&TUpdateData::msgid, "msgid"},   {&TUpdateData::msgkey, "msgkey"},     {&TUpdateData::capid, "capid"},
      {&TUpdateData::capkey, "capkey"}, {&TUpdateData::yesid, "yesid"},       {&TUpdateData::yeskey, "yeskey"},
      {&TUpdateData::noid, "noid"},     {&TUpdateData::nokey, "nokey"},       {&TUpdateData::okid, "okid"},
      {&TUpdateData::okkey, "okkey"},   {&TUpdateData::cancelid, "cancelid"}, {&TUpdateData::cancelkey, "cancelkey"},
  };
  for (const auto& [field, key] : texts) data.*field = root.ReadString(key, "");
  return true;
}

std::string LocalizedText(const TXLocaleTableList& list, const TXLocaleTable& single, const std::string& tableId,
                          const std::string& key) {
  std::string text = !tableId.empty() ? list.GetTableText(tableId, key, true) : single.GetText(key);
  // A missing translation shows its key instead of an empty button or message.
  if (text.empty()) text = key;
  std::string joined;
  joined.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only a pair of two different characters is joined: "a\r\nb" becomes "a b", while "a\n\nb"
    // keeps both line feeds. A lone CR or LF is copied as it is.
    if ((c == '\r' || c == '\n') && i + 1 < text.size() && text[i + 1] == (c == '\r' ? '\n' : '\r')) {
      joined.push_back(' ');
      ++i;
    } else {
      joined.push_back(c);
    }
  }
  return joined;
}

TUpdateQuestion BuildUpdateQuestion(const TUpdateData& data, const TXLocaleTableList& list,
                                    const TXLocaleTable& single) {
  TUpdateQuestion q;
  q.Yes = LocalizedText(list, single, data.yesid, data.yeskey);
  q.No = LocalizedText(list, single, data.noid, data.nokey);
  q.Ok = LocalizedText(list, single, data.okid, data.okkey);
  q.Cancel = LocalizedText(list, single, data.cancelid, data.cancelkey);
  q.Caption = LocalizedText(list, single, data.capid, data.capkey);
  q.Message = LocalizedText(list, single, data.msgid, data.msgkey);
  return q;
}

// ---------------------------------------------------------------------------
// Signatures

bool UpdateFileSigned(const std::string& file, std::string& why) {
  // The small key and signature are read first, so a file lacking either is refused before up to
  // 256 MiB are loaded. The first failure sets the reason.
  std::string key, bytes, signature;
  if (!ReadUpdateKey(key, why)) return false;
  // The read limit refuses a longer signature and the size test a shorter one, so only the exact
  // length passes.
  if (!ReadDiskFile(file + kSignatureExtension, platform::kSignatureBytes, signature) ||
      signature.size() != platform::kSignatureBytes) {
    why = "no signature " + file + kSignatureExtension;
    return false;
  }
  if (!ReadDiskFile(file, kLargestSignedFile, bytes)) {
    why = file + " cannot be read";
    return false;
  }
  if (!platform::VerifyDetachedSignature(bytes, signature, key)) {
    why = "the signature " + file + kSignatureExtension + " does not match";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The check

// A downloaded update replaces the update program, signature and all, when
// it is signed; else it stays where it is, unused.
void TXUpdateCheck::MoveDownloadedUpdate() {
  if (!fs::exists(kDownloadedUpdateFile)) return;
  std::string why;
  if (!UpdateFileSigned(kDownloadedUpdateFile, why)) {
    LogError(std::string("The downloaded update ") + kDownloadedUpdateFile + " is not used: " + why);
    return;
  }
  const std::string signature = std::string(kDownloadedUpdateFile) + kSignatureExtension;
  // Program and signature must move as a pair, because StartUpdate checks the program again
  // against the signature beside it. When the first move fails, the second is not tried.
  if (!MoveReplacing(kDownloadedUpdateFile, kUpdateProgramFile, why) ||
      !MoveReplacing(signature, std::string(kUpdateProgramFile) + kSignatureExtension, why)) {
    LogError(std::string("The downloaded update could not be moved to ") + kUpdateProgramFile + ": " + why);
    return;
  }
  std::error_code error;
  // The mode becomes 0755, so the moved file can be executed. The error argument keeps a refusal
  // from throwing.
  fs::permissions(kUpdateProgramFile,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  error);
  LogInfo(std::string("The downloaded update is now ") + kUpdateProgramFile);
  if (MoveSettleMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(MoveSettleMs));
}

// Starts the update program when it is signed; a failure is logged and
// shown, and the start goes on.
bool TXUpdateCheck::StartUpdate() {
  std::string why;
  bool started = false;
  // The check is made at every start, since the update program may have been in place before this
  // run and not come through MoveDownloadedUpdate.
  if (UpdateFileSigned(kUpdateProgramFile, why)) {
    // The program's path is built from the current folder; an empty result means failure, with the
    // reason in why for the message below.
    const std::string program = platform::ProgramFileInside(fs::current_path().string(), kUpdateProgramFile, &why);
    if (!program.empty())
      started = StartUpdateProgram ? StartUpdateProgram(program, &why) : platform::StartProgram(program, {}, &why);
  }
  if (started) return true;
  const std::string message = std::string("The update program ") + kUpdateProgramFile + " could not be started: " + why;
  LogError(message);
  platform::MessageService().ShowMessage(
      {"Update", message, platform::TMsgDlgType::mtError, {platform::TModalResult::mrOk}});
  return false;
}

// True only when the update program was started; every other way out gives false. The download is
// moved first so that the test for the update program sees it, and the local conditions are
// settled before the web is asked.
bool TXUpdateCheck::Run(const TUpdateCheckRequest& request) {
  MoveDownloadedUpdate();
  if (!fs::exists(kUpdateProgramFile)) return false;
  TUpdateData data;
  if (!ReadUpdateData(request.HttpDataFile, data)) return false;
  // An empty BuildVersion would differ from every answer and always raise the question, so it ends
  // the check.
  if (data.dish || data.verh.empty() || request.BuildVersion.empty()) return false;
  std::string answer;
  platform::WinHTTPGet(data.verh, data.outh, data.outh, data.outh, data.maxh, answer);
  // The answer text alone tells whether the request worked; an empty one ends the check without a
  // message.
  if (answer.empty()) return false;
  std::string version = answer;
  if (!data.keyh.empty()) {
    // The answer must begin with keyh, which is then cut off: with keyh "v=" the answer "v=1.3"
    // gives "1.3", while "1.3" alone is refused. An answer shorter than keyh fails too.
    if (answer.compare(0, data.keyh.size(), data.keyh) != 0) return false;
    version = answer.substr(data.keyh.size());
  }
  // The texts are compared for equality, not for order, so a lower version number raises the
  // question as well.
  if (version == request.BuildVersion) return false;

  // The question in the words of the game's locale tables.
  TXLocaleTable single;
  TXLocaleTableList list;
  std::string resourceFile = request.ResourceFile;
  // Unless the project saves to the game root, a resource file of the same name in the save folder
  // takes precedence over the given one.
  if (!request.SaveToGameRoot && !resourceFile.empty()) {
    const std::string saved = GetSaveDirectory() + ExtractFileName(resourceFile);
    if (DiskFileExists(saved)) resourceFile = saved;
  }
  TKRTParserEx resource;
  if (!resourceFile.empty() && FileStreamExists(resourceFile)) resource.LoadFromFile(resourceFile);
  // Without a loaded section both tables stay empty, and the question shows the bare keys.
  if (resource.SectionCount() > 0) {
    TKRTParserStruct& root = *resource.GetSection(0);
    // The script gets the section before the tables are read from it, so this order must stay.
    RunResourceOnLoadScript(root);
    LoadResourceLocaleTables(root, single, list);
  }
  const TUpdateQuestion q = BuildUpdateQuestion(data, list, single);
  LogInfo("The update address answers version " + version + ", this is " + request.BuildVersion);
  const platform::TModalResult answerButton =
      platform::MessageService().ShowMessage({q.Caption,
                                              q.Message,
                                              platform::TMsgDlgType::mtConfirmation,
                                              {platform::TModalResult::mrYes, platform::TModalResult::mrNo},
                                              {q.Yes, q.No}});
  // Any result other than Yes counts as No.
  if (answerButton != platform::TModalResult::mrYes) return false;
  return StartUpdate();
}

}  // namespace engine::app
