#!/usr/bin/python3
"""Makes the large workbooks of the import bench with LibreOffice.

    scripts/make_bench_spreadsheets.py [ROWS] [FOLDER]

writes FOLDER/rows_ROWS.xlsx and FOLDER/rows_ROWS.ods (default 100000 rows into
build/bench-spreadsheets/), both saved by LibreOffice (`soffice --headless`,
package libreoffice-calc-nogui) from one flat OpenDocument description: a
17-digit protocol number typed as text in the first column and, on every other
row, notes in the second. Then run

    build/bin/corvane-bench import build/bench-spreadsheets/rows_100000.xlsx \\
                                  build/bench-spreadsheets/rows_100000.ods
"""
import os
import shutil
import subprocess
import sys
import tempfile

rows = int(sys.argv[1]) if len(sys.argv) > 1 else 100000
root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
folder = sys.argv[2] if len(sys.argv) > 2 else os.path.join(root, 'build', 'bench-spreadsheets')
os.makedirs(folder, exist_ok=True)

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
 office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:body><office:spreadsheet><table:table table:name="Αριθμοί">
"""
TAIL = "</table:table></office:spreadsheet></office:body></office:document>\n"

name = 'rows_%d' % rows
with tempfile.TemporaryDirectory() as work:
    source = os.path.join(work, name + '.fods')
    with open(source, 'w', encoding='utf-8') as out:
        out.write(HEAD)
        for i in range(rows):
            number = '<table:table-cell office:value-type="string"><text:p>%d</text:p>' \
                     '</table:table-cell>' % (12345600000000000 + i)
            notes = '' if i % 2 else ('<table:table-cell office:value-type="string"><text:p>'
                                      'παρατήρηση %d</text:p></table:table-cell>' % i)
            out.write('<table:table-row>%s%s</table:table-row>\n' % (number, notes))
        out.write(TAIL)
    for kind in ('xlsx', 'ods'):
        subprocess.run(['soffice', '-env:UserInstallation=file://' + os.path.join(work, 'profile'),
                        '--headless', '--convert-to', kind, '--outdir', work, source],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.copy(os.path.join(work, name + '.' + kind), folder)
        print(os.path.join(folder, name + '.' + kind))
