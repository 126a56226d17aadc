/*
 * Checks that a default processor's saved state is exactly 171 bytes.
 */
#include "SkarvelAudioProcessor.h"

#include <gtest/gtest.h>

TEST (Processor, DefaultState)
{
    SkarvelAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    EXPECT_EQ (block.getSize(), 171u);
}
