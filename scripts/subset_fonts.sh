#!/usr/bin/env bash
# Cuts the embedded fonts again from the Debian font packages into data/fonts,
# to be committed: run it after adding a glyph to src/ui/icons.h or a script
# to the text ranges below. A normal build only embeds data/fonts, so it needs
# neither the fonts' packages nor fontTools (and their few hundred MB).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh --fonts

out=data/fonts
mkdir -p "$out"
roboto=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF
# Latin, Greek (with polytonic), punctuation, euro sign, arrows, minus.
# Debian's python3, which has fontTools (not whichever comes first in PATH).
text_unicodes=0020-007E,00A0-017F,0370-03FF,1F00-1FFF,2000-206F,20AC,2190-21FF,2212
for weight in Regular Medium Bold; do
  /usr/bin/python3 scripts/subset_font.py "$roboto/Roboto-$weight.ttf" "$out/Roboto-$weight.ttf" \
    --unicodes "$text_unicodes"
done
/usr/bin/python3 scripts/subset_font.py \
  /usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf \
  "$out/CorvaneIcons.ttf" --glyphs-from src/ui/icons.h --family "Corvane Icons"
# The glyphs the icon font was cut for; the build compares it with icons.h.
grep -oE 'char16_t[[:space:]]+[A-Za-z0-9_]+[[:space:]]*=[[:space:]]*0x[0-9a-fA-F]+' src/ui/icons.h |
  sed -E 's/.*0x//' | tr 'A-F' 'a-f' | sort -u >"$out/CorvaneIcons.glyphs"
ls -l "$out"
