/*
 * Checks reading and writing against a real folder: line reads with a length limit, whole-file
 * reads, writes that replace a file in one step, and a lock between writers. Each test gets a
 * folder of its own, made before it and removed after it. A test plants files, links or pipes
 * there, calls the function under test and then looks at the folder again through Read and Names,
 * so that a leftover temporary file shows up as well as wrong content. Where the text of an error
 * is compared, it starts with the path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "data/Errors.h"
#include "data/FileAccess.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time in separate
        // processes out of each other's folder.
        folder_ =
            fs::temp_directory_path() / ("korvane-files-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have died before its TearDown; its files would
        // upset the comparisons of Names.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        // Removing the entries needs write and search permission on the folder, so the owner gets
        // them back first, whatever a test did to them.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before its path is handed out.
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
        return PathOf(name);
    }
    // A file that cannot be opened reads as an empty string, so a missing result shows as a
    // difference from the expected bytes, not as an error of its own.
    static std::string Read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename());
        // A directory iterator gives the entries in no defined order; sorting makes the list
        // comparable. Hidden names such as ".state.jsonl.x.tmp" are in it too.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

TEST_F(FileAccessTest, ReadsLinesWithTheirNumbersAndLineEnds) {
    // Only the "\n" is taken off a line: "one" keeps its "\r", the empty second line still counts,
    // and "three" comes with LineEnded false because the stream stops without a newline.
    std::istringstream stream("one\r\n\ntwo\nthree");
    TextFileReader file(stream, "x.txt");
    std::vector<std::tuple<std::string, int, bool>> lines;
    for (std::string line; file.ReadLine(line);)
        lines.emplace_back(line, file.LineNumber(), file.LineEnded());
    EXPECT_EQ(lines, (std::vector<std::tuple<std::string, int, bool>>{
                         {"one\r", 1, true}, {"", 2, true}, {"two", 3, true}, {"three", 4, false}}));
    // The s suffix keeps the zero byte and the "c" behind it; as a plain C string the text would
    // stop before them. The read must give back all 8 bytes, line ends included.
    const std::string bytes = "a\r\nb\n\n\0c"s;
    EXPECT_EQ(ReadFileBytes(Write("whole.txt", bytes)), bytes);
}

TEST_F(FileAccessTest, ALineLongerThanTheLimitIsAnErrorNamingItsNumber) {
    // The newline is not counted against the limit: the second line has exactly MaxLineBytes
    // characters and passes, while the fourth has one more and throws.
    std::istringstream stream("ok\n" + std::string(MaxLineBytes, 'x') + "\nok\n" +
                              std::string(MaxLineBytes + 1, 'y'));
    TextFileReader file(stream, "long.txt");
    std::string line;
    ASSERT_TRUE(file.ReadLine(line));
    ASSERT_TRUE(file.ReadLine(line));  // exactly the limit
    ASSERT_TRUE(file.ReadLine(line));
    try {
        file.ReadLine(line);
        FAIL() << "read a line of " << line.size() << " bytes";
    } catch (const RangeError& error) {
        EXPECT_EQ(std::string(error.what()), "long.txt: line 4 is longer than 1048576 bytes");
    }
    // Bounds the memory, not just the result: the buffer may have doubled past the limit once, but
    // must not have grown with whatever else the input holds.
    EXPECT_LE(line.capacity(), 2 * MaxLineBytes);
}

// An empty file: nothing to peek or take, and no block made to move bytes in.
TEST_F(FileAccessTest, PeekingAnEmptyFileGivesNothing) {
    std::istringstream stream("");
    TextFileReader file(stream, "empty.txt");
    EXPECT_EQ(file.PeekBytes(8), "");
    char byte = 0;
    EXPECT_EQ(file.ReadBytes(&byte, 1), 0u);
    std::string line;
    EXPECT_FALSE(file.ReadLine(line));
}

// The device gives zero bytes without end and without a newline, so it is the limit on a line's
// length that ends this read.
TEST_F(FileAccessTest, DevZeroStopsAtTheFirstLine) {
    if (!fs::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    EXPECT_THROW(ReadFileBytes("/dev/zero"), RangeError);
}

TEST_F(FileAccessTest, AFolderOrAMissingFileIsAnInputOutputErrorNamingThePath) {
    // The two reasons differ because the system lets a folder be opened for reading and fails only
    // at the read, while a missing file fails at the open.
    const std::pair<std::string, std::string> cases[] = {
        {folder_.string(), ": cannot read the file: Is a directory"},
        {PathOf("missing.txt"), ": cannot open the file: No such file or directory"},
    };
    for (const auto& [path, reason] : cases) {
        try {
            ReadFileBytes(path);
            ADD_FAILURE() << path;
        } catch (const IoError& error) {
            EXPECT_EQ(std::string(error.what()), path + reason);
        }
    }
}

TEST_F(FileAccessTest, APipeIsReadLikeAFile) {
    const std::string fifo = PathOf("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string bytes = std::string(200'000, 'p') + "\nend\n";
    // Opening a pipe blocks until the other end is opened too, so the writer needs a thread of its
    // own. The 200,005 bytes are more than a pipe usually holds at once, so the reader has to go
    // on after partial reads.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
    const std::string read = ReadFileBytes(fifo);
    writer.join();
    EXPECT_EQ(read, bytes);
}

TEST_F(FileAccessTest, WritingReplacesTheFileWholeAndLeavesNothingBeside) {
    const std::string path = PathOf("result.txt");
    WriteFileAtomically(path, "first\r\n");
    // The second write meets an existing file, so this covers both creating and replacing. Text
    // mode is ruled out as well, since "\r\n" must come back unchanged.
    WriteFileAtomically(path, "second\r\n");
    EXPECT_EQ(Read(path), "second\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"result.txt"});
}

// A replacement is a new file that would get default permissions; the mode of the old one has to
// be carried over.
TEST_F(FileAccessTest, WritingKeepsTheFilesPermissions) {
    const std::string path = Write("result.txt", "old");
    ::chmod(path.c_str(), 0640);
    WriteFileAtomically(path, "new");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(Read(path), "new");
}

// Renaming over a file needs write permission on the folder, not on the file, so a writer that
// replaces by renaming must check the file's own permission to refuse here.
TEST_F(FileAccessTest, AReadOnlyFileStaysUnchangedWithAnError) {
    const std::string path = Write("result.txt", "the user's");
    ::chmod(path.c_str(), 0444);
    try {
        WriteFileAtomically(path, "new");
        FAIL() << "replaced a read-only file";
    } catch (const IoError& error) {
        EXPECT_EQ(std::string(error.what()), path + ": cannot write the file: Permission denied");
    }
    EXPECT_EQ(Read(path), "the user's");
    EXPECT_EQ(Names(), std::vector<std::string>{"result.txt"});
}

// What others put where the first version wrote its temporary file (the result's name + ".tmp")
// is neither followed, nor deleted, nor consumed.
TEST_F(FileAccessTest, LeavesAlonePlantedLinksFoldersAndFilesAtTheOldTemporaryName) {
    const std::string path = PathOf("result.txt");
    const std::string victim = Write("victim.txt", "precious");
    fs::create_symlink(victim, path + ".tmp");
    WriteFileAtomically(path, "result");
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(path + ".tmp"));
    // Removes the link itself and not victim.txt, which clears the name for the next obstacle, a
    // folder.
    fs::remove(path + ".tmp");

    fs::create_directory(path + ".tmp");
    WriteFileAtomically(path, "result 2");
    EXPECT_TRUE(fs::is_directory(path + ".tmp"));
    fs::remove(path + ".tmp");

    Write("result.txt.tmp", "the user's");
    WriteFileAtomically(path, "result 3");
    EXPECT_EQ(Read(path + ".tmp"), "the user's");
    EXPECT_EQ(Read(path), "result 3");
}

TEST_F(FileAccessTest, AFileThatIsALinkIsReplacedNotFollowed) {
    const std::string victim = Write("victim.txt", "precious");
    const std::string path = PathOf("result.txt");
    fs::create_symlink(victim, path);
    // Without a third argument a link at the path gives way to a regular file; LinkAtPath::Refuse,
    // used further down, turns the same situation into an error.
    WriteFileAtomically(path, "result");
    EXPECT_EQ(Read(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(Read(path), "result");
}

TEST_F(FileAccessTest, AFailedWriteNamesTheFileAndDeletesOnlyWhatItCreated) {
    const std::string path = PathOf("result.txt");
    fs::create_directory(path);  // a folder where the file should go
    Write("other.txt", "x");
    try {
        WriteFileAtomically(path, "result");
        FAIL() << "wrote over a folder";
    } catch (const IoError& error) {
        EXPECT_EQ(std::string(error.what()), path + ": cannot write the file: Is a directory");
    }
    // The folder in the way and the unrelated file are still there, and no temporary file of the
    // failed write remains.
    EXPECT_EQ(Names(), (std::vector<std::string>{"other.txt", "result.txt"}));
    EXPECT_TRUE(fs::is_directory(path));
}

TEST_F(FileAccessTest, ConcurrentWritersEachLeaveAWholeFile) {
    const std::string path = PathOf("result.txt");
    // The two contents differ in letter and length, so a file mixed from both, or one cut short,
    // equals neither.
    const std::string a(100'000, 'a');
    const std::string b(50'000, 'b');
    // Sized before the threads start, so each thread writes to a string of its own that never
    // moves, and no mutex is needed.
    std::vector<std::string> errors(2);
    auto writer = [&](const std::string& bytes, std::string& error) {
        for (int i = 0; i < 50; ++i) {
            try {
                WriteFileAtomically(path, bytes);
            } catch (const IoError& e) {
                error = e.what();
            }
        }
    };
    // std::thread copies its arguments; std::ref is what lets an error text reach the vector here.
    std::thread first(writer, std::cref(a), std::ref(errors[0]));
    std::thread second(writer, std::cref(b), std::ref(errors[1]));
    first.join();
    second.join();
    EXPECT_EQ(errors, (std::vector<std::string>{"", ""}));
    const std::string result = Read(path);
    EXPECT_TRUE(result == a || result == b) << result.size() << " bytes";
    EXPECT_EQ(Names(), std::vector<std::string>{"result.txt"});
}

// What is no regular file is named, and never replaced by a file or written through.
TEST_F(FileAccessTest, NamesWhatAPathIsAndRefusesToWriteOverWhatIsNoFile) {
    const std::string fifo = PathOf("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string loop = PathOf("loop");
    // A link to itself can never be resolved, so every attempt to follow it fails.
    fs::create_symlink(loop, loop);
    const std::string target = Write("target.txt", "the user's");
    const std::string link = PathOf("link.txt");
    fs::create_symlink(target, link);
    // An empty kind stands for a regular file or for nothing at the path; an empty refusal leaves
    // the write out, so target.txt keeps its content and new.txt is not created. The case of
    // link.txt shows that the kind is that of the link's target, while the refusal concerns the
    // link itself.
    struct Case {
        std::string path;
        std::string kind;
        std::string refusal;  // of WriteFileAtomically with LinkAtPath::Refuse
    };
    const Case cases[] = {
        {target, "", ""},
        {PathOf("new.txt"), "", ""},
        {fifo, "a FIFO", fifo + ": is a FIFO, not a regular file"},
        {folder_.string(), "a folder", folder_.string() + ": cannot write the file: Is a directory"},
        {link, "",
         link + ": is a symbolic link to " + target + "; not written through it: name the file itself"},
        {loop, "a symbolic link loop",
         loop + ": is a symbolic link to " + loop + "; not written through it: name the file itself"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NonRegularFileKind(c.path), c.kind) << c.path;
        if (c.refusal.empty()) continue;
        try {
            WriteFileAtomically(c.path, "new", LinkAtPath::Refuse);
            ADD_FAILURE() << "wrote " << c.path;
        } catch (const IoError& error) {
            EXPECT_EQ(std::string(error.what()), c.refusal);
        }
    }
    if (fs::exists("/dev/zero")) {
        EXPECT_EQ(NonRegularFileKind("/dev/zero"), "a device");
    }
    EXPECT_EQ(Read(target), "the user's");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_fifo(fifo));
    // Opening a pipe for reading would wait for a writer that may never come, so the check has to
    // throw before any open.
    EXPECT_THROW(RefuseBlockingFile(fifo), IoError);
    EXPECT_NO_THROW(RefuseBlockingFile(target));
    // A loop is no missing file: whoever reads it must not start afresh.
    EXPECT_THROW(FileExists(loop), IoError);
    EXPECT_FALSE(FileExists(PathOf("none")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.txt", "loop", "pipe", "target.txt"}));
}

TEST_F(FileAccessTest, ALockWaitsForTheHolderAndClearsWhatAKilledWriterLeft) {
    const std::string path = Write("state.jsonl", "state");
    // Of the three leftovers only this one goes: it has this file's name and a number before
    // ".tmp". The others belong to another file or have an "x" where the number should be.
    Write(".state.jsonl.12345.tmp", "half a state");
    Write(".other.jsonl.1.tmp", "another file's");
    Write(".state.jsonl.x.tmp", "no temporary of ours");
    // Written by the second thread while this one reads it, hence atomic.
    std::atomic<bool> secondHolds{false};
    // Declared outside the block so that the join comes after the first lock is released; joining
    // inside would wait for ever.
    std::thread second;
    {
        const FileLock first(path);
        EXPECT_EQ(Names(), (std::vector<std::string>{".other.jsonl.1.tmp", ".state.jsonl.x.tmp",
                                                     "state.jsonl", "state.jsonl.lock"}));
        // Both locks are taken in one process, so the lock must also hold between threads; a lock
        // owned by the process as a whole would let the second one through.
        second = std::thread([&] {
            const FileLock lock(path);
            secondHolds = true;
        });
        // Gives the second thread time to reach the lock, so that one granted too early would be
        // seen by the next check.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(secondHolds);
    }
    second.join();
    EXPECT_TRUE(secondHolds);
    EXPECT_EQ(Read(path), "state");
}

}  // namespace
}  // namespace korvane
