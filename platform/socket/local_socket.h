// Local stream sockets on a path in the file system, for talking to another process of the
// same user on this machine. The listener's socket file has mode 0600, and connections from
// another user are closed unanswered. Every descriptor is non-blocking, so one thread can
// serve a listener from its event loop (the descriptors are there to watch); the blocking
// calls wait at most until their deadline.
//
//   auto listener = platform::socket::LocalListener::listen(folder + "/app.socket");
//   if (!listener.listening()) refuse(listener.error());
//   while (auto peer = listener.accept(); peer.valid()) serve(std::move(peer));
//
//   auto peer = platform::socket::LocalStream::connect(path, platform::Deadline(2000ms));
//   if (peer.valid() && peer.write_all("STATUS\n", deadline)) auto reply = peer.read_line(8192, deadline);
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/fd/unique_fd.h"
#include "platform/kernel/deadline.h"

namespace platform::socket {

// The longest path a socket address holds (bytes, without the terminating zero).
std::size_t max_path_length();

enum class ReadState {
  kLine,      // a whole line arrived
  kTimedOut,  // no whole line before the deadline (what came so far is kept for the next read)
  kClosed,    // the peer closed the connection before a whole line
  kTooLong,   // more than the limit arrived without a line break
  kFailed,    // the connection failed
};

struct LineRead {
  ReadState state = ReadState::kFailed;
  std::string line;   // without the line break
  std::string error;  // why not, for every state but kLine
  bool ok() const { return state == ReadState::kLine; }
};

class LocalStream {
 public:
  // Connects to the listener at `path`. Fails at once, with error() saying why, when there
  // is no socket or nobody listens on it; waits (until `deadline`) only while the listener's
  // queue of connections is full.
  static LocalStream connect(const std::string& path, const Deadline& deadline);

  LocalStream() = default;
  LocalStream(LocalStream&&) noexcept = default;
  LocalStream& operator=(LocalStream&&) noexcept = default;
  LocalStream(const LocalStream&) = delete;
  LocalStream& operator=(const LocalStream&) = delete;

  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  // Why the last step failed ("" when none did).
  const std::string& error() const { return error_; }

  // Sends all of `bytes` before `deadline`; false (error() says why) when the peer is gone,
  // the time ran out or the connection failed. Never raises SIGPIPE.
  bool write_all(std::string_view bytes, const Deadline& deadline);
  // The next line of at most `limit` bytes (its line break not counted), waiting until
  // `deadline`. An expired deadline only takes what has arrived: the way to read from an
  // event loop, where kTimedOut means "not yet".
  LineRead read_line(std::size_t limit, const Deadline& deadline);

 private:
  friend class LocalListener;
  explicit LocalStream(UniqueFd fd) : fd_(std::move(fd)) {}

  UniqueFd fd_;
  std::string buffer_;  // bytes received after the last line
  std::string error_;
};

class LocalListener {
 public:
  // Listens on `path` with a socket file of mode 0600. A socket file nobody listens on any
  // more (its listener died) is replaced; a live listener under the name, or a file that is
  // no socket, refuses the call. Callers that may race to replace a dead socket serialise
  // on a lock of their own.
  static LocalListener listen(const std::string& path);

  LocalListener() = default;
  LocalListener(LocalListener&&) noexcept = default;
  LocalListener& operator=(LocalListener&& other) noexcept;
  LocalListener(const LocalListener&) = delete;
  LocalListener& operator=(const LocalListener&) = delete;
  // Stops listening and removes the socket file (when the name still holds this socket).
  ~LocalListener() { close(); }

  bool listening() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // The next waiting connection of this user, without waiting: an invalid stream when
  // none waits. Connections of other users are closed unanswered on the way.
  LocalStream accept();
  void close();

 private:
  std::string path_;
  std::string error_;
  UniqueFd fd_;
  dev_t device_ = 0;  // the socket file made, so that close() removes only that one
  ino_t inode_ = 0;
};

}  // namespace platform::socket
