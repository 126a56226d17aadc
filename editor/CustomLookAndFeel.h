#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Common base of the editor's look-and-feels: JUCE's V4 look with nothing changed.
struct CustomLookAndFeel : public juce::LookAndFeel_V4
{
    CustomLookAndFeel();
};
