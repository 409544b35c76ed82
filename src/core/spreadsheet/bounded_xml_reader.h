#pragma once

#include "core/spreadsheet/read_failure.h"
#include "core/spreadsheet/read_limits.h"

#include <QByteArray>
#include <QXmlStreamReader>

class QIODevice;

// A QXmlStreamReader fed from a device in chunks, with bounds: nesting depth,
// no DTD (so no entity declarations), and no run of more than a cell's worth
// of bytes without a '<', which bounds every text and attribute the reader
// has to hold at once.
class BoundedXmlReader {
 public:
  BoundedXmlReader(QIODevice *device, const ReadLimits &limits);

  // The next token: StartElement, EndElement, Characters, EndDocument, or
  // Invalid on any failure (then failure() says which). Comments, processing
  // instructions and the document start are passed over.
  QXmlStreamReader::TokenType next();

  // Passes over the rest of the current element; false on failure.
  bool skipElement();

  QXmlStreamReader &xml() { return m_xml; }
  int depth() const { return m_depth; }
  ReadFailure failure() const { return m_failure; }
  void fail(ReadFailure failure) {
    if (m_failure == ReadFailure::None) m_failure = failure;
  }

 private:
  bool feed();

  QIODevice *m_device;
  QXmlStreamReader m_xml;
  QByteArray m_chunk;
  qint64 m_maxRun;
  qint64 m_run = 0;
  int m_maxDepth;
  int m_depth = 0;
  bool m_atEnd = false;
  ReadFailure m_failure = ReadFailure::None;
};
