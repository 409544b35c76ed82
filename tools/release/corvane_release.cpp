// corvane-release: what a publisher needs to publish an update of brisolde.
//
//   corvane-release keygen --secret-key FILE
//       makes an Ed25519 key pair: the secret key goes into FILE (created
//       with owner-only permissions, never overwritten), the public key is
//       printed, to be built in (-DCORVANE_UPDATE_PUBLIC_KEY=...) or set as
//       updatePublicKey in corvane.ini.
//   corvane-release make --release DIR --version TEXT --secret-key FILE --output DIR
//       writes update.zip (the folder DIR as "Release/"), its detached
//       signature update.zip.sig and the version document version.json.
//   corvane-release verify --public-key HEX --archive FILE
//       checks FILE against FILE.sig as the program does.
#include "core/update_signature.h"
#include "core/updater.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdio>
#include <sys/stat.h>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {
// Prints to stderr with the tool's prefix and returns exit code 1, so callers can write return
// fail(...).
int fail(const QString &message) {
  std::fprintf(stderr, "corvane-release: %s\n", qPrintable(message));
  return 1;
}

// QSaveFile replaces path only on commit, so a failed or short write leaves any earlier file in
// place.
bool writeFile(const QString &path, const QByteArray &content, QString *error) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
    *error = u"cannot write %1: %2"_s.arg(path, file.errorString());
    return false;
  }
  return true;
}

int keygen(const QString &secretPath) {
  // Checked before a key pair is made; NewOnly below still refuses a file that appears in between.
  if (QFileInfo::exists(secretPath))
    return fail(u"%1 exists; a secret key is never overwritten"_s.arg(secretPath));
  const UpdateSignature::KeyPair keys = UpdateSignature::generateKeyPair();
  // An empty secret key is how a failed generation shows here.
  if (keys.secretKey.isEmpty()) return fail(u"cannot make a key pair"_s);
  QFile file(secretPath);
  // NewOnly fails on an existing file, and the new file gets read and write permission for its
  // owner only.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
    return fail(u"cannot create %1: %2"_s.arg(secretPath, file.errorString()));
  // The key is stored as hex plus a newline; readSecretKey trims the text and decodes the hex.
  file.write(keys.secretKey.toHex() + '\n');
  file.close();
  std::printf("%s\n", keys.publicKey.toHex().constData());
  return 0;
}

std::optional<QByteArray> readSecretKey(const QString &path, QString *error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = u"cannot read %1: %2"_s.arg(path, file.errorString());
    return std::nullopt;
  }
  // fromHex skips characters that are not hex, so the size check is what rejects a file holding
  // something else.
  const QByteArray key = QByteArray::fromHex(file.readAll().trimmed());
  if (key.size() != UpdateSignature::secretKeyBytes) {
    *error = u"%1 holds no secret key"_s.arg(path);
    return std::nullopt;
  }
  return key;
}

// Writes `release` as the folder "Release/" of a new zip file at `archivePath`.
bool writeArchive(const QString &release, const QString &archivePath, QString *error) {
  // Removed first because ZIP_EXCL makes zip_open fail when the file already exists.
  QFile::remove(archivePath);
  int code = 0;
  zip_t *archive = zip_open(QFile::encodeName(archivePath).constData(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!archive) {
    *error = u"cannot create %1 (libzip error %2)"_s.arg(archivePath).arg(code);
    return false;
  }
  // abandon keeps libzip's message for the failed step and discards the archive, so no partial zip
  // is written.
  const auto abandon = [&](const QString &what) {
    *error = what + u": "_s + QString::fromUtf8(zip_strerror(archive));
    zip_discard(archive);
    return false;
  };
  // The top folder entry is added by itself, so Release/ is in the archive even when the release
  // folder is empty.
  if (zip_dir_add(archive, "Release", ZIP_FL_ENC_UTF_8) < 0) return abandon(u"Release/"_s);
  // Hidden and system entries are included, so dot files are published too, and Subdirectories
  // walks the whole tree.
  QDirIterator it(release, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  QStringList paths;
  while (it.hasNext()) paths.append(it.next());
  paths.sort();  // the same release gives the same archive
  for (const QString &path : paths) {
    const QFileInfo info(path);
    // Entry names are relative to the release folder; for example, DIR/bin/app becomes
    // Release/bin/app.
    const QByteArray name = (u"Release/"_s + QDir(release).relativeFilePath(path)).toUtf8();
    // A link anywhere stops the whole archive.
    if (info.isSymLink()) {
      *error = u"%1 is a link; a release holds files and folders only"_s.arg(path);
      zip_discard(archive);
      return false;
    }
    zip_int64_t index = -1;
    if (info.isDir()) {
      index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
    } else {
      zip_source_t *source = zip_source_file(archive, QFile::encodeName(path).constData(), 0, -1);
      if (!source) return abandon(path);
      index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
      // Once added, the source belongs to the archive, so it is freed here only when adding fails.
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) return abandon(path);
#ifndef Q_OS_WIN
    // Modes travel with the files, so the program stays executable.
    struct stat status {};
    // The Unix mode goes in the upper 16 bits of the external attributes. If stat fails, the entry
    // keeps libzip's default attributes.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0)
      zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                       zip_uint32_t(status.st_mode) << 16);
#endif
  }
  // libzip reads and compresses the files only at zip_close, so errors reading them show up here.
  if (zip_close(archive) != 0) return abandon(u"writing "_s + archivePath);
  return true;
}

int make(const QString &release, const QString &version, const QString &secretPath,
         const QString &output) {
  if (version.isEmpty()) return fail(u"--version is empty"_s);
  // A release must hold the program file named by Updater.
  const QString program = QDir(release).filePath(Updater::programFileName());
  if (!QFileInfo(program).isFile()) return fail(u"%1 does not exist"_s.arg(program));
  // Settings stay the installation's own: an update never replaces them.
  if (QFileInfo::exists(QDir(release).filePath(u"corvane.ini"_s)))
    return fail(u"the release holds corvane.ini; settings are not part of a release"_s);
  QString error;
  const std::optional<QByteArray> secret = readSecretKey(secretPath, &error);
  if (!secret) return fail(error);
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(output)) return fail(u"cannot create %1"_s.arg(output));
  const QString archive = QDir(output).filePath(u"update.zip"_s);
  if (!writeArchive(release, archive, &error)) return fail(error);
  // The signature covers the finished archive, so this step must come after writeArchive.
  const std::optional<QByteArray> signature = UpdateSignature::signFile(archive, *secret, &error);
  if (!signature) return fail(error);
  if (!writeFile(archive + u".sig"_s, *signature, &error)) return fail(error);
  // Writes the version text as a compact one-line JSON object followed by a newline.
  const QByteArray document =
      QJsonDocument(QJsonObject{{u"version"_s, version}}).toJson(QJsonDocument::Compact) + '\n';
  if (!writeFile(QDir(output).filePath(u"version.json"_s), document, &error)) return fail(error);
  // Prints the three written paths, one per line.
  std::printf("%s\n%s.sig\n%s\n", qPrintable(archive), qPrintable(archive),
              qPrintable(QDir(output).filePath(u"version.json"_s)));
  return 0;
}

int verify(const QString &publicKey, const QString &archive) {
  QFile signatureFile(archive + u".sig"_s);
  if (!signatureFile.open(QIODevice::ReadOnly))
    return fail(u"cannot read %1.sig"_s.arg(archive));
  // verifyFile returns a problem text on failure and nothing on success; at most 1024 bytes of the
  // signature file are read.
  if (const auto problem =
          UpdateSignature::verifyFile(archive, signatureFile.read(1024), publicKey))
    return fail(*problem);
  std::printf("%s: signature good\n", qPrintable(archive));
  return 0;
}
}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(u"Key pairs and signed update archives for brisolde."_s);
  parser.addHelpOption();
  parser.addPositionalArgument(u"command"_s, u"keygen, make or verify"_s);
  const QCommandLineOption secretOption(u"secret-key"_s, u"The publisher's secret key file."_s,
                                        u"file"_s);
  const QCommandLineOption releaseOption(u"release"_s, u"The release folder to publish."_s,
                                         u"dir"_s);
  const QCommandLineOption versionOption(u"version"_s, u"The release's version text."_s,
                                         u"text"_s);
  const QCommandLineOption outputOption(u"output"_s, u"Where the published files go."_s, u"dir"_s);
  const QCommandLineOption publicOption(u"public-key"_s, u"The public key (hex)."_s, u"hex"_s);
  const QCommandLineOption archiveOption(u"archive"_s, u"The archive to check."_s, u"file"_s);
  parser.addOptions(
      {secretOption, releaseOption, versionOption, outputOption, publicOption, archiveOption});
  // process exits by itself on --help or on an unknown option.
  parser.process(app);
  const QStringList positional = parser.positionalArguments();
  const QString command = positional.value(0);
  // Returns nonzero after reporting the first missing option; for example, make without --output
  // prints "make needs --output".
  const auto need = [&](const QList<QCommandLineOption> &options) {
    for (const QCommandLineOption &option : options)
      if (!parser.isSet(option)) return fail(u"%1 needs --%2"_s.arg(command, option.names().first()));
    return 0;
  };
  if (command == u"keygen"_s) {
    if (need({secretOption})) return 1;
    return keygen(parser.value(secretOption));
  }
  if (command == u"make"_s) {
    if (need({releaseOption, versionOption, secretOption, outputOption})) return 1;
    return make(parser.value(releaseOption), parser.value(versionOption),
                parser.value(secretOption), parser.value(outputOption));
  }
  if (command == u"verify"_s) {
    if (need({publicOption, archiveOption})) return 1;
    return verify(parser.value(publicOption), parser.value(archiveOption));
  }
  // An unknown or missing command shows the help and exits with code 1; showHelp does not return.
  parser.showHelp(1);
}
