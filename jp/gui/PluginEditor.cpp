#include "jp/gui/PluginEditor.h"

#include <algorithm>
#include <cmath>

namespace vq::jp {
namespace {

const char* const widthKey = "UIWidth";

} // namespace

PluginEditor::PluginEditor(IPlugin& owner) : juce::AudioProcessorEditor(owner), plugin(owner)
{
    auto& shared = lookAndFeel.emplace().get();
    juce::LookAndFeel::setDefaultLookAndFeel(&shared);
    setLookAndFeel(&shared);
    baseWidth = 640.0f;
    baseHeight = 480.0f;
    // Every child's mouse entering and leaving reaches the editor too.
    addMouseListener(this, true);
}

PluginEditor::~PluginEditor()
{
    plugin.setValue(widthKey, getWidth(), IPlugin::settingsSection, false);
    content.reset();
    setLookAndFeel(nullptr);
    lookAndFeel.reset();
}

void PluginEditor::setContent(std::unique_ptr<IMainComponent> newContent)
{
    content = std::move(newContent);
    if (content != nullptr)
    {
        addAndMakeVisible(*content);
        baseWidth = static_cast<float>(content->getWidth());
        baseHeight = static_cast<float>(content->getHeight());

        // The maximum height is twice the base width: a taller layout installed later can grow as far.
        fitInside.setSizeLimits(static_cast<int>(2.0f * baseWidth / 3.0f), static_cast<int>(2.0f * baseHeight / 3.0f),
                                static_cast<int>(2.0f * baseWidth), static_cast<int>(2.0f * baseWidth));
        setConstrainer(&fitInside);
        setResizable(true, true);
        const auto ratio = baseWidth / baseHeight;
        getConstrainer()->setFixedAspectRatio(static_cast<double>(ratio));

        auto width = baseWidth;
        if (plugin.containsKey(widthKey, IPlugin::settingsSection))
        {
            // Anything but a positive number (an edited or damaged file) keeps the base width.
            const auto stored =
                plugin.getPropertiesFile(IPlugin::settingsSection, false).getValue(widthKey).getFloatValue();
            if (std::isfinite(stored) && stored >= 1.0f)
                width = stored;
        }
        // The height by the constrainer's own rule: the host's window, asking the constrainer, keeps this size.
        const auto windowWidth = static_cast<int>(width);
        setSize(windowWidth, fitInside.heightFor(windowWidth));
    }
    resized();
}

void PluginEditor::paint(juce::Graphics&) {}

void PluginEditor::resized()
{
    if (content == nullptr)
        return;
    auto scaleX = 1.0f;
    auto scaleY = 1.0f;
    if (getWidth() > 0)
    {
        scaleX = static_cast<float>(getWidth()) / baseWidth;
        scaleY = static_cast<float>(getHeight()) / baseHeight;
    }
    content->setTransform(juce::AffineTransform::scale(scaleX, scaleY));
    content->setBounds(0, 0, content->getWidth(), content->getHeight());
}

void PluginEditor::childBoundsChanged(juce::Component* child)
{
    // Only the content sets the base size (not the tooltip window or the resizer).
    if (child != content.get() || content == nullptr || content->getWidth() == 0 || content->getHeight() == 0)
        return;
    baseWidth = static_cast<float>(content->getWidth());
    baseHeight = static_cast<float>(content->getHeight());
    setResizable(true, true);
    const auto ratio = std::max(baseWidth / baseHeight, 0.0f);
    getConstrainer()->setFixedAspectRatio(static_cast<double>(ratio));
    setSize(getWidth(), fitInside.heightFor(getWidth()));
    resized();
}

void PluginEditor::mouseEnter(const juce::MouseEvent&)
{
    if (tooltipWindow == nullptr)
        tooltipWindow = std::make_unique<juce::TooltipWindow>(this);
}

void PluginEditor::mouseExit(const juce::MouseEvent&)
{
    // Moving from one child to another, the mouse is already over the next one here.
    if (!isMouseOver(true))
        tooltipWindow.reset();
}

int PluginEditor::getControlParameterIndex(juce::Component& component)
{
    return std::max(-1, content != nullptr ? content->getControlParameterIndex(component) : -1);
}

} // namespace vq::jp
