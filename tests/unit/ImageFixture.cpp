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

DecodedImage DecodeOrFail(const std::string& bytes)
{
    DecodedImage image;
    std::string reason;
    EXPECT_EQ(DecodeBytes(bytes, image, reason), 0) << reason;
    return image;
}

std::string RefusalReason(const std::string& bytes)
{
    DecodedImage image;
    std::string reason;
    EXPECT_EQ(DecodeBytes(bytes, image, reason), -1);
    return reason;
}

DecodedImage DecodeFixtureImage(const std::string& name)
{
    SCOPED_TRACE(name);
    return DecodeOrFail(ReadFile(Fixture("images", name)));
}

DecodedImage GreyWithAlpha()
{
    const DecodedImage grey = DecodeFixtureImage("picture-grey.png");
    const DecodedImage rgba = DecodeFixtureImage("picture-alpha.png");
    DecodedImage image = {grey.width, grey.height, 2, {}};
    for (size_t i = 0; i < grey.pixels.size(); ++i)
        image.pixels.insert(image.pixels.end(), {grey.pixels[i], rgba.pixels[4 * i + 3]});
    return image;
}

DecodedImage Crop(const DecodedImage& from, int left, int top, int width, int height)
{
    DecodedImage image = {width, height, from.channels, {}};
    for (int y = top; y < top + height; ++y)
    {
        const auto row = from.pixels.begin() + (static_cast<size_t>(y) * from.width + left) * from.channels;
        image.pixels.insert(image.pixels.end(), row, row + static_cast<size_t>(width) * from.channels);
    }
    return image;
}

std::vector<int> PixelAt(const DecodedImage& image, int x, int y)
{
    const size_t at = (static_cast<size_t>(y) * image.width + x) * image.channels;
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || at + image.channels > image.pixels.size())
        return {};
    return std::vector<int>(image.pixels.begin() + at, image.pixels.begin() + at + image.channels);
}

void ExpectPixels(const DecodedImage& image, int width, int height, int channels,
                  const std::vector<unsigned char>& pixels)
{
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    EXPECT_EQ(image.channels, channels);
    EXPECT_EQ(image.pixels, pixels);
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

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

std::string LittleEndian(uint64_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> 8 * i & 0xFF);
    return out;
}

std::string BigEndian(uint64_t value, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(value >> 8 * i & 0xFF);
    return out;
}
}
