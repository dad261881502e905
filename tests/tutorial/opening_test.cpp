// The title, the comic, the opening dialog and the name, on the real scene.

#include "game/currency.h"
#include "game/wallet.h"
#include "tutorial_scene.h"

namespace {

using Opening = TutorialScene;

TEST_F(Opening, TitleFadesToTheComicAndTheCloseOpensTheDialog) {
    Load();
    EXPECT_TRUE(Shown("cover"));
    EXPECT_FALSE(Shown("cover/gameBeginButton"));
    driver->RunSeconds(0.15);
    EXPECT_TRUE(Shown("cover/gameBeginButton"));
    // The cover blocks the battle behind it.
    EXPECT_FALSE(driver->PressButton("Canvas/tabBar/heroTab"));

    Press("cover/gameBeginButton");
    auto* cover = driver->Get(Own("cover")).Get<platform::Image>();
    // Nine steps of 0.1 s from opaque to 0.1, then black and the skip button.
    driver->RunSeconds(0.85);
    EXPECT_GT(cover->color.a, 0.1f);
    EXPECT_FALSE(Shown("cover/coverSkipButton"));
    driver->RunSeconds(0.15);
    EXPECT_EQ(cover->color, platform::Color::Black());
    EXPECT_TRUE(Shown("cover/coverSkipButton"));

    Press("cover/coverSkipButton");
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(driver->Get(Own("cover/manHua" + std::to_string(p))).Get<platform::Image>()->color.a, 1.0f);
    EXPECT_TRUE(Shown("cover/coverCloseButton"));
    Press("cover/coverCloseButton");
    driver->RunSeconds(0.35);
    EXPECT_FALSE(Shown("cover"));
    // The chief speaks the first line a second after the close.
    ASSERT_TRUE(LineDone());
    EXPECT_TRUE(Shown("talkObj"));
    EXPECT_EQ(driver->LabelText(Own("talkObj/name0/name")), "Chief");
    EXPECT_EQ(Spoken(), std::string(NewHandTeacher::speakWord[0]));
    EXPECT_EQ(teacher->roleImages[0]->sprite, teacher->villageSprite);
}

TEST_F(Opening, TheComicPlaysItsFourPagesToTheCloseButton) {
    Load();
    PressWhenShown("cover/gameBeginButton", 1);
    // 1 s of fade, then four pages of 19 steps of 0.05 s and 2 s each.
    driver->RunSeconds(1.0 + 4 * (19 * 0.05 + 2) - 0.5);
    EXPECT_FALSE(Shown("cover/coverCloseButton"));
    driver->RunSeconds(1);
    EXPECT_TRUE(Shown("cover/coverCloseButton"));
    EXPECT_FALSE(Shown("cover/coverSkipButton"));
}

TEST_F(Opening, ANameMakesStageOneWithTheStartingBalancesAndTheGreeting) {
    MakeDriver();
    prefs().SetString(keys::kResourceNum, "7");
    Load();
    NameThePlayer("Ann");
    EXPECT_EQ(prefs().GetString(keys::kPlayName), "Ann");
    EXPECT_EQ(prefs().GetInt(keys::kTeacher, 0), 1);
    EXPECT_EQ(prefs().GetString(keys::kGoldNum), "1000");
    EXPECT_EQ(prefs().GetString(keys::kResourceNum), "7");
    EXPECT_EQ(prefs().GetString(keys::kStoneNum), "0");
    EXPECT_EQ(driver->LabelText("Canvas/topBar/juicePill/value"), "1.0k");
    EXPECT_FALSE(Shown("inputName"));
    ASSERT_TRUE(LineDone());
    EXPECT_EQ(Spoken(), "It's you, Ann. Here, this is the best sword in the village, take it!");
    EXPECT_EQ(driver->LabelText(Own("talkObj/name0/name")), "Chief");
    EXPECT_TRUE(Shown("talkObj/name0"));
}

TEST_F(Opening, TheNextButtonStaysHiddenWhileTheNameIsAsked) {
    Load();
    ToTheNameQuestion();
    driver->RunSeconds(3);
    EXPECT_FALSE(Shown("teacherOneButton"));
    EXPECT_FALSE(prefs().HasKey(keys::kTeacher));
    // An empty name is ignored and the panel stays.
    Press("inputName/confirm");
    EXPECT_TRUE(Shown("inputName"));
    EXPECT_FALSE(prefs().HasKey(keys::kPlayName));
    // A single blank is a name.
    TypeName(" ");
    Press("inputName/confirm");
    EXPECT_EQ(prefs().GetString(keys::kPlayName, "-"), " ");
    // The skip question first; then the next button is back.
    ASSERT_TRUE(Shown("skipPanel"));
    Press("skipPanel/keepButton");
    ASSERT_TRUE(LineDone());
    PressWhenShown("teacherOneButton", 3);
    // The tapping lesson: the elf speaks.
    EXPECT_EQ(prefs().GetInt(keys::kTeacher, 0), 1);
    EXPECT_TRUE(Shown("teacherTwoButton"));
    EXPECT_EQ(driver->LabelText(Own("talkObj/name0/name")), "ELF");
}

TEST_F(Opening, ANameIsKeptSafeAndBounded) {
    Load();
    ToTheNameQuestion();
    // The field keeps 32 characters; control characters go, "{0}" stays as typed.
    auto* input = driver->Get(Own("inputName/name")).Get<platform::TextInput>();
    input->text = "{0}\x01\"Bo\"\n" + std::string(40, 'x');
    Press("inputName/confirm");
    std::string name = prefs().GetString(keys::kPlayName);
    EXPECT_EQ(name, "{0}\"Bo\"" + std::string(25, 'x'));
    ASSERT_TRUE(LineDone());
    EXPECT_EQ(Spoken(), "It's you, " + name + ". Here, this is the best sword in the village, take it!");
}

TEST_F(Opening, PressesWhileALineTypesChangeNothing) {
    Load();
    PastTheTitle();
    ASSERT_TRUE(RunUntil([&] { return Shown("teacherOneButton"); }, 3));
    ASSERT_TRUE(teacher->isSpeaker);
    Press("teacherOneButton");
    EXPECT_EQ(teacher->speaknum, 0);
    EXPECT_TRUE(teacher->names[0]->activeSelf());
    EXPECT_FALSE(teacher->names[1]->activeSelf());
}

TEST_F(Opening, TheSkipEndsAsAFinishedTutorial) {
    Load();
    NameThePlayer("Kim");
    ASSERT_TRUE(Shown("skipPanel"));
    Press("skipPanel/skipButton");
    for (auto key : {keys::kTeacherOver, keys::kTeacherOver2, keys::kTeacherOver3}) EXPECT_EQ(prefs().GetInt(key, 0), 1);
    EXPECT_EQ(prefs().GetInt(keys::kTeacher, 0), 5);
    EXPECT_FALSE(Shown("newHandMaskPanel"));
    EXPECT_FALSE(Shown("talkObj"));
    driver->RunSeconds(3);
    EXPECT_FALSE(Shown("teacherOneButton"));
    // The battle is the player's: the hero tab opens the hero panel.
    EXPECT_TRUE(driver->PressButton("Canvas/tabBar/heroTab"));
    EXPECT_TRUE(driver->IsActive("Canvas/heroPanel"));
}

}  // namespace
