#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "SDLIOSystem.h"
#include "TestSupport.h"

namespace
{
// Each byte is the digit of its own offset, so a byte read after a seek tells where the stream
// stood.
const std::string kContents = "0123456789"; // ten bytes

class SDLIOSystemTest : public ::testing::Test
{
protected:
    SDLIOSystemTest() : mFile(mDir.Write("data.bin", kContents)), mSystem(new SDLIOSystem()) {}

    std::unique_ptr<Assimp::IOStream> OpenData(const char* mode = "rb")
    {
        // The caller owns what Open returns. The unique_ptr deletes the stream directly, without
        // Close, and is empty if the open failed.
        return std::unique_ptr<Assimp::IOStream>(mSystem->Open(mFile.c_str(), mode));
    }

    // The order of these members matters: mFile is initialised by calling mDir.Write, so the
    // directory must be built first.
    test::TempDir mDir;
    std::string mFile;
    std::unique_ptr<SDLIOSystem> mSystem;
};

TEST_F(SDLIOSystemTest, ExistsTellsFilesFromMissingPathsAndKeepsNoHandle)
{
    const int before = test::OpenDescriptorCount();
    EXPECT_TRUE(mSystem->Exists(mFile.c_str()));
    EXPECT_FALSE(mSystem->Exists((mDir.Path() + "/missing.obj").c_str()));
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

// A directory opens under stdio and would read as a file of the largest size.
TEST_F(SDLIOSystemTest, ADirectoryNeitherExistsNorOpens)
{
    const int before = test::OpenDescriptorCount();
    EXPECT_FALSE(mSystem->Exists(mDir.Path().c_str()));
    EXPECT_EQ(mSystem->Open(mDir.Path().c_str(), "rb"), nullptr);
    EXPECT_EQ(std::string(SDL_GetError()), "Couldn't open " + mDir.Path() + ": is a directory");
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

// Opening a FIFO for reading would wait for a writer.
TEST_F(SDLIOSystemTest, AFifoNeitherExistsNorOpensAndNothingWaits)
{
    const std::string fifo = mDir.Path() + "/model.obj";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(mSystem->Exists(fifo.c_str()));
    EXPECT_EQ(mSystem->Open(fifo.c_str(), "rb"), nullptr);
    EXPECT_EQ(std::string(SDL_GetError()), "Couldn't open " + fifo + ": not a regular file");
}

TEST_F(SDLIOSystemTest, OpenOfAMissingPathGivesNull)
{
    EXPECT_EQ(mSystem->Open((mDir.Path() + "/missing.obj").c_str(), "rb"), nullptr);
}

TEST_F(SDLIOSystemTest, CloseReleasesTheStreamAndItsHandle)
{
    const int before = test::OpenDescriptorCount();
    Assimp::IOStream* stream = mSystem->Open(mFile.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(test::OpenDescriptorCount(), before + 1);
    mSystem->Close(stream);
    EXPECT_EQ(test::OpenDescriptorCount(), before);
    mSystem->Close(nullptr);
}

// However the importer lets a stream go, through Close, by delete or not at all, it is deleted exactly once.
TEST_F(SDLIOSystemTest, TheSystemDeletesTheStreamsLeftOpenWhenItGoes)
{
    const int before = test::OpenDescriptorCount();
    mSystem->Close(mSystem->Open(mFile.c_str(), "rb"));
    delete mSystem->Open(mFile.c_str(), "rb");
    mSystem->Open(mFile.c_str(), "rb");
    mSystem->Open(mFile.c_str(), "rb");
    EXPECT_EQ(test::OpenDescriptorCount(), before + 2);
    mSystem.reset();
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

TEST_F(SDLIOSystemTest, SeparatorIsTheSlashOfThisFileSystem)
{
    EXPECT_EQ(mSystem->getOsSeparator(), '/');
}

TEST_F(SDLIOSystemTest, ReadCountsWholeObjects)
{
    auto stream = OpenData();
    char buffer[12] = {};
    EXPECT_EQ(stream->Read(buffer, 4, 3), 2u); // eight of the ten bytes make two whole objects
    // Compares only the first eight bytes, since the last two of the file make up no whole object.
    EXPECT_EQ(std::string(buffer, 8), kContents.substr(0, 8));
}

TEST_F(SDLIOSystemTest, SeekToTheEndThenTellIsTheFileSizeAndReadsNothing)
{
    auto stream = OpenData();
    EXPECT_EQ(stream->FileSize(), kContents.size());
    ASSERT_EQ(stream->Seek(0, aiOrigin_END), aiReturn_SUCCESS);
    EXPECT_EQ(stream->Tell(), kContents.size());
    char byte = 0;
    EXPECT_EQ(stream->Read(&byte, 1, 1), 0u);
}

TEST_F(SDLIOSystemTest, SeekOriginsMoveAsTheImporterMeansThem)
{
    auto stream = OpenData();
    struct Case
    {
        size_t offset;
        aiOrigin origin;
        size_t position;
    };
    // The importer passes a step back from the end as a negative offset in a size_t.
    const Case cases[] = {{3, aiOrigin_SET, 3}, {2, aiOrigin_CUR, 5}, {static_cast<size_t>(-4), aiOrigin_END, 6}};
    // The cases share one stream and depend on their order: 3 from the start, 2 further to 5, then
    // 4 back from the end at 10 to 6.
    for (const Case& c : cases)
    {
        EXPECT_EQ(stream->Seek(c.offset, c.origin), aiReturn_SUCCESS);
        EXPECT_EQ(stream->Tell(), c.position);
    }
    char byte = 0;
    ASSERT_EQ(stream->Read(&byte, 1, 1), 1u);
    EXPECT_EQ(byte, '6');
}

TEST_F(SDLIOSystemTest, ARefusedSeekIsAFailure)
{
    auto stream = OpenData();
    // Taken as a signed offset this is -1, a position before the start of the file.
    EXPECT_EQ(stream->Seek(static_cast<size_t>(-1), aiOrigin_SET), aiReturn_FAILURE);
}

TEST_F(SDLIOSystemTest, WriteCountsWholeObjectsAndReachesTheFile)
{
    {
        // "wb" empties the file, so no digits remain behind the six letters. The inner scope
        // destroys the stream before the file is read back.
        auto stream = OpenData("wb");
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->Write("abcdef", 3, 2), 2u);
        stream->Flush();
    }
    EXPECT_EQ(test::ReadFile(mFile), "abcdef");
}

// The importer reaches the model and its material library through the system it was handed, closes every stream
// and deletes the system when it goes.
class CountingIOSystem : public SDLIOSystem
{
public:
    // Both pointers refer to the test's own variables, which must outlive this object because its
    // destructor still writes through mDeleted.
    CountingIOSystem(int* opens, bool* deleted) : mOpens(opens), mDeleted(deleted) {}
    ~CountingIOSystem() override { *mDeleted = true; }

    Assimp::IOStream* Open(const char* path, const char* mode) override
    {
        // Counts attempts, so an open that fails is included.
        ++*mOpens;
        return SDLIOSystem::Open(path, mode);
    }

private:
    int* mOpens;
    bool* mDeleted;
};

TEST(SDLIOSystemImport, TheImporterReadsThroughItAndOwnsIt)
{
    test::TempDir dir;
    dir.Write("tri.obj", "mtllib tri.mtl\nusemtl Red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    dir.Write("tri.mtl", "newmtl Red\nKd 1 0 0\n");
    int opens = 0;
    bool deleted = false;
    const int before = test::OpenDescriptorCount();
    {
        Assimp::Importer importer;
        importer.SetIOHandler(new CountingIOSystem(&opens, &deleted));
        const aiScene* scene = importer.ReadFile(dir.Path() + "/tri.obj", 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        EXPECT_EQ(scene->mNumMeshes, 1u);
        EXPECT_GE(opens, 2); // the model and its material library
        EXPECT_EQ(test::OpenDescriptorCount(), before);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

// assimp 5.2.5 does not close a material library shorter than it can read: the failed import throws past the
// close. The system closes it when the importer goes.
TEST(SDLIOSystemImport, AFailedImportLeavesNoDescriptorOpen)
{
    test::TempDir dir;
    const std::string model = dir.Write("sponza.obj", test::ReadFile(test::Fixture("models", "short_library.obj")));
    dir.Write("sponza.mtl", test::ReadFile(test::Fixture("models", "short_library.mtl")));
    int opens = 0;
    bool deleted = false;
    const int before = test::OpenDescriptorCount();
    {
        Assimp::Importer importer;
        importer.SetIOHandler(new CountingIOSystem(&opens, &deleted));
        EXPECT_EQ(importer.ReadFile(model, 0), nullptr);
        EXPECT_STREQ(importer.GetErrorString(), "File is too small");
    }
    EXPECT_TRUE(deleted);
    EXPECT_EQ(test::OpenDescriptorCount(), before);
}

// A library the importer would crash on opens at its end: the import fails on the short read, and the system
// keeps the reason. A library it can read opens at its start.
TEST(SDLIOSystemImport, ALibraryTheImporterCannotTakeFailsTheImport)
{
    struct Case
    {
        const char* library;
        bool loads;
    };
    const Case cases[] = {{"map_Kd models/tex.png\n", false}, {"newmtl Red\nmap_Kd models/tex.png\n", true}};
    for (const Case& c : cases)
    {
        test::TempDir dir;
        const std::string model =
            dir.Write("sponza.obj", test::ReadFile(test::Fixture("models", "texture_before_newmtl.obj")));
        dir.Write("sponza.mtl", c.library);
        const int before = test::OpenDescriptorCount();
        {
            Assimp::Importer importer;
            SDLIOSystem* files = new SDLIOSystem();
            importer.SetIOHandler(files);
            const aiScene* scene = importer.ReadFile(model, 0);
            EXPECT_EQ(scene != nullptr, c.loads) << c.library << importer.GetErrorString();
            EXPECT_EQ(files->Refusal(), c.loads ? "" : "material library \"" + dir.Path() + "/sponza.mtl\", line 1: "
                                                         "\"map_Kd\" comes before any newmtl");
        }
        EXPECT_EQ(test::OpenDescriptorCount(), before);
    }
}
}
