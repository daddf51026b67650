#pragma once
// Writes small MetaTrader 4 history files (.hst) of our own making for the tests, with the
// header and records laid out as the terminal lays them, and the same bars as the terminal's
// CSV export writes them.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace korvane::testing {

struct HistoryBar {
    std::int64_t Time = 0;  // seconds since 1970
    double Open = 0;
    double High = 0;
    double Low = 0;
    double Close = 0;
    std::int64_t Volume = 0;
};

struct HistoryFileSpec {
    int Version = 401;
    std::string Symbol = "EURUSD";
    int Period = 60;
    int Digits = 5;
    std::vector<HistoryBar> Bars;
};

inline void AppendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void AppendDouble(std::string& out, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    AppendLittleEndian(out, bits, 8);
}

// The 148-byte header.
inline std::string HistoryHeaderBytes(const HistoryFileSpec& spec) {
    std::string out;
    AppendLittleEndian(out, static_cast<std::uint32_t>(spec.Version), 4);
    std::string copyright = "(C)opyright made for the tests";
    copyright.resize(64, '\0');
    out += copyright;
    std::string symbol = spec.Symbol;
    symbol.resize(12, '\0');
    out += symbol;
    AppendLittleEndian(out, static_cast<std::uint32_t>(spec.Period), 4);
    AppendLittleEndian(out, static_cast<std::uint32_t>(spec.Digits), 4);
    AppendLittleEndian(out, 0, 4);  // time sign
    AppendLittleEndian(out, 0, 4);  // last sync
    out.append(52, '\0');
    return out;
}

// One record of the version: 60 bytes for 401, 44 for 400.
inline std::string HistoryRecordBytes(int version, const HistoryBar& bar) {
    std::string out;
    if (version == 400) {
        AppendLittleEndian(out, static_cast<std::uint64_t>(bar.Time), 4);
        AppendDouble(out, bar.Open);
        AppendDouble(out, bar.Low);  // version 400 writes low before high
        AppendDouble(out, bar.High);
        AppendDouble(out, bar.Close);
        AppendDouble(out, static_cast<double>(bar.Volume));
    } else {
        AppendLittleEndian(out, static_cast<std::uint64_t>(bar.Time), 8);
        AppendDouble(out, bar.Open);
        AppendDouble(out, bar.High);
        AppendDouble(out, bar.Low);
        AppendDouble(out, bar.Close);
        AppendLittleEndian(out, static_cast<std::uint64_t>(bar.Volume), 8);
        AppendLittleEndian(out, 12, 4);  // spread
        AppendLittleEndian(out, 0, 8);   // real volume
    }
    return out;
}

inline std::string HistoryFileBytes(const HistoryFileSpec& spec) {
    std::string out = HistoryHeaderBytes(spec);
    for (const HistoryBar& bar : spec.Bars) out += HistoryRecordBytes(spec.Version, bar);
    return out;
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The same bars as the History Center exports them: "yyyy.mm.dd,hh:nn,o,h,l,c,volume" CR LF,
// prices with the header's digits.
inline std::string HistoryAsCsvExport(const HistoryFileSpec& spec) {
    const auto price = [&spec](double value) {
        char text[64];
        const auto end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, spec.Digits).ptr;
        return std::string(text, end);
    };
    const auto two = [](long value) { return std::string(value < 10 ? "0" : "") + std::to_string(value); };
    std::string out;
    for (const HistoryBar& bar : spec.Bars) {
        long days = static_cast<long>(bar.Time / 86400);
        const long second = static_cast<long>(bar.Time % 86400);
        // The civil date of a day count since 1970 (proleptic Gregorian).
        days += 719468;
        const long era = days / 146097;
        const long dayOfEra = days - era * 146097;
        const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        const long mp = (5 * dayOfYear + 2) / 153;
        const long day = dayOfYear - (153 * mp + 2) / 5 + 1;
        const long month = mp < 10 ? mp + 3 : mp - 9;
        const long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
        out += std::to_string(year) + "." + two(month) + "." + two(day) + "," + two(second / 3600) + ":" +
               two(second / 60 % 60) + "," + price(bar.Open) + "," + price(bar.High) + "," + price(bar.Low) +
               "," + price(bar.Close) + "," + std::to_string(bar.Volume) + "\r\n";
    }
    return out;
}

// `count` bars of `period` minutes from `start` (2024.02.28 22:00 by default, so that they
// cross a leap day), walking around 1.08 with five-digit prices.
inline std::vector<HistoryBar> SampleHistoryBars(int count, std::int64_t start = 1709157600,
                                                 int period = 60) {
    std::vector<HistoryBar> bars;
    long long close = 108000;  // in 0.00001
    std::uint32_t state = 12345;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        const long long open = close;
        close = open + static_cast<long long>((state >> 16) % 41) * 11 - 220;
        const long long high = std::max(open, close) + 7 * static_cast<long long>((state >> 8) % 5);
        const long long low = std::min(open, close) - 3 * static_cast<long long>((state >> 4) % 7);
        const auto price = [](long long points) { return static_cast<double>(points) / 1e5; };
        bars.push_back({start + std::int64_t{i} * period * 60, price(open), price(high), price(low),
                        price(close), 100 + i});
    }
    return bars;
}

// A Wine prefix with two terminals: one installed under Program Files with the servers
// "Broker-Demo" (EURUSD H1 of version 401, GBPUSD D1 of version 400, a damaged BROKEN60.hst)
// and "Broker-Live" (no files), one in the user's AppData with USDJPY M15; and, beside the
// prefix, a folder of history files that a link inside the first terminal's history leads to.
struct FakeTerminals {
    std::filesystem::path ProgramFilesTerminal;
    std::filesystem::path AppDataTerminal;
    HistoryFileSpec Eurusd{401, "EURUSD", 60, 5, SampleHistoryBars(120)};
    HistoryFileSpec Gbpusd{400, "GBPUSD", 1440, 5, SampleHistoryBars(30, 1709164800, 1440)};
    HistoryFileSpec Usdjpy{401, "USDJPY", 15, 3, {{1709164800, 150.123, 150.2, 150.0, 150.1, 5}}};
};

inline FakeTerminals WriteFakeTerminals(const std::filesystem::path& prefix) {
    namespace fs = std::filesystem;
    FakeTerminals terminals;
    terminals.ProgramFilesTerminal = prefix / "drive_c" / "Program Files" / "MetaTrader 4";
    terminals.AppDataTerminal = prefix / "drive_c" / "users" / "trader" / "AppData" / "Roaming" /
                                "MetaQuotes" / "Terminal" / "0123456789ABCDEF";
    for (const fs::path& terminal : {terminals.ProgramFilesTerminal, terminals.AppDataTerminal})
        fs::create_directories(terminal / "MQL4" / "Files");
    const fs::path demo = terminals.ProgramFilesTerminal / "history" / "Broker-Demo";
    WriteBytes(demo / "EURUSD60.hst", HistoryFileBytes(terminals.Eurusd));
    WriteBytes(demo / "GBPUSD1440.hst", HistoryFileBytes(terminals.Gbpusd));
    WriteBytes(demo / "BROKEN60.hst", HistoryFileBytes(terminals.Eurusd).substr(0, 90));
    WriteBytes(demo / "symbols.raw", "not a history file");
    fs::create_directories(terminals.ProgramFilesTerminal / "history" / "Broker-Live");
    WriteBytes(terminals.AppDataTerminal / "history" / "Other-Server" / "USDJPY15.hst",
               HistoryFileBytes(terminals.Usdjpy));
    const fs::path outside = prefix.parent_path() / (prefix.filename().string() + "-outside");
    WriteBytes(outside / "XAUUSD60.hst", HistoryFileBytes({401, "XAUUSD", 60, 2, SampleHistoryBars(3)}));
    std::error_code error;
    fs::create_directory_symlink(outside, terminals.ProgramFilesTerminal / "history" / "Linked-Out", error);
    fs::create_symlink(outside / "XAUUSD60.hst", demo / "XAUUSD60.hst", error);
    return terminals;
}

}  // namespace korvane::testing
