// The editor's texts in every display language: the knob readouts, the red message and the two
// dialogs must show real glyphs whatever fonts the machine has. The test command runs these tests
// twice: with the machine's fonts (a CJK font installed) and with a font configuration that offers
// no CJK family at all (SKARVEL_TEST_FONTS=without-cjk).

#include "BinaryData.h"
#include "EditorTestSupport.h"
#include "PanelGeometry.h"

#include <cstdlib>

using editorTest::EditorWindow;
using editorTest::pumpUntil;
using editorTest::setLanguage;

namespace
{
struct Language
{
    const char* locale;
    const char* tag;
    // Screenshots of the English texts keep the plain names.
    const char* screenshotSuffix;
    bool japanese;
};

const Language languages[] = {{"en_US.UTF-8", "en", "", false},
                              {"ja_JP.UTF-8", "ja", "-ja", true},
                              {"zh_CN.UTF-8", "zh", "-zh", false}};

bool cjkFontsOffered()
{
    const auto* fonts = std::getenv ("SKARVEL_TEST_FONTS");
    return fonts == nullptr || juce::String (fonts) != "without-cjk";
}

juce::Image image (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

juce::Typeface::Ptr defaultTypeface()
{
    return juce::LookAndFeel::getDefaultLookAndFeel().getTypefaceForFont (juce::Font());
}

int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// Pixels of the area that differ from the same area of another picture.
int countDifferences (const juce::Image& shot, juce::Rectangle<int> area, const juce::Image& other,
                      juce::Point<int> otherOrigin, int tolerance = 0)
{
    int n = 0;

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            n += distance (shot.getPixelAt (area.getX() + x, area.getY() + y),
                           other.getPixelAt (otherOrigin.x + x, otherOrigin.y + y)) > tolerance
                     ? 1
                     : 0;

    return n;
}

// A knob as the window shows it without its text: the background art, then its frame.
juce::Image bareKnob (juce::Rectangle<int> bounds, const juce::Image& strip, int frame)
{
    juce::Image knob (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    juce::Graphics g (knob);
    g.drawImageAt (image (BinaryData::background_png, BinaryData::background_pngSize), -bounds.getX(),
                   -bounds.getY());
    g.drawImage (strip, 0, 0, bounds.getWidth(), bounds.getHeight(), 0, frame * bounds.getHeight(),
                 bounds.getWidth(), bounds.getHeight(), false);
    return knob;
}

// The expected text written into a copy of the bare knob, in the default font, light grey,
// right-justified in the rectangle of the readout.
juce::Image knobWithText (const juce::Image& bare, const juce::String& text)
{
    auto knob = bare.createCopy();
    juce::Graphics g (knob);
    g.setColour (juce::Colour (0xfff5f5f5));
    g.drawText (text, geometry::knobReadout.toRectangle().toFloat(), juce::Justification::centredRight,
                false);
    return knob;
}

// The red message in the default typeface on the display colour, under the screen's vignette and
// the panel, as the editor paints it; the grid beneath is left out, so edge pixels may differ.
juce::Image expectedMessage (juce::Rectangle<int> square)
{
    juce::Image expected (juce::Image::ARGB, geometry::editorWidth, geometry::editorHeight, true);
    juce::Graphics g (expected);
    g.fillAll (juce::Colour (0xff6485bb));
    g.setFont (16.0f);
    g.setColour (juce::Colour (0xffff0000));
    g.drawText ("Invalid parameters (tanh(k) or tanh(z) too close to zero)", square.toFloat(),
                juce::Justification::centred, true);
    g.drawImageAt (image (BinaryData::curve_panel_png, BinaryData::curve_panel_pngSize),
                   geometry::displayWindow.x, geometry::displayWindow.y);
    g.drawImageAt (image (BinaryData::background_png, BinaryData::background_pngSize), 0, 0);
    return expected;
}

// Pixels of an alert window in its text colour, outside its buttons.
int countTextPixels (juce::AlertWindow& alert, const juce::Image& shot, juce::Rectangle<int> area)
{
    const auto text = alert.findColour (juce::AlertWindow::textColourId);
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += distance (shot.getPixelAt (x, y), text) < 40 ? 1 : 0;

    return n;
}

juce::Array<juce::TextButton*> buttonsOf (juce::AlertWindow& alert)
{
    juce::Array<juce::TextButton*> buttons;

    for (auto* c : alert.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (c))
            buttons.add (b);

    return buttons;
}

juce::AlertWindow* modalAlert()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

// The alert window that has come up in place of the given one.
juce::AlertWindow* waitForAlert (const juce::AlertWindow* previous = nullptr)
{
    pumpUntil ([&]
               { return modalAlert() != nullptr && modalAlert() != previous && modalAlert()->isShowing(); });
    return modalAlert();
}

// Each text of a dialog drawn: ink in its title and message above the buttons, and in every
// button's label.
void expectDialogTexts (juce::AlertWindow& alert, const juce::Image& shot, const char* what)
{
    auto buttons = buttonsOf (alert);
    ASSERT_FALSE (buttons.isEmpty()) << what;
    const auto buttonsTop = buttons.getFirst()->getY();
    const auto width = alert.getWidth();

    EXPECT_GT (countTextPixels (alert, shot, {0, 0, width, 40}), 40) << what << ": title";
    EXPECT_GT (countTextPixels (alert, shot, {0, 40, width, buttonsTop - 40}), 60) << what << ": message";

    for (auto* button : buttons)
    {
        const auto label = button->getButtonText().trim();
        const auto textColour = button->findColour (juce::TextButton::textColourOffId);
        int ink = 0;

        for (int y = button->getY(); y < button->getBottom(); ++y)
            for (int x = button->getX(); x < button->getRight(); ++x)
                ink += distance (shot.getPixelAt (x, y), textColour) < 60 ? 1 : 0;

        EXPECT_GT (ink, 6 * label.length()) << what << ": button " << label;
    }
}

// The characters beyond Latin text in a dialog's texts are drawn with real glyphs of the typeface:
// none of them has the shape that the same typeface draws for a character it lacks.
void expectRealGlyphs (const juce::String& text, const char* what)
{
    const auto typeface = defaultTypeface();
    juce::Path missing;
    typeface->getOutlineForGlyph ((int) 0x10fffd, missing);

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < 0x3000)
            continue;

        juce::Path glyph;
        typeface->getOutlineForGlyph ((int) c, glyph);
        EXPECT_FALSE (glyph.isEmpty()) << what << ": U+" << juce::String::toHexString ((int) c);
        EXPECT_NE (glyph.toString(), missing.toString())
            << what << ": U+" << juce::String::toHexString ((int) c) << " is the missing-glyph shape";
    }
}

struct EditorText : testing::Test
{
    ~EditorText() override
    {
        setLanguage (nullptr);
        editorTest::resetDefaultTypeface();
        editorTest::flushMessages();
    }
};
} // namespace

TEST_F (EditorText, TypefaceFollowsTheDisplayLanguage)
{
    // With a CJK font installed a covering face takes the place of the missing Windows families;
    // without one, JUCE's default stays. Either way the default font has glyphs.
    const auto original = defaultTypeface()->getName();
    ASSERT_TRUE (original.isNotEmpty());
    const juce::String japanese = cjkFontsOffered() ? "Noto Sans CJK JP" : original;
    const juce::String chinese = cjkFontsOffered() ? "Noto Sans CJK SC" : original;

    const struct
    {
        const char* locale;
        juce::String family;
    } cases[] = {{"ja_JP.UTF-8", japanese}, {"zh_CN.UTF-8", chinese},  {"zh_TW.UTF-8", chinese},
                 {"en_US.UTF-8", original}, {"ZH_CN.UTF-8", original}, {"JA_JP.UTF-8", original}};

    for (const auto& c : cases)
    {
        editorTest::resetDefaultTypeface();
        setLanguage (c.locale);
        {
            EditorWindow w;
        }

        // The choice outlives the editor.
        const auto typeface = defaultTypeface();
        EXPECT_EQ (typeface->getName(), c.family) << c.locale;
        juce::Path glyph;
        typeface->getOutlineForGlyph ('S', glyph);
        EXPECT_FALSE (glyph.isEmpty()) << c.locale;
    }
}

TEST_F (EditorText, KnobReadoutsShowTheirValuesInEveryLanguage)
{
    for (const auto& language : languages)
    {
        editorTest::resetDefaultTypeface();
        setLanguage (language.locale);
        EditorWindow w;
        w.processor.link1Param->setValueNotifyingHost (0.0f);
        w.processor.positiveParam->setValueNotifyingHost (0.62f);
        w.processor.negativeParam->setValueNotifyingHost (0.35f);
        // Link2 is on: Output follows as 1 - 0.4.
        w.processor.inputParam->setValueNotifyingHost (0.4f);
        w.waitForRefresh();
        const auto shot = w.snapshot();
        editorTest::saveScreenshot (shot, juce::String ("editor") + language.screenshotSuffix + ".png");

        const struct
        {
            const char* name;
            juce::Image strip;
            const char* text;
        } knobs[] = {
            {"Positive", image (BinaryData::knob_posi_png, BinaryData::knob_posi_pngSize), "62 %"},
            {"Negative", image (BinaryData::knob_nega_png, BinaryData::knob_nega_pngSize), "35 %"},
            {"Input", image (BinaryData::knob_input_png, BinaryData::knob_input_pngSize), "16 dB"},
            {"Output", image (BinaryData::knob_output_png, BinaryData::knob_output_pngSize), "-2.4 dB"},
        };

        for (const auto& knob : knobs)
        {
            auto& slider = dynamic_cast<juce::Slider&> (w.child (knob.name));
            const auto bounds = slider.getBounds();
            const auto frame = (int) ((float) slider.valueToProportionOfLength (slider.getValue()) *
                                      (float) (geometry::knobFrames - 1));
            const auto bare = bareKnob (bounds, knob.strip, frame);

            // Text ink where the readout goes, and nothing but the expected text in the knob.
            const auto ink =
                countDifferences (shot, {bounds.getX() + 10, bounds.getY() + 30, 70, 36}, bare, {10, 30}, 8);
            EXPECT_GT (ink, 40) << language.tag << " " << knob.name;
            EXPECT_EQ (countDifferences (shot, bounds, knobWithText (bare, knob.text), {}, 1), 0)
                << language.tag << " " << knob.name << " does not show \"" << knob.text << "\"";
        }
    }
}

TEST_F (EditorText, InvalidParametersMessageIsCutWithAnEllipsisInEveryLanguage)
{
    const juce::Rectangle<int> square = geometry::displayUnitSquare;
    const auto reddish = [] (juce::Colour c)
    { return c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 30; };

    for (const auto& language : languages)
    {
        editorTest::resetDefaultTypeface();
        setLanguage (language.locale);
        EditorWindow w;
        // Before the first tick the shaper constants are still 0: the display shows the message.
        const auto shot = w.snapshot();
        const auto expected = expectedMessage (square);
        int expectedPixels = 0, shown = 0, misplaced = 0;

        for (int y = square.getY(); y < square.getBottom(); ++y)
            for (int x = square.getX(); x < square.getRight(); ++x)
            {
                const auto a = reddish (shot.getPixelAt (x, y)), b = reddish (expected.getPixelAt (x, y));
                expectedPixels += b ? 1 : 0;
                shown += a ? 1 : 0;
                misplaced += a != b ? 1 : 0;
            }

        EXPECT_GT (expectedPixels, 200) << language.tag;
        EXPECT_GT (shown, expectedPixels * 9 / 10) << language.tag;
        EXPECT_LT (misplaced, expectedPixels / 10) << language.tag;
    }
}

TEST_F (EditorText, DialogsShowTheirTextsInEveryLanguage)
{
    for (const auto& language : languages)
    {
        editorTest::resetDefaultTypeface();
        setLanguage (language.locale);
        const auto suffix = juce::String (language.screenshotSuffix) + ".png";
        EditorWindow w (true);
        w.click ({150.0f, 40.0f});
        auto* prompt = waitForAlert();
        ASSERT_NE (prompt, nullptr) << language.tag;
        const auto promptShot = prompt->createComponentSnapshot (prompt->getLocalBounds(), true, 1.0f);
        editorTest::saveScreenshot (promptShot, "update-prompt" + suffix);
        expectDialogTexts (*prompt, promptShot, language.tag);

        prompt->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        auto* about = waitForAlert (prompt);
        ASSERT_NE (about, nullptr) << language.tag;
        const auto aboutShot = about->createComponentSnapshot (about->getLocalBounds(), true, 1.0f);
        editorTest::saveScreenshot (aboutShot, "about" + suffix);
        expectDialogTexts (*about, aboutShot, language.tag);

        if (language.japanese && cjkFontsOffered())
        {
            expectRealGlyphs (prompt->getName() + prompt->getDescription(), "update prompt");

            for (auto* button : buttonsOf (*prompt))
                expectRealGlyphs (button->getButtonText(), "update prompt");

            expectRealGlyphs (about->getName() + about->getDescription(), "About box");
        }

        about->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        pumpUntil ([] { return modalAlert() == nullptr; });
    }
}
