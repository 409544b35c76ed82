// libFuzzer target for the workbook reader: see workbook_fuzz_input.h for how
// an input becomes a file. Built by scripts/build_fuzzer.sh, not by CMake.
#include "workbook_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  workbook_fuzz::readEverything(workbook_fuzz::workbookFrom(data, size),
                                workbook_fuzz::fuzzLimits());
  return 0;
}
