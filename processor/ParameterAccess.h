#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace util
{
// A switch counts as on from 0.5 up, wherever it is read.
inline bool isOn (const juce::AudioProcessorParameter& parameter) noexcept
{
    return parameter.getValue() >= 0.5f;
}

// Equal within the smallest normal float or one float epsilon of the larger magnitude.
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (!(std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const float diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min() ||
           diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Assigns a plain value: nothing happens when it is approximately the current one; otherwise it
// is snapped and clamped to the parameter's range and the host and listeners are told.
inline void assign (juce::AudioParameterFloat& parameter, float newValue)
{
    if (!approximatelyEqual (parameter.get(), newValue))
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (newValue));
}
} // namespace util
