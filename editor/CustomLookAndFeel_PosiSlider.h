#pragma once

#include "CustomLookAndFeel.h"

// The Positive knob: a frame of its strip and the value in percent.
struct CustomLookAndFeel_PosiSlider final : public CustomLookAndFeel
{
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;
};
