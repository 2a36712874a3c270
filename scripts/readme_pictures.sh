#!/usr/bin/env bash
# Makes the pictures of the README's user section with the built program, without a
# display: a fresh sample warehouse, the sample report "Sales by Region and Department"
# given a bar chart (its options in the spare setup row 71, as the window saves them), run
# from the command line into a web page and a workbook. The chart is taken from the page
# (docs/pictures/sales-chart.svg); the workbook's first rows are read back with openpyxl
# (docs/pictures/sales-xlsx.txt).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
velmora_install_packages
velmora_build
program="$VELMORA_BUILD/bin/velmora"
out="$VELMORA_TOP/docs/pictures"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/cfg"
"$program" --sample "$work/s" >/dev/null
mkdir -p "$work/cfg/Velmora"
printf '[General]\nMetadata%%20Path=%s\nSystemDB=%s\nLocal%%20Query%%20Path=%s\n' \
  "$work/s/VLMETA.MDB" "$work/s/NodalGrp.MDW" "$work/s/Query" >"$work/cfg/Velmora/Velmora.conf"
# Line 72 of the file is row 71 of the definition (line 1 is the file's first line).
sed -i '72s/^\t/Chart Settings:\ttype=bar;breaks=omit;place=right;pie=\t/' "$work/s/Query/rep00001.qry"

(cd "$work/s" && "$program" --run Query/rep00001.qry --out sales.html >/dev/null)
(cd "$work/s" && "$program" --run Query/rep00001.qry --out sales.xlsx >/dev/null)

/usr/bin/python3 - "$work/s/sales.html" "$out/sales-chart.svg" <<'PY'
import sys
page = open(sys.argv[1], encoding="utf-8").read()
start, end = page.index("<svg"), page.index("</svg>") + len("</svg>")
open(sys.argv[2], "w", encoding="utf-8").write('<?xml version="1.0" encoding="UTF-8"?>\n' + page[start:end] + "\n")
PY
/usr/bin/python3 - "$work/s/sales.xlsx" "$out/sales-xlsx.txt" <<'PY'
import sys
import openpyxl
ws = openpyxl.load_workbook(sys.argv[1])["Report"]
lines = []
for row in ws.iter_rows(min_row=1, max_row=9):
    cells = []
    for c in row:
        if c.value is None:
            cells.append("")
        elif isinstance(c.value, (int, float)):
            cells.append(f"{c.value!r} [{c.number_format}]")
        else:
            cells.append(str(c.value).replace("\n", " / "))
    lines.append(" | ".join(cells).rstrip(" |"))
lines.append(f"(frozen at {ws.freeze_panes}; sheets: {', '.join(ws.parent.sheetnames)})")
open(sys.argv[2], "w", encoding="utf-8").write("\n".join(lines) + "\n")
PY
echo "Written: $out/sales-chart.svg $out/sales-xlsx.txt" >&2
