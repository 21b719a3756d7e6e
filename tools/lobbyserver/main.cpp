// lobbyserver [--port N] [--address 127.0.0.X]
//
// Runs the test lobby server on a loopback address (127.0.0.1 and port
// 31600 unless told otherwise) until it is interrupted. It knows one
// account, "sample@lobby.invalid", whose password it makes anew at each
// start and writes, readable by the owner only, into "lobbyserver.account"
// beside itself (the e-mail on the first line, the password on the
// second): a copy of the engine logs in with what that file says.
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "platform/sockets.h"
#include "tools/lobbyserver/lobbyserver.h"

namespace {

std::atomic<bool> stop{false};
void Stop(int) { stop = true; }

}  // namespace

int main(int argc, char** argv) {
  using namespace engine;
  std::string address = "127.0.0.1";
  int port = 31600;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) {
      port = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--address") == 0) {
      address = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: lobbyserver [--port N] [--address 127.0.0.X]\n");
      return 2;
    }
  }
  if ((argc - 1) % 2 != 0 || port < 0 || port > 65535) {
    std::fprintf(stderr, "usage: lobbyserver [--port N] [--address 127.0.0.X]\n");
    return 2;
  }
  const platform::TIPv4Address ip = platform::StringToIPv4(address);

  lobby::TLobbyAccount sample;
  sample.EMail = "sample@lobby.invalid";
  sample.Password = lobby::RandomPassword();
  sample.Nick = "Sample";
  sample.Country = "Nowhere";
  sample.Info = "The lobby server's sample account";
  lobby::TLobbyAccount rival{"rival@lobby.invalid", lobby::RandomPassword(), "Rival", "Elsewhere", "", 120, 9, 5};

  // The account file: created for the owner alone before the password is
  // written into it.
  const std::string accountFile = platform::ProgramFolder() + "lobbyserver.account";
  std::remove(accountFile.c_str());
  {
    const mode_t old = umask(077);
    std::ofstream out(accountFile, std::ios::trunc);
    umask(old);
    out << sample.EMail << "\n" << sample.Password << "\n";
    if (!out) {
      std::fprintf(stderr, "lobbyserver: cannot write %s\n", accountFile.c_str());
      return 1;
    }
  }

  lobby::TLobbyServer server({sample, rival});
  server.OnLog = [](const std::string& line) { std::printf("lobbyserver: %s\n", line.c_str()); };
  std::string error;
  if (!server.Open(ip, uint16_t(port), &error)) {
    std::fprintf(stderr, "lobbyserver: %s\n", error.c_str());
    return 1;
  }
  std::printf("lobbyserver: listening on %s:%d; the sample account is in %s\n", address.c_str(), int(server.Port()),
              accountFile.c_str());
  std::fflush(stdout);
  std::signal(SIGINT, Stop);
  std::signal(SIGTERM, Stop);
  while (!stop) {
    platform::ServiceSockets(100);
    std::fflush(stdout);
  }
  server.Close();
  std::remove(accountFile.c_str());
  return 0;
}
