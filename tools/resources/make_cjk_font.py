#!/usr/bin/env python3
"""Extracts Noto Sans CJK SC from a Noto Sans CJK collection and keeps the characters the
launcher's interface needs.

Usage: make_cjk_font.py COLLECTION.ttc OUT_FONT

Kept: Latin (with the Vietnamese, Turkish and Polish letters), Greek, Cyrillic, punctuation and
common symbols, kana, the hanzi and kanji of the national character sets GB 2312, Big5 and
JIS X 0208, the hangul syllables and hanja of KS X 1001, and the full-width forms. Thai and
Arabic are not in the collection; the interface takes them from Loma and the system's fonts.
The result is written beside OUT_FONT and renamed over it.
"""
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

FAMILY = "Noto Sans CJK SC"

RANGES = [
    (0x0020, 0x007E), (0x00A0, 0x024F), (0x0300, 0x036F), (0x0370, 0x03FF),
    (0x0400, 0x04FF), (0x1E00, 0x1EFF), (0x2000, 0x206F), (0x20A0, 0x20CF),
    (0x2100, 0x218F), (0x2190, 0x21FF), (0x2200, 0x22FF), (0x2460, 0x24FF),
    (0x2500, 0x257F), (0x25A0, 0x25FF), (0x2600, 0x26FF), (0x3000, 0x303F),
    (0x3040, 0x30FF), (0x3100, 0x312F), (0x3130, 0x318F), (0x31F0, 0x31FF),
    (0xFE30, 0xFE4F), (0xFF00, 0xFFEF),
]

# Double-byte national character sets: every character they can encode.
CODECS = ["gb2312", "big5", "euc_jp", "euc_kr"]


def national_characters():
    chars = set()
    for codec in CODECS:
        for lead in range(0xA1, 0xFF):
            for trail in range(0x40, 0xFF):
                try:
                    text = bytes([lead, trail]).decode(codec)
                except UnicodeDecodeError:
                    continue
                chars.update(ord(c) for c in text)
    return chars


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    collection, out = sys.argv[1], sys.argv[2]
    fonts = [f for f in TTCollection(collection).fonts if f["name"].getDebugName(1) == FAMILY]
    if not fonts:
        sys.exit("%s holds no %s face" % (collection, FAMILY))
    font = fonts[0]
    unicodes = national_characters()
    for first, last in RANGES:
        unicodes.update(range(first, last + 1))
    options = subset.Options()
    # The regional glyph variants (locl) would pull in the Japanese, Korean and traditional
    # Chinese shapes of most characters; the interface draws every language with one face.
    options.layout_features = [f for f in options.layout_features if f != "locl"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_timestamp = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    # The character set is too scattered for the 16-bit BMP map (format 4); one full map
    # (format 12, Windows Unicode full repertoire) holds every character, and FreeType reads it.
    mapping = {}
    for table in font["cmap"].tables:
        if table.isUnicode():
            mapping.update(table.cmap)
    full = CmapSubtable.newSubtable(12)
    full.platformID, full.platEncID, full.language = 3, 10, 0
    full.cmap = mapping
    font["cmap"].tables = [full]
    temporary = out + ".part"
    font.save(temporary)
    os.replace(temporary, out)


if __name__ == "__main__":
    main()
