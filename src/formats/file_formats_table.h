#pragma once

struct FileFormats;

// The table of the formats as linked into this binary.
const FileFormats &fileFormatsTable();
