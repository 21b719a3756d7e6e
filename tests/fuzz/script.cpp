// The script compiler: the input is script text, compiled with two natives
// bound. A program that compiles without errors is run when its text holds
// no loop, jump or routine of its own, so that every run ends (straight-line
// code); faults in generated code end the run with an exception.
#include <algorithm>
#include <cctype>
#include <string>

#include "core/exception.h"
#include "script/compiler/compiler.h"
#include "script/nativebind.h"
#include "script/symbols/codeblock.h"

namespace {

extern "C" void ENGINE_SCRIPT_CALL FuzzTrace(engine::TScriptStringRef s) { (void)s.str(); }
extern "C" int32_t ENGINE_SCRIPT_CALL FuzzTwice(int32_t v) { return int32_t(uint32_t(v) * 2u); }

bool EndsSurely(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const char* word : {"while", "repeat", "for", "goto", "procedure", "function", "label", "asm"})
    if (text.find(word) != std::string::npos) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace engine;
  if (size > 8192) return 0;  // longer texts add nothing but time
  std::string source(reinterpret_cast<const char*>(data), size);
  TDSManager manager;
  BindNative(manager, "procedure Trace(const s: String)", &FuzzTrace);
  BindNative(manager, "function Twice(v: Integer): Integer", &FuzzTwice);
  try {
    std::unique_ptr<TDSProgram> program = manager.Compile(source, 0x0080);
    if (!program || manager.ErrorFlag || !EndsSurely(source)) return 0;
    TX64_CodeRunScope run;
    program->Run();
  } catch (const Exception&) {
  }
  return 0;
}
