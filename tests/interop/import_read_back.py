"""Rows imported by quillbox import, read back by python3-dbfread.

A CSV file makes a new table (--create, memo file of either layout); a JSON
Lines file appends to it; dbfread must give every value as the rows gave it.

usage: import_read_back.py QUILLBOX FOLDER
"""
import csv
import datetime
import json
import os
import subprocess
import sys

import dbfread

FIELDS = ["ID:N:6", "NAME:C:24", "AMOUNT:N:12:2", "BORN:D", "OK:L", "NOTE:M"]
NAMES = ["Anna Berg", "Jürgen Müller", 'O\'Brien, "Pat"', "Zoë Ærø", "", "line\nbreak"]


def row(i):
    return {
        "ID": i,
        "NAME": NAMES[i % len(NAMES)].replace("\n", " "),
        "AMOUNT": None if i % 9 == 0 else round((i * 7919) % 1000000 / 100 - 500, 2),
        "BORN": None if i % 10 == 0 else datetime.date(1900 + i % 120, 1 + i % 12, 1 + i % 28),
        "OK": None if i % 4 == 0 else i % 2 == 0,
        "NOTE": "" if i % 3 == 0 else f"note {i}\r\n" + NAMES[i % len(NAMES)] * (i % 40),
    }


def csv_text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "T" if value else "F"
    if isinstance(value, datetime.date):
        return value.isoformat() if value.day % 2 else value.strftime("%Y%m%d")
    if isinstance(value, float):
        return f"{value:.2f}"
    return str(value)


def json_value(value):
    if isinstance(value, datetime.date):
        return value.isoformat()
    return value


def main(tool, folder):
    failures = []
    for layout in ("3", "4"):
        table = os.path.join(folder, f"imported{layout}.dbf")
        first = [row(i) for i in range(1, 151)]
        second = [row(i) for i in range(151, 301)]
        csv_path = os.path.join(folder, "rows.csv")
        with open(csv_path, "w", newline="", encoding="utf-8") as f:
            writer = csv.writer(f)
            writer.writerow(["id", "Name", "AMOUNT", "BORN", "OK", "NOTE"])
            for r in first:
                writer.writerow([csv_text(r[k]) for k in ("ID", "NAME", "AMOUNT", "BORN", "OK", "NOTE")])
        jsonl_path = os.path.join(folder, "rows.jsonl")
        with open(jsonl_path, "w", encoding="utf-8") as f:
            for r in second:
                f.write(json.dumps({k: json_value(v) for k, v in r.items() if v is not None}) + "\n")
        for args in (["import", table, csv_path, "--create", *FIELDS, "--memo-layout", layout],
                     ["import", table, jsonl_path]):
            done = subprocess.run([tool, *args], capture_output=True, text=True)
            if done.returncode != 0:
                failures.append(f"{' '.join(args)}: {done.stderr}")
        records = list(dbfread.DBF(table, encoding="cp1252", char_decode_errors="strict"))
        if len(records) != 300:
            failures.append(f"{table}: {len(records)} records, not 300")
        for want, got in zip(first + second, records):
            for name, value in want.items():
                theirs = got[name]
                if name == "NOTE":
                    theirs = theirs or ""  # no memo: None
                    if layout == "4":
                        # dbfread takes a dBASE IV memo's length word for the
                        # text's length alone and reads 8 bytes more.
                        theirs = theirs[:-8] if theirs else theirs
                if theirs != value:
                    failures.append(f"{table} ID {want['ID']} {name}: {theirs!r}, not {value!r}")
    for failure in failures[:20]:
        print("FAIL:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
