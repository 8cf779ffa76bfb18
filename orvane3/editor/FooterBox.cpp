/*
 * Footer strip of the editor, holding four controls: a bands-link switch, the parallel-mode button
 * bound to its host parameter, the centre/side topology button and a three-way filter-quality
 * selector. Buttons write data-tree properties, or the host parameter through an attachment for
 * parallel mode. valueTreePropertyChanged copies stored values back without notification, and the
 * constructor calls it once per property to load the current state before any listener is
 * registered. Parallel mode is greyed and disabled while any band is soloed, and topology while
 * the main buses are not both stereo.
 */
#include "orvane3/editor/FooterBox.h"

#include "jp/gui/look/LookAndFeel_Global.h"
#include "jp/gui/look/Palette.h"
#include "orvane3/state/ParamConfigs.h"

#include <algorithm>
#include <map>

namespace vq::jp::orvane3 {

namespace {

bool anyFlag(const BandFlags& flags)
{
    return std::any_of(flags.begin(), flags.end(), [](bool flag) { return flag; });
}

} // namespace

FooterBox::FooterBox(IPlugin& owner, IDataState& state, IChannelLayout& channels, IBandLinks& links)
    : processor(owner), data(state.getDataProperties()), dataTree(state.getDataTree()),
      busLayout(channels.getBusLayoutBroadcaster()), bandLinks(links)
{
    filterTypeToggle.addItem("Low Latency Filters", 1);
    filterTypeToggle.addItem("Ultra Quality Filters", 2);
    filterTypeToggle.addItem("Master Quality Filters", 3);
    // Notified on the message loop: by then the stored quality is selected, and the handler writes it back.
    filterTypeToggle.setSelectedId(1, juce::sendNotificationAsync);
    filterTypeToggle.setJustificationType(juce::Justification::centred);

    addAndMakeVisible(bandsLinkToggle);
    bandsLinkToggle.onClick = [this] { bandsLinkClicked(); };
    // Pulls the stored state into the button before any listener is attached; topology and filter
    // type are loaded the same way below.
    valueTreePropertyChanged(dataTree, data.bandsLinkedOnOff.getName());

    addAndMakeVisible(topologyToggle);
    topologyToggle.onClick = [this] { data.topology.set(topologyToggle.getToggleState()); };
    valueTreePropertyChanged(dataTree, data.topology.getName());

    addAndMakeVisible(parallelToggle);
    // Looks the host parameter up by its index. If it is not a RangedAudioParameter, a null entry
    // is kept and the button stays unbound.
    auto* parallel =
        dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[ParamConfigs::parallelModeIndex]);
    buttonAttachments.push_back(parallel != nullptr
                                    ? std::make_shared<juce::ButtonParameterAttachment>(
                                          *parallel, parallelToggle, processor.parameterState.undoManager)
                                    : nullptr);

    addAndMakeVisible(filterTypeToggle);
    filterTypeToggle.onChange = [this] { data.filterType.set(filterTypeToggle.getSelectedItemIndex()); };
    valueTreePropertyChanged(dataTree, data.filterType.getName());

    // Sets the initial colours: bands link and filter type undimmed, and parallel mode from the
    // current solo flags. Topology is set again by updateTopologyFromBuses below.
    updateToggles(&bandsLinkToggle, false);
    updateToggles(&topologyToggle, false);
    updateParallelFromSolo();
    updateToggles(&filterTypeToggle, false);

    for (auto* text : {bandsLinkToggle.offText, bandsLinkToggle.onText})
        if (text != nullptr)
            text->setJustification(juce::Justification::centredLeft);
    for (auto* button : {&parallelToggle, &topologyToggle})
        for (auto* text : {button->offText, button->onText})
            if (text != nullptr)
                text->setJustification(juce::Justification::centred);
    // Overrides the centred justification set after the items were added.
    filterTypeToggle.setJustificationType(juce::Justification::centredRight);

    const juce::Font font(15.0f, juce::Font::plain);
    comboBoxFontLAF.comboBoxFont = font;
    for (auto* button : {&bandsLinkToggle, &parallelToggle, &topologyToggle})
        if (button->offText != nullptr && button->onText != nullptr)
            for (auto* text : {button->offText, button->onText})
            {
                text->setFontHorizontalScale(1.0f);
                text->setFont(font, true);
            }

    filterTypeToggle.setLookAndFeel(&comboBoxFontLAF);
    setOpaque(true);
    updateTopologyFromBuses();

    // Listeners come last, so none of the set-up above is triggered by tree or bus changes.
    busLayout.addChangeListener(this);
    dataTree.addListener(this);
}

FooterBox::~FooterBox()
{
    // Unregisters in reverse order and drops the attachments while the buttons they refer to still
    // exist.
    dataTree.removeListener(this);
    busLayout.removeChangeListener(this);
    buttonAttachments.clear();
}

void FooterBox::paint(juce::Graphics& g)
{
    g.fillAll(Palette::boxBackground);
}

void FooterBox::resized()
{
    const auto h = getHeight();
    // A quarter of the width less 50 px of gaps. For width 850, q is 200: bands link sits at x 10
    // (200 wide), parallel at 200 (190), topology at 450 (190) and filter type at 640 (200).
    const double q = (getWidth() - 50) * 0.25;
    const auto trunc = [](double v) { return static_cast<int>(v); };
    bandsLinkToggle.setBounds(10, 0, trunc(q), h);
    parallelToggle.setBounds(trunc(q + 20 - 20), 0, trunc(q - 10), h);
    topologyToggle.setBounds(trunc(2 * q + 30 + 20), 0, trunc(q - 10), h);
    filterTypeToggle.setBounds(trunc(3 * q + 40), 0, trunc(q), h);
}

void FooterBox::updateToggles(juce::Component* component, bool dimmed)
{
    const auto accent = findColour(LookAndFeel_Global::accentColourId);
    if (auto* button = dynamic_cast<TextToggleButton*>(component))
    {
        if (button->offText != nullptr)
            button->offText->setColour(dimmed ? Palette::labelGrey : Palette::accentBlue);
        if (button->onText != nullptr)
            button->onText->setColour(dimmed ? Palette::labelGrey : accent);
        button->repaint();
    }
    else if (auto* toggle = dynamic_cast<NWayToggle*>(component))
    {
        toggle->setColour(juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
        // Item colours run from toggleText to the accent. With 3 items, item 0 is toggleText, item
        // 1 is halfway and item 2 is the accent. With one item, i equals n-1, so it takes the
        // accent and the division by zero is never reached.
        const auto n = toggle->getNumItems();
        std::map<int, juce::Colour> colours;
        for (int i = 0; i < n; ++i)
            colours[i] =
                i == n - 1
                    ? accent
                    : Palette::toggleText.interpolatedWith(accent, static_cast<float>(i) / static_cast<float>(n - 1));
        // Repaints only when a colour changed.
        if (colours != toggle->itemColours)
        {
            toggle->itemColours = std::move(colours);
            toggle->repaint();
        }
    }
}

void FooterBox::updateParallelFromSolo()
{
    const bool soloed = anyFlag(data.bandsSoloActive.get());
    updateToggles(&parallelToggle, soloed);
    parallelToggle.setEnabled(!soloed);
}

void FooterBox::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree != dataTree)
        return;
    // Each branch refreshes only the control tied to the changed property. The bands-link button
    // is lit only while linking is on and at least one band is linked.
    if (property == data.filterType.getName())
        filterTypeToggle.setSelectedItemIndex(data.filterType.get(), juce::dontSendNotification);
    else if (property == data.bandsLinkedOnOff.getName() || property == data.bandsLinked.getName())
        bandsLinkToggle.setToggleState(data.bandsLinkedOnOff.get() && anyFlag(data.bandsLinked.get()),
                                       juce::dontSendNotification);
    else if (property == data.topology.getName())
        topologyToggle.setToggleState(data.topology.get(), juce::dontSendNotification);
    else if (property == data.bandsSoloActive.getName())
        updateParallelFromSolo();
}

void FooterBox::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &busLayout)
        updateTopologyFromBuses();
}

void FooterBox::bandsLinkClicked()
{
    const auto linkAll = [this] {
        for (int band = 0; band < static_cast<int>(vq::orvane::v3::BandLayout::count); ++band)
            bandLinks.setBandLinked(band, true);
    };
    if (juce::ModifierKeys::currentModifiers.isAltDown())
    {
        // Alt-click relinks every band and leaves the switch as it was.
        bandsLinkToggle.setToggleState(!bandsLinkToggle.getToggleState(), juce::dontSendNotification);
        // The click's flip has just been undone; when the restored switch is on, every band is
        // linked.
        if (bandsLinkToggle.getToggleState())
            linkAll();
        return;
    }
    // A plain click stores the button's new state.
    data.bandsLinkedOnOff.set(bandsLinkToggle.getToggleState());
    // Switching linking on never leaves the bands with nothing to link.
    if (data.bandsLinkedOnOff.get() && !anyFlag(data.bandsLinked.get()))
        linkAll();
}

void FooterBox::updateTopologyFromBuses()
{
    const bool stereo = isStereo();
    topologyToggle.setEnabled(stereo);
    updateToggles(&topologyToggle, !stereo);
}

bool FooterBox::isStereo() const
{
    // Stereo needs at least one input bus and one output bus, with exactly two channels on each
    // main bus.
    return processor.getBusCount(true) > 0 && processor.getBusCount(false) > 0 &&
           processor.getMainBusNumInputChannels() == 2 && processor.getMainBusNumOutputChannels() == 2;
}

} // namespace vq::jp::orvane3
