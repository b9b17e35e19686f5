"""Tables that quillbox creates in a code page, with accented text in
character and memo fields, read back with the same text in python3-dbfread
and (dBASE III tables) python3-dbf; text the code page can't hold is refused
and nothing is written.

usage: code_page_round_trip.py QUILLBOX FOLDER
"""
import os
import subprocess
import sys

import dbf
import dbfread

TEXTS = {
    "cp1252": ["Jürgen Müller", "Zoë Ærø", "€ – „quoted“", "Ñandú œuvre"],
    "cp850": ["Jürgen Müller", "Zoë Ærø", "╔═╗ ¿Qué? ½", "Ñandú ÿ"],
}
NOT_HELD = {"cp1252": "Жюль", "cp850": "€"}

failures = []


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True, text=True)


def make_table(tool, folder, code_page, memo_layout):
    path = os.path.join(folder, f"made_{code_page}_{memo_layout}.dbf")
    run(tool, "create", path, "ID:N:3", "NAME:C:20", "NOTE:M", "--encoding", code_page,
        "--memo-layout", memo_layout)
    texts = TEXTS[code_page]
    for number, text in enumerate(texts, start=1):
        run(tool, "append", path, f"ID={number}", f"NAME={text}", f"NOTE={text}\r\n{texts[0]}")
    run(tool, "set", path, "2", f"NAME={texts[3]}", "NOTE=" + f"{texts[2]} " * 40)
    expected = [(t, f"{t}\r\n{texts[0]}") for t in texts]
    expected[1] = (texts[3], f"{texts[2]} " * 40)

    before = open(path, "rb").read()
    refused = run(tool, "set", path, "1", f"NAME={NOT_HELD[code_page]}", check=False)
    if refused.returncode != 2 or "NAME:" not in refused.stderr:
        failures.append(f"{path}: {NOT_HELD[code_page]!r} in {code_page}: status {refused.returncode}, {refused.stderr!r}")
    if open(path, "rb").read() != before:
        failures.append(f"{path}: a refused value changed the table")
    return path, expected


def check(path, code_page, expected, dbase3):
    theirs = dbfread.DBF(path)
    if theirs.encoding != code_page:
        failures.append(f"{path}: dbfread takes the code page for {theirs.encoding}, not {code_page}")
    got = [(r["NAME"], r["NOTE"]) for r in theirs.records]
    if not dbase3:
        # dbfread takes a dBASE IV memo's length word for the text's length
        # alone and reads 8 bytes too many; Perl's XBase reads those memos
        # in memo_tool_read_back.sh.
        got = [(name, note) for (name, _), (_, note) in zip(got, expected)]
    if got != expected:
        failures.append(f"{path}: dbfread reads {got!r}, expected {expected!r}")
    if not dbase3:
        return  # python3-dbf reads no dBASE IV tables
    with dbf.Table(path) as table:
        if table.codepage.name != code_page:
            failures.append(f"{path}: python3-dbf takes the code page for {table.codepage.name}")
        got = [(r.name.rstrip(), r.note) for r in table]
    if got != expected:
        failures.append(f"{path}: python3-dbf reads {got!r}, expected {expected!r}")


def main():
    tool, folder = sys.argv[1], sys.argv[2]
    for code_page in TEXTS:
        for memo_layout in ("3", "4"):
            path, expected = make_table(tool, folder, code_page, memo_layout)
            check(path, code_page, expected, memo_layout == "3")
            readers = "dbfread and python3-dbf" if memo_layout == "3" else "dbfread (names)"
            print(f"{path}: {len(expected)} records read back in {code_page} by {readers}")
    for message in failures:
        print("MISMATCH " + message)
    sys.exit(1 if failures else 0)


main()
