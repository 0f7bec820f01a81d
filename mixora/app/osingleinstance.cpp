#include "mixora/app/osingleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace mixora::app {

QString RuntimeFolder() {
  // Qt makes a private /tmp/runtime-<user> where the variable is unset (as under root in CI).
  return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
}

TSingleInstance::TSingleInstance(QString folder) : folder_(std::move(folder)) {}

TSingleInstance::~TSingleInstance() {
  if (server_) server_->close();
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
  if (server_) return true;
  // Holding the lock, any socket under the name is a dead instance's.
  QLocalServer::removeServer(SocketPath());
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(SocketPath())) {
    error_ = QStringLiteral("Unable to listen on \"%1\": %2").arg(SocketPath(), server_->errorString());
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) Serve(socket);
  });
  return true;
}

void TSingleInstance::Serve(QLocalSocket* socket) {
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
    if (!socket->canReadLine()) {
      if (socket->bytesAvailable() > 8192) socket->abort();  // no line that long is sent
      return;
    }
    const QString line = QString::fromUtf8(socket->readLine()).chopped(1);
    QString reply = QStringLiteral("OK");
    if (line == QStringLiteral("RAISE")) {
      emit openRequested({});
    } else if (line.startsWith(QStringLiteral("OPEN "))) {
      emit openRequested(line.mid(5));
    } else if (line == QStringLiteral("STATUS")) {
      reply = status_ ? status_() : QString();
    } else {
      reply = QStringLiteral("ERROR unknown request");
    }
    socket->write((reply + QLatin1Char('\n')).toUtf8());
    socket->flush();
    socket->disconnectFromServer();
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
  QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  // The running instance may hold the lock a moment before it listens: try again until the
  // time is up.
  for (;;) {
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) break;
    if (deadline.hasExpired()) {
      result.message = QStringLiteral("The running Mixora (%1) could not be reached within %2 s: %3")
                           .arg(error_).arg(timeoutMs / 1000.0).arg(socket.errorString());
      return result;
    }
    socket.abort();
    QThread::msleep(2);
  }
  socket.write((line + QLatin1Char('\n')).toUtf8());
  socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
  while (!socket.canReadLine()) {
    if (deadline.hasExpired() || !socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
      if (socket.canReadLine()) break;
      result.message = QStringLiteral("The running Mixora (%1) did not answer within %2 s")
                           .arg(error_).arg(timeoutMs / 1000.0);
      return result;
    }
  }
  result.reply = QString::fromUtf8(socket.readLine()).chopped(1);
  result.ok = !result.reply.startsWith(QStringLiteral("ERROR"));
  if (!result.ok) result.message = result.reply;
  return result;
}

}  // namespace mixora::app
