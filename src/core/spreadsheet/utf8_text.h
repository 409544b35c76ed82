#pragma once

#include <QString>
#include <QStringDecoder>
#include <string_view>

// The text of UTF-8 bytes the XmlScanner gave (so already checked), every
// character kept: unlike QString::fromUtf8, a leading U+FEFF (a "byte-order
// mark" inside a cell) stays part of the text, as in the file.
inline QString textFromUtf8(std::string_view text) {
  if (text.size() < 3 || text.substr(0, 3) != "\xEF\xBB\xBF")
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}
