#pragma once

#include "CustomLookAndFeel.h"

// The Output knob: a frame of its strip and the value on a -6 to 0 dB scale.
struct CustomLookAndFeel_OutputSlider final : public CustomLookAndFeel
{
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;
};
