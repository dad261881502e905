#!/usr/bin/env python3
"""Renders the game's SVG icon as the PNG sizes home screens ask for (Debian's python3-cairosvg).
Usage: make_icons.py ICON.svg OUTDIR"""
import os
import sys

import cairosvg

SIZES = {"icon-192.png": 192, "icon-512.png": 512, "apple-touch-icon.png": 180}


def main(svg, out):
    os.makedirs(out, exist_ok=True)
    for name, size in SIZES.items():
        cairosvg.svg2png(url=svg, write_to=os.path.join(out, name), output_width=size, output_height=size)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
