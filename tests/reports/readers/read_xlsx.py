#!/usr/bin/python3
"""Reads a workbook back with openpyxl and prints what it holds as JSON: per sheet the
frozen cell, column widths and every cell with its value, type, number format, weight,
fill and wrapping."""
import datetime
import json
import sys

import openpyxl


def cell_json(c):
    v = c.value
    if isinstance(v, (datetime.datetime, datetime.date)):
        kind, value = "d", v.date().isoformat() if isinstance(v, datetime.datetime) else v.isoformat()
    elif isinstance(v, bool):
        kind, value = "b", v
    elif isinstance(v, (int, float)):
        kind, value = "n", v
    elif v is None:
        kind, value = "e", None
    else:
        kind, value = "s", str(v)
    fill = None
    if c.fill is not None and c.fill.fill_type == "solid":
        fill = c.fill.fgColor.rgb
    return {
        "t": kind,
        "v": value,
        "fmt": c.number_format,
        "bold": bool(c.font and c.font.b),
        "fill": fill,
        "wrap": bool(c.alignment and c.alignment.wrap_text),
    }


def main():
    wb = openpyxl.load_workbook(sys.argv[1])
    out = {"sheets": wb.sheetnames}
    for ws in wb.worksheets:
        rows = [[cell_json(c) for c in row] for row in ws.iter_rows()]
        widths = {k: d.width for k, d in ws.column_dimensions.items() if d.width}
        out[ws.title] = {"freeze": ws.freeze_panes, "rows": rows, "widths": widths}
    json.dump(out, sys.stdout)


main()
