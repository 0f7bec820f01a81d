// The shared temporary folder and file readers and writers under the names these tests use,
// and a way to run a piece of a test in a child process (without root's powers).
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/testing/temp_folder.h"

namespace platform::files::testing {

using TempFolder = platform::testing::TempFolder;

inline std::string slurp(const std::string& path) { return platform::testing::ReadFile(path); }
inline void spit(const std::string& path, const std::string& bytes) { platform::testing::WriteFile(path, bytes); }

// Runs `body` in a child process and returns what it returned, so that a test can drop
// privileges or lower a resource limit without touching the test process.
inline std::string run_in_child(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string result = body();
    const ssize_t n = ::write(fds[1], result.data(), result.size());
    ::_exit(n == static_cast<ssize_t>(result.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  std::string result;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? result : "child failed";
}

// Runs `body` without the power to override file permissions: as root, in a child that has
// become "nobody".
inline std::string run_unprivileged(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  return run_in_child([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return std::string("cannot drop privileges");
    return body();
  });
}

}  // namespace platform::files::testing
