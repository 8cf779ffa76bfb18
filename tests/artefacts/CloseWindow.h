#pragma once

namespace vq::test {

/**
 * Asks a window on the test's display to close as a window manager does when its close button is pressed (a
 * WM_DELETE_WINDOW message); the program decides what to do, as JUCE's windows then call closeButtonPressed.
 * False when the display cannot be opened or the message not sent. Xlib lives in this unit alone: its macros
 * (None, Status, True...) would clash with JUCE's and GoogleTest's names.
 */
bool askWindowToClose(unsigned long window);

} // namespace vq::test
