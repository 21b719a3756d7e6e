#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"

extern char** environ;

namespace engine::platform {

std::vector<std::string> SplitParameters(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* error) {
  if (program.empty() || program.find('\0') != std::string::npos) {
    if (error) *error = "no program named";
    return false;
  }
  std::vector<std::string> strings;
  strings.reserve(arguments.size() + 1);
  strings.push_back(program);
  for (const std::string& a : arguments) strings.push_back(a);
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int result = posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    if (error) *error = std::strerror(result);
    return false;
  }
  return true;
}

namespace {
// The real path of path, links followed; '' when it does not exist.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}
}  // namespace

std::string ProgramFileInside(const std::string& folder, const std::string& name, std::string* error) {
  const auto refuse = [&](const std::string& reason) {
    if (error) *error = reason;
    return std::string();
  };
  if (name.empty() || name.find('\0') != std::string::npos) return refuse("no program named");
  std::string path = SlashPath(name);
  if (path[0] != '/') path = ResolvePath(SlashPath(folder + "/" + path));
  const std::string real = RealPath(path), base = RealPath(folder);
  if (base.empty()) return refuse("the folder " + folder + " does not exist");
  if (real.empty()) return refuse(name + " does not exist");
  const std::string prefix = base == "/" ? base : base + "/";
  if (real.size() <= prefix.size() || real.compare(0, prefix.size(), prefix) != 0)
    return refuse(name + " is not inside " + folder);
  struct stat st;
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refuse(name + " is not a file");
  if (::access(real.c_str(), X_OK) != 0) return refuse(name + " is not a program");
  return real;
}

std::string OwnProgramFile() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || size_t(n) >= sizeof buffer) return {};
  return std::string(buffer, size_t(n));
}

}  // namespace engine::platform
