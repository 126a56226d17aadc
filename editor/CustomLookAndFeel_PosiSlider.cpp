#include "CustomLookAndFeel_PosiSlider.h"

#include "BinaryData.h"
#include "KnobDrawing.h"

void CustomLookAndFeel_PosiSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height,
                                                     float sliderPosProportional, float, float,
                                                     juce::Slider& slider)
{
    const auto strip =
        juce::ImageCache::getFromMemory (BinaryData::knob_posi_png, BinaryData::knob_posi_pngSize);
    util::drawKnob (g, strip, width, height, sliderPosProportional, util::percentText (slider.getValue()));
}
