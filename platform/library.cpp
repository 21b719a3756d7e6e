#include "platform/library.h"

#include <dlfcn.h>
#include <xmmintrin.h>

namespace engine::platform {

std::unique_ptr<TDynamicLibrary> TDynamicLibrary::Open(const std::string& path) {
  if (path.empty()) return nullptr;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return std::unique_ptr<TDynamicLibrary>(new TDynamicLibrary(handle));
}

TDynamicLibrary::~TDynamicLibrary() { dlclose(handle_); }

void* TDynamicLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

TFloatControl ReadFloatControl() {
  TFloatControl control;
  uint16_t word = 0;
  asm volatile("fnstcw %0" : "=m"(word));
  control.X87 = word;
  control.Mxcsr = _mm_getcsr();
  return control;
}

void WriteFloatControl(const TFloatControl& control) {
  const uint16_t word = control.X87;
  asm volatile("fldcw %0" : : "m"(word));
  _mm_setcsr(control.Mxcsr);
}

TFloatControl EngineFloatControl() {
  TFloatControl control = ReadFloatControl();
  // x87: the six exception masks, 64-bit precision, round to nearest.
  control.X87 = 0x133F;
  // SSE: the six exception masks (bits 7-12) set, rounding (bits 13-14) to
  // nearest; the sticky flags cleared, flush-to-zero and denormals-are-zero
  // kept as they were.
  control.Mxcsr = (control.Mxcsr & ~(0x6000u | 0x3Fu)) | 0x1F80u;
  return control;
}

TFloatControlScope::TFloatControlScope() : saved_(ReadFloatControl()) { WriteFloatControl(EngineFloatControl()); }

TFloatControlScope::~TFloatControlScope() { WriteFloatControl(saved_); }

}  // namespace engine::platform
