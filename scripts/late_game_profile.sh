#!/usr/bin/env bash
# Writes a late-game profile into DIR: every partner, skill and building unlocked at high levels,
# the tavern and smithy at their top, balances and the hero's numbers near the largest the game
# shows. It is made by the game itself (--pref), so it is stored as the game stores it. For
# screenshots and the window-cost runs:
#   bash scripts/late_game_profile.sh /tmp/late
#   build/app/quillast --data-dir /tmp/late --scene main --screenshot late.png --size 405x720
#   bash scripts/window_cost.sh --data-dir /tmp/late
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLAST_BUILD_DIR:-$root/build}
dir=${1:?usage: late_game_profile.sh DIR}
game="$build/app/quillast"
[ -x "$game" ] || { echo "late_game_profile: build first ($game missing)"; exit 1; }
mapfile -t prefs < <(python3 - "$root/assets/data" <<'PY'
import json, sys, os
data = sys.argv[1]
big = "9.87654E+305"
out = {
    "goldNum": big, "resourceNum": big, "stoneNum": big,
    "levelNum": 9999, "maxlevelNum": 9999, "maxfruit": big, "maxgold": big,
    "heroMaxDps": big, "heroMaxLevel": 19999, "zhuanshengnum": 99,
    "heroInfor": json.dumps({"lvNum": 19999, "damageNum": 9.87654e305, "nextAddNum": 9.87654e304,
                             "needGold": 9.87654e305}),
    "barLevelNum": 5, "smithylevelNum": 14,
    "teacherOver": 1, "teacherOver2": 1, "teacherOver3": 1,
}
for k in ["villagehead", "bank", "belltower", "farm", "reaearch", "warhourse", "plante"]:
    out[k] = 99
out["altar"] = 10
for p in json.load(open(os.path.join(data, "partner.json")))["partnerArray"]:
    out[p["partnerName"]] = json.dumps({
        "isBorn": True, "friendName": p["partnerName"], "friendIconStr": p["partnerIcon"], "lvNum": 9999,
        "attackNum": 9.87654e300, "attackUpRate": p["attackUpRate"], "unlockCost": 9.87654e305,
        "upLevelCostRate": p["upLevelCostRate"], "inMisson": False})
for i, s in enumerate(json.load(open(os.path.join(data, "skill.json")))["skillArray"]):
    r = dict(s)
    r.update({"isUnlock": True, "lvNum": 999, "id": i, "unlockCost": 9.87654e305})
    out[s["name"]] = json.dumps(r)
for k, v in out.items():
    print(f"--pref\n{k}={v}")
PY
)
"$game" --headless --scene main --seconds 0.5 --data-dir "$dir" "${prefs[@]}" > /dev/null
echo "late-game profile in $dir"
