#!/usr/bin/env python3
"""Builds the teacher's guide: makes its pictures and turns it into one HTML file,
with the worksheets at its end, and writes the worksheets as one PDF.

  anleitung_html.py --lessons DIR --scripts DIR --pictures DIR
                    --markdown docs/anleitung.md --html OUT.html
                    --descriptions lessons --pdf SHEETS.pdf -- HEADLESS...

Every picture script (SCRIPTS/*.txt) runs on the scripted machine, HEADLESS
(kavent-headless, or node and kavent-headless.js), in PICTURES with --dir
LESSONS, so the pictures are the program's own. The guide's images
(anleitung/NAME.png) are then read from PICTURES and put into the HTML file
itself, so that the page, the package and a USB stick carry one file.
The sheets (arbeitsblaetter.py) take their text from the guide's lessons and
their diagrams from PICTURES; DESCRIPTIONS (lessons/*.txt) gives each
diagram's chain length.
"""
import argparse
import base64
import html
import os
import pathlib
import re
import subprocess
import sys

import markdown

import arbeitsblaetter


def make_pictures(headless, lessons, scripts, pictures):
    pictures.mkdir(parents=True, exist_ok=True)
    for script in sorted(scripts.glob("*.txt")):
        result = subprocess.run(
            headless + ["--dir", str(lessons.resolve()), str(script.resolve())],
            cwd=pictures, capture_output=True, text=True)
        if result.returncode != 0:
            sys.exit(f"{script}: kavent-headless ended with {result.returncode}\n"
                     f"{result.stdout}{result.stderr}")


def to_html(text, pictures, sheets=""):
    body = markdown.markdown(text, extensions=["tables", "toc", "sane_lists"],
                             output_format="html5")

    def inline(match):
        name = pathlib.PurePosixPath(match.group(1)).name
        path = pictures / name
        if not path.exists():
            sys.exit(f"the guide shows {match.group(1)}, which no picture script makes")
        data = base64.b64encode(path.read_bytes()).decode("ascii")
        return f'src="data:image/png;base64,{data}"'

    body = re.sub(r'src="(anleitung/[^"]+\.png)"', inline, body)
    # A picture alone in its paragraph gets its text as a caption.
    body = re.sub(r'<p><img alt="([^"]*)" (src="[^"]*") ?/?></p>',
                  r'<figure><img alt="\1" \2><figcaption>\1</figcaption></figure>', body)
    # The bar: what a teacher looks for first; not printed.
    bar = ('<nav class="kein-druck"><a href="#die-lektionen">Die Lektionen</a> · '
           '<a href="#arbeitsblaetter">Arbeitsblätter</a> · '
           '<a href="arbeitsblaetter.pdf">Arbeitsblätter als PDF</a></nav>\n')
    title = re.search(r"^# (.+)$", text, re.MULTILINE)
    return ("<!DOCTYPE html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{html.escape(title.group(1) if title else 'Anleitung')}</title>\n"
            "<style>\n"
            "body { font-family: sans-serif; max-width: 50em; margin: 2em auto; "
            "padding: 0 1em; line-height: 1.45; }\n"
            "img { max-width: 100%; border: 1px solid #888; }\n"
            "figure { margin: 1em 0; } figcaption { font-size: 90%; color: #333; }\n"
            "table { border-collapse: collapse; }\n"
            "td, th { border: 1px solid #aaa; padding: 0.2em 0.5em; vertical-align: top; }\n"
            "code { background: #eee; }\n"
            "nav { position: sticky; top: 0; background: #fff; border-bottom: 1px solid #aaa; "
            "padding: 0.3em 0; }\n"
            + arbeitsblaetter.SHEETS_CSS +
            "</style>\n</head>\n<body>\n" + bar + body + "\n" + sheets + "\n</body>\n</html>\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lessons", type=pathlib.Path, required=True)
    parser.add_argument("--scripts", type=pathlib.Path, required=True)
    parser.add_argument("--pictures", type=pathlib.Path, required=True)
    parser.add_argument("--markdown", type=pathlib.Path, required=True)
    parser.add_argument("--html", type=pathlib.Path, required=True)
    parser.add_argument("--descriptions", type=pathlib.Path, required=True)
    parser.add_argument("--pdf", type=pathlib.Path, required=True)
    parser.add_argument("headless", nargs="+")
    args = parser.parse_args()
    make_pictures(args.headless, args.lessons, args.scripts, args.pictures)
    text = args.markdown.read_text(encoding="utf-8")
    lessons = arbeitsblaetter.parse_lessons(text)
    gridded = arbeitsblaetter.make_gridded(lessons, args.descriptions, args.pictures,
                                          args.pdf.parent / "arbeitsblaetter")
    print_sizes = arbeitsblaetter.write_pdf(lessons, gridded, args.pdf)
    page = to_html(text, args.pictures,
                   arbeitsblaetter.sheets_html(lessons, gridded, print_sizes))
    args.html.parent.mkdir(parents=True, exist_ok=True)
    tmp = args.html.with_suffix(".tmp")
    tmp.write_text(page, encoding="utf-8")
    os.replace(tmp, args.html)


if __name__ == "__main__":
    main()
