/*
 * Builds one icon from seven square PNG renditions, each at its size.
 */
#include "ui/app_icon.h"

#include <QSize>

QIcon appIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/corvane-%1.png").arg(size), QSize(size, size));
  return icon;
}
