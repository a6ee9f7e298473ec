#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "MaterialLibraryGuard.h"

namespace
{
using namespace std::string_literals;

struct LibraryCase
{
    const char* name;
    std::string bytes;
    std::string refusal; // empty: the importer can read it
};

void PrintTo(const LibraryCase& c, std::ostream* out)
{
    *out << c.name;
}

// Before its first newmtl a library may hold only what assimp 5.2.5 passes over with no material current:
// comments, blanks and empty lines. Texture maps and anisotropy there kill it; other statements are refused too,
// since some read their value across the line's end and hide where the next statement starts.
const LibraryCase kLibraries[] = {
    {"diffuse_map_first", "map_Kd models/tex.png\n", "line 1: \"map_Kd\" comes before any newmtl"},
    {"ambient_map_after_a_comment", "# made by hand\n  map_Ka a.png\n", "line 2: \"map_Ka\" comes before any newmtl"},
    {"bump", "bump b.png\nnewmtl m\n", "line 1: \"bump\" comes before any newmtl"},
    {"normal_map_any_case_after_n", "Norm n.png\n", "line 1: \"Norm\" comes before any newmtl"},
    {"displacement", "disp d.png\n", "line 1: \"disp\" comes before any newmtl"},
    {"anisotropy", "# colours\na 1\n", "line 2: \"a\" comes before any newmtl"},
    {"anisotropy_without_value", "a\n# no value\n", "line 1: \"a\" comes before any newmtl"},
    {"after_a_byte_order_mark", "\xEF\xBB\xBFmap_Ks s.png\n", "line 1: \"map_Ks\" comes before any newmtl"},
    {"crlf_lines", "# x\r\nmap_d o.png\r\n", "line 2: \"map_d\" comes before any newmtl"},
    {"after_a_nul", "# x\0map_bump b.png"s, "line 1: \"map_bump\" comes before any newmtl"},
    {"value_read_across_the_line_end", "Tr\nmap_Pr r.png\n", "line 1: \"Tr\" comes before any newmtl"},
    {"colour_first", "Kd 1 0 0\nnewmtl m\n", "line 1: \"Kd\" comes before any newmtl"},
    {"unknown_statement_first", "BUMP b.png\nnewmtl m\n", "line 1: \"BUMP\" comes before any newmtl"},
    {"reflection_first", "refl r.png\nnewmtl m\n", "line 1: \"refl\" comes before any newmtl"},
    {"utf16_big_endian", "\xFE\xFF\0n\0e\0w\0\n"s, " is not UTF-8 text"},
    {"utf16_little_endian", "\xFF\xFEn\0e\0w\0\n\0"s, " is not UTF-8 text"},
    // Found by fuzzing: swapped four bytes at a time, the text hid a texture map from a closer reading.
    {"utf32_big_endian", "\0\0\xFE\xFFnewmtl Red\nKd 1 0 0\n"s, " is not UTF-8 text"},
    {"utf32_big_endian_of_odd_length", "\0\0\xFE\xFF\0\0\0n\0"s, " is not UTF-8 text"},
    {"maps_after_newmtl", "newmtl m\nmap_Kd t.png\nbump b.png\na 1\n", ""},
    {"comments_and_empty_lines_then_newmtl", "# a\n\n\t# b\r\n\f Newmtl m\nmap_Kd t.png\n", ""},
    {"after_a_byte_order_mark_newmtl", "\xEF\xBB\xBFnewmtl m\nmap_Kd t.png\n", ""},
    {"first_statement_taken_as_it_stands", "  map_Kd t.png\nnewmtl m\n", ""},
    {"empty", "", ""},
};

class MaterialLibraryGuardTest : public ::testing::TestWithParam<LibraryCase>
{
};

TEST_P(MaterialLibraryGuardTest, TakesOnlyWhatTheImporterPassesOverBeforeTheFirstMaterial)
{
    std::string reason;
    const int result = CheckMaterialLibrary("models/sponza.mtl", GetParam().bytes, &reason);
    if (GetParam().refusal.empty())
    {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(reason, "");
        return;
    }
    EXPECT_EQ(result, -1);
    const std::string library = "material library \"models/sponza.mtl\"";
    EXPECT_EQ(reason, library + (GetParam().refusal[0] == ' ' ? "" : ", ") + GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(Libraries, MaterialLibraryGuardTest, ::testing::ValuesIn(kLibraries),
                         [](const ::testing::TestParamInfo<LibraryCase>& info) {
                             return std::string(info.param.name);
                         });
}
