/*
 * Runs the login screen's update check as a chain of callbacks: Updater's pending-update check,
 * then ApiClient's connectivity check, then a GET of the version document, then, when the version
 * differs, Updater's installation. Each stage captures a QPointer to the checker and returns
 * silently once it has been destroyed, so no later stage or callback runs. checkForUpdate turns
 * every failure into a reason text inside a Result, and checkForUpdates maps that Result onto
 * UpdateState values. The Observer's download hooks are used only once the installation path is
 * taken.
 */
#include "core/services/update_checker.h"

#include "core/services/api_client.h"
#include "core/updater.h"

#include <QPointer>
#include <QUrl>
#include <QtDebug>

namespace {
// A version document is a short JSON object.
constexpr qint64 maxVersionDocumentBytes = 64 * 1024;
}  // namespace

// Failed falls through to the text after the switch, which also serves any value outside the three
// enumerators.
QString updateStateText(UpdateState state) {
  switch (state) {
    case UpdateState::Checking:
      return QStringLiteral("Γίνεται έλεγχος ενημερώσεων...");
    case UpdateState::UpToDate:
      return QStringLiteral("Έχετε την τελευταία έκδοση");
    case UpdateState::Failed:
      break;
  }
  return QStringLiteral("Αποτυχία ελέγχου νέων ενημερώσεων");
}

UpdateChecker::UpdateChecker(ApiClient &api, Updater &updater, QString builtInVersion,
                             QObject *parent)
    : QObject(parent), m_api(api), m_updater(updater), m_builtInVersion(std::move(builtInVersion)) {}

void UpdateChecker::checkForUpdates(QObject *context, Observer observer,
                                    std::function<void(UpdateState)> stateChanged) {
  Q_ASSERT(context);
  // Logs the reason and reports Failed; both nested callbacks capture it, so every failure path
  // ends the same way.
  const auto failed = [stateChanged](const QString &reason) {
    qInfo().noquote() << "Update check failed:" << reason;
    stateChanged(UpdateState::Failed);
  };
  m_updater.checkForPendingUpdate(
      context, [this, self = QPointer<UpdateChecker>(this), context, observer = std::move(observer),
                stateChanged, failed](std::optional<QString> error) mutable {
        // The checker may have been destroyed while the pending-update check ran; then nothing is
        // reported at all.
        if (!self) return;
        if (error) return failed(*error);
        // Checking is reported only after the pending-update step succeeds, so a failure there
        // goes straight to Failed without Checking first.
        stateChanged(UpdateState::Checking);
        checkForUpdate(context, std::move(observer), [stateChanged, failed](const Result &result) {
          if (result.error) return failed(*result.error);
          // Neither version nor error means startUpdating's `done` ran without an error: the
          // installation returned without ending the program, which still counts as a failure.
          if (!result.version) return failed(QStringLiteral("the installation did not end"));
          qInfo().noquote() << QStringLiteral("Update check: %1 (%2)")
                                   .arg(updateStateText(UpdateState::UpToDate), *result.version);
          stateChanged(UpdateState::UpToDate);
        });
      });
}

void UpdateChecker::checkForUpdate(QObject *context, Observer observer,
                                   std::function<void(Result)> done) {
  Q_ASSERT(context);
  m_api.checkInternetConnection(context, [this, self = QPointer<UpdateChecker>(this), context,
                                          observer = std::move(observer),
                                          done = std::move(done)](
                                             std::optional<QString> offline) mutable {
    if (!self) return;
    // `offline` holds the reason the connectivity check failed; it becomes the Result's error.
    if (offline) return done({std::nullopt, *offline});
    const QUrl url(m_api.settings().versionDocumentAddress);
    if (url.scheme() != u"https" || url.host().isEmpty())
      return done({std::nullopt, QStringLiteral("versionDocumentAddress is not an https address: ") +
                                     url.toString()});
    m_api.exchange(
        "GET", url, {}, {}, context,
        [this, self, context, observer = std::move(observer),
         done = std::move(done)](const RawReply &reply) mutable {
          if (!self) return;
          // transportFailed also covers a missing status, so the status test below sees only
          // replies that carry an HTTP status.
          if (reply.transportFailed())
            return done({std::nullopt, QStringLiteral("the version document cannot be read: ") +
                                           reply.errorText});
          // Any status other than 200 fails, a 3xx included, since redirects are not followed.
          if (reply.status != 200)
            return done({std::nullopt, QStringLiteral("the version document answered %1")
                                           .arg(reply.status)});
          QString reason;
          const std::optional<QJsonValue> decoded = ApiClient::decodeJson(reply.body, &reason);
          if (!decoded) return done({std::nullopt, reason});
          if (!decoded->isObject())
            return done({std::nullopt, QStringLiteral("the version document is not an object")});
          const QJsonObject document = decoded->toObject();
          const QJsonValue version = document.value(QStringLiteral("version"));
          if (!version.isString())
            return done({std::nullopt, QStringLiteral("the version document has no text \"version\"")});
          // An exact text comparison: "1.2" and "1.2.0" differ, so any difference, older or newer,
          // starts an installation.
          if (version.toString() == m_builtInVersion) return done({version.toString(), std::nullopt});

          qInfo().noquote() << "Update check: installing version" << version.toString()
                            << "over" << m_builtInVersion;
          if (observer.downloadStarted) observer.downloadStarted();
          // Copied before `observer` is moved into startUpdating, so the failure callback can
          // still call it.
          const auto ended = observer.downloadEnded;
          startUpdating(document, context, std::move(observer),
                        [ended, done = std::move(done)](std::optional<QString> error) {
                          // Reached only when the installation fails or returns: the dialog is
                          // told the download ended, then the Result carries the error, or neither
                          // field.
                          if (ended) ended();
                          done({std::nullopt, error});
                        });
        },
        maxVersionDocumentBytes);
  });
}

void UpdateChecker::startUpdating(const QJsonObject &, QObject *context, Observer observer,
                                  std::function<void(std::optional<QString>)> done) {
  // The document is not read here; only the observer's progress callback is passed on to Updater.
  m_updater.startUpdate(context, std::move(observer.progress), std::move(done));
}
