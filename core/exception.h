// The engine's one exception root. Named exception classes of the engine
// derive from Exception and keep their names (EXPackageRead, ...).
#pragma once

#include <stdexcept>
#include <string>

namespace engine {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// Declares `class NAME : public BASE` with the message constructor.
#define ENGINE_EXCEPTION(NAME, BASE)                             \
  class NAME : public BASE {                                     \
   public:                                                       \
    explicit NAME(const std::string& message) : BASE(message) {} \
  }

ENGINE_EXCEPTION(EStreamError, Exception);
ENGINE_EXCEPTION(EReadError, EStreamError);
ENGINE_EXCEPTION(EWriteError, EStreamError);
ENGINE_EXCEPTION(EFOpenError, EStreamError);
ENGINE_EXCEPTION(EFCreateError, EStreamError);
ENGINE_EXCEPTION(EConvertError, Exception);
ENGINE_EXCEPTION(EListError, Exception);

}  // namespace engine
