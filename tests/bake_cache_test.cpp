// The bake cache on disk: where it lives, what counts as an entry, and how entries are written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/bake_cache.h"

namespace {

// mkdtemp replaces the X's in place and makes the folder, so the template has to be a writable
// array and not a string literal. Each test calls this for a folder of its own and removes it as
// its last step.
std::string TemporaryFolder ()
{
    char folder[] = "/tmp/quarn-bake-cache-test-XXXXXX";
    EXPECT_NE (mkdtemp (folder), nullptr);
    return folder;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> FileBytes (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::vector<uint8_t> ((std::istreambuf_iterator<char> (in)), {});
}

// Writes straight to the path, past WriteBakeCacheEntry, so a test can put down bytes the writer
// would not produce. Truncation matters: without it a shortened entry would keep the old file's
// tail.
void WriteBytes (const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (bytes.data ()), static_cast<std::streamsize> (bytes.size ()));
}

// The hasher has to be begun, fed and finished in this order. Only the characters count, without
// the terminating zero, so equal texts give equal keys.
QuarnBakeKey KeyOf (const std::string& text)
{
    QuarnBakeHasher hasher;
    BeginBakeKey (&hasher);
    AddToBakeKey (&hasher, text.data (), text.size ());
    return FinishBakeKey (&hasher);
}

// Sets or clears the environment for the test's life and puts it back after.
struct Environment {
    // Variables that had a value before Set, with that value copied, since the pointer from getenv
    // need not survive the setenv that follows.
    std::vector<std::pair<std::string, std::string>> saved;
    // Variables that did not exist before Set; they are removed again, as an empty value would not
    // be the same as none.
    std::vector<std::string> unset;
    // A null value clears the variable. Each name is to be Set once per object, as the test does,
    // because the saved values go back in the order they were noted.
    void Set (const char* name, const char* value)
    {
        if (const char* old = std::getenv (name))
            saved.push_back ({name, old});
        else
            unset.push_back (name);
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }
    ~Environment ()
    {
        for (const auto& [name, value] : saved)
            setenv (name.c_str (), value.c_str (), 1);
        for (const std::string& name : unset)
            unsetenv (name.c_str ());
    }
};

TEST (BakeCacheTest, FolderFollowsTheCacheHomeAndCanBeTurnedOff)
{
    const std::string root = TemporaryFolder ();
    mkdir ((root + "/home").c_str (), 0700);
    mkdir ((root + "/xdg").c_str (), 0700);
    mkdir ((root + "/linked").c_str (), 0700);
    mkdir ((root + "/linkhome").c_str (), 0700);
    // Here the cache home is a real folder and the quarn folder inside it is the link; in the
    // cases below the cache home itself is the link.
    symlink ((root + "/linked").c_str (), (root + "/linkhome/quarn").c_str ());
    // A cache home moved elsewhere through a link: to a folder of ours, and of another user's.
    mkdir ((root + "/moved").c_str (), 0700);
    symlink ((root + "/moved").c_str (), (root + "/ownlink").c_str ());
    mkdir ((root + "/theirs").c_str (), 0700);
    // Giving a folder to another user normally needs root. Where chown fails the folder stays
    // ours, so the last case then expects it to be used rather than refused.
    const bool foreign = chown ((root + "/theirs").c_str (), geteuid () + 4321, getegid ()) == 0;
    symlink ((root + "/theirs").c_str (), (root + "/theirlink").c_str ());
    struct Case {
        const char* what;
        std::string xdg;                  // empty: unset
        const char* setting;              // QUARN_BAKE_CACHE, null: unset
        std::string folder;               // empty: no cache
    };
    const Case cases[] = {
        {"the cache home", root + "/xdg", nullptr, root + "/xdg/quarn"},
        {"a cache home not yet made", root + "/xdg/new", nullptr, root + "/xdg/new/quarn"},
        {"no cache home: under HOME", "", nullptr, root + "/home/.cache/quarn"},
        {"a relative cache home counts for nothing", "relative/cache", nullptr, root + "/home/.cache/quarn"},
        {"turned off", root + "/xdg", "off", ""},
        {"turned off with 0", root + "/xdg", "0", ""},
        {"any other setting keeps it", root + "/xdg", "on", root + "/xdg/quarn"},
        {"a folder that is a link is not used", root + "/linkhome", nullptr, ""},
        {"a cache home linked to a folder of ours is used", root + "/ownlink", nullptr, root + "/ownlink/quarn"},
        {"a cache home linked to another user's folder is not", root + "/theirlink", nullptr, foreign ? "" : root + "/theirlink/quarn"},
    };
    // The capture spans all the cases, not one at a time, because the message is counted over the
    // whole run.
    testing::internal::CaptureStderr ();
    for (const Case& c : cases) {
        // Made anew for each case, so its destructor puts the variables back before the next case
        // sets its own.
        Environment environment;
        environment.Set ("HOME", (root + "/home").c_str ());
        environment.Set ("XDG_CACHE_HOME", c.xdg.empty () ? nullptr : c.xdg.c_str ());
        environment.Set ("QUARN_BAKE_CACHE", c.setting);
        char folder[kBakeCachePathLength] = "";
        const bool used = BakeCacheFolder (folder);
        EXPECT_EQ (used, !c.folder.empty ()) << c.what;
        if (used) {
            EXPECT_EQ (std::string (folder), c.folder) << c.what;
            struct stat info {};
            // lstat does not follow a link in the last part of the path, so quarn itself must be a
            // real folder, while a linked cache home before it is still followed.
            EXPECT_EQ (lstat (folder, &info), 0) << c.what;
            EXPECT_TRUE (S_ISDIR (info.st_mode)) << c.what;
        }
    }
    // A cache turned off by a link is said, once a run.
    const std::string said = testing::internal::GetCapturedStderr ();
    EXPECT_NE (said.find ("linkhome/quarn\" is a symbolic link: the caches are off for this run"), std::string::npos) << said;
    // The second search starts one character after the first hit, so it finds nothing when the
    // words occur once.
    EXPECT_EQ (said.find ("caches are off", said.find ("caches are off") + 1), std::string::npos) << said;
    std::system (("rm -rf " + root).c_str ());
}

// Entries whose checksum holds but whose values no bake gives are not read (the surface is baked
// again); any value a bake can give is.
TEST (BakeCacheTest, ValuesNoBakeGivesAreNotRead)
{
    const std::string folder = TemporaryFolder ();
    const QuarnBakeKey key = KeyOf ("recomputed checksum");
    // The limit itself still counts as a value a bake can give. NaN needs its own case because
    // every ordered comparison with it is false, so a test for "too large" alone would let it
    // pass.
    const struct {
        float value;
        bool read;
    } cases[] = {
        {0.0f, true},
        {-9.4f, true},
        {kMaxTransferCoefficient, true},
        {9.5f, false},
        {-1e38f, false},
        {std::numeric_limits<float>::infinity (), false},
        {-std::numeric_limits<float>::infinity (), false},
        {std::numeric_limits<float>::quiet_NaN (), false},
    };
    for (const auto& c : cases) {
        const std::vector<float> floats = {0.5f, c.value, -0.25f, 1.0f};
        // The writer makes the entry, so its checksum matches and only the value can be the reason
        // for a refusal. The key stays the same, so each pass also replaces the entry of the pass
        // before.
        ASSERT_TRUE (WriteBakeCacheEntry (folder.c_str (), key, floats.data (), floats.size ()));
        std::vector<float> read (floats.size ());
        EXPECT_EQ (ReadBakeCacheEntry (folder.c_str (), key, read.data (), read.size ()), c.read) << c.value;
    }
    std::system (("rm -rf " + folder).c_str ());
}

TEST (BakeCacheTest, DamagedOrForeignEntriesAreNotRead)
{
    const std::string folder = TemporaryFolder ();
    const QuarnBakeKey key = KeyOf ("object bytes and parameters");
    const std::vector<float> floats = {1.5f, -2.25f, 0.0f, 3.0f, 1e-3f, 4.2f, -0.5f, 7.0f};
    ASSERT_TRUE (WriteBakeCacheEntry (folder.c_str (), key, floats.data (), floats.size ()));
    char path[kBakeCachePathLength];
    BakeCacheEntryPath (folder.c_str (), key, path);
    const std::vector<uint8_t> good = FileBytes (path);

    std::vector<float> read (floats.size ());
    ASSERT_TRUE (ReadBakeCacheEntry (folder.c_str (), key, read.data (), read.size ()));
    EXPECT_EQ (read, floats);

    struct Case {
        const char* what;
        void (*damage) (std::vector<uint8_t>& bytes);
    };
    // The offsets depend on the entry's layout: the magic starts at byte 0, byte 8 belongs to the
    // key, byte 40 to a float, and the last byte to the checksum. A change of layout has to be
    // followed here.
    const Case cases[] = {
        {"cut short", [] (std::vector<uint8_t>& b) { b.resize (b.size () - 5); }},
        {"a byte more", [] (std::vector<uint8_t>& b) { b.push_back (0); }},
        {"empty", [] (std::vector<uint8_t>& b) { b.clear (); }},
        {"a flipped bit in a float", [] (std::vector<uint8_t>& b) { b[40] ^= 0x10; }},
        {"a flipped bit in the checksum", [] (std::vector<uint8_t>& b) { b.back () ^= 0x01; }},
        {"another magic", [] (std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"another key inside", [] (std::vector<uint8_t>& b) { b[8] ^= 0xff; }},
    };
    for (const Case& c : cases) {
        // Each case starts from the intact bytes, so one kind of damage is tested at a time.
        std::vector<uint8_t> bytes = good;
        c.damage (bytes);
        WriteBytes (path, bytes);
        EXPECT_FALSE (ReadBakeCacheEntry (folder.c_str (), key, read.data (), read.size ())) << c.what;
    }

    // A stale entry: right file, written for a surface of another vertex count.
    WriteBytes (path, good);
    // Asks for 24 floats where the entry holds 8.
    std::vector<float> more (floats.size () + 16);
    EXPECT_FALSE (ReadBakeCacheEntry (folder.c_str (), key, more.data (), more.size ()));
    // Another key's entry under this key's name.
    const QuarnBakeKey other = KeyOf ("other object");
    char otherPath[kBakeCachePathLength];
    BakeCacheEntryPath (folder.c_str (), other, otherPath);
    // The file name now says one key and the bytes inside hold another, so the name alone must not
    // be enough.
    WriteBytes (otherPath, good);
    EXPECT_FALSE (ReadBakeCacheEntry (folder.c_str (), other, read.data (), read.size ()));
    // A link to a good entry is not followed.
    unlink (otherPath);
    ASSERT_EQ (symlink (path, otherPath), 0);
    EXPECT_FALSE (ReadBakeCacheEntry (folder.c_str (), other, read.data (), read.size ()));
    // Rewritten, the damaged entry reads again.
    WriteBytes (path, {1, 2, 3});
    ASSERT_TRUE (WriteBakeCacheEntry (folder.c_str (), key, floats.data (), floats.size ()));
    EXPECT_TRUE (ReadBakeCacheEntry (folder.c_str (), key, read.data (), read.size ()));
    std::system (("rm -rf " + folder).c_str ());
}

TEST (BakeCacheTest, WritesReplaceALinkAndLeaveNoTemporaryFiles)
{
    const std::string folder = TemporaryFolder ();
    const std::string victim = folder + "/victim";
    WriteBytes (victim, {'k', 'e', 'e', 'p'});
    const QuarnBakeKey key = KeyOf ("linked entry");
    char path[kBakeCachePathLength];
    BakeCacheEntryPath (folder.c_str (), key, path);
    // The link sits at the very path the entry will be written to; a plain open for writing would
    // follow it and overwrite the victim.
    ASSERT_EQ (symlink (victim.c_str (), path), 0);

    const float floats[4] = {1, 2, 3, 4};
    ASSERT_TRUE (WriteBakeCacheEntry (folder.c_str (), key, floats, 4));
    EXPECT_EQ (FileBytes (victim), (std::vector<uint8_t> {'k', 'e', 'e', 'p'})) << "written through the link";
    struct stat info {};
    ASSERT_EQ (lstat (path, &info), 0);
    EXPECT_TRUE (S_ISREG (info.st_mode)) << "the link is replaced by the entry";
    // Zeroed first, so the 4 checked below can only have come from the entry.
    float read[4] = {};
    EXPECT_TRUE (ReadBakeCacheEntry (folder.c_str (), key, read, 4));
    EXPECT_EQ (read[3], 4.0f);

    // Only the victim and the entry are left.
    int files = 0;
    // ls -A prints one name a line into a pipe, hidden files included but not . and .., so a
    // leftover temporary file with a leading dot is counted too. If popen fails the loop is
    // skipped and the count of 0 fails the test.
    for (FILE* list = popen (("ls -A " + folder).c_str (), "r"); list != nullptr;) {
        char line[512];
        if (std::fgets (line, sizeof line, list) == nullptr) {
            pclose (list);
            break;
        }
        ++files;
    }
    EXPECT_EQ (files, 2);
    std::system (("rm -rf " + folder).c_str ());
}

TEST (BakeCacheTest, KeysTellInputsApart)
{
    const QuarnBakeKey a = KeyOf ("abc");
    EXPECT_EQ (std::memcmp (a.bytes, KeyOf ("abc").bytes, sizeof a.bytes), 0);
    // One text differs in its last byte, one is a byte shorter and one has a space more, so a key
    // that ignored the length or the tail of its input would be caught.
    for (const char* other : {"abd", "ab", "abc "}) {
        const QuarnBakeKey b = KeyOf (other);
        EXPECT_NE (std::memcmp (a.bytes, b.bytes, sizeof a.bytes), 0) << other;
    }
}

}  // namespace
