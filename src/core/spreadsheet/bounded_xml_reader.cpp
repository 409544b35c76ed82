/*
 * Wraps a QXmlStreamReader that is fed from the device on demand, 64 KiB at a time, whenever it
 * reports a premature end. Before each chunk is handed over it is scanned for runs of bytes
 * without '<'. next() counts element depth and refuses DTDs and entity references. The first
 * failure is kept, and every later next() returns Invalid.
 */
#include "core/spreadsheet/bounded_xml_reader.h"

#include "core/spreadsheet/zip_entry_device.h"

#include <cstring>

namespace {
constexpr qint64 kChunkBytes = 64 * 1024;
}

// The run limit: for example, maxCellChars 1000 allows 8000 + 65536 = 73536 bytes between two '<'.
BoundedXmlReader::BoundedXmlReader(QIODevice *device, const ReadLimits &limits)
    : m_device(device),
      // A character takes at most 4 bytes; entities such as "&#10;" more, so leave room.
      m_maxRun(limits.maxCellChars * 8 + 64 * 1024),
      m_maxDepth(limits.maxXmlDepth) {
  // Namespace processing lets callers look up elements and attributes by namespace URI and local
  // name.
  m_xml.setNamespaceProcessing(true);
}

bool BoundedXmlReader::feed() {
  m_chunk.resize(kChunkBytes);
  const qint64 got = m_device->read(m_chunk.data(), kChunkBytes);
  // Zero or negative means no more data or a read error; failureAtEndOfRead tells which, and the
  // reader is marked at end either way, so next() stops asking for more.
  if (got <= 0) {
    if (const ReadFailure failure = failureAtEndOfRead(m_device, got); failure != ReadFailure::None)
      fail(failure);
    m_atEnd = true;
    return m_failure == ReadFailure::None;
  }
  m_chunk.resize(got);
  // The longest run without '<' so far, carried over from the previous chunk.
  const char *begin = m_chunk.constData();
  const char *end = begin + got;
  for (const char *p = begin;;) {
    const char *open = static_cast<const char *>(std::memchr(p, '<', end - p));
    if (open == nullptr) {
      m_run += end - p;
      break;
    }
    m_run += open - p;
    // Stops at the first run over the limit; otherwise m_run restarts at each '<', and only the
    // tail after the last '<' carries into the next chunk.
    if (m_run > m_maxRun) break;
    m_run = 0;
    p = open + 1;
  }
  if (m_run > m_maxRun) {
    fail(ReadFailure::TooLarge);
    return false;
  }
  m_xml.addData(m_chunk);
  return true;
}

QXmlStreamReader::TokenType BoundedXmlReader::next() {
  if (m_failure != ReadFailure::None) return QXmlStreamReader::Invalid;
  for (;;) {
    const QXmlStreamReader::TokenType token = m_xml.readNext();
    switch (token) {
      case QXmlStreamReader::Invalid:
        // A premature end while the device may still have data only means the fed chunks ran out:
        // feed more and read on.
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_atEnd) {
          if (!feed()) return QXmlStreamReader::Invalid;
          continue;
        }
        fail(ReadFailure::Damaged);
        return token;
      case QXmlStreamReader::StartElement:
        if (++m_depth > m_maxDepth) {
          fail(ReadFailure::TooLarge);
          return QXmlStreamReader::Invalid;
        }
        return token;
      case QXmlStreamReader::EndElement:
        --m_depth;
        return token;
      case QXmlStreamReader::Characters:
      case QXmlStreamReader::EndDocument:
        return token;
      case QXmlStreamReader::DTD:
      case QXmlStreamReader::EntityReference:
        fail(ReadFailure::Damaged);
        return QXmlStreamReader::Invalid;
      default:  // document start, comments, processing instructions
        continue;
    }
  }
}

bool BoundedXmlReader::skipElement() {
  // Called right after a StartElement, so `depth` includes that element; its matching EndElement
  // is the first token that brings the depth below it.
  const int depth = m_depth;
  for (;;) {
    const QXmlStreamReader::TokenType token = next();
    if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument) return false;
    if (token == QXmlStreamReader::EndElement && m_depth < depth) return true;
  }
}
