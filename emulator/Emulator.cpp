#include "emulator/Emulator.h"

#include "platform/fd/unique_fd.h"
#include "platform/files/lock_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "emulator/CommandFramer.h"
#include "emulator/Instrument.h"

namespace emu {
namespace {

using Clock = std::chrono::steady_clock;

using platform::UniqueFd;

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), "instrument emulator: " + what);
}

std::string command_name(const std::string& line) { return line.substr(0, line.find('(')); }

// Noise for a garbled reply: bytes from 0x80 up, so no CR or bracket appears by accident.
void garble(std::string& reply) {
  unsigned state = 0x2545F491u;
  for (std::size_t i = 0; i + 1 < reply.size(); i += 2) {
    state = state * 1103515245u + 12345u;
    reply[i] = static_cast<char>(0x80 | ((state >> 16) & 0x7E));
  }
}

// The ETX of the pump packet in an "aux_read" reply "OK(--" FF 02 ... 03 checksum "--)" CR
// becomes noise; a reply without a packet is left as it is.
void damage_packet_end(std::string& reply) {
  constexpr std::size_t kAfterEtx = 5;  // checksum, "--", ")", CR
  if (reply.size() < 9 + 6 || reply.compare(0, 6, "OK(--\xFF") != 0) return;
  reply[reply.size() - kAfterEtx - 1] = 'X';
}

}  // namespace

class Emulator::Impl {
 public:
  explicit Impl(Options o) : options(std::move(o)), instrument(options.motion_scale) {}

  void open_line();
  void claim_link();
  void publish_link();
  void retire_link();
  bool link_is_own() const;
  void serve();

  Options options;
  mutable std::mutex mutex;  // guards everything below that the serving thread shares
  Instrument instrument;
  std::deque<Fault> faults;
  std::vector<std::string> log;
  std::vector<std::string> refused;
  std::filesystem::path device;
  // Held from the first start() to the end: no other emulator publishes under the same link.
  platform::files::LockFile link_lock;

  std::atomic<bool> serving{false};
  std::thread thread;
  UniqueFd master, slave, stop_event;

 private:
  bool handle(const std::string& line);
  std::optional<Fault> take_fault(const std::string& name);
  bool wait_until(Clock::time_point t);
  bool send(std::string_view bytes);
  bool write_all(std::string_view bytes);
  Clock::duration byte_time() const {
    return options.baud > 0 ? std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::duration<double>(10.0 / options.baud))
                            : Clock::duration::zero();
  }
  // Next slot of a paced line: keeps the absolute schedule while bytes follow each other,
  // starts afresh after a pause.
  Clock::time_point next_slot(Clock::time_point& clock) const {
    const Clock::time_point now = Clock::now();
    clock = (now < clock + byte_time() ? clock : now) + byte_time();
    return clock;
  }

  Clock::time_point rx_clock_{}, tx_clock_{};
};

void Emulator::Impl::open_line() {
  UniqueFd m(posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (m.get() < 0) fail("posix_openpt");
  if (grantpt(m.get()) != 0 || unlockpt(m.get()) != 0) fail("unlocking the pseudo-terminal");
  char name[128];
  if (ptsname_r(m.get(), name, sizeof name) != 0) fail("ptsname");
  // The emulator keeps the slave open itself, so the master never reads a hang-up while
  // no client is connected; the slave starts raw, as a serial line would.
  UniqueFd s(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (s.get() < 0) fail(std::string("opening ") + name);
  termios tio{};
  if (tcgetattr(s.get(), &tio) != 0) fail("tcgetattr");
  cfmakeraw(&tio);
  if (tcsetattr(s.get(), TCSANOW, &tio) != 0) fail("tcsetattr");
  UniqueFd ev(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (ev.get() < 0) fail("eventfd");
  master = std::move(m);
  slave = std::move(s);
  stop_event = std::move(ev);
  std::lock_guard lock(mutex);
  device = name;
}

// Where the link points while the line is down: a path that can never exist, so a client
// finds the device missing instead of a recycled pseudo-terminal of another program.
const char* const kRetiredTarget = "/dev/null/instrument-emulator-stopped";

// Points the link at `target` atomically: a symlink under a temporary name, renamed over the
// link, so a client never finds the name missing.
void point_link(const std::filesystem::path& link, const std::filesystem::path& target) {
  namespace fs = std::filesystem;
  fs::path tmp = link;
  tmp += ".tmp-" + std::to_string(::getpid());
  std::error_code ec;
  fs::remove(tmp, ec);
  fs::create_symlink(target, tmp);
  fs::rename(tmp, link);
}

// True while the link is the one this emulator published: it holds the link's lock and the
// link leads to its pseudo-terminal. Someone may have pointed it elsewhere since.
bool Emulator::Impl::link_is_own() const {
  std::error_code ec;
  return link_lock.held() && !device.empty() && std::filesystem::read_symlink(options.link_path, ec) == device;
}

void Emulator::Impl::retire_link() {
  std::error_code ec;
  if (!link_is_own()) return;
  try {
    point_link(options.link_path, kRetiredTarget);
  } catch (const std::filesystem::filesystem_error&) {
    std::filesystem::remove(options.link_path, ec);
  }
}

// Takes the lock beside the link, "<link>.lock", once: a second emulator given the same link
// is refused while this one lives, even while it is stopped.
void Emulator::Impl::claim_link() {
  namespace fs = std::filesystem;
  const fs::path link = options.link_path;
  if (link.empty()) throw std::invalid_argument("instrument emulator: no link path given");
  if (link_lock.held()) return;
  if (link.has_parent_path()) fs::create_directories(link.parent_path());
  link_lock = platform::files::LockFile::try_take(link.string() + ".lock");
  if (!link_lock.held()) {
    throw std::runtime_error("instrument emulator: the link " + link.string() +
                             " belongs to another running emulator (" + link_lock.error() + ")");
  }
}

void Emulator::Impl::publish_link() { point_link(options.link_path, device); }

std::optional<Fault> Emulator::Impl::take_fault(const std::string& name) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->count == 0 || (!it->command.empty() && it->command != name)) continue;
    Fault f = *it;
    if (it->count > 0 && --it->count == 0) faults.erase(it);
    return f;
  }
  return std::nullopt;
}

bool Emulator::Impl::wait_until(Clock::time_point t) {
  while (true) {
    const auto left = t - Clock::now();
    if (left <= Clock::duration::zero()) return true;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    timespec ts{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd p{stop_event.get(), POLLIN, 0};
    if (ppoll(&p, 1, &ts, nullptr) > 0 && (p.revents & POLLIN)) return false;
  }
}

bool Emulator::Impl::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(master.get(), bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    pollfd p[2] = {{master.get(), POLLOUT, 0}, {stop_event.get(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) return false;
    if (p[1].revents & POLLIN) return false;
  }
  return true;
}

bool Emulator::Impl::send(std::string_view bytes) {
  if (options.baud <= 0) return write_all(bytes);
  for (char c : bytes) {
    if (!wait_until(next_slot(tx_clock_)) || !write_all(std::string_view(&c, 1))) return false;
  }
  return true;
}

// Runs one command line; false when serving must end (stop, hang-up or a dead line).
bool Emulator::Impl::handle(const std::string& line) {
  std::optional<Fault> fault;
  Response r;
  {
    std::lock_guard lock(mutex);
    log.push_back(line);
    fault = take_fault(command_name(line));
    const FaultKind kind = fault ? fault->kind : FaultKind::LateReply;
    if (fault && kind == FaultKind::NoReply) return true;
    if (fault && kind == FaultKind::HangUp) {
      serving = false;
      master.reset();
      retire_link();
      return false;
    }
    if (fault && kind == FaultKind::ErrReply) {
      r = instrument.reject(line, fault->err);
    } else {
      r = instrument.handle(line, Clock::now());
      if (r.reply.starts_with("ERR")) refused.push_back(line + " -> " + r.reply.substr(0, r.reply.size() - 1));
    }
  }
  if (!send(r.echo)) return false;
  Clock::time_point due = Clock::now() + r.delay;
  if (fault && fault->kind == FaultKind::LateReply) due += fault->delay;
  if (!wait_until(due)) return false;
  if (fault && fault->kind == FaultKind::Garbled) garble(r.reply);
  if (fault && fault->kind == FaultKind::DamagedPacketEnd) damage_packet_end(r.reply);
  if (fault && fault->kind == FaultKind::SplitReply) {
    const std::string_view reply = r.reply;
    const std::size_t half = reply.size() / 2;
    return send(reply.substr(0, half)) && wait_until(Clock::now() + fault->delay) &&
           send(reply.substr(half));
  }
  return send(r.reply);
}

void Emulator::Impl::serve() {
  CommandFramer framer;
  const bool paced = options.baud > 0;
  char buf[512];
  while (true) {
    pollfd p[2] = {{master.get(), POLLIN, 0}, {stop_event.get(), POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (p[1].revents & POLLIN) break;
    // A paced line hands over one byte per byte time, as a UART would.
    const ssize_t n = ::read(master.get(), buf, paced ? 1 : sizeof buf);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;
    bool go_on = true;
    for (ssize_t i = 0; i < n && go_on; ++i) {
      if (paced && !wait_until(next_slot(rx_clock_))) go_on = false;
      if (!go_on) break;
      if (auto line = framer.push(buf[i])) go_on = handle(*line);
    }
    if (!go_on) break;
  }
  serving = false;
  master.reset();  // the peer sees the hang-up
}

Emulator::Emulator(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Removes the link only while it is still this emulator's: stop() retired it, so it leads to
// the retired target, and the lock kept every other emulator off it meanwhile. A link that
// someone pointed elsewhere stays.
Emulator::~Emulator() {
  stop();
  std::error_code ec;
  const auto link = impl_->options.link_path;
  if (impl_->link_lock.held() && std::filesystem::read_symlink(link, ec) == kRetiredTarget) {
    std::filesystem::remove(link, ec);
  }
}

void Emulator::start() {
  stop();
  impl_->claim_link();
  impl_->open_line();
  impl_->publish_link();
  impl_->serving = true;
  impl_->thread = std::thread([impl = impl_.get()] { impl->serve(); });
}

void Emulator::stop() {
  if (impl_->thread.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(impl_->stop_event.get(), &one, sizeof one);
    impl_->thread.join();
  }
  impl_->master.reset();
  impl_->slave.reset();
  impl_->stop_event.reset();
  impl_->serving = false;
  impl_->retire_link();
}

bool Emulator::running() const { return impl_->serving; }

std::filesystem::path Emulator::device_path() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->device;
}

void Emulator::inject(Fault fault) {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.push_back(std::move(fault));
}

void Emulator::clear_faults() {
  std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

void Emulator::set_pump_present(bool present) {
  std::lock_guard lock(impl_->mutex);
  impl_->instrument.set_pump_present(present);
}

void Emulator::set_travelling_rinse(bool present) {
  std::lock_guard lock(impl_->mutex);
  impl_->instrument.set_travelling_rinse(present);
}

void Emulator::set_motion_scale(double scale) {
  std::lock_guard lock(impl_->mutex);
  impl_->instrument.set_motion_scale(scale);
}

State Emulator::state() const {
  std::lock_guard lock(impl_->mutex);
  const Instrument& in = impl_->instrument;
  State s;
  s.x_mm = in.x();
  s.y_mm = in.y();
  s.z_mm = in.z();
  s.rack = in.rack();
  s.tube = in.tube();
  s.echo = in.echo();
  for (std::size_t i = 0; i < 4; ++i) s.relays[i] = in.relays()[i];
  s.syringe_steps = in.pump().plunger();
  s.max_syringe_steps = in.pump().max_plunger();
  s.valve = in.pump().valve();
  s.pump_present = in.pump_present();
  s.pump_busy = in.pump().busy(Clock::now());
  return s;
}

Liquid Emulator::tube_liquid(int rack, int tube) const {
  const auto [x, y] = Instrument::tube_position(rack, tube);
  return place_liquid(x, y);
}

Liquid Emulator::place_liquid(double x_mm, double y_mm) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->instrument.place(x_mm, y_mm);
}

std::vector<Segment> Emulator::syringe() const {
  std::lock_guard lock(impl_->mutex);
  const auto& s = impl_->instrument.syringe();
  return {s.begin(), s.end()};
}

int Emulator::waste_steps() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->instrument.waste_steps();
}

std::vector<std::string> Emulator::commands() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log;
}

std::vector<std::string> Emulator::refused() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->refused;
}

}  // namespace emu
