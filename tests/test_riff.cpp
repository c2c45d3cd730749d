#include "platform/riff.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/riff_bytes.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

class Riff : public ::testing::Test {
  protected:
    void SetUp() override { path = freshTestFolder("riff") / "file.riff"; }
    void TearDown() override {
        platform::closeRiff(file);
        fs::remove_all(path.parent_path());
    }
    void open(const std::string& bytes) {
        writeBytes(path, bytes);
        file = platform::openRiff(path.c_str());
        ASSERT_NE(file, nullptr);
    }
    fs::path path;
    platform::RiffFile* file = nullptr;
};

// The "WAVE" form: an odd "abc" chunk, a list holding "in  ", then "next".
TEST_F(Riff, DescendReadAndAscendFollowTheChunks) {
    std::string list = chunk("LIST", "INFO" + chunk("in  ", "1234"));
    open(chunk("RIFF", "WAVE" + chunk("abc ", "xyz") + list + chunk("next", "ABCDEF")));
    platform::RiffChunk form{};
    ASSERT_TRUE(platform::descendIntoForm(file, platform::riffCode("WAVE"), &form));
    EXPECT_EQ(platform::riffPosition(file), 12u);

    platform::RiffChunk odd{};
    ASSERT_TRUE(platform::descendIntoChunk(file, form, platform::riffCode("abc "), &odd));
    EXPECT_EQ(odd.size, 3u);
    // A read is a plain file read: it runs on past the chunk into the next header.
    char bytes[6] = {};
    EXPECT_EQ(platform::readRiff(file, bytes, 6), 6);
    EXPECT_EQ(std::string(bytes, 6), std::string("xyz\0LI", 6));
    ASSERT_TRUE(platform::ascendFromChunk(file, odd));
    EXPECT_EQ(platform::riffPosition(file), 24u); // past the pad byte

    platform::RiffChunk listChunk{};
    ASSERT_TRUE(platform::descendIntoChunk(file, form, platform::riffCode("LIST"), &listChunk));
    EXPECT_EQ(listChunk.formType, platform::riffCode("INFO"));
    platform::RiffChunk inner{};
    ASSERT_TRUE(platform::descendIntoChunk(file, listChunk, platform::riffCode("in  "), &inner));
    ASSERT_TRUE(platform::ascendFromChunk(file, inner));
    // A search inside the list stops at the list's end.
    platform::RiffChunk missing{};
    EXPECT_FALSE(platform::descendIntoChunk(file, listChunk, platform::riffCode("next"), &missing));

    platform::RiffChunk next{};
    ASSERT_TRUE(platform::descendIntoChunk(file, form, platform::riffCode("next"), &next));
    EXPECT_EQ(next.size, 6u);
    char tail[16] = {};
    EXPECT_EQ(platform::readRiff(file, tail, 16), 6); // the file's end bounds the read
    EXPECT_EQ(platform::readRiff(file, tail, 16), 0);
    // Searching forward never finds what lies behind.
    EXPECT_FALSE(platform::descendIntoChunk(file, form, platform::riffCode("abc "), &missing));
}

TEST_F(Riff, OnlyRegularFilesOpen) {
    EXPECT_EQ(platform::openRiff(nullptr), nullptr);
    EXPECT_EQ(platform::openRiff(fs::temp_directory_path().c_str()), nullptr);
    EXPECT_EQ(platform::openRiff((path.string() + ".none").c_str()), nullptr);
}

} // namespace
