// The dialog's text: names made safe, the name put into a line, and the typing by characters.

#include "tutorial/dialog_text.h"
#include "platform/audio.h"
#include "tutorial_scene.h"

namespace {

TEST(DialogText, NamesAreCleanedAndBounded) {
    struct Case {
        std::string typed, kept;
    };
    const Case cases[] = {
        {" ", " "},
        {"Ann", "Ann"},
        {"A\tn\nn\x7f", "Ann"},
        {"Z\xC2\x85oe\xE2\x80\xA8", "Zoe"},           // C1 control and line separator
        {"\xFF\xC3(Bo", "(Bo"},                        // broken bytes
        {std::string(33, 'a'), std::string(32, 'a')},  // the server's limit
        // Bidirectional controls: marks, embeddings, overrides, isolates and the Arabic mark.
        {"Ann\u202Enimda", "Annnimda"},
        {"\u202A\u202B" "A" "\u202C\u202D", "A"},
        {"\u2066" "B" "\u2067\u2068\u2069", "B"},
        {"\u200E" "C" "\u200F\u061C", "C"},
        {"\u200DZ\u202Fw\u2070", "\u200DZ\u202Fw\u2070"},  // neighbours stay
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tutorial::CleanName(c.typed), c.kept) << c.typed;
    }
    // 40 three-byte characters keep 32 whole ones.
    std::string wide;
    for (int i = 0; i < 40; ++i) wide += "\xE5\x90\x8D";
    EXPECT_EQ(tutorial::CleanName(wide), wide.substr(0, 32 * 3));
}

TEST(DialogText, TheNameGoesInLiterally) {
    EXPECT_EQ(tutorial::PutName("It's you.{0}.Here", "Ann"), "It's you.Ann.Here");
    EXPECT_EQ(tutorial::PutName("Great!{0}!LV500!", ""), "Great!!LV500!");
    // A name that looks like a placeholder must not be expanded again after it is put in.
    EXPECT_EQ(tutorial::PutName("a{0}b", "{0}{1}"), "a{0}{1}b");
}

TEST(DialogText, TypingNeverSplitsACharacter) {
    auto chars = tutorial::TypedCharacters("a\xE2\x80\xA6\xF0\x9F\x8D\x8E!");
    // Nine bytes make four characters of 1, 3, 4 and 1 bytes. The size is asserted because the
    // indexing below relies on it.
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[1], "\xE2\x80\xA6");
    EXPECT_EQ(chars[2], "\xF0\x9F\x8D\x8E");
}

using Typing = TutorialScene;

TEST_F(Typing, ALineOfFortyCharactersIsShownAfterPointEightSeconds) {
    Load();
    // 37 digits and three marks make 40 characters in 44 bytes; at 0.02 seconds each they take 0.8
    // seconds.
    const std::string line = "0123456789012345678901234567890123456\xE2\x80\xA6\xE3\x80\x82!";  // 40
    auto& label = *teacher->speakText;
    label.text = "before";
    teacher->SpeakTextChange(line);
    EXPECT_TRUE(teacher->isSpeaker);
    EXPECT_EQ(label.text, "before");  // kept until the first character shows
    driver->RunSeconds(0.4);
    EXPECT_TRUE(teacher->isSpeaker);
    EXPECT_LT(label.text.size(), line.size());
    // Whole characters only, at every frame.
    for (int i = 0; i < 30; ++i) {
        driver->RunFrames(1);
        EXPECT_EQ(line.compare(0, label.text.size(), label.text), 0);
    }
    driver->RunSeconds(0.3 - 30 * driver->step() + 0.12);
    EXPECT_EQ(label.text, line);
    EXPECT_FALSE(teacher->isSpeaker);
}

TEST_F(Typing, ANewLineStopsTheOneStillTyping) {
    Load();
    // Fifty characters need about a second, so this line is still typing when the next one comes
    // at 0.2.
    teacher->SpeakTextChange(std::string(50, 'a'));
    driver->RunSeconds(0.2);
    teacher->SpeakTextChange("bb");
    driver->RunSeconds(0.1);
    EXPECT_EQ(teacher->speakText->text, "bb");
    EXPECT_FALSE(teacher->isSpeaker);
    // Long enough for the first line to have finished, so typing that had not been stopped would
    // have overwritten the text by now.
    driver->RunSeconds(1);
    EXPECT_EQ(teacher->speakText->text, "bb");
}

using NameAnswer = TutorialScene;

TEST_F(NameAnswer, ANameNotTakenSaysWhyOnThePanel) {
    Load();
    ToTheNameQuestion();
    const std::string hint = Own("inputName/hint");
    EXPECT_EQ(driver->LabelText(hint), "");
    auto* input = driver->Get(Own("inputName/name")).Get<platform::TextInput>();
    // Nothing typed, or only characters a name cannot keep (which look like nothing).
    for (const std::string typed : {"", "\u202E\x01"}) {
        input->text = typed;
        Press("inputName/confirm");
        EXPECT_TRUE(Shown("inputName"));
        EXPECT_TRUE(driver->IsActive(hint));
        EXPECT_EQ(driver->LabelText(hint), "Type a name first");
        EXPECT_FALSE(prefs().HasKey(keys::kPlayName));
    }
    // A right-to-left override inside a name goes; the rest is the name.
    input->text = "Ann\u202Eo";
    Press("inputName/confirm");
    EXPECT_FALSE(Shown("inputName"));
    EXPECT_EQ(prefs().GetString(keys::kPlayName), "Anno");
    EXPECT_EQ(driver->LabelText(hint), "");
}

}  // namespace

namespace {

using TypingSound = TutorialScene;

TEST_F(TypingSound, LettersBlipSoftlyAFewTimesASecondAndSpacesAndQuietLinesDoNot) {
    Load();
    auto* audio = dynamic_cast<platform::SilentAudio*>(&driver->engine().audio());
    ASSERT_NE(audio, nullptr);
    auto blips = [&] {
        int n = 0;
        for (const auto& c : audio->Clips()) n += c.path == NewHandTeacher::kBlipClip ? 1 : 0;
        return n;
    };
    audio->ClearRecord();
    teacher->SpeakTextChange(std::string(50, 'a'));  // a second of typing
    driver->RunSeconds(1.2);
    const int letters = blips();
    // One blip per 0.07 s at most, not one per letter (fifty), and some.
    EXPECT_GE(letters, 8);
    EXPECT_LE(letters, static_cast<int>(1.0 / NewHandTeacher::kBlipEvery) + 1);
    for (const auto& c : audio->Clips()) {
        if (c.path == NewHandTeacher::kBlipClip) {
            EXPECT_LT(c.volume, 0.5f);
        }
    }

    audio->ClearRecord();
    teacher->SpeakTextChange(std::string(30, ' '));
    driver->RunSeconds(1);
    EXPECT_EQ(blips(), 0);

    audio->ClearRecord();
    driver->engine().audio().SetSoundOn(false);
    teacher->SpeakTextChange(std::string(30, 'b'));
    driver->RunSeconds(1);
    EXPECT_EQ(blips(), 0);  // sound effects off: no blips
}

}  // namespace
