// Renders the editor's ten images and writes them as PNG files into the folder given as the
// only argument (the repository's resources/ folder).
#include "PanelArt.h"
#include "PngWriter.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: skarvel_artwork OUTPUT_FOLDER\n";
        return 2;
    }

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    int failures = 0;

    for (const auto& [name, pixels] : PanelArt::renderAll())
    {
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

    juce::DeletedAtShutdown::deleteAll();
    return failures == 0 ? 0 : 1;
}
