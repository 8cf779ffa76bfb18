#include "jp/gui/IMainComponent.h"

#include "jp/gui/look/EmbeddedImages.h"
#include "jp/gui/look/Palette.h"

#include <algorithm>

namespace vq::jp {
namespace {

constexpr int rowHeight = 36;
constexpr int bypassButtonGap = 8;
constexpr int updateOverlayTop = 56;
constexpr int logoHeight = 32;
/** Slow ticks come this many times further apart. */
constexpr int slowTickFactor = 4;

} // namespace

IMainComponent::IMainComponent(IPlugin& owner)
    : plugin(owner), softBypassCover(Palette::backgroundDark.withAlpha(static_cast<juce::uint8>(0xb2)))
{
    addAndMakeVisible(menuBar);

    addAndMakeVisible(softBypassButton);
    const juce::DrawableImage bypassOff(EmbeddedImages::bypassOffImage());
    const juce::DrawableImage bypassOn(EmbeddedImages::bypassOnImage());
    softBypassButton.setImages(&bypassOff, nullptr, &bypassOn, nullptr, &bypassOn);
    softBypassButton.setColour(juce::DrawableButton::backgroundOnColourId, juce::Colours::transparentBlack);
    softBypassButton.setSize(22, 22);
    softBypassButton.setClickingTogglesState(true);
    softBypassButton.setWantsKeyboardFocus(false);
    softBypassButton.onClick = [this] { softBypassClicked(); };

    addChildComponent(softBypassCover);
    addChildComponent(updateOverlay);

    // A change of the undo history may leave a step to be cut.
    plugin.undoManager.addChangeListener(&tickWaker);
    plugin.addListener(static_cast<IPlugin::Listener*>(this));
    startTimer(tickPeriodMs);
}

IMainComponent::~IMainComponent()
{
    plugin.removeListener(static_cast<IPlugin::Listener*>(this));
    plugin.undoManager.removeChangeListener(&tickWaker);
}

void IMainComponent::wakeTicks()
{
    if (getTimerInterval() != tickPeriodMs)
        startTimer(tickPeriodMs);
}

void IMainComponent::setTickPeriod(int milliseconds)
{
    tickPeriodMs = milliseconds;
    startTimer(tickPeriodMs);
}

void IMainComponent::stateChanged()
{
    wakeTicks();
}

void IMainComponent::stateLoaded()
{
    wakeTicks();
}

void IMainComponent::childrenChanged()
{
    // A child added or moved may lie above the bypass button and its cover: the next tick lifts them.
    wakeTicks();
}

void IMainComponent::softBypassClicked()
{
    // A click with a modifier changes nothing; the button shows the stored state again at the next tick.
    wakeTicks();
    if (juce::ModifierKeys::currentModifiers.isAnyModifierKeyDown())
        return;
    plugin.softBypass = softBypassButton.getToggleState();
}

void IMainComponent::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);
}

void IMainComponent::paintOverChildren(juce::Graphics& g)
{
    const auto logo = EmbeddedImages::logoImage();
    const auto width = logo.getHeight() > 0 ? logoHeight * logo.getWidth() / logo.getHeight() : 0;
    g.drawImage(logo, juce::Rectangle<int>(logoPosition.x, logoPosition.y, width, logoHeight).toFloat(),
                juce::RectanglePlacement::fillDestination);
}

void IMainComponent::resized()
{
    menuBar.setBounds(getWidth() - menuBarWidth, logoPosition.y, menuBarWidth, rowHeight);
    softBypassButton.setTopLeftPosition(menuBar.getX() - softBypassButton.getWidth() - bypassButtonGap,
                                        menuBar.getY() + (rowHeight - softBypassButton.getHeight()) / 2);
    softBypassButton.toFront(false);
    softBypassCover.setBounds(getLocalBounds());
    updateOverlay.setBounds(0, updateOverlayTop, getWidth(), std::max(getHeight() - updateOverlayTop, 0));
}

void IMainComponent::timerCallback()
{
    if (juce::Desktop::getInstance().getNumDraggingMouseSources() == 0)
        plugin.undoManager.beginNewTransaction();

    timerUpdate();

    const bool bypassed = plugin.softBypass.get();
    softBypassButton.setToggleState(bypassed, juce::dontSendNotification);
    if (!isBypassOnTop())
    {
        softBypassCover.toFront(false);
        softBypassButton.toFront(false);
    }
    softBypassCover.setVisible(bypassed);

    // An undo step stays open while a mouse button is held: the tick after the release cuts it.
    const bool stepOpen = plugin.undoManager.getNumActionsInCurrentTransaction() > 0;
    if (!stepOpen && !needsTicks())
        stopTimer();
    else if (const auto period = !stepOpen && ticksMayBeSlow() ? slowTickFactor * tickPeriodMs : tickPeriodMs;
             getTimerInterval() != period)
        startTimer(period);
}

bool IMainComponent::isBypassOnTop() const
{
    // Where toFront would put them: the button above every child but the always-on-top ones (pop-ups), the cover
    // right below it. Moving a child repaints the area it covers, the whole content for the cover, so a tick
    // leaves them alone where they already are.
    const auto& children = getChildren();
    const auto button = getIndexOfChildComponent(&softBypassButton);
    if (button < 1 || children[button - 1] != &softBypassCover)
        return false;
    for (int i = button + 1; i < children.size(); ++i)
        if (!children[i]->isAlwaysOnTop())
            return false;
    return true;
}

int IMainComponent::getControlParameterIndex(juce::Component&)
{
    return -1;
}

void IMainComponent::timerUpdate() {}

bool IMainComponent::needsTicks() const
{
    return false;
}

bool IMainComponent::ticksMayBeSlow() const
{
    return false;
}

void IMainComponent::checkForUpdates()
{
    if (!plugin.hasManifestAddress())
    {
        // Nothing to ask: the build was configured without an update address.
        juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::InfoIcon, "No update address",
                                                    "This build of " + juce::String(JucePlugin_Name) +
                                                        " has no update address, so it cannot check for updates.");
        return;
    }
    plugin.runCheck([content = juce::Component::SafePointer<IMainComponent>(this)](bool newer) {
        if (content != nullptr)
            content->showUpdateCheckResult(newer);
    });
}

void IMainComponent::showUpdateCheckResult(bool newer)
{
    if (newer)
    {
        updateOverlay.toFront(false);
        const auto latest = plugin.storedVersion();
        updateOverlay.currentVersion = plugin.currentVersion;
        updateOverlay.latestVersion = latest;
        updateOverlay.releaseNotes = plugin.storedReleaseNotes().replace("<br>", "\n");
        updateOverlay.introductoryLabel.setText("An update is available: version " + latest + " (you have " +
                                                    plugin.currentVersion + ")",
                                                juce::dontSendNotification);
        updateOverlay.notesEditor.setText(updateOverlay.releaseNotes);
        updateOverlay.setVisible(true);
        menuBar.showUpdateNotice(true);
        return;
    }

    menuBar.showUpdateNotice(false);
    // A message box of its own on the desktop (JUCE's alert window on Linux), without a parent or a callback.
    if (plugin.networkFailed)
        juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "Network issue",
                                                    "Could not connect to Vorquell's server.");
    else
        juce::NativeMessageBox::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "No available update",
                                                    "You are running the latest version of " +
                                                        juce::String(JucePlugin_Name) + ".");
}

} // namespace vq::jp
