// One running Mixora per user. The first start holds a lock file in the user's runtime
// folder and listens on a local socket beside it (only the user may connect); a later start
// finds the lock taken and hands its worksheet path (or only a request to come to the front)
// to the running one over the socket, then ends. The kernel drops the lock of a process that
// dies, and the next start removes the dead socket, so a crash never blocks a start.
//
//   auto instance = mixora::app::TSingleInstance::Claim(mixora::app::RuntimeFolder());
//   if (!instance->IsPrimary()) return instance->Forward(path, 5000).ok ? 0 : 1;
//   QApplication app(argc, argv);  instance->Listen();
//   connect(instance.get(), &TSingleInstance::openRequested, window, ...);
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "platform/files/lock_file.h"

class QSocketNotifier;

namespace platform::socket {
class LocalListener;
class LocalStream;
}  // namespace platform::socket

namespace mixora::app {

// $XDG_RUNTIME_DIR, else a private folder of the user's own (made when missing).
QString RuntimeFolder();

class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr int kForwardTimeoutMs = 5000;

  // Takes the lock or finds it taken (no application object needed yet).
  static std::unique_ptr<TSingleInstance> Claim(const QString& folder);
  // Only talks to the running instance (takes no lock): for tools and tests.
  static std::unique_ptr<TSingleInstance> Peer(const QString& folder);
  // The primary starts listening (once the application object exists). False when the
  // socket could not be opened: the instance then runs without one (Error() says why).
  bool Listen();
  ~TSingleInstance() override;

  bool IsPrimary() const { return lock_.held(); }
  const QString& Error() const { return error_; }
  QString SocketPath() const { return folder_ + QStringLiteral("/mixora.socket"); }
  QString LockPath() const { return folder_ + QStringLiteral("/mixora.lock"); }

  struct TResult {
    bool ok = false;
    QString message;  // why not
    QString reply;    // the running instance's answer
  };
  // Second start: asks the running instance to open `path` (made absolute here), or only to
  // come to the front when it is empty. Gives up after `timeoutMs` in all.
  TResult Forward(const QString& path, int timeoutMs = kForwardTimeoutMs) const;
  // Any request line ("STATUS" answers what the status function gives).
  TResult Send(const QString& line, int timeoutMs = kForwardTimeoutMs) const;

  // What "STATUS" answers (primary).
  void SetStatusFunction(std::function<QString()> status) { status_ = std::move(status); }

 signals:
  // A later start asked to come to the front and, when `path` is not empty, to open it.
  void openRequested(const QString& path);

 private:
  explicit TSingleInstance(QString folder);
  // Answers one request of a later start; the connection closes after the answer.
  void Serve(platform::socket::LocalStream stream);

  QString folder_;
  platform::files::LockFile lock_;
  std::unique_ptr<platform::socket::LocalListener> listener_;
  QSocketNotifier* accepting_ = nullptr;  // a child: watches the listener in the GUI thread
  QString error_;
  std::function<QString()> status_;
};

}  // namespace mixora::app
