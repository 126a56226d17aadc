/*
 * Paints the editor's whole skin by procedure into one opaque panel image, then derives every
 * other image from it. The panel gets a noise-based metal texture, then bezel, lettering,
 * switches, plate, jacks and screws. Shadows and glows use a mask pipeline: maskOf rasterises a
 * path, blur spreads it, and composite blends it into the target's pixels directly between
 * ordinary Graphics drawing. Knob strips are built from copies of the bare panel around each knob,
 * and frame 0 is pasted back into the panel. Lit states are drawn on a copy of the finished panel
 * and cropped to each switch. renderAll's order matters, because each later step samples what the
 * earlier ones produced.
 */
#include "PanelArt.h"

#include "PanelGeometry.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace
{
constexpr int panelWidth = geometry::editorWidth;
constexpr int panelHeight = geometry::editorHeight;
constexpr int knobSize = geometry::knobSize;
// Travel is split into knobFrames - 1 steps, so frame 0 sits at the start angle and the last frame
// at start plus travel.
constexpr float degreesPerFrame = geometry::knobTravelDegrees / (geometry::knobFrames - 1);

const juce::Rectangle<int> windowArea = geometry::displayWindow;
// The bezel uses fixed panel coordinates; it is not taken from geometry.
const juce::Rectangle<int> bezelArea{36, 78, 271, 268};
const juce::Rectangle<int> powerArea = geometry::powerSwitch;
const juce::Rectangle<int> metalArea = geometry::metalSwitch;
const juce::Rectangle<int> link1Area = geometry::link1Switch;
const juce::Rectangle<int> link2Area = geometry::link2Switch;
// Knob corners in the order positive, negative, input, output; the strips array and the output
// file names at the end follow the same order.
const std::array<juce::Point<int>, 4> knobPlaces{
    {geometry::positiveKnob.getPosition(), geometry::negativeKnob.getPosition(),
     geometry::inputKnob.getPosition(), geometry::outputKnob.getPosition()}};

const juce::Colour captionOrange{0xfff39237};
const juce::Colour lampCore{0xfff9a08d};
const juce::Colour linkCore{0xfffa947f};
const juce::Colour glowOrange{0xffff7a26};
const juce::Colour pointerOrange{0xffff8c28};

//==============================================================================
// Deterministic noise: the panel looks the same every time the art is rendered.
float hash (int x, int y, int seed) noexcept
{
    // The coordinates and seed are multiplied by large constants with unsigned wrap-around, then
    // mixed by xor-shifts and another multiply. Negative inputs convert to unsigned modulo 2^32,
    // so any int is accepted. The full 0..2^32-1 range divided by 2147483647.5 gives 0..2, and
    // subtracting 1 maps it to -1..1.
    auto h = static_cast<std::uint32_t> (x) * 374761393u + static_cast<std::uint32_t> (y) * 668265263u +
             static_cast<std::uint32_t> (seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float> (h) / 2147483647.5f - 1.0f;
}

float smooth (float t) noexcept
{
    // The smoothstep curve 3t² - 2t³ maps 0, 0.5 and 1 to themselves and has zero slope at both
    // ends, so adjacent noise cells meet without visible creases.
    return t * t * (3.0f - 2.0f * t);
}

float valueNoise (float x, float y, int seed) noexcept
{
    // floor picks the lattice cell correctly for negative coordinates: x = -0.3 gives cell -1 and
    // fraction 0.7. The four corner hashes are blended bilinearly with smoothed fractions, so the
    // result stays within -1..1 and equals the hash at integer points.
    const auto ix = static_cast<int> (std::floor (x));
    const auto iy = static_cast<int> (std::floor (y));
    const auto fx = smooth (x - static_cast<float> (ix));
    const auto fy = smooth (y - static_cast<float> (iy));
    const auto top = hash (ix, iy, seed) + (hash (ix + 1, iy, seed) - hash (ix, iy, seed)) * fx;
    const auto bottom =
        hash (ix, iy + 1, seed) + (hash (ix + 1, iy + 1, seed) - hash (ix, iy + 1, seed)) * fx;
    return top + (bottom - top) * fy;
}

juce::uint8 toByte (float v) noexcept
{
    // Rounding and clamping keep out-of-range values from wrapping in the cast: 260.4 becomes 255
    // and -3 becomes 0.
    return static_cast<juce::uint8> (juce::jlimit (0, 255, juce::roundToInt (v)));
}

//==============================================================================
// Soft shapes: a coverage mask, blurred, then laid over an opaque image.
struct Mask
{
    // The mask's position and size in target-image coordinates; moving it shifts where composite
    // applies the mask without re-rendering it.
    juce::Rectangle<int> area;
    // Row-major coverage, area width × height entries, from 0 to 1 after maskOf; blurring keeps
    // values in that range.
    std::vector<float> alpha;

    // There is no bounds check; x and y must lie within the area's width and height.
    float& at (int x, int y) { return alpha[static_cast<size_t> (y * area.getWidth() + x)]; }
};

Mask maskOf (const juce::Path& shape, int margin)
{
    Mask mask;
    // The margin leaves room around the shape for the blur to spread before reaching the mask
    // border, where the blur clamps its samples.
    mask.area = shape.getBounds().getSmallestIntegerContainer().expanded (margin);
    // The single-channel image starts cleared to zero; the path is shifted so the area's top-left
    // corner lands at pixel (0, 0).
    juce::Image image (juce::Image::SingleChannel, mask.area.getWidth(), mask.area.getHeight(), true);
    {
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.fillPath (shape, juce::AffineTransform::translation (static_cast<float> (-mask.area.getX()),
                                                               static_cast<float> (-mask.area.getY())));
    }

    mask.alpha.resize (static_cast<size_t> (mask.area.getWidth() * mask.area.getHeight()));
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < mask.area.getHeight(); ++y)
        for (int x = 0; x < mask.area.getWidth(); ++x)
            mask.at (x, y) = static_cast<float> (*data.getPixelPointer (x, y)) / 255.0f;

    return mask;
}

void blur (Mask& mask, float sigma)
{
    // The kernel reaches 3σ to each side: σ = 1.2 gives radius ceil(3.6) = 4 and nine taps. The
    // weights are normalised to sum to 1, so a fully covered region stays at 1.
    const auto radius = static_cast<int> (std::ceil (sigma * 3.0f));
    std::vector<float> kernel (static_cast<size_t> (2 * radius + 1));
    float sum = 0.0f;

    for (int i = -radius; i <= radius; ++i)
        sum += kernel[static_cast<size_t> (i + radius)] =
            std::exp (-0.5f * static_cast<float> (i * i) / (sigma * sigma));

    for (auto& k : kernel)
        k /= sum;

    const auto w = mask.area.getWidth();
    const auto h = mask.area.getHeight();
    std::vector<float> temp (mask.alpha.size());

    // The blur is separable. Pass 0 runs along rows and pass 1 along columns, each reading alpha
    // and writing temp, then swapping; after two swaps the result is back in alpha. Samples past
    // an edge repeat the border value, which the maskOf margin keeps near zero.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                float acc = 0.0f;

                for (int i = -radius; i <= radius; ++i)
                {
                    const auto sx = pass == 0 ? juce::jlimit (0, w - 1, x + i) : x;
                    const auto sy = pass == 0 ? y : juce::jlimit (0, h - 1, y + i);
                    acc += mask.alpha[static_cast<size_t> (sy * w + sx)] *
                           kernel[static_cast<size_t> (i + radius)];
                }

                temp[static_cast<size_t> (y * w + x)] = acc;
            }
        }

        mask.alpha.swap (temp);
    }
}

enum class Blend
{
    // over moves each channel toward the colour by the alpha: d + (c - d) × a.
    over,
    // screen only brightens: 1 - (1 - d)(1 - c × a). Black leaves pixels unchanged and full
    // strength pushes them toward white.
    screen
};

void composite (juce::Image& target, const Mask& mask, juce::Colour colour, float strength, Blend blend,
                juce::Rectangle<int> clip)
{
    // Intersecting with the clip and the target bounds keeps every visited pixel inside all three.
    // Because area also lies inside mask.area, the alpha index computed below never leaves the
    // vector.
    const auto area = mask.area.getIntersection (clip).getIntersection (target.getBounds());
    juce::Image::BitmapData data (target, juce::Image::BitmapData::readWrite);
    const float c[] = {colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue()};

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            // strength scales coverage and may exceed 1, as with glow strengths of 1.1 and 1.2, so
            // strong glows saturate to full cover near the shape before fading.
            const auto a = juce::jlimit (
                0.0f, 1.0f,
                strength * mask.alpha[static_cast<size_t> ((y - mask.area.getY()) * mask.area.getWidth() + x -
                                                           mask.area.getX())]);

            if (a <= 0.0f)
                continue;

            const auto old = data.getPixelColour (x, y);
            float d[] = {old.getFloatRed(), old.getFloatGreen(), old.getFloatBlue()};

            for (int i = 0; i < 3; ++i)
                d[i] = blend == Blend::over ? d[i] + (c[i] - d[i]) * a
                                            : 1.0f - (1.0f - d[i]) * (1.0f - c[i] * a);

            // The three-byte Colour is opaque, so every touched pixel gets alpha 255 whatever it
            // had before.
            data.setPixelColour (
                x, y, juce::Colour (toByte (d[0] * 255.0f), toByte (d[1] * 255.0f), toByte (d[2] * 255.0f)));
        }
    }
}

void softShadow (juce::Image& target, const juce::Path& shape, juce::Point<float> offset, float sigma,
                 float strength)
{
    // The margin of 3σ + 4 covers the blur's reach. The offset moves the blurred mask afterwards,
    // and composite clips to the whole target, so a shadow can fall outside the shape's own
    // bounds.
    auto mask = maskOf (shape.createPathWithRoundedCorners (0.0f), static_cast<int> (sigma * 3.0f) + 4);
    blur (mask, sigma);
    mask.area += offset.roundToInt();
    composite (target, mask, juce::Colours::black, strength, Blend::over, target.getBounds());
}

void glow (juce::Image& target, const juce::Path& shape, juce::Colour colour, float sigma, float strength,
           juce::Rectangle<int> clip)
{
    // No offset is applied, screen blending only lightens, and the caller's clip keeps the halo
    // inside a chosen face.
    auto mask = maskOf (shape, static_cast<int> (sigma * 3.0f) + 2);
    blur (mask, sigma);
    composite (target, mask, colour, strength, Blend::screen, clip);
}

//==============================================================================
// Lettering, fitted to exact boxes.
juce::Path textPath (const juce::String& text, bool italic, float kerning)
{
    // The glyphs are laid out at 40 points only to get outlines; every caller rescales them with
    // fitted, so the size sets only the starting detail.
    juce::Font font ("DejaVu Sans", 40.0f, juce::Font::bold | (italic ? juce::Font::italic : 0));
    font.setExtraKerningFactor (kerning);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    return path;
}

juce::Path fitted (juce::Path path, juce::Rectangle<float> box, bool keepProportions)
{
    // With keepProportions the shape keeps its aspect ratio and is centred in the box; without it
    // the shape is stretched to fill the box exactly.
    path.applyTransform (path.getTransformToScaleToFit (box, keepProportions, juce::Justification::centred));
    return path;
}

/** Capitals whose glyphs span exactly top to bottom, centred on centreX. */
juce::Path caption (const juce::String& text, float centreX, float top, float bottom, float kerning = 0.12f)
{
    // The box is 300 wide, so the glyphs span exactly top to bottom only while the text's
    // width-to-height ratio stays under 300 / (bottom - top); a wider word is limited by the width
    // instead.
    return fitted (textPath (text, false, kerning), {centreX - 150.0f, top, 300.0f, bottom - top}, true);
}

void printCaption (juce::Graphics& g, const juce::Path& text)
{
    // Printed on the panel: a faint dark edge below makes the ink sit on the surface.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillPath (text, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (captionOrange);
    g.fillPath (text);
}

//==============================================================================
void fillTexture (juce::Image& image)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < image.getHeight(); ++y)
    {
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto fx = static_cast<float> (x);
            const auto fy = static_cast<float> (y);
            // The base value falls from 59 to 49 down the panel. On top of it are layered broad
            // mottling, two bands of noise that vary slowly along x but quickly along y (giving
            // horizontal streaks), and per-pixel hash grain.
            auto v = 59.0f - 10.0f * fy / panelHeight;
            v += 2.6f * valueNoise (fx / 85.0f, fy / 85.0f, 1); // mottling
            v += 1.7f * valueNoise (fx / 55.0f, fy * 0.9f, 2);  // brushed grain along x
            v += 1.3f * valueNoise (fx / 9.0f, fy * 1.7f, 3);
            v += 1.6f * hash (x, y, 4); // fine grain
            // edge is the distance to the nearest panel border. The rim darkens by 5 at the
            // border, 2.5 at 18 pixels in (smooth(0.5) = 0.5), and not at all from 36 pixels
            // inward.
            const auto edge = juce::jmin (juce::jmin (fx, static_cast<float> (panelWidth - 1) - fx),
                                          juce::jmin (fy, static_cast<float> (panelHeight - 1) - fy));
            v -= 5.0f * (1.0f - smooth (juce::jmin (1.0f, edge / 36.0f))); // worn, darker rim
            // After clamping to 46..69, red is raised by 1 and blue by 2.5 for a faintly cool
            // grey; every pixel is opaque.
            v = juce::jlimit (46.0f, 69.0f, v);
            data.setPixelColour (x, y, juce::Colour (toByte (v + 1.0f), toByte (v), toByte (v + 2.5f)));
        }
    }
}

void engravedLine (juce::Graphics& g, juce::Line<float> line)
{
    // A faint light copy 0.5 right and 1 down sits under the dark line, so the line reads as cut
    // into the surface.
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawLine (line.getStartX() + 0.5f, line.getStartY() + 1.0f, line.getEndX() + 0.5f,
                line.getEndY() + 1.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawLine (line, 1.0f);
}

void screw (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // The shadow disc is 2 pixels wider than the head and offset down-right; the slot is a dark
    // line with a faint light line just below it.
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f + 2.0f, radius * 2.0f + 2.0f)
                       .withCentre (centre.translated (0.6f, 1.2f)));
    const auto disc = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9ca2), disc.getTopLeft(),
                                             juce::Colour (0xff34353a), disc.getBottomRight(), false));
    g.fillEllipse (disc);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (disc, 0.7f);

    const auto dx = std::cos (slotAngle) * radius * 0.75f;
    const auto dy = std::sin (slotAngle) * radius * 0.75f;
    g.setColour (juce::Colour (0xff1c1c1f));
    g.drawLine (centre.x - dx, centre.y - dy, centre.x + dx, centre.y + dy, 1.6f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawLine (centre.x - dx + 0.4f, centre.y - dy + 1.0f, centre.x + dx + 0.4f, centre.y + dy + 1.0f, 0.6f);
}

//==============================================================================
void drawSubPanel (juce::Graphics& g)
{
    // Half-pixel coordinates put the 1-pixel outlines on whole pixel rows and columns.
    const juce::Rectangle<float> area (329.5f, 42.5f, 289.0f, 286.0f);
    g.setColour (juce::Colours::black.withAlpha (0.10f));
    g.fillRoundedRectangle (area, 9.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (area.translated (0.5f, 1.0f), 9.0f, 1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.drawRoundedRectangle (area, 9.0f, 1.0f);

    // The link paths: Positive to Negative and Input to Output run through their LINK buttons.
    for (const auto y : {105.0f, 246.0f})
    {
        // Each row gets two segments, leaving a gap between 459 and 489 for a LINK button.
        engravedLine (g, {432.0f, y, 459.0f, y});
        engravedLine (g, {489.0f, y, 515.0f, y});
    }
}

void drawBezel (juce::Image& image, juce::Graphics& g)
{
    const auto outer = bezelArea.toFloat();
    juce::Path outerPath;
    outerPath.addRoundedRectangle (outer, 12.0f);
    // softShadow writes the image's pixels directly, so it must run before the bezel is filled;
    // otherwise the shadow would darken the bezel.
    softShadow (image, outerPath, {0.0f, 4.0f}, 5.0f, 0.75f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5c5d62), outer.getTopLeft(),
                                             juce::Colour (0xff1d1d20), outer.getBottomLeft(), false));
    g.fillRoundedRectangle (outer, 12.0f);

    // The face is filled with partly transparent colours, so a little of the outer gradient shows
    // through.
    const auto face = outer.reduced (3.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xf0323236), face.getTopLeft(),
                                             juce::Colour (0xf026272a), face.getBottomLeft(), false));
    g.fillRoundedRectangle (face, 9.5f);

    // Recessed lip around the glass: dark above, catching light below.
    const auto lip = windowArea.toFloat().expanded (6.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0e0e10), lip.getTopLeft(),
                                             juce::Colour (0xff505156), lip.getBottomLeft(), false));
    g.fillRoundedRectangle (lip, 7.0f);
    g.setColour (juce::Colour (0xff0b0b0c));
    g.fillRoundedRectangle (windowArea.toFloat().expanded (3.0f), 5.0f);

    for (const auto& p : {juce::Point<float> (47.5f, 89.5f), juce::Point<float> (295.5f, 89.5f),
                          juce::Point<float> (47.5f, 334.5f), juce::Point<float> (295.5f, 334.5f)})
        screw (g, p, 3.6f, 0.5f + p.x * 0.01f + p.y * 0.02f);

    const auto label = caption ("WAVESHAPE", geometry::displayOriginX, 332.0f, 338.0f, 0.35f);
    g.setColour (juce::Colour (0xff8a8b90));
    g.fillPath (label);
}

void drawLogo (juce::Image& image, juce::Graphics& g)
{
    auto slanted = textPath ("Skarvel", false, 0.02f);
    // A negative x-shear moves glyph points above the baseline, which have negative y, to the
    // right, so the letters lean forward.
    slanted.applyTransform (juce::AffineTransform::shear (-0.18f, 0.0f));
    // The name starts right of the notice badge, which the editor shows over the logo's top left corner.
    const auto left = static_cast<float> (geometry::noticeBadge.getRight()) + 5.0f;
    const auto logo = fitted (slanted, {left, 20.0f, 272.0f - left, 41.0f}, true);
    // The glow is clipped to geometry::logoLettering, then the shadow, gradient fill and dark
    // outline are laid on top in that order.
    glow (image, logo, glowOrange, 7.0f, 0.22f, geometry::logoLettering);
    softShadow (image, logo, {1.0f, 2.0f}, 1.6f, 0.9f);

    const auto box = logo.getBounds();
    juce::ColourGradient fill (juce::Colour (0xffffc070), box.getX(), box.getY(), juce::Colour (0xffe0661a),
                               box.getX(), box.getBottom(), false);
    fill.addColour (0.5, juce::Colour (0xfff79a3a));
    g.setGradientFill (fill);
    g.fillPath (logo);
    g.setColour (juce::Colour (0xff6a2a06).withAlpha (0.9f));
    g.strokePath (logo, juce::PathStrokeType (0.7f));

    // A thin rule under the name, broken where the descender-free lettering sits.
    const auto ruleArea = juce::Rectangle<float> (box.getX() - 2.0f, 64.0f, box.getWidth() + 4.0f, 1.2f);
    // Transparent at both ends and 0.8 alpha in the middle, so the rule fades out toward its ends.
    auto rule = juce::ColourGradient (captionOrange.withAlpha (0.0f), ruleArea.getX(), 0.0f,
                                      captionOrange.withAlpha (0.0f), ruleArea.getRight(), 0.0f, false);
    rule.addColour (0.5, captionOrange.withAlpha (0.8f));
    g.setGradientFill (rule);
    g.fillRect (ruleArea);
}

void drawMaker (juce::Graphics& g)
{
    // Both lines are fitted into 132-wide boxes starting at x = 480, then moved so their right
    // edges meet at x = 602.
    const auto maker = fitted (textPath ("ZEMKA-AUDIO", false, 0.3f), {480.0f, 18.0f, 132.0f, 8.0f}, true);
    const auto kind =
        fitted (textPath ("STEREO DISTORTION", false, 0.3f), {480.0f, 30.0f, 132.0f, 6.0f}, true);
    // Right-aligned, ending well short of the corner screw at (616, 14).
    const auto shiftRight = [] (juce::Path p)
    {
        p.applyTransform (juce::AffineTransform::translation (602.0f - p.getBounds().getRight(), 0.0f));
        return p;
    };
    g.setColour (juce::Colour (0xff9c9da3));
    g.fillPath (shiftRight (maker));
    g.setColour (juce::Colour (0xff76777d));
    g.fillPath (shiftRight (kind));
}

/** A caption centred under a control, spanning the rows top to bottom. */
juce::Path captionUnder (const juce::String& text, const geometry::Area& control, int top, int bottom,
                         float kerning = 0.12f)
{
    return caption (text, static_cast<float> (control.getCentreX()), static_cast<float> (top),
                    static_cast<float> (bottom), kerning);
}

void drawCaptions (juce::Graphics& g)
{
    // The two lambdas only choose the caption rows for the upper and lower knob pairs.
    const auto upper = [] (const juce::String& text, const geometry::Area& knob)
    { return captionUnder (text, knob, geometry::upperKnobCaptionTop, geometry::upperKnobCaptionBottom); };
    const auto lower = [] (const juce::String& text, const geometry::Area& knob)
    { return captionUnder (text, knob, geometry::lowerKnobCaptionTop, geometry::lowerKnobCaptionBottom); };

    printCaption (g, upper ("POSITIVE", geometry::positiveKnob));
    printCaption (g, upper ("NEGATIVE", geometry::negativeKnob));
    printCaption (g, lower ("INPUT", geometry::inputKnob));
    printCaption (g, lower ("OUTPUT", geometry::outputKnob));
    printCaption (g, captionUnder ("LINK", geometry::link1Switch, geometry::link1CaptionTop,
                                   geometry::link1CaptionBottom, 0.15f));
    printCaption (g, captionUnder ("LINK", geometry::link2Switch, geometry::link2CaptionTop,
                                   geometry::link2CaptionBottom, 0.15f));
}

juce::Rectangle<float> linkBody (juce::Rectangle<int> area)
{
    // The body and the lens are shared by drawLinkButton and lightLinkButton, so the lit crop
    // lines up with the unlit button pixel for pixel.
    return area.toFloat().reduced (2.0f);
}
juce::Rectangle<float> linkLens (juce::Rectangle<int> area)
{
    return juce::Rectangle<float> (11.0f, 11.0f).withCentre (area.toFloat().getCentre());
}

void drawLinkButton (juce::Image& image, juce::Graphics& g, juce::Rectangle<int> area)
{
    const auto body = linkBody (area);
    juce::Path bodyPath;
    bodyPath.addRoundedRectangle (body, 3.5f);
    // The shadow comes first, then a light-over-dark body; the face gradient runs the other way so
    // the face looks sunken.
    softShadow (image, bodyPath, {0.0f, 1.5f}, 1.2f, 0.8f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6e6f75), body.getTopLeft(),
                                             juce::Colour (0xff222326), body.getBottomLeft(), false));
    g.fillRoundedRectangle (body, 3.5f);
    const auto face = body.reduced (2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2e2f33), face.getTopLeft(),
                                             juce::Colour (0xff3d3e43), face.getBottomLeft(), false));
    g.fillRoundedRectangle (face, 2.5f);
    g.setColour (juce::Colour (0xff101012));
    g.drawRoundedRectangle (body, 3.5f, 0.8f);

    const auto lens = linkLens (area);
    g.setColour (juce::Colour (0xff141415));
    g.fillEllipse (lens.expanded (1.2f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6a3a30), lens.getCentreX(), lens.getY(),
                                             juce::Colour (0xff2e1a17), lens.getCentreX(), lens.getBottom(),
                                             false));
    g.fillEllipse (lens);
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    // A small highlight at the lens's top left; the lit state draws the same spot brighter.
    g.fillEllipse (lens.getX() + 2.5f, lens.getY() + 2.0f, 3.0f, 2.2f);
}

void lightLinkButton (juce::Image& image, juce::Rectangle<int> area)
{
    const auto face = linkBody (area).reduced (2.0f);
    const auto lens = linkLens (area);
    juce::Path lensPath;
    lensPath.addEllipse (lens);
    // The glow is clipped to the button's face, so the lit crop stays unchanged outside it.
    glow (image, lensPath, glowOrange, 3.0f, 0.9f, face.getSmallestIntegerContainer());

    juce::Graphics g (image);
    g.reduceClipRegion (face.getSmallestIntegerContainer());
    // This radial gradient is centred a pixel up and left of the lens centre and reaches linkCore
    // at the lens's right edge, then a deeper orange at the rim.
    juce::ColourGradient core (juce::Colour (0xfffff0e0), lens.getCentreX() - 1.0f, lens.getCentreY() - 1.0f,
                               linkCore, lens.getRight(), lens.getCentreY(), true);
    core.addColour (0.55, linkCore);
    core.addColour (1.0, juce::Colour (0xffe06a45));
    g.setGradientFill (core);
    g.fillEllipse (lens);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillEllipse (lens.getX() + 2.5f, lens.getY() + 2.0f, 3.0f, 2.2f);
}

juce::Rectangle<float> powerFace()
{
    // The body is inset 1.5 pixels and the face a further 2.5; lightPowerSwitch uses the same face
    // as its clip.
    return powerArea.toFloat().reduced (1.5f).reduced (2.5f);
}
juce::Rectangle<float> powerBar()
{
    return {46.0f, 378.0f, 5.0f, 20.0f};
}
juce::Path powerCaption()
{
    // keepProportions is false, so POWER is stretched to fill geometry::powerCaption exactly.
    return fitted (textPath ("POWER", false, 0.1f), geometry::powerCaption.toRectangle().toFloat(), false);
}

void drawPowerSwitch (juce::Image& image, juce::Graphics& g)
{
    const auto body = powerArea.toFloat().reduced (1.5f);
    juce::Path bodyPath;
    bodyPath.addRoundedRectangle (body, 5.0f);
    softShadow (image, bodyPath, {0.0f, 2.0f}, 1.4f, 0.8f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff6c6d73), body.getTopLeft(),
                                             juce::Colour (0xff202124), body.getBottomLeft(), false));
    g.fillRoundedRectangle (body, 5.0f);
    const auto face = powerFace();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff37383c), face.getTopLeft(),
                                             juce::Colour (0xff2b2c30), face.getBottomLeft(), false));
    g.fillRoundedRectangle (face, 3.5f);
    g.setColour (juce::Colour (0xff0f0f11));
    g.drawRoundedRectangle (body, 5.0f, 0.8f);

    const auto bar = powerBar();
    g.setColour (juce::Colour (0xff121213));
    g.fillRoundedRectangle (bar.expanded (1.0f), 2.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff5a2e27), bar.getTopLeft(),
                                             juce::Colour (0xff2c1714), bar.getBottomLeft(), false));
    g.fillRoundedRectangle (bar, 1.5f);

    printCaption (g, powerCaption());
}

void lightPowerSwitch (juce::Image& image)
{
    const auto clip = powerFace().getSmallestIntegerContainer();
    juce::Path lit = powerCaption();
    juce::Path bar;
    bar.addRoundedRectangle (powerBar(), 1.5f);
    // The caption and the bar are joined into one path so that a single glow covers both.
    lit.addPath (bar);
    glow (image, lit, glowOrange, 3.2f, 1.1f, clip);

    juce::Graphics g (image);
    g.reduceClipRegion (clip);
    g.setColour (lampCore);
    g.fillPath (powerCaption());
    // A radial gradient from the bar's centre to its top-left corner: near-white in the middle,
    // lampCore at the corner distance.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xfffff1e6), powerBar().getCentre(), lampCore,
                                             powerBar().getTopLeft(), true));
    g.fillPath (bar);
}

juce::Rectangle<float> metalPlate()
{
    return metalArea.toFloat().reduced (2.0f);
}

juce::Path metalLettering()
{
    // The word in the middle of the plate.
    const auto centre = metalArea.toFloat().getCentre();
    // The word is fitted between y = 369 and 392, centred on the plate.
    auto word = caption ("METAL", centre.x, 369.0f, 392.0f, 0.28f);

    // An ornament at each end: a diamond, two chevrons and a tapering spike pointing at the word.
    juce::Path left;
    const float cy = centre.y;
    // Ornaments start 18 pixels inside the plate: a 14-wide diamond, chevrons at +19 and +30 (each
    // 12 wide), and from +45 a spike that narrows to a point 14 pixels left of the word.
    const float x0 = static_cast<float> (metalArea.getX()) + 18.0f;
    left.addQuadrilateral (x0, cy, x0 + 7.0f, cy - 7.0f, x0 + 14.0f, cy, x0 + 7.0f, cy + 7.0f);

    for (const auto cx : {x0 + 19.0f, x0 + 30.0f})
    {
        juce::Path chevron;
        chevron.startNewSubPath (cx, cy - 8.0f);
        chevron.lineTo (cx + 5.0f, cy - 8.0f);
        chevron.lineTo (cx + 12.0f, cy);
        chevron.lineTo (cx + 5.0f, cy + 8.0f);
        chevron.lineTo (cx, cy + 8.0f);
        chevron.lineTo (cx + 7.0f, cy);
        chevron.closeSubPath();
        left.addPath (chevron);
    }

    left.addTriangle (x0 + 45.0f, cy - 2.0f, word.getBounds().getX() - 14.0f, cy, x0 + 45.0f, cy + 2.0f);

    juce::Path right (left);
    // Mirroring about the plate's centre gives the right-hand ornament. Since the word is centred
    // on the same x, the mirrored spike also stops 14 pixels from the word's right end.
    right.applyTransform (juce::AffineTransform::scale (-1.0f, 1.0f, centre.x, cy));
    word.addPath (left);
    word.addPath (right);
    return word;
}

void drawMetalPlate (juce::Image& image, juce::Graphics& g)
{
    const auto plate = metalPlate();
    juce::Path platePath;
    platePath.addRoundedRectangle (plate, 6.0f);
    softShadow (image, platePath, {0.0f, 2.5f}, 2.0f, 0.8f);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff74767c), plate.getTopLeft(),
                                             juce::Colour (0xff3c3d42), plate.getBottomLeft(), false));
    g.fillRoundedRectangle (plate, 6.0f);

    {
        // Brushed along its length.
        juce::Graphics::ScopedSaveState state (g);
        // Clipped to the rounded plate, 6 × 1 blocks are lightened by up to 5 % where the noise is
        // positive and darkened by up to 7 % where it is negative.
        g.reduceClipRegion (platePath);

        for (int y = static_cast<int> (plate.getY()); y < static_cast<int> (plate.getBottom()); ++y)
        {
            for (int x = static_cast<int> (plate.getX()); x < static_cast<int> (plate.getRight()); x += 6)
            {
                // x changes the noise slowly and y quickly, so the streaks run along the plate's
                // length.
                const auto v = valueNoise (static_cast<float> (x) / 37.0f, static_cast<float> (y) * 1.3f, 7);
                g.setColour (v > 0.0f ? juce::Colours::white.withAlpha (0.05f * v)
                                      : juce::Colours::black.withAlpha (-0.07f * v));
                g.fillRect (x, y, 6, 1);
            }
        }
    }

    const auto face = plate.reduced (3.0f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawRoundedRectangle (face, 4.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (face.translated (0.0f, 1.0f), 4.0f, 0.8f);
    g.setColour (juce::Colour (0xff141416));
    g.drawRoundedRectangle (plate, 6.0f, 1.0f);

    for (const auto& p : {juce::Point<float> (331.5f, 358.5f), juce::Point<float> (610.5f, 358.5f),
                          juce::Point<float> (331.5f, 402.5f), juce::Point<float> (610.5f, 402.5f)})
    {
        const auto rivet = juce::Rectangle<float> (4.0f, 4.0f).withCentre (p);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc4c6cc), rivet.getTopLeft(),
                                                 juce::Colour (0xff303136), rivet.getBottomRight(), false));
        g.fillEllipse (rivet);
    }

    // Engraved: a light edge below the cut, the cut itself dark.
    const auto lettering = metalLettering();
    // A light copy 1 pixel down under a dark fill makes the lettering look engraved.
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.fillPath (lettering, juce::AffineTransform::translation (0.0f, 1.0f));
    g.setColour (juce::Colour (0xff1e1e21));
    g.fillPath (lettering);
}

void lightMetalPlate (juce::Image& image)
{
    // The clip sits 4 pixels inside the plate, just within the face outline drawn at 3, so the
    // glow stays off the plate's frame.
    const auto clip = metalPlate().reduced (4.0f).getSmallestIntegerContainer();
    const auto lettering = metalLettering();
    glow (image, lettering, glowOrange, 4.0f, 1.2f, clip);

    juce::Graphics g (image);
    g.reduceClipRegion (clip);
    const auto box = lettering.getBounds();
    // A vertical gradient from lampCore at the top to a deeper orange at the bottom, with a pale
    // stop at 40 %.
    juce::ColourGradient fill (lampCore, box.getCentreX(), box.getY(), juce::Colour (0xfff07a50),
                               box.getCentreX(), box.getBottom(), false);
    fill.addColour (0.4, juce::Colour (0xfffdc2aa));
    g.setGradientFill (fill);
    g.fillPath (lettering);
}

void drawJack (juce::Image& image, juce::Graphics& g, juce::Point<float> centre, const juce::String& label,
               float sway, juce::Colour ring)
{
    // The label is 7 pixels tall, with its bottom 26 pixels above the jack centre.
    const auto text = caption (label, centre.x, centre.y - 33.0f, centre.y - 26.0f, 0.3f);
    g.setColour (juce::Colour (0xff8a8b90));
    g.fillPath (text);

    // Hex nut.
    juce::Path nut;
    for (int i = 0; i < 6; ++i)
    {
        // Six corners at radius 13.5, 60° apart and turned by 0.26 radians.
        const auto a = juce::MathConstants<float>::pi / 3.0f * static_cast<float> (i) + 0.26f;
        const juce::Point<float> p (centre.x + 13.5f * std::cos (a), centre.y + 13.5f * std::sin (a));

        if (i == 0)
            nut.startNewSubPath (p);
        else
            nut.lineTo (p);
    }
    nut.closeSubPath();
    softShadow (image, nut, {0.0f, 2.0f}, 1.5f, 0.7f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffb9bbc1), centre.x - 10.0f, centre.y - 10.0f,
                                             juce::Colour (0xff45464c), centre.x + 10.0f, centre.y + 10.0f,
                                             false));
    g.fillPath (nut);
    g.setColour (juce::Colour (0xff1a1a1c));
    g.strokePath (nut, juce::PathStrokeType (0.8f));

    // Cable: leaves the plug towards the viewer and hangs down over the bottom edge.
    juce::Path cable;
    cable.startNewSubPath (centre);
    // The cable runs from the plug centre to 8 pixels below the panel, so it leaves across the
    // bottom edge. sway sets how far and to which side it bends: +7 for IN, -6 for OUT.
    cable.cubicTo (centre.x + sway, centre.y + 16.0f, centre.x - sway * 1.4f, centre.y + 24.0f,
                   centre.x - sway * 0.5f, panelHeight + 8.0f);
    juce::Path cableShape;
    // Stroking with butt ends turns the centre line into a 10-pixel-wide fillable outline, used
    // for both the shadow and the dark fill; the narrower core stroke and the shifted highlight go
    // on top of it.
    juce::PathStrokeType (10.0f, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
        .createStrokedPath (cableShape, cable);
    softShadow (image, cableShape, {5.0f, 2.0f}, 3.0f, 0.55f);
    g.setColour (juce::Colour (0xff121214));
    g.fillPath (cableShape);
    g.setColour (juce::Colour (0xff2f3035));
    g.strokePath (cable, juce::PathStrokeType (6.5f));
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.strokePath (cable, juce::PathStrokeType (1.8f), juce::AffineTransform::translation (-2.0f, 0.0f));

    // Plug seen end-on: a knurled nickel sleeve, a black cap with a coloured ring and a strain relief.
    const auto sleeve = juce::Rectangle<float> (21.0f, 21.0f).withCentre (centre);
    juce::Path sleevePath;
    sleevePath.addEllipse (sleeve);
    softShadow (image, sleevePath, {2.0f, 3.0f}, 2.0f, 0.8f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd0d2d8), sleeve.getTopLeft(),
                                             juce::Colour (0xff3a3b40), sleeve.getBottomRight(), false));
    g.fillEllipse (sleeve);

    // Thirty-six short dark lines, 10° apart between radius 8 and 10.5, give the sleeve its
    // knurled edge.
    for (int i = 0; i < 36; ++i)
    {
        const auto a = juce::MathConstants<float>::twoPi * static_cast<float> (i) / 36.0f;
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawLine (centre.x + 8.0f * std::cos (a), centre.y + 8.0f * std::sin (a),
                    centre.x + 10.5f * std::cos (a), centre.y + 10.5f * std::sin (a), 0.8f);
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (sleeve, 0.8f);

    // The cap is 14 pixels across, with a coloured ring inset 1.2; the relief inside it is 6
    // pixels across.
    const auto cap = sleeve.reduced (3.5f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff48494e), cap.getTopLeft(),
                                             juce::Colour (0xff0c0c0e), cap.getBottomRight(), false));
    g.fillEllipse (cap);
    g.setColour (ring);
    g.drawEllipse (cap.reduced (1.2f), 1.3f);

    const auto relief = cap.reduced (4.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff36373c), relief.getTopLeft(),
                                             juce::Colour (0xff0a0a0b), relief.getBottomRight(), false));
    g.fillEllipse (relief);
    g.setColour (juce::Colours::white.withAlpha (0.25f));
    g.drawEllipse (relief, 0.6f);
}

//==============================================================================
// The knob: lighting fixed, skirt ribs and pointer turning with the value. The editor prints the
// value across the middle of the cap (geometry::knobReadout), so nothing that turns comes nearer
// the centre than the ribs: at 9 o'clock the readout reaches 31.4 pixels out.
constexpr float capRadius = 28.5f;
// Ribs run from this radius out to one pixel past the skirt's rim.
constexpr float ribRadius = 32.5f;
constexpr float pointerRadius = 34.6f; // inner end of the pointer line; its under-stroke reaches 32.2
// The skirt disc, which also bounds the rib clip, the outline and the pointer's outer end.
constexpr float skirtRadius = 40.0f;

juce::Image knobCap()
{
    constexpr float radius = capRadius;
    // Pixel centres sit at +0.5, so distances below are measured from the true centre of the
    // square.
    constexpr float centre = knobSize * 0.5f;
    juce::Image cap (juce::Image::ARGB, knobSize, knobSize, true);
    juce::Image::BitmapData data (cap, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < knobSize; ++y)
    {
        for (int x = 0; x < knobSize; ++x)
        {
            const auto dx = static_cast<float> (x) + 0.5f - centre;
            const auto dy = static_cast<float> (y) + 0.5f - centre;
            const auto r = std::sqrt (dx * dx + dy * dy);
            // Coverage is 1 within radius - 0.5, 0 beyond radius + 0.5 and linear in between: r =
            // 28.2 gives 0.8, which antialiases the rim.
            const auto coverage = juce::jlimit (0.0f, 1.0f, radius - r + 0.5f);

            if (coverage <= 0.0f)
                continue;

            const auto phi = std::atan2 (dy, dx);
            auto v = 48.0f;
            // At the top-left edge dx + dy equals -radius × √2, giving +11 (v = 59); at the
            // bottom-right edge it gives -11 (v = 37).
            v -= 11.0f * (dx + dy) / (radius * 1.41421356f); // light from the top left
            // cos(2(φ + π/4)) runs through two bright and two dark sectors per turn, like light on
            // spun metal.
            v += 8.0f * std::cos (2.0f * (phi + juce::MathConstants<float>::pi * 0.25f)); // spun-metal sheen
            v += 1.2f * std::sin (r * 2.3f) + 0.8f * hash (x, y, 11);                     // machining rings
            // Only the outer 3 pixels darken, reaching -6 at the radius.
            v -= 6.0f * juce::jmax (0.0f, r - radius + 3.0f) / 3.0f;                      // rolled edge

            data.setPixelColour (
                x, y, juce::Colour (toByte (v), toByte (v), toByte (v + 2.0f)).withAlpha (coverage));
        }
    }

    return cap;
}

juce::Point<float> onDial (float angleDegrees, float radius) noexcept
{
    const auto a = juce::degreesToRadians (angleDegrees);
    // Angle 0 points straight up and angles grow clockwise because screen y grows downward:
    // onDial(90, r) is (centre + r, centre).
    return {knobSize * 0.5f + radius * std::sin (a), knobSize * 0.5f - radius * std::cos (a)};
}

juce::Image knobFrame (const juce::Image& panel, const juce::Image& cap, float angle)
{
    // Each frame starts from the bare panel patch, so the knob is drawn over its own background.
    auto frame = panel.createCopy();
    constexpr float c = knobSize * 0.5f;

    {
        juce::Graphics g (frame);

        // i = 1 to 9 marks the inner tenths of the travel, from radius 43 to 46.5; the two end
        // points are left to the orange dots.
        for (int i = 1; i < 10; ++i)
        {
            const auto a =
                geometry::knobStartDegrees + geometry::knobTravelDegrees / 10.0f * static_cast<float> (i);
            g.setColour (juce::Colour (0xff76777c));
            g.drawLine (juce::Line<float> (onDial (a, 43.0f), onDial (a, 46.5f)), 1.2f);
        }
    }

    juce::Path skirt;
    skirt.addEllipse (c - skirtRadius, c - skirtRadius, 2.0f * skirtRadius, 2.0f * skirtRadius);
    softShadow (frame, skirt, {1.0f, 2.5f}, 2.4f, 0.85f);

    juce::Graphics g (frame);

    // The travel dots, printed on the panel: drawn over the knob's shadow so that they stay bright.
    for (const auto a :
         {geometry::knobStartDegrees, geometry::knobStartDegrees + geometry::knobTravelDegrees})
    {
        g.setColour (pointerOrange);
        g.fillEllipse (juce::Rectangle<float> (4.6f, 4.6f).withCentre (onDial (a, 44.5f)));
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4b50), c, c - skirtRadius,
                                             juce::Colour (0xff141416), c, c + skirtRadius, false));
    g.fillPath (skirt);

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (skirt);

        // Forty ribs 9° apart cover the full turn and move with angle. Each rib's highlight
        // brightness depends on its absolute angle, so the lighting stays fixed: it peaks at -45°,
        // the top left (alpha 0.17), and is lowest at 135° (0.05).
        for (int i = 0; i < 40; ++i)
        {
            const auto a = angle + 9.0f * static_cast<float> (i);
            const auto lightness = 0.5f + 0.5f * std::cos (juce::degreesToRadians (a + 45.0f));
            g.setColour (juce::Colours::black.withAlpha (0.55f));
            g.drawLine (juce::Line<float> (onDial (a, ribRadius), onDial (a, skirtRadius + 1.0f)), 1.6f);
            g.setColour (juce::Colours::white.withAlpha (0.05f + 0.12f * lightness));
            g.drawLine (
                juce::Line<float> (onDial (a + 2.5f, ribRadius), onDial (a + 2.5f, skirtRadius + 1.0f)),
                1.0f);
        }
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (c - skirtRadius, c - skirtRadius, 2.0f * skirtRadius, 2.0f * skirtRadius, 0.9f);

    // Pointer across the skirt to just over its rim, dark under-stroke first so that it reads on the
    // ribs. It stays off the cap, which carries the value readout.
    juce::Path line; // an open path, so that both ends get round caps
    // The pointer runs from radius 34.6 to 39.8.
    line.startNewSubPath (onDial (angle, pointerRadius));
    line.lineTo (onDial (angle, skirtRadius - 0.2f));
    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.strokePath (line,
                  juce::PathStrokeType (4.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (pointerOrange);
    g.strokePath (line,
                  juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Bevel between skirt and cap, then the cap.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9ba2), c - 20.0f, c - 24.0f,
                                             juce::Colour (0xff0c0c0d), c + 20.0f, c + 24.0f, false));
    // The bevel ring sits 1 pixel outside the cap, with its diagonal gradient light at the top
    // left and dark at the bottom right.
    g.drawEllipse (c - capRadius - 1.0f, c - capRadius - 1.0f, 2.0f * capRadius + 2.0f,
                   2.0f * capRadius + 2.0f, 1.6f);
    // The cap image is the same in every frame and is drawn last, so its lighting never turns and
    // it covers everything inside its radius.
    g.drawImageAt (cap, 0, 0);

    return frame;
}

juce::Image knobStrip (const juce::Image& panel, const juce::Image& cap)
{
    // Frames are stacked vertically: frame n is at y = knobSize × n, with angle start + n ×
    // degreesPerFrame.
    juce::Image strip (juce::Image::ARGB, knobSize, knobSize * geometry::knobFrames, true);
    juce::Graphics g (strip);

    for (int n = 0; n < geometry::knobFrames; ++n)
        g.drawImageAt (
            knobFrame (panel, cap, geometry::knobStartDegrees + degreesPerFrame * static_cast<float> (n)), 0,
            knobSize * n);

    return strip;
}

void copyPixels (const juce::Image& source, juce::Rectangle<int> sourceArea, juce::Image& target,
                 juce::Point<int> at)
{
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData to (target, juce::Image::BitmapData::readWrite);

    // Colours, alpha included, are copied as they are, with no blending, starting at the given
    // target point.
    for (int y = 0; y < sourceArea.getHeight(); ++y)
        for (int x = 0; x < sourceArea.getWidth(); ++x)
            to.setPixelColour (at.x + x, at.y + y,
                               from.getPixelColour (sourceArea.getX() + x, sourceArea.getY() + y));
}

//==============================================================================
// The display window: fully clear inside, a one-pixel soft edge and corners rounded by 3 pixels.
float windowClearness (int x, int y) noexcept
{
    // Signed distance from the pixel centre to a rounded square whose border runs through the
    // centres of the window's outermost pixels: those become half clear.
    const auto inner = windowArea.toFloat().reduced (0.5f);
    constexpr float radius = 3.0f;
    // The distance is computed in the first quadrant of a box shrunk by the corner radius; qx and
    // qy are each pixel's excess beyond that smaller box.
    const auto qx =
        std::abs (static_cast<float> (x) + 0.5f - inner.getCentreX()) - (inner.getWidth() * 0.5f - radius);
    const auto qy =
        std::abs (static_cast<float> (y) + 0.5f - inner.getCentreY()) - (inner.getHeight() * 0.5f - radius);
    const auto outside = std::hypot (juce::jmax (qx, 0.0f), juce::jmax (qy, 0.0f)) +
                         juce::jmin (juce::jmax (qx, qy), 0.0f) - radius;
    // A pixel deep inside gives a large negative distance and clamps to 1, a pixel centred on the
    // border gives 0.5, and one pixel further out gives 0.
    return juce::jlimit (0.0f, 1.0f, 0.5f - outside);
}

PngWriter::Pixels vignette()
{
    PngWriter::Pixels pixels;
    pixels.width = windowArea.getWidth();
    pixels.height = windowArea.getHeight();
    pixels.rgba.resize (static_cast<size_t> (pixels.width * pixels.height * 4));
    // Both u and v are normalised by half the width; v is shifted by 5 pixels so the centre of the
    // shade sits above the middle.
    const auto half = static_cast<float> (pixels.width) * 0.5f;

    for (int y = 0; y < pixels.height; ++y)
    {
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto u = (static_cast<float> (x) + 0.5f - half) / half;
            const auto v =
                (static_cast<float> (y) + 0.5f - half + 5.0f) / half; // clearest a little above the centre
            const auto r2 = u * u + v * v;
            // Alpha is 10 at the clear centre and rises as r²^0.637: r² = 1 gives 100, and the
            // corners, at r² ≈ 2, give about 150.
            auto alpha = 10.0f + 90.0f * std::pow (r2, 0.637f);

            // Behind the rounded corners of the window the shade is solid.
            if (windowClearness (x + windowArea.getX(), y + windowArea.getY()) <= 0.0f)
                alpha = 255.0f;

            // The grey runs from 100 at the top row to 78 at the bottom, with a slight blue cast.
            const auto grey =
                100.0f - 22.0f * static_cast<float> (y) / static_cast<float> (pixels.height - 1);
            auto* p = pixels.at (x, y);
            p[0] = toByte (grey - 2.0f);
            p[1] = toByte (grey);
            p[2] = toByte (grey + 4.0f);
            p[3] = toByte (juce::jmin (alpha, 255.0f));
        }
    }

    return pixels;
}

PngWriter::Pixels crop (const juce::Image& image, juce::Rectangle<int> area)
{
    // A clipped image shares the source's pixels; createCopy makes an independent image before
    // conversion.
    return PngWriter::fromImage (image.getClippedImage (area).createCopy());
}
} // namespace

std::vector<std::pair<juce::String, PngWriter::Pixels>> PanelArt::renderAll()
{
    juce::Image panel (juce::Image::ARGB, panelWidth, panelHeight, true);
    fillTexture (panel);

    {
        juce::Graphics g (panel);
        // A 1-pixel light top edge and a dark bottom edge frame the textured panel.
        g.setColour (juce::Colours::white.withAlpha (0.10f));
        g.fillRect (0, 0, panelWidth, 1);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRect (0, panelHeight - 1, panelWidth, 1);

        // The calls paint in layer order; later elements cover earlier ones, and the corner screws
        // go last.
        drawSubPanel (g);
        drawBezel (panel, g);
        drawLogo (panel, g);
        drawMaker (g);
        drawCaptions (g);
        drawLinkButton (panel, g, link1Area);
        drawLinkButton (panel, g, link2Area);
        drawPowerSwitch (panel, g);
        drawMetalPlate (panel, g);
        drawJack (panel, g, {190.0f, 397.0f}, "IN", 7.0f, captionOrange.darker (0.3f));
        drawJack (panel, g, {272.0f, 397.0f}, "OUT", -6.0f, juce::Colour (0xff8a8b90));

        for (const auto& p : geometry::cornerScrews)
            screw (g, p, geometry::cornerScrewRadius, p.x * 0.013f + p.y * 0.007f + 0.4f);
    }

    // The knobs: each strip carries the panel around its knob, and frame 0 is the background's knob.
    const auto cap = knobCap();
    std::array<juce::Image, 4> strips;

    for (size_t i = 0; i < strips.size(); ++i)
    {
        const juce::Rectangle<int> place (knobPlaces[i].x, knobPlaces[i].y, knobSize, knobSize);
        // The crops are taken while the panel has no knobs yet, so every frame shows only bare
        // panel around its knob.
        strips[i] = knobStrip (panel.getClippedImage (place).createCopy(), cap);
    }

    for (size_t i = 0; i < strips.size(); ++i)
        copyPixels (strips[i], {0, 0, knobSize, knobSize}, panel, knobPlaces[i]);

    // Lamps: the finished panel with the lit parts drawn on, cut to each switch.
    auto lit = panel.createCopy();
    lightPowerSwitch (lit);
    lightMetalPlate (lit);
    lightLinkButton (lit, link1Area);
    lightLinkButton (lit, link2Area);

    auto background = PngWriter::fromImage (panel);

    for (int y = windowArea.getY(); y < windowArea.getBottom(); ++y)
    {
        for (int x = windowArea.getX(); x < windowArea.getRight(); ++x)
        {
            auto* p = background.at (x, y);
            // Alpha is 1 - clearness: 0 inside the window, about half on its outermost pixels, and
            // 255 behind the rounded corners, so the display drawn behind the background shows
            // only through the opening.
            p[3] = toByte (255.0f * (1.0f - windowClearness (x, y)));
        }
    }

    // main writes the files in this order, and the preview looks each image up by these exact
    // names.
    std::vector<std::pair<juce::String, PngWriter::Pixels>> images;
    images.emplace_back ("background.png", std::move (background));
    images.emplace_back ("curve_panel.png", vignette());
    images.emplace_back ("power_on.png", crop (lit, powerArea));
    images.emplace_back ("metal_on.png", crop (lit, metalArea));
    images.emplace_back ("link1_on.png", crop (lit, link1Area));
    images.emplace_back ("link2_on.png", crop (lit, link2Area));
    images.emplace_back ("knob_posi.png", PngWriter::fromImage (strips[0]));
    images.emplace_back ("knob_nega.png", PngWriter::fromImage (strips[1]));
    images.emplace_back ("knob_input.png", PngWriter::fromImage (strips[2]));
    images.emplace_back ("knob_output.png", PngWriter::fromImage (strips[3]));
    return images;
}
