#!/usr/bin/env python3
"""Writes the two sample pictures: sample.ans, a 60 x 25 ANSI picture that
shows every kind of cell the converter knows (blocks, the three shades, box
drawing, letters and other characters, blanks in colour), and sample.txt, a
plain-text picture. Run from this folder: python3 make_samples.py"""

ESC = "\x1b["
FG = [30, 34, 32, 36, 31, 35, 33, 37]  # PC colour order 0-7 as SGR codes


def colour(fore, back=0):
    bright = "1;" if fore >= 8 else ""
    return f"{ESC}0;{bright}{FG[fore % 8]};{FG[back % 8] + 10}m"


def ansi():
    rows = []
    top = colour(11, 1) + "\xc9" + "\xcd" * 58 + "\xbb"
    rows.append(top)
    title = " KARVELO sample board "
    inner = title.center(58)
    rows.append(colour(11, 1) + "\xba" + colour(15, 1) + inner + colour(11, 1) + "\xba")
    rows.append(colour(11, 1) + "\xcc" + "\xcd" * 58 + "\xb9")
    body = []
    # Full blocks in all sixteen colours.
    body.append("".join(colour(c) + "\xdb\xdb\xdb" for c in range(16)) + colour(7) + " " * 10)
    # The three shades, light to dark, in green and red.
    body.append(colour(10) + "\xb0" * 16 + "\xb1" * 16 + "\xb2" * 16 + colour(12, 4) + "\xb0\xb1\xb2" * 3 + "\xb0")
    # Box drawing: a small frame with single lines.
    body.append(colour(14) + "  \xda" + "\xc4" * 20 + "\xbf" + colour(7) + " " * 34)
    body.append(colour(14) + "  \xb3" + colour(15, 2) + " letters and digits " + colour(14) + "\xb3" + colour(7) + " " * 34)
    body.append(colour(14) + "  \xc0" + "\xc4" * 20 + "\xd9" + colour(7) + " " * 34)
    # Letters, punctuation and other characters (element 53 keeps the code).
    body.append(colour(15) + "  The quick brown fox jumps over 13 lazy dogs! (a+b)*c=d? ")
    body.append(colour(13) + "  \x03 \x04 \x05 \x06 \x0e \x0f \x10 \x11 \x18 \x19 \x1e \x1f \x9f \xdc \xdf \xfe \xe0 \xe1 \xe3 \xf1 " + " " * 16)
    # Blanks in colour: empty tiles that keep their background.
    body.append(colour(7, 4) + " " * 20 + colour(7, 2) + " " * 20 + colour(7, 1) + " " * 18)
    # A blinking row (bit 7 of the attribute).
    body.append(colour(7) + "  " + f"{ESC}5;33;40m" + "\xdb\xdb blink \xdb\xdb" + colour(7) + " " * 45)
    while len(body) < 21:
        body.append(colour(7) + " " * 58)
    for line in body[:21]:
        rows.append(colour(11, 1) + "\xba" + line + colour(11, 1) + "\xba")
    rows.append(colour(11, 1) + "\xc8" + "\xcd" * 58 + "\xbc")
    assert len(rows) == 25
    # No line end after the last row, and the cursor sent home: a cursor
    # left on row 25 would scroll the picture up a row when the converter
    # takes the screen back.
    return f"{ESC}2J" + "\r\n".join(rows) + f"{ESC}0m{ESC}H"


TEXT = r"""
   +----------------------------------------------------+
   |   KARVELO turns pictures into boards.              |
   |                                                    |
   |        /\        Every character of the            |
   |       /  \       first 60 columns becomes          |
   |      /____\      a tile of the board.              |
   |      |    |                                        |
   |      | [] |      Blanks stay empty.                |
   |      |____|                                        |
   +----------------------------------------------------+
"""


def main():
    with open("sample.ans", "wb") as out:
        out.write(ansi().encode("latin-1"))
    with open("sample.txt", "wb") as out:
        out.write(TEXT.lstrip("\n").replace("\n", "\r\n").encode("ascii"))


if __name__ == "__main__":
    main()
