#include "CustomLookAndFeel_OutputSlider.h"

#include "BinaryData.h"
#include "KnobDrawing.h"

void CustomLookAndFeel_OutputSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height,
                                                       float sliderPosProportional, float, float,
                                                       juce::Slider& slider)
{
    const auto strip =
        juce::ImageCache::getFromMemory (BinaryData::knob_output_png, BinaryData::knob_output_pngSize);
    util::drawKnob (g, strip, width, height, sliderPosProportional,
                    util::outputDecibelText (slider.getValue()));
}
