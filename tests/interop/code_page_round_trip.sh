#!/bin/bash
# Tables quillbox creates in cp1252 and cp850, with accented text, read back
# right by python3-dbfread and python3-dbf.
set -euo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/readers.bash"
need_dbfread
need_python_dbf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$here/code_page_round_trip.py" "$tool" "$work"
