#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace util
{
// Draws the frame of a knob strip that matches the slider position, then the value text in the
// knob's readout in the context's current font.
void drawKnob (juce::Graphics& g, const juce::Image& strip, int width, int height,
               float sliderPosProportional, const juce::String& valueText);

// Value texts of the knobs, for a knob value from 0 to 1.
juce::String percentText (double value);
juce::String inputDecibelText (double value);
juce::String outputDecibelText (double value);
} // namespace util
