#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loading plug-in modules the way a JUCE host does, for the host tests.
namespace pluginHosting
{
struct LoadedPlugin
{
    std::unique_ptr<juce::AudioPluginFormat> format; // outlives the instance
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;
};

inline std::unique_ptr<juce::AudioPluginFormat> createFormat (const juce::String& formatName)
{
    if (formatName == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();

    return std::make_unique<juce::VSTPluginFormat>();
}

// Describes the one plug-in in the module and creates an instance of it; on failure the instance
// is null and error says why.
inline LoadedPlugin load (const juce::String& formatName, const juce::String& path,
                          double sampleRate = 48000.0, int blockSize = 512)
{
    LoadedPlugin result;
    result.format = createFormat (formatName);

    juce::OwnedArray<juce::PluginDescription> found;
    result.format->findAllTypesForFile (found, path);

    if (found.size() != 1)
    {
        result.error = "found " + juce::String (found.size()) + " plug-ins in " + path;
        return result;
    }

    result.description = *found.getFirst();
    result.instance = result.format->createInstanceFromDescription (result.description, sampleRate, blockSize,
                                                                    result.error);
    return result;
}

// The AEffect record of a hosted VST 2.4 plug-in, for the calls that JUCE's host does not offer.
inline void* getVst2Effect (juce::AudioPluginInstance& instance)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVSTClient (const VSTClient& client) override { effect = client.getAEffectPtr(); }
        void* effect = nullptr;
    } visitor;

    instance.getExtensions (visitor);
    return visitor.effect;
}
} // namespace pluginHosting
