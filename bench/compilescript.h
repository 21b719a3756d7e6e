// Script text compiled by the program's script host for a benchmark. A text
// that fails to compile still gives a program, one that does nothing when
// run, so a bench that only tested for a program would time empty runs: the
// host's messages tell instead, and the bench is skipped with the first.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "script/scripthost.h"

namespace engine::bench {

inline std::unique_ptr<TDSProgram> CompileOrSkip(benchmark::State& state, const std::string& text) {
  TXDMScript& host = DMScriptInstance();
  std::unique_ptr<TDSProgram> program = host.CompileText(text);
  if (program && !host.ErrorFlag) return program;
  const std::string reason =
      "the script does not compile: " + (host.Messages.empty() ? std::string("no program") : host.Messages.front());
  state.SkipWithError(reason.c_str());
  return nullptr;
}

}  // namespace engine::bench
