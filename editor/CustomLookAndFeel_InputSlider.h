#pragma once

#include "CustomLookAndFeel.h"

// The Input knob: a frame of its strip and the value on a 0 to 40 dB scale.
struct CustomLookAndFeel_InputSlider final : public CustomLookAndFeel
{
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;
};
