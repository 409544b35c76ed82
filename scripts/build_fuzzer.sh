#!/usr/bin/env bash
# Builds the libFuzzer target of the workbook reader with clang-14, AddressSanitizer
# and UndefinedBehaviorSanitizer into build/fuzz/, and a seed corpus made from the
# committed spreadsheet fixtures (the files themselves, and their XML parts in the
# shapes scripts/fuzz/workbook_fuzz_input.h describes). Not part of the normal build.
#
#   scripts/install_deps.sh --fuzz        # clang-14, libclang-rt-14-dev
#   scripts/build_fuzzer.sh
#   nice build/fuzz/fuzz_workbook_reader -max_total_time=3600 -max_len=65536 \
#        -artifact_prefix=build/fuzz/ build/fuzz/corpus
#   nice build/fuzz/fuzz_xml_scanner -max_total_time=1800 -artifact_prefix=build/fuzz/ \
#        build/fuzz/xml-corpus
#
# A crashing input found this way goes into tests/fixtures/spreadsheets/fuzz/,
# where core_test_workbook_hostile_files replays it in the normal test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build/fuzz
mkdir -p "$out/corpus" "$out/xml-corpus"

sources=(src/core/spreadsheet/{bounded_xml_reader,number_text,ods_reader,workbook_reader,xlsx_reader,xml_scanner,zip_archive,zip_entry_device}.cpp)
# shellcheck disable=SC2046
clang++-14 -std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DQT_NO_CAST_FROM_ASCII -DQT_NO_KEYWORDS -Isrc -Iscripts/fuzz \
  $(pkg-config --cflags Qt6Core libzip zlib) \
  scripts/fuzz/fuzz_workbook_reader.cpp "${sources[@]}" \
  $(pkg-config --libs Qt6Core libzip zlib) -o "$out/fuzz_workbook_reader"
# The XML scanner alone, fed in chunks of every size (see fuzz_xml_scanner.cpp).
# shellcheck disable=SC2046
clang++-14 -std=c++20 -g -O1 -fPIC -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DQT_NO_CAST_FROM_ASCII -DQT_NO_KEYWORDS -Isrc \
  $(pkg-config --cflags Qt6Core) \
  scripts/fuzz/fuzz_xml_scanner.cpp src/core/spreadsheet/{xml_scanner,zip_entry_device}.cpp \
  $(pkg-config --libs Qt6Core libzip) -o "$out/fuzz_xml_scanner"

/usr/bin/python3 - "$out/corpus" tests/fixtures/spreadsheets "$out/xml-corpus" <<'PY'
import os, sys, zipfile
corpus, fixtures, xml_corpus = sys.argv[1], sys.argv[2], sys.argv[3]
def seed(name, mode, payload):
    with open(os.path.join(corpus, name), 'wb') as out:
        out.write(bytes([mode]) + payload)
for name in sorted(os.listdir(fixtures)):
    path = os.path.join(fixtures, name)
    if not name.endswith(('.xlsx', '.ods')):
        continue
    data = open(path, 'rb').read()
    seed(name + '.raw', 0, data)
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        for part in names:  # every XML part, at most 16 KiB of it, for the scanner alone
            if part.endswith(('.xml', '.rels')):
                with open(os.path.join(xml_corpus, name + '.' + part.replace('/', '_')), 'wb') as out:
                    out.write(bytes([len(part) % 64]) + archive.read(part)[:16384])
        read = lambda part: archive.read(part) if part in names else b''
        if name.endswith('.ods'):
            seed(name + '.content', 3, read('content.xml') + b'\x00\x01' + read('META-INF/manifest.xml'))
            continue
        sheets = sorted(n for n in names if n.startswith('xl/worksheets/') and n.endswith('.xml'))
        if sheets:
            seed(name + '.sheet', 1, read(sheets[0]))
            seed(name + '.parts', 2, b'\x00\x01'.join([
                read('xl/workbook.xml'), read('xl/_rels/workbook.xml.rels'), read(sheets[0]),
                read('xl/sharedStrings.xml'), read('xl/styles.xml')]))
regressions = os.path.join(fixtures, 'fuzz')
if os.path.isdir(regressions):
    for name in os.listdir(regressions):
        with open(os.path.join(regressions, name), 'rb') as source:
            open(os.path.join(corpus, 'regression-' + name), 'wb').write(source.read())
PY
echo "built $out/fuzz_workbook_reader; $(ls "$out/corpus" | wc -l) seeds in $out/corpus"
echo "built $out/fuzz_xml_scanner; $(ls "$out/xml-corpus" | wc -l) seeds in $out/xml-corpus"
