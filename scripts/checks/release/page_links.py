#!/usr/bin/python3
"""page_links.py FOLDER PAGE...: every link and source of each PAGE (a name
in FOLDER) that stays on the same site resolves to a file in FOLDER, as it
does for a browser that opened the page from there."""
import html.parser
import pathlib
import sys
import urllib.parse


class Links(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.targets = []

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if name in ("href", "src") and value:
                self.targets.append(value)


def main():
    folder = pathlib.Path(sys.argv[1])
    broken, checked = [], 0
    for page in sys.argv[2:]:
        parser = Links()
        parser.feed((folder / page).read_text(encoding="utf-8"))
        for target in parser.targets:
            url = urllib.parse.urlsplit(target)
            if url.scheme or url.netloc or not url.path:
                continue  # another site, data:, or a place in the page itself
            checked += 1
            path = folder / urllib.parse.unquote(url.path)
            if not path.is_file():  # follows links, as the browser does
                broken.append(f"{page}: {target}")
    for line in broken:
        print(f"broken link in {folder}: {line}", file=sys.stderr)
    print(f"{checked} links of {', '.join(sys.argv[2:])} resolve in {folder}"
          if not broken else f"{len(broken)} of {checked} links broken")
    sys.exit(1 if broken else 0)


main()
