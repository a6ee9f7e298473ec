// PBM, PGM, PPM and PAM written by netpbm, ImageMagick and Pillow (tests/fixtures/images/pnm/README.md), each
// against the picture it was made from or netpbm's own rounding of it to 8 bits; headers built here for the
// corners of the layout and for damage.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageFixture.h"
#include "TestSupport.h"

TEST(PnmDecoder, DecodesEachToolsFilesToThePictureTheyWereMadeFrom)
{
    struct Case
    {
        const char* file;
        const char* reference;
    };
    // Every sample exact: 16-bit samples of v x 257 round back to v, and the references of other maxvals are
    // netpbm's pnmdepth 255 of the same file, whose rounding is (v x 255 + maxval / 2) / maxval too.
    const Case cases[] = {
        {"pnm/rgb16-netpbm.ppm", "pnm/small.png"},
        {"pnm/rgb16-im.ppm", "pnm/small.png"},
        {"pnm/rgb16-plain.ppm", "pnm/small.png"},
        {"pnm/grey16-pillow.pgm", "pnm/small-grey.png"},
        {"pnm/grey-plain.pgm", "pnm/small-grey.png"},
        {"pnm/grey10.pgm", "pnm/grey10-netpbm8.png"},
        {"pnm/ramp16.pgm", "pnm/ramp16-netpbm8.png"},
        {"pnm/rgb4.ppm", "pnm/rgb4-netpbm8.png"},
        {"pnm/bw.pbm", "pnm/bw-im.png"},
        {"pnm/bw-plain.pbm", "pnm/bw-im.png"},
        {"pnm/bw.pam", "pnm/bw-im.png"},
        {"pnm/grey-alpha.pam", "pnm/small-grey-alpha.png"},
        {"pnm/rgba.pam", "pnm/small-alpha.png"},
        {"pnm/rgba16.pam", "pnm/small-alpha.png"},
        {"pnm/rgba16-im.pam", "pnm/small-alpha.png"},
        {"grey3x1.pgm", "grey3x1.png"},
        {"rgb3x2.ppm", "rgb3x2.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const DecodedImage image = test::DecodeFixtureImage(c.file);
        EXPECT_EQ(test::CompareImages(image, test::DecodeFixtureImage(c.reference)).largest, 0);
    }
}

TEST(PnmDecoder, ReadsTheLayoutsCornersAsTheFormatDefinesThem)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        int width, height, channels;
        std::vector<unsigned char> pixels;
    };
    const Case cases[] = {
        // (v x 255 + 32767) / 65535: 10922 -> 2817877 / 65535 = 42.998 -> 42; 21845 -> 85.5 - 1/65535 -> 85;
        // 32767 -> 127.998 -> 127; 43690 -> 170.5 -> 170; 54612 -> 212.998 -> 212.
        {"plain 16-bit", "P2\n7 1\n65535\n0 10922 21845 32767 43690 54612 65535\n", 7, 1, 1,
         {0, 42, 85, 127, 170, 212, 255}},
        // (512 x 255 + 511) / 1023 = 131071 / 1023 = 128.1 -> 128.
        {"raw 10-bit, big-endian", "P5 3 1 1023\n" + test::BigEndian(0, 2) + test::BigEndian(512, 2) +
                                        test::BigEndian(1023, 2), 3, 1, 1, {0, 128, 255}},
        {"maxval 1", "P2 3 1 1\n0 1 1", 3, 1, 1, {0, 255, 255}},
        // PBM's 1 is black; plain bits need no blanks between them.
        {"plain PBM", "P1\n3 1\n010", 3, 1, 1, {255, 0, 255}},
        {"raw PBM, rows padded to bytes", "P4 3 2\n" + test::Bytes({0x40, 0xA0}), 3, 2, 1,
         {255, 0, 255, 0, 255, 0}},
        // A '#' right after the maxval begins a comment; the raster follows the comment's line end.
        {"comment ending the maxval", "P5 2 1 255#x\n" + test::Bytes({1, 2}), 2, 1, 1, {1, 2}},
        {"comments between fields", "P6 #a\n1 #b\n#c\n1\n255\n" + test::Bytes({7, 8, 9}), 1, 1, 3, {7, 8, 9}},
        // The first image of a stream of several.
        {"bytes after the raster", "P5 1 1 255\n" + test::Bytes({7}) + "P5 1 1 255\n", 1, 1, 1, {7}},
        // PAM's BLACKANDWHITE has 1 white, unlike PBM.
        {"PAM BLACKANDWHITE_ALPHA",
         "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n" + test::Bytes({1, 1, 0, 0}),
         2, 1, 2, {255, 255, 0, 0}},
        {"PAM without a tuple type, comment lines",
         "P7\n# made here\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n" + test::Bytes({1, 2, 3}), 1, 1, 3,
         {1, 2, 3}},
        {"PAM 16-bit grey", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 65535\nTUPLTYPE GRAYSCALE\nENDHDR\n" +
                                test::BigEndian(257 * 9, 2), 1, 1, 1, {9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        test::ExpectPixels(test::DecodeOrFail(c.bytes), c.width, c.height, c.channels, c.pixels);
    }
}

// Found by fuzzing, when SDL2_image read the '#' that ends "5" as part of the number and took the 2222222222 that
// follows for the height. The '#' begins a comment: netpbm (pamtopnm -plain) and ImageMagick read a 5 x 4 picture,
// rows 00001, 00100, 00001, 00100.
TEST(PnmDecoder, HashRightAfterANumberBeginsAComment)
{
    const DecodedImage image = test::DecodeFixtureImage("pnm-hash-ends-width.pbm");
    const std::vector<unsigned char> odd = {255, 255, 255, 255, 0}, even = {255, 255, 0, 255, 255};
    std::vector<unsigned char> pixels;
    for (int row = 0; row < 4; ++row)
        pixels.insert(pixels.end(), (row % 2 == 0 ? odd : even).begin(), (row % 2 == 0 ? odd : even).end());
    test::ExpectPixels(image, 5, 4, 1, pixels);
}

TEST(PnmDecoder, RefusesWhatTheDataCannotHoldAndNamesTheProblem)
{
    const std::string pam = "P7\nWIDTH 1\nHEIGHT 1\nDEPTH ";
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        // 19 bytes claiming 16384 x 16384: refused before any picture is allocated.
        {"raw PPM of 16384 x 16384", "P6\n16384 16384\n255\n", "PPM data truncated"},
        {"raw PGM a byte short", "P5 3 1 255\n" + test::Bytes({1, 2}), "PGM data truncated"},
        {"16-bit PGM a byte short", "P5 1 1 256\n" + test::Bytes({1}), "PGM data truncated"},
        {"raw PBM a row short", "P4 9 2\n" + test::Bytes({0, 0, 0}), "PBM data truncated"},
        // 6 samples take at least 11 bytes.
        {"plain PPM too short for its samples", "P3 2 1 255\n1 2 3 4", "PPM data truncated"},
        {"plain PBM too short", "P1 3 1\n01", "PBM data truncated"},
        {"plain PGM ending in a comment", "P2 3 1 255\n1 2 #3\n", "PGM data truncated"},
        {"plain PPM letter", "P3 1 1 255\n1 2 x", "PPM plain data damaged"},
        {"plain PBM digit 2", "P1 2 1\n0 2", "PBM plain data damaged"},
        {"plain sample above maxval", "P2 2 1 100\n5 101", "PGM sample above its maxval"},
        {"raw sample above maxval", "P5 1 1 1000\n" + test::BigEndian(1001, 2), "PGM sample above its maxval"},
        {"maxval 0", "P5 1 1 0\n" + test::Bytes({0}), "PGM maxval 0 outside 1 to 65535"},
        {"maxval 65536", "P6 1 1 65536\n" + std::string(6, '\0'), "PPM maxval 65536 outside 1 to 65535"},
        {"header cut", "P5 3", "PGM header truncated"},
        {"header letter", "P5 3 x 255\n", "PGM header damaged"},
        {"no columns", "P5 0 1 255\n", "image of 0 x 1 pixels holds none"},
        {"too wide", "P4 99999 1\n", "image larger than the largest texture OpenGL supports"},
        {"PAM of 16384 x 16384", "P7\nWIDTH 16384\nHEIGHT 16384\nDEPTH 4\nMAXVAL 255\nENDHDR\n", "PAM data truncated"},
        {"PAM tuple type", pam + "4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n" + std::string(4, '\0'),
         "PAM tuple type CMYK is not supported"},
        {"PAM depth against tuple type", pam + "2\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" + std::string(2, '\0'),
         "PAM depth 2 does not fit tuple type RGB"},
        {"PAM depth 5", pam + "5\nMAXVAL 255\nENDHDR\n" + std::string(5, '\0'),
         "PAM depth 5 without a tuple type is not supported"},
        {"PAM without MAXVAL", pam + "1\nENDHDR\n" + std::string(1, '\0'),
         "PAM header lacks its WIDTH, HEIGHT, DEPTH or MAXVAL"},
        {"PAM without ENDHDR", pam + "1\nMAXVAL 255\n", "PAM header truncated"},
        {"PAM unknown line", pam + "1\nMAXVAL 255\nCOLOURS 3\nENDHDR\n", "PAM header damaged"},
        {"xv thumbnail", "P7 332\n#XVVERSION:Version 2.28  Rev: 9/26/92\n#IMGINFO:\n#END_OF_COMMENTS\n1 1 255\n" +
                             test::Bytes({0xE0}),
         "xv thumbnail (P7 332) is not supported"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::RefusalReason(c.bytes), c.reason);
    }
}

TEST(PnmDecoder, RefusesFilesCutShort)
{
    for (const char* file : {"rgb16-netpbm.ppm", "rgb16-plain.ppm", "grey-plain.pgm", "bw.pbm", "bw-plain.pbm",
                             "rgba16.pam", "grey-alpha.pam"})
    {
        const std::string whole = test::ReadFile(test::Fixture("images", std::string("pnm/") + file));
        for (size_t keep : {whole.size() / 3, whole.size() * 2 / 3})
        {
            SCOPED_TRACE(std::string(file) + " cut to " + std::to_string(keep) + " bytes");
            EXPECT_NE(test::RefusalReason(whole.substr(0, keep)).find("truncated"), std::string::npos);
        }
    }
}
