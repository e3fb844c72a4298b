#!/usr/bin/env python3
"""Every relative link in README.md and docs/*.md resolves: the file or
folder it names exists, and a #fragment names a heading of the file it
points into (as GitHub turns headings into anchors).

    doc_links.py SOURCE_DIR"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1]).resolve()
documents = [root / "README.md"] + sorted((root / "docs").glob("*.md"))

FENCE = re.compile(r"^\s*(```|~~~)")
# [text](target) and ![alt](target), the target up to a blank or ")".
LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*#*\s*$")


def prose_lines(path):
    """The lines of a Markdown file outside its fenced code blocks, with
    their numbers, and inline code spans removed."""
    inside = False
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if FENCE.match(line):
            inside = not inside
            continue
        if not inside:
            yield number, re.sub(r"`[^`]*`", "", line)


def anchor(heading):
    """GitHub's anchor of a heading: lower case, the markup and punctuation
    dropped (letters, digits, '-', '_' and spaces stay), spaces as '-'."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)   # a link keeps its text
    text = text.lower().replace("`", "")
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    inside = False
    for line in path.read_text(encoding="utf-8").splitlines():
        if FENCE.match(line):
            inside = not inside
            continue
        match = None if inside else HEADING.match(line)
        if match:
            name = anchor(match.group(2))
            count = seen.get(name, 0)
            seen[name] = count + 1
            found.add(name if count == 0 else f"{name}-{count}")
    return found


failures = []
links = 0
for document in documents:
    for number, line in prose_lines(document):
        for target in LINK.findall(line):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):
                continue   # an address (https:, mailto:), not a relative link
            links += 1
            where = f"{document.relative_to(root)}:{number}: {target}"
            file_part, _, fragment = target.partition("#")
            linked = (document.parent / file_part).resolve() if file_part else document
            if not linked.exists():
                failures.append(f"{where}: no such file {linked.relative_to(root) if linked.is_relative_to(root) else linked}")
                continue
            if fragment:
                if linked.is_dir() or linked.suffix != ".md":
                    failures.append(f"{where}: an anchor into a file that is not Markdown")
                elif fragment not in anchors(linked):
                    failures.append(f"{where}: {linked.name} has no heading with the anchor #{fragment}")

for failure in failures:
    print(f"FAIL: {failure}")
print(f"{links} relative links in {len(documents)} files, {len(failures)} broken")
sys.exit(1 if failures or links == 0 else 0)
