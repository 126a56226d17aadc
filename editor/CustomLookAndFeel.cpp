/*
 * Gives the shared base look-and-feel a default constructor, adding nothing to JUCE's V4.
 */
#include "CustomLookAndFeel.h"

CustomLookAndFeel::CustomLookAndFeel() = default;
