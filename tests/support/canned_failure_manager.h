#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>

// An access manager whose every request fails with one given transport
// error and text, without touching the network: for transport texts that
// only other platforms produce.
class CannedFailureManager : public QNetworkAccessManager {
  Q_OBJECT

 public:
  CannedFailureManager(QNetworkReply::NetworkError error, QString text, QObject *parent = nullptr);

  int requestCount() const { return m_requestCount; }

 protected:
  QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                               QIODevice *outgoingData) override;

 private:
  QNetworkReply::NetworkError m_error;
  QString m_text;
  int m_requestCount = 0;
};
