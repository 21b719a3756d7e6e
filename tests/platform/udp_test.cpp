// Datagram sockets on loopback: a shared socket asking for any port gets one
// no other socket holds (programs side by side each keep a discovery port of
// their own), and the port it got stays open to later shared sockets.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "platform/sockets.h"

namespace engine::platform {
namespace {

constexpr TIPv4Address kLoopbackBroadcast = 0xFFFFFF7F;  // 127.255.255.255
constexpr TIPv4Address kLoopback2 = 0x0200007F;          // 127.0.0.2

TEST(UdpSocket, SharedSocketsOnAnyPortEachGetAPortOfTheirOwn) {
  // The system picks ports at random: among 600 shared sockets that may take
  // a held port, some pair would meet almost surely.
  std::vector<std::unique_ptr<TUdpSocket>> sockets;
  std::set<uint16_t> ports;
  for (int i = 0; i < 600; ++i) {
    auto socket = std::make_unique<TUdpSocket>();
    std::string error;
    ASSERT_TRUE(socket->Bind(kLoopbackBroadcast, 0, true, &error)) << error;
    ASSERT_NE(socket->Port(), 0);
    EXPECT_TRUE(ports.insert(socket->Port()).second) << "port " << socket->Port() << " given twice";
    sockets.push_back(std::move(socket));
  }

  // The port is shared with sockets that ask for it by number, on the same
  // address, another loopback address and any address; not with one that
  // asks to hold it alone.
  const uint16_t port = sockets.front()->Port();
  TUdpSocket same, own, any, alone;
  std::string error;
  EXPECT_TRUE(same.Bind(kLoopbackBroadcast, port, true, &error)) << error;
  EXPECT_TRUE(own.Bind(kLoopback2, port, true, &error)) << error;
  EXPECT_TRUE(any.Bind(kIPv4Any, port, true, &error)) << error;
  EXPECT_FALSE(alone.Bind(kLoopbackBroadcast, port, false));
}

}  // namespace
}  // namespace engine::platform
