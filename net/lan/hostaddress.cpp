/*
 * Reads the host name and first network address once, on the first call to either getter, into a
 * function static that later calls share. The id conversions only cast around the platform's calls
 * and keep no state.
 */
#include "net/lan/hostaddress.h"

#include "platform/sockets.h"

namespace engine {

namespace {

struct HostAddress {
  std::string name = "LocalHost";
  int32_t ip = 0;
  HostAddress() {
    std::string read;
    if (platform::ReadHostName(read) && !read.empty()) name = read;
    ip = int32_t(platform::FirstNetworkAddress());
  }
};

const HostAddress& Cache() {
  static const HostAddress cache;
  return cache;
}

}  // namespace

const std::string& LocalHostName() { return Cache().name; }
int32_t LocalHostIP() { return Cache().ip; }

std::string LanIdToText(int32_t id) { return platform::IPv4ToString(uint32_t(id)); }
int32_t TextToLanId(std::string_view text) { return int32_t(platform::StringToIPv4(text)); }

}  // namespace engine
