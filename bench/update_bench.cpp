// corvane-bench update: download, signature check and unpacking of a 50 MB
// release archive from a local HTTPS publisher by the program's installer,
// against curl + unzip of the same archive in the same run.
//
// The installer's figure is what the user waits for behind the loading
// dialog: from the request until the program would hand over to the new
// version (downloadUpdate with the signature check, extractDownloaded,
// extractDownloadedTmp and the marker). The baseline is `curl -o` of the
// archive followed by `unzip` of it: one download, no check, one unpacking.
#include "core/update_signature.h"
#include "core/updater.h"
#include "network/qt_transport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace {
// The target for the median ratio of installer to curl+unzip; it is printed beside the ratio but
// does not affect the exit status.
constexpr double kTargetRatio = 1.5;

// Runs a program to completion with stdout and stderr merged, so on failure the error carries
// everything it printed. A run over five minutes, a crash or a nonzero exit counts as a failure;
// output is filled only on success.
bool run(const QString &program, const QStringList &arguments, QString *error,
         QByteArray *output = nullptr, const QString &folder = {}) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  if (!folder.isEmpty()) process.setWorkingDirectory(folder);
  process.start(program, arguments);
  if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    *error = u"%1 %2 failed: %3 %4"_s.arg(program, arguments.join(u' '),
                                          QString::fromLocal8Bit(process.readAll()),
                                          process.errorString());
    return false;
  }
  if (output) *output = process.readAll();
  return true;
}

// A release of about `megabytes` MB: the program and libraries (half of it
// random, as compiled code barely compresses) and resources that compress well.
bool makeRelease(const QString &folder, int megabytes, QString *error) {
  // A fixed seed makes every run of the bench write the same release.
  QRandomGenerator generator(2022);
  const qint64 total = qint64(megabytes) << 20;
  qint64 written = 0;
  // For 50 MB, the program takes the first 8 MB, then 84 files of 512 KB alternate between random
  // libraries (odd i) and text resources (even i); the last file is cut to whatever is left.
  for (int i = 0; written < total; ++i) {
    const bool program = i == 0;
    const bool binary = program || i % 2 == 1;
    const QString name = program ? u"brisolde"_s
                         : binary ? u"lib/libpart%1.so"_s.arg(i)
                                  : u"resources/text%1.txt"_s.arg(i);
    const qint64 size = std::min<qint64>(program ? (8 << 20) : (512 << 10), total - written);
    QByteArray data(size, Qt::Uninitialized);
    if (binary) {
      generator.fillRange(reinterpret_cast<quint32 *>(data.data()), size / 4);
    } else {
      // Repeats the bytes of a fixed text, so these files compress well.
      for (qint64 at = 0; at < size; ++at) data[at] = "Κτηματογράφηση 0123456789 "[at % 27];
    }
    const QString path = QDir(folder).filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != size) {
      *error = u"cannot write "_s + path;
      return false;
    }
    // Only the program gets the owner's execute bit.
    if (program) file.setPermissions(file.permissions() | QFile::ExeOwner);
    written += size;
  }
  return true;
}

// Owns the local HTTPS publisher process. Declared after the temporary folder in updateBench, it
// is destroyed first, so the process is killed before its files are removed.
struct Publisher {
  QProcess process;
  // Stays 0 until the publisher announces its port.
  quint16 port = 0;
  ~Publisher() {
    process.kill();
    process.waitForFinished(5000);
  }
};

// Takes the list by value, so sorting leaves the caller's list alone. [3,1,2] gives 2, and
// [4,1,3,2] gives (2+3)/2 = 2.5; runs is at least 1, so the list is never empty.
double median(QList<double> values) {
  std::sort(values.begin(), values.end());
  const qsizetype n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One update by the installer into a fresh folder; milliseconds, or nothing.
std::optional<double> installerRun(const AppSettings &settings, const QString &folder,
                                   QString *error) {
  QtTransport transport;
  bool handedOver = false;
  QEventLoop loop;
  // The first callback answers true to whatever it is asked. The second marks the point where the
  // installer would hand over to the new version, which ends the timing.
  Updater updater(&transport, settings, folder,
                  {[](const QString &, const QString &) { return true; },
                   [&] {
                     handedOver = true;
                     loop.quit();
                   }});
  QObject context;
  QElapsedTimer timer;
  timer.start();
  // The loop ends on whichever callback runs first; a failure without a message is reported as
  // failed.
  updater.startUpdate(&context, {}, [&](std::optional<QString> failure) {
    *error = failure.value_or(u"failed"_s);
    loop.quit();
  });
  loop.exec();
  const double ms = double(timer.nsecsElapsed()) / 1e6;
  // Only a hand-over yields a time; after a failure the error is already set.
  if (!handedOver) return std::nullopt;
  return ms;
}
}  // namespace

int updateBench(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  // The installer's diagnostic lines would break up the table.
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (type != QtInfoMsg && type != QtDebugMsg)
      std::fprintf(stderr, "%s\n", qPrintable(message));
  });
  QCommandLineParser parser;
  parser.setApplicationDescription(
      u"Download, check and unpacking of a release archive by the installer, against curl + unzip."_s);
  parser.addHelpOption();
  const QCommandLineOption runsOption(u"runs"_s, u"Measured runs of each."_s, u"n"_s, u"5"_s);
  const QCommandLineOption sizeOption(u"size"_s, u"Release size in MB."_s, u"MB"_s, u"50"_s);
  parser.addOptions({runsOption, sizeOption});
  parser.process(app);
  // A value that is not a number reads as 0 and is raised to 1.
  const int runs = std::max(1, parser.value(runsOption).toInt());
  const int megabytes = std::max(1, parser.value(sizeOption).toInt());

  QTemporaryDir work;
  QString error;
  // Prints the current error and returns exit status 1; written as return error = ..., stop() to
  // set the message and leave in one statement.
  const auto stop = [&] {
    std::fprintf(stderr, "corvane-bench update: %s\n", qPrintable(error));
    return 1;
  };
  if (!work.isValid()) return error = u"no temporary folder"_s, stop();
  const QString release = work.filePath(u"release"_s);
  const QString published = work.filePath(u"published"_s);
  if (!makeRelease(release, megabytes, &error)) return stop();
  QByteArray publicKey;
  const QString secret = work.filePath(u"secret.key"_s);
  // keygen's merged output becomes the public key the installer checks against. make signs the
  // release with the secret key and writes update.zip into the published folder.
  if (!run(QStringLiteral(CORVANE_RELEASE_BIN), {u"keygen"_s, u"--secret-key"_s, secret}, &error,
           &publicKey) ||
      !run(QStringLiteral(CORVANE_RELEASE_BIN),
           {u"make"_s, u"--release"_s, release, u"--version"_s, u"bench"_s, u"--secret-key"_s,
            secret, u"--output"_s, published},
           &error))
    return stop();
  const QString archive = QDir(published).filePath(u"update.zip"_s);

  const QString certificate = work.filePath(u"certificate.pem"_s);
  const QString key = work.filePath(u"key.pem"_s);
  if (!run(u"openssl"_s,
           {u"req"_s, u"-x509"_s, u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s,
            u"ec_paramgen_curve:prime256v1"_s, u"-nodes"_s, u"-days"_s, u"1"_s, u"-subj"_s,
            u"/CN=127.0.0.1"_s, u"-addext"_s, u"subjectAltName=IP:127.0.0.1"_s, u"-keyout"_s, key,
            u"-out"_s, certificate},
           &error))
    return stop();
  Publisher publisher;
  publisher.process.start(QStringLiteral(CORVANE_PYTHON3),
                          {QStringLiteral(CORVANE_HTTPS_PUBLISHER_SCRIPT), published, certificate, key});
  QByteArray said;
  QElapsedTimer waited;
  waited.start();
  // Waits up to 15 s, reading in 200 ms steps, for output starting with listening followed by the
  // port; a publisher that exits first ends the wait early.
  while (publisher.port == 0 && waited.elapsed() < 15000 &&
         publisher.process.state() != QProcess::NotRunning) {
    publisher.process.waitForReadyRead(200);
    said += publisher.process.readAllStandardOutput();
    if (said.startsWith("listening ")) publisher.port = said.mid(10).trimmed().toUShort();
  }
  if (publisher.port == 0) return error = u"the publisher did not start"_s, stop();
  // Adds the certificate to the process-wide default SSL configuration, so HTTPS in this process
  // that uses the default accepts the local publisher; curl gets the same file through --cacert.
  QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
  trust.addCaCertificates(certificate);
  QSslConfiguration::setDefaultConfiguration(trust);

  const QString url = u"https://127.0.0.1:%1/update.zip"_s.arg(publisher.port);
  AppSettings settings;
  settings.updateArchiveAddress = url;
  settings.updatePublicKey = QString::fromLatin1(publicKey.trimmed());

  std::printf("corvane-bench update: %d runs of each, release archive %.1f MB (%d MB unpacked), "
              "local HTTPS publisher\n\n",
              runs, double(QFileInfo(archive).size()) / (1 << 20), megabytes);
  std::printf("%-5s %16s %16s\n", "run", "installer ms", "curl+unzip ms");
  QList<double> ours;
  QList<double> baseline;
  // i = -1 is the warm-up, run in folder run0, printed as warm and left out of the medians.
  for (int i = -1; i < runs; ++i) {  // one warm-up run of each
    const QString folder = work.filePath(u"run%1"_s.arg(i + 1));
    // Each run starts from empty folders, so neither side finds files from an earlier run.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + u"/installation"_s);
    QDir().mkpath(folder + u"/baseline"_s);
    const std::optional<double> installer = installerRun(settings, folder + u"/installation"_s, &error);
    if (!installer) return stop();
    // The baseline time covers both the curl download and the unzip.
    QElapsedTimer timer;
    timer.start();
    const QString target = folder + u"/baseline/update.zip"_s;
    if (!run(u"curl"_s, {u"-sSf"_s, u"--cacert"_s, certificate, u"-o"_s, target, url}, &error) ||
        !run(u"unzip"_s, {u"-q"_s, u"-o"_s, target, u"-d"_s, folder + u"/baseline"_s}, &error))
      return stop();
    const double curlUnzip = double(timer.nsecsElapsed()) / 1e6;
    // Removing each run's folder keeps disk use from growing with the number of runs.
    QDir(folder).removeRecursively();
    std::printf("%-5s %16.0f %16.0f\n", i < 0 ? "warm" : qPrintable(QString::number(i + 1)),
                *installer, curlUnzip);
    std::fflush(stdout);
    if (i < 0) continue;
    ours.append(*installer);
    baseline.append(curlUnzip);
  }
  const double a = median(ours);
  const double b = median(baseline);
  std::printf("\nmedians of %d runs\n", runs);
  std::printf("update   installer %6.0f ms   curl+unzip %6.0f ms   ratio %.2f (target <= %.1f)\n", a,
              b, a / b, kTargetRatio);
  // The exit status is 0 whatever the ratio.
  return 0;
}
