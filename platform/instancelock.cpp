/*
 * Ties an exclusive flock to an object's lifetime: TryAcquire opens and locks the file and hands
 * the descriptor to the object, whose destructor closes it.
 */
#include "platform/instancelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace engine::platform {

std::unique_ptr<TInstanceLock> TInstanceLock::TryAcquire(const std::string& path, TResult& result, std::string* error) {
  // Set first, so the early return after a failed open already reports Failed.
  result = TResult::Failed;
  // O_NOFOLLOW makes the open fail when the last part of path is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // close may overwrite errno, so the reason is kept before it.
    const int reason = errno;
    ::close(fd);
    if (reason == EWOULDBLOCK) {
      result = TResult::HeldElsewhere;
    } else if (error) {
      *error = path + ": " + std::strerror(reason);
    }
    return nullptr;
  }
  result = TResult::Acquired;
  return std::unique_ptr<TInstanceLock>(new TInstanceLock(fd, path));
}

TInstanceLock::~TInstanceLock() {
  // Closing the only descriptor of the open file releases the lock.
  ::close(fd_);
}

std::string RuntimeFolder() {
  const char* folder = std::getenv("XDG_RUNTIME_DIR");
  // An empty value fails this test too, as its first character is the terminator.
  if (!folder || folder[0] != '/') return {};
  std::string result = folder;
  if (result.back() != '/') result += '/';
  return result;
}

}  // namespace engine::platform
