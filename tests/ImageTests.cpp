// The embedded panel art, checked through real PNG decoding and the files' own header bytes.
#include <BinaryData.h>

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
struct Embedded
{
    const char* name;
    const char* data;
    int size;
    int width;
    int height;
};

const Embedded images[] = {
    {"background.png", BinaryData::background_png, BinaryData::background_pngSize, 630, 440},
    {"curve_panel.png", BinaryData::curve_panel_png, BinaryData::curve_panel_pngSize, 214, 214},
    {"power_on.png", BinaryData::power_on_png, BinaryData::power_on_pngSize, 96, 41},
    {"metal_on.png", BinaryData::metal_on_png, BinaryData::metal_on_pngSize, 294, 59},
    {"link1_on.png", BinaryData::link1_on_png, BinaryData::link1_on_pngSize, 26, 26},
    {"link2_on.png", BinaryData::link2_on_png, BinaryData::link2_on_pngSize, 26, 26},
    {"knob_posi.png", BinaryData::knob_posi_png, BinaryData::knob_posi_pngSize, 98, 6370},
    {"knob_nega.png", BinaryData::knob_nega_png, BinaryData::knob_nega_pngSize, 98, 6370},
    {"knob_input.png", BinaryData::knob_input_png, BinaryData::knob_input_pngSize, 98, 6370},
    {"knob_output.png", BinaryData::knob_output_png, BinaryData::knob_output_pngSize, 98, 6370},
};

const juce::Rectangle<int> window{69, 107, 214, 214};

juce::Image load (const char* data, int size)
{
    return juce::ImageCache::getFromMemory (data, size);
}
juce::Image background()
{
    return load (BinaryData::background_png, BinaryData::background_pngSize);
}

std::uint32_t bigEndian (const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*> (p);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

/** Printed orange: clearly red-dominant, far from the grey panel. */
bool isOrangeInk (juce::Colour c)
{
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
    return juce::jmin (r, g, b) >= 40 && juce::jmax (r, g, b) <= 80 && std::abs (r - b) <= 6;
}

/** Distance of a pixel from the nearest of the four corners of an area, along both axes. */
bool nearCorner (int x, int y, juce::Rectangle<int> area, int reach)
{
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
        ASSERT_GT (image.size, 33);

        const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
        EXPECT_EQ (std::memcmp (image.data, signature, sizeof (signature)), 0);
        EXPECT_EQ (bigEndian (image.data + 8), 13u);
        EXPECT_EQ (std::memcmp (image.data + 12, "IHDR", 4), 0);
        EXPECT_EQ (bigEndian (image.data + 16), static_cast<std::uint32_t> (image.width));
        EXPECT_EQ (bigEndian (image.data + 20), static_cast<std::uint32_t> (image.height));
        EXPECT_EQ (image.data[24], 8) << "bit depth";
        EXPECT_EQ (image.data[25], 6) << "colour type";
        EXPECT_EQ (image.data[28], 0) << "interlace method";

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
                ASSERT_EQ (alpha, 255) << x << ", " << y;
            }
            else if (nearCorner (x, y, window, 3))
            {
                continue; // the rounded corners, covered by the next checks
            }
            else if (window.reduced (1).contains (x, y))
            {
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
        EXPECT_EQ (bg.getPixelAt (corner.x, corner.y).getAlpha(), 255) << corner.toString();
        const auto inward = window.getCentre() - corner;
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
            EXPECT_GE (channel, 40) << plain.toString();
            EXPECT_LE (channel, 75) << plain.toString();
        }
    }
}

TEST (Images, BackgroundLetteringSitsAtItsPlaces)
{
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

    const auto inkBounds = [&bg] (juce::Rectangle<int> searchArea)
    {
        juce::Rectangle<int> bounds;
        bool any = false;

        for (int y = searchArea.getY(); y < searchArea.getBottom(); ++y)
            for (int x = searchArea.getX(); x < searchArea.getRight(); ++x)
                if (isOrangeInk (bg.getPixelAt (x, y)))
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    bounds = any ? bounds.getUnion (pixel) : pixel;
                    any = true;
                }

        return bounds;
    };

    // Logo: all the orange above the display and left of the knobs lies in the logo's box.
    const auto logo = inkBounds ({0, 0, 326, 78});
    EXPECT_TRUE (juce::Rectangle<int> (68, 16, 215, 52).contains (logo)) << logo.toString();
    EXPECT_GT (logo.getWidth(), 150);
    EXPECT_GT (logo.getHeight(), 30);

    // Captions: their ink spans the given rows (give or take the antialiased edge pixel), centred on the
    // knob or button above.
    struct Caption
    {
        int centreX, top, bottom, halfSearch;
    };

    for (const auto& caption :
         {Caption{391, 163, 177, 60}, Caption{556, 163, 177, 60}, Caption{391, 304, 318, 60},
          Caption{556, 304, 318, 60}, Caption{474, 129, 142, 22}, Caption{474, 270, 283, 22}})
    {
        const auto ink = inkBounds ({caption.centreX - caption.halfSearch, caption.top - 6,
                                     2 * caption.halfSearch, caption.bottom - caption.top + 12});
        SCOPED_TRACE (ink.toString());
        EXPECT_NEAR (ink.getY(), caption.top, 1);
        EXPECT_NEAR (ink.getBottom(), caption.bottom, 1);
        EXPECT_NEAR (ink.getCentreX(), caption.centreX, 2);
    }

    // The POWER caption fills its box on the switch.
    const auto power = inkBounds ({38, 367, 96, 41});
    EXPECT_NEAR (power.getX(), 57, 1) << power.toString();
    EXPECT_NEAR (power.getRight(), 124, 1) << power.toString();
    EXPECT_NEAR (power.getY(), 381, 1) << power.toString();
    EXPECT_NEAR (power.getBottom(), 394, 1) << power.toString();
}

TEST (Images, LetteringKeepsClearOfTheCornerScrewsAndTheNoticeBadge)
{
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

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

    // The editor shows the update badge over the logo's top left corner, in (64, 11, 24, 24).
    const juce::Rectangle<int> badge{64, 11, 24, 24};
    EXPECT_EQ (lettered ([&badge] (int x, int y) { return badge.contains (x, y); }), juce::String());

    // A ring from 2.5 to 5.5 pixels beyond the rim of each corner screw (radius 5.5), past its shadow.
    for (const auto& screw : {juce::Point<float> (14.0f, 14.0f), juce::Point<float> (616.0f, 14.0f),
                              juce::Point<float> (14.0f, 426.0f), juce::Point<float> (616.0f, 426.0f)})
    {
        const auto ring = [&screw] (int x, int y)
        {
            const auto r = juce::Point<float> (static_cast<float> (x) + 0.5f, static_cast<float> (y) + 0.5f)
                               .getDistanceFrom (screw);
            return r >= 8.0f && r <= 11.0f;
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
        {BinaryData::power_on_png, BinaryData::power_on_pngSize, {38, 367, 96, 41}, {42, 371, 88, 33}},
        {BinaryData::metal_on_png, BinaryData::metal_on_pngSize, {324, 351, 294, 59}, {330, 357, 282, 47}},
        {BinaryData::link1_on_png, BinaryData::link1_on_pngSize, {461, 92, 26, 26}, {465, 96, 18, 18}},
        {BinaryData::link2_on_png, BinaryData::link2_on_pngSize, {461, 233, 26, 26}, {465, 237, 18, 18}},
    };

    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

    for (const auto& lamp : lamps)
    {
        SCOPED_TRACE (lamp.area.toString());
        const auto image = load (lamp.data, lamp.size);
        ASSERT_TRUE (image.isValid());
        ASSERT_FALSE (lamp.area.intersects (window));

        int changed = 0;
        int glowing = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto on = image.getPixelAt (x, y);
                const auto off = bg.getPixelAt (lamp.area.getX() + x, lamp.area.getY() + y);
                ASSERT_EQ (on.getAlpha(), 255) << x << ", " << y;

                if (on == off)
                    continue;

                ASSERT_TRUE (lamp.lit.contains (lamp.area.getPosition() + juce::Point<int> (x, y)))
                    << x << ", " << y;
                ++changed;

                if (on.getRed() > 235 && on.getGreen() > 120 && on.getRed() > on.getBlue() + 60)
                    ++glowing;
            }
        }

        EXPECT_GT (changed, 40);
        EXPECT_GT (glowing, 8);
    }
}

TEST (Images, KnobStripsTurnFromSevenToFiveOClockOverTheBackgroundKnob)
{
    const juce::Point<int> places[] = {{342, 56}, {507, 56}, {342, 198}, {507, 198}};
    const auto bg = background();
    ASSERT_TRUE (bg.isValid());

    for (int k = 0; k < 4; ++k)
    {
        const auto& embedded = images[6 + k];
        SCOPED_TRACE (embedded.name);
        const auto strip = load (embedded.data, embedded.size);
        ASSERT_TRUE (strip.isValid());
        ASSERT_FALSE (juce::Rectangle<int> (places[k].x, places[k].y, 98, 98).intersects (window));

        for (int n = 0; n < 65; ++n)
        {
            SCOPED_TRACE ("frame " + std::to_string (n));
            juce::Point<double> pointer;
            int pointerPixels = 0;
            int differsFromFrameZero = 0;

            for (int y = 0; y < 98; ++y)
            {
                for (int x = 0; x < 98; ++x)
                {
                    const auto c = strip.getPixelAt (x, 98 * n + y);
                    ASSERT_EQ (c.getAlpha(), 255) << x << ", " << y;

                    if (n == 0)
                        ASSERT_EQ (c, bg.getPixelAt (places[k].x + x, places[k].y + y)) << x << ", " << y;
                    else if (c != strip.getPixelAt (x, y))
                        ++differsFromFrameZero;

                    // The orange pointer, on the skirt between the cap and the travel dots.
                    const juce::Point<double> offset (x + 0.5 - 49.0, y + 0.5 - 49.0);
                    const auto r = offset.getDistanceFromOrigin();

                    if (r > 32.0 && r < 42.0 && isOrangeInk (c))
                    {
                        pointer += offset;
                        ++pointerPixels;
                    }
                }
            }

            if (n > 0)
                EXPECT_GT (differsFromFrameZero, 30);

            ASSERT_GT (pointerPixels, 10);
            const auto angle = juce::radiansToDegrees (std::atan2 (pointer.x, -pointer.y));
            EXPECT_NEAR (angle, -150.0 + 4.6875 * n, 2.0);

            // Travel dots at the bottom left and bottom right, the same in every frame.
            EXPECT_TRUE (isOrangeInk (strip.getPixelAt (27, 98 * n + 86)));
            EXPECT_TRUE (isOrangeInk (strip.getPixelAt (70, 98 * n + 86)));
        }
    }
}

TEST (Images, NoKnobFrameChangesTheValueReadout)
{
    // The knob's look-and-feel prints the value right-aligned into (18, 44, 50, 8) of the frame, across
    // the knob's middle. Every frame must show there exactly what frame 0 (the background) shows, so that
    // no part of the pointer, not even its dark edge, runs through the text at any value.
    const juce::Rectangle<int> readout{18, 44, 50, 8};

    for (int k = 0; k < 4; ++k)
    {
        const auto& embedded = images[6 + k];
        SCOPED_TRACE (embedded.name);
        const auto strip = load (embedded.data, embedded.size);
        ASSERT_TRUE (strip.isValid());
        juce::String frames;
        int most = 0;

        for (int n = 1; n < 65; ++n)
        {
            int changed = 0;

            for (int y = readout.getY(); y < readout.getBottom(); ++y)
                for (int x = readout.getX(); x < readout.getRight(); ++x)
                    changed += strip.getPixelAt (x, 98 * n + y) != strip.getPixelAt (x, y) ? 1 : 0;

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

    // Nearly clear a little above the centre.
    EXPECT_LE (alphaAt (107, 102), 15);
    EXPECT_LE (alphaAt (107, 107), 20);

    // About 100 in the middle of each edge, about 150 towards the corners.
    for (const auto& edge : {juce::Point<int> (0, 107), juce::Point<int> (213, 107),
                             juce::Point<int> (107, 0), juce::Point<int> (107, 213)})
    {
        EXPECT_GE (alphaAt (edge.x, edge.y), 80) << edge.toString();
        EXPECT_LE (alphaAt (edge.x, edge.y), 120) << edge.toString();
    }

    for (const auto& corner : {juce::Point<int> (5, 5), juce::Point<int> (208, 5), juce::Point<int> (5, 208),
                               juce::Point<int> (208, 208)})
    {
        EXPECT_GE (alphaAt (corner.x, corner.y), 125) << corner.toString();
        EXPECT_LE (alphaAt (corner.x, corner.y), 175) << corner.toString();
    }

    // Rising smoothly outwards, and solid only in the outermost corner pixels.
    for (int x = 108; x < 214; ++x)
        EXPECT_GE (alphaAt (x, 102), alphaAt (x - 1, 102)) << x;

    for (int y = 0; y < 214; ++y)
    {
        for (int x = 0; x < 214; ++x)
        {
            const auto solid = alphaAt (x, y) == 255;
            ASSERT_TRUE (!solid || nearCorner (x, y, {0, 0, 214, 214}, 3)) << x << ", " << y;
        }
    }

    for (const auto& corner : {juce::Point<int> (0, 0), juce::Point<int> (213, 0), juce::Point<int> (0, 213),
                               juce::Point<int> (213, 213)})
        EXPECT_EQ (alphaAt (corner.x, corner.y), 255) << corner.toString();

    // A dark grey shade.
    for (const auto& p : {juce::Point<int> (0, 107), juce::Point<int> (107, 213), juce::Point<int> (20, 20)})
    {
        const auto c = shade.getPixelAt (p.x, p.y);

        for (const auto channel : {c.getRed(), c.getGreen(), c.getBlue()})
        {
            EXPECT_GE (channel, 70) << p.toString();
            EXPECT_LE (channel, 110) << p.toString();
        }
    }
}
