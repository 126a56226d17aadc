/*
 * Paints the update badge from paths alone, ignoring the image, overlay, opacity and button state,
 * so every state looks the same.
 */
#include "CustomLookAndFeel_NoticationBtn.h"

void CustomLookAndFeel_NoticationBtn::drawImageButton (juce::Graphics& g, juce::Image*, int, int, int, int,
                                                       const juce::Colour&, float, juce::ImageButton&)
{
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    juce::Path path;
    g.setColour (juce::Colour (0xffff0000));
    // A 24 by 24 disc anchored at the component's origin.
    path.addEllipse (0.0f, 0.0f, 24.0f, 24.0f);
    g.fillPath (path);

    path.clear();
    g.setColour (juce::Colour (0xffffffff));
    // Bar spans y 4 to 14 and dot y 17 to 21, both centred on x 12.
    path.addRectangle (10.0f, 4.0f, 4.0f, 10.0f);
    path.addRectangle (10.0f, 17.0f, 4.0f, 4.0f);
    g.fillPath (path);
}
