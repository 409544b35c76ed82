#!/usr/bin/python3
"""Cuts a font down to the characters the program shows, at build time.

The embedded fonts are parsed at every start; a subset parses faster, takes
less memory, and (renamed) cannot be mistaken for a copy of the same family
installed on the machine.

usage: subset_font.py INPUT OUTPUT (--unicodes RANGES | --glyphs-from HEADER) [--family NAME]
"""
import argparse
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def parse_ranges(text):
    codes = set()
    for part in text.split(','):
        first, _, last = part.strip().partition('-')
        codes.update(range(int(first, 16), int(last or first, 16) + 1))
    return codes


def glyphs_in_header(path):
    # Every `constexpr char16_t name = 0xXXXX;` of the icon header.
    with open(path, encoding='utf-8') as header:
        return {int(code, 16) for code in re.findall(r'char16_t\s+\w+\s*=\s*0x([0-9a-fA-F]+)', header.read())}


def rename(font, family):
    for record in font['name'].names:
        if record.nameID in (1, 16):
            record.string = family
        elif record.nameID in (4, 18):
            record.string = f'{family} Regular'
        elif record.nameID == 6:
            record.string = family.replace(' ', '') + '-Regular'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('input')
    parser.add_argument('output')
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument('--unicodes')
    source.add_argument('--glyphs-from')
    parser.add_argument('--family')
    args = parser.parse_args()

    codes = parse_ranges(args.unicodes) if args.unicodes else glyphs_in_header(args.glyphs_from)
    if not codes:
        sys.exit('no characters to keep')
    options = subset.Options()
    options.layout_features = ['kern', 'liga', 'calt', 'ccmp', 'locl', 'mark', 'mkmk']
    options.name_IDs = ['*']
    options.notdef_outline = True
    # The source's own timestamp: cutting the same font again gives the same file.
    font = TTFont(args.input, recalcTimestamp=False)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=codes)
    subsetter.subset(font)
    if args.family:
        rename(font, args.family)
    # The output's folder may not exist yet in a fresh build or checkout.
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    font.save(args.output)


if __name__ == '__main__':
    main()
