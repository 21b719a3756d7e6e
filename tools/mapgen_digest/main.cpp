// mapgen_digest [--runs N] [scenario ...]: runs the named map-generation
// scenarios (all when none is named), each N times (default 1), and prints
// one line per run: the scenario's name and its 64-bit digest in hex. The
// program takes its locale from the environment, so a run under another
// locale shows whether anything in map generation depends on it.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "digest.h"

using engine::mapgendigest::Scenarios;
using engine::mapgendigest::TDigest;
using engine::mapgendigest::TScenario;

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  int runs = 1;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else
      names.push_back(arg);
  }
  if (runs < 1 || runs > 100) {
    std::fprintf(stderr, "--runs takes 1 .. 100\n");
    return 2;
  }
  std::vector<const TScenario*> chosen;
  for (const TScenario& s : Scenarios())
    if (names.empty()) chosen.push_back(&s);
  for (const std::string& name : names) {
    const TScenario* found = nullptr;
    for (const TScenario& s : Scenarios())
      if (name == s.Name) found = &s;
    if (!found) {
      std::fprintf(stderr, "Unknown scenario %s\n", name.c_str());
      return 2;
    }
    chosen.push_back(found);
  }
  for (const TScenario* s : chosen)
    for (int r = 0; r < runs; ++r) {
      TDigest digest;
      s->Run(digest);
      std::printf("%s %016llx\n", s->Name, static_cast<unsigned long long>(digest.Value()));
    }
  return 0;
}
