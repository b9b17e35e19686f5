#!/bin/bash
# info, dump and get leave every byte and the modification time of a table
# as they were, and work on a file its user may only read.
set -euo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures="$here/../data"
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT

check_untouched() {  # file, checksum before, time before
  [ "$(sha256sum < "$1")" = "$2" ] || { echo "FAIL: $1 changed"; exit 1; }
  [ "$(stat -c %Y "$1")" = "$3" ] || { echo "FAIL: the modification time of $1 moved"; exit 1; }
}

run_reading_commands() {  # as: a command prefix (empty, or one that drops to another user)
  local prefix=("$@")
  for table in "$work"/*.dbf; do
    "${prefix[@]}" "$tool" info "$table" >/dev/null
    for format in table csv jsonl; do "${prefix[@]}" "$tool" dump "$table" --format $format >/dev/null 2>&1; done
    "${prefix[@]}" "$tool" get "$table" 1 ID >/dev/null
  done
}

for name in people3 notes3 notes4; do
  cp "$fixtures/$name.dbf" "$fixtures/$name.dbt" "$work/" 2>/dev/null || cp "$fixtures/$name.dbf" "$work/"
done
chmod 0444 "$work"/*
touch -d '2001-09-09 01:46:40' "$work"/*
declare -A sums times
for f in "$work"/*; do sums[$f]=$(sha256sum < "$f"); times[$f]=$(stat -c %Y "$f"); done

run_reading_commands
# Tests run as root, for whom 0444 means nothing: read again as a user
# without any write permission.
as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null && "${as_nobody[@]}" "$tool" --help >/dev/null 2>&1; then
  chmod 0555 "$work"
  run_reading_commands "${as_nobody[@]}"
  # And that user is refused a change, with the system's word for it.
  if "${as_nobody[@]}" "$tool" set "$work/people3.dbf" 1 ID=7 2>"$work.err"; then
    echo "FAIL: set succeeded on a read-only file"; exit 1
  fi
  grep -q "Error will opening file 5 (access denied)" "$work.err" || { cat "$work.err"; exit 1; }
  rm -f "$work.err"
  echo "read as an unprivileged user too"
fi
for f in "$work"/*; do check_untouched "$f" "${sums[$f]}" "${times[$f]}"; done
echo "reading commands left every file as it was"
