/*
 * Drives DynamicText in a live GL context and compares the blocks it asks of its allocator, the
 * vertices it keeps in memory and the bytes that reach its GL buffer. The fixture supplies a
 * recording allocator and an atlas with invented metrics, so expected coordinates can be worked
 * out by hand. Some tests overwrite the GL buffer with marker vertices between two SetText calls;
 * whatever is no longer a marker was uploaded by the second call. The texts are locals of the test
 * bodies, so they are destroyed while the fixture's allocator and atlas still exist.
 */
#include "GLFixture.h"

#include <cstring>
#include <string>

#include "DynamicText.h"
#include "FontAtlas.h"
#include "ZoneAllocator.h"

namespace
{
// One call to Allocate, kept in call order so that tests can check sizes, tags and the number of
// blocks asked for.
struct Request
{
    size_t size;
    int tag;
};

// A zone that records every request, can refuse one, and hands out blocks full of stale bytes, as a zone
// that has been used before does.
class RecordingAllocator : public Allocator
{
public:
    // The inner zone is initialised here, so a test can hand the allocator straight to a
    // DynamicText and the Init override below has nothing left to do.
    RecordingAllocator() : mZone(1 << 20) { mZone.Init(); }
    int Init() override { return 0; }
    void* Allocate(size_t size, int tag) override
    {
        // Recorded before the refusal check, so a refused request is counted too: the third call
        // makes the size 3 and is refused when mRefuse is 3.
        mRequests.push_back({size, tag});
        if (mRefuse == static_cast<int>(mRequests.size()))
            return nullptr;
        void* block = mZone.Allocate(size, tag);
        // With this fill, a vertex that SetText forgets to write reads as 0xABAB in each field
        // instead of passing as a lucky zero.
        memset(block, 0xAB, size);
        return block;
    }
    void Free(void* pointer) override { mZone.Free(pointer); }
    // Counts live blocks in the inner zone. A refused request never gets that far and so does not
    // count.
    size_t GetAllocCount() override { return mZone.GetAllocCount(); }

    std::vector<Request> mRequests;
    int mRefuse = 0; // number of the request to refuse, counting from 1; 0 refuses none

private:
    ZoneAllocator mZone;
};

// An atlas with made-up metrics: every glyph 6 x 10 pixels, 8 apart, 9 above the baseline, ascent 9.
void FillAtlas(FontAtlas& atlas)
{
    // The cells lie side by side, so atlasX is 6 times the glyph's index: 'A' is 65 - 32 = 33,
    // which gives 198. The 1 is the left bearing, which puts a quad one pixel right of the pen.
    for (int i = 0; i < FontAtlas::kGlyphCount; ++i)
        atlas.mGlyphs[i] = GlyphInfo{8, 0, 6, 10, 1, 9, static_cast<uint16_t>(6 * i)};
    // Equal to the glyphs' top of 9, so a quad on the first line starts at y 9 - 9 = 0.
    atlas.mMaxAscent = 9;
}

// Returns a reference so that a test can alter one glyph in place. The code must be one the atlas
// covers, since the index is used as it is.
GlyphInfo& GlyphOf(FontAtlas& atlas, char code)
{
    return atlas.mGlyphs[code - FontAtlas::kFirstChar];
}

// Reads back as much as GL says the buffer holds, not mVertexCount, so vertices beyond the current
// text show as well. Leaves the buffer bound to GL_ARRAY_BUFFER.
std::vector<TextVertex> BufferContents(const DynamicText& text)
{
    glBindBuffer(GL_ARRAY_BUFFER, text.mVbo);
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // A vertex is four 16-bit values, 8 bytes, so a buffer of 240 bytes becomes 30 vertices.
    std::vector<TextVertex> vertices(static_cast<size_t>(size) / sizeof(TextVertex));
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, size, vertices.data());
    return vertices;
}

// Overwrites the whole GL buffer with a marker, so that a later upload shows exactly which bytes it wrote.
void MarkBuffer(const DynamicText& text)
{
    // BufferContents gives the size and also binds the buffer that the write below goes to. 0xFFFF
    // is far above any coordinate these small layouts produce, so a marker cannot be mistaken for
    // a real vertex.
    std::vector<TextVertex> marker(BufferContents(text).size(), TextVertex{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(marker.size() * sizeof(TextVertex)), marker.data());
}

// All four fields must still hold the marker; a vertex that was rewritten even in part no longer
// counts.
bool IsMarker(const TextVertex& v)
{
    return v.x == 0xFFFF && v.y == 0xFFFF && v.u == 0xFFFF && v.v == 0xFFFF;
}

bool Same(const TextVertex& a, const TextVertex& b)
{
    return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v;
}

::testing::AssertionResult BufferMatchesBlock(const DynamicText& text, size_t first)
{
    // Compares from vertex first up to mVertexCount only, because a shortened text may leave old
    // vertices behind its end. The at() below turns a buffer shorter than the text into an
    // exception instead of a read past its end.
    const std::vector<TextVertex> buffer = BufferContents(text);
    for (size_t i = first; i < text.mVertexCount; ++i)
        if (!Same(buffer.at(i), text.mVertices[i]))
            return ::testing::AssertionFailure() << "vertex " << i << " differs";
    return ::testing::AssertionSuccess();
}

// The last parameter is the expected v coordinate; it is called vv because v is the vertex.
void ExpectVertex(const TextVertex& v, int x, int y, int u, int vv)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.u, u);
    EXPECT_EQ(v.v, vv);
}

// Takes the first of a character's six vertices. With all corners at one point both triangles have
// no area, so the character fills its slots without painting a pixel.
void ExpectNothingDrawn(const TextVertex* slots)
{
    for (int k = 0; k < 6; ++k)
        ExpectVertex(slots[k], 0, 0, 0, 0);
}
}

// Each test gets a fresh allocator, so request numbers start again at 1, which the refusal tests
// count on.
class DynamicTextTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        // Writes the metrics by hand and makes no GL call, so these tests need neither a font file
        // nor an atlas texture.
        FillAtlas(mAtlas);
    }

    RecordingAllocator mAllocator;
    FontAtlas mAtlas;
};

// Growth asks for the characters first and the vertices second. For "Hello" that is 5 + 1 = 6
// bytes and 5 characters x 6 vertices x 8 bytes = 240 bytes. mCapacity counts the terminator,
// mVertexCount does not.
TEST_F(DynamicTextTest, FirstCallGrowsAndUploadsTheWholeString)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("Hello"), 0);
    ASSERT_EQ(mAllocator.mRequests.size(), 2u);
    EXPECT_EQ(mAllocator.mRequests[0].size, 6u);
    EXPECT_EQ(mAllocator.mRequests[1].size, 8u * 6 * 5);
    EXPECT_EQ(mAllocator.mRequests[0].tag, 5);
    EXPECT_EQ(mAllocator.mRequests[1].tag, 5);
    EXPECT_EQ(text.mCapacity, 6u);
    EXPECT_EQ(text.mVertexCount, 30u);
    EXPECT_STREQ(text.mText, "Hello");
    ASSERT_NE(text.mVbo, 0u);
    ASSERT_NE(text.mVao, 0u);
    glBindBuffer(GL_ARRAY_BUFFER, text.mVbo);
    GLint size = 0, usage = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(size, 240);
    EXPECT_EQ(usage, GL_DYNAMIC_DRAW);
    EXPECT_TRUE(BufferMatchesBlock(text, 0));
}

// Attribute 0 is four unsigned shorts read as their integer values.
TEST_F(DynamicTextTest, VertexArrayFeedsAttributeZero)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("x"), 0);
    glBindVertexArray(text.mVao);
    // Each variable starts at a value the checks below reject, such as normalised 1 and stride -1,
    // so a query that wrote nothing could not pass.
    GLint enabled = 0, size = 0, type = 0, normalised = 1, stride = -1, buffer = 0;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalised);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    glBindVertexArray(0);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(size, 4);
    EXPECT_EQ(type, GL_UNSIGNED_SHORT);
    EXPECT_EQ(normalised, 0);
    // Stride 0 tells GL the vertices are tightly packed: it steps by 4 x 2 = 8 bytes, which fits
    // only while TextVertex holds nothing but these four values.
    EXPECT_EQ(stride, 0);
    EXPECT_EQ(static_cast<GLuint>(buffer), text.mVbo);
}

// The kept string matches over its whole length, so there is no tail to send: the markers survive
// and no third block is requested.
TEST_F(DynamicTextTest, SameStringAgainUploadsNothing)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("steady"), 0);
    MarkBuffer(text);
    ASSERT_EQ(text.SetText("steady"), 0);
    for (const TextVertex& v : BufferContents(text))
        ASSERT_TRUE(IsMarker(v));
    EXPECT_EQ(mAllocator.mRequests.size(), 2u);
}

// Both strings have ten characters, so the blocks already fit, and only characters 5 to 9 differ.
// An upload from the start, or a newly specified buffer, would wipe out the markers in the first
// half.
TEST_F(DynamicTextTest, ChangedTailIsAllThatIsUploaded)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("0123456789"), 0);
    MarkBuffer(text);
    ASSERT_EQ(text.SetText("01234abcde"), 0);
    // 30 vertices from vertex 30: 240 bytes at offset 240, into the buffer as it was specified.
    const std::vector<TextVertex> buffer = BufferContents(text);
    ASSERT_EQ(buffer.size(), 60u);
    for (size_t i = 0; i < 30; ++i)
        ASSERT_TRUE(IsMarker(buffer[i])) << "vertex " << i;
    EXPECT_TRUE(BufferMatchesBlock(text, 30));
    EXPECT_EQ(mAllocator.mRequests.size(), 2u);
    EXPECT_EQ(text.mCapacity, 11u);
}

// Every character of "abc" is already in place, so shortening only moves the terminator and the
// count, to 3 x 6 = 18. The vertices of "def" stay in memory behind the count, and the capacity
// stays at 7.
TEST_F(DynamicTextTest, ShorterPrefixKeepsBlocksAndVertices)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("abcdef"), 0);
    // A copy of the values, since SetText may write into the very block that mVertices points at.
    const std::vector<TextVertex> before(text.mVertices, text.mVertices + 36);
    MarkBuffer(text);
    ASSERT_EQ(text.SetText("abc"), 0);
    EXPECT_EQ(text.mVertexCount, 18u);
    EXPECT_EQ(text.mCapacity, 7u);
    EXPECT_STREQ(text.mText, "abc");
    for (size_t i = 0; i < 36; ++i)
        EXPECT_TRUE(Same(text.mVertices[i], before[i])) << "vertex " << i;
    for (const TextVertex& v : BufferContents(text))
        ASSERT_TRUE(IsMarker(v));
}

// The prefix's vertices are carried over, not laid out again: changed metrics show only after the prefix.
TEST_F(DynamicTextTest, OneCharacterLongerGrowsBothBlocksExactly)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("abcd"), 0);
    const std::vector<TextVertex> before(text.mVertices, text.mVertices + 24);
    // Narrows 'a' after it was laid out. Laying the prefix out again would move its right edge
    // from 1 + 6 = 7 to 1 + 3 = 4, and the comparison with before would fail.
    GlyphOf(mAtlas, 'a').width = 3;
    ASSERT_EQ(text.SetText("abcde"), 0);
    ASSERT_EQ(mAllocator.mRequests.size(), 4u);
    // Requests 3 and 4 are the second growth, again text before vertices and with no spare room: 5
    // + 1 = 6 bytes, then 240.
    EXPECT_EQ(mAllocator.mRequests[2].size, 6u);
    EXPECT_EQ(mAllocator.mRequests[3].size, 8u * 6 * 5);
    // Four blocks were requested in all, so two live ones mean that both old blocks were freed.
    EXPECT_EQ(mAllocator.GetAllocCount(), 2u);
    EXPECT_EQ(text.mCapacity, 6u);
    EXPECT_EQ(text.mVertexCount, 30u);
    for (size_t i = 0; i < 24; ++i)
        EXPECT_TRUE(Same(text.mVertices[i], before[i])) << "vertex " << i;
    EXPECT_TRUE(BufferMatchesBlock(text, 0));
    // The GL buffer grows with the blocks, from 24 vertices to 30.
    EXPECT_EQ(BufferContents(text).size(), 30u);
}

// One refusal and the log line it must cause. Requests 1 and 2 belong to the text that has to
// survive.
struct RefusedBlock
{
    const char* name;
    int request; // 3: the new text block, 4: the new vertex block
    const char* line;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const RefusedBlock& c, std::ostream* out)
{
    *out << c.name;
}

class DynamicTextOutOfMemory : public DynamicTextTest, public ::testing::WithParamInterface<RefusedBlock>
{
};

// Growth is all or nothing: on failure SetText returns -1 and the old text stays usable. When
// request 4 is refused, the new text block has already been granted, so the live count of 2 also
// shows that it was given back.
TEST_P(DynamicTextOutOfMemory, KeepsTheOldText)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("abc"), 0);
    const std::vector<TextVertex> before = BufferContents(text);
    // The pointers are compared as well as the contents, so a move to new blocks holding the same
    // text would be noticed.
    char* const oldText = text.mText;
    TextVertex* const oldVertices = text.mVertices;
    // Set only now, when the first text has used up requests 1 and 2. "abcdef" does not fit the
    // capacity of 4 and so forces the two further requests.
    mAllocator.mRefuse = GetParam().request;
    test::LogCapture log;
    EXPECT_EQ(text.SetText("abcdef"), -1);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], GetParam().line);
    EXPECT_EQ(mAllocator.GetAllocCount(), 2u);
    EXPECT_EQ(text.mText, oldText);
    EXPECT_EQ(text.mVertices, oldVertices);
    EXPECT_STREQ(text.mText, "abc");
    EXPECT_EQ(text.mCapacity, 4u);
    EXPECT_EQ(text.mVertexCount, 18u);
    const std::vector<TextVertex> after = BufferContents(text);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_TRUE(Same(after[i], before[i])) << "vertex " << i;
}

// "abcdef" needs 6 + 1 = 7 chars and 6 x 6 = 36 vertices, the numbers in the two messages.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DynamicTextOutOfMemory,
    ::testing::Values(RefusedBlock{"Text", 3, "[E]  [DynamicText] Couldn't allocate memory for 7 chars"},
                      RefusedBlock{"Vertices", 4, "[E]  [DynamicText] Couldn't allocate memory for 36 vertices"}),
    [](const ::testing::TestParamInfo<RefusedBlock>& info) { return std::string(info.param.name); });

// Top-left, bottom-left, top-right, then top-right, bottom-left, bottom-right: counter-clockwise on screen.
TEST_F(DynamicTextTest, LaysOutQuadsBelowTheAscentLine)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("AB"), 0);
    const TextVertex* a = text.mVertices;
    // 'A' starts at pen 0 plus left 1 and ends 6 further on, at 7; y runs from 9 - 9 = 0 to 10.
    // Its texture columns run from 33 x 6 = 198 to 204.
    ExpectVertex(a[0], 1, 0, 198, 0);
    ExpectVertex(a[1], 1, 10, 198, 10);
    ExpectVertex(a[2], 7, 0, 204, 0);
    ExpectVertex(a[3], 7, 0, 204, 0);
    ExpectVertex(a[4], 1, 10, 198, 10);
    ExpectVertex(a[5], 7, 10, 204, 10);
    // 'A' moved the pen by 8, so 'B' starts at 8 + 1 = 9.
    ExpectVertex(text.mVertices[6], 9, 0, 204, 0);
}

// A newline starts again at x 0, mMaxAscent + 5 lower, and its own slots draw nothing.
TEST_F(DynamicTextTest, NewlineMovesDownByTheAscentAndFive)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("A\nB"), 0);
    EXPECT_EQ(text.mVertexCount, 18u);
    // The newline owns vertices 6 to 11. They must be written as zeros, because the block arrives
    // full of stale bytes.
    ExpectNothingDrawn(text.mVertices + 6);
    const TextVertex* b = text.mVertices + 12;
    // The line is 9 + 5 = 14 lower, so the quad runs from y 14 to 24, and x is 1 again instead of
    // 9.
    ExpectVertex(b[0], 1, 14, 204, 0);
    ExpectVertex(b[5], 7, 24, 210, 10);
}

// A string of 'a', one odd code and 'b', so that the place of 'b' shows what the odd code did to
// the pen.
struct OddText
{
    const char* name;
    const char* text;
};

void PrintTo(const OddText& c, std::ostream* out)
{
    *out << c.name;
}

class DynamicTextOutsideTheAtlas : public DynamicTextTest, public ::testing::WithParamInterface<OddText>
{
};

// A code without a glyph draws nothing and does not move the pen, but keeps its six slots.
TEST_P(DynamicTextOutsideTheAtlas, LaysOutAsNothing)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText(GetParam().text), 0);
    EXPECT_EQ(text.mVertexCount, 18u);
    ExpectNothingDrawn(text.mVertices + 6);
    // Only 'a' moved the pen, so 'b' starts at 8 + 1 = 9; an advance for the odd code would have
    // put it at 17.
    ExpectVertex(text.mVertices[12], 9, 0, 6 * ('b' - 32), 0);
}

// The literals are split because a hex escape swallows every hex digit after it, and b is one.
// Where char is signed, 0xe9 is -23, so the range check has to hold for negative codes too.
INSTANTIATE_TEST_SUITE_P(Codes, DynamicTextOutsideTheAtlas,
                         ::testing::Values(OddText{"Control", "a\x01" "b"}, OddText{"Delete", "a\x7f" "b"},
                                           OddText{"HighBit", "a\xe9" "b"}, OddText{"Tab", "a\tb"}),
                         [](const ::testing::TestParamInfo<OddText>& info) { return std::string(info.param.name); });

// A quad that would start left of or above the origin starts at 0 instead of wrapping round to 65535.
TEST_F(DynamicTextTest, ClampsQuadsToTheOrigin)
{
    // These put 'j' at x 0 - 2 = -2 and 'T' at y 9 - 12 = -3, both of which would wrap in an
    // unsigned 16-bit field.
    GlyphOf(mAtlas, 'j').left = -2;
    GlyphOf(mAtlas, 'T').top = 12;
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("jT"), 0);
    ExpectVertex(text.mVertices[0], 0, 0, GlyphOf(mAtlas, 'j').atlasX, 0);
    // The quad is moved, not cut: it keeps its full width of 6 and all six texture columns.
    ExpectVertex(text.mVertices[5], 6, 10, GlyphOf(mAtlas, 'j').atlasX + 6, 10);
    // Clamping leaves the pen alone, so 'T' still starts at 8 + 1 = 9.
    ExpectVertex(text.mVertices[6], 9, 0, GlyphOf(mAtlas, 'T').atlasX, 0);
    ExpectVertex(text.mVertices[11], 15, 10, GlyphOf(mAtlas, 'T').atlasX + 6, 10);
}

// The vertices and the GL buffer hold exactly what a fresh text laid out from the same string holds.
void ExpectSameLayoutAsFresh(const DynamicText& text, Allocator& allocator, FontAtlas& atlas)
{
    // The fresh text is laid out in one go from nothing, which makes it the yardstick for a text
    // that was updated in steps. Its two blocks go back when this function returns.
    const std::string string = text.mText;
    DynamicText fresh(&allocator, &atlas);
    ASSERT_EQ(fresh.SetText(string.c_str()), 0);
    ASSERT_EQ(text.mVertexCount, fresh.mVertexCount);
    for (uint32_t i = 0; i < fresh.mVertexCount; ++i)
        EXPECT_TRUE(Same(text.mVertices[i], fresh.mVertices[i])) << "vertex " << i;
    EXPECT_TRUE(BufferMatchesBlock(text, 0));
}

// The changed tail is laid out from where the kept prefix left the pen, across a newline too.
TEST_F(DynamicTextTest, ChangedTailStartsAtThePrefixPen)
{
    // Uneven advances make a guessed pen fail: after the newline, "bc" leaves x at 13 + 8 = 21,
    // not 16, and y shifted by 2. Both are set before the first layout, so the kept prefix and the
    // fresh text use the same metrics.
    GlyphOf(mAtlas, 'b').advanceX = 13;
    GlyphOf(mAtlas, 'c').advanceY = 2;
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("ab\nbcdef"), 0);
    ASSERT_EQ(text.SetText("ab\nbcXYZ"), 0);
    ExpectSameLayoutAsFresh(text, mAllocator, mAtlas);
}

// A string that lies in the text's own block (the block itself, or a tail of it) is taken as if it were a copy.
TEST_F(DynamicTextTest, TakesAStringFromItsOwnBlock)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("frame: 16 ms"), 0);
    ASSERT_EQ(text.SetText(text.mText), 0);
    EXPECT_STREQ(text.mText, "frame: 16 ms");
    // "frame: " is 7 characters long, so this passes "16 ms" from inside the block that is about
    // to be rewritten. Source and destination overlap, and no character of the old prefix matches.
    ASSERT_EQ(text.SetText(text.mText + 7), 0);
    EXPECT_STREQ(text.mText, "16 ms");
    // Still the 12 characters and terminator of the first string, as the shorter one fits the same
    // block.
    EXPECT_EQ(text.mCapacity, 13u);
    ExpectSameLayoutAsFresh(text, mAllocator, mAtlas);
}

// An empty string is valid input, unlike a null one: SetText returns 0 and the vertex count drops
// to 0.
TEST_F(DynamicTextTest, EmptyStringDrawsNothing)
{
    DynamicText text(&mAllocator, &mAtlas);
    ASSERT_EQ(text.SetText("abc"), 0);
    ASSERT_EQ(text.SetText(""), 0);
    EXPECT_EQ(text.mVertexCount, 0u);
    EXPECT_STREQ(text.mText, "");
}

// Over an atlas whose load failed every glyph is a zero-sized quad at a pen that never moves.
TEST_F(DynamicTextTest, ZeroAtlasGivesZeroSizedQuads)
{
    // Load is not called, so the metrics are all zero, as they are after a failed load.
    FontAtlas empty;
    DynamicText text(&mAllocator, &empty);
    ASSERT_EQ(text.SetText("xyz"), 0);
    for (uint32_t i = 0; i < text.mVertexCount; ++i)
        ExpectVertex(text.mVertices[i], 0, 0, 0, 0);
}

// Each text lacks exactly one of the three things SetText needs. The refusal comes before any side
// effect: no log line, no block request and no GL buffer.
TEST_F(DynamicTextTest, RefusesWithoutStringAllocatorOrAtlas)
{
    DynamicText noAllocator(nullptr, &mAtlas);
    DynamicText noAtlas(&mAllocator, nullptr);
    DynamicText noString(&mAllocator, &mAtlas);
    test::LogCapture log;
    EXPECT_EQ(noAllocator.SetText("a"), -1);
    EXPECT_EQ(noAtlas.SetText("a"), -1);
    EXPECT_EQ(noString.SetText(nullptr), -1);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_TRUE(mAllocator.mRequests.empty());
    EXPECT_EQ(noString.mVbo, 0u);
    EXPECT_EQ(noString.mCapacity, 0u);
}

TEST_F(DynamicTextTest, DestructorReturnsBlocksAndDeletesGLObjects)
{
    // The GL names are copied out because the text is gone when they are checked. The inner scope
    // ends its life while the allocator can still be asked for its live count.
    GLuint vao = 0, vbo = 0;
    {
        DynamicText text(&mAllocator, &mAtlas);
        ASSERT_EQ(text.SetText("bye"), 0);
        vao = text.mVao;
        vbo = text.mVbo;
        EXPECT_EQ(mAllocator.GetAllocCount(), 2u);
    }
    EXPECT_EQ(mAllocator.GetAllocCount(), 0u);
    EXPECT_FALSE(glIsBuffer(vbo));
    EXPECT_FALSE(glIsVertexArray(vao));
}
