/*
 * Plays the part of the trading terminal for code under test, keeping everything in memory except
 * the files it reads from disk. Most calls read or change the one state that Terminal() hands out,
 * so a test sets the chart's values there first, runs its code, then looks at the journal, alerts,
 * objects and counters. Refused calls append a line to Failures and return an ordinary value, so
 * the caller runs on. Text files are read whole on opening and handed out line by line by handle,
 * and ObjectsSvg turns the recorded objects into a picture.
 */
#include "mql4/Mql4Terminal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "data/Errors.h"

namespace mql4 {
namespace {

// A file is split into lines when it is opened. Next is the index of the line to return next, and
// equals the number of lines at the end.
struct OpenFile {
    std::vector<string> Lines;
    std::size_t Next = 0;
};

// The open files by handle. Only the test program's one thread uses them.
std::map<int, OpenFile>& Files() {
    static std::map<int, OpenFile> files;
    return files;
}

// The object, or a recorded failure naming the call.
ChartObject* Find(const string& name, const char* call) {
    // The call is counted before the lookup, so one on a missing object counts too. The pointer
    // holds until that object is erased, since a map does not move its entries.
    FakeTerminal& terminal = Terminal();
    ++terminal.ObjectCalls;
    const auto found = terminal.Objects.find(name);
    if (found != terminal.Objects.end()) return &found->second;
    terminal.Failures.push_back(string(call) + " on a missing object \"" + name + "\"");
    return nullptr;
}

}  // namespace

// Rounds rather than truncates, because a day fraction held in binary can fall just short of its
// second. Day 25570.5 gives 1.5 * 86400 = 129600.
datetime TerminalTime(korvane::TDateTime time) {
    // Day 25569 is 1970.01.01.
    return std::lround((time - 25569.0) * 86400.0);
}

string ObjectsSvg(int width, int height) {
    const std::map<string, ChartObject>& objects = Terminal().Objects;
    // The extremes start reversed, so the first real point replaces all four.
    double firstTime = 1e300, lastTime = -1e300, low = 1e300, high = -1e300;
    for (const auto& [name, o] : objects) {
        for (const auto& [time, price] :
             {std::pair<double, double>{static_cast<double>(o.Time1), o.Price1},
              std::pair<double, double>{static_cast<double>(o.Time2), o.Price2}}) {
            // A point at time 0 and price 0 is one that was never set, such as a text's second
            // point. Counting it would stretch the scales back to 1970 and down to price 0.
            if (time == 0 && price == 0) continue;
            firstTime = std::min(firstTime, time);
            lastTime = std::max(lastTime, time);
            low = std::min(low, price);
            high = std::max(high, price);
        }
    }
    const double margin = 40;
    const double right = width - margin;
    // The last third of the width is left to the rays, which run on from the latest points.
    const double timeSpan = std::max(lastTime - firstTime, 1.0) * 1.5;
    // The lower bound avoids a division by zero when all points share one price.
    const double priceSpan = std::max(high - low, 1e-9);
    // With a width of 640, right is 600 and the latest time lands at 40 + 560 / 1.5, about 413.
    const auto x = [&](double time) { return margin + (time - firstTime) / timeSpan * (right - margin); };
    // SVG's y grows downwards, so the highest price gets the smallest y: at height 480 the high is
    // at 40 and the low at 440.
    const auto y = [&](double price) { return margin + (high - price) / priceSpan * (height - 2 * margin); };
    const auto rgb = [](color c) {
        char text[8];
        // Red is the lowest byte, so the bytes are written out in reverse: clrOrange, 0x00A5FF,
        // becomes #FFA500.
        std::snprintf(text, sizeof text, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
        return string(text);
    };
    const auto escaped = [](const string& text) {
        string out;
        for (const char c : text)
            out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : string(1, c);
        return out;
    };
    string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                 "\" height=\"" + std::to_string(height) +
                 "\" font-family=\"Arial\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    for (const auto& [name, o] : objects) {
        if (o.Type != OBJ_TREND) continue;
        double x2 = x(static_cast<double>(o.Time2));
        double y2 = y(o.Price2);
        if (o.Ray) {  // on to the right edge along the line
            const double x1 = x(static_cast<double>(o.Time1));
            const double slope = x2 == x1 ? 0 : (y2 - y(o.Price1)) / (x2 - x1);
            // The slope is in pixels, and y2 must move before x2 is overwritten. A line from (100,
            // 300) to (200, 250) has slope -0.5, so with right at 600 it ends at y = 250 - 0.5 *
            // 400 = 50.
            y2 += slope * (right - x2);
            x2 = right;
        }
        const char* dashes = o.Style == STYLE_DASH  ? " stroke-dasharray=\"6,4\""
                             : o.Style == STYLE_DOT ? " stroke-dasharray=\"2,3\""
                                                    : "";
        svg += "<line x1=\"" + std::to_string(x(static_cast<double>(o.Time1))) + "\" y1=\"" +
               std::to_string(y(o.Price1)) + "\" x2=\"" + std::to_string(x2) + "\" y2=\"" +
               std::to_string(y2) + "\" stroke=\"" + rgb(o.Colour) + "\" stroke-width=\"" +
               std::to_string(o.Width) + "\"" + dashes + "/>\n";
    }
    // Texts take a second pass because SVG paints later elements on top, which keeps lines from
    // covering them.
    for (const auto& [name, o] : objects) {
        if (o.Type != OBJ_TEXT) continue;
        const double px = x(static_cast<double>(o.Time1));
        const double py = y(o.Price1);
        const bool left = o.Anchor == ANCHOR_LEFT_LOWER;
        // SVG places text by its baseline. For a point at y = 100 and font size 8, an upper anchor
        // hangs the text below at 110, and other anchors put it above at 97.
        const double baseline = o.Anchor == ANCHOR_UPPER ? py + o.FontSize + 2 : py - 3;
        svg += "<text x=\"" + std::to_string(px + (left ? 2 : 0)) + "\" y=\"" + std::to_string(baseline) +
               "\" font-size=\"" + std::to_string(o.FontSize + 3) + "\" stroke=\"none\" fill=\"" +
               rgb(o.Colour) + "\" text-anchor=\"" + (left ? "start" : "middle") + "\">" + escaped(o.Text) +
               "</text>\n";
    }
    return svg + "</svg>\n";
}

FakeTerminal& Terminal() {
    // Built on the first call. Close files before resetting the terminal: the reset sets OpenFiles
    // to 0 but leaves the entries in Files().
    static FakeTerminal terminal;
    return terminal;
}

string Symbol() {
    return Terminal().ChartSymbol;
}
int Period() {
    return Terminal().ChartPeriod;
}
int PeriodSeconds() {
    // The period is in minutes, so 60 gives 3600.
    return Terminal().ChartPeriod * 60;
}

int Digits() {
    return Terminal().ChartDigits;
}

double iClose(const string& symbol, int period, int shift) {
    // A mismatch is recorded, yet the newest close is still returned.
    if (symbol != Terminal().ChartSymbol || period != Terminal().ChartPeriod || shift != 0)
        Terminal().Failures.push_back("iClose asked for another series than the chart's newest bar");
    return Terminal().NewestClose;
}

datetime iTime(const string& symbol, int period, int shift) {
    if (symbol != Terminal().ChartSymbol || period != Terminal().ChartPeriod || shift != 0)
        Terminal().Failures.push_back("iTime asked for another series than the chart's newest bar");
    return Terminal().NewestBarTime;
}

void Print(const string& text) {
    Terminal().Journal.push_back(text);
}
void Alert(const string& text) {
    Terminal().Alerts.push_back(text);
}
void EventSetTimer(int seconds) {
    // Only the interval is kept; no timer runs here.
    Terminal().TimerSeconds = seconds;
}
void EventKillTimer() {
    Terminal().TimerSeconds = 0;
}
void ChartRedraw(long) {
    ++Terminal().Redraws;
}

int StringLen(const string& text) {
    return static_cast<int>(text.size());
}

string StringSubstr(const string& text, int start, int length) {
    // This must come before substr, which throws when the start lies beyond the end.
    if (start < 0 || static_cast<std::size_t>(start) >= text.size()) return "";
    // A negative length, the default, means the rest of the text; one that is too long is cut at
    // the end.
    return text.substr(static_cast<std::size_t>(start),
                       length < 0 ? string::npos : static_cast<std::size_t>(length));
}

int StringFind(const string& text, const string& match, int start) {
    const std::size_t found = text.find(match, static_cast<std::size_t>(start));
    return found == string::npos ? -1 : static_cast<int>(found);
}

ushort StringGetCharacter(const string& text, int position) {
    if (position < 0 || static_cast<std::size_t>(position) >= text.size()) return 0;
    // Going through unsigned char keeps bytes from 128 up positive: where char is signed, 0xE4
    // would otherwise give 65508, not 228.
    return static_cast<unsigned char>(text[static_cast<std::size_t>(position)]);
}

string IntegerToString(long number) {
    return std::to_string(number);
}

string DoubleToString(double value, int digits) {
    char buffer[64];
    // to_chars ignores the locale, so the decimal separator is a point: 1.5 with 5 digits gives
    // 1.50000.
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits).ptr;
    return string(buffer, end);
}

// Like the terminal: the number at the start of the text, 0 when there is none.
double StringToDouble(const string& text) {
    double value = 0;
    // from_chars leaves value alone when it finds no number, so the 0 above stands. It skips no
    // leading blanks.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

long StringToInteger(const string& text) {
    long value = 0;
    // Stops at the first character that is no digit, so "12.7" gives 12.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

datetime StringToTime(const string& text) {
    try {
        return TerminalTime(korvane::ParseDateTime(text));
    } catch (const korvane::KorvaneError&) {
        Terminal().Failures.push_back("StringToTime on \"" + text + "\"");
        return 0;
    }
}

int FileOpen(const string& name, int flags) {
    // Read as a text file in the ANSI code page, the file's lines come out whole; as CSV they
    // would be cut at separators, as Unicode they would be garbage.
    const int textRead = FILE_READ | FILE_TXT | FILE_ANSI;
    // All three reading flags are needed, and the sharing flags may be added: 49 and 49 + 128
    // pass, while 41, with FILE_CSV for FILE_TXT, is refused.
    if ((flags & textRead) != textRead || (flags & (FILE_WRITE | FILE_BIN | FILE_CSV)) != 0) {
        Terminal().Failures.push_back("FileOpen with flags " + std::to_string(flags));
        return INVALID_HANDLE;
    }
    std::ifstream file(Terminal().FilesFolder / name, std::ios::binary);
    // A file that cannot be opened is an ordinary answer, not a recorded failure.
    if (!file) return INVALID_HANDLE;
    const string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    OpenFile open;
    std::size_t start = 0;
    // Blank lines are kept, but a CR LF at the very end adds none: "a", CR LF, CR LF, "b" gives
    // three lines. A last line without CR LF sets start past the size, which ends the loop.
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == string::npos) end = bytes.size();
        open.Lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    // Handles count up from 1 and are not reused, so a closed one cannot come to mean another
    // file.
    static int lastHandle = 0;
    Files()[++lastHandle] = std::move(open);
    ++Terminal().OpenFiles;
    return lastHandle;
}

bool FileIsEnding(int handle) {
    // at() throws for an unknown or closed handle, where [] would quietly add an empty file.
    const OpenFile& file = Files().at(handle);
    return file.Next >= file.Lines.size();
}

string FileReadString(int handle) {
    OpenFile& file = Files().at(handle);
    // Past the end this returns the same as a blank line, so callers need FileIsEnding to tell
    // them apart.
    return file.Next < file.Lines.size() ? file.Lines[file.Next++] : "";
}

void FileClose(int handle) {
    Files().erase(handle);
    --Terminal().OpenFiles;
}

long FileGetInteger(const string& name, int property) {
    const std::filesystem::path path = Terminal().FilesFolder / name;
    std::error_code error;
    // With the error code a missing path gives false instead of throwing. Folders give -1 as well.
    if (!std::filesystem::is_regular_file(path, error)) return -1;
    switch (property) {
        case FILE_EXISTS:
            return 1;
        case FILE_SIZE:
            return static_cast<long>(std::filesystem::file_size(path));
        case FILE_MODIFY_DATE: {
            // The file clock's epoch depends on the library, so the time is moved to the system
            // clock before its seconds since 1970 are taken.
            const auto time = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(path));
            return static_cast<long>(
                std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count());
        }
        default:
            Terminal().Failures.push_back("FileGetInteger by name for property " + std::to_string(property));
            return -1;
    }
}

bool ObjectCreate(const string& name, int type, int window, datetime time1, double price1, datetime time2,
                  double price2) {
    FakeTerminal& terminal = Terminal();
    ++terminal.ObjectCalls;
    // Checked before [] is used, so a refused call leaves the existing object as it was.
    if (terminal.Objects.count(name) != 0) {
        terminal.Failures.push_back("ObjectCreate of an existing object \"" + name + "\"");
        return false;
    }
    // The new entry starts with ChartObject's defaults, so a line stays a ray until OBJPROP_RAY is
    // set to 0.
    ChartObject& object = terminal.Objects[name];
    object.Type = type;
    object.Window = window;
    object.Time1 = time1;
    object.Price1 = price1;
    object.Time2 = time2;
    object.Price2 = price2;
    return true;
}

bool ObjectSet(const string& name, int property, double value) {
    ChartObject* object = Find(name, "ObjectSet");
    if (object == nullptr) return false;
    switch (property) {
        case OBJPROP_COLOR:
            object->Colour = static_cast<color>(value);
            return true;
        case OBJPROP_STYLE:
            object->Style = static_cast<int>(value);
            return true;
        case OBJPROP_WIDTH:
            object->Width = static_cast<int>(value);
            return true;
        case OBJPROP_RAY:
            object->Ray = value != 0;
            return true;
        default:
            Terminal().Failures.push_back("ObjectSet of property " + std::to_string(property));
            return false;
    }
}

bool ObjectSetInteger(long chartId, const string& name, int property, long value) {
    ChartObject* object = Find(name, "ObjectSetInteger");
    if (object == nullptr) return false;
    if (chartId != 0 || property != OBJPROP_ANCHOR) {
        Terminal().Failures.push_back("ObjectSetInteger of property " + std::to_string(property));
        return false;
    }
    object->Anchor = static_cast<int>(value);
    return true;
}

bool ObjectSetText(const string& name, const string& text, int fontSize, const string& font,
                   color textColour) {
    ChartObject* object = Find(name, "ObjectSetText");
    if (object == nullptr) return false;
    object->Text = text;
    // A size of 0 and clrNONE, the defaults, leave the object's own values in place.
    if (fontSize != 0) object->FontSize = fontSize;
    if (!font.empty()) object->Font = font;
    if (textColour != clrNONE) object->Colour = textColour;
    return true;
}

bool ObjectDelete(const string& name) {
    FakeTerminal& terminal = Terminal();
    ++terminal.ObjectCalls;
    if (terminal.Objects.erase(name) == 1) return true;
    terminal.Failures.push_back("ObjectDelete of a missing object \"" + name + "\"");
    return false;
}

int ObjectFind(const string& name) {
    // Looks in the map directly rather than through Find, as asking after a missing object is no
    // failure and changes nothing. A found object often gives 0, so compare with -1.
    const auto found = Terminal().Objects.find(name);
    return found == Terminal().Objects.end() ? -1 : found->second.Window;
}

int ObjectsTotal() {
    return static_cast<int>(Terminal().Objects.size());
}

string ObjectName(int index) {
    const std::map<string, ChartObject>& objects = Terminal().Objects;
    if (index < 0 || static_cast<std::size_t>(index) >= objects.size()) return "";
    // The index follows the order of names and shifts on deletion: after deleting index 0 of a, b,
    // c, index 0 is b. Loops that delete should run from the last index down.
    return std::next(objects.begin(), index)->first;
}

}  // namespace mql4
