/*
 * Builds the update panel: a label, a read-only word-wrapping notes editor and two slate-coloured
 * buttons, stacked in one column over the look and feel's overlay background. The panel listens to
 * its own two buttons. The website button opens accountPageUrl through Launcher only when the
 * build gave an address. Hide only makes the panel invisible, so its texts remain for the next
 * time it is shown.
 */
#include "jp/gui/UpdateOverlay.h"

#include "jp/gui/Launcher.h"

#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Palette.h"

#ifndef VQ_ACCOUNT_PAGE_URL
#define VQ_ACCOUNT_PAGE_URL ""
#endif

namespace vq::jp {

UpdateOverlay::UpdateOverlay() : accountPageUrl(juce::String(VQ_ACCOUNT_PAGE_URL))
{
    setName("UpdateOverlay");
    addAndMakeVisible(introductoryLabel);
    notesEditor.setReadOnly(true);
    notesEditor.setMultiLine(true, true);
    addAndMakeVisible(notesEditor);
    // Both buttons get the same listener and fill; buttonClicked tells them apart by address.
    for (auto* button : {&websiteButton, &hideButton})
    {
        addAndMakeVisible(*button);
        button->addListener(this);
        button->setColour(juce::TextButton::buttonColourId, Palette::slate);
    }
    // JUCE calls lookAndFeelChanged only on later look-and-feel changes, so it is run once here to
    // give the notes their font and the buttons their white outline from the start.
    lookAndFeelChanged();
}

UpdateOverlay::~UpdateOverlay() = default;

void UpdateOverlay::lookAndFeelChanged()
{
    // No typeface of its own is embedded for the notes: the default one stands in.
    notesEditor.applyFontToAllText(juce::Font(16.25f, juce::Font::plain));
    for (auto* button : {&websiteButton, &hideButton})
        button->setColour(LookAndFeel_Global::buttonOutlineColourId, juce::Colours::white);
}

void UpdateOverlay::paint(juce::Graphics& g)
{
    g.fillAll(getLookAndFeel().findColour(LookAndFeel_Global::overlayBackgroundColourId));
}

void UpdateOverlay::resized()
{
    // There is a 25 px margin on each side and 10 px between rows. For example, a 400 wide panel
    // gives every control a width of 350, and the Hide button's bottom lands at
    // 30+20+10+200+10+24+10+24 = 328.
    const auto width = getWidth() - 50;
    introductoryLabel.setBounds(25, 30, width, 20);
    notesEditor.setBounds(25, introductoryLabel.getBottom() + 10, width, 200);
    websiteButton.setBounds(25, notesEditor.getBottom() + 10, width, 24);
    hideButton.setBounds(25, websiteButton.getBottom() + 10, width, 24);
}

void UpdateOverlay::buttonClicked(juce::Button* button)
{
    // Only the two own buttons are registered, so any other sender falls through both tests and
    // changes nothing.
    if (button == &websiteButton)
    {
        if (!accountPageUrl.isEmpty())
            Launcher::openUrl(accountPageUrl);
    }
    else if (button == &hideButton)
        setVisible(false);
}

} // namespace vq::jp
