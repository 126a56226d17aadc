#pragma once

#include <juce_graphics/juce_graphics.h>

// The front panel's measures, in editor pixels (origin at the top left of the window, y downwards):
// the editor lays out its controls and paints by them, the artwork generator draws the images to
// them, and the tests check both against them.
namespace geometry
{
// A rectangle that can be a compile-time constant, which juce::Rectangle cannot.
struct Area
{
    int x, y, width, height;

    constexpr int getRight() const noexcept { return x + width; }
    constexpr int getBottom() const noexcept { return y + height; }
    constexpr int getCentreX() const noexcept { return x + width / 2; }
    constexpr int getCentreY() const noexcept { return y + height / 2; }
    constexpr juce::Point<int> getPosition() const noexcept { return {x, y}; }
    juce::Rectangle<int> toRectangle() const noexcept { return {x, y, width, height}; }
    operator juce::Rectangle<int>() const noexcept { return toRectangle(); }
};

constexpr int editorWidth = 630;
constexpr int editorHeight = 440;

// The four switches. Each lamp image is drawn exactly over its switch, at the same place and size.
constexpr Area powerSwitch{38, 367, 96, 41};
constexpr Area metalSwitch{324, 351, 294, 59};
constexpr Area link1Switch{461, 92, 26, 26};
constexpr Area link2Switch{461, 233, 26, 26};

// The logo's click area, and the update badge at its top left corner beneath it.
constexpr Area logoButton{64, 11, 223, 60};
constexpr Area noticeBadge{64, 11, 24, 24};

// Knob strips: knobFrames square frames of knobSize pixels, stacked from the top, frame 0 the
// minimum. Each knob shows one frame at its place; the pointer turns from knobStartDegrees
// (clockwise from straight up) by knobTravelDegrees over the strip.
constexpr int knobSize = 98;
constexpr int knobFrames = 65;
constexpr float knobStartDegrees = -150.0f;
constexpr float knobTravelDegrees = 300.0f;
constexpr Area positiveKnob{342, 56, knobSize, knobSize};
constexpr Area negativeKnob{507, 56, knobSize, knobSize};
constexpr Area inputKnob{342, 198, knobSize, knobSize};
constexpr Area outputKnob{507, 198, knobSize, knobSize};

// Where a knob prints its value, right-aligned, in the knob's own pixels; no frame changes it.
constexpr Area knobReadout{18, 44, 50, 8};

// The waveshaper display: the background's window and the vignette over it, and the plot, whose
// value (0, 0) lies at the origin, up positive, with the same scale on both axes.
constexpr Area displayWindow{69, 107, 214, 214};
constexpr float displayOriginX = 176.0f;
constexpr float displayOriginY = 214.0f;
constexpr float displayPixelsPerUnit = 87.0f;
// Values -1 to +1 on both axes.
constexpr Area displayUnitSquare{89, 127, 174, 174};

static_assert (displayUnitSquare.x == displayOriginX - displayPixelsPerUnit &&
                   displayUnitSquare.y == displayOriginY - displayPixelsPerUnit &&
                   displayUnitSquare.width == 2.0f * displayPixelsPerUnit &&
                   displayUnitSquare.height == 2.0f * displayPixelsPerUnit,
               "the unit square spans -1 to +1 around the origin");
static_assert (displayWindow.x + displayWindow.width / 2 == displayOriginX &&
                   displayWindow.y + displayWindow.height / 2 == displayOriginY,
               "the window is centred on the plot's origin");

// The background's lettering: the logo within its box, the knob captions centred under their knobs
// and the LINK captions under their buttons, in these rows, and the POWER caption in its box.
constexpr Area logoLettering{68, 16, 215, 52};
constexpr int upperKnobCaptionTop = 163;
constexpr int upperKnobCaptionBottom = 177;
constexpr int lowerKnobCaptionTop = 304;
constexpr int lowerKnobCaptionBottom = 318;
constexpr int link1CaptionTop = 129;
constexpr int link1CaptionBottom = 142;
constexpr int link2CaptionTop = 270;
constexpr int link2CaptionBottom = 283;
constexpr Area powerCaption{57, 381, 67, 13};

// The four screws in the panel's corners, which no lettering may touch.
constexpr float cornerScrewRadius = 5.5f;
constexpr juce::Point<float> cornerScrews[] = {{14.0f, 14.0f},
                                               {editorWidth - 14.0f, 14.0f},
                                               {14.0f, editorHeight - 14.0f},
                                               {editorWidth - 14.0f, editorHeight - 14.0f}};
} // namespace geometry
