#pragma once

// `corvane-bench import FILE...` and `corvane-bench export N`: the spreadsheet
// engine against openpyxl, run through /usr/bin/python3 in the same run.
// Returns the process exit code.
int spreadsheetBenchMain(int argc, char *argv[]);

// True when argv names one of the spreadsheet subcommands.
bool isSpreadsheetBench(int argc, char *argv[]);
