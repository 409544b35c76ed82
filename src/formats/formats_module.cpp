// The loadable form of the file formats: the program loads this module, and
// with it libzip and libsodium, the first time it reads or writes a
// workbook or unpacks an update (see core/file_formats.h).
#include "core/file_formats.h"
#include "formats/file_formats_table.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const FileFormats *corvaneFileFormats() { return &fileFormatsTable(); }
