#pragma once
// Stand-ins for the MQL4 types, constants and functions that mql4/Korvane.mq4 uses, so that
// g++ compiles the indicator and a test can watch what it would do on a chart. The files are
// real files in a folder of the test's choosing, read the way the terminal reads a text file;
// the chart's objects are recorded. A call that the terminal would refuse (an object created
// twice, a property of a missing object, a file opened in a mode the reading does not fit) is
// recorded as a failure for the test to check.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/DateTime.h"

namespace mql4 {

using string = std::string;
using datetime = long;  // seconds since 1970.01.01 00:00, the terminal's time
using color = unsigned int;
using ushort = unsigned short;

// The values are the terminal's where they matter to no one but the terminal.
inline constexpr int INIT_SUCCEEDED = 0;
inline constexpr int INIT_PARAMETERS_INCORRECT = 32767;
inline constexpr int INVALID_HANDLE = -1;

inline constexpr int FILE_READ = 1;
inline constexpr int FILE_WRITE = 2;
inline constexpr int FILE_BIN = 4;
inline constexpr int FILE_CSV = 8;
inline constexpr int FILE_TXT = 16;
inline constexpr int FILE_ANSI = 32;
inline constexpr int FILE_SHARE_READ = 128;
inline constexpr int FILE_SHARE_WRITE = 256;
inline constexpr int FILE_EXISTS = 0;
inline constexpr int FILE_MODIFY_DATE = 2;
inline constexpr int FILE_SIZE = 4;

inline constexpr int OBJ_TREND = 2;
inline constexpr int OBJ_TEXT = 21;

inline constexpr int OBJPROP_COLOR = 6;
inline constexpr int OBJPROP_STYLE = 7;
inline constexpr int OBJPROP_WIDTH = 8;
inline constexpr int OBJPROP_RAY = 10;
inline constexpr int OBJPROP_ANCHOR = 1011;

inline constexpr int STYLE_SOLID = 0;
inline constexpr int STYLE_DASH = 1;
inline constexpr int STYLE_DOT = 2;

inline constexpr int ANCHOR_LEFT_LOWER = 2;
inline constexpr int ANCHOR_LOWER = 3;
inline constexpr int ANCHOR_UPPER = 7;

// Colours are 0x00BBGGRR.
inline constexpr color clrDodgerBlue = 0xFF901E;
inline constexpr color clrOrange = 0x00A5FF;
inline constexpr color clrMagenta = 0xFF00FF;
inline constexpr color clrLimeGreen = 0x32CD32;
inline constexpr color clrRed = 0x0000FF;
inline constexpr color clrGold = 0x00D7FF;
inline constexpr color clrGray = 0x808080;
inline constexpr color clrMaroon = 0x000080;
inline constexpr color clrNONE = 0xFFFFFFFF;

// One object on the chart, with the terminal's defaults: a new trend line is a ray.
struct ChartObject {
    int Type = 0;
    int Window = 0;
    datetime Time1 = 0;
    double Price1 = 0;
    datetime Time2 = 0;
    double Price2 = 0;
    string Text;  // a text object's text, a line's description
    int FontSize = 0;
    string Font;
    color Colour = clrRed;
    int Style = STYLE_SOLID;
    int Width = 1;
    bool Ray = true;
    int Anchor = 0;
};

// The chart the indicator runs on, with its terminal.
struct FakeTerminal {
    std::filesystem::path FilesFolder;  // MQL4\Files
    string ChartSymbol = "EURUSD";
    int ChartPeriod = 60;
    int ChartDigits = 5;
    datetime NewestBarTime = 0;
    double NewestClose = 0;                 // the price now
    std::map<string, ChartObject> Objects;  // by name, in the terminal's order of names
    std::vector<string> Journal;            // what Print wrote
    std::vector<string> Alerts;             // what Alert showed
    std::vector<string> Failures;           // calls the terminal would refuse
    int TimerSeconds = 0;                   // 0: no timer
    int ObjectCalls = 0;                    // object creations, changes and deletions
    int OpenFiles = 0;
    int Redraws = 0;
};

// The one chart of the test program; a test resets it with `Terminal() = FakeTerminal{}`.
FakeTerminal& Terminal();

// The chart's objects drawn as an SVG picture of `width` × `height` pixels, to look at: time runs
// from the earliest time any object names, the latest two thirds across, prices from the lowest
// to the highest;
// a ray runs on to the right edge, dashes and dots as the terminal draws them, texts at their
// anchors in their colours.
string ObjectsSvg(int width, int height);

string Symbol();
int Period();
int PeriodSeconds();
int Digits();
datetime iTime(const string& symbol, int period, int shift);
double iClose(const string& symbol, int period, int shift);
void Print(const string& text);
void Alert(const string& text);
void EventSetTimer(int seconds);
void EventKillTimer();
void ChartRedraw(long chartId = 0);

int StringLen(const string& text);
string StringSubstr(const string& text, int start, int length = -1);
int StringFind(const string& text, const string& match, int start = 0);
ushort StringGetCharacter(const string& text, int position);
string IntegerToString(long number);
// Fixed form with `digits` decimals.
string DoubleToString(double value, int digits);
double StringToDouble(const string& text);
long StringToInteger(const string& text);
// "yyyy.mm.dd hh:mi", as the terminal reads it.
datetime StringToTime(const string& text);
// The terminal's time of a day number.
datetime TerminalTime(korvane::TDateTime time);

int FileOpen(const string& name, int flags);
bool FileIsEnding(int handle);
// The next line of a text file, without its CR LF.
string FileReadString(int handle);
void FileClose(int handle);
// FILE_EXISTS, FILE_MODIFY_DATE (seconds) or FILE_SIZE of a file in the files folder; -1 for
// a file that is not there.
long FileGetInteger(const string& name, int property);

bool ObjectCreate(const string& name, int type, int window, datetime time1, double price1, datetime time2 = 0,
                  double price2 = 0);
bool ObjectSet(const string& name, int property, double value);
bool ObjectSetInteger(long chartId, const string& name, int property, long value);
bool ObjectSetText(const string& name, const string& text, int fontSize = 0, const string& font = "",
                   color textColour = clrNONE);
bool ObjectDelete(const string& name);
// The object's window, -1 when there is no such object.
int ObjectFind(const string& name);
int ObjectsTotal();
string ObjectName(int index);

}  // namespace mql4
