#pragma once

// Gives the program its own font configuration where Qt draws text through
// fontconfig (Linux and other Unix desktops). The look comes from the embedded
// fonts and the theme, not from the machine's font rules; the machine's font
// folders stay searchable, so a character outside the embedded fonts still
// finds a font that draws it.
//
// Reading the system's full set of font rules is the largest single cost of a
// Qt program's start-up that draws text (about a quarter of the instructions
// up to the first frame of the login window); this short configuration is read
// in a fraction of that.
//
// Call once at the start of main, before the QApplication is created: the
// configuration must be in place before anything asks fontconfig for fonts.
// Does nothing where Qt does not use fontconfig.
void useOwnFontConfiguration();
