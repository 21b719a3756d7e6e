// Shared by the LAN tests: pumping the event loop with a time cap, a log
// file of the test's own, and a LAN object that notes its notifications.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/socket_pump.h"
#include "../support/temp_folder.h"
#include "base/files/log.h"
#include "net/lan/lan.h"
#include "net/lan/lanmanager.h"
#include "platform/events.h"
#include "platform/sockets.h"

namespace engine::test {

inline uint32_t Loopback(uint8_t last) { return 0x7F | uint32_t(last) << 24; }
inline std::string Ip(int32_t id) { return platform::IPv4ToString(uint32_t(id)); }
// Loopback's broadcast address, where the tests' discovery goes.
constexpr uint32_t kLoopbackBroadcast = 0xFFFFFF7F;  // 127.255.255.255

// A discovery port of this test process's own: a socket keeps it taken on
// loopback's broadcast address for the whole run (the LAN objects share it).
inline uint16_t TestUdpPort() {
  static platform::TUdpSocket* holder = [] {
    auto* socket = new platform::TUdpSocket;
    if (!socket->Bind(kLoopbackBroadcast, 0, true)) ADD_FAILURE() << "no UDP port on 127.255.255.255";
    return socket;
  }();
  return holder->Port();
}

// The log goes to a file of the test's own while the object lives.
class LogCapture {
 public:
  LogCapture() {
    CloseLogFile();
    Folder() = folder_.Path();
    LogSettings() = TLogSettings{};
    LogSettings().LogFileEnabled = true;
    LogSettings().LogFileRoot = false;
    SetLogSaveFolderProvider([] { return Folder(); });
  }
  ~LogCapture() {
    CloseLogFile();
    LogSettings() = TLogSettings{};
    SetLogSaveFolderProvider(nullptr);
  }
  // The texts of the lines written so far ("STYLE|  n |  text" -> text).
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    const std::string path = LogFilePath();
    if (path.empty()) return texts;
    std::string all = ReadWholeFile(path), line;
    for (size_t start = 0; start < all.size();) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) end = all.size();
      line = all.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t bar = line.find('|', line.find('|') + 1);
      if (bar != std::string::npos) {
        size_t text = line.find_first_not_of(' ', bar + 1);
        texts.push_back(text == std::string::npos ? std::string() : line.substr(text));
      }
      start = end + 1;
    }
    return texts;
  }
  std::string All() const { return LogFilePath().empty() ? std::string() : ReadWholeFile(LogFilePath()); }

 private:
  static std::string& Folder() {
    static std::string folder;
    return folder;
  }
  TempFolder folder_;
};

// A game packet or notification as a LAN object saw it.
struct Seen {
  uint16_t code;
  std::string sender, target;
  int32_t bodyLength;
  bool operator==(const Seen&) const = default;
};

// A LAN object on a loopback address that notes what it is told. Its
// discovery stays on loopback, on the test process's own port.
template <class Base>
class NotingLan : public Base {
 public:
  NotingLan(uint8_t last, uint16_t port) {
    this->SetOwnAddress(Loopback(last));
    this->SetPort(port);
    this->SetBroadcastAddress(kLoopbackBroadcast);
    this->SetUDPPort(TestUdpPort());
  }
  std::vector<std::string> events;
  std::vector<Seen> packages;

  using Base::Dispatch;
  using Base::OnUDPRead;

 protected:
  void OnConnecting(TXLanClientInfoBase* m) override {
    Base::OnConnecting(m);
    events.push_back("connect " + Ip(m->ID));
  }
  void OnDisconnecting(TXLanClientInfoBase* m) override {
    Base::OnDisconnecting(m);
    events.push_back("disconnect " + Ip(m->ID));
  }
  void OnError(TXLanClientInfoBase* m) override {
    Base::OnError(m);
    events.push_back("error");
  }
  void OnTerminated(int32_t reason) override {
    Base::OnTerminated(reason);
    events.push_back("terminated " + std::to_string(reason));
  }
  void OnClientInfo(TXLanClientInfoBase* m) override {
    events.push_back("clientinfo " + (m ? Ip(m->ID) : std::string("nil")));
  }
  void OnParser(TXLanClientInfoBase* m) override { events.push_back("parser " + (m ? Ip(m->ID) : std::string("nil"))); }
  void OnLanEvent(int32_t code) override { events.push_back("event " + std::to_string(code)); }
  void OnServerList() override { events.push_back("serverlist"); }
  void OnPackage(TXLanClientInfoBase* m, TXPackage& p) override {
    Base::OnPackage(m, p);
    packages.push_back({p.Code(), Ip(p.SenderId()), Ip(p.TargetId()), p.BodyLength()});
  }
};
using TestLan = NotingLan<TXLan>;

// A peer that speaks the wire format from a raw socket, to break the
// rules: it sends what it is told to and notes what arrives (unless it
// stops reading).
struct RawPeer {
  platform::TTcpClient client;
  TXPackage received;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> packages;  // code and body
  std::vector<int32_t> targets;
  bool closed = false;
  bool reading = true;  // false: a peer that never reads

  void Open(uint16_t port, uint8_t last) {
    received.Reset();
    client.Events.OnRead = [this](platform::TTcpConnection& c) {
      if (!reading) return;
      while (received.ReceiveFrom(c)) {
        packages.push_back({received.Code(), {received.Body(), received.Body() + received.BodyLength()}});
        targets.push_back(received.TargetId());
      }
    };
    client.Events.OnDisconnect = [this](platform::TTcpConnection&) { closed = true; };
    client.Events.OnError = [this](platform::TTcpConnection&, int) { closed = true; };
    client.Open("127.0.0.1", port, Loopback(last));
    Pump([&] { return client.Connection() && client.Connection()->Connected(); });
  }
  int32_t Id() const { return client.Connection() ? int32_t(client.Connection()->LocalAddress()) : 0; }
  // False once the connection is gone or refuses the bytes.
  bool Send(const TXPackage& p, int32_t sender, int32_t target = 0) {
    return client.Connection() && p.SendTo(sender, target, *client.Connection());
  }
  bool SendRaw(const std::vector<uint8_t>& bytes) {
    return client.Connection() && client.Connection()->SendBuf(bytes.data(), bytes.size());
  }
  bool Has(uint16_t code) const {
    for (const auto& p : packages)
      if (p.first == code) return true;
    return false;
  }
  static TXPackage Join(const std::string& password, int32_t id, const std::string& player = {}) {
    TXPackage p;
    p.Clear(kLanJoin);
    p.WriteString(password);
    TXLanClientInfoBase record;
    record.Name = "raw";
    record.PlayerName = player;
    record.ID = id;
    record.WriteTo(p);
    return p;
  }
};

}  // namespace engine::test
