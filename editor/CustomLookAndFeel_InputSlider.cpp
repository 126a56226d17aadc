/*
 * Paints the Input knob by handing its strip image and a decibel label, built from the slider's
 * value, to the shared knob drawer.
 */
#include "CustomLookAndFeel_InputSlider.h"

#include "BinaryData.h"
#include "KnobDrawing.h"

void CustomLookAndFeel_InputSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height,
                                                      float sliderPosProportional, float, float,
                                                      juce::Slider& slider)
{
    // ImageCache keeps the decoded strip, so only the first paint decodes the PNG.
    const auto strip =
        juce::ImageCache::getFromMemory (BinaryData::knob_input_png, BinaryData::knob_input_pngSize);
    // The x and y offsets are not passed on; the label uses the real value rather than the
    // proportional position.
    util::drawKnob (g, strip, width, height, sliderPosProportional,
                    util::inputDecibelText (slider.getValue()));
}
