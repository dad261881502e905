#!/usr/bin/env python3
"""Writes the companions' scene prefabs (assets/scenes/prefabs/companions/): the partners, the
skills, the elf and its box in the world, the partner and skill panels, the skill bar and the box's
two offer panels. Twenty partner rows and their controllers are alike but for their numbers and
paths, so they are made here rather than by hand. Run: python3 scripts/make_companion_prefabs.py
"""

import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "assets", "scenes", "prefabs", "companions")
PARTNERS = 20
SKILLS = 5
# Every third partner, from the third, carries a staff and shoots (the partner table gives them no
# swing delay).
FAR = {i for i in range(PARTNERS) if i % 3 == 2}

BROWN = "#6B3A1E"
DARK_BROWN = "#8A4B12"
INK = "#3A2540"
GREEN = "#2E7D32"
WHITE = "#FFFFFF"
CREAM = "#FFF4B0"


def ui(name, x, y, w, h, components=None, children=None, active=True):
    """An interface node laid out from its parent's top-left corner (y grows downwards here)."""
    n = {"name": name, "rect": {"anchor": [0, 1], "pivot": [0, 1], "pos": [x, -y], "size": [w, h]}}
    if not active:
        n["active"] = False
    if components:
        n["components"] = components
    if children:
        n["children"] = children
    return n


def text(name, x, y, w, h, value, size=28, color=INK, align="left", bold=True, outline=0, active=True):
    t = {"text": value, "fontSize": size, "color": color, "align": align, "bold": bold}
    if outline:
        t["outline"] = outline
    return ui(name, x, y, w, h, {"Text": t}, active=active)


def image(name, x, y, w, h, sprite, children=None, active=True, **extra):
    img = {"sprite": sprite, "raycastTarget": False}
    img.update(extra)
    return ui(name, x, y, w, h, {"Image": img}, children, active)


def button(name, x, y, w, h, sprite, handler=None, target=None, arg=None, children=None, active=True):
    b = {}
    if handler:
        b["onClick"] = handler
    if target:
        b["target"] = target
    if arg is not None:
        b["arg"] = arg
    return ui(name, x, y, w, h, {"Image": {"sprite": sprite}, "Button": b}, children, active)


def level_up_effect(name):
    """The ring that flashes over a portrait when a level is bought (trigger "levelUp")."""
    n = image(name, -10, -10, 130, 130, "fx/level_up")
    n["components"]["Animator"] = {
        "params": {"levelUp": "trigger"},
        "default": "hidden",
        "states": [
            {"name": "hidden", "loop": True, "length": 1, "alpha": [[0, 0]]},
            {"name": "ring", "length": 0.7, "alpha": [[0, 1], [0.7, 0]], "scale": [[0, 0.5, 0.5], [0.7, 1.3, 1.3]],
             "when": {"param": "levelUp", "equals": 1}, "next": "hidden"},
        ],
    }
    return n


def bottom_panel(name, title, size_handler, rows, row_height):
    """A bottom panel like the hero's: title, purchase sizes, close button and a scrolling list."""
    sizes = []
    for k, (label, arg) in enumerate([("x1", "1"), ("x10", "10"), ("x100", "100"), ("MAX", "0")]):
        sprite = "ui/button_purple_small" if arg == "0" else "ui/button_blue_small"
        sizes.append(button("buyMax" if arg == "0" else "buy" + arg, 262 + k * 88, 24, 80, 60, sprite,
                            size_handler, "GameManager", arg,
                            [text("text", 0, 0, 80, 56, label, 24, WHITE, "center", outline=2)]))
    content = ui("content", 0, 0, 660, len(rows) * row_height, children=rows)
    listing = ui("list", 30, 100, 660, 440, {"ScrollView": {"vertical": True, "horizontal": False,
                                                            "content": "content"}}, [content])
    return {
        "name": name,
        "active": False,
        "rect": {"anchor": [0.5, 0.0859375], "pivot": [0.5, 0], "pos": [0, -740], "size": [720, 560]},
        "components": {"Image": {"sprite": "ui/panel_bottom"}, "Canvas": {"sortingOrder": 20}},
        "children": [text("title", 36, 26, 226, 50, title, 32, BROWN)] + sizes + [
            button("closeButton", 616, 16, 80, 80, "ui/button_close", "GameManager.HeroFriendPanelDown",
                   "GameManager"),
            listing,
        ],
    }


# ---- partners ---------------------------------------------------------------------------------

def partner_row(i):
    target = "Companions/friend%d" % i
    kind = "Ranged" if i in FAR else "Melee"
    up = button("upfriendButton", 392, 8, 250, 80, "ui/button_green", "Friend.FriendUp", target, children=[
        text("levelAddText", 0, 2, 250, 36, "Level+1", 26, WHITE, "center", outline=2.5),
        image("juiceIcon", 44, 40, 34, 34, "icons/juice"),
        text("needGoldText", 82, 38, 160, 38, "0", 26, CREAM, outline=2.5),
        text("attackAddText", 0, 84, 250, 32, "Attack+0", 22, GREEN, "center"),
    ], active=False)
    unlock = button("unlockButton", 392, 14, 250, 100, "ui/button_orange", "Friend.FriendUnlock", target, children=[
        text("text", 0, 4, 250, 40, "Unlock", 28, WHITE, "center", outline=2.5),
        image("juiceIcon", 44, 50, 38, 38, "icons/juice"),
        text("unlockNeed", 86, 48, 160, 40, "0", 28, CREAM, outline=2.5),
    ])
    head = ui("friendheadImage", 12, 10, 110, 110, {"Image": {"sprite": "伙伴头像/%d" % i, "raycastTarget": False,
                                                             "preserveAspect": True}},
              [level_up_effect("friendheadImageEffect")])
    return ui("row%d" % i, 0, i * 140, 660, 130, {"Image": {"sprite": "ui/panel_row", "raycastTarget": False}}, [
        head,
        text("friendName", 134, 8, 250, 38, "", 28, INK),
        text("lvTitle", 134, 48, 56, 36, "LV.", 26, DARK_BROWN),
        text("friendlvnum", 186, 48, 80, 36, "1", 26, DARK_BROWN),
        text("kind", 268, 50, 110, 32, kind, 20, "#4F6DB8" if i in FAR else "#B5542C"),
        image("swordIcon", 134, 90, 32, 32, "icons/sword"),
        text("dmg", 172, 86, 210, 38, "0", 26, INK),
        up,
        unlock,
    ])


# Feet of the back and the front row: just under the ground where coins land, over the bottom bar
# of Tavern, Smithy, Rebirth, the owned-item badges and the drag switch, which no partner may hide.
ROW_FEET = (-3.52, -3.86)


def partner_place(i):
    """Where partner i stands once unlocked: two staggered rows along the foot of the battle, inside
    the screen's width, the left half facing right, the right half left."""
    row = i % 2
    slot = i // 2  # 0..9, from the middle outwards
    side = -1 if slot % 2 == 0 else 1
    step = slot // 2  # 0..4
    x = side * (0.42 + step * 0.56 + (0.28 if row else 0))
    return round(x, 3), ROW_FEET[row], side


PARTNER_SCALE = 1 / 3  # of the 360x340 picture


def partner_node(i):
    x, feet, side = partner_place(i)
    w, h = 3.6 * PARTNER_SCALE, 3.4 * PARTNER_SCALE
    centre = feet + h * (311 - 170) / 340
    flip = side > 0
    order = 5 if feet == ROW_FEET[1] else 4  # the front row over the back
    idle = "partners/%d" % i
    attack = "partners/%d_attack" % i
    lunge = 0.18 if not flip else -0.18
    clips = [
        # The attack: the swing pose with a lunge towards the fruit, then back to the idle pose.
        {"name": "newAnimation", "length": 0.4, "fps": 5, "sprites": [attack, idle],
         "offset": [[0, 0, 0], [0.1, lunge, 0.05], [0.25, lunge * 0.5, 0], [0.4, 0, 0]],
         "scale": [[0, 1, 1], [0.1, 1.06, 0.95], [0.4, 1, 1]]},
        {"name": "idle", "loop": True, "length": 1.2 + (i % 5) * 0.1, "sprites": [idle],
         "scale": [[0, 1, 1], [0.6, 1.0, 1.03], [1.2 + (i % 5) * 0.1, 1, 1]]},
    ]
    body = {"name": "body", "transform": {"pos": [0, 0]},
            "components": {"SpriteRenderer": {"sprite": idle, "size": [round(w, 3), round(h, 3)], "order": order,
                                              "flipX": flip},
                           "Skeleton": {"clips": clips, "play": "idle", "count": 0}}}
    fire = {"name": "firePos", "transform": {"pos": [round(-side * 0.55, 3), 0.45]}}
    refs = {"bornPos": "Companions/bornPositions/pos%d" % i, "bornAnim": "Companions/bornFx",
            "friendPanel": "Canvas/partnerPanel/list/content/row%d" % i}
    fields = {"friendID": i, "isFarAttacker": i in FAR, "bornRise": 0.6}
    if i in FAR:
        refs["fireObject"] = "Companions/bullet"
        refs["fireStarPos"] = "./firePos"
        refs["fireSound"] = "./"
    node = {"name": "friend%d" % i, "transform": {"pos": [-11, 0]},
            "components": {"Body2D": {"type": "kinematic", "gravityScale": 0}},
            "children": [body, fire],
            "behaviours": [{"type": "Friend", "refs": refs, "fields": fields}]}
    if i in FAR:
        node["components"]["AudioSource"] = {"clip": "partner_shot", "volume": 0.5}
    return node, (x, round(centre, 3))


# ---- skills ----------------------------------------------------------------------------------

def skill_row(i):
    target = "Companions/skills/skill%d" % i
    up = button("upSkillButton", 392, 8, 250, 80, "ui/button_green", "SkillControl.SkillUpLevelButton", target,
                children=[
                    text("skiiUpText", 0, 2, 250, 36, "Level+1", 26, WHITE, "center", outline=2.5),
                    image("skiiUpNeedGold", 44, 40, 34, 34, "icons/juice", [
                        text("needGoldText", 38, -2, 160, 38, "0", 26, CREAM, outline=2.5)]),
                    text("attackAddText", 0, 84, 250, 32, "Effect+0", 22, GREEN, "center"),
                ], active=False)
    unlock = button("unlockButton", 392, 14, 250, 100, "ui/button_orange", "SkillControl.SkillUnlock", target,
                    children=[
                        text("text", 0, 4, 250, 40, "Unlock", 28, WHITE, "center", outline=2.5),
                        image("skiiUpNeedGold", 44, 50, 38, 38, "icons/juice", [
                            text("needGoldText", 42, -2, 160, 40, "0", 28, CREAM, outline=2.5)]),
                    ])
    head = ui("headImage", 12, 10, 110, 110, {"Image": {"sprite": "skills/%d" % i, "raycastTarget": False,
                                                       "preserveAspect": True}},
              [level_up_effect("headImageEffect")])
    return ui("row%d" % i, 0, i * 140, 660, 130, {"Image": {"sprite": "ui/panel_row", "raycastTarget": False}}, [
        head,
        text("skillName", 134, 6, 250, 36, "", 26, INK),
        text("lvTitle", 134, 40, 56, 30, "LV.", 22, DARK_BROWN),
        text("lvText", 180, 40, 80, 30, "0", 22, DARK_BROWN),
        text("DMGText", 134, 64, 250, 64, "", 20, "#5A4632", "topLeft", bold=False),
        up,
        unlock,
        image("mask", 0, 0, 660, 130, "ui/mask_dark", active=False),
    ])


def rebirth_row():
    """The last entry of the skill list: the rebirth button, masked until the hero passes 500."""
    y = SKILLS * 140
    # The mask takes the press while the rebirth is out of reach.
    mask = image("mask", 0, 0, 660, 130, "ui/mask_dark", [
        image("lock", 300, 30, 64, 64, "icons/lock"),
        text("text", 380, 40, 260, 44, "Hero LV.501", 26, WHITE, outline=2.5),
    ], raycastTarget=True)
    return ui("rebirthRow", 0, y, 660, 130, {"Image": {"sprite": "ui/panel_row", "raycastTarget": False}}, [
        ui("headImage", 12, 10, 110, 110, {"Image": {"sprite": "icons/rebirth", "raycastTarget": False,
                                                    "preserveAspect": True}}),
        text("name", 134, 8, 250, 38, "Rebirth", 28, INK),
        text("description", 134, 50, 250, 70, "Start again from an early stage for gold", 20, "#5A4632",
             "topLeft", bold=False),
        button("rebirthButton", 392, 14, 250, 100, "ui/button_purple", "GameManager.ZhuanShengOpen", "GameManager",
               children=[
            text("text", 0, 28, 250, 44, "Rebirth", 30, WHITE, "center", outline=2.5)]),
        mask,
    ])


def skill_bar():
    """The fire buttons in a column at the right edge, under the boss challenge button: the skill's
    icon greyed, its coloured copy filled round as the cooldown passes (and emptied as the active
    time runs out)."""
    buttons = []
    for i in range(SKILLS):
        y = i * 84
        buttons.append(ui("skill%d" % i, 0, y, 80, 80,
                          {"Image": {"sprite": "skills/%d" % i, "color": "#6E6E6EFF"},
                           "Button": {"onClick": "SkillControl.SkillClick",
                                      "target": "Companions/skills/skill%d" % i}},
                          [image("mask", 0, 0, 80, 80, "skills/%d" % i, fillMethod="radial", fillAmount=1,
                                 fillOrigin=0),
                           text("timeText", -8, 23, 96, 34, "00：00", 22, WHITE, "center", outline=3,
                                active=False)],
                          active=False))
    return ui("skillBar", 634, 380, 80, 420, children=buttons)


def skill_fx():
    """The five skills' effects, each an animator the skill drives (bools "skill" and "attack",
    trigger "attack1")."""
    params = {"skill": "bool", "attack": "bool", "attack1": "trigger"}
    hidden = {"name": "hidden", "loop": True, "length": 1, "alpha": [[0, 0]]}

    def fx(name, pos, sprite, size, order, state):
        return {"name": name, "transform": {"pos": pos},
                "components": {"SpriteRenderer": {"sprite": sprite, "size": size, "order": order},
                               "Animator": {"params": params, "default": "hidden", "states": [hidden, state]}}}

    return {"name": "skillFx", "children": [
        # the big hit: a giant blade falls on the fruit for the skill's second and strikes
        fx("bigHit", [0, -0.85], "fx/big_hit", [3.4, 3.4], 8,
           {"name": "strike", "length": 1.15, "when": {"param": "attack1", "equals": 1}, "next": "hidden",
            "offset": [[0, 0, 3.2], [0.85, 0, 0.2], [1.0, 0, 0], [1.15, 0, 0]],
            "alpha": [[0, 0], [0.2, 1], [1.0, 1], [1.15, 0]],
            "scale": [[0, 0.7, 0.7], [0.85, 0.9, 0.9], [1.0, 1.35, 1.35], [1.15, 1.6, 1.6]]}),
        # hero frenzy: a red glow behind the warrior
        fx("heroGlow", [-2.05, -0.75], "fx/frenzy_glow", [3.6, 3.6], 0,
           {"name": "glow", "loop": True, "length": 0.8, "when": {"param": "skill", "is": True},
            "alpha": [[0, 0.75], [0.4, 1], [0.8, 0.75]], "scale": [[0, 1, 1], [0.4, 1.08, 1.08], [0.8, 1, 1]]}),
        # rapid hits: slashes flicker over the fruit
        fx("rapidSlashes", [0, -0.85], "fx/slash_0", [3.8, 3.8], 8,
           {"name": "slashes", "loop": True, "fps": 20, "when": {"param": "attack", "is": True},
            "sprites": ["fx/slash_0", "fx/slash_2", "fx/slash_1", "fx/slash_2"],
            "scale": [[0, 0.9, 0.9], [0.1, 1.1, 1.1], [0.2, 0.9, 0.9]]}),
        # fruit-fly coins: juice drops rain round the fruit
        fx("juiceRain", [0, 0.2], "fx/juice_rain", [4.4, 3.2], 7,
           {"name": "rain", "loop": True, "length": 0.6, "when": {"param": "skill", "is": True},
            "offset": [[0, 0, 0.15], [0.6, 0, -0.15]], "alpha": [[0, 0.9], [0.3, 1], [0.6, 0.9]]}),
        # partner frenzy: a golden aura under the partners
        fx("partnerGlow", [0, -3.22], "fx/partner_glow", [7.2, 1.6], 3,
           {"name": "glow", "loop": True, "length": 0.9, "when": {"param": "skill", "is": True},
            "alpha": [[0, 0.7], [0.45, 1], [0.9, 0.7]], "scale": [[0, 1, 1], [0.45, 1.02, 1.1], [0.9, 1, 1]]}),
    ]}


SKILL_FX = ["bigHit", "heroGlow", "rapidSlashes", "juiceRain", "partnerGlow"]


def skill_nodes():
    skills = []
    for i in range(SKILLS):
        skills.append({"name": "skill%d" % i,
                       "components": {"AudioSource": {"clip": "skill_use", "volume": 0.7}},
                       "behaviours": [{"type": "SkillControl",
                                       "refs": {"skillButton": "Canvas/skillBar/skill%d" % i,
                                                "skillPanel": "Canvas/skillPanel/list/content/row%d" % i,
                                                "attackAnim": "Companions/skillFx/" + SKILL_FX[i],
                                                "skillSound": "./"},
                                       "fields": {"id": i, "isHaveAnim": True}}]})
    return {"name": "skills", "children": skills}


# ---- the elf and its box ---------------------------------------------------------------------

def elf_nodes():
    path = {"name": "elfPath", "children": [
        # In low on the left, below the offers tab, and up its inner side; the loop stays above the
        # fruit's middle (where a dragging finger sweeps) and inside the controls at the edges.
        {"name": "begin", "transform": {"pos": [-4.8, -2.1]}},
        {"name": "gate", "transform": {"pos": [-2.0, -1.5]}},
        {"name": "p0", "transform": {"pos": [-2.0, 1.9]}},
        {"name": "p1", "transform": {"pos": [1.7, 2.0]}},
        {"name": "p2", "transform": {"pos": [2.0, 1.2]}},
        {"name": "p3", "transform": {"pos": [-1.6, 1.1]}},
        {"name": "end", "transform": {"pos": [-8.0, -2.4]}},
    ]}
    elf = {"name": "flyAngle", "transform": {"pos": [-4.8, -2.1]},
           "components": {
               "SpriteRenderer": {"sprite": "elf/elf", "size": [1.6, 1.5], "order": 9},
               "Animator": {"default": "fly", "states": [
                   {"name": "fly", "loop": True, "fps": 10, "sprites": ["elf/elf", "elf/elf_1", "elf/elf_2", "elf/elf_1"],
                    "offset": [[0, 0, 0], [0.4, 0, 0.08], [0.8, 0, 0]]}]},
               "Collider2D": {"shape": "circle", "radius": 0.6, "tag": "flyangel", "isTrigger": True},
               "AudioSource": {"clip": "elf_fly", "volume": 0.7}},
           "behaviours": [{"type": "FlyAngle", "refs": {
               "rewardBox": "Companions/rewardBox", "beginPos": "Companions/elfPath/begin",
               "runPos": ["Companions/elfPath/p%d" % k for k in range(4)], "endPos": "Companions/elfPath/end",
               "gatePos": "Companions/elfPath/gate",
               "music": "./"}}]}
    box = {"name": "rewardBox", "transform": {"pos": [-7, 3]},
           "components": {
               "SpriteRenderer": {"sprite": "elf/box", "size": [0.9, 0.9], "order": 10},
               "Body2D": {"type": "dynamic", "gravityScale": 0},
               "Collider2D": {"shape": "circle", "radius": 0.45, "tag": "rewardBox", "isTrigger": True},
               "AudioSource": {"clip": "box_open", "volume": 0.8}},
           "behaviours": [{"type": "RewardBox",
                           "refs": {"moreGoldPanel": "Canvas/boxOffers/moreGoldPanel",
                                    "moreGoldText": "Canvas/boxOffers/moreGoldPanel/panel/amount",
                                    "skillCoolDownPanel": "Canvas/boxOffers/skillCoolDownPanel",
                                    "skillControls": ["Companions/skills/skill%d" % k for k in range(SKILLS)],
                                    "openSound": "./"},
                           "fields": {"boxImages": ["elf/box", "elf/box_open"]}}]}
    return [path, elf, box]


def offer_panel(name, title, lines, reward_id, icon):
    """One of the box's offers: a video for a reward (the watch button carries its reward id)."""
    return {
        "name": name, "active": False,
        "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
        "components": {"Image": {"sprite": "ui/mask_dark"}},
        "children": [ui("panel", 80, 380, 560, 460, {"Image": {"sprite": "ui/panel_dialog"}}, [
            text("title", 0, 30, 560, 56, title, 38, BROWN, "center"),
            image("icon", 220, 100, 120, 120, icon),
            text("text", 30, 232, 500, 44, lines, 26, INK, "center", bold=False),
            # the reward dispatch reads the reward id from the pressed object's name
            button(str(reward_id), 150, 340, 260, 90, "ui/button_green", "ADAndMoney.BuyRequest", children=[
                image("video", 24, 18, 54, 54, "icons/video"),
                text("text", 84, 20, 170, 50, "Watch", 32, WHITE, "center", outline=2.5)]),
            button("closeButton", 488, 12, 64, 64, "ui/button_close", "RewardBox.OfferClose", "Companions/rewardBox"),
        ] + ([text("amount", 0, 280, 560, 48, "0", 36, DARK_BROWN, "center")] if reward_id == 30 else []))],
    }


def box_offers():
    return {
        "name": "boxOffers",
        "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
        "components": {"Canvas": {"sortingOrder": 25}},
        "children": [
            offer_panel("moreGoldPanel", "Elf's Treasure", "Watch a video to take the juice:", 30, "shop/juice_large"),
            offer_panel("skillCoolDownPanel", "Elf's Blessing", "Watch a video to end every skill cooldown", 31,
                        "icons/clock"),
        ],
    }


def world():
    friends, places = [], []
    for i in range(PARTNERS):
        node, place = partner_node(i)
        friends.append(node)
        places.append({"name": "pos%d" % i, "transform": {"pos": list(place)}})
    born_fx = {"name": "bornFx", "transform": {"pos": [-11, 0]},
               "components": {"SpriteRenderer": {"sprite": "fx/explore", "size": [2.2, 2.2], "order": 6},
                              "Animator": {"params": {"born": "trigger"}, "default": "hidden", "states": [
                                  {"name": "hidden", "loop": True, "length": 1, "alpha": [[0, 0]]},
                                  {"name": "born", "length": 0.6, "when": {"param": "born", "equals": 1},
                                   "next": "hidden", "alpha": [[0, 1], [0.6, 0]],
                                   "scale": [[0, 0.3, 0.3], [0.6, 1.3, 1.3]]}]}}}
    bullet = {"name": "bullet", "template": True, "transform": {"pos": [-11, 0]},
              "components": {"SpriteRenderer": {"sprite": "fx/bullet", "size": [0.5, 0.5], "order": 6},
                             "Animator": {"default": "spin", "states": [
                                 {"name": "spin", "loop": True, "length": 0.3,
                                  "scale": [[0, 1, 1], [0.15, 1.2, 0.85], [0.3, 1, 1]]}]}},
              "behaviours": [{"type": "Bullet", "fields": {"speed": 1, "lifeTime": 8, "hitRadius": 0.5}}]}
    return {"name": "Companions", "transform": {"pos": [0, 0]},
            "children": [{"name": "bornPositions", "children": places}] + friends +
                        [born_fx, bullet, skill_fx(), skill_nodes()] + elf_nodes()}


def write(name, node):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name + ".json"), "w", encoding="utf-8") as f:
        json.dump(node, f, ensure_ascii=False, indent=1)
        f.write("\n")


def main():
    write("companions", world())
    write("partner_panel", bottom_panel("partnerPanel", "PARTNERS", "GameManager.FriendUpLevelControl",
                                        [partner_row(i) for i in range(PARTNERS)], 140))
    write("skill_panel", bottom_panel("skillPanel", "SKILLS", "GameManager.UpLevelNumControl",
                                      [skill_row(i) for i in range(SKILLS)] + [rebirth_row()], 140))
    write("skill_bar", skill_bar())
    write("box_offers", box_offers())


if __name__ == "__main__":
    main()
