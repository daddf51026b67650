#pragma once
// Stand-ins for the MQL5 types, constants and functions that mql5/Korvane.mq5 uses, with
// MQL5's own signatures: every object call names its chart, a property is set by its type
// (ObjectSetInteger, ObjectSetString), the chart's period is an enumeration. They record on the
// same fake chart as the MQL4 stand-ins (mql4::Terminal()), so that a test can compare what the
// two indicators draw. Only what is declared here exists: an MQL4 call left in the MQL5
// indicator does not compile.

#include "mql4/Mql4Terminal.h"

namespace mql5 {

using mql4::color;
using mql4::datetime;
using mql4::string;
using mql4::ushort;

using mql4::clrDodgerBlue;
using mql4::clrGold;
using mql4::clrGray;
using mql4::clrLimeGreen;
using mql4::clrMagenta;
using mql4::clrMaroon;
using mql4::clrOrange;
using mql4::clrRed;

using ENUM_TIMEFRAMES = int;
inline constexpr ENUM_TIMEFRAMES PERIOD_CURRENT = 0;

// MQL5's values, unlike MQL4's for the hours and above.
ENUM_TIMEFRAMES TimeframeOfMinutes(int minutes);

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
inline constexpr int OBJ_TEXT = 101;

inline constexpr int OBJPROP_COLOR = 0;
inline constexpr int OBJPROP_STYLE = 1;
inline constexpr int OBJPROP_WIDTH = 2;
inline constexpr int OBJPROP_RAY_RIGHT = 1004;
inline constexpr int OBJPROP_ANCHOR = 1011;
inline constexpr int OBJPROP_FONTSIZE = 1002;
inline constexpr int OBJPROP_TEXT = 999;
inline constexpr int OBJPROP_FONT = 1001;

inline constexpr int STYLE_SOLID = 0;
inline constexpr int STYLE_DASH = 1;
inline constexpr int STYLE_DOT = 2;

inline constexpr int ANCHOR_LEFT_LOWER = 2;
inline constexpr int ANCHOR_LOWER = 3;
inline constexpr int ANCHOR_UPPER = 7;

string Symbol();
// The chart's period as MQL5's enumeration: TimeframeOfMinutes of the fake chart's minutes.
ENUM_TIMEFRAMES Period();
int PeriodSeconds(ENUM_TIMEFRAMES period = PERIOD_CURRENT);
int Digits();
datetime iTime(const string& symbol, ENUM_TIMEFRAMES timeframe, int shift);
double iClose(const string& symbol, ENUM_TIMEFRAMES timeframe, int shift);

using mql4::Alert;
using mql4::ChartRedraw;
using mql4::DoubleToString;
using mql4::EventKillTimer;
using mql4::EventSetTimer;
using mql4::FileClose;
using mql4::FileIsEnding;
using mql4::FileOpen;
using mql4::IntegerToString;
using mql4::Print;
using mql4::StringFind;
using mql4::StringGetCharacter;
using mql4::StringLen;
using mql4::StringSubstr;
using mql4::StringToDouble;
using mql4::StringToInteger;
using mql4::StringToTime;

string FileReadString(int handle, int length = -1);
long FileGetInteger(const string& name, int property, bool commonFolder = false);

bool ObjectCreate(long chartId, const string& name, int type, int subWindow, datetime time1, double price1,
                  datetime time2 = 0, double price2 = 0);
bool ObjectSetInteger(long chartId, const string& name, int property, long value);
bool ObjectSetString(long chartId, const string& name, int property, const string& value);
bool ObjectDelete(long chartId, const string& name);
int ObjectFind(long chartId, const string& name);
int ObjectsTotal(long chartId, int subWindow = -1, int type = -1);
string ObjectName(long chartId, int index, int subWindow = -1, int type = -1);

}  // namespace mql5
