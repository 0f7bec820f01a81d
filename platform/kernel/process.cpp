/*
 * Starts child programs with posix_spawnp, tracks when they end, and splits command lines into
 * words. Start builds a null-terminated argument array that points into the caller's strings,
 * which need to live only through the spawn call. WaitFor polls waitpid without blocking and
 * records the exit once. A ChildProcess destroyed before its child ends hands the reaping to a
 * detached thread, so the child does not stay a zombie.
 */
#include "platform/kernel/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform::kernel {

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program named";
    return nullptr;
  }
  std::vector<char*> args;
  // posix_spawnp takes char* arrays but does not modify the strings.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 0 to 2 stay shared; every higher one is closed in the child, including any opened
  // without close-on-exec.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  // Searches PATH when argv[0] has no slash; the child gets this process's environment. rc is the
  // error number itself, not -1 with errno.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = std::strerror(rc);
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  if (exited_) return;
  // The pid is copied because the thread outlives this object.
  const int pid = pid_;
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool ChildProcess::WaitFor(std::chrono::milliseconds slice) {
  if (exited_) return true;
  const auto end = std::chrono::steady_clock::now() + slice;
  for (;;) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs.
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      // Example: exit(3) gives 3; a child killed by signal 9 gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      return true;
    }
    // Any other failure, such as ECHILD, ends the waiting with status -1, so callers looping on
    // WaitFor do not loop forever.
    if (r < 0 && errno != EINTR) {
      exited_ = true;
      status_ = -1;
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    // Checks every 5 ms, never sleeping past the end of the slice.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(5), end - now));
  }
}

bool SplitCommandLine(const std::string& line, std::vector<std::string>& words, std::string* error) {
  words.clear();
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote == '\'') {
      if (c == '\'') {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      inWord = true;
    } else if (quote == '"') {
      if (c == '"') {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      // An opening quote starts a word even if nothing else follows, so "" yields an empty word.
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote != 0) {
    if (error) *error = std::string("a ") + (quote == '"' ? "double" : "single") + " quote is not closed";
    // The words found so far are dropped, so words is empty on every false return.
    words.clear();
    return false;
  }
  if (inWord) words.push_back(std::move(word));
  return true;
}

}  // namespace platform::kernel
