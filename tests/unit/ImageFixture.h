#pragma once
// Decoding image fixtures without GL, and comparing the result with a reference picture.

#include <string>

#include "image/DecodedImage.h"

namespace test
{
// The largest side the decoders are asked to take: llvmpipe's largest texture.
constexpr int kMaxImageSide = 16384;

// Decodes bytes as the texture layer does; 0 with the image, -1 with the reason.
int DecodeBytes(const std::string& bytes, DecodedImage& image, std::string& reason);

// Decodes tests/fixtures/images/<name>; a failure to decode fails the test with the reason.
DecodedImage DecodeFixtureImage(const std::string& name);

// Sides and channels must match; then the largest difference of any sample, and the mean absolute difference.
struct ImageDifference
{
    int largest = 256;
    double mean = 256;
};
ImageDifference CompareImages(const DecodedImage& actual, const DecodedImage& expected);
}
