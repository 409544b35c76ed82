#pragma once

#include <QString>

class QFontMetrics;

// `path` as it fits in `width` pixels of `metrics`: whole when it fits;
// otherwise the folders are cut in the middle with "…", so the start of the
// path and the whole file name stay visible; only a file name wider than
// `width` by itself is cut, in its middle, keeping its extension. Either
// separator ('/' or '\') ends a folder.
QString elidedPath(const QString &path, const QFontMetrics &metrics, int width);
