// The embedded art and typeface: every image the editors draw decodes at its own pixel size and shows
// something on a transparent ground; the default typeface is the free DejaVu Sans Bold.
#include "support/gui/Pixels.h"
#include "jp/gui/look/EmbeddedImages.h"
#include "jp/gui/look/EmbeddedTypefaces.h"

#include <gtest/gtest.h>

namespace images = vq::jp::EmbeddedImages;

TEST(EmbeddedImages, EveryImageDecodesAtItsSizeOnATransparentGround)
{
    const struct
    {
        const char* name;
        juce::Image (*load)();
        int width;
        int height;
    } cases[] = {
        {"logo", images::logoImage, 844, 128},        {"bypass off", images::bypassOffImage, 62, 66},
        {"bypass on", images::bypassOnImage, 62, 66}, {"link off", images::linkOffImage, 100, 105},
        {"link on", images::linkOnImage, 100, 105},   {"undo", images::undoImage, 59, 27},
        {"redo", images::redoImage, 59, 27},          {"update", images::updateImage, 20, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto image = c.load();
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(vq::test::maxAlpha(image, image.getBounds()), 255) << "something opaque is drawn";
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "on a transparent ground";
        // Decoded once: a second request gets the cached pixels.
        EXPECT_EQ(c.load().getPixelData(), image.getPixelData());
    }
}

TEST(EmbeddedImages, ADrawingKeepsItsOwnMarginsInsteadOfBeingStretchedToTheEdges)
{
    // The word mark's drawing leaves 8 units on the left and about 65 on the right of its 844-wide view box.
    const auto ink = vq::test::inkBounds(images::logoImage(), {0, 0, 844, 128});
    EXPECT_GE(ink.getX(), 6);
    EXPECT_LE(ink.getRight(), 800);
    EXPECT_GE(ink.getY(), 8);
    EXPECT_LE(ink.getBottom(), 120);
}

TEST(EmbeddedImages, TheTwoStatesOfABypassAndALinkButtonDiffer)
{
    for (const auto& pair : {std::make_pair(images::bypassOffImage(), images::bypassOnImage()),
                             std::make_pair(images::linkOffImage(), images::linkOnImage())})
    {
        bool differs = false;
        for (int y = 0; y < pair.first.getHeight() && !differs; ++y)
            for (int x = 0; x < pair.first.getWidth() && !differs; ++x)
                differs = pair.first.getPixelAt(x, y) != pair.second.getPixelAt(x, y);
        EXPECT_TRUE(differs);
    }
}

TEST(EmbeddedTypefaces, TheDefaultFaceIsDejaVuSansBoldSharedByAllHolders)
{
    const juce::SharedResourcePointer<vq::jp::EmbeddedTypefaces> one;
    const juce::SharedResourcePointer<vq::jp::EmbeddedTypefaces> two;
    EXPECT_EQ(&one.get(), &two.get());
    ASSERT_NE(one->sansSerifBold, nullptr);
    EXPECT_EQ(one->sansSerifBold->getName(), "DejaVu Sans");
    EXPECT_EQ(one->sansSerifBold->getStyle(), "Bold");
    // Its glyphs are there: a text has a width.
    EXPECT_GT(one->sansSerifBold->getStringWidth("Orvane3"), 0.0f);
}
