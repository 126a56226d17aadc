#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>

// Copies the client area of a window, children included, from its window surface; a null image when
// nothing could be captured.
juce::Image captureWindow (void* windowHandle);

// Saves a captured picture as a PNG file. Returns the number of distinct colours in the picture, or 0
// when it could not be saved.
int savePng (const juce::Image& image, const std::string& windowsPath);
