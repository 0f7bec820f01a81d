#include "mixora/app/odatafolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace mixora::app {

namespace {

std::string WithSlash(const QString& folder) {
  QString f = QDir::cleanPath(folder);
  if (!f.endsWith(QLatin1Char('/'))) f += QLatin1Char('/');
  return f.toStdString();
}

}  // namespace

TDataFolders DataFolders() {
  TDataFolders f;
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  f.Config = WithSlash(config + QStringLiteral("/Mixora"));
  f.Data = WithSlash(data + QStringLiteral("/Mixora"));
  f.Worksheets = f.Data + "Worksheets/";
  f.Traces = f.Data;
  return f;
}

std::string MakeDataFolders(const TDataFolders& folders) {
  for (const std::string* folder : {&folders.Config, &folders.Data, &folders.Worksheets, &folders.Traces}) {
    const QString path = QString::fromStdString(*folder);
    if (!QDir().mkpath(path)) return "Unable to create the folder \"" + *folder + "\"";
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return {};
}

std::string SamplerDataFolder() {
  // Stand-in for the server's own lookup (environment, then the registration's record).
  const QString env = qEnvironmentVariable("OSTREL64_DATA_DIR");
  if (!env.isEmpty()) return WithSlash(env);
  return WithSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                   QStringLiteral("/ostrel64"));
}

}  // namespace mixora::app
