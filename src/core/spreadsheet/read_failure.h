#pragma once

// Why a workbook could not be read.
enum class ReadFailure {
  None,
  CannotRead,   // the file cannot be opened or read
  NotWorkbook,  // the content is neither an xlsx nor an ods workbook
  Encrypted,    // protected by a password
  Damaged,      // a workbook, but broken (bad zip, bad XML, missing parts)
  TooLarge,     // over one of the ReadLimits
  NoSheet,      // a workbook without any sheet
  NoSuchSheet,  // the sheet asked for does not exist
};
