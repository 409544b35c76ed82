#!/usr/bin/env bash
# Prints how many Debian packages, and how many MiB installed, the set-up
# adds to a minimal Debian system, without installing anything: apt-get's
# simulation against a package database that holds only the "required"
# packages (and what they depend on) of this machine.
#   usage: scripts/setup_size.sh [install_deps.sh options, e.g. --test]
#          scripts/setup_size.sh --packages PKG...
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == --packages ]]; then
  shift
  packages=("$@")
else
  mapfile -t packages < <(bash scripts/install_deps.sh --list "$@")
fi

status=$(mktemp)
trap 'rm -f "$status"' EXIT
/usr/bin/python3 - "$status" <<'PY'
import re, sys
entries = [e for e in open('/var/lib/dpkg/status').read().split('\n\n') if e.strip()]
installed = {}
for entry in entries:
    fields = dict(re.findall(r'^([A-Za-z-]+): ?(.*)$', entry, re.M))
    if 'install ok installed' in fields.get('Status', ''):
        installed.setdefault(fields['Package'], []).append((entry, fields))
provided = {}
for name, versions in installed.items():
    for _, fields in versions:
        for p in fields.get('Provides', '').split(','):
            if p.strip():
                provided.setdefault(re.sub(r'[ (].*', '', p.strip()), set()).add(name)
def alternatives(fields):
    for key in ('Pre-Depends', 'Depends'):
        for group in fields.get(key, '').split(','):
            if group.strip():
                yield [re.sub(r'[ (:].*', '', a.strip()) for a in group.split('|')]
keep, todo = set(), [n for n, v in installed.items()
                     if any(f.get('Priority') == 'required' or f.get('Essential') == 'yes' for _, f in v)]
todo += ['apt', 'debian-archive-keyring', 'gpgv']
while todo:
    name = todo.pop()
    if name in keep or name not in installed:
        continue
    keep.add(name)
    for _, fields in installed[name]:
        for group in alternatives(fields):
            if any(a in keep for a in group):
                continue
            for a in group:
                if a in installed:
                    todo.append(a); break
                if a in provided:
                    todo.extend(provided[a]); break
with open(sys.argv[1], 'w') as out:
    out.write('\n\n'.join(e for n in keep for e, _ in installed[n]) + '\n\n')
PY

plan=$(apt-get -s -o Dir::State::status="$status" -o Debug::NoLocking=1 \
  install --no-install-recommends "${packages[@]}" | grep '^Inst ' || true)
count=$(grep -c . <<<"$plan" || true)
kib=$(apt-cache show $(awk '{v=$3; gsub(/[()]/, "", v); print $2 "=" v}' <<<"$plan") 2>/dev/null |
  awk '/^Package:/ {p = $2} /^Installed-Size:/ {if (!(p in seen)) {seen[p] = 1; s += $2}} END {print s + 0}')
echo "$count packages, $((kib / 1024)) MiB installed"
