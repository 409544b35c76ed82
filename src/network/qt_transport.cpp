#include "network/qt_transport.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {
RawReply rawReplyOf(QNetworkReply *reply) {
  RawReply raw;
  const QNetworkReply::NetworkError error = reply->error();
  if (error != QNetworkReply::NoError) raw.errorText = reply->errorString();
  // Codes below 100 are the connection's own. Qt also reports an HTTP error
  // status as an error (400 as ProtocolInvalidOperationError, 404 as
  // ContentNotFoundError, ...); then the status tells all.
  raw.failed = (error != QNetworkReply::NoError &&
                error < QNetworkReply::ProxyConnectionRefusedError) ||
               error == QNetworkReply::ProtocolFailure;
  raw.refused = error == QNetworkReply::ConnectionRefusedError;
  // Qt 6.4 aborts a reply whose transfer timeout expired, which reports
  // OperationCanceledError (later versions say TimeoutError); nothing here
  // aborts a reply otherwise, so either one means the time ran out.
  raw.timedOut =
      error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError;
  raw.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->isOpen()) raw.body = reply->readAll();  // an aborted reply is closed
  return raw;
}
}  // namespace

QtTransport::QtTransport(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), m_manager(manager ? manager : new QNetworkAccessManager(this)) {}

void QtTransport::lookupHost(const QString &host, QObject *context,
                             std::function<void(bool)> done) {
  Q_ASSERT(context);
  // The transport is the receiver, so nothing runs once it is gone.
  QHostInfo::lookupHost(host, this,
                        [guard = QPointer<QObject>(context), done = std::move(done)](
                            const QHostInfo &info) {
                          if (guard) done(info.error() == QHostInfo::NoError);
                        });
}

void QtTransport::exchange(const QByteArray &method, const QUrl &url, const HeaderList &headers,
                           const QByteArray &body, int transferTimeoutMs, QObject *context,
                           RawCallback done) {
  Q_ASSERT(context);
  QNetworkRequest request(url);
  request.setTransferTimeout(transferTimeoutMs);
  for (const auto &[name, value] : headers) request.setRawHeader(name, value);
  // Each request has a connection of its own, closed once the reply is read;
  // nothing is pooled between requests.
  request.setRawHeader("Connection", "close");

  QNetworkReply *reply = method == "GET"    ? m_manager->get(request)
                         : method == "POST" ? m_manager->post(request, body)
                                            : m_manager->sendCustomRequest(request, method, body);
  // The reply itself is the receiver: it outlives neither its manager nor
  // this connection, and it is deleted whatever becomes of the context.
  connect(reply, &QNetworkReply::finished, reply,
          [reply, self = QPointer<QtTransport>(this), guard = QPointer<QObject>(context),
           done = std::move(done)] {
            const RawReply raw = rawReplyOf(reply);
            reply->deleteLater();
            if (self && guard) done(raw);
          });
}
