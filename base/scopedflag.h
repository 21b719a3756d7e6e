// A flag raised for a scope: set on construction, given back its earlier
// value on the way out (a return or an exception). Re-entrant code reads
// Was() to learn whether an outer call holds the flag already.

#pragma once

namespace engine {

class TScopedFlag {
 public:
  explicit TScopedFlag(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~TScopedFlag() { flag_ = was_; }
  TScopedFlag(const TScopedFlag&) = delete;
  TScopedFlag& operator=(const TScopedFlag&) = delete;

  bool Was() const { return was_; }

 private:
  bool& flag_;
  const bool was_;
};

}  // namespace engine
