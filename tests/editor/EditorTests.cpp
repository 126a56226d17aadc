/*
 * Checks the editor's drawing and its binding to the parameters, and the knob and switch
 * look-and-feels on their own. Drawing tests take snapshots of a real editor window and compare
 * them with the bundled images exactly, or with expected colours seen through the display's
 * vignette panel, within a small tolerance. Binding tests drive the editor with mouse events
 * through its peer and read the host's begin, value and end events from the HostRecorder. They
 * wait for the editor's timer tick, which copies parameter values into the controls. Other tests
 * call the display-language and knob helpers directly with tables of inputs and expected outputs.
 */
#include "BinaryData.h"
#include "CustomLookAndFeel_Btn.h"
#include "CustomLookAndFeel_InputSlider.h"
#include "CustomLookAndFeel_NegaSlider.h"
#include "CustomLookAndFeel_NoticationBtn.h"
#include "CustomLookAndFeel_OutputSlider.h"
#include "CustomLookAndFeel_PosiSlider.h"
#include "DisplayLanguage.h"
#include "EditorTestSupport.h"
#include "KnobDrawing.h"
#include "PanelGeometry.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <thread>

using editorTest::EditorWindow;
using editorTest::pump;
using testHelpers::HostRecorder;

namespace
{
// Parameter indices passed to HostRecorder::count; they follow the order of the first eight child
// names checked in ControlsAreStackedAndPlacedAsDesigned.
enum ParameterIndex
{
    power,
    metal,
    link1,
    link2,
    positive,
    negative,
    input,
    output
};

int distance (juce::Colour a, juce::Colour b)
{
    // The largest difference of any one channel, with alpha ignored: (10, 20, 30) against (12, 25,
    // 29) gives 5.
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

juce::Image image (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}

// A colour of the display as it shows through the screen's vignette.
juce::Colour underVignette (int x, int y, juce::uint32 argb)
{
    // The panel image covers the display window, so x and y are editor coordinates inside
    // displayWindow and are shifted into the panel's coordinates.
    const auto panel = image (BinaryData::curve_panel_png, BinaryData::curve_panel_pngSize);
    // overlaidWith draws the panel pixel over the plain colour, so a transparent panel pixel
    // leaves the colour unchanged.
    return juce::Colour (argb).overlaidWith (
        panel.getPixelAt (x - geometry::displayWindow.x, y - geometry::displayWindow.y));
}

bool showsColour (const juce::Image& shot, int x, int y, juce::uint32 argb)
{
    // A tolerance of 2 per channel absorbs rounding in the editor's blending; regionEquals, by
    // contrast, allows none.
    return distance (shot.getPixelAt (x, y), underVignette (x, y, argb)) <= 2;
}

// A pixel of the curve: nearer to the curve's colours than to the display fill.
bool isCurve (const juce::Image& shot, int x, int y)
{
    const auto pixel = shot.getPixelAt (x, y);
    const auto curve = underVignette (x, y, 0xffd6f9fd);
    const auto fill = underVignette (x, y, 0xff6485bb);
    // Distance to both colours under the same vignette pixel, so darkening at the display's edges
    // does not shift the verdict.
    return distance (pixel, curve) < distance (pixel, fill);
}

// Number of runs of pixels along a line that differ from the display fill.
int countLines (const juce::Image& shot, juce::Point<int> from, juce::Point<int> step, int length)
{
    int runs = 0;
    bool inRun = false;

    for (int i = 0; i < length; ++i)
    {
        const auto p = from + step * i;
        const bool marked = !showsColour (shot, p.x, p.y, 0xff6485bb);
        // A run is counted where a marked pixel follows an unmarked one: fill, line, line, fill,
        // line gives 2.
        runs += (marked && !inRun) ? 1 : 0;
        inRun = marked;
    }

    return runs;
}

// Exact ARGB equality with no tolerance. expectedOrigin offsets into the expected image: {} suits
// lamp images the size of their switch, and the area's own position suits the full background.
bool regionEquals (const juce::Image& shot, juce::Rectangle<int> area, const juce::Image& expected,
                   juce::Point<int> expectedOrigin)
{
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            if (shot.getPixelAt (area.getX() + x, area.getY() + y).getARGB() !=
                expected.getPixelAt (expectedOrigin.x + x, expectedOrigin.y + y).getARGB())
                return false;

    return true;
}

void setParameter (juce::RangedAudioParameter& parameter, float value)
{
    // Takes a plain value and converts it to the normalised range. Notifying the host lets the
    // HostRecorder see the change and the editor's next tick pick it up.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
}

// Where a click on a control lands.
juce::Point<float> centreOf (const geometry::Area& area)
{
    return juce::Point<int> (area.getCentreX(), area.getCentreY()).toFloat();
}
} // namespace

//==============================================================================
TEST (EditorWindow, FirstPaintShowsGridMessageAndAllLampsBeforeTheFirstTick)
{
    // The snapshot comes straight after construction with no message pumping, so it shows the
    // editor's first paint before any timer tick.
    EditorWindow w;
    setParameter (*w.processor.metalParam, 0.0f);
    setParameter (*w.processor.link1Param, 0.0f);
    const auto shot = w.snapshot();

    ASSERT_EQ (shot.getWidth(), geometry::editorWidth);
    ASSERT_EQ (shot.getHeight(), geometry::editorHeight);

    // Grid: 11 vertical lines across a row, the horizontal ones above and below the message.
    EXPECT_EQ (countLines (shot, {80, 150}, {1, 0}, 195), 11);
    EXPECT_EQ (countLines (shot, {100, 118}, {0, 1}, 84), 5);
    EXPECT_EQ (countLines (shot, {100, 228}, {0, 1}, 84), 5);
    EXPECT_TRUE (showsColour (shot, 115, 135, 0xff6485bb));
    EXPECT_TRUE (showsColour (shot, 175, 150, 0xff555555));
    EXPECT_TRUE (showsColour (shot, 176, 150, 0xff555555));

    // The red message, one line across the middle of the unit square.
    int red = 0;

    // Counts strongly red pixels: red above 200 and green below 120, in rows 200 to 229 across the
    // unit square.
    for (int y = 200; y < 230; ++y)
        for (int x = geometry::displayUnitSquare.x; x < geometry::displayUnitSquare.getRight(); ++x)
            red += shot.getPixelAt (x, y).getRed() > 200 && shot.getPixelAt (x, y).getGreen() < 120 ? 1 : 0;

    // More than 100 such pixels, enough for a line of text rather than stray anti-aliasing.
    EXPECT_GT (red, 100);

    // All four switches still read on, whatever the parameters hold.
    EXPECT_TRUE (regionEquals (shot, geometry::powerSwitch,
                               image (BinaryData::power_on_png, BinaryData::power_on_pngSize), {}));
    EXPECT_TRUE (regionEquals (shot, geometry::metalSwitch,
                               image (BinaryData::metal_on_png, BinaryData::metal_on_pngSize), {}));
    EXPECT_TRUE (regionEquals (shot, geometry::link1Switch,
                               image (BinaryData::link1_on_png, BinaryData::link1_on_pngSize), {}));
    EXPECT_TRUE (regionEquals (shot, geometry::link2Switch,
                               image (BinaryData::link2_on_png, BinaryData::link2_on_pngSize), {}));
}

TEST (EditorWindow, PowerOffShowsOnlyTheBaseColourAndNoLamps)
{
    EditorWindow w;
    setParameter (*w.processor.powerParam, 0.0f);
    setParameter (*w.processor.metalParam, 1.0f);
    // Metal is set on together with power off, so the lamp check below shows that power off hides
    // a lamp whose parameter is on.
    w.waitForRefresh();
    const auto shot = w.snapshot();
    const auto background = image (BinaryData::background_png, BinaryData::background_pngSize);

    // Each point from the curve, grid and display tests now shows only the base grey.
    for (auto p : {juce::Point<int> (115, 135), {175, 150}, {176, 214}, {219, 127}, {132, 300}, {150, 210}})
        EXPECT_TRUE (showsColour (shot, p.x, p.y, 0xff555555)) << p.toString();

    // Each lamp's area matches the background image at the same place, so nothing lit is drawn
    // over it.
    for (const auto& lamp : {geometry::powerSwitch, geometry::metalSwitch, geometry::link1Switch})
        EXPECT_TRUE (regionEquals (shot, lamp, background, lamp.getPosition()));
}

TEST (EditorWindow, CurveFollowsPositiveNegativeAndMetal)
{
    EditorWindow w;
    // With Link1 off, setting Positive below does not drag Negative along, so the left half of the
    // curve stays a sine.
    setParameter (*w.processor.link1Param, 0.0f);
    w.waitForRefresh();

    // k = z = 0.001: an almost pure sine, lowest near (132.5, 301), highest near (219.5, 127).
    auto shot = w.snapshot();
    EXPECT_TRUE (isCurve (shot, 219, 127));
    EXPECT_TRUE (isCurve (shot, 132, 300));
    EXPECT_TRUE (isCurve (shot, 176, 214));
    // At x 200 the rising sine has not yet reached the top row; it passes near y 148.
    EXPECT_FALSE (isCurve (shot, 200, 127));
    EXPECT_TRUE (isCurve (shot, 200, 148));
    EXPECT_TRUE (showsColour (shot, 115, 135, 0xff6485bb));

    // Positive = 1: the right half runs along the top; the left half stays a sine.
    setParameter (*w.processor.positiveParam, 1.0f);
    w.waitForRefresh();
    shot = w.snapshot();
    EXPECT_TRUE (isCurve (shot, 200, 127));
    EXPECT_TRUE (isCurve (shot, 240, 127));
    EXPECT_TRUE (isCurve (shot, 132, 300));
    // Left of the lowest point the curve climbs again, so y 301 at x 110 is fill, not curve.
    EXPECT_FALSE (isCurve (shot, 110, 301));

    // Metal: a full-scale peak folds back to 0.571 (y 164.3); y = 0.7 reaches the top (x 197.5).
    setParameter (*w.processor.positiveParam, 0.0f);
    setParameter (*w.processor.metalParam, 1.0f);
    w.waitForRefresh();
    shot = w.snapshot();
    EXPECT_TRUE (isCurve (shot, 219, 164));
    // With Metal, the top row at x 219 is no longer curve, because the peak there has folded down.
    EXPECT_FALSE (isCurve (shot, 219, 127));
    EXPECT_TRUE (isCurve (shot, 197, 127));
    EXPECT_TRUE (isCurve (shot, 132, 263));
}

TEST (EditorWindow, EachLampShowsExactlyWhileItsSwitchIsOn)
{
    EditorWindow w;
    const auto background = image (BinaryData::background_png, BinaryData::background_pngSize);

    struct Lamp
    {
        juce::AudioParameterBool* parameter;
        juce::Rectangle<int> area;
        juce::Image lit;
    };

    const Lamp lamps[] = {
        {w.processor.metalParam, geometry::metalSwitch,
         image (BinaryData::metal_on_png, BinaryData::metal_on_pngSize)},
        {w.processor.link1Param, geometry::link1Switch,
         image (BinaryData::link1_on_png, BinaryData::link1_on_pngSize)},
        {w.processor.link2Param, geometry::link2Switch,
         image (BinaryData::link2_on_png, BinaryData::link2_on_pngSize)},
    };

    // Every combination of the three lamps: bit i sets lamp i, so mask 5 lights Metal and Link2
    // and leaves Link1 off.
    for (int mask = 0; mask < 8; ++mask)
    {
        for (int i = 0; i < 3; ++i)
            setParameter (*lamps[i].parameter, (mask >> i) & 1 ? 1.0f : 0.0f);

        w.waitForRefresh();
        const auto shot = w.snapshot();

        for (int i = 0; i < 3; ++i)
        {
            const bool on = (mask >> i) & 1;
            EXPECT_TRUE (on ? regionEquals (shot, lamps[i].area, lamps[i].lit, {})
                            : regionEquals (shot, lamps[i].area, background, lamps[i].area.getPosition()))
                << "mask " << mask << " lamp " << i;
        }

        // Power stays on throughout, so its lamp shows lit in every combination.
        EXPECT_TRUE (regionEquals (shot, geometry::powerSwitch,
                                   image (BinaryData::power_on_png, BinaryData::power_on_pngSize), {}));
    }
}

TEST (EditorWindow, ControlsAreStackedAndPlacedAsDesigned)
{
    EditorWindow w;
    juce::StringArray names;

    for (auto* c : w.editor->getChildren())
        names.add (c->getName());

    // Children in z-order: the eight controls, an unnamed ninth (the notice badge), then the logo,
    // which is on top.
    EXPECT_EQ (names.joinIntoString (","), "Power,Metal,Link1,Link2,Positive,Negative,Input,Output,,logo");
    EXPECT_EQ (w.editor->getWidth(), 630);
    EXPECT_EQ (w.editor->getHeight(), 440);
    EXPECT_FALSE (w.editor->isResizable());
    EXPECT_EQ (w.child ("Positive").getBounds(), juce::Rectangle<int> (342, 56, 98, 98));
    EXPECT_EQ (w.child ("Output").getBounds(), juce::Rectangle<int> (507, 198, 98, 98));
    EXPECT_EQ (w.child ("Metal").getBounds(), juce::Rectangle<int> (324, 351, 294, 59));

    // Every control at its place in the panel's measures.
    const std::pair<juce::String, geometry::Area> places[] = {
        {"Power", geometry::powerSwitch},     {"Metal", geometry::metalSwitch},
        {"Link1", geometry::link1Switch},     {"Link2", geometry::link2Switch},
        {"logo", geometry::logoButton},       {"Positive", geometry::positiveKnob},
        {"Negative", geometry::negativeKnob}, {"Input", geometry::inputKnob},
        {"Output", geometry::outputKnob},
    };

    for (const auto& [name, area] : places)
        EXPECT_EQ (w.child (name).getBounds(), area.toRectangle()) << name;

    // The unnamed ninth child sits exactly on the badge's measured area.
    EXPECT_EQ (w.editor->getChildren()[8]->getBounds(), geometry::noticeBadge.toRectangle());

    // The logo area takes every click on the badge, visible or not.
    w.processor.updateAvailable = true;
    auto* notice = w.editor->getChildren()[8];
    EXPECT_TRUE (editorTest::pumpUntil ([&] { return notice->isVisible(); }));
    EXPECT_EQ (notice->getBounds(), juce::Rectangle<int> (64, 11, 24, 24));

    // (64, 11) is the badge's corner and (75, 20) lies inside it; the logo is on top, so
    // getComponentAt returns it there as it does at (286, 70).
    for (auto p : {juce::Point<int> (64, 11), {75, 20}, {286, 70}})
        EXPECT_EQ (w.editor->getComponentAt (p), &w.child ("logo"));
}

//==============================================================================
TEST (EditorBinding, KnobDragIsOneGestureAndMovesTheLinkedKnob)
{
    EditorWindow w;
    w.waitForRefresh();
    w.host.events.clear();

    const auto centre = centreOf (geometry::positiveKnob);
    // A move before the press, so the drag starts from a known position.
    w.mouse (centre, {});
    w.mouse (centre, juce::ModifierKeys::leftButtonModifier);

    // Fifteen steps of 10 pixels upward with the button held, then a release 150 pixels above the
    // start.
    for (int i = 1; i <= 15; ++i)
        w.mouse (centre.translated (0.0f, -10.0f * (float) i), juce::ModifierKeys::leftButtonModifier);

    w.mouse (centre.translated (0.0f, -150.0f), {});

    EXPECT_EQ (w.host.count (HostRecorder::Kind::begin, positive), 1);
    EXPECT_EQ (w.host.count (HostRecorder::Kind::end, positive), 1);
    // At least 10 value events rather than 15, because the moves are not counted one by one.
    EXPECT_GE (w.host.count (HostRecorder::Kind::value, positive), 10);
    // A 150-pixel upward drag from zero brings Positive to 0.5 within 0.0015.
    EXPECT_NEAR (w.processor.positiveParam->get(), 0.5f, 0.0015f);
    EXPECT_EQ (w.host.events.front().kind, HostRecorder::Kind::begin);
    EXPECT_EQ (w.host.events.back().kind, HostRecorder::Kind::end);

    // Link1 is on: Negative follows at once, with its own gesture, and its knob at the next tick.
    EXPECT_EQ (w.processor.negativeParam->get(), w.processor.positiveParam->get());
    EXPECT_EQ (w.host.count (HostRecorder::Kind::begin, negative), 1);
    EXPECT_EQ (w.host.count (HostRecorder::Kind::end, negative), 1);
    w.waitForRefresh();
    EXPECT_EQ (dynamic_cast<juce::Slider&> (w.child ("Negative")).getValue(),
               (double) w.processor.negativeParam->get());

    // A press without movement: a gesture and no value.
    w.host.events.clear();
    // Press and release on one spot: the host sees a begin and an end for Output with no value in
    // between.
    w.click (centreOf (geometry::outputKnob));
    EXPECT_EQ (w.host.count (HostRecorder::Kind::begin, output), 1);
    EXPECT_EQ (w.host.count (HostRecorder::Kind::end, output), 1);
    EXPECT_EQ (w.host.count (HostRecorder::Kind::value, output), 0);

    // Alt-click: the editor's own return values, not the defaults.
    w.click (centreOf (geometry::negativeKnob), juce::ModifierKeys::altModifier);
    // Alt-click sets Negative to 0.6 and Input to 0.0, the editor's own values.
    EXPECT_FLOAT_EQ (w.processor.negativeParam->get(), 0.6f);
    w.click (centreOf (geometry::inputKnob), juce::ModifierKeys::altModifier);
    EXPECT_FLOAT_EQ (w.processor.inputParam->get(), 0.0f);
}

TEST (EditorBinding, SwitchClicksPassThePowerGate)
{
    EditorWindow w;
    w.waitForRefresh();
    w.host.events.clear();
    const auto metalSwitch = centreOf (geometry::metalSwitch), powerSwitch = centreOf (geometry::powerSwitch),
               link1Switch = centreOf (geometry::link1Switch);

    // Metal starts off, so this click turns it on inside one begin and end pair.
    w.click (metalSwitch);
    EXPECT_TRUE (w.processor.metalParam->get());
    EXPECT_EQ (w.host.count (HostRecorder::Kind::begin, metal), 1);
    EXPECT_EQ (w.host.count (HostRecorder::Kind::end, metal), 1);

    // Power starts on; the click turns it off with one value event.
    w.click (powerSwitch);
    EXPECT_FALSE (w.processor.powerParam->get());
    EXPECT_EQ (w.host.count (HostRecorder::Kind::value, power), 1);

    // Power off: Metal and the links ignore clicks, and the next tick sets the switch back.
    w.host.events.clear();
    w.click (metalSwitch);
    w.click (link1Switch);
    EXPECT_TRUE (w.host.events.empty());
    // Both parameters still hold true: the clicks reached no parameter.
    EXPECT_TRUE (w.processor.metalParam->get());
    EXPECT_TRUE (w.processor.link1Param->get());
    // Right after the click, the button shows its own toggled state, not the parameter's.
    EXPECT_FALSE (dynamic_cast<juce::Button&> (w.child ("Metal")).getToggleState());
    w.waitForRefresh();
    EXPECT_TRUE (dynamic_cast<juce::Button&> (w.child ("Metal")).getToggleState());
    EXPECT_TRUE (dynamic_cast<juce::Button&> (w.child ("Link1")).getToggleState());

    // A switch whose parameter the host already set: gesture, no value.
    w.click (powerSwitch);
    EXPECT_TRUE (w.processor.powerParam->get());
    w.host.events.clear();
    // No tick runs between this and the click, so the switch still shows on and the click flips it
    // to the value the parameter already holds: only the gesture reaches the host.
    setParameter (*w.processor.link1Param, 0.0f);
    w.host.events.clear();
    w.click (link1Switch);
    EXPECT_EQ (w.host.count (HostRecorder::Kind::begin, link1), 1);
    EXPECT_EQ (w.host.count (HostRecorder::Kind::value, link1), 0);

    // Clicks never take the keyboard focus.
    EXPECT_FALSE (w.child ("Metal").hasKeyboardFocus (true));
}

TEST (EditorBinding, TimerFollowsTheHostWithoutWritingBack)
{
    EditorWindow w;
    w.waitForRefresh();
    w.host.events.clear();

    setParameter (*w.processor.link2Param, 0.0f);
    setParameter (*w.processor.inputParam, 0.42f);
    setParameter (*w.processor.outputParam, 0.25f);
    setParameter (*w.processor.powerParam, 0.0f);
    // Events after the four host changes; the refresh that follows must add none.
    const auto sent = w.host.events.size();
    w.waitForRefresh();

    EXPECT_EQ (w.host.events.size(), sent);
    EXPECT_DOUBLE_EQ (dynamic_cast<juce::Slider&> (w.child ("Input")).getValue(), 0.42);
    EXPECT_DOUBLE_EQ (dynamic_cast<juce::Slider&> (w.child ("Output")).getValue(), 0.25);
    EXPECT_FALSE (dynamic_cast<juce::Button&> (w.child ("Power")).getToggleState());
    EXPECT_FALSE (dynamic_cast<juce::Button&> (w.child ("Link2")).getToggleState());
}

TEST (EditorBinding, NaNFromTheHostLeavesKnobsAndDisplayAtTheLastFiniteValues)
{
    EditorWindow w;
    // Links off, so each knob holds its own value and the NaNs below are not copied between knobs.
    setParameter (*w.processor.link1Param, 0.0f);
    setParameter (*w.processor.link2Param, 0.0f);
    const float values[] = {0.7f, 0.2f, 0.25f, 0.6f};
    juce::AudioParameterFloat* const parameters[] = {w.processor.positiveParam, w.processor.negativeParam,
                                                     w.processor.inputParam, w.processor.outputParam};

    for (size_t i = 0; i < 4; ++i)
        setParameter (*parameters[i], values[i]);

    w.waitForRefresh();
    const auto before = w.snapshot();

    // A slider given NaN used to spin the message thread for ever: end the run instead of hanging.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // Waits 60 seconds for the test to finish. If the message thread never returns, it prints a
    // message and ends the process at once, since the test cannot carry on while the thread is
    // stuck.
    std::thread watchdog (
        [&]
        {
            std::unique_lock<std::mutex> lock (mutex);

            if (!finished.wait_for (lock, std::chrono::seconds (60), [&] { return done; }))
            {
                std::fputs ("The message thread hangs after NaN parameter values\n", stderr);
                std::_Exit (EXIT_FAILURE);
            }
        });

    // Written as normalised values through setValueNotifyingHost, bypassing setParameter's
    // conversion, so the parameters hold NaN exactly.
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

    // Metal, set with them, shows that ticks have run since.
    setParameter (*w.processor.metalParam, 1.0f);
    // Waiting for Metal's button to turn on proves that at least one tick has run with the NaNs in
    // place.
    const bool ticked = editorTest::pumpUntil (
        [&] { return dynamic_cast<juce::Button&> (w.child ("Metal")).getToggleState(); });
    // Metal back off, and a wait for its button, so the snapshot below can match the one taken
    // before.
    setParameter (*w.processor.metalParam, 0.0f);
    editorTest::pumpUntil ([&] { return !dynamic_cast<juce::Button&> (w.child ("Metal")).getToggleState(); });
    const auto after = w.snapshot();

    {
        // done is set under the lock, so the watchdog's predicate sees it even if it wakes before
        // notify_one.
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }

    finished.notify_one();
    // Joined before any ASSERT that could return early, since destroying a joinable std::thread
    // would terminate the run.
    watchdog.join();

    ASSERT_TRUE (ticked);
    const char* const names[] = {"Positive", "Negative", "Input", "Output"};

    for (size_t i = 0; i < 4; ++i)
    {
        // The parameters really hold NaN while their sliders keep the last finite values.
        ASSERT_TRUE (std::isnan (parameters[i]->get())) << names[i];
        EXPECT_NEAR (dynamic_cast<juce::Slider&> (w.child (names[i])).getValue(), values[i], 1e-6)
            << names[i];
    }

    // Knobs, texts and curve look as they did before the NaN.
    EXPECT_TRUE (regionEquals (after, after.getBounds(), before, {}));
}

TEST (EditorBinding, NoticeFollowsUpdateAvailableOnlyWhileShowing)
{
    EditorWindow w;
    auto* notice = w.editor->getChildren()[8];
    w.waitForRefresh();
    EXPECT_FALSE (notice->isVisible());

    // A tick while hidden, shown by a knob that follows its parameter, leaves the badge hidden.
    w.editor->setVisible (false);
    w.processor.updateAvailable = true;
    // A parameter change, so that waitForRefresh has a tick to wait for.
    setParameter (*w.processor.inputParam, 0.3f);
    w.waitForRefresh();
    EXPECT_FALSE (notice->isVisible());

    w.editor->setVisible (true);
    // Once the editor is visible again, a tick shows the badge.
    EXPECT_TRUE (editorTest::pumpUntil ([&] { return notice->isVisible(); }));

    // The badge: a red disc with a white exclamation mark at the logo's corner.
    const auto shot = w.snapshot();
    const auto badgeAt = [&shot] (int x, int y)
    { return shot.getPixelAt (geometry::noticeBadge.x + x, geometry::noticeBadge.y + y); };
    // Offsets inside the badge: red at the top and just below the mark's stem, white at two points
    // of the mark.
    EXPECT_EQ (badgeAt (12, 2), juce::Colour (0xffff0000));
    EXPECT_EQ (badgeAt (12, 8), juce::Colour (0xffffffff));
    EXPECT_EQ (badgeAt (11, 19), juce::Colour (0xffffffff));
    EXPECT_EQ (badgeAt (12, 16), juce::Colour (0xffff0000));
}

TEST (EditorWindow, DisplayLanguageComesFromTheLocaleVariables)
{
    const struct
    {
        // Each case sets all three variables, unsetting those given as null, so no case depends on
        // the one before.
        const char *lcAll, *lcMessages, *lang, *expected;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", "ja-JP"},
        {nullptr, nullptr, "zh_CN.utf8", "zh-CN"},
        {nullptr, nullptr, "de_DE@euro", "de-DE"},
        {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", "ja-JP"},
        {"en_US.UTF-8", "ja_JP.UTF-8", "ja_JP", "en-US"},
        {nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, "POSIX", ""},
        {nullptr, nullptr, nullptr, ""},
    };

    for (const auto& c : cases)
    {
        const auto set = [] (const char* name, const char* value)
        { value != nullptr ? setenv (name, value, 1) : unsetenv (name); };
        set ("LC_ALL", c.lcAll);
        set ("LC_MESSAGES", c.lcMessages);
        set ("LANG", c.lang);
        // LC_ALL wins over LC_MESSAGES, which wins over LANG. Codeset and modifier are dropped and
        // the underscore becomes a hyphen: "de_DE@euro" gives "de-DE". C, POSIX and unset give an
        // empty string.
        EXPECT_EQ (util::getDisplayLanguage(), c.expected) << (c.lang != nullptr ? c.lang : "-");
    }

    unsetenv ("LANG");
}

//==============================================================================
TEST (KnobLook, FrameAndValueTextForSampleValues)
{
    const struct
    {
        int steps, frame;
        const char *percent, *inputText, *outputText;
    } cases[] = {
        {0, 0, "0 %", "0 dB", "-6 dB"},          {1, 0, "0 %", "0 dB", "-6 dB"},
        {10, 0, "1 %", "0.4 dB", "-5.9 dB"},     {250, 16, "25 %", "10 dB", "-4.5 dB"},
        {290, 18, "28 %", "11.6 dB", "-4.3 dB"}, {307, 19, "30 %", "12.3 dB", "-4.2 dB"},
        {500, 32, "50 %", "20 dB", "-3 dB"},     {580, 37, "57 %", "23.2 dB", "-2.5 dB"},
        {992, 63, "99 %", "39.7 dB", "-0 dB"},   {999, 63, "99 %", "40 dB", "-0 dB"},
        {1000, 64, "100 %", "40 dB", "0 dB"},
    };

    // A strip whose frames are told apart by their colour.
    constexpr int size = geometry::knobSize;
    // The strip is one column of knobFrames square frames, stacked from top to bottom.
    juce::Image strip (juce::Image::ARGB, size, size * geometry::knobFrames, true);
    {
        juce::Graphics g (strip);

        for (int n = 0; n < geometry::knobFrames; ++n)
        {
            // Frame n is filled opaque with red n, so the frame drawn is read back from a pixel's
            // red channel.
            g.setColour (juce::Colour ((juce::uint8) n, 0, 0));
            g.fillRect (0, n * size, size, size);
        }
    }

    juce::Slider slider;
    slider.setRange (0.0, 1.0, 0.001);
    slider.setBounds (0, 0, size, size);

    for (const auto& c : cases)
    {
        // Set through a slider with a 0.001 interval, so each value is snapped as the editor's
        // knobs snap theirs.
        slider.setValue (0.001 * c.steps, juce::dontSendNotification);
        const auto value = slider.getValue();
        EXPECT_EQ (util::percentText (value), c.percent) << c.steps;
        EXPECT_EQ (util::inputDecibelText (value), c.inputText) << c.steps;
        EXPECT_EQ (util::outputDecibelText (value), c.outputText) << c.steps;

        juce::Image knob (juce::Image::ARGB, size, size, true);
        juce::Graphics g (knob);
        // The frame is the position times the last frame index, rounded down: 290 steps gives 290
        // × 64 / 1000 = 18.
        util::drawKnob (g, strip, size, size, (float) slider.valueToProportionOfLength (value), {});
        EXPECT_EQ (knob.getPixelAt (5, 5).getRed(), c.frame) << c.steps;
    }

    // A knob area taller than a frame clamps to the strip's last rows.
    juce::Image tall (juce::Image::ARGB, size, 100, true);
    juce::Graphics g (tall);
    // At position 1 the source rectangle would run past the strip's end, so it is shifted up: the
    // top row comes from frame 63 and the bottom row from frame 64.
    util::drawKnob (g, strip, size, 100, 1.0f, {});
    EXPECT_EQ (tall.getPixelAt (5, 0).getRed(), 63);
    EXPECT_EQ (tall.getPixelAt (5, 99).getRed(), 64);

    // Positions beyond the ends draw the end frames; NaN the first one.
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, int> beyond[] = {{-0.5f, 0}, {-inf, 0},     {std::nanf (""), 0},
                                            {1.5f, 64}, {1.0e10f, 64}, {inf, 64}};

    for (const auto& [position, frame] : beyond)
    {
        juce::Image knob (juce::Image::ARGB, size, size, true);
        juce::Graphics knobGraphics (knob);
        util::drawKnob (knobGraphics, strip, size, size, position, {});
        // Full alpha shows that a frame was drawn even for positions outside 0 to 1.
        EXPECT_EQ (knob.getPixelAt (5, 5).getAlpha(), 255) << position;
        EXPECT_EQ (knob.getPixelAt (5, 5).getRed(), frame) << position;
    }
}

TEST (KnobLook, EachKnobDrawsAFrameOfItsOwnStripAndItsText)
{
    CustomLookAndFeel_PosiSlider posi;
    CustomLookAndFeel_NegaSlider nega;
    CustomLookAndFeel_InputSlider inputLook;
    CustomLookAndFeel_OutputSlider outputLook;
    constexpr int size = geometry::knobSize;

    const struct
    {
        juce::LookAndFeel* look;
        juce::Image strip;
    } knobs[] = {
        {&posi, image (BinaryData::knob_posi_png, BinaryData::knob_posi_pngSize)},
        {&nega, image (BinaryData::knob_nega_png, BinaryData::knob_nega_pngSize)},
        {&inputLook, image (BinaryData::knob_input_png, BinaryData::knob_input_pngSize)},
        {&outputLook, image (BinaryData::knob_output_png, BinaryData::knob_output_pngSize)},
    };

    for (const auto& knob : knobs)
    {
        juce::Slider slider;
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0, 0.001);
        slider.setBounds (0, 0, size, size);
        slider.setLookAndFeel (knob.look);

        for (int steps : {0, 500, 1000})
        {
            slider.setValue (0.001 * steps, juce::dontSendNotification);
            const auto shot = slider.createComponentSnapshot (slider.getLocalBounds(), true, 1.0f);
            // The same frame rule as drawKnob: 0, 500 and 1000 steps give frames 0, 32 and 64.
            const int frame = steps * (geometry::knobFrames - 1) / 1000;

            // Everything but the text band is the frame itself.
            EXPECT_TRUE (regionEquals (shot, {0, 0, size, 34}, knob.strip, {0, frame * size})) << steps;
            EXPECT_TRUE (regionEquals (shot, {0, 62, size, 36}, knob.strip, {0, frame * size + 62})) << steps;

            // The light grey value text, right-aligned in the readout, reaching a little above and below it.
            const auto& readout = geometry::knobReadout;
            int light = 0;

            // The text may reach six rows above and below the readout, so the count covers that
            // margin too.
            for (int y = readout.y - 6; y < readout.getBottom() + 6; ++y)
                for (int x = readout.x; x < readout.getRight(); ++x)
                    light += shot.getPixelAt (x, y).getBrightness() > 0.85f ? 1 : 0;

            EXPECT_GT (light, 10) << steps;
        }

        // The look-and-feel is detached before it is destroyed at the end of the test.
        slider.setLookAndFeel (nullptr);
    }
}

TEST (KnobLook, SwitchesDrawNothingAndTheBadgeIgnoresItsState)
{
    CustomLookAndFeel_Btn switchLook;
    juce::ToggleButton button;
    button.setLookAndFeel (&switchLook);
    button.setBounds (0, 0, geometry::powerSwitch.width, geometry::powerSwitch.height);

    // Both toggle states in each of the three button states: six snapshots, each fully
    // transparent.
    for (bool on : {false, true})
        for (auto state : {juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown})
        {
            button.setToggleState (on, juce::dontSendNotification);
            button.setState (state);
            const auto shot = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);

            for (int y = 0; y < shot.getHeight(); ++y)
                for (int x = 0; x < shot.getWidth(); ++x)
                    ASSERT_EQ (shot.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
        }

    button.setLookAndFeel (nullptr);

    CustomLookAndFeel_NoticationBtn badgeLook;
    juce::ImageButton badge;
    badge.setLookAndFeel (&badgeLook);
    const auto someImage = image (BinaryData::power_on_png, BinaryData::power_on_pngSize);
    // Images are set on the badge, yet the checks below expect fixed red and white pixels instead.
    badge.setImages (false, false, false, someImage, 1.0f, {}, someImage, 1.0f, {}, someImage, 1.0f, {},
                     0.0f);
    const juce::Rectangle<int> badgeArea (geometry::noticeBadge.width, geometry::noticeBadge.height);
    badge.setBounds (badgeArea);

    juce::Image first;

    // Every state draws the same pixels: each later snapshot must equal the first.
    for (auto state : {juce::Button::buttonNormal, juce::Button::buttonOver, juce::Button::buttonDown})
    {
        badge.setState (state);
        const auto shot = badge.createComponentSnapshot (badge.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (shot.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (shot.getPixelAt (12, 1), juce::Colour (0xffff0000));
        EXPECT_EQ (shot.getPixelAt (3, 12), juce::Colour (0xffff0000));
        EXPECT_EQ (shot.getPixelAt (10, 4), juce::Colour (0xffffffff));
        EXPECT_EQ (shot.getPixelAt (13, 13), juce::Colour (0xffffffff));
        EXPECT_EQ (shot.getPixelAt (12, 15), juce::Colour (0xffff0000));
        EXPECT_EQ (shot.getPixelAt (11, 18), juce::Colour (0xffffffff));
        EXPECT_EQ (shot.getPixelAt (12, 22), juce::Colour (0xffff0000));

        if (first.isValid())
            EXPECT_TRUE (regionEquals (shot, badgeArea, first, {}));
        else
            first = shot;
    }

    badge.setLookAndFeel (nullptr);
}
