/*
 * Paints the waveshaper display for the editor. shapeForDisplay gives the shaper's value at one
 * point of a sine period, and makeDisplayCurve samples it across the unit square into a path.
 * drawDisplay lays down the fill, grid, ticks and axes, then strokes that path, or writes a red
 * message when a constant makes tanh vanish. toX and toY turn plot values into editor pixels using
 * the panel geometry.
 */
#include "DisplayDrawing.h"

#include "PanelGeometry.h"

#include <cmath>

namespace
{
constexpr juce::uint32 displayColour = 0xff6485bb;
constexpr juce::uint32 gridColour = 0xff555555;

// A value on the plot's axes in editor pixels.
float toX (float value) noexcept
{
    // With 87 pixels per unit, -1 maps to x 89 and +1 to x 263, the unit square's left and right
    // edges.
    return value * geometry::displayPixelsPerUnit + geometry::displayOriginX;
}

float toY (float value) noexcept
{
    // Subtracted because pixel y grows downwards: +1 maps to y 127 and -1 to y 301.
    return geometry::displayOriginY - value * geometry::displayPixelsPerUnit;
}
} // namespace

namespace util
{
float shapeForDisplay (float t, float k, float z, bool metal) noexcept
{
    const float s = std::sin (t * 3.1415927f);
    // Each half of the sine is divided by its own constant's tanh, so a full-scale peak lands on
    // exactly +1 or -1: at t = 0.5, s = 1 and y = tanh(k)/tanh(k) = 1. A constant of zero gives
    // 0/0, which is not finite.
    float y = s >= 0.0f ? std::tanh (k * s) / std::tanh (k) : std::tanh (z * s) / std::tanh (z);

    if (metal)
    {
        double folded = y;

        // A value past 0.7 in either direction folds back by its excess, so 0.9 becomes 0.5 and
        // -0.9 becomes -0.5; the fold is worked in double.
        if (folded > 0.0 && folded > 0.7)
            folded = 0.7 - (folded - 0.7);
        else if (folded <= 0.0 && folded < -0.7)
            folded = -0.7 - (folded + 0.7);

        y = (float) folded;
        // Rescales so that the fold's peak of 0.7 reaches about 1.0 on the plot.
        y = (float) ((double) y * 1.42857);
    }

    return y;
}

juce::Path makeDisplayCurve (const std::atomic<float>& k, const std::atomic<float>& z, const bool& metal)
{
    juce::Path path;
    bool startNewSubPath = true;

    // The counter's accumulated rounding leaves out the point at t = 1.
    for (float t = -1.0f; t <= 1.0f; t += 1.0f / 174.0f)
    {
        const float y = shapeForDisplay (t, k.load(), z.load(), metal);

        // A point off the plot ends the current stretch, and the next valid point starts a new
        // subpath, so no line is drawn across the gap.
        if (!std::isfinite (y) || y < -1.0f || y > 1.0f)
        {
            startNewSubPath = true;
            continue;
        }

        const juce::Point<float> point (toX (t), toY (y));

        if (startNewSubPath)
        {
            path.startNewSubPath (point);
            startNewSubPath = false;
        }
        else
        {
            path.lineTo (point);
        }
    }

    return path;
}

void drawDisplay (juce::Graphics& g, const std::atomic<float>& k, const std::atomic<float>& z,
                  const bool& metal)
{
    const auto square = geometry::displayUnitSquare.toRectangle().toFloat();

    // Only the background's window lets this fill show.
    g.fillAll (juce::Colour (displayColour));
    g.setColour (juce::Colour (gridColour));

    // Single-precision counters: the accumulated rounding decides the number of lines and ticks.
    for (float i = -1.0f; i <= 1.0f; i += 0.2f)
    {
        const float x = toX (i);
        g.drawLine (x, square.getY(), x, square.getBottom(), 1.0f);
    }

    for (float i = -1.0f; i <= 1.0f; i += 0.2f)
    {
        const float y = toY (i);
        g.drawLine (square.getX(), y, square.getRight(), y, 1.0f);
    }

    // Ticks reach 4.35 pixels to either side of an axis.
    for (float i = -1.0f; i <= 1.0f; i += 0.1f)
    {
        const float x = toX (i);
        g.drawLine (x, 218.35f, x, 209.65f, 1.0f);
    }

    for (float i = -1.0f; i <= 1.0f; i += 0.1f)
    {
        const float y = toY (i);
        g.drawLine (171.65f, y, 180.35f, y, 1.0f);
    }

    g.setColour (juce::Colour (gridColour));
    g.drawLine (square.getX(), geometry::displayOriginY, square.getRight(), geometry::displayOriginY, 2.0f);
    g.drawLine (geometry::displayOriginX, square.getY(), geometry::displayOriginX, square.getBottom(), 2.0f);

    const float kNow = k.load();
    const float zNow = z.load();
    // Tested here so that a vanishing denominator shows a message instead of an empty plot.
    const bool invalid = kNow == 0.0f || zNow == 0.0f || std::abs (std::tanh (kNow)) < 1.0e-10f ||
                         std::abs (std::tanh (zNow)) < 1.0e-10f;

    if (invalid)
    {
        g.setFont (16.0f);
        g.setColour (juce::Colour (0xffff0000));
        g.drawText ("Invalid parameters (tanh(k) or tanh(z) too close to zero)", square,
                    juce::Justification::centred, true);
        return;
    }

    const auto curve = makeDisplayCurve (k, z, metal);
    g.setColour (juce::Colour (0xffb7f3fb));
    // A 3-pixel stroke goes first, then a 1-pixel stroke of another colour is drawn over its
    // middle.
    g.strokePath (curve,
                  juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (juce::Colour (0xfff5ffff));
    g.strokePath (curve,
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace util
