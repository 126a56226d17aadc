#include "KnobDrawing.h"

#include "PanelGeometry.h"

#include <cmath>

namespace util
{
void drawKnob (juce::Graphics& g, const juce::Image& strip, int width, int height,
               float sliderPosProportional, const juce::String& valueText)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    // Outside 0 to 1, or NaN, the conversion to int would overflow.
    const auto position = sliderPosProportional >= 0.0f ? juce::jmin (sliderPosProportional, 1.0f) : 0.0f;
    constexpr auto lastFrame = (float) (geometry::knobFrames - 1);
    const auto frameIndex = (int) (position * lastFrame);
    auto frameY = frameIndex * height;

    if (frameY >= strip.getHeight())
        frameY = strip.getHeight() - height;

    g.drawImage (strip, 0, 0, width, height, 0, frameY, width, height, false);

    g.setColour (juce::Colour (0xfff5f5f5));
    g.drawText (valueText, geometry::knobReadout.toRectangle().toFloat(), juce::Justification::centredRight,
                false);
}

juce::String percentText (double value)
{
    return juce::String ((int) (value * 100.0)) + " %";
}

juce::String inputDecibelText (double value)
{
    // std::round rounds halves away from zero; the tenths come from a multiplication, not a division.
    const auto decibels = std::round (value * 40.0 * 10.0) * 0.1;
    return juce::String (decibels) + " dB";
}

juce::String outputDecibelText (double value)
{
    // A negative value that rounds to zero stays -0 and shows as "-0 dB".
    const auto decibels = std::round ((value * 6.0 - 6.0) * 10.0) * 0.1;
    return juce::String (decibels) + " dB";
}
} // namespace util
