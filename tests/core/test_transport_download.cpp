/*
 * Tests QtTransport::download against a local HTTPS server run by HttpsPublisher, which this
 * process is made to trust. initTestCase publishes one body of about 3 MiB. Each case downloads a
 * path into a temporary file that already holds older content, then waits for the single
 * completion callback. A success must leave exactly the body in the file, with progress reaching
 * its full size. A transport failure, a size refusal or a non-200 status must remove the target
 * entirely, and the reply never carries the body in memory.
 */
#include "network/qt_transport.h"

#include "support/https_publisher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

// Downloads streamed into a file over HTTPS: what is kept, what is refused.
class TestTransportDownload : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_publisher.start(), qPrintable(m_publisher.errorString()));
    QVERIFY(m_publisher.trustInThisProcess());
    m_content.reserve(3 << 20);
    // Appends decimal counters and spaces until reaching 3 << 20 bytes (3 MiB), which is more than
    // the 1 MiB limit case allows; reserve avoids repeated regrowth.
    for (int i = 0; m_content.size() < (3 << 20); ++i) m_content += QByteArray::number(i) + ' ';
    QVERIFY(m_publisher.publish(u"big.bin"_s, m_content));
  }

  void download_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("failure");  // empty: the file holds the whole body
    // 4 << 20 is 4 MiB, above the body size, so the whole body must arrive.
    QTest::newRow("whole file") << u"big.bin"_s << qint64(4 << 20) << 200 << QString();
    // 1 << 20 is 1 MiB, below the body size, so this must fail with tooLarge set.
    QTest::newRow("larger than allowed") << u"big.bin"_s << qint64(1 << 20) << 200
                                         << u"larger than allowed"_s;
    QTest::newRow("not found") << u"absent.bin"_s << qint64(4 << 20) << 404 << QString();
    // This path is expected to end the body early; "?" marks a failure whose text is not checked.
    QTest::newRow("cut short") << u"truncated/big.bin"_s << qint64(4 << 20) << 200 << u"?"_s;
  }
  void download() {
    QFETCH(QString, path);
    QFETCH(qint64, maxBytes);
    QFETCH(int, status);
    QFETCH(QString, failure);
    QTemporaryDir folder;
    const QString target = folder.filePath(u"download.bin"_s);
    // An older file at the target shows that a failure deletes it rather than leaving stale
    // content.
    QFile earlier(target);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier file");
    earlier.close();

    QtTransport transport;
    QObject context;
    int calls = 0;
    RawReply reply;
    qint64 progressed = 0;
    transport.download(QUrl(m_publisher.url(path)), {}, target, ExchangeLimits{10000, 60000, maxBytes},
                       &context,
                       [&](qint64 received, qint64) { progressed = received; },
                       [&](const RawReply &r) {
                         ++calls;
                         reply = r;
                       });
    // The callback never runs inside download itself; QTRY then waits up to 20 s for exactly one
    // call.
    QCOMPARE(calls, 0);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 20000);
    // A download writes to the file, never into reply.body.
    QVERIFY(reply.body.isEmpty());
    if (failure.isEmpty() && status == 200) {
      QVERIFY2(!reply.transportFailed(), qPrintable(reply.errorText));
      QCOMPARE(reply.status, 200);
      QFile file(target);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QVERIFY(file.readAll() == m_content);
      // The last progress report must equal the full size.
      QCOMPARE(progressed, m_content.size());
      return;
    }
    if (!failure.isEmpty()) {
      QVERIFY(reply.transportFailed());
      if (failure != u"?"_s) QVERIFY2(reply.errorText.contains(failure), qPrintable(reply.errorText));
      QCOMPARE(reply.tooLarge, failure == u"larger than allowed"_s);
    } else {
      // A 404 is not a transport failure: only the status is checked, yet no file may remain.
      QCOMPARE(reply.status, status);
    }
    // Nothing half-written or from an error page is left, nor the earlier file.
    QVERIFY(!QFile::exists(target));
  }

  // A target inside a missing folder fails with a "cannot write" message, still delivered
  // asynchronously; default limits and an empty progress handler are accepted.
  void unwritableTargetFails() {
    QtTransport transport;
    QObject context;
    int calls = 0;
    RawReply reply;
    transport.download(QUrl(m_publisher.url(u"big.bin"_s)), {}, u"/nonexistent-folder/x.bin"_s,
                       ExchangeLimits{}, &context, {}, [&](const RawReply &r) {
                         ++calls;
                         reply = r;
                       });
    QCOMPARE(calls, 0);  // never synchronously
    QTRY_COMPARE(calls, 1);
    QVERIFY(reply.transportFailed());
    QVERIFY2(reply.errorText.contains(u"cannot write"_s), qPrintable(reply.errorText));
  }

 private:
  HttpsPublisher m_publisher;
  QByteArray m_content;
};

QTEST_GUILESS_MAIN(TestTransportDownload)
#include "test_transport_download.moc"
