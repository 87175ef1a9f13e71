#!/usr/bin/env python3
"""Writes the small PNG files the codec tests read, with a PNG writer of its
own (zlib only), so the decoder is checked against an independent encoder."""
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, bit_depth, color_type, rows, extra=b""):
    raw = b"".join(b"\x00" + r for r in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, bit_depth, color_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# 4 x 2, palette: red, green, blue, transparent white.
palette = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255])
trns = bytes([255, 255, 255, 0])
indexed = png(4, 2, 8, 3, [bytes([0, 1, 2, 3]), bytes([3, 2, 1, 0])],
              chunk(b"PLTE", palette) + chunk(b"tRNS", trns))
open("indexed_trns.png", "wb").write(indexed)

# 3 x 1, 16-bit grey: black, mid grey, white.
gray16 = png(3, 1, 16, 0, [struct.pack(">HHH", 0, 0x8080, 0xFFFF)])
open("gray16.png", "wb").write(gray16)

# 2 x 2 grey + alpha, 8-bit: opaque black, half-transparent white; twice.
ga = png(2, 2, 8, 4, [bytes([0, 255, 255, 128]), bytes([255, 128, 0, 255])])
open("gray_alpha@2x.png", "wb").write(ga)
