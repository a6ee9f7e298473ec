#pragma once
// Where a DirectDraw Surface keeps its fields, from the start of the file: the magic, the 124-byte header, then
// the optional 20-byte DX10 header. Shared by the decoder, its choice of pixel format and the tests that build
// damaged files.

#include <cstddef>
#include <cstdint>

namespace dds
{
constexpr size_t kHeaderSize = 4;
constexpr size_t kHeight = 12;
constexpr size_t kWidth = 16;
constexpr size_t kDepth = 24;
constexpr size_t kMipmapCount = 28;
constexpr size_t kPixelFlags = 80;
constexpr size_t kFourCc = 84;
constexpr size_t kBitCount = 88;
constexpr size_t kMasks = 92; // red, green, blue, alpha
constexpr size_t kCaps2 = 112;
constexpr size_t kLegacyEnd = 128;
constexpr size_t kDxgiFormat = 128;
constexpr size_t kDimension = 132;
constexpr size_t kMiscFlag = 136;
constexpr size_t kArraySize = 140;
constexpr size_t kMiscFlags2 = 144;
constexpr size_t kDx10End = 148;

// Pixel format flags.
constexpr uint32_t kAlphaPixels = 0x1;
constexpr uint32_t kAlphaOnly = 0x2; // masks of alpha alone
constexpr uint32_t kFourCcFlag = 0x4;
constexpr uint32_t kRgb = 0x40;
constexpr uint32_t kLuminance = 0x20000;

// The DX10 header's alpha modes, in the low bits of its second misc flags.
constexpr uint32_t kAlphaModeMask = 0x7;
constexpr uint32_t kAlphaStraight = 1;
constexpr uint32_t kAlphaPremultiplied = 2;
constexpr uint32_t kAlphaOpaque = 3;
} // namespace dds
