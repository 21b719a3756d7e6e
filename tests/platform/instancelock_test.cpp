// The lock file that keeps a second copy of the engine from running: held
// against other opens in this process and in other processes, released
// when its holder lets it go, and never inherited by programs the holder
// starts (a restarted engine must find it free).
#include "platform/instancelock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../support/child_process.h"
#include "../support/temp_folder.h"
#include "platform/process.h"

using namespace engine::platform;
using engine::test::ChildProcess;
using engine::test::TempFolder;

namespace {

// The exit code of flock(1) trying the lock without waiting: 0 free, 1 held.
int OtherProcessTries(const std::string& path) {
  ChildProcess child({"flock", "-n", "-E", "1", path, "true"});
  if (!child.Started()) return -1;
  const ChildProcess::Result r = child.Wait(10000);
  return r.exited ? r.exitCode : -1;
}

}  // namespace

TEST(InstanceLock, OneHolderAtATimeAcrossOpensAndProcesses) {
  TempFolder folder;
  const std::string path = folder / "UlmarStartUp.lock";
  TInstanceLock::TResult result;
  std::unique_ptr<TInstanceLock> first = TInstanceLock::TryAcquire(path, result);
  ASSERT_TRUE(first);
  EXPECT_EQ(result, TInstanceLock::TResult::Acquired);
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_FALSE(TInstanceLock::TryAcquire(path, result));
  EXPECT_EQ(result, TInstanceLock::TResult::HeldElsewhere);
  EXPECT_EQ(OtherProcessTries(path), 1);

  // A program started while the lock is held does not keep it.
  std::string error;
  ASSERT_TRUE(StartProgram("sleep", {"3"}, &error)) << error;
  first.reset();
  EXPECT_EQ(OtherProcessTries(path), 0);
  std::unique_ptr<TInstanceLock> second = TInstanceLock::TryAcquire(path, result);
  EXPECT_TRUE(second);
  EXPECT_EQ(result, TInstanceLock::TResult::Acquired);
}

TEST(InstanceLock, AFileThatCannotBeOpenedIsAFailureWithItsReason) {
  TempFolder folder;
  TInstanceLock::TResult result;
  std::string error;
  EXPECT_FALSE(TInstanceLock::TryAcquire(folder / "missing/folder/x.lock", result, &error));
  EXPECT_EQ(result, TInstanceLock::TResult::Failed);
  EXPECT_NE(error.find("missing/folder/x.lock"), std::string::npos) << error;
}

TEST(InstanceLock, TheRuntimeFolderIsAnAbsoluteXdgRuntimeDir) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string previous = saved ? saved : "";
  struct Case {
    const char* value;  // nullptr: unset
    std::string folder;
  } cases[] = {{"/run/user/7", "/run/user/7/"}, {"/tmp/x/", "/tmp/x/"}, {"relative", ""}, {"", ""}, {nullptr, ""}};
  for (const Case& c : cases) {
    if (c.value)
      setenv("XDG_RUNTIME_DIR", c.value, 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(RuntimeFolder(), c.folder) << (c.value ? c.value : "(unset)");
  }
  if (saved)
    setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}
