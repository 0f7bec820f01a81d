/*
 * Unix-domain stream sockets on a file system path. connect retries only while the listener's
 * queue is full. write_all and read_line loop over non-blocking send and recv, with poll between
 * them until a deadline, and read_line keeps surplus bytes in buffer_ for the next call. listen
 * binds a socket file of mode 0600, replaces a stale socket left by a dead listener, and records
 * the file's device and inode so close() unlinks only its own file. accept passes on only peers
 * with this process's effective user id.
 */
#include "platform/socket/local_socket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace platform::socket {
namespace {

constexpr std::size_t kChunk = 4096;

// Copies strerror's text at once, before a later call can reuse its buffer.
std::string why(int error) { return std::strerror(error); }

// The address for `path`, or an error when it does not fit.
bool address_of(const std::string& path, sockaddr_un& address, std::string& error) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.empty()) {
    error = "no socket path given";
    return false;
  }
  // One byte of sun_path is left for the terminating zero, which address = {} already supplies; on
  // Linux, where sun_path is 108 bytes, a 107-byte path fits and a 108-byte one is refused.
  if (path.size() > max_path_length()) {
    error = "the socket path " + path + " is too long (" + std::to_string(path.size()) + " bytes, at most " +
            std::to_string(max_path_length()) + ")";
    return false;
  }
  // An embedded zero would end the path early when the kernel reads it, naming a different file.
  if (path.find('\0') != std::string::npos) {
    error = "the socket path holds a zero byte";
    return false;
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// Every socket is non-blocking and close-on-exec, so connect, send and recv below return EAGAIN
// instead of blocking, and all waiting is done by poll under a deadline.
UniqueFd new_socket() { return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)); }

// Waits for `events` on `fd` until `deadline`: 1 ready, 0 time is up, -1 failed (errno set).
int wait_for(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, deadline.remaining_ms());
    // On EINTR the loop asks the deadline for its remaining time again, so an interrupt does not
    // stretch the wait.
    if (n >= 0) return n > 0 ? 1 : 0;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

std::size_t max_path_length() { return sizeof(sockaddr_un::sun_path) - 1; }

LocalStream LocalStream::connect(const std::string& path, const Deadline& deadline) {
  LocalStream stream;
  // fail clears the descriptor, so valid() is false, and prefixes the path; address errors are
  // returned without that prefix.
  auto fail = [&](const std::string& reason) {
    stream.fd_.reset();
    stream.error_ = "cannot connect to " + path + ": " + reason;
    return std::move(stream);
  };
  sockaddr_un address;
  std::string error;
  if (!address_of(path, address, error)) {
    stream.error_ = error;
    return stream;
  }
  for (;;) {
    stream.fd_ = new_socket();
    if (!stream.fd_.valid()) return fail(why(errno));
    // Each attempt uses a fresh socket.
    if (::connect(stream.fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return stream;
    const int e = errno;
    if (e == EINTR) continue;
    // A full queue: the listener has not taken the earlier ones yet.
    if (e != EAGAIN) return fail(why(e));
    // Only EAGAIN is retried, every 2 ms until the deadline; any other error, such as no socket or
    // nobody listening, fails at once.
    if (deadline.expired()) return fail("the listener takes no connection (its queue is full)");
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool LocalStream::write_all(std::string_view bytes, const Deadline& deadline) {
  if (!fd_.valid()) {
    error_ = "not connected";
    return false;
  }
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE, and MSG_DONTWAIT keeps the
    // send from blocking.
    const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    // A send of 0 bytes is treated like EAGAIN, so the loop waits for POLLOUT instead of spinning.
    const int e = n < 0 ? errno : EAGAIN;
    if (e == EINTR) continue;
    if (e == EPIPE || e == ECONNRESET) {
      error_ = "the peer closed the connection";
      return false;
    }
    if (e != EAGAIN && e != EWOULDBLOCK) {
      error_ = why(e);
      return false;
    }
    const int ready = wait_for(fd_.get(), POLLOUT, deadline);
    if (ready < 0) {
      error_ = why(errno);
      return false;
    }
    if (ready == 0) {
      error_ = "the peer took nothing more within the time allowed";
      return false;
    }
  }
  return true;
}

LineRead LocalStream::read_line(std::size_t limit, const Deadline& deadline) {
  LineRead result;
  auto end = [&](ReadState state, std::string error) {
    result.state = state;
    result.error = std::move(error);
    // A timeout leaves error_ as it was, since from an event loop it only means "not yet".
    if (state != ReadState::kTimedOut) error_ = result.error;
    return std::move(result);
  };
  if (!fd_.valid()) return end(ReadState::kFailed, "not connected");
  for (;;) {
    // Lines are served from buffer_ before any recv, so several lines from one chunk come out one
    // per call; the break must lie within limit bytes, e.g. limit 4 takes "abcd\n" (break at index
    // 4) but not "abcde\n".
    if (const auto newline = buffer_.find('\n'); newline != std::string::npos && newline <= limit) {
      result.line = buffer_.substr(0, newline);
      buffer_.erase(0, newline + 1);
      result.state = ReadState::kLine;
      return result;
    }
    // More than limit bytes buffered with no break within them is too long, e.g. limit 4 with
    // "abcde" buffered; the buffer is left as it is.
    if (buffer_.size() > limit)
      return end(ReadState::kTooLong, "a line longer than " + std::to_string(limit) + " bytes arrived");
    char chunk[kChunk];
    const ssize_t n = ::recv(fd_.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return end(ReadState::kClosed, "the peer closed the connection before a whole line");
    const int e = errno;
    if (e == EINTR) continue;
    if (e != EAGAIN && e != EWOULDBLOCK) return end(ReadState::kFailed, why(e));
    // The deadline is checked only after recv finds nothing, so an expired deadline still returns
    // a line that has already arrived.
    if (deadline.expired()) return end(ReadState::kTimedOut, "no whole line arrived within the time allowed");
    // A wait that ends because time is up loops back; the next recv finds nothing and the expired
    // deadline then gives kTimedOut.
    if (wait_for(fd_.get(), POLLIN, deadline) < 0) return end(ReadState::kFailed, why(errno));
  }
}

LocalListener LocalListener::listen(const std::string& path) {
  LocalListener listener;
  listener.path_ = path;
  auto fail = [&](const std::string& reason) {
    listener.fd_.reset();
    listener.error_ = "cannot listen on " + path + ": " + reason;
    return std::move(listener);
  };
  sockaddr_un address;
  std::string error;
  if (!address_of(path, address, error)) {
    listener.error_ = error;
    return listener;
  }
  UniqueFd fd = new_socket();
  if (!fd.valid()) return fail(why(errno));
  // The file bind makes takes the socket's own mode (less the umask): only the user.
  if (::fchmod(fd.get(), 0600) != 0) return fail(why(errno));
  // bind is tried at most twice: after EADDRINUSE a dead socket is removed and the loop binds
  // again, and any second failure is returned.
  for (int attempt = 0;; ++attempt) {
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    if (errno != EADDRINUSE || attempt > 0) return fail(why(errno));
    // Something is under the name: replace it only when it is a socket nobody listens on.
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
      // The name vanished between bind and lstat, so bind is simply tried again.
      if (errno == ENOENT) continue;
      return fail(why(errno));
    }
    if (!S_ISSOCK(named.st_mode)) return fail("the name is taken by a file that is not a socket");
    UniqueFd probe = new_socket();
    if (!probe.valid()) return fail(why(errno));
    // A successful connect or a full queue (EAGAIN) both show a live listener; only ECONNREFUSED
    // proves that nobody listens, and any other error aborts.
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN)
      return fail("another listener is using it");
    if (errno != ECONNREFUSED) return fail(why(errno));
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return fail("cannot remove the dead socket: " + why(errno));
  }
  struct stat made {};
  // The device and inode of the file just bound identify it in close(), which then leaves alone a
  // file another listener bound under the same name later.
  if (::lstat(path.c_str(), &made) != 0) return fail(why(errno));
  listener.device_ = made.st_dev;
  listener.inode_ = made.st_ino;
  listener.fd_ = std::move(fd);
  if (::listen(listener.fd_.get(), SOMAXCONN) != 0) {
    const std::string reason = why(errno);
    // close() removes the file just bound before the failure is returned.
    listener.close();
    return fail(reason);
  }
  return listener;
}

LocalListener& LocalListener::operator=(LocalListener&& other) noexcept {
  if (this != &other) {
    // The current socket is closed first, removing its file; the device and inode are zeroed in
    // other.
    close();
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
    fd_ = std::move(other.fd_);
    device_ = std::exchange(other.device_, 0);
    inode_ = std::exchange(other.inode_, 0);
  }
  return *this;
}

LocalStream LocalListener::accept() {
  if (!fd_.valid()) return {};
  for (;;) {
    // Accepted descriptors are made non-blocking and close-on-exec like the rest.
    UniqueFd peer(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!peer.valid()) {
      // EINTR and ECONNABORTED retry; EAGAIN means nobody waits and returns an invalid stream
      // without setting error_.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) error_ = "cannot accept on " + path_ + ": " + why(errno);
      return {};
    }
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // A peer whose credentials cannot be read or whose uid differs from this process's effective
    // uid is not returned, and the loop takes the next connection.
    if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid())
      return LocalStream(std::move(peer));
  }
}

void LocalListener::close() {
  if (!fd_.valid()) return;
  // Removed only while the name still holds this socket: a later listener's stays.
  struct stat named {};
  if (::lstat(path_.c_str(), &named) == 0 && named.st_dev == device_ && named.st_ino == inode_) ::unlink(path_.c_str());
  fd_.reset();
}

}  // namespace platform::socket
