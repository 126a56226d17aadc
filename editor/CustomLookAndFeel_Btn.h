#pragma once

#include "CustomLookAndFeel.h"

// The switches are invisible click areas over the panel art; the editor paints their lamps.
struct CustomLookAndFeel_Btn final : public CustomLookAndFeel
{
    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;
};
