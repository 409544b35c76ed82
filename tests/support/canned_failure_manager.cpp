/*
 * Fakes failing network requests: CannedFailureManager counts each request and answers it with a
 * reply that opens read-only, then on a later event-loop turn sets the stored error and text,
 * marks itself finished and emits errorOccurred then finished. Callers need a running event loop
 * to see the failure.
 */
#include "canned_failure_manager.h"

#include <QTimer>

namespace {
class CannedFailureReply : public QNetworkReply {
 public:
  CannedFailureReply(const QNetworkRequest &request, QNetworkAccessManager::Operation op,
                     QNetworkReply::NetworkError error, const QString &text, QObject *parent)
      : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    open(QIODevice::ReadOnly);
    // Like a real reply, it fails later, from the event loop.
    QTimer::singleShot(0, this, [this, error, text] {
      setError(error, text);
      setFinished(true);
      Q_EMIT errorOccurred(error);
      Q_EMIT finished();
    });
  }

  void abort() override {}

 protected:
  // Returns -1 on every read, so the reply never has a body.
  qint64 readData(char *, qint64) override { return -1; }
};
}  // namespace

CannedFailureManager::CannedFailureManager(QNetworkReply::NetworkError error, QString text,
                                           QObject *parent)
    : QNetworkAccessManager(parent), m_error(error), m_text(std::move(text)) {}

QNetworkReply *CannedFailureManager::createRequest(Operation op, const QNetworkRequest &request,
                                                   QIODevice *) {
  ++m_requestCount;
  return new CannedFailureReply(request, op, m_error, m_text, this);
}
