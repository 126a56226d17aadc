/*
 * Pins the 20 kHz low-pass at 48 kHz: alpha 0.3536 gives a0, -2cos150° gives a1.
 */
#include "DistortionEngine.h"

#include <gtest/gtest.h>

#include <memory>

TEST (Engine, LowpassCoefficientsAt48k)
{
    auto engine = std::make_unique<DistortionEngine>();
    engine->resetFilters (48000.0);
    EXPECT_DOUBLE_EQ (engine->a0[0], 1.3536067892503536);
    EXPECT_DOUBLE_EQ (engine->a1[0], 1.7320508075688774);
}
