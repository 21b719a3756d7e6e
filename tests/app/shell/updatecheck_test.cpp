// The update check against a real HTTP server on 127.0.0.1: the data
// file's keys, the answer's comparison, the question's texts, the signed
// update program moved into place and started.
#include "app/updatecheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../../support/loopback_http.h"
#include "../../support/temp_folder.h"
#include "../app_fixture.h"
#include "base/files/fileio.h"
#include "base/files/log.h"
#include "content/tables/texttables.h"
#include "platform/http.h"
#include "platform/messages.h"
#include "platform/signature.h"

namespace engine::app {
namespace {

namespace fs = std::filesystem;
using platform::TModalResult;
using test::HttpAnswer;
using test::LoopbackHttpServer;
using test::ReadWholeFile;
using test::TempFolder;
using test::WriteWholeFile;

struct ScriptedMessages : platform::TMessageService {
  TModalResult answer = TModalResult::mrNo;
  std::vector<platform::TMessageRequest> shown;
  platform::TMessageService* previous = platform::SetMessageService(this);
  ~ScriptedMessages() override { platform::SetMessageService(previous); }
  TModalResult ShowMessage(const platform::TMessageRequest& r) override {
    shown.push_back(r);
    return answer;
  }
  bool AskText(const std::string&, const std::string&, const std::string&, std::string&) override { return false; }
};

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) text += {digits[c >> 4], digits[c & 15]};
  return text;
}

// A game folder of its own, entered for the test: the public key in its
// data, a signed update program, an update data file and a resource
// configuration whose locale table words the question. Logging goes to the
// folder's log/.
struct UpdateFolder {
  TempFolder folder;
  test::InFolder in{folder.Path()};
  std::string publicKey, secretKey;

  UpdateFolder() {
    EXPECT_TRUE(platform::MakeSigningKeyPair(publicKey, secretKey));
    WriteWholeFile(folder / "data/update.key", Hex(publicKey) + "\n");
    WriteSigned("update.exe", "#!/bin/sh\necho started > started.txt\n");
    fs::permissions(folder / "update.exe", fs::perms::owner_all);
    test::WriteLocaleTableFile(folder / "data/locale/words.lng",
                               {{"UPD.ASK", "A new version\r\nis here.\n\rUpdate now?"},
                                {"UPD.CAP", "Update"},
                                {"UPD.YES", "Get it"},
                                {"UPD.NO", "Later"},
                                {"UPD.EMPTY", ""}});
    WriteWholeFile(folder / "data/resources/game.res",
                   "section.begin\n   LocaleTableFileName = data\\locale\\words.lng\nsection.end\n");
    ClearDiskFileCache();
    CloseLogFile();
    LogSettings().LogFileEnabled = true;
    LogSettings().LogFileRoot = false;
  }
  ~UpdateFolder() {
    CloseLogFile();
    LogSettings() = TLogSettings{};
    ClearDiskFileCache();
  }
  std::string Log() const { return LogFilePath().empty() ? std::string() : ReadWholeFile(LogFilePath()); }
  // The file and its signature by the game's key (or by bad, when given).
  void WriteSigned(const std::string& name, const std::string& bytes, const std::string& signWith = "") {
    WriteWholeFile(folder / name, bytes);
    WriteWholeFile(folder / (name + ".sig"), platform::SignDetached(bytes, signWith.empty() ? secretKey : signWith));
  }
  // The update data file: the keys given, in one section.
  void WriteData(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string text = "section.begin\n";
    for (const auto& [key, value] : keys) text += "   " + key + " = " + value + "\n";
    WriteWholeFile(folder / "data/update.cfg", text + "section.end\n");
  }
  TUpdateCheckRequest Request(const std::string& buildVersion = "1.2") const {
    return {buildVersion, "data\\update.cfg", true, "data\\resources\\game.res"};
  }
};

// One table over the data file's keys and the server's answers: whether
// the question comes.
TEST(UpdateCheck, TheAnswerAndTheDataFileDecideWhetherToAsk) {
  struct Case {
    const char* name;
    std::string answer;                                     // the whole HTTP answer
    std::vector<std::pair<std::string, std::string>> keys;  // beside "verh"
    bool asks;
    bool silent = false;
  };
  const std::string twenty(20, '9');
  const Case cases[] = {
      {"the same version", HttpAnswer("1.2"), {}, false},
      {"another version", HttpAnswer("1.3"), {}, true},
      {"an older one counts too", HttpAnswer("1.1"), {}, true},
      {"the answer is not trimmed", HttpAnswer("1.2\r\n"), {}, true},
      {"the prefix is removed", HttpAnswer("ver=1.2"), {{"keyh", "ver="}}, false},
      {"after the prefix another", HttpAnswer("ver=1.3"), {{"keyh", "ver="}}, true},
      {"the prefix is case-sensitive", HttpAnswer("ver=1.3"), {{"keyh", "VER="}}, false},
      {"no prefix in the answer", HttpAnswer("1.3"), {{"keyh", "ver="}}, false},
      {"chunked, without Content-Length", test::ChunkedHttpAnswer("1.3"), {}, false},
      {"longer than maxh", HttpAnswer(twenty), {{"maxh", "10"}}, false},
      {"within maxh", HttpAnswer("1.3"), {{"maxh", "10"}}, true},
      {"dish switches it off", HttpAnswer("1.3"), {{"dish", "1"}}, false},
      {"an error page is no version", HttpAnswer("1.3", "404 Not Found"), {}, false},
      {"an empty body", HttpAnswer(""), {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateFolder game;
    LoopbackHttpServer server(c.answer, c.silent);
    ASSERT_TRUE(server.Running());
    std::vector<std::pair<std::string, std::string>> keys = c.keys;
    keys.push_back({"verh", server.Url()});
    keys.push_back({"outh", "5000"});
    game.WriteData(keys);
    ScriptedMessages messages;
    TXUpdateCheck check;
    EXPECT_FALSE(check.Run(game.Request()));
    EXPECT_EQ(messages.shown.size(), c.asks ? 1u : 0u);
    const std::vector<std::string> requests = server.Requests();
    if (c.name == std::string("dish switches it off")) {
      EXPECT_TRUE(requests.empty());
    } else {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_NE(requests[0].find("GET /version.txt HTTP/1.1\r\n"), std::string::npos) << requests[0];
      EXPECT_NE(requests[0].find("\r\nUser-Agent: WinHTTPGet\r\n"), std::string::npos) << requests[0];
    }
  }
}

// The check ends before any request without the update program, without
// the data file or a section in it, with an empty "verh" or an empty build
// version; and after "outh" ms when the server never answers.
TEST(UpdateCheck, MissingPiecesAndASilentServerEndTheCheck) {
  struct Case {
    const char* name;
    void (*spoil)(UpdateFolder&, TUpdateCheckRequest&);
  };
  const Case cases[] = {
      {"no update program", [](UpdateFolder& g, TUpdateCheckRequest&) { fs::remove(g.folder / "update.exe"); }},
      {"no data file", [](UpdateFolder& g, TUpdateCheckRequest&) { fs::remove(g.folder / "data/update.cfg"); }},
      {"no section", [](UpdateFolder& g, TUpdateCheckRequest&) { WriteWholeFile(g.folder / "data/update.cfg", ""); }},
      {"empty verh",
       [](UpdateFolder& g, TUpdateCheckRequest&) {
         g.WriteData({{"verh", "  "}});
       }},
      {"empty build version", [](UpdateFolder&, TUpdateCheckRequest& r) { r.BuildVersion = ""; }},
  };
  LoopbackHttpServer server(HttpAnswer("1.3"));
  ASSERT_TRUE(server.Running());
  size_t before = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateFolder game;
    game.WriteData({{"verh", server.Url()}});
    TUpdateCheckRequest request = game.Request();
    c.spoil(game, request);
    ScriptedMessages messages;
    EXPECT_FALSE(TXUpdateCheck().Run(request));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(server.Requests().size(), before) << "no request";
    before = server.Requests().size();
  }

  UpdateFolder game;
  LoopbackHttpServer silent("", true);
  game.WriteData({{"verh", silent.Url()}, {"outh", "300"}});
  ScriptedMessages messages;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(TXUpdateCheck().Run(game.Request()));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_GE(ms.count(), 280);
  EXPECT_LT(ms.count(), 5000);
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(silent.Requests().size(), 1u);
}

// The question's texts come from the resource configuration's locale
// table: Yes and No label the two buttons, caption and message the box;
// line-break pairs become one blank; empty or unknown keys stand for
// themselves, and a table id without a table list gives its key too.
TEST(UpdateCheck, TheQuestionIsWordedByTheLocaleTables) {
  UpdateFolder game;
  LoopbackHttpServer server(HttpAnswer("1.3"));
  game.WriteData({{"verh", server.Url()},
                  {"msgkey", "UPD.ASK"},
                  {"capkey", "UPD.CAP"},
                  {"yeskey", "UPD.YES"},
                  {"nokey", "UPD.NO"},
                  {"okkey", "UPD.EMPTY"},
                  {"cancelid", "Other"},
                  {"cancelkey", "UPD.CAP"}});
  ScriptedMessages messages;
  EXPECT_FALSE(TXUpdateCheck().Run(game.Request()));
  ASSERT_EQ(messages.shown.size(), 1u);
  const platform::TMessageRequest& r = messages.shown[0];
  EXPECT_EQ(r.Text, "A new version is here. Update now?");
  EXPECT_EQ(r.Caption, "Update");
  EXPECT_EQ(r.Kind, platform::TMsgDlgType::mtConfirmation);
  EXPECT_EQ(r.Buttons, (std::vector<TModalResult>{TModalResult::mrYes, TModalResult::mrNo}));
  EXPECT_EQ(r.Labels, (std::vector<std::string>{"Get it", "Later"}));

  TUpdateData data;
  ASSERT_TRUE(ReadUpdateData("data\\update.cfg", data));
  TXLocaleTable single;
  TXLocaleTableList list;
  single.LoadFromFile("data\\locale\\words.lng");
  const TUpdateQuestion q = BuildUpdateQuestion(data, list, single);
  EXPECT_EQ(q.Ok, "UPD.EMPTY");
  EXPECT_EQ(q.Cancel, "UPD.CAP");

  // An all-empty data file asks with empty texts.
  game.WriteData({{"verh", server.Url()}});
  messages.shown.clear();
  EXPECT_FALSE(TXUpdateCheck().Run(game.Request()));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].Text, "");
  EXPECT_EQ(messages.shown[0].Labels, (std::vector<std::string>{"", ""}));
}

// Yes starts the signed update program (it runs: its mark appears) and the
// start ends; No goes on. A program that is not signed by the game's key,
// or that does not start, is logged and shown, and the start goes on.
TEST(UpdateCheck, YesStartsTheSignedUpdateProgramAndAFailureIsShown) {
  UpdateFolder game;
  LoopbackHttpServer server(HttpAnswer("1.3"));
  game.WriteData({{"verh", server.Url()}});
  {
    ScriptedMessages messages;
    messages.answer = TModalResult::mrNo;
    EXPECT_FALSE(TXUpdateCheck().Run(game.Request()));
    EXPECT_EQ(messages.shown.size(), 1u);
  }
  {
    ScriptedMessages messages;
    messages.answer = TModalResult::mrYes;
    EXPECT_TRUE(TXUpdateCheck().Run(game.Request()));
    EXPECT_EQ(messages.shown.size(), 1u);
    // The shell makes the file before it writes the line: wait for the line.
    const fs::path mark = game.folder / "started.txt";
    for (int i = 0; i < 500 && !(fs::exists(mark) && ReadWholeFile(mark) == "started\n"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ReadWholeFile(mark), "started\n");
  }
  struct Case {
    const char* name;
    void (*spoil)(UpdateFolder&, TXUpdateCheck&);
    const char* logged;
  };
  const Case cases[] = {
      {"signed by another key",
       [](UpdateFolder& g, TXUpdateCheck&) {
         std::string otherPublic, otherSecret;
         platform::MakeSigningKeyPair(otherPublic, otherSecret);
         g.WriteSigned("update.exe", "#!/bin/sh\necho started > started.txt\n", otherSecret);
       },
       "does not match"},
      {"changed after signing",
       [](UpdateFolder& g, TXUpdateCheck&) { WriteWholeFile(g.folder / "update.exe", "#!/bin/sh\necho other\n"); },
       "does not match"},
      {"no signature", [](UpdateFolder& g, TXUpdateCheck&) { fs::remove(g.folder / "update.exe.sig"); },
       "no signature update.exe.sig"},
      {"the start fails",
       [](UpdateFolder&, TXUpdateCheck& check) {
         check.StartUpdateProgram = [](const std::string&, std::string* error) {
           *error = "refused by the test";
           return false;
         };
       },
       "refused by the test"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(game.folder / "started.txt");
    game.WriteSigned("update.exe", "#!/bin/sh\necho started > started.txt\n");
    fs::permissions(game.folder / "update.exe", fs::perms::owner_all);
    TXUpdateCheck check;
    c.spoil(game, check);
    ScriptedMessages messages;
    messages.answer = TModalResult::mrYes;
    EXPECT_FALSE(check.Run(game.Request()));
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[1].Kind, platform::TMsgDlgType::mtError);
    EXPECT_NE(messages.shown[1].Text.find(c.logged), std::string::npos) << messages.shown[1].Text;
    EXPECT_NE(game.Log().find("update.exe could not be started"), std::string::npos) << game.Log();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(game.folder / "started.txt"));
  }
}

// A downloaded "update.bin" replaces the update program when it is signed,
// even with the check switched off; an unsigned or badly signed one stays
// where it is, unused, and the log says why.
TEST(UpdateCheck, ASignedDownloadReplacesTheUpdateProgram) {
  struct Case {
    const char* name;
    bool signedByGame;
    bool signature;
    bool moved;
  };
  const Case cases[] = {
      {"signed", true, true, true},
      {"signed by another key", false, true, false},
      {"no signature", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateFolder game;
    game.WriteData({{"dish", "True"}, {"verh", "http://127.0.0.1:1/never"}});
    std::string otherPublic, otherSecret;
    platform::MakeSigningKeyPair(otherPublic, otherSecret);
    game.WriteSigned("update.bin", "new updater", c.signedByGame ? "" : otherSecret);
    if (!c.signature) fs::remove(game.folder / "update.bin.sig");
    TXUpdateCheck check;
    check.MoveSettleMs = 0;
    ScriptedMessages messages;
    EXPECT_FALSE(check.Run(game.Request()));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(ReadWholeFile(game.folder / "update.exe") == "new updater", c.moved);
    EXPECT_EQ(fs::exists(game.folder / "update.bin"), !c.moved);
    if (c.moved) {
      std::string why;
      EXPECT_TRUE(UpdateFileSigned("update.exe", why)) << why;
      EXPECT_TRUE((fs::status(game.folder / "update.exe").permissions() & fs::perms::owner_exec) != fs::perms::none);
    } else {
      EXPECT_NE(game.Log().find("The downloaded update update.bin is not used"), std::string::npos) << game.Log();
    }
  }
}

// The request itself: only http and https (redirects too), at most 64 KiB
// whatever the caller allows, and the body stops at its Content-Length.
TEST(UpdateCheck, TheRequestTakesOnlyHttpAndSmallAnswers) {
  std::string text, error;
  TempFolder folder;
  WriteWholeFile(folder / "secret.txt", "secret");
  EXPECT_FALSE(platform::WinHTTPGet("file://" + folder / "secret.txt", 1000, 1000, 1000, 0, text, &error));
  EXPECT_EQ(text, "");
  LoopbackHttpServer redirect("HTTP/1.1 302 Found\r\nLocation: file://" + folder / "secret.txt" +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  EXPECT_FALSE(platform::WinHTTPGet(redirect.Url(), 1000, 1000, 1000, 0, text, &error));
  EXPECT_EQ(text, "");

  LoopbackHttpServer large(HttpAnswer(std::string(platform::kHttpMaxBody + 1, 'x')));
  EXPECT_FALSE(platform::WinHTTPGet(large.Url(), 1000, 1000, 1000, 0, text, &error));
  EXPECT_EQ(text, "");
  LoopbackHttpServer largest(HttpAnswer(std::string(platform::kHttpMaxBody, 'x')));
  EXPECT_TRUE(platform::WinHTTPGet(largest.Url(), 1000, 1000, 1000, 0, text, &error)) << error;
  EXPECT_EQ(text.size(), size_t(platform::kHttpMaxBody));

  // Bytes past the Content-Length are not read.
  LoopbackHttpServer longer("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n1.3-and-more");
  EXPECT_TRUE(platform::WinHTTPGet(longer.Url(), 1000, 1000, 1000, 0, text, &error)) << error;
  EXPECT_EQ(text, "1.3");
}

}  // namespace
}  // namespace engine::app
