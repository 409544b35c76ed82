#pragma once

#include "core/services/transport.h"

#include <QObject>

class QNetworkAccessManager;

// The transport over Qt Network: QHostInfo for lookups and one access manager
// for exchanges. Given a manager (tests inject failing ones) it uses that one;
// otherwise it makes its own. Callbacks still pending when the transport or
// its manager is destroyed never run.
class QtTransport final : public QObject, public Transport {
  Q_OBJECT

 public:
  explicit QtTransport(QNetworkAccessManager *manager = nullptr, QObject *parent = nullptr);

  void lookupHost(const QString &host, QObject *context,
                  std::function<void(bool found)> done) override;
  void exchange(const QByteArray &method, const QUrl &url, const HeaderList &headers,
                const QByteArray &body, int transferTimeoutMs, QObject *context,
                RawCallback done) override;
  void download(const QUrl &url, const HeaderList &headers, const QString &filePath,
                qint64 maxBytes, int transferTimeoutMs, QObject *context,
                ProgressCallback progress, RawCallback done) override;

 private:
  QNetworkAccessManager *m_manager;
};
