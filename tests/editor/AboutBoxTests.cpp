/*
 * Tests the dialogs that a click on the editor's logo opens: the About box, and the update prompt
 * that comes first when a newer version is reported. Helpers find the modal AlertWindow, wait for
 * it to show, count alert windows on the desktop, read and click its text buttons, and deliver
 * keys through its peer as the window system would. Each test sets the display language through
 * the locale variables before it builds an EditorWindow. The fixture's destructor restores the
 * language and typeface and drains the message queue, so a dialog callback from one test cannot
 * run inside the next.
 */
#include "EditorTestSupport.h"

#include <cstdlib>

using editorTest::EditorWindow;
using editorTest::pumpUntil;
using editorTest::setLanguage;

namespace
{
// Expected About text in English, compared character for character with the box's description
// after its title and ". ".
const juce::String englishBody = "Version:1.0.2\n"
                                 "\n"
                                 "Sound design : Ivo Zemka\n"
                                 "UI Design :  Lena Varga\n"
                                 "Development : ZEMKA-AUDIO\n"
                                 "Distribute : Nordlys Music Trading, Halden Audio\n"
                                 "\n"
                                 "Copyright (c) 2026 ZEMKA-AUDIO. All rights reserved.";

// The Japanese About text, built from UTF-8 bytes so that the comparison does not depend on the
// source file's encoding.
const juce::String japaneseBody = juce::String::fromUTF8 (
    "Version:1.0.2\n"
    "\n"
    "\xe3\x82\xb5\xe3\x82\xa6\xe3\x83\xb3\xe3\x83\x89\xe3\x83\x87\xe3\x82\xb6\xe3\x82\xa4\xe3\x83\xb3 : Ivo "
    "Zemka\n"
    "UI\xe3\x83\x87\xe3\x82\xb6\xe3\x82\xa4\xe3\x83\xb3 : Lena Varga\n"
    "\xe9\x96\x8b\xe7\x99\xba : ZEMKA-AUDIO\xef\xbc\x88\xe3\x82\xbc\xe3\x83\xa0\xe3\x82\xab\xe3\x83\xbb"
    "\xe3\x82\xaa\xe3\x83\xbc\xe3\x83\x87\xe3\x82\xa3\xe3\x82\xaa\xef\xbc\x89\n"
    "\xe8\xb2\xa9\xe5\xa3\xb2 : Nordlys Music Trading, Halden Audio\n"
    "\n"
    "Copyright (c) 2026 ZEMKA-AUDIO. All rights reserved.");

const juce::String japaneseAboutTitle =
    juce::String::fromUTF8 ("Skarvel\xe3\x81\xab\xe3\x81\xa4\xe3\x81\x84\xe3\x81\xa6");

// Click points in editor coordinates: one on the logo, one inside the notice badge's square. The
// logo button lies above the badge and takes both, so either point opens the same dialog.
const juce::Point<float> logo (150.0f, 40.0f), badge (70.0f, 15.0f);

juce::AlertWindow* modalAlert()
{
    // Null when nothing is modal or when the modal component is not an AlertWindow.
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// The dialog open on the screen, once it has come up.
juce::AlertWindow* waitForAlert()
{
    // Waits up to pumpUntil's default limit; on timeout the result may be null or a hidden window,
    // which is why each caller asserts on it.
    pumpUntil ([] { return modalAlert() != nullptr && modalAlert()->isShowing(); });
    return modalAlert();
}

// The alert windows that exist, open or closed.
int countAlertWindows()
{
    int n = 0;

    // Only top-level desktop components are counted. The tests expect 1 just after a box closes,
    // so the editor leaves at most one closed box on the desktop rather than one per click.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        n += dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr ? 1
                                                                                                         : 0;

    return n;
}

juce::StringArray buttonTexts (juce::AlertWindow& alert)
{
    juce::StringArray texts;

    // Texts in child order, which is the order the tests name the buttons in.
    for (auto* c : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c))
            texts.add (b->getButtonText());

    return texts;
}

void clickButton (EditorWindow& w, juce::AlertWindow& alert, int index)
{
    int i = 0;

    // The counter advances only for TextButtons, because the null check short-circuits before i++.
    // An index past the last button clicks nothing. Button bounds are relative to the alert, so
    // the click goes to the alert's own peer.
    for (auto* c : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && i++ == index)
            w.click (b->getBounds().getCentre().toFloat(), {}, &alert);
}

// A key as the window system delivers it, once the dialog holds the keyboard focus.
void pressKey (juce::AlertWindow& alert, int keyCode)
{
    // hasKeyboardFocus (false) asks for the alert itself, not a child. A key sent before the
    // dialog has focus would be routed elsewhere.
    EXPECT_TRUE (pumpUntil ([&] { return alert.hasKeyboardFocus (false); }));
    // Going through the peer sends the key through JUCE's normal dispatch, so the dialog's own
    // Return and Escape handling decides what happens.
    alert.getPeer()->handleKeyPress (juce::KeyPress (keyCode));
}

struct Dialogs : testing::Test
{
    // Runs after every test, even one that stopped at a failed ASSERT, so the language and
    // typeface never leak into later tests.
    ~Dialogs() override
    {
        setLanguage (nullptr);
        editorTest::resetDefaultTypeface();
        editorTest::flushMessages();
    }
};
} // namespace

TEST_F (Dialogs, LogoClickOpensTheAboutBoxInTheDisplayLanguage)
{
    // Only the exact "ja_JP" locale selects Japanese: the upper-case "JA_JP", Chinese and an unset
    // LANG all give English.
    const struct
    {
        const char* locale;
        bool japanese;
    } cases[] = {{"en_US.UTF-8", false},
                 {"ja_JP.UTF-8", true},
                 {"zh_CN.UTF-8", false},
                 {"JA_JP.UTF-8", false},
                 {nullptr, false}};

    for (const auto& c : cases)
    {
        setLanguage (c.locale);
        EditorWindow w;
        w.click (logo);
        auto* about = waitForAlert();
        ASSERT_NE (about, nullptr) << c.locale;

        const auto title = c.japanese ? japaneseAboutTitle : juce::String ("About Skarvel");
        const auto body = c.japanese ? japaneseBody : englishBody;
        EXPECT_EQ (about->getName(), title);
        // The description is the title, ". ", then the body. For English that is "About " plus the
        // plug-in name, ". ", then the version line.
        EXPECT_EQ (about->getDescription(), title + ". " + body);
        EXPECT_EQ (about->getAlertType(), juce::MessageBoxIconType::NoIcon);
        // The single button's text is padded with two spaces on each side.
        EXPECT_EQ (buttonTexts (*about), juce::StringArray ("  OK  "));

        clickButton (w, *about, 0);
        // The box must both stop being modal and be hidden; one of these without the other would
        // leave a window on screen or a modal loop running.
        EXPECT_TRUE (pumpUntil ([&] { return modalAlert() == nullptr && !about->isVisible(); }));
    }
}

TEST_F (Dialogs, AboutBoxClosesWithOkReturnAndEscapeAndIsReplacedByTheNextOne)
{
    setLanguage ("en_US.UTF-8");
    EditorWindow w;

    // way 0 closes with the OK button, way 1 with Return after a badge click, way 2 with Escape,
    // all in one editor.
    for (int way = 0; way < 3; ++way)
    {
        w.click (way == 1 ? badge : logo);
        auto* about = waitForAlert();
        ASSERT_NE (about, nullptr);
        EXPECT_EQ (about->getName(), "About Skarvel");

        if (way == 0)
            clickButton (w, *about, 0);
        else
            pressKey (*about, way == 1 ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey);

        EXPECT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; })) << way;
        // Exactly one alert window after each of the three rounds: each new box replaces the
        // previous one instead of adding to the desktop.
        EXPECT_EQ (countAlertWindows(), 1);
    }
}

TEST_F (Dialogs, CallbackOfAClosedBoxLeavesTheNextBoxOpen)
{
    setLanguage ("en_US.UTF-8");
    EditorWindow w;
    w.click (logo);
    auto* first = waitForAlert();
    ASSERT_NE (first, nullptr);

    // Closed, and opened again before the first box's callback has run.
    clickButton (w, *first, 0);
    // The completion callback of the first box is still queued here, so the second box opens
    // before it runs.
    w.click (logo);
    auto* second = waitForAlert();
    ASSERT_NE (second, nullptr);
    // Runs the first box's callback now; it must not close or hide the box that replaced it.
    editorTest::flushMessages();
    EXPECT_EQ (modalAlert(), second);
    EXPECT_TRUE (second->isVisible());
    EXPECT_EQ (countAlertWindows(), 1);
    pressKey (*second, juce::KeyPress::escapeKey);
    // Closed before the test ends so that no modal loop remains for the fixture's teardown.
    pumpUntil ([] { return modalAlert() == nullptr; });
}

TEST_F (Dialogs, UpdatePromptLeadsToTheAboutBoxOfTheClick)
{
    setLanguage ("en_US.UTF-8");
    // true makes the loopback server report a newer version, so the logo opens the update prompt
    // before the About box.
    EditorWindow w (true);
    // The ninth child is the notice badge; its visibility shows that the editor has picked up the
    // update flag.
    pumpUntil ([&] { return w.editor->getChildren()[8]->isVisible(); });

    // The first round clicks the badge and answers with the second button; the second round clicks
    // the logo and answers with Escape.
    for (const bool escape : {false, true})
    {
        w.click (escape ? logo : badge);
        auto* prompt = waitForAlert();
        ASSERT_NE (prompt, nullptr);
        EXPECT_EQ (prompt->getName(), "New Skarvel is released");
        EXPECT_EQ (prompt->getDescription(),
                   "New Skarvel is released. Do you want to get the new version ? ");
        EXPECT_EQ (prompt->getAlertType(), juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (buttonTexts (*prompt), juce::StringArray ("Yes, open the webpage", "No, check later"));

        // Two buttons and no shortcuts: Return does nothing.
        pressKey (*prompt, juce::KeyPress::returnKey);
        editorTest::flushMessages();
        // The prompt is still the modal component, so Return neither closed it nor picked a
        // button.
        EXPECT_EQ (modalAlert(), prompt);

        // The language changes while the prompt is open: the About box keeps that of the click.
        setLanguage ("ja_JP.UTF-8");

        if (escape)
            pressKey (*prompt, juce::KeyPress::escapeKey);
        else
            clickButton (w, *prompt, 1);

        // Waits for a different modal window, because the prompt stays modal until its answer has
        // been handled.
        EXPECT_TRUE (pumpUntil ([&] { return modalAlert() != nullptr && modalAlert() != prompt; }));
        auto* about = modalAlert();
        ASSERT_NE (about, nullptr);
        EXPECT_FALSE (prompt->isVisible());
        EXPECT_EQ (about->getName(), "About Skarvel");
        EXPECT_EQ (about->getDescription(), "About Skarvel. " + englishBody);
        // Two alert windows now: the closed prompt and the open About box.
        EXPECT_EQ (countAlertWindows(), 2);

        clickButton (w, *about, 0);
        pumpUntil ([] { return modalAlert() == nullptr; });
        // Back to English so that the next round's click again chooses English.
        setLanguage ("en_US.UTF-8");
    }

    // In Japanese.
    setLanguage ("ja_JP.UTF-8");
    // The language is set before the click here, so both the prompt and the About box that follows
    // it are Japanese.
    w.click (logo);
    auto* prompt = waitForAlert();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getName(),
               juce::String::fromUTF8 (
                   "\xe6\x96\xb0\xe3\x81\x97\xe3\x81\x84\xe3\x83\x90\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa7"
                   "\xe3\x83\xb3\xe3\x81\xaeSkarvel\xe3\x81\x8c\xe3\x83\xaa\xe3\x83\xaa\xe3\x83\xbc"
                   "\xe3\x82\xb9\xe3\x81\x95\xe3\x82\x8c\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe\xe3\x81\x99"));
    EXPECT_TRUE (prompt->getDescription().endsWith (
        juce::String::fromUTF8 ("Web\xe3\x82\xb5\xe3\x82\xa4\xe3\x83\x88\xe3\x81\x8b\xe3\x82\x89\xe6\x96\xb0"
                                "\xe3\x81\x97\xe3\x81\x84\xe3\x83\x90"
                                "\xe3\x83\xbc\xe3\x82\xb8\xe3\x83\xa7\xe3\x83\xb3\xe3\x82\x92\xe5\x85\xa5\xe6"
                                "\x89\x8b\xe3\x81\x97\xe3\x81\xbe\xe3"
                                "\x81\x99\xe3\x81\x8b\xef\xbc\x9f ")));
    EXPECT_EQ (buttonTexts (*prompt),
               juce::StringArray (juce::String::fromUTF8 ("\xe3\x81\xaf\xe3\x81\x84"),
                                  juce::String::fromUTF8 ("\xe3\x81\x84\xe3\x81\x84\xe3\x81\x88")));
    // Escape on the Japanese prompt leads to the Japanese About box.
    pressKey (*prompt, juce::KeyPress::escapeKey);
    auto* about = waitForAlert();
    ASSERT_NE (about, nullptr);
    EXPECT_EQ (about->getName(), japaneseAboutTitle);
    EXPECT_EQ (about->getDescription(), japaneseAboutTitle + ". " + japaneseBody);
    pressKey (*about, juce::KeyPress::escapeKey);
    pumpUntil ([] { return modalAlert() == nullptr; });
}

TEST_F (Dialogs, FirstButtonOpensTheWebSiteAndNothingElse)
{
    // A stand-in browser first on the PATH records the address instead of opening it.
    const juce::TemporaryFile folder;
    const auto bin = folder.getFile();
    ASSERT_TRUE (bin.createDirectory());
    const auto log = bin.getChildFile ("opened.txt");
    // An executable script named xdg-open that writes its first argument to opened.txt without a
    // trailing newline, so the log holds just the address the editor passed.
    const auto browser = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (browser.replaceWithText (
        "#!/bin/sh\nprintf '%s' \"$1\" > \"" + log.getFullPathName() + "\"\n", false, false, "\n"));
    ASSERT_TRUE (browser.setExecutePermission (true));

    const juce::String oldPath (std::getenv ("PATH"));
    // Prepended, so this folder is searched before the system's own directories.
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    setLanguage ("en_US.UTF-8");

    {
        EditorWindow w (true);
        w.click (logo);
        auto* prompt = waitForAlert();
        ASSERT_NE (prompt, nullptr);
        clickButton (w, *prompt, 0);

        // The script runs in a separate process, so its file can appear late; this waits up to
        // five seconds for it.
        EXPECT_TRUE (pumpUntil ([&] { return log.getSize() > 0; }, 5000));
        // Any trailing slashes of the configured website are trimmed and exactly one is added, so
        // "a//" and "a" both expect "a/".
        EXPECT_EQ (log.loadFileAsString(), juce::String (SKARVEL_WEBSITE).trimCharactersAtEnd ("/") + "/");
        EXPECT_EQ (modalAlert(), nullptr);
        EXPECT_FALSE (prompt->isVisible());
        // The one alert window left is the closed prompt: the first button opens no About box.
        EXPECT_EQ (countAlertWindows(), 1);
    }

    // Restored after the inner scope, once the editor and its dialogs are gone.
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    bin.deleteRecursively();
}

TEST_F (Dialogs, ClosingTheEditorWithADialogOpenOrACallbackPending)
{
    setLanguage ("en_US.UTF-8");

    // 0: About box open; 1: About box closed with its callback pending; 2: update prompt open; 3:
    // prompt answered with its second button, whose callback would open the About box.
    for (int situation = 0; situation < 4; ++situation)
    {
        {
            // Situations 2 and 3 make the server report a newer version, so the logo opens the
            // prompt.
            EditorWindow w (situation >= 2);
            w.click (logo);
            auto* alert = waitForAlert();
            ASSERT_NE (alert, nullptr);

            // 1 and 3: the dialog closed, its callback not yet run.
            if (situation == 1)
                clickButton (w, *alert, 0);
            else if (situation == 3)
                clickButton (w, *alert, 1);
        }

        // Runs any callback left by the destroyed editor; it must not open a dialog or leave a
        // window on the desktop.
        editorTest::flushMessages();
        EXPECT_EQ (modalAlert(), nullptr) << situation;
        EXPECT_EQ (countAlertWindows(), 0) << situation;
    }
}
