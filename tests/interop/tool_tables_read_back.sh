#!/bin/bash
# Tables that quillbox creates and changes read back, record by record and
# field by field, in python3-dbfread and Perl's XBase.
set -euo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures="$here/../data"
source "$here/readers.bash"
need_perl_xbase
need_dbfread
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A new table, filled through append, then changed through set.
t="$work/people.dbf"
"$tool" create "$t" ID:N:5 NAME:C:20 SALARY:N:10:2 BORN:D ACTIVE:L RATE:F:6:3
names=("Anna Berg" "Jürgen Müller" "Zoë" "O'Brien, \"Pat\"" "" "Ærø Ålborg")
for i in $(seq 1 60); do
  name=${names[$((i % ${#names[@]}))]}
  salary=$(( (i * 7919) % 1000000 )).$(( i % 100 ))
  [ $((i % 7)) -eq 0 ] && salary=-$salary
  born=$((19000101 + (i % 99) * 10000 + (i % 12) * 100 + (i % 28)))
  [ $((i % 10)) -eq 0 ] && born=0
  active=$([ $((i % 3)) -eq 0 ] && echo Y || echo n)
  "$tool" append "$t" ID=$i "NAME=$name" SALARY=$salary BORN=$born ACTIVE=$active RATE=$((i % 9)).125 >/dev/null
done
"$tool" set "$t" 5 "NAME=Changed Name" SALARY=12.5 BORN=20000229 ACTIVE=T
"$tool" set "$t" 60 ID=99999 NAME=ABCDEFGHIJKLMNOPQRSTUVWXYZ BORN=22001231 ACTIVE=0

# A table another tool wrote, changed by us (it keeps its deleted record).
cp "$fixtures/people3.dbf" "$work/people3.dbf"
chmod u+w "$work/people3.dbf"
"$tool" set "$work/people3.dbf" 9 "NAME=Jörg Ölund" CITY=Köln SALARY=-0.5
"$tool" set "$work/people3.dbf" 5 BORN=19991231
"$tool" append "$work/people3.dbf" ID=13 NAME=Appended BORN=20240101 ACTIVE=t >/dev/null

/usr/bin/python3 "$here/reader_check.py" "$tool" "$t" "$work/people3.dbf"
