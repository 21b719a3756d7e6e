// Helper libraries loaded by file name at run time (dlopen), and the
// floating-point control state the engine runs under.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine::platform {

// A shared library loaded from a file; unloaded when this goes.
class TDynamicLibrary {
 public:
  // The library at path (nothing is searched: the path is used as given);
  // nullptr when it cannot be loaded.
  static std::unique_ptr<TDynamicLibrary> Open(const std::string& path);
  ~TDynamicLibrary();
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;
  // The exported symbol of that name; nullptr when it has none.
  void* Symbol(const char* name) const;

 private:
  explicit TDynamicLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

// The floating-point control words: the x87 unit's and the SSE unit's
// MXCSR.
struct TFloatControl {
  uint16_t X87 = 0;
  uint32_t Mxcsr = 0;
};
TFloatControl ReadFloatControl();
void WriteFloatControl(const TFloatControl& control);
// The engine's: every floating-point exception masked and rounding to
// nearest on both units (the x87 unit at 64-bit precision).
TFloatControl EngineFloatControl();

// Sets the engine's control words for as long as it lives and gives back
// the ones it found. The program's start-up holds one for the whole run.
class TFloatControlScope {
 public:
  TFloatControlScope();
  ~TFloatControlScope();
  TFloatControlScope(const TFloatControlScope&) = delete;
  TFloatControlScope& operator=(const TFloatControlScope&) = delete;

 private:
  TFloatControl saved_;
};

}  // namespace engine::platform
