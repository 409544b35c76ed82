#include "core/app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {
void compareSettings(const AppSettings &actual, const AppSettings &expected) {
  QCOMPARE(actual.serverAddress, expected.serverAddress);
  QCOMPARE(actual.connectivityProbeHost, expected.connectivityProbeHost);
  QCOMPARE(actual.versionDocumentAddress, expected.versionDocumentAddress);
  QCOMPARE(actual.updateArchiveAddress, expected.updateArchiveAddress);
  QCOMPARE(actual.requestTimeoutMs, expected.requestTimeoutMs);
  QCOMPARE(actual.requestDeadlineMs, expected.requestDeadlineMs);
}
}  // namespace

class TestAppSettings : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void defaultsWorkWithoutInternet();
  void missingFileKeepsDefaults();
  void readsEveryKey();
  void partialFile_data();
  void partialFile();
  void defaultPathIsBesideTheProgram();

 private:
  QString writeIni(const QByteArray &content);
  QTemporaryDir m_folder;
};

QString TestAppSettings::writeIni(const QByteArray &content) {
  static int counter = 0;
  const QString path = m_folder.filePath(u"corvane-%1.ini"_s.arg(++counter));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(content);
  return path;
}

void TestAppSettings::defaultsWorkWithoutInternet() {
  const AppSettings defaults;
  QCOMPARE(defaults.serverAddress, u"localhost:5000"_s);
  QCOMPARE(defaults.connectivityProbeHost, u"localhost"_s);
  QCOMPARE(defaults.requestTimeoutMs, 60000);
  // The whole exchange may last longer than one pause without data.
  QVERIFY(defaults.requestDeadlineMs > defaults.requestTimeoutMs);
}

void TestAppSettings::missingFileKeepsDefaults() {
  compareSettings(AppSettings::load(m_folder.filePath(u"absent.ini"_s)), AppSettings());
  QVERIFY(!QFile::exists(m_folder.filePath(u"absent.ini"_s)));  // loading creates nothing
}

void TestAppSettings::readsEveryKey() {
  const QString path = writeIni(
      u"serverAddress=reports.κτηματολόγιο.gr:5000\n"
      "connectivityProbeHost=example.org\n"
      "versionDocumentAddress=http://updates.example.org/Εκδόσεις/version.json\n"
      "updateArchiveAddress=http://updates.example.org/Release.zip\n"
      "requestTimeoutMs=2500\n"
      "requestDeadlineMs=9000\n"_s.toUtf8());
  QVERIFY(!path.isEmpty());

  AppSettings expected;
  expected.serverAddress = u"reports.κτηματολόγιο.gr:5000"_s;
  expected.connectivityProbeHost = u"example.org"_s;
  expected.versionDocumentAddress = u"http://updates.example.org/Εκδόσεις/version.json"_s;
  expected.updateArchiveAddress = u"http://updates.example.org/Release.zip"_s;
  expected.requestTimeoutMs = 2500;
  expected.requestDeadlineMs = 9000;
  compareSettings(AppSettings::load(path), expected);
}

void TestAppSettings::partialFile_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<QString>("serverAddress");
  QTest::addColumn<int>("requestTimeoutMs");

  const QString address = AppSettings().serverAddress;
  const int timeout = AppSettings().requestTimeoutMs;
  QTest::newRow("empty file") << QByteArray() << address << timeout;
  QTest::newRow("only the address")
      << QByteArray("serverAddress=10.1.2.3:5000\n") << u"10.1.2.3:5000"_s << timeout;
  QTest::newRow("in the General section")
      << QByteArray("[General]\nserverAddress=10.1.2.3:5000\nrequestTimeoutMs=900\n")
      << u"10.1.2.3:5000"_s << 900;
  QTest::newRow("empty address") << QByteArray("serverAddress=\n") << address << timeout;
  QTest::newRow("zero timeout") << QByteArray("requestTimeoutMs=0\n") << address << timeout;
  QTest::newRow("negative timeout") << QByteArray("requestTimeoutMs=-5\n") << address << timeout;
  QTest::newRow("timeout not a number")
      << QByteArray("requestTimeoutMs=soon\n") << address << timeout;
  QTest::newRow("other keys ignored")
      << QByteArray("colour=blue\nrequestTimeoutMs=1234\n") << address << 1234;
  QTest::newRow("zero deadline keeps its default")
      << QByteArray("requestDeadlineMs=0\nrequestTimeoutMs=700\n") << address << 700;
  QTest::newRow("comment and CRLF")
      << QByteArray("; local server\r\nserverAddress = 192.168.1.20:5000\r\n")
      << u"192.168.1.20:5000"_s << timeout;
}

void TestAppSettings::partialFile() {
  QFETCH(QByteArray, content);
  QFETCH(QString, serverAddress);
  QFETCH(int, requestTimeoutMs);

  const QString path = writeIni(content);
  QVERIFY(!path.isEmpty());
  AppSettings expected;
  expected.serverAddress = serverAddress;
  expected.requestTimeoutMs = requestTimeoutMs;
  compareSettings(AppSettings::load(path), expected);
}

void TestAppSettings::defaultPathIsBesideTheProgram() {
  QCOMPARE(AppSettings::defaultPath(),
           QDir(QCoreApplication::applicationDirPath()).filePath(u"corvane.ini"_s));
  QCOMPARE(QFileInfo(AppSettings::defaultPath()).fileName(), u"corvane.ini"_s);
  QCOMPARE(QFileInfo(AppSettings::defaultPath()).absolutePath(),
           QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
}

QTEST_GUILESS_MAIN(TestAppSettings)
#include "test_app_settings.moc"
