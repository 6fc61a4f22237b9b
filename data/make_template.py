#!/usr/bin/env python3
"""Writes the template board out.brd: an empty 60 x 25 board with the player
in the bottom right corner. Run from this folder: python3 make_template.py"""
import struct

TITLE = b"KARVELO"

def board():
    body = bytearray()
    body += bytes([len(TITLE)]) + TITLE.ljust(50, b"\0")
    body += bytes([1, 0, 15]) * 1498           # the tile data the converter replaces
    body += bytes([1, 0, 15])                  # row 25, column 59
    body += bytes([1, 4, 31])                  # row 25, column 60: the player
    settings = bytearray()
    settings += bytes([255, 0, 0, 0, 0, 0, 0])  # shots, dark, four neighbours, re-enter
    settings += bytes([0]) + bytes(58)          # the message
    settings += bytes([60, 25])                 # player's entry column and row
    settings += struct.pack("<h", 0)            # time limit
    settings += bytes(16)
    settings += struct.pack("<h", 0)            # records after the player's
    assert len(settings) == 88
    player = bytearray([60, 25])
    player += struct.pack("<hhh", 0, 0, 1)      # step x, step y, cycle
    player += bytes([0, 0, 0])                  # parameters
    player += struct.pack("<hh", -1, -1)        # follower, leader
    player += bytes([0, 0])                     # element and colour under it
    player += bytes(4)
    player += struct.pack("<hh", 0, 0)          # instruction position, code length
    player += bytes(8)
    assert len(player) == 33
    body += settings + player
    return struct.pack("<H", len(body)) + body

if __name__ == "__main__":
    data = board()
    assert len(data) == 4674
    with open("out.brd", "wb") as out:
        out.write(data)
