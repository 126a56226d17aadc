/*
 * Tracks the last finite value of a float parameter. Construction seeds it from the current value,
 * or from the default if that is not finite, and each finite change the listener sees replaces it.
 * get returns the live value unless that is not finite.
 */
#include "LastGoodValue.h"

#include <cmath>

namespace util
{
namespace
{
float finiteOr (float value, float fallback) noexcept
{
    return std::isfinite (value) ? value : fallback;
}

float defaultOf (const juce::AudioParameterFloat& parameter) noexcept
{
    // getDefaultValue gives a 0..1 normalised value, so it is mapped back to the plain range.
    const juce::AudioProcessorParameter& base = parameter;
    return parameter.convertFrom0to1 (base.getDefaultValue());
}
} // namespace

LastGoodValue::LastGoodValue (juce::AudioParameterFloat& parameterToRead)
    : parameter (parameterToRead)
    , lastGood (finiteOr (parameterToRead.get(), defaultOf (parameterToRead)))
{
    parameter.addListener (this);
}

LastGoodValue::~LastGoodValue()
{
    parameter.removeListener (this);
}

float LastGoodValue::get() const noexcept
{
    const float value = parameter.get();
    return std::isfinite (value) ? value : lastGood.load (std::memory_order_relaxed);
}

void LastGoodValue::parameterValueChanged (int, float)
{
    // Every change that JUCE announces passes here, on the thread that made it.
    const float value = parameter.get();

    if (std::isfinite (value))
        lastGood.store (value, std::memory_order_relaxed);
}
} // namespace util
