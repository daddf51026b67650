/*
 * Reads files through one block buffer and writes them through a temporary file that takes the
 * target's name at the end. ReadLine, PeekBytes, ReadBytes and AtEnd share the unread range from
 * next_ to end_ of block_, so calls to them can be mixed without losing bytes. They work on the
 * stream's buffer directly, and exceptions from it leave as IoError with the path.
 * WriteFileAtomically reports failures as error numbers until its end, so that the temporary file
 * can be removed before the error is thrown.
 */
#include "data/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

#include "data/Errors.h"

namespace korvane {
namespace {

// How much a reader takes from its stream at once.
constexpr std::size_t BlockBytes = std::size_t{64} << 10;

// For a stream failure, the message of its error code gives the reason without the wording that
// what() puts around it.
std::string ReasonOf(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const std::ios_base::failure*>(&error)) {
        return failure->code().message();
    }
    return error.what();
}

[[noreturn]] void ThrowWriteError(const std::string& path, int error) {
    throw IoError(std::string("cannot write the file: ") + std::strerror(error), {path});
}

// Creates a new file of a unique name beside `path` for writing; returns its descriptor.
int CreateTemporaryFile(const std::string& path, std::string& temporary) {
    // The temporary file belongs in the target's own folder, because rename() cannot move a file
    // to another file system. Without a slash the folder is empty, which means the current one.
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        temporary = folder + "." + name + "." + std::to_string(random()) + ".tmp";
        // O_EXCL makes the call fail if the name is already taken, so no existing file is opened
        // or cut short.
        const int descriptor =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor >= 0) return descriptor;
        // Only a taken name is worth another try with a new number, and after 101 tries that fails
        // too. The error names the target, not the temporary file.
        if (errno != EEXIST || attempt == 100) ThrowWriteError(path, errno);
    }
}

// Returns 0 or the error number. write() may take fewer bytes than offered, so the loop goes on
// with the rest; a call interrupted by a signal is repeated.
int WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return errno;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

TextFileReader::TextFileReader(const std::string& path)
    : owned_(path, std::ios::binary), stream_(owned_), path_(path) {
    if (!owned_) throw IoError(std::string("cannot open the file: ") + std::strerror(errno), {path});
}

// The stream is borrowed, not copied, so it must outlive the reader.
TextFileReader::TextFileReader(std::istream& stream, std::string path)
    : stream_(stream), path_(std::move(path)) {}

// Collects one line, across several blocks if need be, without its '\n'; a '\r' before it stays in
// the line. Returns false only when nothing was left: "a\n\nb" gives "a", an empty line and "b",
// the last with lineEnded_ false.
bool TextFileReader::ReadLine(std::string& line) {
    line.clear();
    lineEnded_ = false;
    try {
        while (next_ < end_ || Refill()) {
            const char* begin = block_.data() + next_;
            const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', end_ - next_));
            const std::size_t length = feed ? static_cast<std::size_t>(feed - begin) : end_ - next_;
            // Checked before the append, so the line never grows past the limit, even when the
            // input has no line feed at all.
            if (line.size() + length > MaxLineBytes) {
                throw RangeError("line " + std::to_string(lineNumber_ + 1) + " is longer than " +
                                     std::to_string(MaxLineBytes) + " bytes",
                                 {path_});
            }
            line.append(begin, length);
            next_ += length;
            if (feed) {
                ++next_;
                lineEnded_ = true;
                break;
            }
        }
    } catch (const KorvaneError&) {
        // Lets the RangeError from above through unchanged; the next handler would turn it into a
        // read error.
        throw;
    } catch (const std::exception& error) {
        ThrowReadError(error);
    }
    if (line.empty() && !lineEnded_) return false;
    bytesRead_ += line.size() + (lineEnded_ ? 1 : 0);
    ++lineNumber_;
    return true;
}

// Overwrites the block, so it may be called only when next_ has reached end_. It takes no more
// than the stream has ready, so a line that arrives slowly, as through a pipe, is handed on
// without waiting for a full block.
bool TextFileReader::Refill() {
    if (block_.empty()) block_.resize(BlockBytes);
    std::streambuf* buffer = stream_.rdbuf();
    std::streamsize ready = buffer->in_avail();
    if (ready == 0) {
        // Nothing is buffered: sgetc() makes the stream fetch more, waiting if it must, and takes
        // no character away.
        if (buffer->sgetc() == std::char_traits<char>::eof()) return false;
        ready = buffer->in_avail();
    }
    if (ready <= 0) return false;
    next_ = 0;
    end_ = static_cast<std::size_t>(buffer->sgetn(
        block_.data(), std::min<std::streamsize>(ready, static_cast<std::streamsize>(BlockBytes))));
    return end_ > 0;
}

// Shows the next bytes without consuming them; fewer than `count` come back only when the stream
// gives no more. The view points into block_, so it holds only until the next reading call.
std::string_view TextFileReader::PeekBytes(std::size_t count) {
    try {
        while (end_ - next_ < count) {
            // Keep what is left at the front of the block and take more behind it.
            std::memmove(block_.data(), block_.data() + next_, end_ - next_);
            const std::size_t kept = end_ - next_;
            next_ = 0;
            end_ = kept;
            // Never smaller than BlockBytes, because Refill reads up to that many bytes into a
            // block it does not enlarge.
            if (block_.size() < count) block_.resize(std::max(count, BlockBytes));
            std::streambuf* buffer = stream_.rdbuf();
            const std::streamsize taken =
                buffer->sgetn(block_.data() + end_, static_cast<std::streamsize>(count - end_));
            if (taken <= 0) break;
            end_ += static_cast<std::size_t>(taken);
        }
    } catch (const std::exception& error) {
        ThrowReadError(error);
    }
    return {block_.data() + next_, std::min(count, end_ - next_)};
}

// Uses up what is left in the block first, including bytes that PeekBytes has shown, then refills.
// A result below `count` means that the input ended early.
std::size_t TextFileReader::ReadBytes(char* out, std::size_t count) {
    std::size_t taken = 0;
    try {
        while (taken < count && (next_ < end_ || Refill())) {
            const std::size_t part = std::min(count - taken, end_ - next_);
            std::memcpy(out + taken, block_.data() + next_, part);
            next_ += part;
            taken += part;
        }
    } catch (const std::exception& error) {
        ThrowReadError(error);
    }
    bytesRead_ += taken;
    return taken;
}

bool TextFileReader::AtEnd() {
    if (next_ < end_) return false;
    try {
        // Looks at the next character without taking it, which may wait for input.
        return stream_.rdbuf()->sgetc() == std::char_traits<char>::eof();
    } catch (const std::exception& error) {
        ThrowReadError(error);
    }
}

void TextFileReader::ThrowReadError(const std::exception& error) const {
    const std::string where = lineNumber_ == 0 ? "" : " after line " + std::to_string(lineNumber_);
    throw IoError("cannot read the file" + where + ": " + ReasonOf(error), {path_});
}

// Puts the file together line by line, adding '\n' only where one was read, so a missing final
// line feed stays missing. The limit for a single line therefore applies as well as the one for
// the whole file.
std::string ReadFileBytes(const std::string& path) {
    TextFileReader file(path);
    std::string bytes;
    for (std::string line; file.ReadLine(line);) {
        bytes += line;
        if (file.LineEnded()) bytes += '\n';
        if (bytes.size() > MaxFileBytes) {
            throw RangeError("the file is longer than " + std::to_string(MaxFileBytes) + " bytes", {path});
        }
    }
    return bytes;
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    struct stat old {};
    // lstat() does not follow a symbolic link, so a link does not count as a regular file here;
    // the rename then replaces the link itself and leaves its target alone.
    const bool replacing = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // rename() asks for write permission on the folder, not on the file, so without this test a
    // read-only file would be replaced.
    if (replacing && ((old.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
        ThrowWriteError(path, EACCES);
    }
    std::string temporary;
    const int descriptor = CreateTemporaryFile(path, temporary);
    int error = WriteAll(descriptor, bytes);
    // The new file gets the permissions of the one it replaces; a file that did not exist keeps
    // those it was created with.
    if (error == 0 && replacing && ::fchmod(descriptor, old.st_mode & 07777) != 0) error = errno;
    // close() can be the first call to report a failed write, so its result counts, but it does
    // not hide an earlier error.
    if (::close(descriptor) != 0 && error == 0) error = errno;
    // The new content appears under the path in one step and only after all bytes were accepted;
    // until then the old file stays as it was.
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        // Uses the saved number, since unlink() may have changed errno.
        ThrowWriteError(path, error);
    }
}

}  // namespace korvane
