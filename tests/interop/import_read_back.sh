#!/bin/bash
# Rows quillbox import appends, from CSV and from JSON Lines, into a new table
# and into one that has records, read back by python3-dbfread value for value.
set -euo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/readers.bash"
need_dbfread
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/import_read_back.py" "$tool" "$work"
