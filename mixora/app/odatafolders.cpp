/*
 * Works out the user's slash-ended config, data, worksheet and trace folders from Qt's writable
 * locations, and the sampler server's folder in the same form; MakeDataFolders creates them
 * owner-only and must run before anything is written there.
 */
#include "mixora/app/odatafolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "ostrel64/geometry/ServerFolders.h"

namespace mixora::app {

namespace {

// Cleans the path before adding exactly one trailing slash, so callers can append file names
// directly.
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
  // Traces is the same folder as Data, so it is visited twice; mkpath also succeeds on an existing
  // folder.
  for (const std::string* folder : {&folders.Config, &folders.Data, &folders.Worksheets, &folders.Traces}) {
    const QString path = QString::fromStdString(*folder);
    if (!QDir().mkpath(path)) return "Unable to create the folder \"" + *folder + "\"";
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return {};
}

std::string SamplerDataFolder() {
  // The server's own answer, so the program and the server always agree on the folder.
  return WithSlash(QString::fromStdString(ostrel64::SamplerFolder()));
}

}  // namespace mixora::app
