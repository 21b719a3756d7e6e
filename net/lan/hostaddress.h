// The host's own name and IPv4 address, read once and kept for the run;
// LAN ids come from the address. And the two conversions between ids and
// dotted text that scripts use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The system's host name; "LocalHost" when it cannot be read.
const std::string& LocalHostName();
// The first IPv4 address of an interface that is up and not loopback, as a
// LAN id (network byte order); 0 when there is none. (Resolving the host
// name is not used: on many systems it gives a loopback address.)
int32_t LocalHostIP();

// 0x0100007F is "127.0.0.1".
std::string LanIdToText(int32_t id);
// An invalid text gives all bits set (-1, "255.255.255.255"'s id).
int32_t TextToLanId(std::string_view text);

}  // namespace engine
