/*
 * Downloads an update archive and its detached signature, checks the signature and unpacks the
 * archive on worker threads, and hands control to the unpacked program through a marker file. On
 * later starts, it copies the pending release over the installation or deletes what is left over.
 * The steps chain through callbacks: startUpdate calls downloadUpdate, whose reply handler calls
 * fetchSignature, whose worker runs verifyIn; then extraction runs on a worker and runDownloaded
 * ends the program. Each worker lambda gets a Layout copied from m_folder, so it never touches the
 * Updater, and each callback checks a QPointer to the Updater before using it.
 */
#include "core/updater.h"

#include "core/file_formats.h"
#include "core/services/save_data_to_file.h"
#include "core/update_archive.h"
#include "core/update_signature.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <QtConcurrent>
#include <QtDebug>
#include <filesystem>

using namespace Qt::StringLiterals;

namespace {
// Relative to the installation folder, and also compared with a single folder name in
// installationFolderFor, so it must stay one path segment.
const QString kDownloaded = QStringLiteral("downloaded");
const QString kMarker = QStringLiteral("assets/generated/updating");

// Runs `work` on the global thread pool and `then` with its result on the
// context's thread; nothing runs once the context is gone.
template <typename Result, typename Work, typename Then>
void onWorker(QObject *context, Work work, Then then) {
  // The watcher is parented to the context, so destroying the context deletes the watcher and its
  // connection, and `then` never runs; the work itself still runs to its end on the pool.
  auto *watcher = new QFutureWatcher<Result>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [watcher, then = std::move(then)]() mutable {
                     // The result is taken before deleteLater; deletion is deferred, so the
                     // watcher stays valid for the rest of this call.
                     Result result = watcher->result();
                     watcher->deleteLater();
                     then(std::move(result));
                   });
  // The future is set only after the connection exists, so work that finishes at once still
  // reaches `then`.
  watcher->setFuture(QtConcurrent::run(std::move(work)));
}

std::optional<QString> httpsProblem(const QString &address, const char *setting) {
  const QUrl url(address);
  if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
    return QStringLiteral("%1 is not an https address: %2")
        .arg(QLatin1String(setting), address);
  return std::nullopt;
}

// A transport failure is described by its error text; otherwise by the status, e.g. "downloading
// the update archive failed with status 404".
QString describe(const RawReply &reply, const QString &what) {
  if (reply.transportFailed())
    return QStringLiteral("downloading %1 failed: %2").arg(what, reply.errorText);
  return QStringLiteral("downloading %1 failed with status %2").arg(what).arg(reply.status);
}

// The paths of an installation, copied into work that runs on a worker thread
// so that the work never reaches back into the installer.
struct Layout {
  QString folder;
  QString at(const QString &relative) const { return folder + u'/' + relative; }
  QString downloaded() const { return at(kDownloaded); }
  QString archive() const { return at(kDownloaded + u"/update.zip"_s); }
  QString signature() const { return archive() + u".sig"_s; }
  QString tmp() const { return at(kDownloaded + u"/tmp"_s); }
  // Uses the same "Release" folder name that installationFolderFor looks for.
  QString sourceOfCopy() const { return at(kDownloaded + u"/tmp/Release"_s); }
  QString marker() const { return at(kMarker); }
  // The release folder's program, relative to the archive root, handed to the extraction with each
  // unpacking.
  QString requiredFile() const {
    return UpdateArchive::releaseFolder + u'/' + Updater::programFileName();
  }
};

// Only a 2xx status without a transport failure counts as success, so a 3xx reply fails as well.
bool isSuccess(const RawReply &reply) {
  return !reply.transportFailed() && reply.status >= 200 && reply.status < 300;
}
}  // namespace

namespace {
// Reading signatureBytes + 1 = 65 bytes lets an over-long file reach the check as 65 bytes and
// fail its length test, instead of being cut to a plausible 64. Any failure, including a missing
// signature file, deletes both files, so a later step cannot unpack an archive that was never
// checked.
std::optional<QString> verifyIn(const Layout &layout, const QString &publicKey) {
  std::optional<QString> error;
  QFile signatureFile(layout.signature());
  if (!signatureFile.open(QIODevice::ReadOnly)) {
    error = QStringLiteral("the archive has no signature");
  } else {
    const QByteArray signature = signatureFile.read(UpdateSignature::signatureBytes + 1);
    signatureFile.close();
    error = Formats::verifyUpdateSignature(layout.archive(), signature, publicKey);
  }
  if (error) {
    // Nothing of an archive we cannot trust is kept.
    QFile::remove(layout.archive());
    QFile::remove(layout.signature());
  }
  return error;
}

std::optional<QString> extractInto(const Layout &layout, const QString &target) {
  return Formats::extractUpdateArchive(layout.archive(), target, layout.requiredFile());
}

// Decides from two paths. With the marker present, this is run 2 and the release is copied over
// the installation. With no marker but a "downloaded" folder, this is run 3 and the left-overs are
// deleted. With neither, there is nothing to do. The marker is tested first because "downloaded"
// exists whenever the marker does.
Updater::PendingResult finishPendingIn(const Layout &layout) {
  using Step = Updater::PendingStep;
  const bool marker = QFileInfo::exists(layout.marker());
  const bool downloaded = QFileInfo::exists(layout.downloaded());
  // Checked under tmp/Release, the source of the copy, not under downloaded/Release, from which
  // the program started in run 2 runs.
  const QString program = layout.sourceOfCopy() + u'/' + Updater::programFileName();
  if (marker) {
    // A release without its program can never be finished: the update is
    // given up so that the next start checks for updates afresh.
    if (!QFileInfo(program).isFile()) {
      QFile::remove(layout.marker());
      QDir(layout.downloaded()).removeRecursively();
      return {Step::Nothing,
              QStringLiteral("the pending update has no %1 and was given up").arg(program)};
    }
    // A failed copy keeps the marker and the files, so the next start copies again; files that
    // were already replaced stay replaced.
    if (auto error = Updater::copyDirectory(layout.sourceOfCopy(), layout.folder))
      return {Step::Nothing, error};
    // remove can fail because the file is already gone; only a marker that still exists is an
    // error, since it would make every later start copy again.
    if (!QFile::remove(layout.marker()) && QFileInfo::exists(layout.marker()))
      return {Step::Nothing, QStringLiteral("cannot remove the marker %1").arg(layout.marker())};
    return {Step::StartInstalled, std::nullopt};
  }
  if (downloaded) {
    // When removal fails, Tidied is not reported, and the next start finds the folder and tries
    // again.
    if (!QDir(layout.downloaded()).removeRecursively())
      return {Step::Nothing, QStringLiteral("cannot delete the folder %1").arg(layout.downloaded())};
    return {Step::Tidied, std::nullopt};
  }
  return {Step::Nothing, std::nullopt};
}
}  // namespace

// startDetached leaves the new program running after this one exits. QCoreApplication::exit(0)
// stops the event loop, so the program ends once control returns to the loop.
Updater::Hooks Updater::processHooks() {
  return {[](const QString &program, const QString &workingFolder) {
            return QProcess::startDetached(program, {}, workingFolder);
          },
          [] { QCoreApplication::exit(0); }};
}

// The folder is made absolute and cleaned once, so every path derived from it is independent of
// the current directory.
Updater::Updater(Transport *transport, AppSettings settings, QString installationFolder,
                 Hooks hooks, QObject *parent)
    : QObject(parent),
      m_transport(transport),
      m_settings(std::move(settings)),
      m_folder(QDir::cleanPath(QDir(installationFolder).absolutePath())),
      m_hooks(std::move(hooks)) {}

QString Updater::programFileName() {
#ifdef Q_OS_WIN
  return QStringLiteral("brisolde.exe");
#else
  return QStringLiteral("brisolde");
#endif
}

// For example, "/opt/app/downloaded/Release" with "/opt/app/assets/generated/updating" present
// gives "/opt/app"; the same folder without the marker, or any other folder, gives itself. Each
// cdUp is checked, so a folder too near the root ends the test.
QString Updater::installationFolderFor(const QString &programFolder) {
  const QDir release(QDir::cleanPath(QDir(programFolder).absolutePath()));
  QDir installation = release;
  if (release.dirName() == u"Release"_s && installation.cdUp() && installation.dirName() == kDownloaded &&
      installation.cdUp() && QFileInfo(installation.filePath(kMarker)).isFile())
    return installation.path();
  return release.path();
}

QString Updater::path(const QString &relative) const { return Layout{m_folder}.at(relative); }
QString Updater::downloadedFolder() const { return Layout{m_folder}.downloaded(); }
QString Updater::downloadedFilePath() const { return Layout{m_folder}.archive(); }
QString Updater::signatureFilePath() const { return Layout{m_folder}.signature(); }
QString Updater::tmpCopyDir() const { return Layout{m_folder}.tmp(); }
// Built directly rather than through Layout: this is the copy unpacked into "downloaded", separate
// from the tmp copy, so the program run from here is not the source that run 2 copies from.
QString Updater::updatedExePath() const {
  return path(kDownloaded + u"/Release/"_s + programFileName());
}
QString Updater::sourceOfCopy() const { return Layout{m_folder}.sourceOfCopy(); }
QString Updater::markerPath() const { return Layout{m_folder}.marker(); }

// `self` is checked at each hop because the Updater may be destroyed while the download or the
// extraction runs; `this` is used only after that check. A failed unpacking into "downloaded"
// skips the tmp unpacking.
void Updater::startUpdate(QObject *context, ProgressCallback progress, Done done) {
  downloadUpdate(context, std::move(progress),
                 [this, self = QPointer<Updater>(this), context,
                  done = std::move(done)](std::optional<QString> error) mutable {
                   if (!self) return;
                   if (error) return done(error);
                   onWorker<std::optional<QString>>(
                       context,
                       [layout = Layout{m_folder}] {
                         if (auto failed = extractInto(layout, layout.downloaded())) return failed;
                         return extractInto(layout, layout.tmp());
                       },
                       [this, self, done = std::move(done)](std::optional<QString> failed) {
                         if (!self) return;
                         // runDownloaded runs on the context's thread, because it writes the
                         // marker, starts a process and ends the application.
                         if (!failed) failed = runDownloaded();
                         if (failed) done(failed);
                       });
                 });
}

void Updater::downloadUpdate(QObject *context, ProgressCallback progress, Done done) {
  Q_ASSERT(context);
  // Early failures are posted to the context's queue, so `done` never runs inside downloadUpdate
  // itself, just as with network failures. Since `done` is moved into the posted call, fail must
  // be its last use.
  const auto fail = [context, &done](const QString &error) {
    QMetaObject::invokeMethod(
        context, [error, done = std::move(done)] { done(error); }, Qt::QueuedConnection);
  };
  if (auto problem = httpsProblem(m_settings.updateArchiveAddress, "updateArchiveAddress"))
    return fail(*problem);
  if (!QDir().mkpath(downloadedFolder()))
    return fail(QStringLiteral("cannot create the folder %1").arg(downloadedFolder()));
  QFile::remove(signatureFilePath());  // never check against an earlier signature
  // The body streams straight into the archive path, replacing an earlier archive. The limits are
  // the settings' transfer timeout, archiveDeadlineMs (30 minutes) for the whole download, and
  // maxArchiveBytes.
  m_transport->download(
      QUrl(m_settings.updateArchiveAddress), {}, downloadedFilePath(),
      ExchangeLimits{m_settings.requestTimeoutMs, archiveDeadlineMs, maxArchiveBytes}, context,
      std::move(progress),
      [this, self = QPointer<Updater>(this), context,
       done = std::move(done)](const RawReply &reply) mutable {
        if (!self) return;
        if (!isSuccess(reply)) {
          // A partial archive or an error body is deleted, so nothing unverified stays behind.
          QFile::remove(downloadedFilePath());
          return done(describe(reply, QStringLiteral("the update archive")));
        }
        // The signature is fetched only once the archive has arrived with a success status.
        fetchSignature(context, std::move(done));
      });
}

void Updater::fetchSignature(QObject *context, Done done) {
  m_transport->download(
      QUrl(m_settings.updateArchiveAddress + u".sig"_s), {}, signatureFilePath(),
      // Room for an error page, so that its status is what fails the step;
      // a signature of any other length than 64 bytes fails the check.
      ExchangeLimits{m_settings.requestTimeoutMs, m_settings.requestDeadlineMs, 4096},
      context, {},
      [this, self = QPointer<Updater>(this), context,
       done = std::move(done)](const RawReply &reply) mutable {
        if (!self) return;
        if (!isSuccess(reply)) {
          // The archive is deleted with the failed signature download, because it can no longer be
          // checked.
          QFile::remove(downloadedFilePath());
          return done(describe(reply, QStringLiteral("the archive's signature")));
        }
        // The check reads the whole archive, so it runs on a worker, with copies of the layout and
        // of the key setting.
        onWorker<std::optional<QString>>(
            context, [layout = Layout{m_folder}, key = m_settings.updatePublicKey] {
              return verifyIn(layout, key);
            },
            [self, done = std::move(done)](std::optional<QString> error) {
              if (self) done(error);
            });
      });
}

std::optional<QString> Updater::verifyDownloaded() const {
  return verifyIn(Layout{m_folder}, m_settings.updatePublicKey);
}

std::optional<QString> Updater::extractDownloaded() const {
  return extractInto(Layout{m_folder}, downloadedFolder());
}

std::optional<QString> Updater::extractDownloadedTmp() const {
  return extractInto(Layout{m_folder}, tmpCopyDir());
}

std::optional<QString> Updater::runDownloaded() {
  const QString program = updatedExePath();
  qInfo().noquote() << "Starting the downloaded update:" << QDir::toNativeSeparators(program);
  // The marker exists before the successor can look for it; without it the
  // successor would take "downloaded" for left-overs and delete itself.
  if (!SaveDataToFile(m_folder).writeData())
    return QStringLiteral("cannot write the marker %1").arg(markerPath());
  // The program ends even when the start fails: with the marker written, finishPendingIn at the
  // installation's next start does the copy itself.
  if (!m_hooks.startProgram(program, m_folder))
    qWarning().noquote() << "Cannot start" << QDir::toNativeSeparators(program)
                         << "- the next start finishes the update";
  m_hooks.endProgram();
  return std::nullopt;
}

// Works depth first: each folder is copied completely before the next entry. Entries that are
// neither folders nor regular files are skipped like links.
std::optional<QString> Updater::copyDirectory(const QString &source, const QString &destination) {
  namespace fs = std::filesystem;
  if (!QDir().mkpath(destination))
    return QStringLiteral("cannot create the folder %1").arg(destination);
  const QDir from(source);
  if (!from.exists()) return QStringLiteral("the folder %1 does not exist").arg(source);
  const QFileInfoList entries = from.entryInfoList(
      QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
  const QDir to(destination);
  for (const QFileInfo &entry : entries) {
    const QString target = to.absoluteFilePath(entry.fileName());
    // Links are tested before isDir and isFile, which follow links, so a link to a folder is never
    // copied as a folder.
    if (entry.isSymLink()) continue;
    if (entry.isDir()) {
      if (auto error = copyDirectory(entry.absoluteFilePath(), target)) return error;
      continue;
    }
    if (!entry.isFile()) continue;
    // Written beside the target, then renamed over it: the target is never
    // half-written, and a running program's file can be replaced.
    const QString part = target + QStringLiteral(".corvane-part");
    // std::filesystem::rename replaces an existing target, which QFile::rename refuses to do. The
    // UTF-16 paths keep non-ASCII names intact.
    std::error_code error;
    fs::copy_file(entry.absoluteFilePath().toStdU16String(), part.toStdU16String(),
                  fs::copy_options::overwrite_existing, error);
    if (!error) fs::rename(part.toStdU16String(), target.toStdU16String(), error);
    if (error) {
      // The part file is removed after either a failed copy or a failed rename, and the target
      // keeps its old content.
      QFile::remove(part);
      return QStringLiteral("cannot copy %1 to %2: %3")
          .arg(entry.absoluteFilePath(), target, QString::fromLocal8Bit(error.message()));
    }
  }
  return std::nullopt;
}

Updater::PendingResult Updater::finishPendingFiles() const {
  return finishPendingIn(Layout{m_folder});
}

// StartInstalled ends the program without calling `done`. Tidied and Nothing both report through
// `done`, with an error only when a step failed.
void Updater::checkForPendingUpdate(QObject *context, Done done) {
  Q_ASSERT(context);
  onWorker<PendingResult>(
      context, [layout = Layout{m_folder}] { return finishPendingIn(layout); },
      [this, self = QPointer<Updater>(this), done = std::move(done)](PendingResult result) {
        if (!self) return;
        if (result.step == PendingStep::StartInstalled) {
          // The program in the installation folder, which the copy has just replaced.
          const QString program = path(programFileName());
          qInfo().noquote() << "Update installed; starting" << QDir::toNativeSeparators(program);
          if (!m_hooks.startProgram(program, m_folder))
            qWarning().noquote() << "Cannot start" << QDir::toNativeSeparators(program);
          m_hooks.endProgram();
          return;
        }
        done(result.error);
      });
}
