#!/bin/bash
# Memo tables that quillbox creates, appends to and changes read back in Perl's
# XBase (both memo layouts) and python3-dbfread (512-byte blocks), text for
# text as `quillbox get` gives them, empty texts among them.
set -euo pipefail
tool=$1
source "$(dirname "$0")/readers.bash"
need_perl_xbase
need_dbfread
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

long=$(printf 'line %03d of a long memo, with é and ü\n' $(seq 1 60))
check() {  # TABLE LAYOUT READER...
  local t=$1 layout=$2; shift 2
  local n
  n=$("$tool" info "$t" | awk '/^records/ {print $2}')
  for reader in "$@"; do
    for i in $(seq 1 "$n"); do
      want=$("$tool" get "$t" "$i" NOTE | iconv -f utf-8 -t latin1 | od -An -tx1 | tr -d ' \n')
      case $reader in
        perl) got=$(perl -MXBase -e 'my $t = XBase->new($ARGV[0]) or die XBase->errstr;
                   my (undef, $n) = $t->get_record($ARGV[1] - 1, "NOTE"); print defined $n ? $n : ""' "$t" "$i" | od -An -tx1 | tr -d ' \n') ;;
        dbfread) got=$(/usr/bin/python3 -c 'import sys; from dbfread import DBF
r = list(DBF(sys.argv[1], encoding="latin1"))[int(sys.argv[2]) - 1]
sys.stdout.buffer.write((r["NOTE"] or "").encode("latin1"))' "$t" "$i" | od -An -tx1 | tr -d ' \n') ;;
      esac
      # get prints a line end after the text
      if [ "$got"0a != "$want" ]; then echo "FAIL: $reader reads record $i of $t differently"; exit 1; fi
    done
  done
}

for layout in "3" "4 --block-size 512" "4 --block-size 1024"; do
  t="$work/notes${layout// /_}.dbf"
  "$tool" create "$t" ID:N:4 TITLE:C:20 NOTE:M --memo-layout $layout
  "$tool" append "$t" ID=1 TITLE=short "NOTE=Hello, memo." >/dev/null
  "$tool" append "$t" ID=2 TITLE=long "NOTE=$long" >/dev/null
  "$tool" append "$t" ID=3 TITLE=none >/dev/null
  "$tool" append "$t" ID=4 TITLE=kilobyte "NOTE=$(head -c 1024 /dev/zero | tr '\0' k)" >/dev/null
  "$tool" set "$t" 1 "NOTE=$long$long"
  "$tool" set "$t" 2 "NOTE=now short"
  "$tool" set "$t" 4 "NOTE=$(head -c 1000 /dev/zero | tr '\0' K)"
  readers=perl
  [ "$layout" = 3 ] && readers="perl dbfread"
  check "$t" "${layout%% *}" $readers
done
echo "memo tables read back alike"
