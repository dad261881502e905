#!/usr/bin/env python3
"""Fails when a source file includes a header from a layer it may not use.

Layers may include their own headers and those of the layers listed for them here.
The subsystems (battle, village, companions, shop, tutorial, settings) never include one another:
they meet in game/, which holds what they share."""
import os
import re
import sys

SUBSYSTEMS = ["battle", "village", "companions", "shop", "tutorial", "settings"]
ALLOWED = {
    "pomelo": [],
    "wire": [],
    "platform": [],
    "core": ["platform"],
    "online": ["core", "platform", "pomelo", "wire"],
    "game": ["online", "core", "platform", "pomelo"],
    **{s: ["game", "online", "core", "platform", "pomelo"] for s in SUBSYSTEMS},
    "server": ["pomelo", "wire"],
    "sdl": ["platform"],
    # The browser front end draws through the SDL one, compiled for the web.
    "web": ["sdl", "platform"],
    "balance": SUBSYSTEMS + ["game", "online", "core", "platform", "pomelo"],
    "app": SUBSYSTEMS + ["balance", "game", "online", "core", "platform", "pomelo", "sdl", "web"],
}
LAYERS = set(ALLOWED)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/')


def main(root):
    bad = []
    for layer, allowed in ALLOWED.items():
        top = os.path.join(root, layer)
        for dirpath, _, files in os.walk(top):
            for f in files:
                if not f.endswith((".h", ".hpp", ".cpp")):
                    continue
                path = os.path.join(dirpath, f)
                with open(path, encoding="utf-8", errors="replace") as fh:
                    for n, line in enumerate(fh, 1):
                        m = INCLUDE.match(line)
                        if m and m.group(1) in LAYERS and m.group(1) != layer and m.group(1) not in allowed:
                            bad.append(f"{os.path.relpath(path, root)}:{n}: {layer} may not include {m.group(1)}/")
    for b in bad:
        print(b, file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
