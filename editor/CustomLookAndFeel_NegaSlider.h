#pragma once

#include "CustomLookAndFeel.h"

// The Negative knob: a frame of its strip and the value in percent.
struct CustomLookAndFeel_NegaSlider final : public CustomLookAndFeel
{
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;
};
