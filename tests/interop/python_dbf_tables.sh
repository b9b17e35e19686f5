#!/bin/bash
# Tables python3-dbf writes in each of its formats (dBASE III, FoxPro 2,
# Visual FoxPro) and two code pages, with memos and every field type it
# writes: `quillbox dump --typed` gives what python3-dbfread reads. Both the
# tables in tests/data and tables written afresh by the python3-dbf at hand.
set -euo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/readers.bash"
need_dbfread
need_python_dbf
data="$here/../data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$data/make_python_dbf_tables.py" "$work"
/usr/bin/python3 "$here/typed_dump_check.py" "$tool" "$data"/pydbf_*.dbf "$work"/pydbf_*.dbf
