#pragma once

#include "jp/gui/FitInsideConstrainer.h"
#include "jp/gui/IMainComponent.h"
#include "jp/plugin/IPlugin.h"
#include "jp/gui/look/LookAndFeel_Global.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace vq::jp {

/**
 * The plug-in's editor window. It holds one content (IMainComponent), lays it
 * out at the content's own base size and shows it scaled by a transform to
 * whatever size the window has. The window keeps the content's aspect ratio
 * and can be resized by the host or by an invisible 18 × 18 corner resizer
 * between two thirds of and twice the base width (heights up to twice the
 * base width, so a taller content can grow too). Its width is remembered for
 * every instance under "UIWidth" in the all-users settings.
 *
 * The editors share one LookAndFeel_Global while any is open and make it the
 * default look and feel of the process; the last one to close releases it.
 *
 * The editor shows the tooltips of the controls under the mouse, in a tooltip
 * window of its own inside the editor (drawn with the look and feel, kept
 * within the editor's bounds). That window polls the mouse with a timer, so it
 * exists only while the mouse is over the editor.
 *
 * Threads: message thread only.
 */
class PluginEditor : public juce::AudioProcessorEditor
{
public:
    explicit PluginEditor(IPlugin& plugin);
    /** Stores the width as "UIWidth", then deletes the content. */
    ~PluginEditor() override;

    /**
     * Installs the content (replacing and deleting any earlier one) and sizes
     * the window: the stored "UIWidth" or the content's width, and the height
     * of the content's aspect ratio. Null leaves the editor empty.
     */
    void setContent(std::unique_ptr<IMainComponent> content);

    void paint(juce::Graphics& g) override;
    void resized() override;
    /** A change of the content's size (its base) keeps the window's width and adapts the height. */
    void childBoundsChanged(juce::Component* child) override;
    /** The content's answer, but never below -1. */
    int getControlParameterIndex(juce::Component& component) override;
    /** The mouse entered the editor or one of its children: tooltips may be wanted. */
    void mouseEnter(const juce::MouseEvent& event) override;
    /** The mouse left a child, or the editor: the tooltip window goes when it left the editor. */
    void mouseExit(const juce::MouseEvent& event) override;

private:
    /**
     * This editor's hold on the shared look and feel. Let go in the destructor's
     * body, while the editor is still whole: the last one to let go deletes the
     * look and feel, which tells every window (this editor's own included) that
     * the default changed.
     */
    std::optional<juce::SharedResourcePointer<LookAndFeel_Global>> lookAndFeel;
    FitInsideConstrainer fitInside;
    float baseWidth = 0.0f;
    float baseHeight = 0.0f;
    IPlugin& plugin;
    std::unique_ptr<IMainComponent> content;
    /** While the mouse is over the editor. */
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PluginEditor)
};

} // namespace vq::jp
