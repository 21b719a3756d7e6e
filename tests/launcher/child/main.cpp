// A program the launcher tests start in the engine's place. LAUNCHER_CHILD
// holds its script, steps separated by ';':
//   report     writes its arguments, open descriptors and notice variable to
//              the file LAUNCHER_CHILD_REPORT names
//   ready, shown, closed   sends that notice
//   closefd    closes the notice channel
//   sleep N    sleeps N milliseconds
//   hang       sleeps until it is killed
//   exit       ends with code 0 (as does the end of the script)
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/process.h"

namespace {

void Report(int argc, char** argv) {
  const char* file = std::getenv("LAUNCHER_CHILD_REPORT");
  if (!file) return;
  FILE* out = std::fopen(file, "w");
  if (!out) return;
  std::fprintf(out, "arguments");
  for (int i = 0; i < argc; ++i) std::fprintf(out, " %s", argv[i]);
  std::fprintf(out, "\ndescriptors");
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // The listing's own descriptor and the report file are this program's.
      if (name == "." || name == ".." || std::stoi(name) == ::dirfd(dir) || std::stoi(name) == ::fileno(out)) continue;
      std::fprintf(out, " %s", name.c_str());
    }
    ::closedir(dir);
  }
  const char* variable = std::getenv(engine::platform::kNoticeVariable);
  std::fprintf(out, "\nvariable %s\n", variable ? variable : "none");
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  Report(argc, argv);
  engine::platform::OpenNoticeChannel();
  const char* script = std::getenv("LAUNCHER_CHILD");
  std::string steps = script ? script : "";
  while (!steps.empty()) {
    const size_t end = steps.find(';');
    const std::string step = steps.substr(0, end);
    steps = end == std::string::npos ? "" : steps.substr(end + 1);
    if (step == "ready" || step == "shown" || step == "closed")
      engine::platform::SendNotice(step);
    else if (step == "closefd")
      engine::platform::CloseNoticeChannel();
    else if (step.rfind("sleep ", 0) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(step.c_str() + 6)));
    else if (step == "hang")
      for (;;) ::pause();
    else if (step == "exit")
      return 0;
  }
  return 0;
}
