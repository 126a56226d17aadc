/*
 * Draws nothing for tick boxes, so toggle buttons using this look stay invisible.
 */
#include "CustomLookAndFeel_Btn.h"

void CustomLookAndFeel_Btn::drawTickBox (juce::Graphics&, juce::Component&, float, float, float, float, bool,
                                         bool, bool, bool)
{
}
