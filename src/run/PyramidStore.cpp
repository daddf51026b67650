/*
 * Keeps swing pyramids on disk and gives them back for the same bars. LoadOrBuildPyramid asks
 * LoadKeptPyramid first and, on null, builds a pyramid and passes it to KeepPyramid, which writes
 * the file and trims the folder. Both sides derive the file's name from the same hash of the bars,
 * and the order and width of the fields must be the same in the writer and the reader. A second
 * hash, over the file's bytes, closes each file. A file's last write time stands for its last use,
 * so loading one renews it.
 */
#include "run/PyramidStore.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace korvane {

namespace {

namespace fs = std::filesystem;

constexpr std::array<char, 8> Magic = {'K', 'V', 'P', 'Y', 'R', 'A', 'M', '1'};
// A kept file larger than this is not ours: a million bars keep about 20 MB.
constexpr std::uintmax_t MaxFileBytes = std::uintmax_t{1} << 30;
// A writer's leftover (a process that died while writing) is removed after this long.
constexpr auto StaleTemporaryAge = std::chrono::hours(1);

// Two independent 64-bit lanes, so that two different inputs share a name by chance about once
// in 2^128. Each word costs a multiply a lane; the full mix comes once, at the end.
class Hash128 {
public:
    // A multiply carries a difference only towards the higher bits, so the rotation before it
    // brings the high bits down again for the next word. Both lanes take each word, one by xor and
    // one by addition.
    void Add(std::uint64_t word) {
        a_ = std::rotl(a_ ^ word, 29) * 0x9e3779b97f4a7c15ULL;
        b_ = std::rotl(b_ + word, 31) * 0xc2b2ae3d27d4eb4fULL;
        ++words_;
    }
    // Takes whole 8-byte words first and then always one tail word, even when no bytes are left
    // over, so the length modulo 8 is part of the hash.
    void AddBytes(const std::uint8_t* bytes, std::size_t count) {
        std::size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, 8);
            Add(word);
        }
        // The low byte holds the count of 0 to 7 left-over bytes, which fill the bytes above it:
        // "ab" gives 0x626102 and "ab\0" gives 0x626103.
        std::uint64_t tail = count - i;  // the length of the tail tells "ab" from "ab\0"
        for (std::size_t shift = 8; i < count; ++i, shift += 8) tail |= std::uint64_t{bytes[i]} << shift;
        Add(tail);
    }
    std::uint64_t A() const { return Mix(a_ ^ words_); }
    // Folds the first lane into the second, so B depends on both; neither A nor B changes the
    // state.
    std::uint64_t B() const { return Mix(b_ + Mix(a_ + words_)); }

private:
    // Each step can be undone (a shifted xor, a multiply by an odd number), so two different
    // inputs never mix to the same output.
    static std::uint64_t Mix(std::uint64_t z) {
        z ^= z >> 30;
        z *= 0xbf58476d1ce4e5b9ULL;
        z ^= z >> 27;
        z *= 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::uint64_t a_ = 0x243f6a8885a308d3ULL;
    std::uint64_t b_ = 0x13198a2e03707344ULL;
    std::uint64_t words_ = 0;
};

// What the pyramid depends on: the build's version, the price digits, and each bar's high and
// low as stored.
Hash128 KeyOf(const PriceHistory& history) {
    Hash128 key;
    key.Add(SwingPyramid::LevelsVersion);
    key.Add(static_cast<std::uint64_t>(static_cast<std::int64_t>(history.PriceDigits)));
    // The count goes in ahead of the bars. The prices below go in as bit patterns, so 0.0 and -0.0
    // make different keys though they compare equal.
    key.Add(history.Bars.size());
    for (const TBar& bar : history.Bars) {
        key.Add(std::bit_cast<std::uint64_t>(bar.High));
        key.Add(std::bit_cast<std::uint64_t>(bar.Low));
    }
    return key;
}

class Writer {
public:
    // Appends the value's bytes as they lie in memory, so the file has the machine's byte order
    // and the reader must ask for a type of the same size.
    template <class T>
    void Put(T value) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        Bytes.insert(Bytes.end(), bytes, bytes + sizeof(T));
    }
    // Seven bits a byte, the lowest first, with the top bit set while more follow: 300 becomes
    // 0xAC 0x02. Steps between bars below 128 thus take one byte instead of four.
    void PutVarint(std::uint32_t value) {
        while (value >= 0x80) {
            Bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        Bytes.push_back(static_cast<std::uint8_t>(value));
    }
    std::vector<std::uint8_t> Bytes;
};

// Reads what a Writer wrote; every read fails, rather than run past the end, on a short file.
class Reader {
public:
    // Only points into the bytes, which must stay alive and unmoved while it reads.
    Reader(const std::uint8_t* begin, const std::uint8_t* end) : pos_(begin), end_(end) {}
    template <class T>
    bool Get(T& value) {
        // Compares with what remains before copying; a failed read leaves both the value and the
        // position as they were.
        if (static_cast<std::size_t>(end_ - pos_) < sizeof(T)) return false;
        std::memcpy(&value, pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    bool GetVarint(std::uint32_t& value) {
        value = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (pos_ == end_) return false;
            const std::uint8_t byte = *pos_++;
            // The fifth byte supplies bits 28 to 31, so only its low four bits may be set; this
            // also turns away a fifth byte that says more follow.
            if (shift == 28 && byte > 0x0f) return false;  // beyond 32 bits
            value |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
            if (byte < 0x80) return true;
        }
        return false;
    }
    bool AtEnd() const { return pos_ == end_; }

private:
    const std::uint8_t* pos_;
    const std::uint8_t* end_;
};

bool ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The size is checked before the buffer is made, so an oversized file costs no memory; a
    // failed tellg gives -1 and ends here too.
    if (size < 0 || static_cast<std::uintmax_t>(size) > MaxFileBytes) return false;
    in.seekg(0);
    bytes.resize(static_cast<std::size_t>(size));
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// Removes the oldest kept pyramids (by last use) until the folder holds at most `maxBytes`,
// and what a writer left behind long ago. Another process may trim at the same time: a file
// already gone is no error.
void Trim(const fs::path& folder, std::uintmax_t maxBytes) {
    struct Kept {
        fs::file_time_type used;
        std::uintmax_t bytes;
        fs::path path;
    };
    std::vector<Kept> kept;
    std::uintmax_t total = 0;
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        // Other files in the folder are neither counted nor removed. Temporary files share the
        // prefix, since KeepPyramid makes their names by adding to the final one.
        if (name.rfind("pyramid-", 0) != 0) continue;
        std::error_code fileError;
        const auto used = fs::last_write_time(path, fileError);
        const std::uintmax_t bytes = fs::file_size(path, fileError);
        if (fileError) continue;
        // A young temporary file may still be in a writer's hands, so it is left alone and not
        // counted in the total.
        if (name.find(".tmp") != std::string::npos) {
            if (now - used > StaleTemporaryAge) fs::remove(path, fileError);
            continue;
        }
        kept.push_back({used, bytes, path});
        total += bytes;
    }
    // Oldest first, so the loop can stop as soon as the rest fits: with a limit of 100 and files
    // of 60, 50 and 30, the total of 140 falls to 80 after the first removal and the other two
    // stay.
    std::sort(kept.begin(), kept.end(), [](const Kept& x, const Kept& y) { return x.used < y.used; });
    for (const Kept& file : kept) {
        if (total <= maxBytes) break;
        std::error_code removeError;
        fs::remove(file.path, removeError);
        total -= file.bytes;
    }
}

}  // namespace

PyramidStoreSettings PyramidStoreSettings::FromEnvironment() {
    PyramidStoreSettings settings;
    const char* off = std::getenv("KORVANE_NO_CACHE");
    if (off != nullptr && *off != '\0' && std::string(off) != "0") return settings;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative value falls through to HOME instead of turning the store off. When neither gives
    // an absolute path, Folder stays unset, which loading and keeping both take as off.
    if (cache != nullptr && fs::path(cache).is_absolute()) {
        settings.Folder = fs::path(cache) / "korvane";
    } else if (const char* home = std::getenv("HOME"); home != nullptr && fs::path(home).is_absolute()) {
        settings.Folder = fs::path(home) / ".cache" / "korvane";
    }
    return settings;
}

fs::path KeptPyramidPath(const PyramidStoreSettings& settings, const PriceHistory& history) {
    const Hash128 key = KeyOf(history);
    char name[64];
    // The name has 8 + 32 + 4 characters and its terminator, 45 bytes of the 64. Trim finds kept
    // files by this prefix, so the two must change together.
    std::snprintf(name, sizeof name, "pyramid-%016llx%016llx.bin", static_cast<unsigned long long>(key.A()),
                  static_cast<unsigned long long>(key.B()));
    return settings.Folder / name;
}

// Checks from the outside in: the size, the hash of the bytes, the header, then each level. Any
// mismatch returns null, which LoadOrBuildPyramid answers with a build.
std::shared_ptr<SwingPyramid> LoadKeptPyramid(const PyramidStoreSettings& settings,
                                              const PriceHistory& history) {
    if (settings.Folder.empty() || history.Bars.size() < settings.MinBars) return nullptr;
    const Hash128 key = KeyOf(history);
    const fs::path path = KeptPyramidPath(settings, history);
    std::vector<std::uint8_t> bytes;
    // Room for the two closing hash words is required here, or the subtraction for the body's
    // length below would wrap around.
    if (!ReadWholeFile(path, bytes) || bytes.size() < Magic.size() + 2 * sizeof(std::uint64_t))
        return nullptr;

    // The last 16 bytes are the hash of everything before them.
    const std::size_t body = bytes.size() - 2 * sizeof(std::uint64_t);
    Hash128 check;
    check.AddBytes(bytes.data(), body);
    std::uint64_t storedA = 0;
    std::uint64_t storedB = 0;
    std::memcpy(&storedA, bytes.data() + body, 8);
    std::memcpy(&storedB, bytes.data() + body + 8, 8);
    if (storedA != check.A() || storedB != check.B()) return nullptr;

    Reader in(bytes.data(), bytes.data() + body);
    std::array<char, 8> magic{};
    std::uint32_t version = 0;
    std::int32_t digits = 0;
    std::uint64_t barCount = 0;
    std::uint64_t keyA = 0;
    std::uint64_t keyB = 0;
    std::int64_t lastMultiple = 0;
    std::uint32_t levelCount = 0;
    // Reads the fields in the order KeepPyramid puts them, each compared before the next is read.
    // The key is compared although the file name already carries it, so a file renamed to another
    // key is not taken.
    if (!in.Get(magic) || magic != Magic || !in.Get(version) || version != SwingPyramid::LevelsVersion ||
        !in.Get(digits) || digits != history.PriceDigits || !in.Get(barCount) ||
        barCount != history.Bars.size() || !in.Get(keyA) || keyA != key.A() || !in.Get(keyB) ||
        keyB != key.B() || !in.Get(lastMultiple) || !in.Get(levelCount)) {
        return nullptr;
    }
    auto pyramid = std::make_shared<SwingPyramid>(history.Bars, history.PriceDigits);
    // Bounds the count before it sizes anything: the reserve below relies on it.
    if (levelCount > static_cast<std::uint32_t>(pyramid->Capacity())) return nullptr;

    std::vector<SwingLevel> levels;
    std::vector<std::int64_t> multiples;
    levels.reserve(levelCount);
    std::vector<std::int32_t> points;
    for (std::uint32_t k = 0; k < levelCount; ++k) {
        std::int64_t multiple = 0;
        std::uint32_t count = 0;
        // A level's points lie on different bars, so it cannot have more points than there are
        // bars; this also limits the resize below.
        if (!in.Get(multiple) || !in.Get(count) || count == 0 || count > barCount) return nullptr;
        if (multiple < 1 || multiple > SwingPyramid::MaxThresholdMultiple + 1) return nullptr;
        // Multiples must rise strictly from level to level, so a repeated one is refused as well.
        if (!multiples.empty() && multiple <= multiples.back()) return nullptr;
        points.resize(count);
        // Starting at -1 makes even a first point on bar 0 a step of 1: bars 0, 4 and 9 are stored
        // as 1, 4, 5.
        std::int64_t bar = -1;
        for (std::uint32_t p = 0; p < count; ++p) {
            std::uint32_t step = 0;
            // The first point's bar plus one, then the steps between bars: each at least 1.
            if (!in.GetVarint(step) || step == 0) return nullptr;
            bar += step;
            // Tested after every step in 64 bits, so the sum cannot overflow and the narrowing
            // below keeps its value.
            if (bar >= static_cast<std::int64_t>(barCount)) return nullptr;
            points[p] = static_cast<std::int32_t>(bar);
        }
        levels.emplace_back(points.data(), static_cast<std::int32_t>(count));
        multiples.push_back(multiple);
    }
    if (!in.AtEnd()) return nullptr;
    // The pyramid takes the levels only after the whole body has been read and checked, so no
    // failure above can hand out a partly filled one.
    pyramid->AdoptLevels(std::move(levels), std::move(multiples), lastMultiple);

    // Marks it as used now, for the trimming.
    std::error_code error;
    fs::last_write_time(path, fs::file_time_type::clock::now(), error);
    return pyramid;
}

// Puts the whole file together in memory and hashes it there before touching the disk. The test
// for the folder and the shortest series matches the one in LoadKeptPyramid, so nothing is written
// that would not be looked for.
void KeepPyramid(const PyramidStoreSettings& settings, const PriceHistory& history,
                 const SwingPyramid& pyramid) {
    if (settings.Folder.empty() || history.Bars.size() < settings.MinBars) return;
    const Hash128 key = KeyOf(history);
    Writer out;
    out.Put(Magic);
    out.Put(SwingPyramid::LevelsVersion);
    // Put writes as many bytes as its argument's type has; the casts here fix the widths that
    // LoadKeptPyramid reads back.
    out.Put(static_cast<std::int32_t>(history.PriceDigits));
    out.Put(static_cast<std::uint64_t>(history.Bars.size()));
    out.Put(key.A());
    out.Put(key.B());
    out.Put(pyramid.LastMultiple());
    out.Put(static_cast<std::uint32_t>(pyramid.LevelCount()));
    for (std::int32_t k = 0; k < pyramid.LevelCount(); ++k) {
        // The ladder's own points: an opening trough is marked again from the bars on reading.
        std::vector<std::int32_t> bars = pyramid.Level(k).Bars();
        if (pyramid.Level(k).OpensWithTrough()) bars.erase(bars.begin());
        out.Put(pyramid.LevelMultiple(k));
        out.Put(static_cast<std::uint32_t>(bars.size()));
        std::int32_t previous = -1;
        for (const std::int32_t bar : bars) {
            // The bars must rise, as the reader refuses a step of 0 and a negative difference
            // would turn into a huge unsigned one.
            out.PutVarint(static_cast<std::uint32_t>(bar - previous));
            previous = bar;
        }
    }
    Hash128 check;
    // Hashed before its own two words are appended, since the reader hashes only what precedes
    // them.
    check.AddBytes(out.Bytes.data(), out.Bytes.size());
    out.Put(check.A());
    out.Put(check.B());

    std::error_code error;
    fs::create_directories(settings.Folder, error);
    if (error) return;
    const fs::path path = KeptPyramidPath(settings, history);
    // A name of its own for each writer: two processes may keep the same pyramid at once.
    std::random_device entropy;
    // It lies in the same folder as the final file, so the rename stays within one file system.
    // The ".tmp" is what Trim knows a leftover by.
    const fs::path temporary = path.string() + ".tmp" + std::to_string(entropy()) + std::to_string(entropy());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(out.Bytes.data()),
                   static_cast<std::streamsize>(out.Bytes.size()));
        // Closing flushes the last buffered bytes and can fail, on a full disk for instance, so
        // the stream is tested only afterwards.
        file.close();
        if (!file) {
            fs::remove(temporary, error);
            return;
        }
    }
    fs::rename(temporary, path, error);
    if (error) {
        fs::remove(temporary, error);
        return;
    }
    // Reached only after a successful rename, when the folder may have grown.
    Trim(settings.Folder, settings.MaxBytes);
}

std::shared_ptr<SwingPyramid> LoadOrBuildPyramid(const PyramidStoreSettings& settings,
                                                 const PriceHistory& history, SwingProgress* progress) {
    if (auto kept = LoadKeptPyramid(settings, history)) {
        if (progress != nullptr) {
            for (std::int32_t k = 0; k < kept->LevelCount(); ++k)
                progress->LevelStored(kept->LevelMultiple(k));
        }
        return kept;
    }
    auto built = std::make_shared<SwingPyramid>(history.Bars, history.PriceDigits);
    // When `progress` throws, the exception leaves before KeepPyramid, so an unfinished pyramid
    // never reaches the disk.
    built->BuildSwingPyramid(progress);
    KeepPyramid(settings, history, *built);
    return built;
}

}  // namespace korvane
