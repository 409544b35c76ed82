/*
 * Opens a file with the desktop's associated application, unless a replacement handler has been
 * set.
 */
#include "ui/open_file.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
std::function<void(const QString &)> &handler() {
  // Empty until setOpenFileHandler stores one; built on first use.
  static std::function<void(const QString &)> current;
  return current;
}
}  // namespace

void openFile(const QString &path) {
  if (handler()) {
    handler()(path);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setOpenFileHandler(std::function<void(const QString &path)> newHandler) {
  handler() = std::move(newHandler);
}
