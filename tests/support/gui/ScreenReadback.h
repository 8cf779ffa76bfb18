#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vq::test {

/** Runs a program with an argument list and waits for it; true when it ended with status 0. */
inline bool runProgram(const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    return process.start(arguments, 0) && process.waitForProcessToFinish(30000) && process.getExitCode() == 0;
}

/** What the display shows in `area` of the screen (xwd, netpbm), or an invalid image. */
inline juce::Image screenArea(juce::Rectangle<int> area)
{
    const auto file = juce::File::createTempFile(".png");
    const auto command = "xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng > '" + file.getFullPathName() + "'";
    if (!runProgram({"bash", "-c", command}))
        return {};
    const auto image = juce::ImageFileFormat::loadFrom(file);
    file.deleteFile();
    return image.isValid() ? image.getClippedImage(area) : juce::Image();
}

} // namespace vq::test
