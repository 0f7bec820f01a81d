#include "mixora/app/osingleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <chrono>
#include <thread>

#include "platform/kernel/deadline.h"
#include "platform/socket/local_socket.h"

namespace mixora::app {
namespace {

using platform::socket::LocalListener;
using platform::socket::LocalStream;
using platform::socket::ReadState;

// No request or answer is that long; a peer that sends more without a line break is cut off.
constexpr std::size_t kMaxLine = 8192;
// An answer is one short line into an empty socket buffer: the wait is only a bound.
constexpr std::chrono::milliseconds kAnswerTimeout{1000};

// One later start's connection, read from the GUI thread as bytes arrive.
class TConnection : public QObject {
 public:
  TConnection(LocalStream peer, QObject* parent)
      : QObject(parent), stream(std::move(peer)), notifier(stream.fd(), QSocketNotifier::Read) {}

  LocalStream stream;
  QSocketNotifier notifier;  // declared after the stream: stops watching before it closes
};

}  // namespace

QString RuntimeFolder() {
  // Qt makes a private /tmp/runtime-<user> where the variable is unset (as under root in CI).
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

TSingleInstance::TSingleInstance(QString folder) : folder_(std::move(folder)) {}

TSingleInstance::~TSingleInstance() {
  delete accepting_;  // stops watching before the listener closes (and removes its socket)
}

std::unique_ptr<TSingleInstance> TSingleInstance::Claim(const QString& folder) {
  std::unique_ptr<TSingleInstance> self(new TSingleInstance(folder));
  QDir().mkpath(folder);
  self->lock_ = platform::files::LockFile::try_take(self->LockPath().toStdString());
  if (!self->lock_.held()) self->error_ = QString::fromStdString(self->lock_.error());
  return self;
}

std::unique_ptr<TSingleInstance> TSingleInstance::Peer(const QString& folder) {
  return std::unique_ptr<TSingleInstance>(new TSingleInstance(folder));
}

bool TSingleInstance::Listen() {
  if (!lock_.held()) return false;
  if (listener_) return true;
  // Holding the lock, a socket under the name is a dead instance's: listening replaces it.
  auto listener = std::make_unique<LocalListener>(LocalListener::listen(SocketPath().toStdString()));
  if (!listener->listening()) {
    error_ = QStringLiteral("Unable to listen on \"%1\": %2").arg(SocketPath(), QString::fromStdString(listener->error()));
    return false;
  }
  listener_ = std::move(listener);
  accepting_ = new QSocketNotifier(listener_->fd(), QSocketNotifier::Read, this);
  connect(accepting_, &QSocketNotifier::activated, this, [this] {
    for (;;) {
      LocalStream stream = listener_->accept();
      if (!stream.valid()) break;
      Serve(std::move(stream));
    }
  });
  return true;
}

void TSingleInstance::Serve(LocalStream stream) {
  auto* connection = new TConnection(std::move(stream), this);
  connect(&connection->notifier, &QSocketNotifier::activated, connection, [this, connection] {
    const auto read = connection->stream.read_line(kMaxLine, platform::Deadline(std::chrono::milliseconds(0)));
    if (read.state == ReadState::kTimedOut) return;  // the rest of the line is still on its way
    connection->notifier.setEnabled(false);
    connection->deleteLater();
    if (!read.ok()) return;  // gone, or a line longer than any request
    const QString line = QString::fromUtf8(read.line);
    QString reply = QStringLiteral("OK");
    bool open = false;
    QString path;
    if (line == QStringLiteral("RAISE")) {
      open = true;
    } else if (line.startsWith(QStringLiteral("OPEN "))) {
      open = true;
      path = line.mid(5);
    } else if (line == QStringLiteral("STATUS")) {
      reply = status_ ? status_() : QString();
    } else {
      reply = QStringLiteral("ERROR unknown request");
    }
    // Answered before the request is carried out: a dialog that it opens does not keep the
    // later start waiting.
    connection->stream.write_all((reply + QLatin1Char('\n')).toStdString(), platform::Deadline(kAnswerTimeout));
    if (open) emit openRequested(path);
  });
}

TSingleInstance::TResult TSingleInstance::Forward(const QString& path, int timeoutMs) const {
  if (path.isEmpty()) return Send(QStringLiteral("RAISE"), timeoutMs);
  return Send(QStringLiteral("OPEN ") + QFileInfo(path).absoluteFilePath(), timeoutMs);
}

TSingleInstance::TResult TSingleInstance::Send(const QString& line, int timeoutMs) const {
  TResult result;
  if (line.contains(QLatin1Char('\n'))) {
    result.message = QStringLiteral("A path with a line break cannot be handed over");
    return result;
  }
  const platform::Deadline deadline{std::chrono::milliseconds(timeoutMs)};
  LocalStream stream;
  // The running instance may hold the lock a moment before it listens: try again until the
  // time is up.
  for (;;) {
    stream = LocalStream::connect(SocketPath().toStdString(), deadline);
    if (stream.valid()) break;
    if (deadline.expired()) {
      result.message = QStringLiteral("The running Mixora (%1) could not be reached within %2 s: %3")
                           .arg(error_).arg(timeoutMs / 1000.0).arg(QString::fromStdString(stream.error()));
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const auto didNotAnswer = [&](const std::string& why) {
    result.message = QStringLiteral("The running Mixora (%1) did not answer within %2 s").arg(error_).arg(timeoutMs / 1000.0);
    if (!why.empty()) result.message += QStringLiteral(": ") + QString::fromStdString(why);
    return result;
  };
  if (!stream.write_all((line + QLatin1Char('\n')).toStdString(), deadline)) return didNotAnswer(stream.error());
  const auto answer = stream.read_line(kMaxLine, deadline);
  if (!answer.ok()) return didNotAnswer(answer.state == ReadState::kTimedOut ? std::string() : answer.error);
  result.reply = QString::fromStdString(answer.line);
  result.ok = !result.reply.startsWith(QStringLiteral("ERROR"));
  if (!result.ok) result.message = result.reply;
  return result;
}

}  // namespace mixora::app
