#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>

namespace util
{
// The waveshaper display as the editor paints it while Power is on: the display fill, grid, ticks
// and axes, then one period of a full-scale sine through the shaper, or a message when the shaper
// constants k (positive half-wave) and z (negative half-wave) cannot be used. The curve reads k, z
// and metal again for each of its points.
void drawDisplay (juce::Graphics& g, const std::atomic<float>& k, const std::atomic<float>& z,
                  const bool& metal);

// The curve in editor pixels: one period of a full-scale sine, t from -1 to 1, the left half the
// negative half-wave; broken where a value is not finite or leaves -1 to 1.
juce::Path makeDisplayCurve (const std::atomic<float>& k, const std::atomic<float>& z, const bool& metal);

// The curve's value at time t of the sine period: the engine's shaper and fold, in single
// precision; outside -1 to 1, or not finite, where the constants drive it there.
float shapeForDisplay (float t, float k, float z, bool metal) noexcept;
} // namespace util
