#pragma once

#include "CustomLookAndFeel.h"

// The update-notice badge: a red disc with a white exclamation mark, the same in every state.
// The button's image only makes JUCE call this; it is never drawn.
struct CustomLookAndFeel_NoticationBtn final : public CustomLookAndFeel
{
    void drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW,
                          int imageH, const juce::Colour& overlayColour, float imageOpacity,
                          juce::ImageButton& button) override;
};
