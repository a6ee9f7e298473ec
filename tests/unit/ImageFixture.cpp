#include "ImageFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "TestSupport.h"
#include "image/ImageDecoder.h"

namespace test
{
int DecodeBytes(const std::string& bytes, DecodedImage& image, std::string& reason)
{
    return DecodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kMaxImageSide, image,
                       reason);
}

DecodedImage DecodeFixtureImage(const std::string& name)
{
    DecodedImage image;
    std::string reason;
    EXPECT_EQ(DecodeBytes(ReadFile(Fixture("images", name)), image, reason), 0) << name << ": " << reason;
    return image;
}

ImageDifference CompareImages(const DecodedImage& actual, const DecodedImage& expected)
{
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.channels, expected.channels);
    ImageDifference difference;
    if (actual.width != expected.width || actual.height != expected.height || actual.channels != expected.channels ||
        actual.pixels.size() != expected.pixels.size() || actual.pixels.empty())
        return difference;
    long long sum = 0;
    difference.largest = 0;
    for (size_t i = 0; i < actual.pixels.size(); ++i)
    {
        const int d = std::abs(actual.pixels[i] - expected.pixels[i]);
        difference.largest = std::max(difference.largest, d);
        sum += d;
    }
    difference.mean = static_cast<double>(sum) / actual.pixels.size();
    return difference;
}
}
