/*
 * Defers loading the network module until a lookup, exchange or download first needs it, then
 * forwards each call to the transport that the module's factory returns. load() makes a single
 * attempt: a success keeps the transport for the object's life, and a failure keeps its reason in
 * m_loadError. Without a transport, lookups answer found and exchanges and downloads answer a
 * failed reply carrying that reason, both queued on the caller's context.
 */
#include "core/services/lazy_transport.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMetaObject>
#include <QObject>
#include <QtDebug>

namespace {
using CreateTransport = Transport *(*)();
}

LazyTransport::LazyTransport(QString moduleDirectory) : m_directory(std::move(moduleDirectory)) {}

// The module stays loaded for the life of the program: the transport it made
// is deleted here, and its code must outlive that.
LazyTransport::~LazyTransport() = default;

bool LazyTransport::load() {
  if (m_transport) return true;
  // Only one attempt is made: after a failure every later call returns false at once, so the
  // warning is written once and loading is not retried.
  if (m_tried) return false;
  m_tried = true;
  const QString directory =
      m_directory.isEmpty() ? QCoreApplication::applicationDirPath() : m_directory;
  QLibrary library(QDir(directory).filePath(QString::fromLatin1(moduleName)));
  const auto create =
      reinterpret_cast<CreateTransport>(library.resolve("corvaneCreateTransport"));
  // A missing factory symbol and a factory returning null both leave m_transport empty, and both
  // end in the same load error.
  if (create) m_transport.reset(create());
  if (!m_transport) {
    m_loadError = QStringLiteral("cannot load the network module: ") + library.errorString();
    qWarning().noquote() << m_loadError;
  }
  return m_transport != nullptr;
}

void LazyTransport::lookupHost(const QString &host, QObject *context,
                               std::function<void(bool)> done) {
  if (load()) return m_transport->lookupHost(host, context, std::move(done));
  // Later, as a lookup answers; dropped with the context.
  QMetaObject::invokeMethod(
      context, [done = std::move(done)] { done(true); }, Qt::QueuedConnection);
}

void LazyTransport::exchange(const QByteArray &method, const QUrl &url, const HeaderList &headers,
                             const QByteArray &body, const ExchangeLimits &limits, QObject *context,
                             RawCallback done) {
  if (load())
    return m_transport->exchange(method, url, headers, body, limits, context,
                                 std::move(done));
  failLater(context, std::move(done));
}

void LazyTransport::download(const QUrl &url, const HeaderList &headers, const QString &filePath,
                             const ExchangeLimits &limits, QObject *context,
                             ProgressCallback progress, RawCallback done) {
  if (load())
    return m_transport->download(url, headers, filePath, limits, context, std::move(progress),
                                 std::move(done));
  failLater(context, std::move(done));
}

void LazyTransport::failLater(QObject *context, RawCallback done) const {
  RawReply reply;
  reply.failed = true;
  reply.errorText = m_loadError;
  // Never synchronously, as a request answers; dropped with the context.
  QMetaObject::invokeMethod(
      context, [reply, done = std::move(done)] { done(reply); }, Qt::QueuedConnection);
}
