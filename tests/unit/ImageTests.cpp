// The embedded panel art, checked through real PNG decoding and the files' own header bytes.
#include "PanelGeometry.h"

#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// One row of the table below: the name labels failures through SCOPED_TRACE, data and size locate
// the embedded PNG bytes, and width and height are the pixel size that both the PNG header and the
// decoded image must report.
struct Embedded
{
    const char* name;
    const char* data;
    int size;
    int width;
    int height;
};

constexpr int knobSize = geometry::knobSize;
// A knob image is a vertical strip of knobFrames square frames stacked top to bottom, so its
// height is the frame size times the frame count, and frame n starts at row knobSize * n.
constexpr int stripHeight = knobSize * geometry::knobFrames;

// The order matters beyond the first test: the knob tests reach the four knob strips as images[6]
// to images[9], so any entry added or moved ahead of them must shift that index.
const Embedded images[] = {
    {"background.png", BinaryData::background_png, BinaryData::background_pngSize, geometry::editorWidth,
     geometry::editorHeight},
    {"curve_panel.png", BinaryData::curve_panel_png, BinaryData::curve_panel_pngSize,
     geometry::displayWindow.width, geometry::displayWindow.height},
    {"power_on.png", BinaryData::power_on_png, BinaryData::power_on_pngSize, geometry::powerSwitch.width,
     geometry::powerSwitch.height},
    {"metal_on.png", BinaryData::metal_on_png, BinaryData::metal_on_pngSize, geometry::metalSwitch.width,
     geometry::metalSwitch.height},
    {"link1_on.png", BinaryData::link1_on_png, BinaryData::link1_on_pngSize, geometry::link1Switch.width,
     geometry::link1Switch.height},
    {"link2_on.png", BinaryData::link2_on_png, BinaryData::link2_on_pngSize, geometry::link2Switch.width,
     geometry::link2Switch.height},
    {"knob_posi.png", BinaryData::knob_posi_png, BinaryData::knob_posi_pngSize, knobSize, stripHeight},
    {"knob_nega.png", BinaryData::knob_nega_png, BinaryData::knob_nega_pngSize, knobSize, stripHeight},
    {"knob_input.png", BinaryData::knob_input_png, BinaryData::knob_input_pngSize, knobSize, stripHeight},
    {"knob_output.png", BinaryData::knob_output_png, BinaryData::knob_output_pngSize, knobSize, stripHeight},
};

// The display window in editor pixels. The background is see-through inside it, so tests that
// compare against the background first make sure their area stays outside it.
const juce::Rectangle<int> window = geometry::displayWindow;

juce::Image load (const char* data, int size)
{
    // Decodes the bytes through JUCE's image cache. A failed decode gives an invalid image, and
    // every caller checks isValid before reading pixels.
    return juce::ImageCache::getFromMemory (data, size);
}
juce::Image background()
{
    return load (BinaryData::background_png, BinaryData::background_pngSize);
}

std::uint32_t bigEndian (const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    // Reads four bytes as an unsigned big-endian number, the byte order PNG uses for chunk lengths
    // and header fields; for example, the bytes 00 00 00 0D give 13. The cast to unsigned char
    // keeps bytes of 0x80 and above from sign-extending into the upper bits.
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

/** Printed orange: clearly red-dominant, far from the grey panel. */
bool isOrangeInk (juce::Colour c)
{
    // For example, (230, 120, 40) passes all three tests. A panel grey such as (60, 60, 60) fails
    // the first, and (200, 100, 190) fails the red-minus-blue margin.
    return c.getRed() > 150 && c.getRed() - c.getBlue() > 80 && c.getGreen() > 60;
}

/** The bare panel: its dark, almost neutral grey, with no ink, outline, shadow or glow on it. Lettering
    cannot be told from its own halo and shadow in the finished image, so places that lettering must keep
    clear of are checked for showing nothing but the panel. */
bool isBarePanel (juce::Colour c)
{
    const int r = c.getRed();
    const int g = c.getGreen();
    const int b = c.getBlue();
    // All three channels must lie between 40 and 80, and red and blue may differ by at most 6;
    // green is held only by the range. For example, (55, 70, 60) is bare panel, while (55, 57, 62)
    // is not, since its red and blue differ by 7.
    return juce::jmin (r, g, b) >= 40 && juce::jmax (r, g, b) <= 80 && std::abs (r - b) <= 6;
}

/** Distance of a pixel from the nearest of the four corners of an area, along both axes. */
bool nearCorner (int x, int y, juce::Rectangle<int> area, int reach)
{
    // A pixel counts only when it lies within reach of an edge on both axes. With reach 3 on an
    // area starting at (10, 10), (12, 11) qualifies, but (12, 40) does not, being near the left
    // edge alone. getRight and getBottom are exclusive, hence the minus one.
    const auto nearX = x - area.getX() < reach || area.getRight() - 1 - x < reach;
    const auto nearY = y - area.getY() < reach || area.getBottom() - 1 - y < reach;
    return nearX && nearY;
}
} // namespace

TEST (Images, EveryImageIsANonInterlacedRgba8PngOfItsSize)
{
    for (const auto& image : images)
    {
        SCOPED_TRACE (image.name);
        // A PNG needs 8 signature bytes, then the IHDR chunk's 4-byte length, 4-byte type, 13 data
        // bytes and 4-byte CRC, 33 bytes in all. Requiring more keeps every fixed-offset read
        // below inside the data.
        ASSERT_GT (image.size, 33);

        const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        EXPECT_EQ (std::memcmp (image.data, signature, sizeof (signature)), 0);
        // Offsets follow the PNG layout: the first chunk's length is at 8 and its type at 12.
        // Inside IHDR, the width is at 16, height at 20, bit depth at 24, colour type at 25 and
        // interlace method at 28; compression and filter at 26 and 27 are left unchecked.
        EXPECT_EQ (bigEndian (image.data + 8), 13u);
        EXPECT_EQ (std::memcmp (image.data + 12, "IHDR", 4), 0);
        EXPECT_EQ (bigEndian (image.data + 16), static_cast<std::uint32_t> (image.width));
        EXPECT_EQ (bigEndian (image.data + 20), static_cast<std::uint32_t> (image.height));
        EXPECT_EQ (image.data[24], 8) << "bit depth";
        // In PNG, colour type 6 at bit depth 8 means 8-bit RGBA, and interlace method 0 means not
        // interlaced.
        EXPECT_EQ (image.data[25], 6) << "colour type";
        EXPECT_EQ (image.data[28], 0) << "interlace method";

        // The header check alone would pass a file whose pixel data is broken, so the bytes are
        // also decoded, and the decoded size and alpha channel are compared with the table.
        const auto decoded = load (image.data, image.size);
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getWidth(), image.width);
        EXPECT_EQ (decoded.getHeight(), image.height);
        EXPECT_TRUE (decoded.hasAlphaChannel());
    }
}

TEST (Images, BackgroundIsOpaqueExceptItsSoftEdgedRoundedWindow)
{
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

    for (int y = 0; y < bg.getHeight(); ++y)
    {
        for (int x = 0; x < bg.getWidth(); ++x)
        {
            const auto alpha = bg.getPixelAt (x, y).getAlpha();

            if (!window.contains (x, y))
            {
                // ASSERT rather than EXPECT, so the first wrong pixel ends the test instead of
                // reporting every pixel after it.
                ASSERT_EQ (alpha, 255) << x << ", " << y;
            }
            else if (nearCorner (x, y, window, 3))
            {
                // Pixels within three of a window corner on both axes lie between the opaque frame
                // and the clear interior, so the full scan skips them.
                continue; // the rounded corners, covered by the next checks
            }
            else if (window.reduced (1).contains (x, y))
            {
                // Inside the window shrunk by one pixel on each side, the background must be fully
                // transparent. That leaves exactly a one-pixel ring for the soft edge.
                ASSERT_EQ (alpha, 0) << x << ", " << y;
            }
            else
            {
                // The one-pixel soft edge.
                ASSERT_GT (alpha, 0) << x << ", " << y;
                ASSERT_LT (alpha, 255) << x << ", " << y;
            }
        }
    }

    // Rounded by about three pixels: the outermost corner pixels stay opaque, the inner ones are clear.
    for (const auto& corner :
         {window.getTopLeft(), window.getTopRight().translated (-1, 0),
          window.getBottomLeft().translated (0, -1), window.getBottomRight().translated (-1, -1)})
    {
        // The right and bottom edges of a JUCE rectangle are exclusive, so the right and bottom
        // corners are moved back by one onto the window's last pixel. Each of these four pixels
        // must still be opaque.
        EXPECT_EQ (bg.getPixelAt (corner.x, corner.y).getAlpha(), 255) << corner.toString();
        const auto inward = window.getCentre() - corner;
        // inward points from the corner to the window's centre, and its signs pick the diagonal
        // step. So the top-left corner (x, y) is tested at (x + 3, y + 3), and the bottom-right
        // one three pixels up and left.
        const auto inner = corner + juce::Point<int> (inward.x > 0 ? 3 : -3, inward.y > 0 ? 3 : -3);
        EXPECT_EQ (bg.getPixelAt (inner.x, inner.y).getAlpha(), 0) << inner.toString();
    }

    // A dark charcoal panel wherever nothing is drawn on it.
    for (const auto& plain :
         {juce::Point<int> (20, 200), juce::Point<int> (318, 20), juce::Point<int> (10, 300),
          juce::Point<int> (320, 390), juce::Point<int> (600, 340)})
    {
        const auto c = bg.getPixelAt (plain.x, plain.y);

        for (const auto channel : {c.getRed(), c.getGreen(), c.getBlue()})
        {
            // At these sample points every channel must lie between 40 and 75, a lower ceiling
            // than the 80 that isBarePanel allows.
            EXPECT_GE (channel, 40) << plain.toString();
            EXPECT_LE (channel, 75) << plain.toString();
        }
    }
}

TEST (Images, BackgroundLetteringSitsAtItsPlaces)
{
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

    // Returns the smallest rectangle holding every orange-ink pixel inside the search area. With
    // no ink it returns the default empty rectangle, which then fails the position checks that
    // follow.
    const auto inkBounds = [&bg] (juce::Rectangle<int> searchArea)
    {
        juce::Rectangle<int> bounds;
        bool any = false;

        for (int y = searchArea.getY(); y < searchArea.getBottom(); ++y)
            for (int x = searchArea.getX(); x < searchArea.getRight(); ++x)
                if (isOrangeInk (bg.getPixelAt (x, y)))
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    // The first ink pixel seeds the box and later ones widen it, so the default
                    // empty rectangle never takes part in the union.
                    bounds = any ? bounds.getUnion (pixel) : pixel;
                    any = true;
                }

        return bounds;
    };

    // Logo: all the orange above the display and left of the knobs lies in the logo's box.
    const auto logo = inkBounds ({0, 0, 326, 78});
    // The ink box must lie wholly within the logo's lettering box and be more than 150 wide and 30
    // tall, so a few stray orange pixels cannot pass for the logo.
    EXPECT_TRUE (geometry::logoLettering.toRectangle().contains (logo)) << logo.toString();
    EXPECT_GT (logo.getWidth(), 150);
    EXPECT_GT (logo.getHeight(), 30);

    // Captions: their ink spans the given rows (give or take the antialiased edge pixel), centred on the
    // knob or button above.
    struct Caption
    {
        // The caption's horizontal centre, its first and past-the-end ink rows, and half the width
        // of the area searched.
        int centreX, top, bottom, halfSearch;
    };

    const Caption captions[] = {
        {geometry::positiveKnob.getCentreX(), geometry::upperKnobCaptionTop, geometry::upperKnobCaptionBottom,
         60},
        {geometry::negativeKnob.getCentreX(), geometry::upperKnobCaptionTop, geometry::upperKnobCaptionBottom,
         60},
        {geometry::inputKnob.getCentreX(), geometry::lowerKnobCaptionTop, geometry::lowerKnobCaptionBottom,
         60},
        {geometry::outputKnob.getCentreX(), geometry::lowerKnobCaptionTop, geometry::lowerKnobCaptionBottom,
         60},
        {geometry::link1Switch.getCentreX(), geometry::link1CaptionTop, geometry::link1CaptionBottom, 22},
        {geometry::link2Switch.getCentreX(), geometry::link2CaptionTop, geometry::link2CaptionBottom, 22},
    };

    for (const auto& caption : captions)
    {
        // The search spans halfSearch either side of the centre and six rows beyond each caption
        // edge. For a caption from row 100 to 110 with halfSearch 22, it covers 44 columns
        // starting at centreX - 22, and rows 94 to 115.
        const auto ink = inkBounds ({caption.centreX - caption.halfSearch, caption.top - 6,
                                     2 * caption.halfSearch, caption.bottom - caption.top + 12});
        SCOPED_TRACE (ink.toString());
        EXPECT_NEAR (ink.getY(), caption.top, 1);
        EXPECT_NEAR (ink.getBottom(), caption.bottom, 1);
        EXPECT_NEAR (ink.getCentreX(), caption.centreX, 2);
    }

    // The POWER caption fills its box on the switch.
    const auto power = inkBounds (geometry::powerSwitch);
    // The whole switch is searched, so every orange pixel on it counts, and the ink box must match
    // the caption box within one pixel on all four sides.
    EXPECT_NEAR (power.getX(), geometry::powerCaption.x, 1) << power.toString();
    EXPECT_NEAR (power.getRight(), geometry::powerCaption.getRight(), 1) << power.toString();
    EXPECT_NEAR (power.getY(), geometry::powerCaption.y, 1) << power.toString();
    EXPECT_NEAR (power.getBottom(), geometry::powerCaption.getBottom(), 1) << power.toString();
}

TEST (Images, LetteringKeepsClearOfTheCornerScrewsAndTheNoticeBadge)
{
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

    // Scans the whole background and counts every pixel inside the given area that is not bare
    // panel, recording the first five positions. The result is empty when there are none, so
    // comparing it with an empty String passes on success and prints the count and positions on
    // failure.
    const auto lettered = [&bg] (auto&& inArea)
    {
        juce::String found;
        int count = 0;

        for (int y = 0; y < bg.getHeight(); ++y)
            for (int x = 0; x < bg.getWidth(); ++x)
                if (inArea (x, y) && !isBarePanel (bg.getPixelAt (x, y)) && ++count <= 5)
                    found << "(" << x << ", " << y << ") ";

        return count == 0 ? juce::String() : juce::String (count) + " pixels, first " + found;
    };

    // The editor shows the update badge over the logo's top left corner.
    const juce::Rectangle<int> badge = geometry::noticeBadge;
    EXPECT_EQ (lettered ([&badge] (int x, int y) { return badge.contains (x, y); }), juce::String());

    // A ring from 2.5 to 5.5 pixels beyond the rim of each corner screw, past its shadow.
    for (const auto& screw : geometry::cornerScrews)
    {
        const auto ring = [&screw] (int x, int y)
        {
            // The pixel is measured from its centre, half a pixel in from its top-left corner; for
            // example, pixel (10, 20) is taken at (10.5, 20.5).
            const auto r = juce::Point<float> (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f)
                               .getDistanceFrom (screw);
            return r >= geometry::cornerScrewRadius + 2.5f && r <= geometry::cornerScrewRadius + 5.5f;
        };
        EXPECT_EQ (lettered (ring), juce::String()) << "screw at " << screw.toString();
    }
}

TEST (Images, LampsAreOpaqueAndRepeatTheBackgroundAroundTheirLitParts)
{
    struct Lamp
    {
        const char* data;
        int size;
        juce::Rectangle<int> area; // where the editor draws it
        juce::Rectangle<int> lit;  // the lit parts, in editor pixels
    };

    const Lamp lamps[] = {
        {BinaryData::power_on_png, BinaryData::power_on_pngSize, geometry::powerSwitch, {42, 371, 88, 33}},
        {BinaryData::metal_on_png, BinaryData::metal_on_pngSize, geometry::metalSwitch, {330, 357, 282, 47}},
        {BinaryData::link1_on_png, BinaryData::link1_on_pngSize, geometry::link1Switch, {465, 96, 18, 18}},
        {BinaryData::link2_on_png, BinaryData::link2_on_pngSize, geometry::link2Switch, {465, 237, 18, 18}},
    };

    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

    for (const auto& lamp : lamps)
    {
        SCOPED_TRACE (lamp.area.toString());
        const auto image = load (lamp.data, lamp.size);
        ASSERT_TRUE (image.isValid());
        // The lamp must sit outside the display window, where the background is opaque and can be
        // compared pixel for pixel.
        ASSERT_FALSE (lamp.area.intersects (window));

        int changed = 0;
        int glowing = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto on = image.getPixelAt (x, y);
                // Lamp pixel (x, y) lies over background pixel (area.x + x, area.y + y) in the
                // editor.
                const auto off = bg.getPixelAt (lamp.area.getX() + x, lamp.area.getY() + y);
                ASSERT_EQ (on.getAlpha(), 255) << x << ", " << y;

                if (on == off)
                    continue;

                // Any pixel that differs from the background must fall inside the lit rectangle,
                // so the lamp image changes nothing outside its lit part.
                ASSERT_TRUE (lamp.lit.contains (lamp.area.getPosition() + juce::Point<int> (x, y)))
                    << x << ", " << y;
                ++changed;

                // A glowing pixel has red above 235, green above 120 and red ahead of blue by more
                // than 60, such as (250, 160, 90).
                if (on.getRed() > 235 && on.getGreen() > 120 && on.getRed() > on.getBlue() + 60)
                    ++glowing;
            }
        }

        // Requiring at least 41 changed and 9 glowing pixels makes sure the lamp actually shows
        // light and is not just a copy of the background.
        EXPECT_GT (changed, 40);
        EXPECT_GT (glowing, 8);
    }
}

TEST (Images, KnobStripsTurnFromSevenToFiveOClockOverTheBackgroundKnob)
{
    const juce::Rectangle<int> places[] = {geometry::positiveKnob, geometry::negativeKnob,
                                           geometry::inputKnob, geometry::outputKnob};
    const auto lastFrame = geometry::knobFrames - 1;
    // The travel is spread over the gaps between frames, one fewer than the frames. Were the
    // travel 300 degrees over 101 frames, each frame would turn 3 degrees, and the last frame
    // would sit at the start angle plus 300.
    const auto degreesPerFrame = static_cast<double> (geometry::knobTravelDegrees) / lastFrame;
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

    for (int k = 0; k < 4; ++k)
    {
        const auto& embedded = images[6 + k];
        SCOPED_TRACE (embedded.name);
        const auto strip = load (embedded.data, embedded.size);
        ASSERT_TRUE (strip.isValid());
        ASSERT_FALSE (places[k].intersects (window));

        for (int n = 0; n <= lastFrame; ++n)
        {
            SCOPED_TRACE ("frame " + std::to_string (n));
            juce::Point<double> pointer;
            int pointerPixels = 0;
            int differsFromFrameZero = 0;

            for (int y = 0; y < knobSize; ++y)
            {
                for (int x = 0; x < knobSize; ++x)
                {
                    // Frame n's pixel (x, y) is row knobSize * n + y of the strip.
                    const auto c = strip.getPixelAt (x, knobSize * n + y);
                    ASSERT_EQ (c.getAlpha(), 255) << x << ", " << y;

                    // Frame 0 must equal the background pixel beneath the knob exactly, and each
                    // later frame is compared against frame 0.
                    if (n == 0)
                        ASSERT_EQ (c, bg.getPixelAt (places[k].getX() + x, places[k].getY() + y))
                            << x << ", " << y;
                    else if (c != strip.getPixelAt (x, y))
                        ++differsFromFrameZero;

                    // The orange pointer, on the skirt between the cap and the travel dots.
                    const juce::Point<double> offset (x + 0.5 - knobSize / 2.0, y + 0.5 - knobSize / 2.0);
                    // offset is the pixel centre measured from the frame's centre, so r is its
                    // distance from the middle of the knob. Only orange pixels with r strictly
                    // between 32 and 42 count as the pointer.
                    const auto r = offset.getDistanceFromOrigin();

                    if (r > 32.0 && r < 42.0 && isOrangeInk (c))
                    {
                        // Summing the offsets gives a vector along the pointer's mean direction;
                        // its length does not affect atan2.
                        pointer += offset;
                        ++pointerPixels;
                    }
                }
            }

            if (n > 0)
            {
                // More than 30 pixels must differ from frame 0, so every later frame shows a
                // turned knob rather than a repeat of frame 0.
                EXPECT_GT (differsFromFrameZero, 30);
            }

            ASSERT_GT (pointerPixels, 10);
            // atan2 (x, -y) measures clockwise from straight up, with y growing downwards. An
            // offset of (0, -1) gives 0 degrees, (1, 0) gives 90 and (-1, 1) gives -135.
            const auto angle = juce::radiansToDegrees (std::atan2 (pointer.x, -pointer.y));
            EXPECT_NEAR (angle, geometry::knobStartDegrees + degreesPerFrame * n, 2.0);

            // Travel dots at the bottom left and bottom right, the same in every frame.
            EXPECT_TRUE (isOrangeInk (strip.getPixelAt (27, knobSize * n + 86)));
            EXPECT_TRUE (isOrangeInk (strip.getPixelAt (70, knobSize * n + 86)));
        }
    }
}

TEST (Images, NoKnobFrameChangesTheValueReadout)
{
    // The knob's look-and-feel prints the value right-aligned into its readout, across the knob's
    // middle. Every frame must show there exactly what frame 0 (the background) shows, so that no part
    // of the pointer, not even its dark edge, runs through the text at any value.
    const juce::Rectangle<int> readout = geometry::knobReadout;

    for (int k = 0; k < 4; ++k)
    {
        const auto& embedded = images[6 + k];
        SCOPED_TRACE (embedded.name);
        const auto strip = load (embedded.data, embedded.size);
        ASSERT_TRUE (strip.isValid());
        juce::String frames;
        int most = 0;

        // Frame 0 is the reference, so the loop starts at 1. frames collects each frame that
        // changes any readout pixel, and most keeps the largest count for the failure message.
        for (int n = 1; n < geometry::knobFrames; ++n)
        {
            int changed = 0;

            for (int y = readout.getY(); y < readout.getBottom(); ++y)
                for (int x = readout.getX(); x < readout.getRight(); ++x)
                    changed += strip.getPixelAt (x, knobSize * n + y) != strip.getPixelAt (x, y) ? 1 : 0;

            if (changed > 0)
                frames << n << " ";

            most = juce::jmax (most, changed);
        }

        EXPECT_TRUE (frames.isEmpty()) << "frames " << frames << "change up to " << most << " pixels";
    }
}

TEST (Images, DisplayVignetteDarkensTheEdgesAndCornersOnly)
{
    const auto shade = load (BinaryData::curve_panel_png, BinaryData::curve_panel_pngSize);
    ASSERT_TRUE (shade.isValid());
    const auto alphaAt = [&shade] (int x, int y)
    { return static_cast<int> (shade.getPixelAt (x, y).getAlpha()); };

    // The shade is square: the window's size.
    static_assert (geometry::displayWindow.width == geometry::displayWindow.height);
    constexpr int size = geometry::displayWindow.width;
    constexpr int last = size - 1;
    // middle is half the size rounded down; for an odd size such as 201 it is pixel 100, the exact
    // centre.
    constexpr int middle = size / 2;

    // Nearly clear a little above the centre.
    EXPECT_LE (alphaAt (middle, middle - 5), 15);
    EXPECT_LE (alphaAt (middle, middle), 20);

    // About 100 in the middle of each edge, about 150 towards the corners.
    for (const auto& edge : {juce::Point<int> (0, middle), juce::Point<int> (last, middle),
                             juce::Point<int> (middle, 0), juce::Point<int> (middle, last)})
    {
        // Edge midpoints must have alpha between 80 and 120, and the points five pixels in from
        // each corner between 125 and 175.
        EXPECT_GE (alphaAt (edge.x, edge.y), 80) << edge.toString();
        EXPECT_LE (alphaAt (edge.x, edge.y), 120) << edge.toString();
    }

    for (const auto& corner : {juce::Point<int> (5, 5), juce::Point<int> (last - 5, 5),
                               juce::Point<int> (5, last - 5), juce::Point<int> (last - 5, last - 5)})
    {
        EXPECT_GE (alphaAt (corner.x, corner.y), 125) << corner.toString();
        EXPECT_LE (alphaAt (corner.x, corner.y), 175) << corner.toString();
    }

    // Rising smoothly outwards, and solid only in the outermost corner pixels.
    for (int x = middle + 1; x < size; ++x)
        EXPECT_GE (alphaAt (x, middle - 5), alphaAt (x - 1, middle - 5)) << x;

    for (int y = 0; y < size; ++y)
    {
        for (int x = 0; x < size; ++x)
        {
            const auto solid = alphaAt (x, y) == 255;
            // A pixel that is not fully opaque always passes. A fully opaque one must lie within
            // three pixels of a corner on both axes.
            ASSERT_TRUE (!solid || nearCorner (x, y, {0, 0, size, size}, 3)) << x << ", " << y;
        }
    }

    for (const auto& corner : {juce::Point<int> (0, 0), juce::Point<int> (last, 0),
                               juce::Point<int> (0, last), juce::Point<int> (last, last)})
        EXPECT_EQ (alphaAt (corner.x, corner.y), 255) << corner.toString();

    // A dark grey shade.
    for (const auto& p :
         {juce::Point<int> (0, middle), juce::Point<int> (middle, last), juce::Point<int> (20, 20)})
    {
        const auto c = shade.getPixelAt (p.x, p.y);

        for (const auto channel : {c.getRed(), c.getGreen(), c.getBlue()})
        {
            // At these samples, an edge point, a bottom midpoint and a point twenty pixels in from
            // the corner, every channel of the shade must lie between 70 and 110.
            EXPECT_GE (channel, 70) << p.toString();
            EXPECT_LE (channel, 110) << p.toString();
        }
    }
}
