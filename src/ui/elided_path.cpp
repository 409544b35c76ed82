/*
 * Shortens a file path to a pixel width, giving up the folders before the file name.
 */
#include "ui/elided_path.h"

#include <QFontMetrics>

QString elidedPath(const QString &path, const QFontMetrics &metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  // The last separator of either kind; with none it is -1, so the name is the whole path and the
  // folder is empty.
  const qsizetype cut =
      qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  const QString name = path.mid(cut + 1);
  const QString folder = path.left(cut + 1);  // with its closing separator
  const QString ellipsis(QChar(0x2026));
  const int nameWidth = metrics.horizontalAdvance(name);
  // Folders are cut only when the name plus "…" and the separator still fit; an empty folder skips
  // this branch.
  if (!folder.isEmpty() &&
      nameWidth + metrics.horizontalAdvance(ellipsis + folder.right(1)) <= width) {
    // The folders give way; their start and the separator before the name stay.
    const QString shortFolder =
        metrics.elidedText(folder.chopped(1), Qt::ElideMiddle,
                           width - nameWidth - metrics.horizontalAdvance(folder.right(1)));
    return shortFolder + folder.right(1) + name;
  }
  // Otherwise the folders are dropped and the name alone is cut in its middle.
  return metrics.elidedText(name, Qt::ElideMiddle, width);
}
