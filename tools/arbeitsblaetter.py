#!/usr/bin/env python3
"""The worksheets: one A4 sheet per lesson for the class and one with the answers.

anleitung_html.py puts them into the guide and writes them as one PDF. The
text comes from the lessons of the teacher's guide (aim, loading and doing,
the questions, the expected answers), the diagrams are the guide's own x–t
diagrams as kavent-headless made them, with a grid laid through their axis
marks for measuring.
The class's sheets come first, one page per lesson in the guide's order,
then the answer sheets in the same order. The guide's HTML prints the same
sheets (sheets_html); the PDF is the one to hand out.

The PDF is the same bytes on every build: ReportLab's invariant mode fixes
its date and identifier, the fonts are Debian's DejaVu.
"""
import base64
import dataclasses
import html
import io
import os
import pathlib
import re
import sys

import markdown

FONT_DIR = pathlib.Path("/usr/share/fonts/truetype/dejavu")


@dataclasses.dataclass
class Lesson:
    number: int
    title: str
    files: list        # the .cfg files, as the heading names them
    aim: str           # markdown
    doing: list        # markdown paragraphs: loading and what to do
    questions: list    # markdown, one per question
    answers: list
    diagrams: list     # the x–t diagrams' file names in the guide


def _paragraphs(lines):
    """Blocks of a section: paragraphs, list items and indented code."""
    blocks, current = [], []
    for line in lines + [""]:
        if not line.strip() or re.match(r"\d+\. ", line):
            if current:
                blocks.append("\n".join(current))
            current = [line] if line.strip() else []
        else:
            current.append(line)
    return blocks


def _items(blocks):
    return [re.sub(r"^\d+\. ", "", b) for b in blocks if re.match(r"\d+\. ", b)]


def _what_to_do(fields):
    """Loading and doing for the class: the loading's first paragraph and its
    code, then the doing. Further paragraphs of the loading explain the
    lesson to the teacher and may answer a question (Daempfng's formula)."""
    load = fields["Laden"]
    return load[:1] + [b for b in load[1:] if b.startswith("    ")] + fields["Durchführung"]


def parse_lessons(text):
    """The lessons of the guide's "Die Lektionen", in its order."""
    part = re.search(r"^## Die Lektionen\n(.*?)(?=^## )", text, re.MULTILINE | re.DOTALL)
    if not part:
        sys.exit("the guide has no part \"## Die Lektionen\"")
    lessons = []
    for section in re.split(r"^(?=### )", part.group(1), flags=re.MULTILINE)[1:]:
        lines = section.rstrip("\n").split("\n")
        heading = re.match(r"### (\d+)\. (.+?) – (.+)$", lines[0])
        if not heading:
            sys.exit(f"a lesson's heading the sheets cannot read: {lines[0]}")
        blocks = _paragraphs(lines[1:])
        fields = {}
        key = None
        for block in blocks:
            label = re.match(r"\*\*([^*]+):\*\*\s*(.*)", block, re.DOTALL)
            if label:
                key = label.group(1)
                fields[key] = [label.group(2)] if label.group(2) else []
            elif block.startswith("*Hinweis:*"):
                key = None
            elif key and not block.startswith("!["):
                fields[key].append(block)
        diagrams = re.findall(r"\]\(anleitung/([A-Za-z0-9_-]+-xt\.png)\)", section)
        name = f"{heading.group(1)}. {heading.group(2)}"
        for needed in ("Ziel", "Laden", "Durchführung", "Fragen", "Erwartete Antworten"):
            if needed not in fields:
                sys.exit(f"{name}: the guide gives no **{needed}:**")
        if not diagrams:
            sys.exit(f"{name}: the guide shows no x–t diagram (anleitung/…-xt.png)")
        questions = _items(fields["Fragen"])
        answers = _items(fields["Erwartete Antworten"])
        if not questions or len(questions) != len(answers):
            sys.exit(f"{name}: {len(questions)} questions but {len(answers)} answers")
        lessons.append(Lesson(
            number=int(heading.group(1)), title=heading.group(2),
            files=re.findall(r"`([^`]+\.cfg)`", heading.group(3)),
            aim=" ".join(fields["Ziel"]), doing=_what_to_do(fields),
            questions=questions, answers=answers, diagrams=diagrams))
    return lessons


def chain_length(lessons_dir, cfg):
    text = (lessons_dir / (pathlib.Path(cfg).stem + ".txt")).read_text(encoding="utf-8")
    found = re.search(r"^ChainLength\s+(\d+)", text, re.MULTILINE)
    if not found:
        sys.exit(f"{cfg}: its description names no ChainLength")
    return int(found.group(1))


# --- The grid ------------------------------------------------------------------

PAPER = (255, 255, 255)
INK = (0, 0, 0)
FINE = (200, 200, 200)    # every element, half a time mark
COARSE = (140, 140, 140)  # the labelled marks


def _axes(image):
    """The diagram's axes, found from its marks: the time axis is the long
    one-pixel line at the left with short marks left of it, the place axis the
    long line under the plot with marks under it."""
    w, h = image.size
    px = image.load()
    time_x, top, bottom = None, 0, 0
    for x in range(4, w // 4):
        run = best = start = best_start = 0
        for y in range(h):
            if px[x, y] == INK:
                if run == 0:
                    start = y
                run += 1
                if run > best:
                    best, best_start = run, start
            else:
                run = 0
        if best >= 150 and px[x + 1, best_start + best // 2] == PAPER:
            time_x, top, bottom = x, best_start, best_start + best - 1
            break
    if time_x is None:
        return None
    time_marks = [y for y in range(top, bottom + 1)
                  if all(px[time_x - d, y] == INK for d in (1, 2, 3))]
    place_y = None
    for y in range(bottom + 1, h):
        if sum(1 for x in range(time_x, w) if px[x, y] == INK) > w // 2:
            place_y = y
            break
    if place_y is None:
        return None
    right = max(x for x in range(w) if px[x, place_y] == INK)
    marks, x = [], time_x
    while x <= right:
        if px[x, place_y + 2] != PAPER:
            start = x
            while x <= right and px[x, place_y + 2] != PAPER:
                x += 1
            marks.append((start + x - 1) / 2)
        x += 1
    return time_x, top, bottom, time_marks, place_y, right, marks


def gridded(source, target, elements):
    """SOURCE with a grid on its paper: a fine line at every element's rest
    place and halfway between the time marks, a stronger one through every
    labelled mark. The world lines stay on top, black."""
    from PIL import Image
    image = Image.open(source).convert("RGB")
    found = _axes(image)
    if not found:
        sys.exit(f"{source}: no axes found for the grid")
    time_x, top, bottom, time_marks, place_y, right, marks = found
    # The labelled elements are 1 and every 4th (8th from 32 on); a mark
    # far closer to its neighbour than those is an end cell's, unlabelled.
    step = 4 if elements < 32 else 8
    labelled = [1] + list(range(step, elements + 1, step))
    while len(marks) > 2 and marks[1] - marks[0] < (marks[2] - marks[1]) / 2:
        marks = marks[1:]
    while len(marks) > 2 and marks[-1] - marks[-2] < (marks[-2] - marks[-3]) / 2:
        marks = marks[:-1]
    if len(marks) != len(labelled):
        sys.exit(f"{source}: {len(marks)} place marks, {len(labelled)} expected for "
                 f"{elements} elements")
    spacing = (marks[-1] - marks[0]) / (elements - 1)
    for mark, element in zip(marks, labelled):
        if abs(marks[0] + (element - 1) * spacing - mark) > 1.5:
            sys.exit(f"{source}: the place marks are not evenly spaced")
    if len(time_marks) < 2:
        sys.exit(f"{source}: fewer than two time marks")
    px = image.load()

    def paint(x, y, colour):
        if time_x < x <= right and top <= y <= bottom and px[x, y] == PAPER:
            px[x, y] = colour

    def column(x, colour):
        for y in range(top, bottom + 1):
            paint(x, y, colour)

    def row(y, colour):
        for x in range(time_x + 1, right + 1):
            paint(x, y, colour)

    pitch = time_marks[1] - time_marks[0]
    halves = ([time_marks[0] - pitch // 2] + [(a + b) // 2 for a, b in zip(time_marks, time_marks[1:])]
              + [time_marks[-1] + pitch // 2])
    # A world line is two pixels wide from its column: the grid line goes
    # through its middle, on the left pixel.
    for element in range(1, elements + 1):
        column(round(marks[0] + (element - 1) * spacing - 0.5), FINE)
    for y in halves:
        row(y, FINE)
    for mark in marks:
        column(round(mark - 0.5), COARSE)
    for y in time_marks:
        row(y, COARSE)
    target.parent.mkdir(parents=True, exist_ok=True)
    image.save(target, optimize=False)


def make_gridded(lessons, lessons_dir, pictures, out_dir):
    """The gridded diagrams, by name, for every lesson."""
    made = {}
    for lesson in lessons:
        for name, cfg in zip(lesson.diagrams, _cfg_for_diagrams(lesson)):
            target = out_dir / name.replace("-xt.png", "-xt-gitter.png")
            source = pictures / name
            if not source.exists():
                sys.exit(f"{lesson.title}: no picture {source}")
            gridded(source, target, chain_length(lessons_dir, cfg))
            made[name] = target
    return made


def _cfg_for_diagrams(lesson):
    """Each diagram's lesson file: by name where one matches, else the first."""
    result = []
    for name in lesson.diagrams:
        stem = name[:-len("-xt.png")]
        match = [f for f in lesson.files if f[:-4].lower() == stem]
        result.append(match[0] if match else lesson.files[0])
    return result


# --- Text ------------------------------------------------------------------------

def _inline_html(text):
    body = markdown.markdown(text, output_format="html5")
    return re.sub(r"^<p>(.*)</p>$", r"\1", body.strip(), flags=re.DOTALL)


def _reportlab_markup(text):
    """The guide's markdown as ReportLab's paragraph markup."""
    body = markdown.markdown(text, output_format="html5").strip()
    code = re.fullmatch(r"<pre><code>(.*?)\n?</code></pre>", body, re.DOTALL)
    if code:
        return f'<font face="DejaVuSansMono">{code.group(1)}</font>'
    body = re.sub(r"^<p>(.*)</p>$", r"\1", body, flags=re.DOTALL)
    body = body.replace("<strong>", "<b>").replace("</strong>", "</b>")
    body = body.replace("<em>", "<i>").replace("</em>", "</i>")
    body = body.replace("<code>", '<font face="DejaVuSansMono">').replace("</code>", "</font>")
    return body.replace("\n", " ")


def files_text(lesson):
    return " und ".join(lesson.files)


# --- HTML, for the guide -----------------------------------------------------------

DIAGRAM_NOTE = ("Weg-Zeit-Diagramm aus dem Programm: nach rechts der Ort (Glieder), nach unten "
                "die Zeit in Schritten. Feine Linien: jedes Glied in Ruhe und halbe Zeitmarken.")


def sheets_html(lessons, gridded_pictures, print_sizes):
    """The sheets as a part of the guide: on screen after the lessons, in
    print one sheet per page, laid out as write_pdf laid out the PDF
    (PRINT_SIZES, its diagram height and shrink factor per lesson)."""
    def picture(name):
        data = base64.b64encode(gridded_pictures[name].read_bytes()).decode("ascii")
        return (f'<img class="blatt-bild" alt="Weg-Zeit-Diagramm mit Gitter" '
                f'src="data:image/png;base64,{data}">')

    out = ['<h2 id="arbeitsblaetter">Arbeitsblätter</h2>',
           '<p class="kein-druck">Zu jeder Lektion ein Blatt für die Klasse und ein Blatt mit '
           'den Antworten; im Druck steht jedes auf einer eigenen Seite. Dieselben Blätter als '
           'eine Datei: <a href="arbeitsblaetter.pdf">arbeitsblaetter.pdf</a>.</p>']
    for lesson in lessons:
        diagram_mm, factor = print_sizes[lesson.number]
        # A browser's lines come out a little taller than ReportLab's.
        out.append(f'<section class="blatt" id="blatt-{lesson.number}" style="--bild: '
                   f'{diagram_mm * 0.92:.1f}mm; --schrift: {factor:.3f}">')
        out.append('<p class="blatt-kopf"><span>KAVENT 1 L · Arbeitsblatt '
                   f'{lesson.number}</span><span>Name: ____________________ '
                   'Datum: __________</span></p>')
        out.append(f"<h3>{lesson.number}. {html.escape(lesson.title)} – "
                   f"{html.escape(files_text(lesson))}</h3>")
        out.append(f"<p><strong>Ziel:</strong> {_inline_html(lesson.aim)}</p>")
        out.append("<p><strong>So geht es:</strong></p>")
        out.extend(markdown.markdown(block, output_format="html5") for block in lesson.doing)
        out.append('<div class="blatt-bilder">' + "".join(picture(d) for d in lesson.diagrams)
                   + "</div>")
        out.append(f'<p class="blatt-text">{DIAGRAM_NOTE}</p>')
        out.append("<p><strong>Fragen:</strong></p><ol>")
        out.extend(f'<li>{_inline_html(q)}<div class="raum"></div></li>' for q in lesson.questions)
        out.append("</ol></section>")
    for lesson in lessons:
        out.append(f'<section class="blatt loesung" id="loesung-{lesson.number}">')
        out.append('<p class="blatt-kopf"><span>KAVENT 1 L · Lösungsblatt '
                   f'{lesson.number}</span><span>für die Lehrkraft</span></p>')
        out.append(f"<h3>{lesson.number}. {html.escape(lesson.title)} – Antworten</h3><ol>")
        for q, a in zip(lesson.questions, lesson.answers):
            out.append(f'<li><p class="frage">{_inline_html(q)}</p><p>{_inline_html(a)}</p></li>')
        out.append("</ol></section>")
    return "\n".join(out)


SHEETS_CSS = """
.blatt { border-top: 2px solid #888; margin-top: 2em; }
.blatt-kopf { display: flex; justify-content: space-between; font-size: 85%; color: #333; }
.blatt-bilder { display: flex; gap: 0.5em; }
.blatt-bilder img { max-height: 40em; min-width: 0; }
.raum { height: 5em; background: repeating-linear-gradient(to bottom, transparent 0,
        transparent calc(1.66em - 1px), #999 calc(1.66em - 1px), #999 1.66em); }
.blatt-text { font-size: 85%; color: #333; }
.loesung .frage { font-style: italic; margin-bottom: 0.2em; }
@media print {
  body { max-width: none; margin: 0; padding: 0; font-size: 10.5pt; }
  .kein-druck, nav { display: none; }
  h3, .blatt { break-before: page; }
  .blatt h3 { break-before: avoid; font-size: 140%; margin: 0.3em 0; }
  .blatt { border: none; margin: 0; font-size: calc(9.5pt * var(--schrift, 1)); line-height: 1.3; }
  .blatt p, .blatt pre { margin: 0 0 0.3em 0; }
  .blatt ol { margin: 0; }
  img, figure { break-inside: avoid; }
  .blatt-bilder img { height: var(--bild, 10cm); max-height: none; }
  .loesung .blatt-bilder img { height: auto; max-height: 10cm; }
  .raum { height: calc(2.25cm * var(--schrift, 1)); background: repeating-linear-gradient(
        to bottom, transparent 0, transparent calc(0.75cm * var(--schrift, 1) - 1px), #999
        calc(0.75cm * var(--schrift, 1) - 1px), #999 calc(0.75cm * var(--schrift, 1))); }
  @page { size: A4; margin: 1.5cm; }
}
"""


# --- PDF -----------------------------------------------------------------------------

def write_pdf(lessons, gridded_pictures, out):
    """Writes the PDF; gives each lesson's diagram height (mm) and shrink
    factor on the class's sheet."""
    from reportlab import rl_config
    rl_config.invariant = 1
    from reportlab.lib.enums import TA_LEFT
    from reportlab.lib.pagesizes import A4
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.lib.units import mm
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.platypus import (Image, KeepInFrame, PageBreak, Paragraph, SimpleDocTemplate,
                                    Spacer, Table, TableStyle)

    for name, file in (("DejaVuSans", "DejaVuSans.ttf"), ("DejaVuSans-Bold", "DejaVuSans-Bold.ttf"),
                       ("DejaVuSansMono", "DejaVuSansMono.ttf")):
        pdfmetrics.registerFont(TTFont(name, str(FONT_DIR / file)))
    pdfmetrics.registerFontFamily("DejaVuSans", normal="DejaVuSans", bold="DejaVuSans-Bold",
                                  italic="DejaVuSans", boldItalic="DejaVuSans-Bold")
    body = ParagraphStyle("body", fontName="DejaVuSans", fontSize=9.5, leading=12.5,
                          alignment=TA_LEFT, spaceAfter=3)
    small = ParagraphStyle("small", parent=body, fontSize=8, leading=10, textColor="#333333")
    title = ParagraphStyle("title", parent=body, fontName="DejaVuSans-Bold", fontSize=14,
                           leading=18, spaceAfter=6)
    label = ParagraphStyle("label", parent=body, fontName="DejaVuSans-Bold", spaceBefore=4)
    question = ParagraphStyle("question", parent=body, leftIndent=5 * mm, firstLineIndent=-5 * mm)
    answer = ParagraphStyle("answer", parent=body, leftIndent=5 * mm)
    caption = ParagraphStyle("caption", parent=small, alignment=1)

    margin = 15 * mm
    width, height = A4[0] - 2 * margin, A4[1] - 2 * margin

    def head(left, right):
        table = Table([[Paragraph(left, small), Paragraph(right, small)]],
                      colWidths=[width / 2, width / 2])
        table.setStyle(TableStyle([("ALIGN", (1, 0), (1, 0), "RIGHT"),
                                   ("LINEBELOW", (0, 0), (-1, 0), 0.5, "#888888"),
                                   ("LEFTPADDING", (0, 0), (-1, -1), 0),
                                   ("RIGHTPADDING", (0, 0), (-1, -1), 0)]))
        return table

    def diagrams(lesson, room_w, room_h):
        from PIL import Image as PilImage
        sizes = [PilImage.open(gridded_pictures[d]).size for d in lesson.diagrams]
        gap = 4 * mm
        # Side by side, one height for all, as large as the room allows.
        ratio = sum(w / h for w, h in sizes)
        h = min(room_h, (room_w - gap * (len(sizes) - 1)) / ratio)
        heights[lesson.number] = h
        cells = [Image(str(gridded_pictures[d]), width=h * w / hh, height=h)
                 for d, (w, hh) in zip(lesson.diagrams, sizes)]
        rows = [cells]
        if len(cells) > 1:
            # Which is which, without the guide's captions: those give answers away.
            rows.append([Paragraph(cfg, caption) for cfg in _cfg_for_diagrams(lesson)])
        table = Table(rows)
        table.setStyle(TableStyle([("LEFTPADDING", (0, 0), (-1, -1), 0),
                                   ("RIGHTPADDING", (0, 0), (-1, -1), gap / 2),
                                   ("TOPPADDING", (0, 0), (-1, -1), 2),
                                   ("BOTTOMPADDING", (0, 0), (-1, -1), 2)]))
        return table

    def lines(count):
        rows = [[""] for _ in range(count)]
        table = Table(rows, colWidths=[width - 5 * mm], rowHeights=[7.5 * mm] * count)
        table.setStyle(TableStyle([("LINEBELOW", (0, 0), (-1, -1), 0.4, "#999999")]))
        table.hAlign = "RIGHT"
        return table

    heights, print_sizes = {}, {}
    story = []
    for lesson in lessons:
        text = [head(f"KAVENT 1 L · Arbeitsblatt {lesson.number}",
                     "Name: ______________________   Datum: ____________"),
                Spacer(1, 3 * mm),
                Paragraph(f"{lesson.number}. {html.escape(lesson.title)}", title),
                Paragraph(f"<b>Ziel:</b> {_reportlab_markup(lesson.aim)}", body),
                Paragraph("So geht es:", label)]
        text += [Paragraph(_reportlab_markup(b), body) for b in lesson.doing]
        asked = [Paragraph("Fragen:", label)]
        for i, q in enumerate(lesson.questions, 1):
            asked += [Paragraph(f"{i}.&nbsp;&nbsp;{_reportlab_markup(q)}", question), lines(3)]
        used = sum(f.wrap(width, height)[1] + f.getSpaceBefore() + f.getSpaceAfter()
                   for f in text + asked)
        room = max(height - used - 10 * mm, 70 * mm)
        sheet = text + [Spacer(1, 2 * mm), diagrams(lesson, width, min(room, 125 * mm)),
                        Paragraph(DIAGRAM_NOTE, small)] + asked
        # Whatever is too long for one page is made smaller, never split.
        total = sum(f.wrap(width, height)[1] + f.getSpaceBefore() + f.getSpaceAfter()
                    for f in sheet)
        factor = min(1.0, (height - 1) / total)
        print_sizes[lesson.number] = (heights[lesson.number] * factor / mm, factor)
        story += [KeepInFrame(width, height - 1, sheet, mode="shrink"), PageBreak()]
    for lesson in lessons:
        sheet = [head(f"KAVENT 1 L · Lösungsblatt {lesson.number}", "für die Lehrkraft"),
                 Spacer(1, 3 * mm),
                 Paragraph(f"{lesson.number}. {html.escape(lesson.title)} – Antworten", title),
                 Paragraph(f"<b>Ziel:</b> {_reportlab_markup(lesson.aim)}", body)]
        for i, (q, a) in enumerate(zip(lesson.questions, lesson.answers), 1):
            sheet += [Paragraph(f"{i}.&nbsp;&nbsp;<b>{_reportlab_markup(q)}</b>", question),
                      Paragraph(_reportlab_markup(a), answer), Spacer(1, 2 * mm)]
        # The class's diagram beside the answers, as large as the page leaves.
        used = sum(f.wrap(width, height)[1] + f.getSpaceBefore() + f.getSpaceAfter()
                   for f in sheet)
        room = height - used - 12 * mm
        if room > 50 * mm:
            sheet += [Spacer(1, 2 * mm), diagrams(lesson, width, min(room, 125 * mm))]
        story += [KeepInFrame(width, height - 1, sheet, mode="shrink"), PageBreak()]
    story.pop()

    buffer = io.BytesIO()
    doc = SimpleDocTemplate(buffer, pagesize=A4, leftMargin=margin, rightMargin=margin,
                            topMargin=margin, bottomMargin=margin,
                            title="KAVENT 1 L – Arbeitsblätter", author="KAVENT 1 L",
                            subject="Arbeitsblätter und Lösungen zu den Lektionen",
                            creator="KAVENT 1 L")
    doc.build(story)
    out.parent.mkdir(parents=True, exist_ok=True)
    tmp = out.with_suffix(".tmp")
    tmp.write_bytes(buffer.getvalue())
    os.replace(tmp, out)
    return print_sizes
