#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A local HTTPS publisher of update files (https_publisher.py) with a
// throw-away certificate for 127.0.0.1 made by openssl when it starts. The
// certificate is trusted only where a test says so (trustInThisProcess, or
// SSL_CERT_FILE for a program it starts). Stopped by the destructor.
class HttpsPublisher {
 public:
  HttpsPublisher();
  ~HttpsPublisher();
  HttpsPublisher(const HttpsPublisher &) = delete;
  HttpsPublisher &operator=(const HttpsPublisher &) = delete;

  // Makes the certificate, starts the server and waits (at most 15 s) until
  // it listens. On failure, errorString() tells why.
  bool start();
  void stop();

  // The folder whose files are published.
  QString folder() const;
  // "https://127.0.0.1:PORT/" + `path`.
  QString url(const QString &path) const;
  // The certificate (PEM), which is also its own certificate authority.
  QString certificatePath() const;
  // Adds the certificate to the authorities this process trusts.
  bool trustInThisProcess() const;

  // Writes `content` into the published file `name`; false when it cannot.
  bool publish(const QString &name, const QByteArray &content) const;

  QString errorString() const { return m_error; }

 private:
  QTemporaryDir m_root;
  QProcess m_process;
  quint16 m_port = 0;
  QString m_error;
};
