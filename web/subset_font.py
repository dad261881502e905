#!/usr/bin/env python3
"""Writes the glyphs of FONT that the game's texts can need into OUT: every character in the
JSON files under ASSETS (scenes, data tables), printable ASCII, and CJK and full-width
punctuation. Usage: subset_font.py FONT OUT ASSETS"""
import os
import sys

from fontTools import subset


def characters(assets):
    chars = set(chr(c) for c in range(0x20, 0x7F))
    chars.update(chr(c) for c in range(0x3000, 0x3040))  # CJK punctuation
    chars.update(chr(c) for c in range(0xFF00, 0xFFF0))  # full-width forms ("：", "！")
    for dirpath, _, files in os.walk(assets):
        for f in files:
            if f.endswith(".json"):
                with open(os.path.join(dirpath, f), encoding="utf-8") as fh:
                    chars.update(fh.read())
    return "".join(sorted(c for c in chars if ord(c) >= 0x20))


def main(font, out, assets):
    options = subset.Options()
    options.font_number = 0
    options.layout_features = ["*"]
    options.notdef_outline = True
    f = subset.load_font(font, options)
    s = subset.Subsetter(options)
    s.populate(text=characters(assets))
    s.subset(f)
    subset.save_font(f, out, options)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
