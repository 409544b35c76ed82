#include "https_publisher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSslConfiguration>

namespace {
// Time limit, in milliseconds, applied separately to making the certificate, starting the script
// and hearing its port.
constexpr int startLimitMs = 15000;
}  // namespace

// Merged channels, so the "listening" line is found whether the script prints it to stdout or
// stderr.
HttpsPublisher::HttpsPublisher() { m_process.setProcessChannelMode(QProcess::MergedChannels); }

HttpsPublisher::~HttpsPublisher() { stop(); }

QString HttpsPublisher::folder() const { return m_root.filePath(QStringLiteral("published")); }

QString HttpsPublisher::url(const QString &path) const {
  return QStringLiteral("https://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

QString HttpsPublisher::certificatePath() const {
  return m_root.filePath(QStringLiteral("certificate.pem"));
}

bool HttpsPublisher::start() {
  if (!m_root.isValid() || !QDir().mkpath(folder())) {
    m_error = QStringLiteral("no temporary folder");
    return false;
  }
  const QString key = m_root.filePath(QStringLiteral("key.pem"));
  QProcess openssl;
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                 QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
                 QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificatePath()});
  if (!openssl.waitForFinished(startLimitMs) || openssl.exitCode() != 0) {
    m_error = QStringLiteral("openssl cannot make a certificate: ") +
              QString::fromLocal8Bit(openssl.readAll()) + openssl.errorString();
    return false;
  }
  m_process.start(QStringLiteral(CORVANE_PYTHON3),
                  {QStringLiteral(CORVANE_HTTPS_PUBLISHER_SCRIPT), folder(), certificatePath(), key});
  if (!m_process.waitForStarted(startLimitMs)) {
    m_error = QStringLiteral("cannot start the publisher: ") + m_process.errorString();
    return false;
  }
  static const QRegularExpression listening(QStringLiteral("listening (\\d+)"));
  QByteArray output;
  const QDeadlineTimer deadline(startLimitMs);
  // Output is gathered across reads because the line may arrive in pieces; the loop ends on a
  // match, when time runs out, or when the script exits.
  while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
    // Waits at least 1 ms, so a deadline that is nearly spent never asks for a 0 ms wait.
    m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    output += m_process.readAll();
    const QRegularExpressionMatch match = listening.match(QString::fromUtf8(output));
    if (match.hasMatch()) {
      m_port = match.captured(1).toUShort();
      return true;
    }
  }
  m_error = QStringLiteral("the publisher did not say where it listens:\n") +
            QString::fromUtf8(output);
  // Kills a script that is still running but never reported its port.
  stop();
  return false;
}

void HttpsPublisher::stop() {
  if (m_process.state() != QProcess::NotRunning) {
    m_process.kill();
    m_process.waitForFinished(5000);
  }
  m_port = 0;
}

bool HttpsPublisher::trustInThisProcess() const {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  // Returns false when the certificate file cannot be read, leaving the default configuration
  // unchanged.
  if (!configuration.addCaCertificates(certificatePath())) return false;
  QSslConfiguration::setDefaultConfiguration(configuration);
  return true;
}

bool HttpsPublisher::publish(const QString &name, const QByteArray &content) const {
  const QString path = QDir(folder()).filePath(name);
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  QFile file(path);
  // True only if the file opened and every byte was written.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}
