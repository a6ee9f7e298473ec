// Decodes one image file as textures are decoded and reports what came of it and the process's peak resident
// memory. Usage: image_memory_probe FILE refused|decoded LIMIT_MIB. Exits 0 when the file came out as expected and
// the peak stayed under LIMIT_MIB (0: the outcome alone is checked), 1 otherwise.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/ImageDecoder.h"

namespace
{
// The largest side the texture layer passes on llvmpipe, the picture the tiny files claim.
constexpr int kMaxSide = 16384;

// VmHWM, the most the process has held resident, in KiB; -1 when the kernel does not say.
long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}
}

int main(int argc, char** argv)
{
    const std::string expected = argc == 4 ? argv[2] : "";
    if (expected != "refused" && expected != "decoded")
    {
        std::fprintf(stderr, "usage: image_memory_probe FILE refused|decoded LIMIT_MIB\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.is_open() || data.empty())
    {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    DecodedImage image;
    std::string reason;
    const bool refused = DecodeImage(data.data(), data.size(), kMaxSide, image, reason) != 0;
    const long peak = PeakResidentKiB();
    const long limit = std::strtol(argv[3], nullptr, 10) * 1024;
    if (refused)
        std::printf("refused: %s\n", reason.c_str());
    else
        std::printf("decoded: %d x %d, %d channels\n", image.width, image.height, image.channels);
    std::printf("peak resident memory: %ld KiB\n", peak);
    const bool bounded = limit == 0 || (peak >= 0 && peak < limit);
    if (!bounded)
        std::printf("over the bound of %ld KiB\n", limit);
    return refused == (expected == "refused") && bounded ? 0 : 1;
}
