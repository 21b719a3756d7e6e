// A copy of a short list to walk while the list may change under the walk
// (a handler that closes a window or drops a buffer): on the stack for up to
// N entries, in a vector beyond that, so that the usual walk, done every
// frame, allocates nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace engine {

template <typename T, size_t N = 16>
class TListSnapshot {
 public:
  explicit TListSnapshot(const std::vector<T>& list) : count_(list.size()) {
    if (count_ <= N)
      std::copy(list.begin(), list.end(), local_.begin());
    else
      heap_ = list;
  }
  const T* begin() const { return count_ <= N ? local_.data() : heap_.data(); }
  const T* end() const { return begin() + count_; }

 private:
  size_t count_;
  std::array<T, N> local_{};
  std::vector<T> heap_;
};

}  // namespace engine
