// The tutorial's frame: references, the title and comic, the dialog box and its typing, the
// masks and covers laid over the controls they name, the opening dialog with the name, the end.

#include "tutorial/new_hand_teacher.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <nlohmann/json.hpp>

#include "core/attribute.h"
#include "core/keys.h"
#include "game/currency.h"
#include "game/signals.h"
#include "game/wallet.h"
#include "online/record_bodies.h"
#include "platform/audio.h"
#include "platform/camera.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "tutorial/dialog_text.h"

namespace {

platform::Prefs& Store() {
    return platform::Engine::Current().prefs();
}

void SetShown(platform::Node* n, bool on) {
    if (n) n->SetActive(on);
}

// Reads a list of paths, or one path, from a fields value.
std::vector<std::string> PathList(const nlohmann::json& v) {
    std::vector<std::string> out;
    if (v.is_string()) out.push_back(v.get<std::string>());
    if (v.is_array())
        for (auto& p : v)
            if (p.is_string()) out.push_back(p.get<std::string>());
    return out;
}

constexpr float kHolePad = 10;
constexpr float kHandWidth = 120, kHandHeight = 140;

}  // namespace

void NewHandTeacher::Bind(platform::RefTable& t) {
    t.Refs("masks", masks);
    t.Ref("newHandMaskPanel", newHandMaskPanel);
    t.Ref("heroMask", heroMask);
    t.Ref("shopMask", shopMask);
    t.Ref("friendMask", friendMask);
    t.Ref("cover", cover);
    t.Ref("coverImage", coverImage);
    t.Ref("gameBeginButton", gameBeginButton);
    t.Ref("topStar", topStar);
    t.Refs("manHuaImags", manHuaImags);
    t.Ref("coverSkipButton", coverSkipButton);
    t.Ref("coverCloseButton", coverCloseButton);
    t.Ref("talkObj", talkObj);
    t.Refs("names", names);
    t.Refs("roleImages", roleImages);
    t.Ref("speakText", speakText);
    t.Ref("talkObjCloseButton", talkObjCloseButton);
    t.Ref("teacherOneButton", teacherOneButton);
    t.Ref("inputName", inputName);
    t.Ref("skipPanel", skipPanel);
    t.Ref("teacherTwoButton", teacherTwoButton);
    t.Ref("boxButton", boxButton);
    t.Ref("threeButton", threeButton);
    t.Ref("threeButton2", threeButton2);
    t.Ref("teacherFourButton", teacherFourButton);
    t.Refs("villageNextButtons", villageNextButtons);
    t.Ref("zhuanShenbutton", zhuanShenbutton);

    t.Field("villageSprite", villageSprite);
    t.Field("heroSprite", heroSprite);
    t.Field("fairySprite", fairySprite);
    if (const auto* v = t.RawField("coveSprites")) coveSprites = PathList(*v);
    if (const auto* v = t.RawField("posVector"); v && v->is_array() && v->size() == 2)
        posVector = {(*v)[0].get<float>(), (*v)[1].get<float>()};

    for (auto [name, field] : std::initializer_list<std::pair<const char*, std::string*>>{
             {"bosshp", &bosshp},
             {"goldText", &goldText},
             {"heroPanel", &heroPanel},
             {"herolv", &herolv},
             {"heroScrollRect", &heroScrollRect},
             {"friendPanel", &friendPanel},
             {"friendScrollRect", &friendScrollRect},
             {"friendUnlockButton", &friendUnlockButton},
             {"qianDaoSys", &qianDaoSys},
             {"villagePanel", &villagePanel},
             {"villageScroll", &villageScroll},
             {"barPanel", &barPanel},
             {"missonMask", &missonMask},
             {"friendChoosePanel", &friendChoosePanel},
             {"missonCompleteButton", &missonCompleteButton},
             {"missionSlider", &missionSlider},
             {"smithyPanel", &smithyPanel},
             {"smithyMask", &smithyMask},
             {"equiptText", &equiptText},
             {"equipPrice", &equipPrice},
             {"barPrice", &barPrice},
             {"smithyPrice", &smithyPrice},
             {"skillConten", &skillConten},
             {"zhuanShengPanel", &zhuanShengPanel},
             {"newHandGift", &newHandGift}})
        t.Field(name, *field);
    if (const auto* v = t.RawField("shopPanel")) shopPanel = PathList(*v);

    // What each mask lights, and what each cover keeps out of reach: other screens' controls.
    maskPlaces_.clear();
    if (const auto* v = t.RawField("maskTargets"); v && v->is_array()) {
        for (std::size_t k = 0; k < v->size() && k < masks.size(); ++k) {
            const auto& m = (*v)[k];
            Placement p;
            p.node = &masks[k]->node();
            if (m.is_object()) {
                if (m.contains("targets")) p.targets = PathList(m["targets"]);
                p.dim = m.value("dim", true);
                p.via = m.value("via", "");
            }
            maskPlaces_.push_back(std::move(p));
        }
    }
    lit_.assign(masks.size(), {});
    coverPlaces_.clear();
    if (const auto* v = t.RawField("coverTargets"); v && v->is_object()) {
        for (auto [name, node] : {std::pair{"heroMask", heroMask}, std::pair{"shopMask", shopMask},
                                  std::pair{"friendMask", friendMask}})
            if (v->contains(name)) coverPlaces_.push_back({node, PathList((*v)[name]), true, {}, {}});
    }
}

// ---- creation and start ------------------------------------------------------------------------

void NewHandTeacher::Awake() {
    // TeaCherTest: the elf waits for its lesson, the gift for the end.
    if (!runs) return;
    if (auto* fly = platform::Engine::Current().scenes().FindBehaviour("FlyAngle")) fly->node().SetActive(false);
    SetShown(Find(newHandGift), false);
}

void NewHandTeacher::Start() {
    if (!runs) {
        ApplyNoTutorial();
        return;
    }
    game::signals().heroLevelled.Connect(node(), [this](int level) {
        ++levelledSince_;
        if (level > 500) ZhuanShengTest();
    });
    // CoverShow: the title, on every start.
    cover->SetActive(true);
    StartRoutine("CoveImageChange", CoveImageChange());
    // The hero level read at start counts as read for the rebirth check.
    if (HeroLevel() > 500) ZhuanShengTest();
}

void NewHandTeacher::ApplyNoTutorial() {
    for (platform::Node* n : {cover, talkObj, newHandMaskPanel, heroMask, shopMask, friendMask, inputName,
                              skipPanel, teacherOneButton, teacherTwoButton, boxButton, threeButton,
                              threeButton2, teacherFourButton, zhuanShenbutton, talkObjCloseButton})
        SetShown(n, false);
    for (platform::Node* n : villageNextButtons) SetShown(n, false);
    ShopRunning();
}

void NewHandTeacher::LateUpdate() {
    if (!runs) return;
    // The covers first: the mask's look at what a press reaches sees them.
    for (const Placement& p : coverPlaces_)
        if (p.node && p.node->activeSelf()) Place(p, -1);
    int k = shownMask();
    if (k >= 0 && k < static_cast<int>(maskPlaces_.size())) Place(maskPlaces_[k], k);
}

// ---- title and comic -------------------------------------------------------------------------

platform::Routine NewHandTeacher::CoveImageChange() {
    co_await platform::WaitRealtime(0.1);
    coverImage->color = platform::Color::White();
    if (!coveSprites.empty()) coverImage->sprite = coveSprites[0];
    gameBeginButton->SetActive(true);
    topStar->SetActive(true);
}

void NewHandTeacher::GameBegin() {
    if (begun_) return;
    begun_ = true;
    gameBeginButton->SetActive(false);
    topStar->SetActive(false);
    StartRoutine("CoveImageChange2", CoveImageChange2());
}

platform::Routine NewHandTeacher::CoveImageChange2() {
    while (coverImage->color.a > 0.1f + 1e-4f) {
        co_await platform::WaitRealtime(0.1);
        coverImage->color = {1, 1, 1, coverImage->color.a - 0.1f};
    }
    coverImage->color = platform::Color::Black();
    coverImage->sprite.clear();
    coverSkipButton->SetActive(true);
    StartRoutine("ManHuaChange", ManHuaChange());
}

platform::Routine NewHandTeacher::ManHuaChange() {
    if (Store().GetInt(keys::kTeacher, 0) > 0) CartoonClose();
    for (platform::Image* page : manHuaImags) {
        page->node().SetActive(true);
        while (page->color.a < 0.95f) {
            co_await platform::WaitRealtime(0.05);
            page->color = {1, 1, 1, std::clamp(page->color.a + 0.05f, 0.0f, 1.0f)};
        }
        co_await platform::WaitRealtime(2);
    }
    coverSkipButton->SetActive(false);
    coverCloseButton->SetActive(true);
}

void NewHandTeacher::CartoonChange() {
    for (platform::Image* page : manHuaImags) {
        page->node().SetActive(true);
        page->color = platform::Color::White();
    }
    coverSkipButton->SetActive(false);
    coverCloseButton->SetActive(true);
}

void NewHandTeacher::CartoonClose() {
    // A second close (the player's press after the returning player's own) opens nothing more.
    if (coverClosed_) return;
    coverClosed_ = true;
    StartRoutine("CoveClose", CoveClose());
    TeacherPanelOpen();
}

platform::Routine NewHandTeacher::CoveClose() {
    co_await platform::WaitRealtime(0.3);
    cover->SetActive(false);
}

void NewHandTeacher::TeacherPanelOpen() {
    auto& prefs = Store();
    if (!prefs.HasKey(keys::kTeacher)) {
        StartRoutine("TeacherPanelLateOpen", TeacherPanelLateOpen());
        return;
    }
    int stage = prefs.GetInt(keys::kTeacher, 0);
    platform::Log(std::to_string(stage), "tc");
    // A stage past the last counts as finished.
    if (stage >= 5) {
        TeaCherOver2();
        return;
    }
    switch (stage) {
        case 1: TeacherPanelTwo(); break;
        case 2: TeacherPanelThree(); break;
        case 3: StartWatcher("FourPanelTest", FourPanelTest()); break;
        case 4:
            SetShown(shopMask, false);
            FiveTeacherBegin();
            break;
        default: break;
    }
}

// ---- dialog box ------------------------------------------------------------------------------

void NewHandTeacher::SpeakTextChange(std::string_view s) {
    // A new line takes the box: the one still typing stops, so it cannot end the new one's typing.
    StopRoutine("SpeakTextChange");
    StartRoutine("SpeakTextChange", Typing(std::string(s)));
}

platform::Routine NewHandTeacher::Typing(std::string line) {
    isSpeaker = true;
    std::vector<std::string_view> chars = tutorial::TypedCharacters(line);
    // Real time, and by the time gone rather than a wait per character: the line is complete
    // after n x 0.02 s whatever the frame rate, and goes on while the game stands paused.
    double start = platform::Time::realtimeSinceStartup();
    std::size_t shownChars = 0;
    std::string shown;
    double lastBlip = -kBlipEvery;
    while (shownChars < chars.size()) {
        co_await platform::NextFrame();
        double gone = platform::Time::realtimeSinceStartup() - start;
        auto due = static_cast<std::size_t>(std::floor(gone / kTypeStep + 1e-6));
        if (due <= shownChars) continue;
        bool spoke = false;
        for (; shownChars < due && shownChars < chars.size(); ++shownChars) {
            shown += chars[shownChars];
            spoke = spoke || chars[shownChars] != " ";
        }
        speakText->text = shown;
        // A soft blip as letters appear, at most a few a second so fast typing does not buzz.
        if (spoke && gone - lastBlip >= kBlipEvery) {
            lastBlip = gone;
            platform::Engine::Current().audio().PlayClip(kBlipClip, kBlipVolume);
        }
    }
    isSpeaker = false;
}

void NewHandTeacher::ElfSpeakerSetUp() {
    if (auto* label = names[0]->Find("name")) {
        if (auto* t = label->Get<platform::Text>()) t->text = std::string(kElf);
    }
    roleImages[0]->sprite = fairySprite;
    talkObj->SetActive(true);
    names[0]->SetActive(true);
    roleImages[0]->node().SetActive(true);
    names[1]->SetActive(false);
    roleImages[1]->node().SetActive(false);
}

void NewHandTeacher::TalkObjClose() {
    talkObj->SetActive(false);
    talkObjCloseButton->SetActive(false);
}

// ---- masks and covers ----------------------------------------------------------------------------

void NewHandTeacher::ShowMask(int k) {
    if (k < 0 || k >= static_cast<int>(masks.size())) return;
    masks[k]->SetIsOn(true);
    if (k < static_cast<int>(maskPlaces_.size())) Place(maskPlaces_[k], k);
}

void NewHandTeacher::MaskOff(int k) {
    if (k >= 0 && k < static_cast<int>(masks.size())) masks[k]->SetIsOn(false);
}

void NewHandTeacher::MasksOff() {
    for (platform::Toggle* m : masks) m->SetIsOn(false);
}

void NewHandTeacher::SetMask(int k) {
    if (k < 0) {
        MasksOff();
    } else if (shownMask() != k) {
        ShowMask(k);
    }
}

int NewHandTeacher::shownMask() const {
    for (std::size_t k = 0; k < masks.size(); ++k)
        if (masks[k]->isOn) return static_cast<int>(k);
    return -1;
}

std::optional<platform::CanvasRect> NewHandTeacher::MaskHole(int k) const {
    if (k < 0 || k >= static_cast<int>(lit_.size()) || !lit_[k].node) return std::nullopt;
    return lit_[k].hole;
}

std::string NewHandTeacher::MaskTarget(int k) const {
    if (k < 0 || k >= static_cast<int>(lit_.size())) return {};
    platform::Node* n = lit_[k].node.Get();
    return n ? n->Path() : std::string();
}

void NewHandTeacher::SetMaskTarget(int k, std::string path) {
    if (k >= 0 && k < static_cast<int>(maskPlaces_.size())) maskPlaces_[k].chosen = std::move(path);
}

namespace {

bool OnCanvas(platform::Vec2 c) {
    return c.x >= 0 && c.y >= 0 && c.x <= platform::kCanvasWidth && c.y <= platform::kCanvasHeight;
}

bool NamedClose(const platform::Node& n) {
    auto has = [](std::string s, std::string_view word) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s.find(word) != std::string::npos;
    };
    auto* b = n.Get<platform::Button>();
    return b && (has(n.name(), "close") || has(b->onClick.handler, "close"));
}

}  // namespace

std::vector<platform::Node*> NewHandTeacher::ShownTargets(const Placement& p) const {
    std::vector<platform::Node*> out;
    if (!p.chosen.empty())
        if (platform::Node* n = Find(p.chosen); n && n->activeInHierarchy()) out.push_back(n);
    for (const std::string& path : p.targets) {
        platform::Node* n = Find(path);
        if (!n || !n->activeInHierarchy()) continue;
        // A panel slid out of view keeps its controls active: those are not on screen to press.
        if (n->hasRect() && !OnCanvas(platform::ComputeCanvasRect(*n).center())) continue;
        out.push_back(n);
    }
    return out;
}

bool NewHandTeacher::Reached(const platform::Node& target, const Placement& p, bool cover,
                             platform::Node** hit) const {
    platform::Vec2 c = RectOf(target).center();
    // A world object is pressed through the element that takes presses on it (the battle area).
    platform::Node* takes = target.hasRect() ? const_cast<platform::Node*>(&target) : Find(p.via);
    if (!takes || !OnCanvas(c)) return false;
    auto& input = platform::Engine::Current().input();
    platform::Node* top = nullptr;
    platform::Node* got = input.PressTargetAt(c, &top);
    if (hit) *hit = top;
    // A cover keeps a whole row or tab out of reach: anything of it under the point.
    if (cover) return top && (top == takes || top->IsChildOf(*takes));
    // The control a press there goes to; a plain element (a lock) when it is the one named.
    return got ? got == takes : top == takes;
}

platform::CanvasRect NewHandTeacher::RectOf(const platform::Node& n) const {
    if (n.hasRect()) return platform::ComputeCanvasRect(n);
    // A world object: its sprite's box through the camera.
    auto& screen = platform::Engine::Current().screen();
    platform::Vec2 size{1, 1};
    if (auto* sr = n.Get<platform::SpriteRenderer>()) size = sr->size;
    platform::Vec2 scale = n.lossyScale();
    platform::Vec2 half{std::abs(size.x * scale.x) / 2, std::abs(size.y * scale.y) / 2};
    platform::Vec2 a = platform::ScreenToCanvas(
        screen, platform::WorldToScreen(screen, n.position() + platform::Vec2{-half.x, half.y}));
    platform::Vec2 b = platform::ScreenToCanvas(
        screen, platform::WorldToScreen(screen, n.position() + platform::Vec2{half.x, -half.y}));
    return platform::CanvasRect{a.x, a.y, b.x - a.x, b.y - a.y};
}

platform::Node* NewHandTeacher::CloseOver(platform::Node* hit) {
    auto& input = platform::Engine::Current().input();
    if (!hit) return nullptr;
    // The same screen as last frame: its close is looked at again, not searched for.
    if (hit->handle() == closeHit_) {
        platform::Node* close = closeFound_.Get();
        if (!close) return nullptr;
        platform::Vec2 c = platform::ComputeCanvasRect(*close).center();
        if (close->activeInHierarchy() && OnCanvas(c) && input.PressTargetAt(c) == close) return close;
    }
    closeHit_ = hit->handle();
    closeFound_ = {};
    // The nearest screen around the covering element that has a close button of its own, one a
    // press reaches; the scene's root canvas is no screen of its own.
    for (platform::Node* a = hit; a && a->parent(); a = a->parent()) {
        std::vector<platform::Node*> level{a};
        while (!level.empty()) {
            std::vector<platform::Node*> next;
            for (platform::Node* n : level) {
                if (!n->activeInHierarchy()) continue;
                if (NamedClose(*n) && n->Get<platform::Button>()->interactable && n->hasRect()) {
                    platform::Vec2 c = platform::ComputeCanvasRect(*n).center();
                    if (OnCanvas(c) && input.PressTargetAt(c) == n) {
                        closeFound_ = n->handle();
                        return n;
                    }
                }
                next.insert(next.end(), n->children().begin(), n->children().end());
            }
            level = std::move(next);
        }
    }
    return nullptr;
}

void NewHandTeacher::PlaceNode(platform::Node& n, const platform::CanvasRect& r) {
    // Children of a full-canvas layer, anchored at its top-left corner.
    auto& rt = n.rect();
    rt.anchorMin = rt.anchorMax = {0, 1};
    rt.pivot = {0, 1};
    rt.anchoredPosition = {r.x, -r.y};
    rt.sizeDelta = {std::max(r.w, 0.0f), std::max(r.h, 0.0f)};
}

void NewHandTeacher::Place(const Placement& p, int k) {
    if (!p.node) return;
    constexpr float W = platform::kCanvasWidth, H = platform::kCanvasHeight;
    constexpr platform::CanvasRect kAway{-4000, -4000, 0, 0};
    platform::Node* shade = p.node->Find("shade");
    platform::Node* parts = shade ? shade : p.node;
    // Out of the way first, so the look below sees what lies under the mask, not the mask itself.
    for (platform::Node* c : parts->children()) PlaceNode(*c, kAway);
    if (!shade) PlaceNode(*p.node, kAway);
    Lit lit;
    const std::vector<platform::Node*> shown = ShownTargets(p);
    platform::Node* over = nullptr;  // what lies at the first one's centre
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (Reached(*shown[i], p, k < 0, i == 0 ? &over : nullptr)) {
            lit = {shown[i]->handle(), RectOf(*shown[i])};
            break;
        }
    if (!lit.node && k >= 0 && over) {
        // Another screen lies over it: that screen's close button is lit first.
        if (platform::Node* close = CloseOver(over))
            lit = {close->handle(), platform::ComputeCanvasRect(*close)};
    }
    if (k >= 0 && k < static_cast<int>(lit_.size())) lit_[k] = lit;
    if (!lit.node) return;  // nothing to reach: nothing dims or points, no step is left without a way on
    const platform::CanvasRect& hole = lit.hole;
    if (!shade) {
        PlaceNode(*p.node, hole);  // a cover sits right over its control
        return;
    }
    platform::CanvasRect h{hole.x - kHolePad, hole.y - kHolePad, hole.w + 2 * kHolePad,
                           hole.h + 2 * kHolePad};
    auto put = [&](const char* name, platform::CanvasRect r) {
        if (platform::Node* c = parts->Find(name)) PlaceNode(*c, r);
    };
    if (p.dim) {
        put("top", {0, 0, W, std::max(h.y, 0.0f)});
        put("bottom", {0, h.y + h.h, W, std::max(H - h.y - h.h, 0.0f)});
        put("left", {0, h.y, std::max(h.x, 0.0f), h.h});
        put("right", {h.x + h.w, h.y, std::max(W - h.x - h.w, 0.0f), h.h});
        put("ring", h);
    }
    // The hand points up at the hole from below, or down from above when there is no room below;
    // a whole screen lit (a list to look at) needs no finger.
    platform::Node* hand = parts->Find("hand");
    if (!hand || h.w * h.h > 0.4f * W * H) return;
    float cx = h.x + h.w / 2;
    platform::CanvasRect under{cx - kHandWidth / 2, h.y + h.h - 12, kHandWidth, kHandHeight};
    platform::CanvasRect above{cx - kHandWidth / 2, h.y + 12 - kHandHeight, kHandWidth, kHandHeight};
    bool below = under.y + under.h <= H;
    // The speech bubble is drawn over the masks: a hand behind it would not be seen.
    if (below && above.y >= 0 && talkObj->activeInHierarchy())
        if (platform::Node* bubble = talkObj->Find("bubble")) {
            platform::CanvasRect b = platform::ComputeCanvasRect(*bubble);
            auto meets = [&](const platform::CanvasRect& r) {
                return r.x < b.x + b.w && b.x < r.x + r.w && r.y < b.y + b.h && b.y < r.y + r.h;
            };
            if (meets(under) && !meets(above)) below = false;
        }
    float top = below ? under.y : above.y;
    PlaceNode(*hand, {cx - kHandWidth / 2, top, kHandWidth, kHandHeight});
    auto& rt = hand->rect();
    rt.localRotation = below ? 0.0f : 180.0f;
    if (!below) {
        rt.pivot = {0.5f, 0.5f};
        rt.anchoredPosition = {cx, -(top + kHandHeight / 2)};
    }
}

// ---- lookups into other screens --------------------------------------------------------------------

platform::Node* NewHandTeacher::Find(std::string_view path) const {
    if (path.empty()) return nullptr;
    return platform::Engine::Current().scenes().Find(path);
}

bool NewHandTeacher::Shown(std::string_view path) const {
    platform::Node* n = Find(path);
    return n && n->activeInHierarchy();
}

float NewHandTeacher::AnchoredY(std::string_view path, float whenMissing) const {
    platform::Node* n = Find(path);
    if (!n) return whenMissing;
    // A hidden panel is down, wherever it was left.
    if (!n->activeInHierarchy()) return -1000;
    return n->rect().anchoredPosition.y;
}

void NewHandTeacher::SetScrolling(std::string_view path, bool on) {
    if (platform::Node* n = Find(path))
        if (auto* s = n->Get<platform::ScrollView>()) s->enabled = on;
}

bool NewHandTeacher::Press(std::string_view handler, std::string_view arg, std::string_view target) {
    auto& reg = platform::Engine::Current().registry();
    if (!reg.HasHandler(handler)) return false;
    platform::Binding b{std::string(handler), std::string(arg), std::string(target)};
    return reg.Invoke(b, &node());
}

void NewHandTeacher::ShopRunning() {
    if (auto* shop = platform::Engine::Current().scenes().FindBehaviour("ShopControl")) shop->SetEnabled(true);
}

int NewHandTeacher::HeroLevel() const {
    auto hero = nlohmann::json::parse(Store().GetString(keys::kHeroInfor, "{}"), nullptr, false);
    if (!hero.is_object()) return 0;
    auto it = hero.find("lvNum");
    return it != hero.end() && it->is_number() ? it->get<int>() : 0;
}

void NewHandTeacher::TopUp(game::Currency c, double amount) {
    double have = game::Wallet::Balance(c);
    if (have < amount) game::Wallet::Add(c, amount - have);
}

void NewHandTeacher::TopUpForHeroLevel() {
    auto hero = nlohmann::json::parse(Store().GetString(keys::kHeroInfor, "{}"), nullptr, false);
    if (!hero.is_object() || !hero.contains("needGold") || !hero["needGold"].is_number()) return;
    // A little over the price: the purchase compares rounded amounts.
    TopUp(game::Currency::Juice,
          std::ceil(hero["needGold"].get<double>() * static_cast<double>(Attribute::attribute4) * 1.01) + 1);
}

void NewHandTeacher::StartWatcher(std::string_view name, platform::Routine r) {
    // One watcher of a kind: a second press on a next button while its line types starts none.
    StopRoutine(name);
    StartRoutine(name, std::move(r));
}

// ---- opening dialog ------------------------------------------------------------------------------

platform::Routine NewHandTeacher::TeacherPanelLateOpen() {
    co_await platform::Wait(1);
    talkObj->SetActive(true);
    for (int i = 0; i < 2; ++i)
        if (auto* label = names[i]->Find("name"))
            if (auto* t = label->Get<platform::Text>()) t->text = std::string(i == 0 ? kChief : kWarrior);
    names[0]->SetActive(true);
    names[1]->SetActive(false);
    roleImages[0]->sprite = villageSprite;
    roleImages[1]->sprite = heroSprite;
    roleImages[0]->node().SetActive(true);
    roleImages[1]->node().SetActive(false);
    SpeakTextChange(speakWord[0]);
    teacherOneButton->SetActive(true);
}

void NewHandTeacher::TeacherPanelOneChange() {
    if (isSpeaker) return;
    teacherOneButton->SetActive(false);
    bool warrior = speaknum == 0;
    names[1]->SetActive(warrior);
    roleImages[1]->node().SetActive(warrior);
    names[0]->SetActive(!warrior);
    roleImages[0]->node().SetActive(!warrior);
    int old = speaknum++;
    switch (old) {
        case 0: SpeakTextChange(speakWord[1]); break;
        case 1:
            SpeakTextChange(speakWord[2]);
            StartRoutine(ShowNameLater());
            break;
        case 2:
            SpeakTextChange(tutorial::PutName(speakWord[3], Store().GetString(keys::kPlayName, "")));
            break;
        case 3:
            talkObj->SetActive(false);
            teacherOneButton->SetActive(false);
            TeacherPanelTwo();
            platform::Log("阶段1结束");
            break;
        default: return;
    }
    if (speaknum != 4) StartRoutine("NextAgainLater", NextAgainLater());
}

platform::Routine NewHandTeacher::ShowNameLater() {
    co_await platform::Wait(0.6);
    inputName->SetActive(true);
}

platform::Routine NewHandTeacher::NextAgainLater() {
    co_await platform::Wait(1);
    // Never while the name or the skip question waits for an answer: the next press would pass
    // the name by.
    if (inputName->activeSelf() || skipPanel->activeSelf()) co_return;
    if (speaknum == 2 && !nameConfirmed_) co_return;
    teacherOneButton->SetActive(true);
}

void NewHandTeacher::SayOnNamePanel(const std::string& why) {
    platform::Node* hint = inputName->Find("hint");
    if (auto* label = hint ? hint->Get<platform::Text>() : nullptr) label->text = why;
}

void NewHandTeacher::NameInputConfirm() {
    auto& prefs = Store();
    // One record and one opening, however often it is pressed, and never over progress made.
    if (nameConfirmed_ || !inputName->activeSelf() || prefs.HasKey(keys::kTeacher)) return;
    platform::Node* field = inputName->Find("name");
    auto* input = field ? field->Get<platform::TextInput>() : nullptr;
    if (!input) return;
    std::string name = tutorial::CleanName(input->text);
    if (name.empty()) {
        // The panel stays open and says why. A field of control characters alone looks empty too.
        SayOnNamePanel("Type a name first");
        return;
    }
    SayOnNamePanel("");
    nameConfirmed_ = true;
    {
        platform::Prefs::Transaction tx(prefs);
        prefs.SetString(keys::kPlayName, name);
        prefs.SetInt(keys::kTeacher, 1);
        game::Wallet::Set(game::Currency::Juice, 1000);
        if (!prefs.HasKey(keys::kResourceNum)) game::Wallet::Set(game::Currency::Gold, 0);
        if (!prefs.HasKey(keys::kStoneNum)) game::Wallet::Set(game::Currency::Ore, 0);
        tx.Commit();
    }
    // GoldTextChange("1.0k"): the juice counter shows the starting juice as the opening writes it.
    if (platform::Node* label = Find(goldText))
        if (auto* t = label->Get<platform::Text>()) t->text = "1.0k";
    inputName->SetActive(false);
    // The greeting follows the name even when the question is still being typed.
    StopRoutine("SpeakTextChange");
    isSpeaker = false;
    TeacherPanelOneChange();
    // The record: a JSON body built from the store, the name as a plain string value.
    SendInsert(name);
    // Asked once: a player who knows the game may leave the lessons out.
    skipPanel->SetActive(true);
}

void NewHandTeacher::SkipTutorial() {
    if (!skipPanel->activeSelf()) return;
    skipPanel->SetActive(false);
    StopRoutine("NextAgainLater");
    auto& prefs = Store();
    {
        platform::Prefs::Transaction tx(prefs);
        prefs.SetInt(keys::kTeacherOver, 1);
        prefs.SetInt(keys::kTeacherOver2, 1);
        prefs.SetInt(keys::kTeacherOver3, 1);
        prefs.SetInt(keys::kTeacher, 5);
        tx.Commit();
    }
    StopRoutine("SpeakTextChange");
    isSpeaker = false;
    talkObj->SetActive(false);
    teacherOneButton->SetActive(false);
    speaknum = 4;
    TeaCherOver2();
}

void NewHandTeacher::KeepTutorial() {
    if (!skipPanel->activeSelf()) return;
    skipPanel->SetActive(false);
    StartRoutine("NextAgainLater", NextAgainLater());
}

// ---- end state ------------------------------------------------------------------------------------

void NewHandTeacher::TeaCherOver2() {
    ShowMask(9);
    newHandMaskPanel->SetActive(false);
    // Every cover goes: a restart at the end would otherwise keep the hero and partner covers.
    for (platform::Node* n : {shopMask, heroMask, friendMask}) SetShown(n, false);
    if (auto* fly = platform::Engine::Current().scenes().FindBehaviour("FlyAngle")) fly->node().SetActive(true);
    ShopRunning();
    if (!Store().HasKey(keys::kNewHand)) SetShown(Find(newHandGift), true);
}
