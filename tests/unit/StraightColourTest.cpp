#include <gtest/gtest.h>

#include "image/ImageBytes.h"

namespace
{
DecodedImage Pixels(int channels, std::vector<unsigned char> samples)
{
    DecodedImage image;
    image.width = static_cast<int>(samples.size()) / channels;
    image.height = 1;
    image.channels = channels;
    image.pixels = std::move(samples);
    return image;
}

// Worked by hand: straight = stored x 255 / alpha, rounded; 255 at most.
TEST(StraightColour, DividesOutAlphaRoundingToNearest)
{
    DecodedImage image = Pixels(4, {64, 128, 0, 128, /**/ 1, 2, 3, 3, /**/ 200, 10, 10, 100, /**/ 9, 9, 9, 0});
    DivideOutAlpha(image);
    // 64 x 255 / 128 = 127.5 -> 128; 128 -> 255; 1 x 85 = 85, 170, 255; 200 x 2.55 = 510 -> 255, 25.5 -> 26;
    // alpha 0 keeps what is stored.
    EXPECT_EQ(image.pixels, (std::vector<unsigned char>{128, 255, 0, 128, 85, 170, 255, 3, 255, 26, 26, 100, 9, 9,
                                                          9, 0}));
}

// Over white, 255 - stored = (255 - straight) x alpha / 255.
TEST(StraightColour, UnmattesFromWhite)
{
    DecodedImage image = Pixels(2, {255, 0, /**/ 191, 128, /**/ 127, 128, /**/ 0, 51, /**/ 255, 255});
    UnmatteFromWhite(image);
    // 191: 64 x 255 / 128 = 127.5 -> 128 from white, 127; 127: 128 x 255 / 128 = 255 from white, 0;
    // 0 under alpha 51 lies further from white than alpha allows: 0; opaque samples stay.
    EXPECT_EQ(image.pixels, (std::vector<unsigned char>{255, 0, 127, 128, 0, 128, 0, 51, 255, 255}));
}
}
