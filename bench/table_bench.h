#pragma once

// `corvane-bench table N`: an N-row daily reply loaded into the daily page's
// table and its first screen drawn, against parsing the same reply alone.
int tableBenchMain(int argc, char *argv[]);
bool isTableBench(int argc, char *argv[]);
