#!/usr/bin/env python3
"""Builds resources/my_city.db, the app's city database, from npm's
china-division package (China's administrative divisions with their
GB/T 2260 codes).

    python3 scripts/make-city-db.py [--package DIR] [--out FILE]

Without --package the pinned version is installed with npm into a temporary
folder first. The table the area screen reads is `address`: one row per
area, provinces and their children alike, with the parent's key in
`belongkey` ("0" for the first level), the row's own key in the third column
and its name in the fifth. Provinces list their prefecture-level cities,
cities their districts and counties; a municipality's children are its
"市辖区" / "县" groups, whose children are the districts.

Hong Kong, Macau and Taiwan come from the package's name-only file; their
first-level keys are their GB/T 2260 codes (81, 82, 71) and the keys below
them are numbered in the file's order.
"""
import argparse
import json
import os
import sqlite3
import subprocess
import sys
import tempfile

PACKAGE = "china-division"
VERSION = "2.7.0"
SPECIAL = {"香港特别行政区": "81", "澳门特别行政区": "82", "台湾省": "71"}


def install(folder):
    subprocess.run(["npm", "install", "--no-audit", "--no-fund", "--prefix", folder, f"{PACKAGE}@{VERSION}"],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "node_modules", PACKAGE)


def rows_from(package):
    dist = os.path.join(package, "dist")
    load = lambda name: json.load(open(os.path.join(dist, name), encoding="utf-8"))
    rows = []
    for p in load("provinces.json"):
        rows.append(("0", p["code"], 1, p["name"]))
    for c in load("cities.json"):
        rows.append((c["provinceCode"], c["code"], 2, c["name"]))
    for a in load("areas.json"):
        rows.append((a["cityCode"], a["code"], 3, a["name"]))
    for name, children in load("HK-MO-TW.json").items():
        code = SPECIAL[name]
        rows.append(("0", code, 1, name))
        for i, (child, grandchildren) in enumerate(children.items(), 1):
            child_code = f"{code}{i:02d}"
            rows.append((code, child_code, 2, child))
            for j, leaf in enumerate(grandchildren, 1):
                rows.append((child_code, f"{child_code}{j:02d}", 3, leaf))
    keys = [r[1] for r in rows]
    if len(set(keys)) != len(keys):
        sys.exit("two areas share a key")
    known = set(keys) | {"0"}
    orphans = [r for r in rows if r[0] not in known]
    if orphans:
        sys.exit(f"areas whose parent is missing: {orphans[:3]}")
    # Provinces first, each level in code order: the order the wheels show.
    rows.sort(key=lambda r: (r[2], r[1]))
    return rows


def write(rows, out, version):
    tmp = out + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    db.executescript("""
        CREATE TABLE address (
            id INTEGER PRIMARY KEY,
            belongkey TEXT NOT NULL,
            key TEXT NOT NULL UNIQUE,
            level INTEGER NOT NULL,
            name TEXT NOT NULL
        );
        CREATE INDEX address_belongkey ON address(belongkey);
        CREATE TABLE source (package TEXT NOT NULL, version TEXT NOT NULL, codes TEXT NOT NULL);
    """)
    db.executemany("INSERT INTO address(belongkey, key, level, name) VALUES (?, ?, ?, ?)", rows)
    db.execute("INSERT INTO source VALUES (?, ?, ?)", (PACKAGE, version, "GB/T 2260"))
    db.commit()
    db.execute("VACUUM")
    db.close()
    os.replace(tmp, out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--package", help="an unpacked china-division package (default: install it with npm)")
    ap.add_argument("--out", default=os.path.join(here, "..", "resources", "my_city.db"))
    args = ap.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        package = args.package or install(folder)
        version = json.load(open(os.path.join(package, "package.json"), encoding="utf-8"))["version"]
        rows = rows_from(package)
        write(rows, os.path.abspath(args.out), version)
    print(f"{args.out}: {len(rows)} areas from {PACKAGE} {version}")


if __name__ == "__main__":
    main()
