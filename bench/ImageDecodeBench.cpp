// Decode time of every texture format the viewer reads, on one 128 x 128 picture, through the same entry point
// the textures use; libpng's and libjpeg-turbo's rows are the yardstick. After the usual report comes a table of
// milliseconds per megapixel and the ratio to libpng's on the picture in the same channels (a grey-alpha
// picture has none). TGA is also timed through SDL2_image's reader, which the program used before its own, loading
// the file to a surface as that reader hands it out. Run from the project root:
//   build/bench/ombrelux_image_bench

#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "WholeFile.h"
#include "image/ImageDecoder.h"

namespace
{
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

// SDL2_image's TGA reader on the same bytes, to the surface it hands out.
void DecodeTgaWithSdl(benchmark::State& state, const std::string& bytes)
{
    int pixels = 0;
    int channels = 0;
    for (auto _ : state)
    {
        SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        SDL_Surface* surface = IMG_LoadTGA_RW(source);
        SDL_RWclose(source);
        if (surface == nullptr)
        {
            state.SkipWithError(IMG_GetError());
            return;
        }
        pixels = surface->w * surface->h;
        channels = surface->format->BytesPerPixel;
        benchmark::DoNotOptimize(surface->pixels);
        SDL_FreeSurface(surface);
    }
    state.counters["pixels"] = pixels;
    state.counters["channels"] = channels;
}

struct Sample
{
    const char* format;
    const char* file; // from the project root
    void (*run)(benchmark::State&, const std::string&) = Decode;
};

// One picture in every format: lossless ones hold picture.png's pixels, block formats its compressed likeness;
// scripts/make-image-samples.py writes those that no packaged tool writes.
const Sample kSamples[] = {
    {"PNG RGB (libpng)", "tests/fixtures/images/picture.png"},
    {"PNG RGBA (libpng)", "tests/fixtures/images/picture-alpha.png"},
    {"PNG grey (libpng)", "tests/fixtures/images/picture-grey.png"},
    {"JPEG (libjpeg-turbo)", "tests/fixtures/images/picture.jpg"},
    {"GIF (giflib)", "tests/fixtures/images/gif/picture.gif"},
    {"QOI (SDL2_image)", "tests/fixtures/images/sdl/picture.qoi"},
    {"TIFF LZW (libtiff)", "tests/fixtures/images/tiff/picture.tif"},
    {"WebP lossless (libwebp)", "tests/fixtures/images/sdl/picture.webp"},
    {"WebP lossy (libwebp)", "tests/fixtures/images/sdl/picture-lossy.webp"},
    // img2webp -loop 0 -lossy -q 90 picture.png <picture.png flipped> -o picture-animated.webp: its first frame.
    {"WebP animated (libwebp)", "bench/samples/picture-animated.webp"},
    // pngtopam picture.png, and that through pnmdepth 65535.
    {"PNM 8-bit PPM (own)", "bench/samples/picture.ppm"},
    {"PNM 16-bit (own)", "bench/samples/picture-16bit.ppm"},
    {"Radiance HDR run-length", "tests/fixtures/images/hdr/picture.hdr"},
    {"PSD raw", "tests/fixtures/images/psd/rgb8-raw.psd"},
    {"PSD PackBits", "tests/fixtures/images/psd/rgb8-rle.psd"},
    {"PSD 16-bit PackBits", "tests/fixtures/images/psd/rgb16.psd"},
    {"DDS BC1", "tests/fixtures/images/dds/nv-bc1.dds"},
    {"DDS BC2", "tests/fixtures/images/dds/nv-bc2.dds"},
    {"DDS BC3", "tests/fixtures/images/dds/nv-bc3.dds"},
    {"DDS BC4", "tests/fixtures/images/dds/nv-bc4.dds"},
    {"DDS BC5", "tests/fixtures/images/dds/nv-bc5.dds"},
    {"DDS BGRA, 32 x 24", "tests/fixtures/images/dds/im-none-alpha.dds"},
    {"DDS 565 (own)", "bench/samples/picture-565.dds"}, // GIMP's export; see tests/fixtures/images/dds/README.md
    {"PKM ETC1", "tests/fixtures/images/pkm/picture.pkm"},
    {"PVR PVRTC 4 bpp", "bench/samples/picture-pvrtc4.pvr"},
    {"PVR PVRTC 2 bpp", "bench/samples/picture-pvrtc2.pvr"},
    {"PVR RGB 565", "bench/samples/picture-565.pvr"},
    {"Softimage PIC mixed runs", "bench/samples/picture.pic"},
    {"TGA 24-bit run-length", "tests/fixtures/images/tga/picture-rle.tga"},
    {"TGA 24-bit run-length (SDL2_image)", "tests/fixtures/images/tga/picture-rle.tga", DecodeTgaWithSdl},
};

// The console report, then the table per megapixel.
class DecodeTable : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // One row a format: its only run, or the median of its repetitions.
        for (const Run& run : runs)
            if (!run.error_occurred && run.counters.count("pixels") != 0 &&
                (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : run.repetitions <= 1))
                mRows.push_back({run.run_name.function_name, run.counters.at("channels"),
                                 run.GetAdjustedRealTime() / run.counters.at("pixels")});
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // The yardstick of each row is libpng's decode of the picture in the same channels.
        std::map<double, double> png;
        for (const Row& row : mRows)
            if (row.name.rfind("PNG", 0) == 0)
                png[row.channels] = row.nanosecondsPerPixel;
        std::printf("\n| format | channels | ms per megapixel | vs libpng, same channels |\n|---|---|---|---|\n");
        for (const Row& row : mRows)
            std::printf("| %s | %.0f | %.2f | %.2f |\n", row.name.c_str(), row.channels, row.nanosecondsPerPixel,
                        png.count(row.channels) != 0 ? row.nanosecondsPerPixel / png[row.channels] : 0.0);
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
        // Read as the textures read their files; the failure's Error line names the file.
        std::vector<char> contents;
        if (ReadWholeFile(sample.file, "benchmark sample", "Bench", contents) != 0)
        {
            std::fprintf(stderr, "run from the project root\n");
            return 1;
        }
        benchmark::RegisterBenchmark(sample.format, sample.run, std::string(contents.data(), contents.size() - 1));
    }
    benchmark::Initialize(&argc, argv);
    DecodeTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
