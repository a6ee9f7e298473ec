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

// Each refused statement kills assimp 5.2.5 when no material is current (the UTF-32 one has it read bytes from
// past its buffer); each accepted library it reads.
const LibraryCase kLibraries[] = {
    {"diffuse_map_first", "map_Kd models/tex.png\n", "line 1: \"map_Kd\" comes before any newmtl"},
    {"ambient_map_after_a_comment", "# made by hand\n  map_Ka a.png\n", "line 2: \"map_Ka\" comes before any newmtl"},
    {"bump", "bump b.png\nnewmtl m\n", "line 1: \"bump\" comes before any newmtl"},
    {"normal_map_any_case_after_n", "Norm n.png\n", "line 1: \"Norm\" comes before any newmtl"},
    {"displacement", "disp d.png\n", "line 1: \"disp\" comes before any newmtl"},
    {"anisotropy", "Kd 1 0 0\na 1\n", "line 2: \"a\" comes before any newmtl"},
    {"anisotropy_without_value", "a\n# no value\n", "line 1: \"a\" comes before any newmtl"},
    {"after_a_byte_order_mark", "\xEF\xBB\xBFmap_Ks s.png\n", "line 1: \"map_Ks\" comes before any newmtl"},
    {"crlf_lines", "# x\r\nmap_d o.png\r\n", "line 2: \"map_d\" comes before any newmtl"},
    {"after_a_nul", "# x\0map_bump b.png"s, "line 1: \"map_bump\" comes before any newmtl"},
    {"after_an_empty_statement", "Tr\nmap_Pr r.png\n", "line 2: \"map_Pr\" comes before any newmtl"},
    // Swapped to little-endian and read as bytes, every character follows a NUL: the "a" stands alone.
    {"utf16_big_endian", "\xFE\xFF\0m\0a\0p\0\n"s, "line 1: \"a\" comes before any newmtl"},
    {"utf32_big_endian_of_odd_length", "\0\0\xFE\xFF\0\0\0n\0"s, " is UTF-32 of a length the importer misreads"},
    {"maps_after_newmtl", "newmtl m\nmap_Kd t.png\nbump b.png\na 1\n", ""},
    {"statements_that_check_for_a_material", "Kd 1 0 0\nKa 1 1 1\nNs 10\nTr 0.5\nd 0.5\nillum 2\nPr 1\nNi 1.5\n", ""},
    {"dispatch_is_case_sensitive", "BUMP b.png\nMap_Kd t.png\nMAP_KD t.png\nNOrm n.png\ndISP d.png\n", ""},
    {"reflection_and_unknown_maps", "refl r.png\nmap_foo f.png\nb x\nr y\n", ""},
    {"first_statement_taken_as_it_stands", "  map_Kd t.png\n", ""},
    {"empty", "", ""},
};

class MaterialLibraryGuardTest : public ::testing::TestWithParam<LibraryCase>
{
};

TEST_P(MaterialLibraryGuardTest, RefusesExactlyWhatTheImporterCannotTake)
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
