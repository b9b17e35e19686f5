"""Writes the python3-dbf sample tables: one table per format python3-dbf
writes (dBASE III 'db3', FoxPro 2 'fp', Visual FoxPro 'vfp'), each in two
code pages, with memos, every field type the format has in python3-dbf,
blank and null values, and two deleted records.

usage: make_python_dbf_tables.py FOLDER
  writes FOLDER/pydbf_<format>_<code page>.dbf and its memo file (.dbt, .fpt)
"""
import datetime
import os
import sys
from decimal import Decimal

import dbf

FIELDS = {
    "db3": "NAME C(20); QTY N(6,0); PRICE N(10,2); RATE F(9,4); BORN D; ACTIVE L; NOTE M",
    "fp": "NAME C(20); QTY N(6,0); PRICE N(10,2); RATE F(9,4); BORN D; ACTIVE L; NOTE M; "
          "BLOB G; PIC P",
    # The nullable fields come first: python3-dbf gives a field the null bit
    # of its position, Visual FoxPro the next free one; here the two agree.
    "vfp": "NICK C(12) null; LEVEL I null; NAME C(20); COUNT I; AMOUNT Y; RATIO B; STAMP T; "
           "QTY N(6,0); PRICE N(10,2); RATE F(9,4); BORN D; ACTIVE L; NOTE M; BLOB G; PIC P",
}

TEXTS = {
    "cp1252": ["Jürgen Müller", "Zoë Ærø", "François Œuvre", "Ñandú", "O'Brien, \"Pat\"", "plain"],
    "cp866": ["Жюль Верн", "Москва", "Ёлка ёж", "Щука", "Пётр, \"Ш\"", "plain"],
}

LONG_NOTE = "A memo longer than one block. " * 30


def records(code_page):
    names = TEXTS[code_page]
    return [
        dict(name=names[0], qty=-5000, price=1234.5, rate=0.125, born=datetime.date(1961, 7, 4),
             active=True, note=names[1] + "\r\nsecond line", blob=b"\x00\x01\xfe\xff",
             nick=names[3][:12], level=7, count=-2147483647, amount=Decimal("-12.3456"),
             ratio=0.1, stamp=datetime.datetime(2024, 2, 29, 13, 45, 7, 250000)),
        dict(name=names[1], qty=0, price=-0.5, rate=-3.75, born=datetime.date(2000, 2, 29),
             active=False, note=LONG_NOTE, nick=dbf.Null, level=dbf.Null, count=2147483646,
             amount=Decimal("922337203685.4775"), ratio=-1.5e300,
             stamp=datetime.datetime(1999, 12, 31, 23, 59, 59)),
        dict(name=names[2], note=""),  # the rest blank
        dict(name=names[3], qty=42, price=9999999.99, born=datetime.date(1900, 1, 1), active=None,
             note=names[2], nick="", level=0, count=0, amount=Decimal("0.0001"), ratio=123456.789,
             stamp=datetime.datetime(1970, 1, 1, 0, 0, 0)),
        dict(name=names[4], qty=123456, price=0, rate=1234.5678, active=True, note=names[4],
             nick=names[4][:12], level=-1, count=1, amount=Decimal("1.5"), ratio=0.0),
        dict(name=names[5], qty=-1, price=12.25, born=datetime.date(2038, 1, 19), active=False,
             blob=b"GIF89a", pic=b"\x89PNG\r\n", count=-1, amount=Decimal("-0.0001"), ratio=-2.5),
    ]


def write_table(folder, kind, code_page):
    path = os.path.join(folder, f"pydbf_{kind}_{code_page}.dbf")
    table = dbf.Table(path, FIELDS[kind], dbf_type=kind, codepage=code_page)
    table.open(dbf.READ_WRITE)
    names = set(table.field_names)
    for values in records(code_page):
        table.append({k: v for k, v in values.items() if k in names})
    for number in (1, 4):  # the second and the fifth record
        dbf.delete(table[number])
    table.close()


def main():
    folder = sys.argv[1]
    for kind in FIELDS:
        for code_page in TEXTS:
            write_table(folder, kind, code_page)


main()
