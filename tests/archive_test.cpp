// The archive and its file layer: directory, reads, seeks, token reads, damaged archives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/status.h"
#include "tools/writers/archive_writer.h"

namespace {

// Drives the archive layer with images that BuildArchive makes in memory, so each test knows the
// exact bytes behind its entries. The parameterised fixture runs the reading tests on a stored and
// on a compressed image; the tests after it cover files on disk, damaged or oversized images and
// token reads. One archive is open at a time for the whole process, and each entry carries its own
// read position, which reads, seeks and scans all move. A refused image must leave the directory
// empty.
std::vector<uint8_t> Bytes (const std::string& text)
{
    return std::vector<uint8_t> (text.begin (), text.end ());
}

// Returns void because the ASSERT macros need it; a failure leaves this function but not the
// calling test. The image is a local that is gone on return, so the later reads need the layer to
// hold bytes of its own.
void Open (const std::vector<ArchiveEntryData>& entries, bool compressed)
{
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE (BuildArchive (entries, compressed, &image, &error)) << error;
    char message[256];
    ASSERT_TRUE (OpenArchiveFromMemory (image.data (), image.size (), "test.dat", message, sizeof message)) << message;
}

class ArchiveTest : public testing::TestWithParam<bool> {
protected:
    void SetUp () override
    {
        // The first and last entries end up with the same name once the backslash is read as a
        // slash, which gives the lookup test a duplicate to choose from.
        Open ({{"Demo\\Skrypt.txt", Bytes ("init set maxscenes 4 end_init")},
               {"empty.bin", {}},
               {"ten.bin", Bytes ("0123456789")},
               {"Demo/Skrypt.txt", Bytes ("second")}},
              GetParam ());
    }
    void TearDown () override { CloseArchive ("test.dat"); }
};

TEST_P (ArchiveTest, NamesUseForwardSlashesAndMatchExactly)
{
    ArchiveFile* script = FileFind ("Demo/Skrypt.txt");
    ASSERT_NE (script, nullptr);
    // 63 characters and the terminator fill the 64 bytes, so the width in the format and the array
    // size must change together.
    char token[64] = {};
    ASSERT_EQ (FileScan (script, "%63s", token), 1);
    EXPECT_STREQ (token, "init");  // the first match in directory order wins
    // Only the stored names are converted. The name asked for is compared as it stands, so a
    // backslash or another case finds nothing.
    EXPECT_EQ (FileFind ("Demo\\Skrypt.txt"), nullptr);
    EXPECT_EQ (FileFind ("demo/skrypt.txt"), nullptr);
}

TEST_P (ArchiveTest, EmptyEntryReadsNothing)
{
    ArchiveFile* file = FileFind ("empty.bin");
    ASSERT_NE (file, nullptr);
    char buffer[8];
    EXPECT_EQ (FileRead (buffer, 1, 8, file), 0u);
    int value = 7;
    // As with fscanf, running out of input before the first conversion gives EOF and not 0, and
    // the variable keeps its value.
    EXPECT_EQ (FileScan (file, "%d", &value), EOF);
    EXPECT_EQ (value, 7);
}

TEST_P (ArchiveTest, ShortReadCopiesWhatIsLeftInBytes)
{
    ArchiveFile* file = FileFind ("ten.bin");
    char buffer[16] = {};
    ASSERT_EQ (FileRead (buffer, 1, 0, file), 0u);
    // The result counts bytes, unlike fread, which counts whole items. Here 4 x 3 = 12 bytes are
    // asked for and 10 are left, so it returns 10 where fread would return 2.
    EXPECT_EQ (FileRead (buffer, 4, 3, file), 10u);
    EXPECT_EQ (std::string (buffer, 10), "0123456789");
    EXPECT_EQ (FileRead (buffer, 4, 3, file), 0u);
}

TEST_P (ArchiveTest, SeekClampsToTheEntry)
{
    ArchiveFile* file = FileFind ("ten.bin");
    // Origins 0, 1 and 2 count from the start, the current position and the end, as SEEK_SET,
    // SEEK_CUR and SEEK_END commonly do. A result of 1 says that the target lay outside the entry
    // and was clamped.
    struct Case {
        long offset;
        int origin;
        int result;
        uint32_t position;  // relative to the entry's start
    };
    // The rows run in order on one file, so a row with origin 1 starts where the row before it
    // ended: 3 + 2 gives 5, and the last row goes from 10 to -10 and is clamped to 0. Moving a row
    // changes what the next one expects.
    const Case cases[] = {
        {0, 2, 0, 10}, {1, 2, 1, 10}, {3, 0, 0, 3}, {2, 1, 0, 5}, {-1, 2, 0, 9},
        {11, 0, 1, 10}, {4, 7, 0, 10},  // unknown origin leaves the position
        {-20, 1, 1, 0},                 // before the start: clamped there
    };
    for (const Case& c : cases) {
        EXPECT_EQ (FileSeek (file, c.offset, c.origin), c.result) << c.offset << " " << c.origin;
        // The position counts from the start of the archive's data, not of the entry, so the
        // entry's start is taken off first.
        EXPECT_EQ (file->position - file->start, c.position) << c.offset << " " << c.origin;
    }
}

TEST_P (ArchiveTest, RewindRestartsTokenReads)
{
    ArchiveFile* file = FileFind ("Demo/Skrypt.txt");
    char token[64];
    int slots = 0;
    ASSERT_EQ (FileScan (file, "%63s", token), 1);
    ASSERT_EQ (FileScan (file, "%63s", token), 1);
    ASSERT_EQ (FileScan (file, "%63s", token), 1);
    // The three reads above used up "init", "set" and "maxscenes", which leaves the number next.
    ASSERT_EQ (FileScan (file, "%d", &slots), 1);
    EXPECT_EQ (slots, 4);
    // Binary and token reads share the position.
    char space;
    // The scan stops right behind the 4 without taking the space, so the binary read gets exactly
    // that byte.
    EXPECT_EQ (FileRead (&space, 1, 1, file), 1u);
    EXPECT_EQ (space, ' ');
    FileRewind (file);
    ASSERT_EQ (FileScan (file, "%63s", token), 1);
    EXPECT_STREQ (token, "init");
}

TEST_P (ArchiveTest, StreamStartsAtThePosition)
{
    ArchiveFile* file = FileFind ("ten.bin");
    FileSeek (file, 4, 0);
    FILE* stream = FileToStream (file);
    ASSERT_NE (stream, nullptr);
    // Zero-filled and larger than the ten-byte entry, so the text read into it is always
    // terminated.
    char buffer[16] = {};
    EXPECT_EQ (std::fread (buffer, 1, 16, stream), 6u);
    EXPECT_STREQ (buffer, "456789");
    // The stream covers the whole entry and merely starts at offset 4. Rewinding it therefore
    // gives all ten bytes, not the six that were left.
    std::rewind (stream);
    EXPECT_EQ (std::fread (buffer, 1, 16, stream), 10u);
    std::fclose (stream);
}

TEST_P (ArchiveTest, NothingIsFoundAfterClose)
{
    // TearDown closes again after this, so a close with nothing open has to be accepted.
    CloseArchive ("test.dat");
    EXPECT_EQ (ArchiveEntryCount (), 0);
    EXPECT_EQ (FileFind ("ten.bin"), nullptr);
}

// Bool gives false and then true, so each TEST_P runs once on a stored and once on a compressed
// archive.
INSTANTIATE_TEST_SUITE_P (StoredAndCompressed, ArchiveTest, testing::Bool ());

TEST (ArchiveOpenTest, AMissingNameIsRefusedWithItsName)
{
    Open ({{"a.txt", Bytes ("a")}}, false);
    // A pointer that is not null and is never followed. It shows that a refused open sets the
    // result to null and does not leave the caller's old value.
    ArchiveFile* file = reinterpret_cast<ArchiveFile*> (1);
    QuarnError error {};
    EXPECT_FALSE (FileOpenChecked ("Demo/nothing.lws", &file, &error));
    EXPECT_EQ (file, nullptr);
    EXPECT_STREQ (error.message, "Demo/nothing.lws: the archive holds no such file");
    EXPECT_STREQ (error.caption, "Error");
    EXPECT_EQ (error.exitCode, 1);
    ASSERT_TRUE (FileOpenChecked ("a.txt", &file, &error));
    EXPECT_STREQ (file->name, "a.txt");
    CloseArchive (nullptr);
}

TEST (ArchiveOpenTest, AMissingArchiveIsRefusedWithItsName)
{
    char message[512] = "";
    EXPECT_FALSE (TryOpenArchive ("/nonexistent/demo.dat", message, sizeof message));
    // The reason in brackets is the system's text for the error, so a missing file can be told
    // from one that may not be read.
    EXPECT_STREQ (message, "/nonexistent/demo.dat: cannot open the archive (No such file or directory)");
    EXPECT_EQ (ArchiveEntryCount (), 0);
}

// An archive read from disk gives the same entries as its image in memory, stored or compressed;
// a damaged file and a folder that is no production are refused with the path.
TEST (ArchiveOpenTest, ArchivesOnDiskReadAsInMemory)
{
    const std::string folder = testing::TempDir ();
    for (const bool compressed : {false, true}) {
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE (BuildArchive ({{"Demo\\a.txt", Bytes ("hello world")}, {"empty.bin", {}}, {"b.bin", Bytes ("0123")}},
                                   compressed, &image, &error));
        const std::string path = folder + (compressed ? "/disk-compressed.dat" : "/disk-stored.dat");
        FILE* out = std::fopen (path.c_str (), "wb");
        ASSERT_NE (out, nullptr);
        std::fwrite (image.data (), 1, image.size (), out);
        std::fclose (out);

        char message[512] = "";
        ASSERT_TRUE (TryOpenArchive (path.c_str (), message, sizeof message)) << message;
        ASSERT_EQ (ArchiveEntryCount (), 3);
        ArchiveFile* a = FileFind ("Demo/a.txt");
        ArchiveFile* b = FileFind ("b.bin");
        ASSERT_NE (a, nullptr);
        ASSERT_NE (b, nullptr);
        char text[32] = {};
        // Asks for 32 bytes where the entry holds 11. The zero-filled rest of the array terminates
        // the text.
        EXPECT_EQ (FileRead (text, 1, sizeof text, a), 11u);
        EXPECT_STREQ (text, "hello world");
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (FileData (b)), b->size), "0123");
        CloseArchive (nullptr);

        // Cut inside its data, either form is refused. A compressed body cut only in its check value
        // is whole: it is read with a warning.
        const std::string cut = path + ".cut";
        out = std::fopen (cut.c_str (), "wb");
        // In the stored form 8 bytes take all of "0123" and the last 4 of "hello world". In the
        // compressed form they take the 4-byte check value that ends a zlib stream and 4 bytes of
        // the data before it.
        std::fwrite (image.data (), 1, image.size () - 8, out);
        std::fclose (out);
        EXPECT_FALSE (TryOpenArchive (cut.c_str (), message, sizeof message)) << compressed;
        EXPECT_NE (std::strstr (message, cut.c_str ()), nullptr) << message;
        EXPECT_EQ (ArchiveEntryCount (), 0);
        if (compressed) {
            out = std::fopen (cut.c_str (), "wb");
            // Two bytes lie within the 4-byte check value, so the compressed data itself is
            // complete and all three entries can be read.
            std::fwrite (image.data (), 1, image.size () - 2, out);
            std::fclose (out);
            testing::internal::CaptureStderr ();
            EXPECT_TRUE (TryOpenArchive (cut.c_str (), message, sizeof message)) << message;
            EXPECT_THAT (testing::internal::GetCapturedStderr (),
                         testing::HasSubstr ("the compressed body ends before its check value"));
            EXPECT_EQ (ArchiveEntryCount (), 3);
            CloseArchive (nullptr);
        }
    }
    char message[512] = "";
    // A folder is a production only with its timeline script, which is looked for before anything
    // below the folder is read.
    EXPECT_FALSE (TryOpenArchive (folder.c_str (), message, sizeof message));
    EXPECT_NE (std::strstr (message, "not a production folder: it holds no Demo/Skrypt.txt"), nullptr) << message;
}

// Damaged archives: each is refused with a message naming the archive and the fault.
TEST (ArchiveOpenTest, DamagedArchivesAreRefused)
{
    std::vector<uint8_t> good;
    std::string error;
    ASSERT_TRUE (BuildArchive ({{"a.txt", Bytes ("hello")}, {"b.txt", Bytes ("world")}}, true, &good, &error));
    std::vector<uint8_t> stored;
    ASSERT_TRUE (BuildArchive ({{"a.txt", Bytes ("hello")}, {"b.txt", Bytes ("world")}}, false, &stored, &error));

    // Changes the length in the header, the four bytes behind the format letter, and leaves the
    // compressed data as it was. The body really inflates to 68 bytes, so 10 is too small and 2000
    // too large.
    auto withLength = [&] (uint32_t length) {
        std::vector<uint8_t> image = good;
        std::memcpy (image.data () + 1, &length, 4);
        return image;
    };
    auto corrupted = good;
    // Byte 8 lies behind the 5-byte header, so the damage is in the zlib stream and the length
    // still reads correctly.
    corrupted[8] ^= 0x5a;
    auto truncatedBody = stored;
    truncatedBody.resize (stored.size () - 3);  // the last entry runs past the body
    auto manyEntries = stored;
    // Byte 1 is the low byte of the entry count, which turns 2 into 255.
    manyEntries[1] = 0xff;  // entry count 255: the directory runs past the body
    auto longName = std::vector<uint8_t> {'s', 1, 0, 0, 0, 0};
    longName.insert (longName.end (), 300, 'x');
    longName.push_back (0);
    // Ends the record with as many bytes as a real one has behind its name, so the length of the
    // name is the only thing wrong with it.
    longName.insert (longName.end (), 20, 0);
    auto unterminated = std::vector<uint8_t> {'s', 1, 0, 0, 0, 0, 'a', 'b', 'c'};
    // The size of "a.txt" (5) one byte off either way: "b.txt" then ends before or past the body.
    const size_t firstSize = 1 + 4 + 1 + 5 + 1 + 16;
    auto firstLonger = stored;
    // The data begins at offset 58 of the body, behind the count and two records of 27 bytes. With
    // 6 bytes for "a.txt", "b.txt" starts at 64 and would end at 69, one past the 68 bytes there
    // are.
    firstLonger[firstSize] = 6;

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "empty"},
        {"header cut", {'c', 1, 2}, "too short"},
        {"zlib damaged", corrupted, "damaged"},
        {"inflates longer than the directory fits", withLength (10), "runs past"},
        {"inflates shorter", withLength (2000), "inflates to"},
        {"absurd length", withLength (0xfffffff0u), "more than"},
        {"entry past body", truncatedBody, "runs past"},
        {"directory past body", manyEntries, "runs past"},
        {"name over 255", longName, "255"},
        {"name unterminated", unterminated, "runs past"},
        {"no count", {'s', 1, 0}, "too short"},
        {"entry one byte long", firstLonger, "entry \"b.txt\" (5 bytes at offset 64) runs past the end of the body (68 bytes)"},
    };
    for (const Case& c : cases) {
        char message[256] = {};
        EXPECT_FALSE (OpenArchiveFromMemory (c.image.data (), c.image.size (), "bad.dat", message, sizeof message)) << c.what;
        EXPECT_NE (std::strstr (message, "bad.dat"), nullptr) << c.what << ": " << message;
        // Each row expects its own fault, so an image that is refused for some other reason fails
        // here.
        EXPECT_NE (std::strstr (message, c.message), nullptr) << c.what << ": " << message;
        EXPECT_EQ (ArchiveEntryCount (), 0) << c.what;
    }
}

// Bytes that no entry holds are left unread: the entries are read as the directory gives them, with
// one warning naming the archive.
TEST (ArchiveOpenTest, BytesAfterTheEntriesAreNotUsed)
{
    std::vector<uint8_t> stored;
    std::string error;
    ASSERT_TRUE (BuildArchive ({{"a.txt", Bytes ("hello")}, {"b.txt", Bytes ("world")}}, false, &stored, &error));
    auto trailing = stored;
    trailing.push_back ('!');
    auto firstShorter = stored;  // the size of "a.txt" one byte short: "b.txt" starts a byte early
    // Entries lie end to end by their sizes, so 4 leaves "hell" for the first and moves the second
    // to "oworl". The final "d" is the one byte not used.
    firstShorter[1 + 4 + 1 + 5 + 1 + 16] = 4;
    // A compressed body whose stream inflates to three bytes more than its header says.
    std::vector<uint8_t> body (stored.begin () + 1, stored.end ());
    // Taken before the three bytes are added, so the header says 68 while the stream gives 71.
    const uint32_t bodyLength = uint32_t (body.size ());
    body.insert (body.end (), {'x', 'y', 'z'});
    // The largest size the packed data can have. compress needs that much room and then sets the
    // variable to the size it used, which the resize below trims to.
    uLongf packedLength = compressBound (uLong (body.size ()));
    std::vector<uint8_t> longer (5 + packedLength);
    ASSERT_EQ (compress (longer.data () + 5, &packedLength, body.data (), uLong (body.size ())), Z_OK);
    longer.resize (5 + packedLength);
    longer[0] = 'c';
    std::memcpy (longer.data () + 1, &bodyLength, 4);

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        std::string warning;
        std::vector<std::pair<const char*, const char*>> entries;
    };
    const Case cases[] = {
        {"a byte after the last entry", trailing, "bad.dat: 1 bytes after the last entry are not used",
         {{"a.txt", "hello"}, {"b.txt", "world"}}},
        {"an entry one byte short", firstShorter, "bad.dat: 1 bytes after the last entry are not used",
         {{"a.txt", "hell"}, {"b.txt", "oworl"}}},
        {"data without entries", {'s', 0, 0, 0, 0, 'x'}, "bad.dat: 1 bytes after the last entry are not used", {}},
        {"a stream longer than its header", longer,
         "bad.dat: the body inflates to more than the " + std::to_string (bodyLength) +
             " bytes its header says: the bytes beyond are not used",
         {{"a.txt", "hello"}, {"b.txt", "world"}}},
    };
    for (const Case& c : cases) {
        char message[256] = {};
        testing::internal::CaptureStderr ();
        EXPECT_TRUE (OpenArchiveFromMemory (c.image.data (), c.image.size (), "bad.dat", message, sizeof message))
            << c.what << ": " << message;
        // Compares all of the captured text, so a second warning or any other output fails the
        // test too.
        EXPECT_EQ (testing::internal::GetCapturedStderr (), "warning: " + c.warning + "\n") << c.what;
        ASSERT_EQ (ArchiveEntryCount (), int (c.entries.size ())) << c.what;
        for (const auto& [name, text] : c.entries) {
            ArchiveFile* file = FileFind (name);
            ASSERT_NE (file, nullptr) << c.what << ": " << name;
            EXPECT_EQ (std::string (reinterpret_cast<const char*> (FileData (file)), file->size), text) << c.what;
        }
    }
    CloseArchive (nullptr);
}

// An archive whose body would be larger than the layer takes is refused before anything is
// allocated or inflated, the message naming both sizes: a header claiming 2 GiB, and a stored
// archive of 1.5 GiB on disk (a sparse file: nothing of it is written).
TEST (ArchiveOpenTest, BodiesBeyondTheLimitAreRefusedBeforeTheyAreRead)
{
    // Deflate can expand data about a thousandfold, so 3 MiB could give the 2 GiB claimed. A
    // smaller image might be refused as impossible and never reach the size limit.
    std::vector<uint8_t> claim (3 << 20, 0x55);  // enough compressed bytes for the claim to be possible
    claim[0] = 'c';
    const uint32_t length = 0x80000000u;
    std::memcpy (claim.data () + 1, &length, 4);
    char message[256] = {};
    EXPECT_FALSE (OpenArchiveFromMemory (claim.data (), claim.size (), "big.dat", message, sizeof message));
    // Stops before the limit itself, so the test does not depend on its value. The check below for
    // the closing bracket shows that the message was not cut short.
    EXPECT_NE (std::strstr (message, "big.dat: the header says the body inflates to 2147483648 bytes, more than "), nullptr)
        << message;
    EXPECT_NE (std::strstr (message, " bytes)"), nullptr) << message;

    const std::string path = testing::TempDir () + "quarn-big-" + std::to_string (getpid ()) + ".dat";
    FILE* file = std::fopen (path.c_str (), "wb");
    ASSERT_NE (file, nullptr);
    std::fputc ('s', file);
    std::fclose (file);
    // 3 x 2^29 is 1610612736, the size named in the message. The file begins with the letter of a
    // stored archive, and truncate extends it without writing data.
    ASSERT_EQ (truncate (path.c_str (), off_t (3) << 29), 0);
    EXPECT_FALSE (TryOpenArchive (path.c_str (), message, sizeof message));
    EXPECT_NE (std::strstr (message, "the archive is 1610612736 bytes, more than "), nullptr) << message;
    EXPECT_EQ (ArchiveEntryCount (), 0);
    std::remove (path.c_str ());
}

// Token reads behave as fscanf on the same bytes.
TEST (FileScanTest, MatchesTheCLibrary)
{
    // Mixes numbers, times with colons and a line break, so that the formats below meet both
    // matches and mismatches.
    const std::string text = "  word 12 -7 3.25e1 ff 1:05:250 0:90:0\n\t:4 :x last";
    Open ({{"t.txt", Bytes (text)}}, false);
    ArchiveFile* file = FileFind ("t.txt");
    // The size leaves out the string's terminator, so the C stream ends at the same byte as the
    // entry.
    FILE* reference = fmemopen (const_cast<char*> (text.data ()), text.size (), "r");
    ASSERT_NE (reference, nullptr);

    // The first eleven formats match, up to the 0 of "0:90:0". The next ":%d" meets a line break
    // and fails, because a literal colon does not skip white space; "%63s" then takes ":4". The
    // same happens with ":x", and the last two formats run past "last" to the end of the text.
    const char* formats[] = {"%63s", "%d", "%d", "%f", "%x", "%d", ":%d", ":%d", "%d", ":%d", ":%d",
                             ":%d", "%63s", ":%d", "%63s", "%63s", "%d", "%63s"};
    for (const char* format : formats) {
        char ours[64] = {}, theirs[64] = {};
        int oursResult, theirsResult;
        // The conversion letter decides the type of the variable; "%x" falls to the last branch
        // with "%d" and is read into an int.
        if (std::strchr (format, 's') != nullptr) {
            oursResult = FileScan (file, format, ours);
            theirsResult = std::fscanf (reference, format, theirs);
            EXPECT_STREQ (ours, theirs) << format;
        } else if (std::strchr (format, 'f') != nullptr) {
            float a = -1, b = -1;
            oursResult = FileScan (file, format, &a);
            theirsResult = std::fscanf (reference, format, &b);
            EXPECT_EQ (a, b) << format;
        } else {
            // Both start from the same value, so a conversion that fails must leave ours untouched
            // just as the C library leaves its own.
            int a = -1, b = -1;
            oursResult = FileScan (file, format, &a);
            theirsResult = std::fscanf (reference, format, &b);
            EXPECT_EQ (a, b) << format;
        }
        EXPECT_EQ (oursResult, theirsResult) << format;
        // Checked after failed reads as well, since a scan that consumed one byte too many would
        // only show up in a later token.
        EXPECT_EQ (long (file->position - file->start), std::ftell (reference)) << format;
    }
    std::fclose (reference);
}

}  // namespace
