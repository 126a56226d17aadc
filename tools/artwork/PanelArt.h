#pragma once

#include "PngWriter.h"

#include <utility>
#include <vector>

/** Draws the editor's front panel: the background with its display window, the display's vignette,
    the four lamps and the four knob strips, under the file names that the editor embeds. */
class PanelArt final
{
public:
    static std::vector<std::pair<juce::String, PngWriter::Pixels>> renderAll();
};
