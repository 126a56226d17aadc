// Renders the editor's ten images and writes them as PNG files into the folder given as the
// only argument (the repository's resources/ folder).
#include "PanelArt.h"
#include "PngWriter.h"

#include <iostream>
#include <map>

namespace
{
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
    juce::Image sheet (juce::Image::ARGB, 630, 440 + 196, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff555555));
    g.setColour (juce::Colour (0xff6485bb));
    g.fillRect (0, 0, 630, 440);
    g.setColour (juce::Colour (0xff555555));

    for (int i = 0; i <= 10; ++i)
    {
        g.drawLine (89.0f + 17.4f * static_cast<float> (i), 127.0f, 89.0f + 17.4f * static_cast<float> (i),
                    301.0f);
        g.drawLine (89.0f, 127.0f + 17.4f * static_cast<float> (i), 263.0f,
                    127.0f + 17.4f * static_cast<float> (i));
    }

    juce::Path curve;

    for (int i = 0; i <= 174; ++i)
    {
        const auto t = -1.0f + 2.0f * static_cast<float> (i) / 174.0f;
        const auto y = std::tanh (3.0f * std::sin (t * juce::MathConstants<float>::pi)) / std::tanh (3.0f);
        const juce::Point<float> p (t * 87.0f + 176.0f, 214.0f - y * 87.0f);
        i == 0 ? curve.startNewSubPath (p) : curve.lineTo (p);
    }

    g.setColour (juce::Colour (0xffb7f3fb));
    g.strokePath (curve, juce::PathStrokeType (3.0f));
    g.setColour (juce::Colour (0xfff5ffff));
    g.strokePath (curve, juce::PathStrokeType (1.0f));

    g.drawImageAt (art.at ("curve_panel.png"), 69, 107);
    g.drawImageAt (art.at ("background.png"), 0, 0);
    g.drawImageAt (art.at ("power_on.png"), 38, 367);
    g.drawImageAt (art.at ("metal_on.png"), 324, 351);
    g.drawImageAt (art.at ("link1_on.png"), 461, 92);
    g.drawImageAt (art.at ("link2_on.png"), 461, 233);

    const std::pair<const char*, juce::Point<int>> knobs[] = {{"knob_posi.png", {342, 56}},
                                                              {"knob_nega.png", {507, 56}},
                                                              {"knob_input.png", {342, 198}},
                                                              {"knob_output.png", {507, 198}}};
    int frame = 10;

    for (const auto& [name, at] : knobs)
    {
        g.drawImage (art.at (name), at.x, at.y, 98, 98, 0, 98 * frame, 98, 98);
        g.setColour (juce::Colour (0xfff5f5f5));
        g.drawText (juce::String (frame * 100 / 64) + " %",
                    juce::Rectangle<float> (18.0f, 44.0f, 50.0f, 8.0f) + at.toFloat(),
                    juce::Justification::centredRight, false);
        frame += 14;
    }

    for (int i = 0; i < 5; ++i)
        g.drawImage (art.at ("knob_posi.png"), 126 * i, 440, 196, 196, 0, 98 * 16 * i, 98, 98);

    return sheet;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2 && !(argc == 4 && juce::String (argv[2]) == "--preview"))
    {
        std::cerr << "usage: skarvel_artwork OUTPUT_FOLDER [--preview PNG_FILE]\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;
    std::map<juce::String, juce::Image> art;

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

    if (argc == 4)
        PngWriter::write (PngWriter::fromImage (preview (art)),
                          juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));

    juce::DeletedAtShutdown::deleteAll();
    return failures == 0 ? 0 : 1;
}
