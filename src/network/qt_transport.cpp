#include "network/qt_transport.h"

#include <QFile>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>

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

namespace {
// What one download keeps while it runs.
struct DownloadState {
  QFile file;
  qint64 maxBytes = 0;
  qint64 written = 0;
  QString abortReason;  // set when we abort the reply ourselves
};

bool isSuccess(int status) { return status >= 200 && status < 300; }
}  // namespace

void QtTransport::download(const QUrl &url, const HeaderList &headers, const QString &filePath,
                           qint64 maxBytes, int transferTimeoutMs, QObject *context,
                           ProgressCallback progress, RawCallback done) {
  Q_ASSERT(context);
  auto state = std::make_shared<DownloadState>();
  state->maxBytes = maxBytes;
  state->file.setFileName(filePath);
  if (!state->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    RawReply raw;
    raw.failed = true;
    raw.errorText = QStringLiteral("cannot write %1: %2").arg(filePath, state->file.errorString());
    QMetaObject::invokeMethod(
        context, [raw, done = std::move(done)] { done(raw); }, Qt::QueuedConnection);
    return;
  }

  QNetworkRequest request(url);
  request.setTransferTimeout(transferTimeoutMs);
  // A download goes where it was sent or nowhere: a redirect is a failed status.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  for (const auto &[name, value] : headers) request.setRawHeader(name, value);
  request.setRawHeader("Connection", "close");
  QNetworkReply *reply = m_manager->get(request);

  const auto abortWith = [reply, state](const QString &reason) {
    if (!state->abortReason.isEmpty()) return;
    state->abortReason = reason;
    reply->abort();
  };
  const auto tooLarge = [state] {
    return QStringLiteral("the download is larger than %1 bytes").arg(state->maxBytes);
  };
  // Only a successful reply's body goes into the file; an error page is
  // dropped. Progress is told after every write (Qt's own progress signal
  // is rate-limited and may stay silent until the end).
  const auto writeAvailable = [reply, state, abortWith, tooLarge,
                               guard = QPointer<QObject>(context),
                               progress = std::move(progress)] {
    if (!state->abortReason.isEmpty()) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray chunk = reply->readAll();
    if (!isSuccess(status) || chunk.isEmpty()) return;
    if (state->written + chunk.size() > state->maxBytes) return abortWith(tooLarge());
    if (state->file.write(chunk) != chunk.size())
      return abortWith(QStringLiteral("cannot write %1: %2")
                           .arg(state->file.fileName(), state->file.errorString()));
    state->written += chunk.size();
    bool known = false;
    const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (guard && progress) progress(state->written, known ? total : -1);
  };

  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, abortWith, tooLarge, state] {
    // An error page is not kept, whatever its size.
    if (!isSuccess(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())) return;
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > state->maxBytes) abortWith(tooLarge());
  });
  connect(reply, &QNetworkReply::readyRead, reply, writeAvailable);
  // Nobody waits for a download whose context is gone: stop it.
  connect(context, &QObject::destroyed, reply, [abortWith] {
    abortWith(QStringLiteral("the download was abandoned"));
  });
  connect(reply, &QNetworkReply::finished, reply,
          [reply, state, writeAvailable, self = QPointer<QtTransport>(this),
           guard = QPointer<QObject>(context), done = std::move(done)] {
            if (reply->isOpen()) writeAvailable();
            const QString abortReason = state->abortReason;
            RawReply raw = rawReplyOf(reply);
            raw.body.clear();
            if (!abortReason.isEmpty()) {
              raw.failed = true;
              raw.timedOut = false;
              raw.errorText = abortReason;
            }
            if (!raw.transportFailed() && !state->file.flush()) {
              raw.failed = true;
              raw.errorText = QStringLiteral("cannot write %1: %2")
                                  .arg(state->file.fileName(), state->file.errorString());
            }
            state->file.close();
            if (raw.transportFailed() || !isSuccess(raw.status)) state->file.remove();
            reply->deleteLater();
            if (self && guard) done(raw);
          });
}
