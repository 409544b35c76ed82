#pragma once

#include "core/app_settings.h"
#include "core/services/api_client.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <algorithm>
#include <memory>

// Settings for a test that talks to `serverAddress`; the connectivity check
// resolves localhost, which needs no network.
inline AppSettings testSettings(const QString &serverAddress, int requestTimeoutMs = 10000) {
  AppSettings settings;
  settings.serverAddress = serverAddress;
  settings.connectivityProbeHost = QStringLiteral("localhost");
  settings.requestTimeoutMs = requestTimeoutMs;
  return settings;
}

// A name no resolver knows: the connectivity check fails as with no network.
inline const QString unresolvableHost = QStringLiteral("no-such-host.invalid");

// What a request delivered to its callback, and how many times.
struct CallbackRecord {
  int calls = 0;
  ApiResult result;
};

// A callback that records into `record`, which it shares.
inline ApiCallback recordInto(const std::shared_ptr<CallbackRecord> &record) {
  return [record](const ApiResult &result) {
    ++record->calls;
    record->result = result;
  };
}

// Watches every reply of a manager, to tell whether all were deleted.
class ReplyTracker {
 public:
  explicit ReplyTracker(QNetworkAccessManager &manager) {
    // The reply is still alive while the manager announces it.
    QObject::connect(&manager, &QNetworkAccessManager::finished, &m_receiver,
                     [this](QNetworkReply *reply) { m_replies.append(reply); });
  }
  qsizetype finishedCount() const { return m_replies.size(); }
  bool allDeleted() const {
    return std::all_of(m_replies.begin(), m_replies.end(),
                       [](const QPointer<QNetworkReply> &reply) { return reply.isNull(); });
  }

 private:
  QObject m_receiver;  // ends the connection with the tracker
  QList<QPointer<QNetworkReply>> m_replies;
};
