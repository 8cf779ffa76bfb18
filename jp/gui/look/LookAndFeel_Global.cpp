/*
 * The process-wide look and feel. Its constructor fixes the colour scheme and makes the embedded
 * bold face the default sans-serif. It overrides JUCE's drawing hooks for text and toggle buttons,
 * tick boxes, drawable buttons, popup menus, labels, linear sliders, tabs, the corner resizer and
 * call-out boxes. Slider painting runs background first, then thumb, and both depend on
 * getSliderLayout (which floats the value box beside the thumb) and on getSliderThumbRadius.
 * Several hooks switch behaviour by context: a parent carrying menuBarProperty, a button name
 * starting "button a b" or "switch", or a sibling label named "notification".
 */
#include "jp/gui/look/LookAndFeel_Global.h"

#include "jp/gui/look/Palette.h"
#include "jp/gui/look/SliderThumb.h"
#include "jp/gui/look/TextLayoutCache.h"
#include "jp/gui/look/ValueBoxSource.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vq::jp {
namespace {

using Style = juce::Slider::SliderStyle;

// Chooses between a horizontal and a vertical track line in drawLinearSliderBackground.
bool isHorizontalStyle(Style style)
{
    return style == Style::LinearHorizontal || style == Style::LinearBar || style == Style::TwoValueHorizontal ||
           style == Style::ThreeValueHorizontal;
}

// Vertical styles give up the top of their slider bounds to the value box in getSliderLayout.
bool isVerticalStyle(Style style)
{
    return style == Style::LinearVertical || style == Style::LinearBarVertical || style == Style::TwoValueVertical ||
           style == Style::ThreeValueVertical;
}

// A parent opts in by storing a true value under menuBarProperty. A missing property reads as a
// void var, which converts to false, so ordinary parents are unaffected.
bool hasMenuBarParent(const juce::Component& component)
{
    const auto* parent = component.getParentComponent();
    return parent != nullptr && static_cast<bool>(parent->getProperties()[LookAndFeel_Global::menuBarProperty]);
}

/** WCAG's relative luminance of an opaque colour. */
float relativeLuminance(juce::Colour colour)
{
    // Linearises one 8-bit channel. For example, 255 gives 1.0 and 0 gives 0, so white has
    // luminance 1 and black 0. Values at or below 0.03928 (about 10/255) use the linear segment.
    const auto linear = [](juce::uint8 component) {
        const auto c = static_cast<float>(component) / 255.0f;
        return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * linear(colour.getRed()) + 0.7152f * linear(colour.getGreen()) + 0.0722f * linear(colour.getBlue());
}

/**
 * The text colour a label is drawn with: its own, unless it hardly differs from an opaque box (contrast ratio
 * below 2:1, where 1:1 is invisible), then the box's contrasting colour. Dim text meant to look disabled
 * (Palette::labelGrey on the darkest box is about 2.8:1) keeps its colour.
 */
juce::Colour readableTextColour(juce::Colour text, juce::Colour box)
{
    // Under half opacity the box hardly hides what lies behind it, and that colour is unknown
    // here, so no contrast is judged.
    if (box.getAlpha() < 128)
        return text;
    const auto opaqueBox = box.withAlpha(1.0f);
    // The text colour is composited over the box first, so a translucent text colour is judged as
    // it will actually appear.
    const auto shown = opaqueBox.overlaidWith(text);
    const auto lighter = std::max(relativeLuminance(shown), relativeLuminance(opaqueBox));
    const auto darker = std::min(relativeLuminance(shown), relativeLuminance(opaqueBox));
    // The ratio runs from 1 (same luminance) to 21 (white on black: 1.05 / 0.05). Light grey text
    // on a light grey box gives 1, below 2, so the box's contrasting(1.0) colour is used instead.
    // That is black or white at full strength, as JUCE picks for the box.
    return (lighter + 0.05f) / (darker + 0.05f) < 2.0f ? opaqueBox.contrasting(1.0f) : text;
}

/**
 * Whether the button sits in JUCE's Standalone notice bar: a bar JUCE paints light, whatever the look and feel
 * says, holding a label named "notification" and the button beside it.
 */
bool isInStandaloneNoticeBar(const juce::Button& button)
{
    // Only direct siblings are searched. The sibling must both carry that name and be a
    // juce::Label. A button without a parent gives false.
    if (const auto* parent = button.getParentComponent())
        for (const auto* sibling : parent->getChildren())
            if (sibling->getName() == "notification" && dynamic_cast<const juce::Label*>(sibling) != nullptr)
                return true;
    return false;
}

/** Fills a rounded rectangle whose bottom corners are square. */
void fillTopRoundedRectangle(juce::Graphics& g, juce::Rectangle<int> area)
{
    // The rounded fill rounds all four corners. The plain rectangle from 3 px down then squares
    // off the bottom two. The max keeps its height at 0 for areas under 3 px high.
    g.fillRoundedRectangle(area.toFloat(), 3.0f);
    g.fillRect(area.getX(), area.getY() + 3, area.getWidth(), std::max(area.getHeight() - 3, 0));
}

} // namespace

// The key that hasMenuBarParent reads on a button's parent.
const juce::Identifier LookAndFeel_Global::menuBarProperty{"vq_menuBar"};

LookAndFeel_Global::LookAndFeel_Global()
{
    // Fonts that name no typeface now resolve to the embedded bold face, held by the typefaces
    // member for as long as this object lives.
    setDefaultSansSerifTypeface(typefaces->sansSerifBold);

    setColour(accentColourId, Palette::vuMeterLow);
    setColour(meterHighColourId, juce::Colours::orangered);
    // Transparent by default, so drawButtonBackground and drawDrawableButton draw a visible
    // outline only where a component sets its own colour for this ID.
    setColour(buttonOutlineColourId, juce::Colours::transparentWhite);
    setColour(overlayBackgroundColourId, Palette::background);
    setColour(juce::Label::textColourId, juce::Colours::lightgrey);
    setColour(juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour(juce::Label::outlineWhenEditingColourId, juce::Colours::transparentWhite);
    setColour(juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    setColour(juce::Label::textWhenEditingColourId, juce::Colours::lightgrey);
    setColour(juce::ToggleButton::textColourId, juce::Colours::lightgrey);
    setColour(juce::TabbedComponent::backgroundColourId, juce::Colour(0x00000000));
    setColour(juce::TabbedComponent::outlineColourId, juce::Colours::white);
    setColour(juce::TabbedButtonBar::tabTextColourId, juce::Colour(0xff9ea3a7));
    setColour(juce::TabbedButtonBar::frontTextColourId, juce::Colour(0xff011625));
    setColour(juce::TabbedButtonBar::tabOutlineColourId, juce::Colour(0xff2b4759));
    setColour(juce::TabbedButtonBar::frontOutlineColourId, juce::Colours::white);
    setColour(juce::PopupMenu::backgroundColourId, Palette::popupBackground);
    setColour(juce::PopupMenu::textColourId, juce::Colours::white);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, Palette::popupHighlight);
    // One step off Palette::backgroundDark, on purpose: the highlighted text has its own colour.
    setColour(juce::PopupMenu::highlightedTextColourId, juce::Colour(0xff021928));
    // 0x33 of 255 is 20 % opacity, so the track shows as a faint blue line.
    setColour(juce::Slider::trackColourId, Palette::accentBlue.withAlpha(static_cast<juce::uint8>(0x33)));
    setColour(juce::Slider::thumbColourId, juce::Colours::white);
    setColour(juce::Slider::textBoxBackgroundColourId, Palette::backgroundDark);
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colours::transparentWhite);
    setColour(juce::Slider::textBoxTextColourId, juce::Colours::lightgrey);
    setColour(juce::Slider::textBoxHighlightColourId, juce::Colours::slategrey);
    setColour(juce::CaretComponent::caretColourId, juce::Colours::slategrey);
    // With transparent fills, a text button shows no box unless it sets its own buttonColourId.
    setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    setColour(juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    // 0x99 of 255 is 60 % opacity for the text of buttons that are off.
    setColour(juce::TextButton::textColourOffId, juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x99)));
    // A copy of the accent at this moment: later changes of the accent leave it.
    setColour(juce::TextButton::textColourOnId, findColour(accentColourId));
    setColour(juce::TextEditor::backgroundColourId, Palette::backgroundDark);
    setColour(juce::TextEditor::textColourId, juce::Colours::white);
    setColour(juce::HyperlinkButton::textColourId, juce::Colours::white);
}

LookAndFeel_Global::~LookAndFeel_Global()
{
    // Fonts resolve their typeface through the default look and feel, and JUCE caches the answer (and the
    // glyphs): once this object is gone, neither may the caches hand out or hold its typeface.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    // This runs after the default is reset, so a lookup made afterwards cannot put this object's
    // typeface back into the caches.
    juce::Typeface::clearTypefaceCache();
    TextLayoutCache::evictAll();
}

juce::Font LookAndFeel_Global::getBaseFont()
{
    // The extra kerning is a proportion of the height, so each glyph gets about 1.2 px more
    // spacing at this 12 px size.
    return juce::Font(12.0f, juce::Font::bold).withExtraKerningFactor(0.1f);
}

float LookAndFeel_Global::getThumbRadiusFactor()
{
    // getSliderThumbRadius uses this factor as the radius of a thumb at full scale.
    return SliderThumb::radiusFactor();
}

juce::ColourGradient LookAndFeel_Global::thumbGradient(juce::Rectangle<float> area) const
{
    // A linear blend from a 50/50 mix of the thumb colour and brightened yellow at the top right
    // to the plain thumb colour at the bottom left. Thumbs, switch knobs and ticked boxes all
    // share it.
    const auto thumb = findColour(juce::Slider::thumbColourId);
    return juce::ColourGradient(thumb.interpolatedWith(juce::Colours::yellow.brighter(0.4f), 0.5f), area.getTopRight(),
                                thumb, area.getBottomLeft(), false);
}

//==============================================================================
juce::Path LookAndFeel_Global::getTickShape(float height)
{
    // The tick runs through three points in a height × height square. Callers rescale the path to
    // fit, so drawPopupMenuItem can pass 1.
    juce::Path tick;
    tick.startNewSubPath(0.25f * height, 0.5f * height);
    tick.lineTo(0.5f * height, 0.75f * height);
    tick.lineTo(0.75f * height, 0.25f * height);
    return tick;
}

void LookAndFeel_Global::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour, bool, bool)
{
    // Buttons under a menu-bar parent get neither fill nor outline; only their content is drawn.
    if (hasMenuBarParent(button))
        return;

    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());
    // On the light notice bar a see-through button would show its light text on light: it gets the label's box.
    const bool onNoticeBar = backgroundColour.isTransparent() && isInStandaloneNoticeBar(button);
    // The fill gets the button's own background colour, or the label box colour when it sits on
    // the notice bar.
    g.setColour(onNoticeBar ? button.findColour(juce::Label::backgroundColourId) : backgroundColour);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, 4.0f);
    g.setColour(button.findColour(buttonOutlineColourId));
    // The 1.5 px stroke is inset by half its width so it stays inside the bounds. The max avoids
    // negative sizes on buttons under 1.5 px.
    g.drawRoundedRectangle(0.75f, 0.75f, std::max(w - 1.5f, 0.0f), std::max(h - 1.5f, 0.0f), 4.0f, 1.5f);
}

juce::Font LookAndFeel_Global::getTextButtonFont(juce::TextButton& button, int)
{
    // This is JUCE's default font, made bold. Only menu-bar buttons get a fixed 13 px height,
    // whatever the button's own height.
    const auto font = juce::Font().boldened();
    return hasMenuBarParent(button) ? font.withHeight(13.0f) : font;
}

void LookAndFeel_Global::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto name = button.getName();
    // Only names starting with "button a b" (case-insensitive) and not containing "Copy" get the A
    // | B drawing. Every other text button is drawn by LookAndFeel_V2.
    if (!name.startsWithIgnoreCase("button a b") || name.containsIgnoreCase("Copy"))
    {
        juce::LookAndFeel_V2::drawButtonText(g, button, highlighted, down);
        return;
    }

    const auto font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);
    const auto colour = button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                                  : juce::TextButton::textColourOffId);

    const auto height = button.getHeight();
    // The vertical indent is 30 % of the height but at most 4. For example, height 24 gives 7.2,
    // which becomes 4.
    const auto yIndent = std::min(4, juce::roundToInt(static_cast<float>(height) * 0.3f));
    const auto fontHeight = juce::roundToInt(font.getHeight() * 0.6f);
    // The left margin is 1.8 times 60 % of the font height. For example, a 14 px font gives 8,
    // then 14.4, which rounds to 14.
    const auto left = juce::roundToInt(static_cast<float>(fontHeight) * 1.8f);
    // Returning when under 3 px remain guarantees each third is at least 1 px wide.
    if (button.getWidth() - left < 3)
        return;
    // For example, a 74 wide button with a 14 px margin gives three 20 px cells for "A", "|" and
    // "B".
    const auto third = (button.getWidth() - left) / 3;

    // The indicator letter is what the menu bar appends after ";" to the name ("button a b;A").
    const auto indicator = name.containsChar(';') ? name.fromLastOccurrenceOf(";", false, false) : juce::String();
    const auto enabled = button.isEnabled();
    // A letter is drawn at full alpha only when the button is enabled and the indicator holds it.
    // The bar always stays at half alpha. For example, "button a b;A" lights A and dims B. A name
    // without ";" dims both letters, and the match is case-sensitive.
    const std::array<std::pair<const char*, float>, 3> letters{{
        {"A", enabled && indicator.contains("A") ? 1.0f : 0.5f},
        {"|", 0.5f},
        {"B", enabled && indicator.contains("B") ? 1.0f : 0.5f},
    }};
    for (size_t i = 0; i < letters.size(); ++i)
    {
        g.setColour(colour.withMultipliedAlpha(letters[i].second));
        g.drawFittedText(letters[i].first, left + static_cast<int>(i) * third, yIndent, third, height - 2 * yIndent,
                         juce::Justification::centred, 2, 0.0f);
    }
}

void LookAndFeel_Global::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());

    // Names starting with "switch" (case-sensitive) draw a slide switch instead of a tick box. The
    // square knob has the shorter side. For example, on a 40×20 switch the knob is 20×20 at x 0
    // when off and at x 20 when on.
    if (button.getName().startsWith("switch"))
    {
        const auto side = std::min(w, h);
        const auto knob = juce::Rectangle<float>(button.getToggleState() ? w - side : 0.0f, 0.0f, side, side);
        g.setColour(juce::Colour(0xff2d4757));
        g.fillRoundedRectangle(0.0f, 0.0f, w, h, 2.0f);
        g.setGradientFill(thumbGradient(knob));
        g.fillRoundedRectangle(knob, 2.0f);
        return;
    }

    // This is the font drawFittedText uses for the label below; drawTickBox does not change it.
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    // Passing true counts focus held by a child too.
    if (button.hasKeyboardFocus(true))
    {
        g.setColour(button.findColour(juce::TextEditor::focusedOutlineColourId));
        g.drawRect(0.0f, 0.0f, w, h, 1.0f);
    }
    // The 15 px box sits 4 px from the left and is centred vertically. For example, height 25 puts
    // it at y 5. The text starts at x 25, 6 px past the box.
    drawTickBox(g, button, 4.0f, (h - 15.0f) * 0.5f, 15.0f, 15.0f, button.getToggleState(), button.isEnabled(),
                highlighted, down);

    // A disabled toggle draws its text at half alpha.
    g.setColour(
        button.findColour(juce::ToggleButton::textColourId).withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText(button.getButtonText(), 25, 0, button.getWidth() - 27, button.getHeight(),
                     juce::Justification::centredLeft, 10);
}

// Only the ticked flag changes the drawing. An unticked box is a white outline. A ticked box is
// filled with the thumb gradient and gets a white tick.
void LookAndFeel_Global::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                     bool ticked, bool, bool, bool)
{
    const juce::Rectangle<float> box(x, y, w, h);
    if (!ticked)
    {
        g.setColour(juce::Colours::white);
        g.drawRoundedRectangle(box, 3.0f, 1.5f);
        return;
    }

    g.setGradientFill(thumbGradient(box));
    g.fillRoundedRectangle(box, 3.0f);

    // The tick is fitted into the box shrunk by h/3.3 on each side. For example, a 15 px box
    // leaves an area of about 5.9 px for the tick.
    const auto tick = getTickShape(h);
    g.setColour(juce::Colours::white);
    g.strokePath(tick, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                 tick.getTransformToScaleToFit(box.reduced(h / 3.3f), true));
}

void LookAndFeel_Global::drawDrawableButton(juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    const auto on = button.getToggleState();
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    // Integer division sets the corner radius. For example, height 66 gives 22.
    const auto corner = static_cast<float>(height / 3);

    g.setColour(
        button.findColour(on ? juce::DrawableButton::backgroundOnColourId : juce::DrawableButton::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), corner);

    if (button.getStyle() == juce::DrawableButton::ImageAboveTextLabel)
    {
        // The label is a quarter of the height, at most 16 px. For example, height 40 gives 10 px
        // text placed 1 px above the bottom edge, with 2 px side margins.
        const auto textHeight = std::min(16, juce::roundToInt(static_cast<float>(height) * 0.25f));
        if (textHeight > 0)
        {
            g.setFont(juce::Font(static_cast<float>(textHeight)));
            g.setColour(
                button.findColour(on ? juce::DrawableButton::textColourOnId : juce::DrawableButton::textColourId)
                    .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.4f));
            g.drawFittedText(button.getButtonText(), 2, height - textHeight - 1, width - 4, textHeight,
                             juce::Justification::centred, 1);
        }
    }

    // The outline is drawn last so it lies over both the fill and the label.
    g.setColour(button.findColour(buttonOutlineColourId));
    g.drawRoundedRectangle(0.75f, 0.75f, std::max(static_cast<float>(width) - 1.5f, 0.0f),
                           std::max(static_cast<float>(height) - 1.5f, 0.0f), corner, 1.5f);
}

void LookAndFeel_Global::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    // The whole area is filled with the highlight colour, then the menu colour is drawn inset by
    // 1.5 px. This leaves a 1.5 px frame in the highlight colour.
    g.fillAll(findColour(juce::PopupMenu::highlightedBackgroundColourId));
    g.setColour(findColour(juce::PopupMenu::backgroundColourId));
    g.fillRoundedRectangle(1.5f, 1.5f, static_cast<float>(width) - 3.0f, static_cast<float>(height) - 3.0f, 1.0f);
}

void LookAndFeel_Global::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // A separator is a 1.5 px line across the vertical middle of its row. Its row is 1 px
        // high, as getIdealPopupMenuItemSize sets.
        const auto y = static_cast<float>(area.getY() + area.getHeight() / 2);
        g.setColour(Palette::popupHighlight);
        g.drawLine(static_cast<float>(area.getX()), y, static_cast<float>(area.getRight()), y, 1.5f);
        return;
    }

    // A colour given for the item takes precedence over the menu's text colour.
    const auto textCol = textColour != nullptr ? *textColour : findColour(juce::PopupMenu::textColourId);
    // Only an active item is highlighted. The fill reaches 1 px above and below the row and is
    // inset 1 px at the sides. Inactive items draw at half alpha.
    if (isHighlighted && isActive)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(area.getX() + 1, area.getY() - 1, std::max(area.getWidth() - 2, 0),
                   std::max(area.getHeight() + 2, 0));
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
        g.setColour(textCol.withMultipliedAlpha(isActive ? 1.0f : 0.5f));

    auto r = area.reduced(1);
    // After a 1 px inset, each side loses up to 5 px, one twentieth of the width. For example, 60
    // wide loses 3.
    r.reduce(std::min(5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // The font must fit 1.3 times into the row. For example, a 24 px item leaves 22 px, a cap of
    // about 16.9, so the 13 px menu font stays as is.
    const auto maxFontHeight = static_cast<float>(r.getHeight()) / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    g.setFont(font);

    // The icon or tick column, as wide as the font cap, is always removed, so texts line up
    // whether or not an item has one.
    const auto iconArea = r.removeFromLeft(std::min(r.getWidth(), juce::roundToInt(maxFontHeight))).toFloat();
    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
        r.removeFromLeft(juce::roundToInt(maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        // The tick is stroked in the colour set above, so it follows the highlighted or dimmed
        // text colour.
        const auto tick = getTickShape(1.0f);
        g.strokePath(tick, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                     tick.getTransformToScaleToFit(iconArea.reduced(iconArea.getWidth() * 0.25f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        // The submenu chevron is 0.6 of the menu font's ascent high. It takes its own strip from
        // the right, so the text cannot run under it.
        const auto arrowH = 0.6f * getPopupMenuFont().getAscent();
        const auto x = static_cast<float>(r.removeFromRight(std::min(static_cast<int>(arrowH), r.getWidth())).getX());
        const auto halfH = static_cast<float>(r.getY() + r.getHeight() / 2);
        juce::Path arrow;
        arrow.startNewSubPath(x, halfH - arrowH * 0.5f);
        arrow.lineTo(x + arrowH * 0.6f, halfH);
        arrow.lineTo(x, halfH + arrowH * 0.5f);
        g.strokePath(arrow, juce::PathStrokeType(2.0f));
    }

    r.removeFromRight(std::min(3, r.getWidth()));
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    // The shortcut shares the text's rectangle but is right-aligned, at 75 % height and 95 %
    // width.
    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight(font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font LookAndFeel_Global::getPopupMenuFont()
{
    return juce::Font(13.0f, juce::Font::bold);
}

void LookAndFeel_Global::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    // The base call works out the width from the text. The height is then fixed: 1 px for
    // separators and 24 px for items, whatever the standard height.
    idealHeight = isSeparator ? 1 : 24;
}

void LookAndFeel_Global::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The combo box text is inset 14 px on the left and 20 px on the right, and 1 px from the top
    // and bottom.
    label.setBounds(14, 1, box.getWidth() - 34, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

void LookAndFeel_Global::drawLabel(juce::Graphics& g, juce::Label& label)
{
    const auto bounds = label.getLocalBounds();
    const auto box = label.findColour(juce::Label::backgroundColourId);
    g.setColour(box);
    // The box is painted even while editing. A transparent background colour draws nothing
    // visible.
    g.fillRoundedRectangle(bounds.toFloat(), 6.0f);

    // While the label is being edited only the box is drawn; the label's text is not painted.
    if (label.isBeingEdited())
        return;

    const auto font = label.getFont();
    const auto border = label.getBorderSize();
    g.setColour(readableTextColour(label.findColour(juce::Label::textColourId), box));
    g.setFont(font);
    // The line count is the height inside the border divided by the font height, truncated. For
    // example, 20 px with a 14 px font gives 1.
    const auto maxLines = static_cast<int>(
        static_cast<float>(bounds.getHeight() - border.getTop() - border.getBottom()) / font.getHeight());
    g.drawFittedText(label.getText(), bounds, label.getJustificationType(), maxLines,
                     label.getMinimumHorizontalScale());
}

juce::Font LookAndFeel_Global::getLabelFont(juce::Label& label)
{
    // The label font height is the label's height, at most 14. jlimit keeps it at least 0.1, so a
    // zero-high label still yields a valid font.
    return juce::Font(juce::jlimit(0.1f, 10000.0f, std::min(static_cast<float>(label.getHeight()), 14.0f)));
}

//==============================================================================
void LookAndFeel_Global::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                          juce::Slider& slider)
{
    // Bar styles are drawn entirely by LookAndFeel_V4. Every other style is drawn here as track,
    // then thumb, so the thumb lies on top.
    if (style == Style::LinearBar || style == Style::LinearBarVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                               slider);
        return;
    }
    drawLinearSliderBackground(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void LookAndFeel_Global::drawLinearSliderBackground(juce::Graphics& g, int x, int y, int width, int height, float,
                                                    float, float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The 3 px track runs through the centre across the width for horizontal styles, or through
    // the centre down the height for vertical ones.
    g.setColour(findColour(juce::Slider::trackColourId));
    if (isHorizontalStyle(style))
    {
        const auto lineY = static_cast<float>(y + height / 2);
        g.drawLine(static_cast<float>(x), lineY, static_cast<float>(x + width + 10), lineY, 3.0f);
    }
    else
    {
        const auto lineX = static_cast<float>(x + width / 2);
        g.drawLine(lineX, static_cast<float>(y), lineX, static_cast<float>(y + height), 3.0f);
    }

    // Only LinearVertical gets the zero mark.
    if (style != Style::LinearVertical)
        return;

    // A mark at the height of the value 0, when the range reaches it. It is placed in the default look and
    // feel's slider bounds, and, unlike the track, without the x offset.
    g.setColour(juce::Colours::lightgrey);
    const auto minimum = slider.getMinimum();
    // Together these require minimum ≤ 0 < maximum.
    if (minimum <= 0.0 && std::max(slider.getMaximum(), minimum) > 0.0)
    {
        // The proportion is measured from the bottom, so it is flipped to count from the top. For
        // example, a linear range of -12 to 12 gives 0.5, the middle.
        const auto q = 1.0f - static_cast<float>(slider.valueToProportionOfLength(0.0));
        if (q >= 0.0f && q <= 1.0f)
        {
            const auto bounds = juce::LookAndFeel::getDefaultLookAndFeel().getSliderLayout(slider).sliderBounds;
            const auto zeroY = static_cast<float>(bounds.getY()) + q * static_cast<float>(bounds.getHeight());
            // The mark is 10 px wide, centred on half the width.
            g.drawLine(static_cast<float>(width / 2 - 5), zeroY, static_cast<float>(width / 2 + 5), zeroY, 2.0f);
        }
    }
}

void LookAndFeel_Global::drawLinearSliderThumb(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                               juce::Slider& slider)
{
    // The thumb diameter is twice the radius. The thumb is centred vertically in the area JUCE
    // passes.
    const auto d = static_cast<float>(2 * getSliderThumbRadius(slider));
    const auto thumbY = static_cast<float>(y) + (static_cast<float>(height) - d) / 2.0f;

    if (style == Style::LinearHorizontal)
    {
        drawThumb(g, slider, {sliderPos - d / 2.0f, thumbY, d, d});
        const auto box = LookAndFeel_Global::getSliderLayout(slider).textBoxBounds.toFloat();
        // The bubble's tip goes to the box corner facing the thumb: the bottom left when the box
        // lies right of the thumb, otherwise the bottom right, 3 px outside the box.
        const auto tip = box.getX() > sliderPos ? juce::Point<float>(box.getX() - 3.0f, box.getBottom() + 3.0f)
                                                : juce::Point<float>(box.getRight() + 3.0f, box.getBottom() + 3.0f);
        drawValueBubble(g, box.withY(box.getY() + 2.0f), tip);
    }
    else if (style == Style::LinearVertical)
    {
        const auto box = LookAndFeel_Global::getSliderLayout(slider).textBoxBounds.toFloat();
        // The vertical thumb is centred across the width. Its top is kept at least box height +
        // d/2 down, so it cannot rise into the value box.
        drawThumb(g, slider,
                  {static_cast<float>(x) + (static_cast<float>(width) - d) / 2.0f,
                   std::max(sliderPos - d / 2.0f, box.getHeight() + d / 2.0f), d, d});
        drawValueBubble(g, box.withY(box.getY() + 2.0f), {static_cast<float>(x + width / 2), box.getBottom() + 3.0f});
    }
    else if (style == Style::TwoValueHorizontal)
    {
        // A 4 px accent bar spans the two values at the slider's middle height. The two thumbs are
        // drawn over its ends.
        g.setColour(slider.findColour(accentColourId));
        g.fillRect(minSliderPos, static_cast<float>(slider.getHeight() / 2 - 2), maxSliderPos - minSliderPos, 4.0f);
        drawThumb(g, slider, {minSliderPos - d / 2.0f, thumbY, d, d});
        drawThumb(g, slider, {maxSliderPos - d / 2.0f, thumbY, d, d});
    }
    else
        juce::LookAndFeel_V2::drawLinearSliderThumb(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                    style, slider);
}

void LookAndFeel_Global::drawThumb(juce::Graphics& g, juce::Component& component, juce::Rectangle<float> area)
{
    auto gradient = thumbGradient(area);
    // Extra stops put a darker start colour at 0.25 and the end colour at 0.7, so the last 30 % is
    // flat.
    gradient.addColour(0.25, gradient.getColour(0).darker(0.4f));
    gradient.addColour(0.7, gradient.getColourAtPosition(1.0));
    // A disabled thumb fades its gradient to 70 % opacity, while the ring stays fully white.
    if (!component.isEnabled())
        gradient.multiplyOpacity(0.7f);

    g.setColour(juce::Colours::white);
    g.fillEllipse(area);
    g.setGradientFill(gradient);
    // The gradient disk is inset 1.5 px into the white disk, which leaves a 1.5 px white ring.
    g.fillEllipse(area.getX() + 1.5f, area.getY() + 1.5f, std::max(area.getWidth() - 3.0f, 0.0f),
                  std::max(area.getHeight() - 3.0f, 0.0f));
}

void LookAndFeel_Global::drawValueBubble(juce::Graphics& g, juce::Rectangle<float> body, juce::Point<float> tip)
{
    juce::Path bubble;
    // The bubble body has 3 px corners and a 3 px arrow base pointing at the tip. The path may
    // spread 3 px beyond the body.
    bubble.addBubble(body, body.expanded(3.0f), tip, 3.0f, 3.0f);
    bubble.closeSubPath();

    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x26)));
    g.fillPath(bubble);
    // The shadow is filled first at 0x26 of 255 (about 15 %). The same path, moved up 1.5 px, is
    // then filled on top, so the shadow shows only as a 1.5 px edge below.
    bubble.applyTransform(juce::AffineTransform::translation(0.0f, -1.5f));
    g.setColour(Palette::trackBackground);
    g.fillPath(bubble);
}

int LookAndFeel_Global::getSliderThumbRadius(juce::Slider& slider)
{
    // Half the height uses integer division. For example, height 30 gives 15 / 24 = 0.625. At 48
    // px or more the scale is 1. The radius never drops below 6.
    const auto scale = std::min(1.0f, static_cast<float>(slider.getHeight() / 2) / 24.0f);
    return juce::roundToInt(std::max(6.0f, scale * getThumbRadiusFactor()));
}

juce::Label* LookAndFeel_Global::createSliderTextBox(juce::Slider& slider)
{
    auto* source = dynamic_cast<ValueBoxSource*>(&slider);
    // Sliders that also implement ValueBoxSource supply their own label. The unique_ptr is
    // released because the slider takes over the returned label.
    auto* label = source != nullptr ? source->createValueBox().release() : LookAndFeel_V4::createSliderTextBox(slider);
    label->setJustificationType(juce::Justification::centred);
    label->setKeyboardType(juce::TextInputTarget::decimalKeyboard);
    // The text box colours go to both the Label and TextEditor IDs, so the value looks the same
    // while shown and while edited.
    label->setColour(juce::TextEditor::textColourId, slider.findColour(juce::Slider::textBoxTextColourId));
    label->setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    label->setColour(juce::Label::textColourId, slider.findColour(juce::Slider::textBoxTextColourId));
    label->setColour(juce::TextEditor::highlightColourId, slider.findColour(juce::Slider::textBoxHighlightColourId));
    label->setFont(label->getFont().boldened());
    return label;
}

juce::Font LookAndFeel_Global::getSliderPopupFont(juce::Slider&)
{
    juce::Label bubble("bubble", {});
    return getLabelFont(bubble);
}

juce::Slider::SliderLayout LookAndFeel_Global::getSliderLayout(juce::Slider& slider)
{
    // The LookAndFeel_V2 layout is returned unchanged for any slider with a set text box size or
    // with two or three values. Only a 0×0 text box gets the floating box below.
    auto layout = juce::LookAndFeel_V2::getSliderLayout(slider);
    if (slider.getTextBoxWidth() != 0 || slider.getTextBoxHeight() != 0 || slider.isTwoValue() || slider.isThreeValue())
        return layout;

    const auto style = slider.getSliderStyle();
    const auto radius = getSliderThumbRadius(slider);
    if (slider.getTextBoxPosition() != juce::Slider::NoTextBox)
    {
        const auto followsThumb = style == Style::LinearHorizontal || style == Style::LinearVertical ||
                                  style == Style::LinearBar || style == Style::LinearBarVertical;
        // p is the pixel position of the current value for styles whose box follows the thumb;
        // otherwise it is 0.
        const auto p = followsThumb ? slider.getPositionOfValue(slider.getValue()) : 0.0f;
        const auto scale = std::min(1.0f, static_cast<float>(slider.getHeight() / 2) / 24.0f);
        const auto k = SliderThumb::isSmall() ? 18.0f : 20.0f;
        // The box is 18 to 20 px high: the thumb-size factor times the height scale, but at least
        // 18. Its width is the slider width, at most 92, minus 20. For example, 200 wide gives 72.
        const auto boxHeight = std::max(18.0f, k * scale);
        const auto boxWidth = static_cast<float>(std::min(slider.getWidth(), 92) - 20);
        const auto r = static_cast<float>(radius);

        auto box = juce::Rectangle<float>();
        if (style == Style::LinearHorizontal || style == Style::LinearBar)
        {
            // The box starts one radius right of the thumb. When that would reach the right edge
            // it moves to the thumb's left. For example, with width 200, p 150, r 8 and box 72:
            // 158 + 72 ≥ 200, so x = 70. Vertically it sits a box height plus a radius above the
            // centre line.
            auto x = static_cast<float>(static_cast<int>(p)) + r;
            if (x + boxWidth >= static_cast<float>(slider.getWidth()))
                x = static_cast<float>(static_cast<int>(p)) - r - boxWidth; // no room on the right of the thumb
            box = {x, static_cast<float>(slider.getHeight() / 2) - boxHeight - r, boxWidth, boxHeight};
        }
        else if (style == Style::LinearVertical || style == Style::LinearBarVertical)
            box = {static_cast<float>(slider.getWidth() / 2) - boxWidth / 2.0f,
                   std::max(0.0f, p - boxHeight - r - 8.0f), boxWidth, boxHeight};

        // Styles not matched above keep an empty box here.
        layout.textBoxBounds = {juce::roundToInt(box.getX()), juce::roundToInt(box.getY()),
                                juce::roundToInt(box.getWidth()), juce::roundToInt(box.getHeight())};
    }

    if (isVerticalStyle(style))
    {
        // The vertical track starts below the box height, plus the radius, plus 6 px. It never
        // loses more than its whole height.
        const auto e = std::min(layout.sliderBounds.getHeight(), layout.textBoxBounds.getHeight() + radius + 6);
        layout.sliderBounds.removeFromTop(e);
    }
    return layout;
}

//==============================================================================
void LookAndFeel_Global::drawCornerResizer(juce::Graphics&, int, int, bool, bool) {}

int LookAndFeel_Global::getTabButtonOverlap(int)
{
    return 1;
}

int LookAndFeel_Global::getTabButtonBestWidth(juce::TabBarButton& button, int)
{
    const auto& bar = button.getTabbedButtonBar();
    // The tabs share the bar's width equally, plus 2 px each, and overlap by 1 px
    // (getTabButtonOverlap). For example, 300 px and 3 tabs gives 102. The max avoids division by
    // zero when the bar has no tabs.
    return bar.getWidth() / std::max(1, bar.getNumTabs()) + 2;
}

void LookAndFeel_Global::drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto area = button.getActiveArea();
    const auto front = button.getToggleState();

    // The front tab is solid white. The others have a 2 px frame in the tab outline colour around
    // a dark fill. The bottom corners stay square.
    g.setColour(front ? juce::Colours::white : button.findColour(juce::TabbedButtonBar::tabOutlineColourId));
    fillTopRoundedRectangle(g, area);
    g.setColour(front ? juce::Colours::white : juce::Colour(0xff1b303f));
    fillTopRoundedRectangle(g, area.reduced(2));

    const auto colourId = front ? juce::TabbedButtonBar::frontTextColourId : juce::TabbedButtonBar::tabTextColourId;
    auto* bar = button.findParentComponentOfClass<juce::TabbedButtonBar>();
    // A colour set on the tab bar itself takes precedence over the look and feel's colour.
    const auto textColour =
        bar != nullptr && bar->isColourSpecified(colourId) ? bar->findColour(colourId) : findColour(colourId);
    // The tab text is 9 px bold, and underlined while the tab button has keyboard focus.
    const auto font = juce::Font(
        9.0f, juce::Font::bold | (button.hasKeyboardFocus(false) ? juce::Font::underlined : juce::Font::plain));

    const auto textArea = button.getTextArea();
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const auto sideways =
        orientation == juce::TabbedButtonBar::TabsAtLeft || orientation == juce::TabbedButtonBar::TabsAtRight;
    // For side tabs the text runs along the height, so layout length and depth swap before the
    // rotation.
    const auto length = static_cast<float>(sideways ? textArea.getHeight() : textArea.getWidth());
    const auto depth = static_cast<float>(sideways ? textArea.getWidth() : textArea.getHeight());

    juce::AttributedString text;
    text.setJustification(juce::Justification::centred);
    text.setWordWrap(juce::AttributedString::byWord);
    text.append(button.getButtonText().trim(), font, textColour);
    juce::TextLayout layout;
    layout.createLayout(text, length);

    auto transform = juce::AffineTransform::translation(textArea.toFloat().getTopLeft());
    // Left tabs rotate by -90° about the bottom-left corner so the text reads upward. Right tabs
    // rotate by +90° about the top-right corner. Top and bottom tabs only translate.
    if (orientation == juce::TabbedButtonBar::TabsAtLeft)
        transform = juce::AffineTransform::rotation(-juce::MathConstants<float>::halfPi)
                        .translated(textArea.toFloat().getBottomLeft());
    else if (orientation == juce::TabbedButtonBar::TabsAtRight)
        transform = juce::AffineTransform::rotation(juce::MathConstants<float>::halfPi)
                        .translated(textArea.toFloat().getTopRight());

    // The saved state drops the rotation once the text is drawn, so nothing else is painted
    // rotated.
    const juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(transform);
    layout.draw(g, {0.0f, 0.0f, length, depth});
}

void LookAndFeel_Global::drawTabbedButtonBarBackground(juce::TabbedButtonBar& bar, juce::Graphics& g)
{
    // The bar's background is just a 2 px white line along its bottom edge.
    const auto y = static_cast<float>(bar.getHeight() - 1);
    g.setColour(juce::Colours::white);
    g.drawLine(0.0f, y, static_cast<float>(bar.getWidth()), y, 2.0f);
}

// Call-out boxes show only their content: no background, no arrow and, with the zero border below,
// no margin.
void LookAndFeel_Global::drawCallOutBoxBackground(juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&)
{}

int LookAndFeel_Global::getCallOutBoxBorderSize(const juce::CallOutBox&)
{
    return 0;
}

} // namespace vq::jp
