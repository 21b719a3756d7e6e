// One running copy of a program: a lock file held with flock.
//
// The first copy holds an exclusive lock on the file for as long as it runs;
// a second copy finds the lock taken and can tell its user so. The lock goes
// with the process (also when it crashes), and the descriptor is closed on
// exec, so programs the holder starts never inherit it.
#pragma once

#include <memory>
#include <string>

namespace engine::platform {

class TInstanceLock {
 public:
  enum class TResult { Acquired, HeldElsewhere, Failed };

  // Opens path (made with mode 0600 when missing) and takes the lock without
  // waiting. Acquired gives the lock; HeldElsewhere when another open of the
  // file holds it (another process, or another lock of this one); Failed,
  // with the reason in error, when the file cannot be opened or locked.
  static std::unique_ptr<TInstanceLock> TryAcquire(const std::string& path, TResult& result,
                                                   std::string* error = nullptr);
  // Releases the lock.
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;

  const std::string& Path() const { return path_; }

 private:
  TInstanceLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// The user's runtime folder ($XDG_RUNTIME_DIR) with a trailing '/'; '' when
// it is not set or not an absolute path.
std::string RuntimeFolder();

}  // namespace engine::platform
