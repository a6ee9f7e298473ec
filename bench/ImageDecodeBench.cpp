// Decode time of every texture format the viewer reads, on one 128 x 128 picture, through the same entry point
// the textures use; libpng's and libjpeg-turbo's rows are the yardstick. After the usual report comes a table of
// milliseconds per megapixel and the ratio to libpng's. Run from the project root:
//   build/bench/ombrelux_image_bench

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/ImageDecoder.h"

namespace
{
struct Sample
{
    const char* format;
    const char* file; // under tests/fixtures/images/
};

// One picture in every format: lossless ones hold picture.png's pixels, block formats its compressed likeness.
const Sample kSamples[] = {
    {"PNG (libpng)", "picture.png"},
    {"JPEG (libjpeg-turbo)", "picture.jpg"},
    {"QOI (SDL2_image)", "sdl/picture.qoi"},
    {"TIFF LZW (SDL2_image)", "sdl/picture.tif"},
    {"WebP lossless (SDL2_image)", "sdl/picture.webp"},
    {"WebP lossy (SDL2_image)", "sdl/picture-lossy.webp"},
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Decode(benchmark::State& state, const std::string& bytes)
{
    DecodedImage image;
    std::string reason;
    for (auto _ : state)
    {
        if (DecodeImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 16384, image, reason) != 0)
        {
            state.SkipWithError(reason.c_str());
            return;
        }
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["pixels"] = image.width * image.height;
    state.counters["channels"] = image.channels;
}

// The console report, then the table per megapixel.
class DecodeTable : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.error_occurred == false && run.counters.count("pixels") != 0)
                mRows.push_back({run.benchmark_name(), run.counters.at("channels"),
                                 run.GetAdjustedRealTime() / run.counters.at("pixels")});
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double png = mRows.empty() ? 0 : mRows.front().nanosecondsPerPixel;
        std::printf("\n| format | channels | ms per megapixel | vs libpng |\n|---|---|---|---|\n");
        for (const Row& row : mRows)
            std::printf("| %s | %.0f | %.2f | %.2f |\n", row.name.c_str(), row.channels, row.nanosecondsPerPixel,
                        row.nanosecondsPerPixel / png);
    }

private:
    struct Row
    {
        std::string name;
        double channels;
        double nanosecondsPerPixel; // the same figure as milliseconds per megapixel
    };
    std::vector<Row> mRows;
};
}

int main(int argc, char** argv)
{
    for (const Sample& sample : kSamples)
    {
        const std::string path = std::string("tests/fixtures/images/") + sample.file;
        const std::string bytes = ReadAll(path);
        if (bytes.empty())
        {
            std::fprintf(stderr, "%s: not readable; run from the project root\n", path.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark(sample.format, Decode, bytes);
    }
    benchmark::Initialize(&argc, argv);
    DecodeTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
