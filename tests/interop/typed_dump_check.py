"""Compares `quillbox dump --typed --format jsonl` with what python3-dbfread
reads, value for value, record for record (live and deleted), and checks
--deleted skip and only. dbfread knows no Visual FoxPro null flags: where
python3-dbf reads a field as null, that is the value expected.

usage: typed_dump_check.py QUILLBOX TABLE...
"""
import base64
import datetime
import json
import subprocess
import sys
from decimal import Decimal

import dbf
import dbfread

failures = []


def fail(table, message):
    failures.append(f"{table}: {message}")


def dump(tool, table, *options):
    out = subprocess.run([tool, "dump", table, "--typed", "--format", "jsonl", *options], check=True,
                         capture_output=True, text=True).stdout
    return [json.loads(line, parse_float=Decimal) for line in out.splitlines()]


def nulls(table):
    """(record index, field name) of every value python3-dbf reads as null."""
    found = set()
    with dbf.Table(table) as t:
        for index, record in enumerate(t):
            for name in t.field_names:
                if record[name] is dbf.Null:
                    found.add((index, name.upper()))
    return found


def same(mine, theirs):
    if theirs is None:
        return mine is None
    if isinstance(theirs, bool):
        return mine is theirs
    if isinstance(theirs, bytes):
        return isinstance(mine, str) and base64.b64decode(mine) == theirs
    if isinstance(theirs, datetime.datetime):
        return isinstance(mine, str) and datetime.datetime.fromisoformat(mine) == theirs
    if isinstance(theirs, datetime.date):
        return isinstance(mine, str) and datetime.date.fromisoformat(mine) == theirs
    if isinstance(theirs, int):
        return isinstance(mine, int) and not isinstance(mine, bool) and mine == theirs
    if isinstance(theirs, float):
        return isinstance(mine, (int, Decimal)) and float(mine) == theirs
    if isinstance(theirs, Decimal):
        return isinstance(mine, (int, Decimal)) and Decimal(mine) == theirs
    return mine == theirs


def check_table(tool, table):
    records = dump(tool, table)
    theirs = dbfread.DBF(table)
    null_values = nulls(table) if theirs.header.dbversion in (0x30, 0x31, 0x32) else set()
    names = [name for name in theirs.field_names if name != "_NULLFLAGS"]
    compared = 0
    for deleted, expected in ((False, list(theirs.records)), (True, list(theirs.deleted))):
        mine = [r for r in records if r["deleted"] == deleted]
        if len(mine) != len(expected):
            fail(table, f"dbfread finds {len(expected)} records with deleted={deleted}, dump {len(mine)}")
            continue
        for m, t in zip(mine, expected):
            if list(m["fields"]) != names:
                fail(table, f"record {m['recno']}: fields {list(m['fields'])}, dbfread {names}")
                continue
            for name in names:
                want = None if (m["recno"] - 1, name) in null_values else t[name]
                if not same(m["fields"][name], want):
                    fail(table, f"record {m['recno']} {name}: dump {m['fields'][name]!r}, dbfread {want!r}")
                compared += 1
    for option, deleted in (("skip", False), ("only", True)):
        chosen = dump(tool, table, "--deleted", option)
        if chosen != [r for r in records if r["deleted"] == deleted]:
            fail(table, f"--deleted {option} gives other records")
    if not null_values and theirs.header.dbversion in (0x30, 0x31, 0x32):
        fail(table, "a Visual FoxPro table without nulls tests none")
    return len(records), compared


def main():
    tool, tables = sys.argv[1], sys.argv[2:]
    for table in tables:
        count, compared = check_table(tool, table)
        print(f"{table}: {count} records, {compared} values compared with dbfread")
    for message in failures:
        print("MISMATCH " + message)
    sys.exit(1 if failures else 0)


main()
