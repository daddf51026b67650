#pragma once
// The program's one way of reading and writing its text files. Every failure is an IoError
// "path: what: the system's reason", and nothing reads without bound: a device such as
// /dev/zero or a file without line ends stops at the first overlong line.

#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// No text file of the program has a line this long; a longer one is an error.
constexpr std::size_t MaxLineBytes = std::size_t{1} << 20;

// Reads a text file line by line, from a regular file, a pipe or a device; a folder fails
// at its first read ("Is a directory").
class TextFileReader {
public:
    // Opens `path`; throws IoError when it cannot.
    explicit TextFileReader(const std::string& path);
    // Reads an open stream; `path` names it in messages.
    TextFileReader(std::istream& stream, std::string path);
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    // Reads the next line without its line feed (a carriage return before it stays); false when
    // nothing is left. Throws IoError for a read error and RangeError for a line longer than
    // MaxLineBytes, both naming the file and the line number.
    bool ReadLine(std::string& line);
    // Whether the line just read ended with a line feed.
    bool LineEnded() const { return lineEnded_; }
    // Whether nothing follows the line just read.
    bool AtEnd();
    // The number of the line just read, from 1.
    int LineNumber() const { return lineNumber_; }
    // The bytes of the lines read so far, line feeds included, and those ReadBytes took.
    std::uint64_t BytesRead() const { return bytesRead_; }
    const std::string& Path() const { return path_; }

    // Binary files read through the same reader, so that every loader meets a read error alike.
    // Up to `count` bytes from where the reader stands, fewer at the end, without taking them;
    // a loader tells a file's kind by its first bytes before it reads a line.
    std::string_view PeekBytes(std::size_t count);
    // Takes up to `count` bytes as they are into `out`; fewer only at the end of the file.
    // Throws IoError as ReadLine does.
    std::size_t ReadBytes(char* out, std::size_t count);

private:
    [[noreturn]] void ThrowReadError(const std::exception& error) const;
    // Takes into the block what the stream holds ready, waiting for at least one byte; false at
    // its end. Never asks the stream for more than it holds, so that a failing stream fails on
    // the line that it could not deliver.
    bool Refill();

    std::ifstream owned_;
    std::istream& stream_;
    std::string path_;
    std::vector<char> block_;  // bytes taken from the stream, not yet handed out from `next_` on
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::uint64_t bytesRead_ = 0;
    int lineNumber_ = 0;
    bool lineEnded_ = false;
};

// The whole of a text file (see TextFileReader), at most MaxFileBytes bytes.
constexpr std::size_t MaxFileBytes = std::size_t{256} << 20;
std::string ReadFileBytes(const std::string& path);

// Replaces `path` by a file holding `bytes`, or leaves it as it was. Writes a new file of a
// unique name in the same folder, created exclusively and without following links, and renames
// it over `path`, so that a reader never sees half a file and concurrent writers each leave a
// whole one. An existing file keeps its permissions; one without write permission is left
// unchanged. Deletes nothing but the new file after a failure. Throws IoError.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace korvane
