#pragma once

#include "LastGoodValue.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace util
{
// Root tag of the saved state.
constexpr const char* stateTag = "MYPLUGINSETTINGS";

// Writes the saved state: one attribute per parameter, the switches as 1 or 0, the continuous
// values as their usable values.
void writeState (const std::array<juce::AudioParameterBool*, 4>& switches,
                 const std::array<std::unique_ptr<LastGoodValue>, 4>& values, juce::MemoryBlock& destData);

// Restores a saved state; a block that is refused or not the plug-in's state changes nothing.
void readState (const void* data, int sizeInBytes, const std::array<juce::AudioParameterBool*, 4>& switches,
                const std::array<juce::AudioParameterFloat*, 4>& values);

// Reads an attribute as a number the way getDoubleAttribute does, but first shortens an exponent
// of more than six digits: JUCE's reader accumulates it in an int, which overflows (undefined
// behaviour). Such an exponent means an infinite or zero magnitude either way.
double readNumber (const juce::XmlElement& xml, const juce::String& name, double defaultValue);
} // namespace util
