#pragma once
// Decoding image fixtures without GL, comparing the result with a reference picture, and writing the bytes of
// files built in the tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "image/DecodedImage.h"

namespace test
{
// The largest side the decoders are asked to take: llvmpipe's largest texture.
constexpr int kMaxImageSide = 16384;

// Decodes bytes as the texture layer does; 0 with the image, -1 with the reason.
int DecodeBytes(const std::string& bytes, DecodedImage& image, std::string& reason);

// Decodes bytes that must decode; a failure fails the test with the reason.
DecodedImage DecodeOrFail(const std::string& bytes);

// Decodes bytes that must be refused; the reason.
std::string RefusalReason(const std::string& bytes);

// Decodes tests/fixtures/images/<name>; a failure to decode fails the test with the reason.
DecodedImage DecodeFixtureImage(const std::string& name);

// picture-grey.png's grey beside picture-alpha.png's alpha.
DecodedImage GreyWithAlpha();

// The width x height of an image from (left, top).
DecodedImage Crop(const DecodedImage& from, int left, int top, int width, int height);

// The channels of the pixel at (x, y); none outside the image.
std::vector<int> PixelAt(const DecodedImage& image, int x, int y);

// Sides, channels and every sample must be these.
void ExpectPixels(const DecodedImage& image, int width, int height, int channels,
                  const std::vector<unsigned char>& pixels);

// Sides and channels must match; then the largest difference of any sample, and the mean absolute difference.
struct ImageDifference
{
    int largest = 256;
    double mean = 256;
};
ImageDifference CompareImages(const DecodedImage& actual, const DecodedImage& expected);

// Bytes of a file: each value a byte, or a field of the given size in either byte order.
std::string Bytes(std::initializer_list<int> values);
std::string LittleEndian(uint64_t value, int bytes);
std::string BigEndian(uint64_t value, int bytes);
}
