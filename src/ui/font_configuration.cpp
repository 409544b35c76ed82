#include "ui/font_configuration.h"

#ifdef CORVANE_USE_FONTCONFIG
#include <fontconfig/fontconfig.h>

namespace {
// The folders and caches the system uses, and Debian's rendering defaults
// (antialiased, slight hinting, default LCD filter), so text looks the same on
// every machine. Generic families resolve to the embedded Roboto.
constexpr char ownConfiguration[] = R"(<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <cachedir>~/.fontconfig</cachedir>
  <match target="pattern">
    <edit name="antialias" mode="append"><bool>true</bool></edit>
    <edit name="hintstyle" mode="append"><const>hintslight</const></edit>
    <edit name="lcdfilter" mode="append"><const>lcddefault</const></edit>
  </match>
  <alias binding="same"><family>sans-serif</family><prefer><family>Roboto</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>Roboto</family></prefer></alias>
  <alias binding="same">
    <family>monospace</family>
    <prefer><family>DejaVu Sans Mono</family><family>Liberation Mono</family></prefer>
  </alias>
</fontconfig>
)";
}  // namespace

void useOwnFontConfiguration() {
  static bool done = false;
  if (done) return;
  done = true;
  FcConfig *config = FcConfigCreate();
  if (!config) return;
  // On failure nothing changes: fontconfig reads the system's rules as usual
  // when Qt first needs a font. On success the configuration stays current
  // for the life of the program.
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(ownConfiguration),
                                      FcTrue) ||
      !FcConfigSetCurrent(config))
    FcConfigDestroy(config);
}

#else

void useOwnFontConfiguration() {}

#endif
