// The test host's VST 2.4 hosting, built on the project's own interface layer, loading plug-ins that
// were built elsewhere without it (Debian's DPF plug-ins): a layer that were wrong in the same way
// on both sides would pass every test of our own module, but not these.

#include "PluginHosting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const juce::String dpfFolder = "/usr/lib/vst";

struct ForeignPlugin
{
    const char* file;
    const char* name;
    const char* vendor;
    const char* version;
    const char* category;
    int uniqueId;
    bool isInstrument;
    int numInputs, numOutputs;
    std::vector<const char*> parameterNames;
};

// Versions as JUCE's host shows a 2.4 vendor version, with a fourth place.
const ForeignPlugin threeBandEq{"3BandEQ-vst.so",
                                "3 Band EQ",
                                "DISTRHO",
                                "1.0.0.0",
                                "Effect",
                                1144210769,
                                false,
                                2,
                                2,
                                {"Low", "Mid", "High", "Master", "Low-Mid Freq", "Mid-High Freq"}};

const ForeignPlugin kars{"Kars-vst.so", "Kars", "falkTX", "1.1.0.0", "Synth",
                         1145795187,    true,   0,        1,         {"Sustain", "Release", "Volume"}};

bool installed (const ForeignPlugin& plugin)
{
    return juce::File (dpfFolder).getChildFile (plugin.file).existsAsFile();
}

pluginHosting::LoadedPlugin loadForeign (const ForeignPlugin& plugin)
{
    return pluginHosting::load ("VST", juce::File (dpfFolder).getChildFile (plugin.file).getFullPathName());
}

double rms (const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getRMSLevel (channel, 0, buffer.getNumSamples());
}

class ForeignVst2Plugin : public testing::TestWithParam<const ForeignPlugin*>
{
};

INSTANTIATE_TEST_SUITE_P (Dpf, ForeignVst2Plugin, testing::Values (&threeBandEq, &kars),
                          [] (const auto& testInfo)
                          { return std::string (testInfo.param == &kars ? "Kars" : "ThreeBandEq"); });
} // namespace

TEST_P (ForeignVst2Plugin, ReadsNamesVendorVersionCategoryAndParameters)
{
    const auto& expected = *GetParam();
    if (!installed (expected))
        GTEST_SKIP() << expected.file << " is not installed (Debian package dpf-plugins-vst)";

    auto plugin = loadForeign (expected);
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    const auto& description = plugin.description;

    // JUCE's 2.4 host names a plug-in after its file and keeps the effect's own name beside it.
    EXPECT_EQ (description.descriptiveName, expected.name);
    EXPECT_EQ (description.manufacturerName, expected.vendor);
    EXPECT_EQ (description.version, expected.version);
    EXPECT_EQ (description.category, expected.category);
    EXPECT_EQ (description.uniqueId, expected.uniqueId);
    EXPECT_EQ (description.isInstrument, expected.isInstrument);
    EXPECT_EQ (description.numInputChannels, expected.numInputs);
    EXPECT_EQ (description.numOutputChannels, expected.numOutputs);

    const auto& parameters = plugin.instance->getParameters();
    ASSERT_EQ ((size_t) parameters.size(), expected.parameterNames.size());
    for (int i = 0; i < parameters.size(); ++i)
        EXPECT_EQ (parameters[i]->getName (64), expected.parameterNames[(size_t) i]);
}

TEST (ForeignVst2Effect, ProcessesABlockAndFollowsItsParameters)
{
    if (!installed (threeBandEq))
        GTEST_SKIP() << threeBandEq.file << " is not installed (Debian package dpf-plugins-vst)";

    auto plugin = loadForeign (threeBandEq);
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    auto& instance = *plugin.instance;
    instance.prepareToPlay (48000.0, 512);

    const auto process = [&instance]
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
            buffer.setSample (1, i, 0.25f * std::sin (0.11f * (float) i));
        }
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
        return buffer;
    };

    // The three bands at 0 dB add up to the input again.
    auto unity = process();
    unity = process();
    EXPECT_NEAR (rms (unity, 0), 0.5 / std::sqrt (2.0), 0.02);
    EXPECT_NEAR (rms (unity, 1), 0.25 / std::sqrt (2.0), 0.02);

    // Master at the bottom of its range (-24 dB) scales the output by about 0.063.
    instance.getParameters()[3]->setValueNotifyingHost (0.0f);
    auto quiet = process();
    quiet = process();
    EXPECT_NEAR (rms (quiet, 0) / rms (unity, 0), std::pow (10.0, -24.0 / 20.0), 0.01);
    EXPECT_NEAR (rms (quiet, 1) / rms (unity, 1), std::pow (10.0, -24.0 / 20.0), 0.01);

    instance.releaseResources();
}

TEST (ForeignVst2Instrument, SoundsOnlyWhileANoteArrivesThroughTheEventList)
{
    if (!installed (kars))
        GTEST_SKIP() << kars.file << " is not installed (Debian package dpf-plugins-vst)";

    auto plugin = loadForeign (kars);
    ASSERT_NE (plugin.instance, nullptr) << plugin.error;
    auto& instance = *plugin.instance;
    instance.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer midi;

    buffer.clear();
    instance.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 512), 0.0f);

    buffer.clear();
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 128);
    instance.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 0, 128), 0.0f); // nothing before the note's offset
    EXPECT_GT (buffer.getMagnitude (0, 128, 384), 0.01f);

    instance.releaseResources();
}
