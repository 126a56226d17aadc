// Renders the editor's ten images and writes them as PNG files into the folder given as the
// only argument (the repository's resources/ folder).
#include "PanelArt.h"
#include "PanelGeometry.h"
#include "PngWriter.h"

#include <iostream>
#include <map>

namespace
{
// The writer's pixels are read as red, green, blue, alpha bytes per pixel, giving a JUCE image
// that the preview can composite.
juce::Image toImage (const PngWriter::Pixels& pixels)
{
    juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, true);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto* p = pixels.at (x, y);
            data.setPixelColour (x, y, juce::Colour (p[0], p[1], p[2], p[3]));
        }

    return image;
}

/** The editor as it looks with Power on: display fill under the vignette and the background, every lamp
    lit, the knobs at a few positions; below it, five frames of one strip at twice the size. */
juce::Image preview (const std::map<juce::String, juce::Image>& art)
{
    constexpr int width = geometry::editorWidth;
    constexpr int height = geometry::editorHeight;
    constexpr int knob = geometry::knobSize;
    const auto square = geometry::displayUnitSquare.toRectangle().toFloat();
    const auto step = square.getWidth() / 10.0f;

    // The sheet is two knob heights taller than the editor, leaving room for the row of
    // double-size strip frames below it.
    juce::Image sheet (juce::Image::ARGB, width, height + 2 * knob, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff555555));
    g.setColour (juce::Colour (0xff6485bb));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (0xff555555));

    // Eleven lines per direction mark the display square's edges and its tenths; step is one tenth
    // of the square's width.
    for (int i = 0; i <= 10; ++i)
    {
        g.drawLine (square.getX() + step * static_cast<float> (i), square.getY(),
                    square.getX() + step * static_cast<float> (i), square.getBottom());
        g.drawLine (square.getX(), square.getY() + step * static_cast<float> (i), square.getRight(),
                    square.getY() + step * static_cast<float> (i));
    }

    juce::Path curve;
    const auto points = geometry::displayUnitSquare.width;

    for (int i = 0; i <= points; ++i)
    {
        // t runs from -1 to 1 with one vertex per pixel of the unit square. The shaped sine is
        // divided by tanh(3) so its peaks reach exactly ±1: t = 0.5 gives sin = 1 and y = 1, and t
        // = 0 gives 0. y is subtracted from the origin because screen y grows downward.
        const auto t = -1.0f + 2.0f * static_cast<float> (i) / static_cast<float> (points);
        const auto y = std::tanh (3.0f * std::sin (t * juce::MathConstants<float>::pi)) / std::tanh (3.0f);
        const juce::Point<float> p (t * geometry::displayPixelsPerUnit + geometry::displayOriginX,
                                    geometry::displayOriginY - y * geometry::displayPixelsPerUnit);
        i == 0 ? curve.startNewSubPath (p) : curve.lineTo (p);
    }

    // A wide pale stroke under a thin bright one gives the trace a soft halo.
    g.setColour (juce::Colour (0xffb7f3fb));
    g.strokePath (curve, juce::PathStrokeType (3.0f));
    g.setColour (juce::Colour (0xfff5ffff));
    g.strokePath (curve, juce::PathStrokeType (1.0f));

    const auto drawAt = [&g, &art] (const char* name, const geometry::Area& area)
    { g.drawImageAt (art.at (name), area.x, area.y); };

    // The shade goes over the curve, then the background, whose window pixels are transparent, so
    // the display shows through. The lit switch crops go on last.
    drawAt ("curve_panel.png", geometry::displayWindow);
    g.drawImageAt (art.at ("background.png"), 0, 0);
    drawAt ("power_on.png", geometry::powerSwitch);
    drawAt ("metal_on.png", geometry::metalSwitch);
    drawAt ("link1_on.png", geometry::link1Switch);
    drawAt ("link2_on.png", geometry::link2Switch);

    const std::pair<const char*, geometry::Area> knobs[] = {{"knob_posi.png", geometry::positiveKnob},
                                                            {"knob_nega.png", geometry::negativeKnob},
                                                            {"knob_input.png", geometry::inputKnob},
                                                            {"knob_output.png", geometry::outputKnob}};
    constexpr int lastFrame = geometry::knobFrames - 1;
    // Frames 10, 24, 38 and 52 are shown in turn; each label is frame × 100 / lastFrame, rounded
    // down by integer division.
    int frame = 10;

    for (const auto& [name, at] : knobs)
    {
        // The strip is a single column of frames, so frame n is the knob-sized square starting
        // knob × n pixels down.
        g.drawImage (art.at (name), at.x, at.y, knob, knob, 0, knob * frame, knob, knob);
        g.setColour (juce::Colour (0xfff5f5f5));
        g.drawText (juce::String (frame * 100 / lastFrame) + " %",
                    (geometry::knobReadout.toRectangle() + at.getPosition()).toFloat(),
                    juce::Justification::centredRight, false);
        frame += 14;
    }

    // Frames 0, 16, 32, 48 and 64 of the positive strip are drawn at twice size, 126 pixels apart,
    // below the editor area.
    for (int i = 0; i < 5; ++i)
        g.drawImage (art.at ("knob_posi.png"), 126 * i, height, 2 * knob, 2 * knob, 0, knob * 16 * i, knob,
                     knob);

    return sheet;
}
} // namespace

int main (int argc, char* argv[])
{
    // Exactly one argument, or three with --preview as the middle one; anything else prints usage
    // and exits with code 2.
    if (argc != 2 && !(argc == 4 && juce::String (argv[2]) == "--preview"))
    {
        std::cerr << "usage: skarvel_artwork OUTPUT_FOLDER [--preview PNG_FILE]\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    // createDirectory also succeeds when the folder already exists, so rerunning into the same
    // folder is fine.
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    std::map<juce::String, juce::Image> art;

    // Every image goes into art for the preview whether or not its own file was written; a failed
    // write is counted but does not stop the others.
    for (const auto& [name, pixels] : PanelArt::renderAll())
    {
        art[name] = toImage (pixels);
        const auto file = folder.getChildFile (name);

        if (PngWriter::write (pixels, file))
        {
            std::cout << name << "  " << pixels.width << " x " << pixels.height << "  " << file.getSize()
                      << " bytes\n";
        }
        else
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            ++failures;
        }
    }

    // The preview is rendered only with --preview, after all images are known, because it looks
    // each of them up by file name.
    if (argc == 4)
        PngWriter::write (PngWriter::fromImage (preview (art)),
                          juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    // Frees the JUCE singletons registered with DeletedAtShutdown that rendering and text layout
    // may have created, before main returns.
    juce::DeletedAtShutdown::deleteAll();
    // The exit code is 1 if any image file could not be written, and 0 otherwise.
    return failures == 0 ? 0 : 1;
}
