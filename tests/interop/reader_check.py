"""Reads tables with independent dBASE readers (python3-dbfread and Perl's
XBase module) and compares every record, field by field, with what
`quillbox dump --format jsonl` gives.

usage: reader_check.py QUILLBOX TABLE...
"""
import datetime
import json
import subprocess
import sys

import dbfread

PERL_DUMP = r'''
use XBase; use JSON::PP;
my $t = XBase->new($ARGV[0]) or die XBase->errstr;
my $json = JSON::PP->new->ascii->canonical;
print $json->encode([$t->field_names]), "\n";
for my $i (0 .. $t->last_record) { print $json->encode([$t->get_record($i)]), "\n"; }
'''

failures = []


def fail(table, message):
    failures.append(f"{table}: {message}")


def ours(tool, table):
    out = subprocess.run([tool, "dump", table, "--format", "jsonl"], check=True,
                         capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def same_value(kind, decimals, mine, theirs):
    """mine: getfld's text; theirs: the other reader's value (None for blank)."""
    if kind == "C":
        return mine.rstrip(" ") == (theirs or "").rstrip(" ")
    if kind in "NF":
        return abs(float(mine) - float(theirs or 0)) < 10 ** -(decimals + 1)
    if kind == "D":
        if theirs is None:
            return mine.strip() == ""
        if isinstance(theirs, datetime.date):
            theirs = theirs.strftime("%Y%m%d")
        return mine == str(theirs)
    if kind == "L":
        shown = {"T": True, "Y": True, "t": True, "y": True, "F": False, "N": False, "f": False, "n": False}
        return shown.get(mine) == (None if theirs is None else bool(theirs))
    return True


def check_header(table, records):
    with open(table, "rb") as f:
        data = f.read()
    count = int.from_bytes(data[4:8], "little")
    header_length = int.from_bytes(data[8:10], "little")
    record_length = int.from_bytes(data[10:12], "little")
    if count != len(records):
        fail(table, f"header counts {count} records, dump gives {len(records)}")
    end = header_length + count * record_length
    if len(data) != end + 1 or data[end] != 0x1A:
        fail(table, f"file of {len(data)} bytes does not end with 1A at {end}")


def check_table(tool, table):
    records = ours(tool, table)
    check_header(table, records)
    dbf = dbfread.DBF(table, encoding="latin-1", ignore_missing_memofile=True)
    kinds = {f.name: (f.type, f.decimal_count) for f in dbf.fields}

    # dbfread keeps live and deleted records apart, each in file order.
    for deleted, theirs in ((False, list(dbf.records)), (True, list(dbf.deleted))):
        mine = [r for r in records if r["deleted"] == deleted]
        if len(mine) != len(theirs):
            fail(table, f"dbfread finds {len(theirs)} records with deleted={deleted}, dump {len(mine)}")
            continue
        for m, t in zip(mine, theirs):
            for name, value in m["fields"].items():
                kind, decimals = kinds[name]
                if kind != "M" and not same_value(kind, decimals, value, t[name]):
                    fail(table, f"dbfread: record {m['recno']} {name}: {t[name]!r} vs {value!r}")

    perl = subprocess.run(["perl", "-e", PERL_DUMP, table], check=True, capture_output=True, text=True)
    lines = [json.loads(line) for line in perl.stdout.splitlines()]
    names, rows = lines[0], lines[1:]
    if len(rows) != len(records):
        fail(table, f"XBase finds {len(rows)} records, dump {len(records)}")
    for m, row in zip(records, rows):
        if bool(row[0]) != m["deleted"]:
            fail(table, f"XBase: record {m['recno']} deletion flag differs")
        for name, value in zip(names, row[1:]):
            kind, decimals = kinds[name]
            if kind != "M" and not same_value(kind, decimals, m["fields"][name], value):
                fail(table, f"XBase: record {m['recno']} {name}: {value!r} vs {m['fields'][name]!r}")
    return len(records)


def main():
    tool, tables = sys.argv[1], sys.argv[2:]
    for table in tables:
        count = check_table(tool, table)
        print(f"{table}: {count} records compared with dbfread and XBase")
    for message in failures:
        print("MISMATCH " + message)
    sys.exit(1 if failures else 0)


main()
