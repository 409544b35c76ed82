#pragma once

#include "core/services/transport.h"

#include <QString>
#include <memory>

// The program's transport: loads the network module (corvane_network, beside
// the executable) on the first lookup or exchange and passes every call on to
// the transport it makes. Until then neither the module nor Qt Network is
// loaded, which keeps them out of the program's start-up.
//
// When the module cannot be loaded, lookups report the host found and every
// exchange fails as a broken transport whose text says why, so a request
// fails with its usual failure message rather than claiming the network is
// down; the reason is also written to the diagnostic output once.
class LazyTransport final : public Transport {
 public:
  // `moduleDirectory` empty: the folder of the executable.
  explicit LazyTransport(QString moduleDirectory = {});
  ~LazyTransport() override;

  void lookupHost(const QString &host, QObject *context,
                  std::function<void(bool found)> done) override;
  void exchange(const QByteArray &method, const QUrl &url, const HeaderList &headers,
                const QByteArray &body, const ExchangeLimits &limits, QObject *context,
                RawCallback done) override;
  void download(const QUrl &url, const HeaderList &headers, const QString &filePath,
                const ExchangeLimits &limits, QObject *context, ProgressCallback progress,
                RawCallback done) override;

  // Loads the module now if it is not loaded yet; false when it cannot be.
  bool load();
  bool isLoaded() const { return m_transport != nullptr; }
  QString loadError() const { return m_loadError; }

  // The module's file name, without folder or suffix.
  static constexpr const char *moduleName = "corvane_network";

 private:
  // Answers `done` with the load error, later.
  void failLater(QObject *context, RawCallback done) const;

  QString m_directory;
  std::unique_ptr<Transport> m_transport;
  QString m_loadError;
  bool m_tried = false;
};
