#include "network/qt_transport.h"

#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

namespace {
// Why the transport itself stopped a reply, kept on the reply.
constexpr const char *stopReasonProperty = "corvaneStopReason";
enum class StopReason { None, Deadline, TooLarge };

StopReason stopReasonOf(const QNetworkReply *reply) {
  return static_cast<StopReason>(reply->property(stopReasonProperty).toInt());
}

void stop(QNetworkReply *reply, StopReason reason) {
  if (stopReasonOf(reply) != StopReason::None || reply->isFinished()) return;
  reply->setProperty(stopReasonProperty, static_cast<int>(reason));
  reply->abort();
}
}  // namespace

QtTransport::QtTransport(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent), m_manager(manager ? manager : new QNetworkAccessManager(this)) {
  m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QNetworkRequest QtTransport::boundedRequest(const QUrl &url, const HeaderList &headers,
                                            const ExchangeLimits &limits) {
  QNetworkRequest request(url);
  request.setTransferTimeout(limits.transferTimeoutMs);
  // Every request goes to the address it was made for and nowhere else: a
  // redirect would carry the password or the token to whatever host it names.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  // Nothing is kept between requests.
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  for (const auto &[name, value] : headers) request.setRawHeader(name, value);
  // Naming the encoding ourselves also stops Qt from inflating a compressed
  // body it did not ask for: the bytes counted are the bytes received.
  request.setRawHeader("Accept-Encoding", "identity");
  // Each request has a connection of its own, closed once the reply is read;
  // nothing is pooled between requests.
  request.setRawHeader("Connection", "close");
  return request;
}

void QtTransport::enforceLimits(QNetworkReply *reply, const ExchangeLimits &limits) {
  if (limits.deadlineMs > 0) {
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] { stop(reply, StopReason::Deadline); });
    deadline->start(limits.deadlineMs);
  }
  const qint64 max = limits.maxReplyBytes;
  if (max < 0) return;
  // A declared length says it at once.
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, max] {
    bool known = false;
    const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && declared > max) stop(reply, StopReason::TooLarge);
  });
  // A body left in the reply is all available; one read as it arrives is
  // counted by the progress, which also covers a body without a length.
  connect(reply, &QNetworkReply::readyRead, reply, [reply, max] {
    if (reply->bytesAvailable() > max) stop(reply, StopReason::TooLarge);
  });
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, max](qint64 received, qint64) {
    if (received > max) stop(reply, StopReason::TooLarge);
  });
}

RawReply QtTransport::rawReplyOf(QNetworkReply *reply) {
  RawReply raw;
  const QNetworkReply::NetworkError error = reply->error();
  if (error != QNetworkReply::NoError) raw.errorText = reply->errorString();
  // Codes below 100 are the connection's own. Qt also reports an HTTP error
  // status as an error (400 as ProtocolInvalidOperationError, 404 as
  // ContentNotFoundError, ...); then the status tells all.
  raw.failed =
      (error != QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError) ||
      error == QNetworkReply::ProtocolFailure;
  raw.refused = error == QNetworkReply::ConnectionRefusedError;
  // Qt 6.4 aborts a reply whose transfer timeout expired, which reports
  // OperationCanceledError (later versions say TimeoutError); nothing else
  // aborts a reply but the limits below, which say so.
  raw.timedOut =
      error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError;
  raw.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  switch (stopReasonOf(reply)) {
    case StopReason::None:
      if (reply->isOpen()) raw.body = reply->readAll();  // an aborted reply is closed
      break;
    case StopReason::Deadline:
      raw.failed = raw.timedOut = true;
      raw.errorText = QStringLiteral("the exchange ran past its deadline");
      break;
    case StopReason::TooLarge:
      raw.failed = raw.tooLarge = true;
      raw.timedOut = false;
      raw.errorText = QStringLiteral("the reply was larger than allowed");
      break;
  }
  return raw;
}

void QtTransport::lookupHost(const QString &host, QObject *context,
                             std::function<void(bool)> done) {
  Q_ASSERT(context);
  // The transport is the receiver, so nothing runs once it is gone.
  QHostInfo::lookupHost(
      host, this,
      [guard = QPointer<QObject>(context), done = std::move(done)](const QHostInfo &info) {
        if (guard) done(info.error() == QHostInfo::NoError);
      });
}

void QtTransport::exchange(const QByteArray &method, const QUrl &url, const HeaderList &headers,
                           const QByteArray &body, const ExchangeLimits &limits, QObject *context,
                           RawCallback done) {
  Q_ASSERT(context);
  const QNetworkRequest request = boundedRequest(url, headers, limits);
  QNetworkReply *reply = method == "GET"    ? m_manager->get(request)
                         : method == "POST" ? m_manager->post(request, body)
                                            : m_manager->sendCustomRequest(request, method, body);
  enforceLimits(reply, limits);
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
