#pragma once

#include "core/app_settings.h"
#include "core/services/transport.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The update installer. An update is downloaded with its signature into
// "downloaded/", checked against the publisher's key, unpacked into
// "downloaded/" and "downloaded/tmp/", and handed over in three runs of the
// program:
//   1. the running program writes the marker "assets/generated/updating",
//      starts "downloaded/Release/brisolde" and ends;
//   2. that program sees the marker, copies "downloaded/tmp/Release/" over
//      the installation folder, removes the marker, starts the installed
//      program and ends;
//   3. the installed program sees "downloaded/" without a marker and deletes it.
// Every path is under the installation folder, given when the installer is
// made (see installationFolderFor); the current directory is never used.
// Successors are started with the installation folder as their current
// directory, without arguments.
class Updater : public QObject {
  Q_OBJECT

 public:
  // How the installer starts a program and ends this one; tests record them.
  struct Hooks {
    // Starts `program` without arguments in `workingFolder`; false when it cannot.
    std::function<bool(const QString &program, const QString &workingFolder)> startProgram;
    // Ends this program with exit code 0.
    std::function<void()> endProgram;
  };
  static Hooks processHooks();

  // Nothing, or why a step failed (a diagnostic text, not shown to users).
  using Done = std::function<void(std::optional<QString> error)>;

  // An archive larger than this is not downloaded; one that takes longer
  // than this (however steadily it arrives) is abandoned.
  static constexpr qint64 maxArchiveBytes = ReplyLimits::maxDownloadBytes;
  static constexpr int archiveDeadlineMs = 30 * 60 * 1000;

  Updater(Transport *transport, AppSettings settings, QString installationFolder,
          Hooks hooks = processHooks(), QObject *parent = nullptr);

  // "brisolde", "brisolde.exe" on Windows.
  static QString programFileName();
  // The installation folder of a program that lies in `programFolder`: that
  // folder itself, unless it is the "downloaded/Release" folder of an
  // installation whose update is pending (run 2 above), whose folder it is then.
  static QString installationFolderFor(const QString &programFolder);

  QString installationFolder() const { return m_folder; }
  QString downloadedFolder() const;    // downloaded
  QString downloadedFilePath() const;  // downloaded/update.zip
  QString signatureFilePath() const;   // downloaded/update.zip.sig
  QString tmpCopyDir() const;          // downloaded/tmp
  QString updatedExePath() const;      // downloaded/Release/brisolde
  QString sourceOfCopy() const;        // downloaded/tmp/Release
  QString markerPath() const;          // assets/generated/updating

  // The whole update from the running program's side: downloadUpdate, then
  // on a worker thread extractDownloaded and extractDownloadedTmp, then
  // runDownloaded. `done` runs only when a step failed: on success the
  // program is ended through the hooks.
  void startUpdate(QObject *context, ProgressCallback progress, Done done);

  // Downloads the archive (streamed into downloadedFilePath(), replacing an
  // earlier one) and its detached signature (the archive's address + ".sig"),
  // and checks it on a worker thread against the key updatePublicKey. An
  // archive that fails is deleted. Both addresses must be https.
  void downloadUpdate(QObject *context, ProgressCallback progress, Done done);
  // The signature check of the downloaded archive (any thread).
  std::optional<QString> verifyDownloaded() const;
  // Unpack the downloaded archive into "downloaded/" and "downloaded/tmp/" (any thread).
  std::optional<QString> extractDownloaded() const;
  std::optional<QString> extractDownloadedTmp() const;
  // Writes the marker, starts updatedExePath() and ends the program. Fails,
  // starting nothing, when the marker cannot be written.
  std::optional<QString> runDownloaded();

  // Copies the content of `source` into `destination` (created when
  // missing), folders recursively, in listing order; links are skipped. An
  // existing file is replaced whole (written beside it, then renamed over
  // it). The first failure stops the copy; what was copied stays.
  static std::optional<QString> copyDirectory(const QString &source, const QString &destination);

  // What the pending step did with the files.
  enum class PendingStep {
    Nothing,         // no marker, no "downloaded"
    Tidied,          // a left-over "downloaded" was deleted
    StartInstalled,  // the release was copied over the installation; start it and end
  };
  struct PendingResult {
    PendingStep step = PendingStep::Nothing;
    std::optional<QString> error;
  };
  // The file work of checkForPendingUpdate (any thread).
  PendingResult finishPendingFiles() const;
  // Finishes or tidies a pending update on a worker thread. When the
  // release was installed it starts the installed program and ends this one;
  // otherwise `done` runs (with the failure, if any).
  void checkForPendingUpdate(QObject *context, Done done);

 private:
  QString path(const QString &relative) const;
  void fetchSignature(QObject *context, Done done);

  Transport *m_transport;
  AppSettings m_settings;
  QString m_folder;
  Hooks m_hooks;
};
