/*
 * A download this transport cannot do: it never fetches anything, and `done` gets a failed
 * RawReply later, queued on `context`'s thread rather than inside this call.
 */
#include "core/services/transport.h"

#include <QMetaObject>
#include <QObject>

void Transport::download(const QUrl &, const HeaderList &, const QString &, const ExchangeLimits &,
                         QObject *context, ProgressCallback, RawCallback done) {
  RawReply reply;
  reply.failed = true;
  reply.errorText = QStringLiteral("this transport cannot download to a file");
  QMetaObject::invokeMethod(
      context, [reply, done = std::move(done)] { done(reply); }, Qt::QueuedConnection);
}
