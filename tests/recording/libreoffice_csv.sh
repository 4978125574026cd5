#!/usr/bin/env bash
# The recording's two tables opened by LibreOffice Calc, headless, with
# German settings and the import's own defaults (cells split at commas,
# semicolons and tabs, text in double quotes): every number of the German
# table must come in as a number, the settings' words as text, each in its
# column; the plain table's seconds, with their decimal dot, come in as text
# there, which is why the German one exists. Then both read by pandas, as
# one table each, with the same numbers (when pandas is installed).
#
#   libreoffice_csv.sh KAVENT-HEADLESS SOFFICE WORK-DIR
set -euo pipefail
headless="$(realpath "$1")"
soffice="$2"
work="$3"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

# A pulse from the left (Startwerte, its second item), six images.
{
  printf 'wait 500\nkey Esc\nwait 100\nmove 300 300\nwait 100\n'
  printf 'key Esc\nwait 50\nkey Right\nwait 30\nkey Right\nwait 30\nkey Right\nwait 30\n'
  printf 'key Enter\nwait 100\nkey Down\nwait 30\nkey Enter\nwait 100\nmove 300 300\nwait 50\n'
  printf 'record start\n'
  for _ in 1 2 3 4 5 6; do printf 'key +\nwait 60\n'; done
  printf 'record csv plain.csv\nrecord csv german.csv de\n'
} >tables.txt
"$headless" tables.txt

LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 "$soffice" --headless \
  "-env:UserInstallation=file://$PWD/profile" --infilter=CSV:44/59/9,34,76,1 \
  --convert-to fods --outdir out plain.csv german.csv >soffice.log 2>&1 || {
  cat soffice.log
  exit 1
}

python3 - <<'EOF'
import re
import sys

def cells(path):
    """The rows after the header, each a list of the cells' value types."""
    text = open(path, encoding="utf-8").read()
    rows = re.findall(r"<table:table-row[^>]*>(.*?)</table:table-row>", text, re.S)
    out = []
    for row in rows[1:]:
        types = []
        for attrs in re.findall(r"<table:table-cell([^>]*)>", row):
            repeat = re.search(r'table:number-columns-repeated="(\d+)"', attrs)
            kind = re.search(r'office:value-type="(\w+)"', attrs)
            types += [kind.group(1) if kind else None] * (int(repeat.group(1)) if repeat else 1)
        while types and types[-1] is None:
            types.pop()
        out.append(types)
    return out

german = cells("out/german.fods")
plain = cells("out/plain.fods")
header = open("plain.csv", encoding="utf-8").readline().rstrip("\n").split(",")
words = {"Modus", "Rand_links", "Rand_rechts"}
may_be_empty = {"n+1", "Material_2_ab_Glied", "Periode_links_Schritte", "Periode_rechts_Schritte"}
failed = False
if len(german) != 6:
    print(f"german.csv: {len(german)} rows instead of 6")
    failed = True
for n, row in enumerate(german, 2):
    row = row + [None] * (len(header) - len(row))
    for name, kind in zip(header, row):
        wanted = "string" if name in words else "float"
        if kind != wanted and not (kind is None and name in may_be_empty):
            print(f"german.csv row {n}: {name} came in as {kind}, not {wanted}")
            failed = True
if not plain or any(row[1] != "string" for row in plain):
    print("plain.csv: the seconds came in as numbers under German settings:", plain[:1])
    failed = True
print("german.csv:", len(german), "rows, every number a number;",
      "plain.csv: the seconds are text under German settings")
sys.exit(1 if failed else 0)
EOF

python3 - <<'EOF'
import sys
try:
    import pandas
except ImportError:
    print("pandas is not installed: its reading is not checked")
    sys.exit(0)
plain = pandas.read_csv("plain.csv")
german = pandas.read_csv("german.csv", sep=";", decimal=",")
failed = False
if plain.shape != german.shape or plain.shape[0] != 6:
    print("pandas reads the tables as", plain.shape, "and", german.shape)
    failed = True
if not plain.equals(german):
    print("pandas reads other values from the German table")
    failed = True
for name in ["Zeit_s", "Schritt", "0", "E_ges_px2", "Kopplung_1"]:
    if plain[name].dtype.kind not in "if":
        print(f"pandas reads {name} as {plain[name].dtype}")
        failed = True
total = plain["E_kin_px2"] + plain["E_pot_px2"]
if (total - plain["E_ges_px2"]).abs().max() > 2e-6:
    print("the energy's parts do not add up")
    failed = True
print("pandas:", plain.shape[0], "rows of", plain.shape[1], "columns, the same from both tables")
sys.exit(1 if failed else 0)
EOF
