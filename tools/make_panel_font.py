#!/usr/bin/env python3
"""Converts an 8x16 PSF console font into the panel font table.

Usage: make_panel_font.py FONT.psf.gz OUT.cpp

The panel font is 4,096 bytes for the 256 character codes: the bits of glyph
row r of code n are at index (n // 16) * 256 + r * 16 + (15 - n % 16); bit 0
is the leftmost pixel and a 0 bit is ink. Codes are read as Latin-1 and looked
up in the font's Unicode table; codes the font lacks stay blank.
"""
import gzip
import sys

PSF1_MAGIC = b"\x36\x04"
PSF2_MAGIC = b"\x72\xb5\x4a\x86"


def read_psf(path):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:2] == PSF1_MAGIC:
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, glyph_bytes, offset = 8, height, 4
        glyphs = [data[offset + i * height: offset + (i + 1) * height] for i in range(count)]
        table = data[offset + count * height:] if mode & 2 else b""
        unicode_map = {}
        if table:
            pos, glyph = 0, 0
            while pos + 1 < len(table) and glyph < count:
                value = table[pos] | (table[pos + 1] << 8)
                pos += 2
                if value == 0xFFFF:
                    glyph += 1
                elif value != 0xFFFE:
                    unicode_map.setdefault(value, glyph)
        return width, height, glyphs, unicode_map
    if data[:4] != PSF2_MAGIC:
        raise SystemExit("not a PSF font")
    header = [int.from_bytes(data[4 + 4 * i: 8 + 4 * i], "little") for i in range(7)]
    _, header_size, flags, count, glyph_bytes, height, width = header
    glyphs = [data[header_size + i * glyph_bytes: header_size + (i + 1) * glyph_bytes] for i in range(count)]
    unicode_map = {}
    if flags & 1:
        table = data[header_size + count * glyph_bytes:]
        glyph, pos = 0, 0
        while pos < len(table) and glyph < count:
            if table[pos] == 0xFF:
                glyph += 1
                pos += 1
                continue
            if table[pos] == 0xFE:  # sequences: skip to the next separator
                while pos < len(table) and table[pos] != 0xFF:
                    pos += 1
                continue
            b = table[pos]
            n = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
            ch = table[pos: pos + n].decode("utf-8", "replace")
            unicode_map.setdefault(ord(ch[0]), glyph)
            pos += n
    return width, height, glyphs, unicode_map


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    width, height, glyphs, unicode_map = read_psf(sys.argv[1])
    if width != 8 or height != 16:
        raise SystemExit("need an 8x16 font, got %dx%d" % (width, height))
    table = bytearray([0xFF] * 4096)
    for code in range(256):
        glyph = unicode_map.get(code)
        if glyph is None or code < 0x20 or 0x7F <= code < 0xA0:
            continue
        rows = glyphs[glyph]
        for r in range(16):
            psf = rows[r]  # bit 7 is the leftmost pixel, 1 is ink
            mirrored = int("{:08b}".format(psf)[::-1], 2)
            table[(code // 16) * 256 + r * 16 + (15 - code % 16)] = (~mirrored) & 0xFF
    out = [
        "// The panel font: Terminus Font 8x16 (Lat15-Terminus16 from Debian's",
        "// console-setup-linux), converted by tools/make_panel_font.py.",
        "//",
        "// Terminus Font is Copyright (c) 2010 Dimitar Toshkov Zhekov, with Reserved",
        "// Font Name \"Terminus Font\", and is licensed under the SIL Open Font License,",
        "// Version 1.1 (assets/licences/OFL-1.1-Terminus.txt).",
        '#include "platform/panel_font.h"',
        "",
        "// clang-format off",
        "const uint8_t kPanelFont[kPanelFontBytes] = {",
    ]
    for i in range(0, 4096, 16):
        out.append("    " + ", ".join("0x%02X" % b for b in table[i: i + 16]) + ",")
    out += ["};", "// clang-format on", ""]
    open(sys.argv[2], "w").write("\n".join(out))


if __name__ == "__main__":
    main()
