#!/usr/bin/env python3
"""What a button shows on screen, from pictures of it (binary PPM, as
xwdtopnm and pnmcut write them), for the look test under Wine.

  button_look.py ring MARGIN BEFORE.ppm AFTER.ppm
      BEFORE and AFTER picture the same button, without and with the
      focus, and MARGIN pixels of the panel around it on each side. The
      focus ring is what changed between them: it must go round the
      button's face unbroken (on each side a changed pixel in every row or
      column but the corners'), each of those pixels at 3:1 or more
      against the button's face and against the panel (WCAG 2 contrast of
      relative luminance). Prints the colours and ratios.

  button_look.py underline MARGIN PICTURE.ppm
      PICTURE is the button with MARGIN pixels around it; its text is
      underlined under its first letter only: the lowest row of the text
      holds one run of pixels, under the text's first letter, and no other.

Status 0 if it holds, 1 if not.
"""
import collections
import sys


def read_ppm(path):
    with open(path, 'rb') as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b'P6' or int(fields[3]) != 255:
        sys.exit(f'{path}: not an 8-bit binary PPM')
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    rows = [[tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3]) for x in range(width)]
            for y in range(height)]
    return rows


def luminance(colour):
    def linear(value):
        v = value / 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = colour
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b)


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def commonest(pixels):
    return collections.Counter(pixels).most_common(1)[0][0]


def ring(margin, before_path, after_path):
    before, after = read_ppm(before_path), read_ppm(after_path)
    height, width = len(before), len(before[0])
    if (len(after), len(after[0])) != (height, width):
        sys.exit('the two pictures differ in size')
    # The panel: the band around the button; the face: the button's middle.
    panel = commonest([before[y][x] for y in range(height) for x in range(width)
                       if x < margin - 1 or y < margin - 1 or x >= width - margin + 1 or y >= height - margin + 1])
    face = commonest([before[y][x] for y in range(height // 3, 2 * height // 3)
                      for x in range(width // 4, 3 * width // 4)])
    changed = {(x, y) for y in range(height) for x in range(width) if before[y][x] != after[y][x]}
    strong = {(x, y) for (x, y) in changed
              if contrast(after[y][x], face) >= 3.0 and contrast(after[y][x], panel) >= 3.0}
    print(f'panel {panel}, face {face}: {len(changed)} pixels changed with the focus, {len(strong)} of them '
          f'at 3:1 against both')
    if changed:
        colour = commonest([after[y][x] for (x, y) in (strong or changed)])
        print(f'ring colour {colour}: {contrast(colour, face):.2f}:1 against the face, '
              f'{contrast(colour, panel):.2f}:1 against the panel')
    else:
        print('the focus changes nothing')
        return 1
    # Unbroken on each side: between the corners, every column has a strong
    # pixel above the text's rows and below them, every row one left and
    # right of the text.
    top, bottom = range(0, height // 3), range(2 * height // 3, height)
    left, right = range(0, width // 6), range(5 * width // 6, width)
    corner = margin + 6
    gaps = {
        'top': [x for x in range(corner, width - corner) if not any((x, y) in strong for y in top)],
        'bottom': [x for x in range(corner, width - corner) if not any((x, y) in strong for y in bottom)],
        'left': [y for y in range(corner, height - corner) if not any((x, y) in strong for x in left)],
        'right': [y for y in range(corner, height - corner) if not any((x, y) in strong for x in right)],
    }
    status = 0
    for side, missing in gaps.items():
        if missing:
            print(f'FAULT: the ring at 3:1 has {len(missing)} gaps on the {side} side')
            status = 1
    return status


def underline(margin, path):
    picture = read_ppm(path)
    height, width = len(picture), len(picture[0])
    inner = [(x, y) for y in range(margin + 4, height - margin - 4) for x in range(margin + 4, width - margin - 4)]
    face = commonest([picture[y][x] for (x, y) in inner])
    text = {(x, y) for (x, y) in inner if contrast(picture[y][x], face) >= 2.0}
    if not text:
        print('FAULT: no text on the button')
        return 1
    rows = sorted({y for (_, y) in text})
    lowest = rows[-1]
    xs = sorted(x for (x, y) in text if y == lowest)
    runs = []
    for x in xs:
        if runs and x == runs[-1][1] + 1:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    # The first letter: the text's columns from its left end to the first
    # column without text in the rows above the lowest.
    above = {x for (x, y) in text if y < lowest}
    first_left = min(above)
    first_right = first_left
    while first_right + 1 in above:
        first_right += 1
    print(f'text columns {min(x for (x, _) in text)}..{max(x for (x, _) in text)}, rows {rows[0]}..{lowest}; '
          f'first letter {first_left}..{first_right}; lowest row: runs {runs}')
    if len(runs) == 1 and runs[0][1] - runs[0][0] >= 2 and runs[0][0] >= first_left - 1 and \
            runs[0][1] <= first_right + 1:
        print('underlined under its first letter')
        return 0
    print('FAULT: the lowest row of the text is no line under its first letter')
    return 1


def main(argv):
    if len(argv) == 5 and argv[1] == 'ring':
        return ring(int(argv[2]), argv[3], argv[4])
    if len(argv) == 4 and argv[1] == 'underline':
        return underline(int(argv[2]), argv[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
