#!/usr/bin/python3
"""Reads a web page back with html.parser and prints as JSON: the title, the first h1, the
group line, the report table (heading texts with line breaks, rows with their class and
cells with text, class and style), whether an inline SVG is there with its series texts,
and every reference the page makes to anything outside itself."""
import json
import sys
from html.parser import HTMLParser


class Page(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.out = {"title": "", "h1": "", "groups": "", "headings": [], "rows": [],
                    "svg": False, "svgTexts": [], "external": [], "definition": []}
        self.stack = []
        self.text = None
        self.row = None
        self.cell = None
        self.in_report = False
        self.in_definition = False
        self.in_svg = 0
        self.def_row = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for key in ("src", "href", "xlink:href"):
            if key in a and not a[key].startswith("#") and not a[key].startswith("data:"):
                self.out["external"].append(a[key])
        if tag in ("link", "script", "img", "iframe", "object", "embed"):
            self.out["external"].append(tag)
        if tag == "svg":
            self.in_svg += 1
            self.out["svg"] = True
        if tag == "table":
            self.in_report = a.get("class") == "report"
            self.in_definition = a.get("class") == "definition"
        if tag in ("title", "h1") or (tag == "p" and a.get("class") == "groups"):
            self.text = (tag if tag != "p" else "groups", [])
        if self.in_report:
            if tag == "tr":
                self.row = {"class": a.get("class", ""), "cells": []}
            elif tag in ("td", "th"):
                self.cell = {"tag": tag, "text": [], "class": a.get("class", ""),
                             "style": a.get("style", "")}
            elif tag == "br" and self.cell is not None:
                self.cell["text"].append("\n")
        if self.in_definition:
            if tag == "tr":
                self.def_row = []
            elif tag == "td" and self.def_row is not None:
                self.def_row.append("")

    def handle_endtag(self, tag):
        if tag == "svg":
            self.in_svg -= 1
        if self.text is not None and tag in ("title", "h1", "p"):
            self.out[self.text[0]] = "".join(self.text[1])
            self.text = None
        if tag == "table":
            self.in_report = self.in_definition = False
        if self.in_report:
            if tag in ("td", "th") and self.cell is not None:
                self.cell["text"] = "".join(self.cell["text"])
                self.row["cells"].append(self.cell)
                self.cell = None
            elif tag == "tr" and self.row is not None:
                if self.row["cells"] and self.row["cells"][0]["tag"] == "th":
                    self.out["headings"] = [c["text"] for c in self.row["cells"]]
                else:
                    self.out["rows"].append(self.row)
                self.row = None
        if self.in_definition and tag == "tr" and self.def_row is not None:
            self.out["definition"].append(self.def_row)
            self.def_row = None

    def handle_data(self, data):
        if self.text is not None:
            self.text[1].append(data)
        if self.cell is not None:
            self.cell["text"].append(data)
        if self.in_svg and data.strip():
            self.out["svgTexts"].append(data.strip())
        if self.def_row:
            self.def_row[-1] += data

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)
        if tag == "svg":
            self.in_svg -= 1


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    p = Page()
    p.feed(text)
    p.close()
    p.out["styleUrls"] = text.count("url(") + text.count("@import")
    json.dump(p.out, sys.stdout)


main()
