#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iterator>
#include <type_traits>

namespace testHelpers
{
// A parameter's name as a host reads it; a component's name.
inline juce::String nameOf (const juce::AudioProcessorParameter& parameter)
{
    return parameter.getName (1024);
}

inline juce::String nameOf (const juce::Component& component)
{
    return component.getName();
}

// The first of the items (pointers to parameters or components) with the given name, or nullptr.
template <typename Items>
auto findByName (const Items& items, const juce::String& name) -> std::decay_t<decltype (*std::begin (items))>
{
    for (auto* item : items)
        if (nameOf (*item) == name)
            return item;

    return nullptr;
}
} // namespace testHelpers
