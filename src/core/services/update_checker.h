#pragma once

#include "core/services/transport.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class ApiClient;
class Updater;

// The login screen's update state and its texts.
enum class UpdateState {
  Checking,  // "Γίνεται έλεγχος ενημερώσεων..."
  UpToDate,  // "Έχετε την τελευταία έκδοση"
  Failed,    // "Αποτυχία ελέγχου νέων ενημερώσεων"
};
QString updateStateText(UpdateState state);

// The update check made each time the login screen opens: finish or tidy a
// pending update, then read the published version document and, when its
// version differs from the program's, download and install that version.
class UpdateChecker : public QObject {
  Q_OBJECT

 public:
  // What the screen shows while an update downloads.
  struct Observer {
    std::function<void()> downloadStarted;  // the loading dialog opens
    ProgressCallback progress;              // bytes of the archive received
    std::function<void()> downloadEnded;    // the download or installation failed
  };
  // The outcome of checkForUpdate: the published version when it is the
  // program's own; a failure's reason; or neither (an installation ended
  // without ending the program).
  struct Result {
    std::optional<QString> version;
    std::optional<QString> error;
  };

  UpdateChecker(ApiClient &api, Updater &updater, QString builtInVersion,
                QObject *parent = nullptr);

  const QString &builtInVersion() const { return m_builtInVersion; }

  // The whole check: `stateChanged` runs with Checking when the version
  // check starts and once more with its outcome. A successful installation
  // ends the program instead. Failures are written to the diagnostic output.
  void checkForUpdates(QObject *context, Observer observer,
                       std::function<void(UpdateState)> stateChanged);

  // The version check: connectivity check, GET versionDocumentAddress (https
  // only), a JSON object with a text "version". Equal to builtInVersion: it
  // is the result. Otherwise the update is installed (startUpdating).
  void checkForUpdate(QObject *context, Observer observer, std::function<void(Result)> done);

  // Installs the version the document names: downloads, checks and unpacks
  // it and hands over to it, ending the program; `done` runs on failure.
  void startUpdating(const QJsonObject &document, QObject *context, Observer observer,
                     std::function<void(std::optional<QString> error)> done);

 private:
  ApiClient &m_api;
  Updater &m_updater;
  QString m_builtInVersion;
};
