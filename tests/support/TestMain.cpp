/*
 * Runs every Google Test case with JUCE initialised, but returns 1 first if prepareTestBinary
 * fails.
 */
#include "ScopedUpdateEndpoint.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    if (!ScopedUpdateEndpoint::prepareTestBinary (SKARVEL_UPDATE_HOST))
        return 1;

    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
