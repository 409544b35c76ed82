// Linked into the tests, tools and the bench, which hold the file formats
// themselves: fileFormats() gives their table without loading the module.
#include "core/file_formats.h"
#include "formats/file_formats_table.h"

namespace {
const bool provided = [] {
  provideFileFormats(&fileFormatsTable());
  return true;
}();
}  // namespace
