#include "ProcessorTestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using Kind = testHelpers::HostRecorder::Kind;

constexpr int positiveIndex = 4, negativeIndex = 5, inputIndex = 6, outputIndex = 7;

// The value a parameter holds after a host sets it to the given plain value.
float onGrid (juce::RangedAudioParameter& parameter, float value)
{
    return parameter.convertFrom0to1 (parameter.convertTo0to1 (value));
}

// Calls a function whenever a parameter changes, for setting off changes from inside a copy.
struct ChangeHook final : juce::AudioProcessorParameter::Listener
{
    ChangeHook (juce::AudioProcessorParameter& p, std::function<void()> f)
        : parameter (p)
        , onChange (std::move (f))
    {
        parameter.addListener (this);
    }

    ~ChangeHook() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { onChange(); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    std::function<void()> onChange;
};

// Parameters without a processor and without a grid, for checking the tolerance in isolation.
juce::AudioParameterFloat makeFree (const char* id)
{
    return juce::AudioParameterFloat (juce::ParameterID{id, 0}, id,
                                      juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f);
}
} // namespace

TEST (Link, CopiesWhileTheSwitchIsOn)
{
    struct Case
    {
        const char* name;
        bool linkOn;
        int sourceIndex, destinationIndex;
        float destinationBefore, sourceValue, expectedDestination;
    };

    const Case cases[] = {
        {"Link1 on copies Positive", true, positiveIndex, negativeIndex, 0.6f, 0.25f, 0.25f},
        {"Link1 off leaves Negative", false, positiveIndex, negativeIndex, 0.6f, 0.25f, 0.6f},
        {"Link2 on sets Output to 1 - Input", true, inputIndex, outputIndex, 0.5f, 0.2f, 0.8f},
        {"Link2 on, Input 1 gives Output 0", true, inputIndex, outputIndex, 0.5f, 1.0f, 0.0f},
        {"Link2 on, Input 0 gives Output 1", true, inputIndex, outputIndex, 0.5f, 0.0f, 1.0f},
        {"Link2 off leaves Output", false, inputIndex, outputIndex, 0.5f, 0.2f, 0.5f},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SkarvelAudioProcessor processor;
        auto* source = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[c.sourceIndex]);
        auto* destination =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[c.destinationIndex]);
        auto* link = c.sourceIndex == positiveIndex ? processor.link1Param : processor.link2Param;

        link->setValueNotifyingHost (0.0f);
        destination->setValueNotifyingHost (c.destinationBefore);
        link->setValueNotifyingHost (c.linkOn ? 1.0f : 0.0f);

        testHelpers::HostRecorder host (processor);
        source->setValueNotifyingHost (c.sourceValue);

        const float expected = onGrid (*destination, c.expectedDestination);
        EXPECT_EQ (destination->convertFrom0to1 (destination->getValue()), expected);
        EXPECT_EQ (host.count (Kind::value, c.sourceIndex), 1);
        EXPECT_EQ (host.count (Kind::value, c.destinationIndex), c.linkOn ? 1 : 0);

        if (c.linkOn)
        {
            for (const auto& event : host.events)
            {
                if (event.index == c.destinationIndex)
                {
                    EXPECT_EQ (event.value, destination->convertTo0to1 (expected));
                }
            }
        }
    }
}

TEST (Link, CopiesOnTheGridEverywhere)
{
    SkarvelAudioProcessor processor;

    for (int step = 0; step <= 1000; step += 7)
    {
        const float value = (float) step / 1000.0f;
        processor.positiveParam->setValueNotifyingHost (value);
        processor.inputParam->setValueNotifyingHost (value);
        ASSERT_EQ (processor.negativeParam->get(), processor.positiveParam->get()) << value;
        ASSERT_EQ (processor.outputParam->get(),
                   onGrid (*processor.outputParam, 1.0f - processor.inputParam->get()))
            << value;
    }
}

TEST (Link, SwitchingOnCopiesNothingUntilTheSourceMoves)
{
    SkarvelAudioProcessor processor;
    processor.link1Param->setValueNotifyingHost (0.0f);
    processor.positiveParam->setValueNotifyingHost (0.3f);
    processor.negativeParam->setValueNotifyingHost (0.6f);

    testHelpers::HostRecorder host (processor);
    processor.link1Param->setValueNotifyingHost (1.0f);
    EXPECT_EQ (processor.negativeParam->get(), onGrid (*processor.negativeParam, 0.6f));
    EXPECT_EQ (host.count (Kind::value, negativeIndex), 0);

    processor.positiveParam->setValueNotifyingHost (0.31f);
    EXPECT_EQ (processor.negativeParam->get(), processor.positiveParam->get());
}

TEST (Link, DestinationsNeverMoveTheirSources)
{
    for (const float link : {0.0f, 1.0f})
    {
        SCOPED_TRACE (link);
        SkarvelAudioProcessor processor;
        processor.link1Param->setValueNotifyingHost (link);
        processor.link2Param->setValueNotifyingHost (link);
        processor.positiveParam->setValueNotifyingHost (0.2f);
        processor.inputParam->setValueNotifyingHost (0.3f);
        const float positive = processor.positiveParam->get(), input = processor.inputParam->get();

        testHelpers::HostRecorder host (processor);
        processor.negativeParam->setValueNotifyingHost (0.9f);
        processor.outputParam->setValueNotifyingHost (0.1f);

        EXPECT_EQ (processor.positiveParam->get(), positive);
        EXPECT_EQ (processor.inputParam->get(), input);
        EXPECT_EQ (host.count (Kind::value, positiveIndex) + host.count (Kind::value, inputIndex), 0);

        // The moved destination keeps its value until the source changes again.
        EXPECT_EQ (processor.negativeParam->get(), onGrid (*processor.negativeParam, 0.9f));
    }
}

TEST (Link, ChangesWithinTheToleranceAreNotCopied)
{
    // On the processor's grid: a source change that leaves the destination on its target sends nothing.
    SkarvelAudioProcessor processor;
    processor.positiveParam->setValueNotifyingHost (0.25f);

    testHelpers::HostRecorder host (processor);
    processor.positiveParam->setValueNotifyingHost (0.25f);
    EXPECT_EQ (host.count (Kind::value, positiveIndex), 1);
    EXPECT_EQ (host.count (Kind::value, negativeIndex), 0);

    // Off the grid, the boundary itself: differences up to 1e-6 stay, larger ones are copied.
    struct Case
    {
        float destinationOffset;
        bool copied;
    };

    const Case cases[] = {{0.0f, false},   {5.0e-7f, false}, {-9.0e-7f, false},
                          {2.0e-6f, true}, {-2.0e-6f, true}, {0.1f, true}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.destinationOffset);
        auto source = makeFree ("source");
        auto destination = makeFree ("destination");
        util::OneWayParamLink link (&source, &destination, nullptr, false);

        destination.setValueNotifyingHost (0.5f + c.destinationOffset);
        const float before = destination.get();
        source.setValueNotifyingHost (0.5f);

        EXPECT_EQ (destination.get(), c.copied ? 0.5f : before);
        EXPECT_EQ (link.isUpdating.load(), 0);
    }
}

TEST (Link, NullPartsAreHarmless)
{
    auto source = makeFree ("source");
    auto destination = makeFree ("destination");

    {
        // No destination: nothing to do.
        util::OneWayParamLink link (&source, nullptr, nullptr, false);
        source.setValueNotifyingHost (0.4f);
        link.parameterGestureChanged (0, true);
        link.parameterGestureChanged (0, false);
    }

    {
        // No source: never registered, never called, and destroyed without touching anything.
        util::OneWayParamLink link (nullptr, &destination, nullptr, false);
        source.setValueNotifyingHost (0.6f);
        EXPECT_EQ (destination.get(), 0.0f);
    }

    {
        // No switch: always on, inverted here.
        util::OneWayParamLink link (&source, &destination, nullptr, true);
        source.setValueNotifyingHost (0.25f);
        EXPECT_FLOAT_EQ (destination.get(), 0.75f);
    }

    // Unregistered when destroyed: later changes reach no link.
    source.setValueNotifyingHost (0.9f);
    EXPECT_FLOAT_EQ (destination.get(), 0.75f);
}

TEST (Link, GesturesAreForwardedWhileTheSwitchIsOn)
{
    SkarvelAudioProcessor processor;
    testHelpers::HostRecorder host (processor);

    // Link1 on: one gesture on Positive is one on Negative too.
    processor.positiveParam->beginChangeGesture();
    processor.positiveParam->setValueNotifyingHost (0.4f);
    processor.positiveParam->endChangeGesture();
    EXPECT_EQ (host.count (Kind::begin, positiveIndex), 1);
    EXPECT_EQ (host.count (Kind::end, positiveIndex), 1);
    EXPECT_EQ (host.count (Kind::begin, negativeIndex), 1);
    EXPECT_EQ (host.count (Kind::end, negativeIndex), 1);

    // Link2 likewise for Input and Output.
    processor.inputParam->beginChangeGesture();
    processor.inputParam->endChangeGesture();
    EXPECT_EQ (host.count (Kind::begin, outputIndex), 1);
    EXPECT_EQ (host.count (Kind::end, outputIndex), 1);

    // Link1 switched off during the gesture: the gesture the link began is still ended.
    host.clear();
    processor.positiveParam->beginChangeGesture();
    processor.link1Param->setValueNotifyingHost (0.0f);
    processor.positiveParam->endChangeGesture();
    EXPECT_EQ (host.count (Kind::begin, negativeIndex), 1);
    EXPECT_EQ (host.count (Kind::end, negativeIndex), 1);

    // Link1 off: nothing is forwarded.
    host.clear();
    processor.positiveParam->beginChangeGesture();
    processor.positiveParam->endChangeGesture();
    EXPECT_EQ (host.count (Kind::begin, negativeIndex) + host.count (Kind::end, negativeIndex), 0);

    // Gestures on a destination are not forwarded back.
    processor.outputParam->beginChangeGesture();
    processor.outputParam->endChangeGesture();
    EXPECT_EQ (host.count (Kind::begin, inputIndex) + host.count (Kind::end, inputIndex), 0);
}

TEST (Link, GesturesStayPairedWhenTheSwitchTurnsDuringThem)
{
    struct Case
    {
        const char* name;
        int sourceIndex, destinationIndex;
        bool onAtBegin;
        int pairs; // begin and end on the destination
    };

    const Case cases[] = {
        {"Link1 turned off during a gesture on Positive", positiveIndex, negativeIndex, true, 1},
        {"Link1 turned on during a gesture on Positive", positiveIndex, negativeIndex, false, 0},
        {"Link2 turned off during a gesture on Input", inputIndex, outputIndex, true, 1},
        {"Link2 turned on during a gesture on Input", inputIndex, outputIndex, false, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SkarvelAudioProcessor processor;
        auto* source = processor.getParameters()[c.sourceIndex];
        auto* link = c.sourceIndex == positiveIndex ? processor.link1Param : processor.link2Param;
        link->setValueNotifyingHost (c.onAtBegin ? 1.0f : 0.0f);

        testHelpers::HostRecorder host (processor);
        source->beginChangeGesture();
        source->setValueNotifyingHost (0.4f);
        link->setValueNotifyingHost (c.onAtBegin ? 0.0f : 1.0f);
        source->setValueNotifyingHost (0.6f);
        source->endChangeGesture();
        EXPECT_EQ (host.count (Kind::begin, c.destinationIndex), c.pairs);
        EXPECT_EQ (host.count (Kind::end, c.destinationIndex), c.pairs);

        // The next gesture follows the switch as it now stands.
        host.clear();
        source->beginChangeGesture();
        source->endChangeGesture();
        EXPECT_EQ (host.count (Kind::begin, c.destinationIndex), 1 - c.pairs);
        EXPECT_EQ (host.count (Kind::end, c.destinationIndex), 1 - c.pairs);
    }
}

TEST (Link, EndsExactlyTheGesturesItBegan)
{
    // Events in order: b and e begin and end the source's gesture, 0 and 1 turn the switch (on at
    // first) off and on. The link is destroyed after the last event; the destination's begins and
    // ends are counted then.
    struct Case
    {
        const char* events;
        int begins, ends;
    };

    const Case cases[] = {
        {"be", 1, 1},   {"b0e", 1, 1},  {"b01e", 1, 1},   {"0b1e", 0, 0}, {"0b10e", 0, 0}, {"e", 0, 0},
        {"bbee", 1, 1}, {"bebe", 2, 2}, {"b0eb1e", 1, 1}, {"b", 1, 1},    {"b0", 1, 1},    {"0b", 0, 0},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.events);
        SkarvelAudioProcessor processor;
        testHelpers::HostRecorder host (processor);
        auto source = makeFree ("source");
        juce::AudioParameterBool enable (juce::ParameterID{"enable", 0}, "enable", true);

        {
            // The processor's Negative as the destination, so that the host hears its gestures.
            util::OneWayParamLink link (&source, processor.negativeParam, &enable, false);

            for (const char* event = c.events; *event != 0; ++event)
            {
                if (*event == 'b' || *event == 'e')
                    link.parameterGestureChanged (0, *event == 'b');
                else
                    enable.setValueNotifyingHost (*event == '1' ? 1.0f : 0.0f);
            }
        }

        EXPECT_EQ (host.count (Kind::begin, negativeIndex), c.begins);
        EXPECT_EQ (host.count (Kind::end, negativeIndex), c.ends);
    }
}

TEST (Link, ReentryOnTheSameThreadIsDropped)
{
    // While the link copies into the destination, a listener on the destination moves the source
    // again. That nested change must find the guard taken and return without copying.
    auto source = makeFree ("source");
    auto destination = makeFree ("destination");
    util::OneWayParamLink link (&source, &destination, nullptr, false);

    int nested = 0;
    int guardSeenInside = -1;
    ChangeHook hook (destination,
                     [&]
                     {
                         guardSeenInside = link.isUpdating.load();

                         if (nested++ == 0)
                             source.setValueNotifyingHost (0.9f);
                     });

    source.setValueNotifyingHost (0.3f);

    EXPECT_EQ (guardSeenInside, 1);
    EXPECT_EQ (nested, 1) << "the nested change must not copy again";
    EXPECT_FLOAT_EQ (source.get(), 0.9f);
    EXPECT_FLOAT_EQ (destination.get(), 0.3f) << "the copy under way wins";
    EXPECT_EQ (link.isUpdating.load(), 0) << "the copy under way clears the guard";

    // The next change is copied normally.
    source.setValueNotifyingHost (0.4f);
    EXPECT_FLOAT_EQ (destination.get(), 0.4f);
}

TEST (Link, ChangesWhileAnotherCopyIsUnderWayAreDropped)
{
    // Stand-in for a copy under way on another thread: the guard is held while Positive moves.
    auto source = makeFree ("source");
    auto destination = makeFree ("destination");
    util::OneWayParamLink standalone (&source, &destination, nullptr, true);

    standalone.isUpdating = 1;
    source.setValueNotifyingHost (0.3f);
    EXPECT_FLOAT_EQ (destination.get(), 0.0f);
    EXPECT_EQ (standalone.isUpdating.load(), 1) << "the guard is left to its owner";

    standalone.isUpdating = 0;
    source.setValueNotifyingHost (0.3f);
    EXPECT_FLOAT_EQ (destination.get(), 0.7f);
}
