#include "mql5/Mql5Terminal.h"

namespace mql5 {
namespace {

using mql4::ChartObject;
using mql4::Terminal;

// The chart's own id is 0; another chart's objects are not this indicator's to draw.
bool ThisChart(long chartId, const char* call) {
    // For any other id the call is noted as a failure, and the caller returns its "nothing done"
    // value without touching the chart.
    if (chartId == 0) return true;
    Terminal().Failures.push_back(string(call) + " on chart " + std::to_string(chartId));
    return false;
}

ChartObject* Find(const string& name, const char* call) {
    mql4::FakeTerminal& terminal = Terminal();
    // Counted here because the setters change the object directly and do not go through an MQL4
    // call; a lookup that fails counts too.
    ++terminal.ObjectCalls;
    const auto found = terminal.Objects.find(name);
    if (found != terminal.Objects.end()) return &found->second;
    terminal.Failures.push_back(string(call) + " on a missing object \"" + name + "\"");
    return nullptr;
}

// The fake chart holds the time and close of its newest bar only, hence shift 0. The timeframe
// must be the enumeration value: on a 60-minute chart Period() is 0x4001, and a plain 60 is
// refused.
bool SameSeries(const string& symbol, ENUM_TIMEFRAMES timeframe, int shift) {
    return symbol == Terminal().ChartSymbol && (timeframe == PERIOD_CURRENT || timeframe == Period()) &&
           shift == 0;
}

}  // namespace

// Minutes below an hour stand for themselves. Hours set 0x4000 and add their number: 240 / 60 = 4
// gives 0x4004, and a day is 24 hours, 0x4018. The division drops a remainder, and values not
// matched before the last line all become the month.
ENUM_TIMEFRAMES TimeframeOfMinutes(int minutes) {
    if (minutes < 60) return minutes;
    if (minutes < 1440) return 0x4000 | (minutes / 60);
    if (minutes == 1440) return 0x4018;
    if (minutes == 10080) return 0x8001;
    return 0xC001;  // MN1
}

string Symbol() {
    return Terminal().ChartSymbol;
}
ENUM_TIMEFRAMES Period() {
    return TimeframeOfMinutes(Terminal().ChartPeriod);
}
int PeriodSeconds(ENUM_TIMEFRAMES period) {
    // Another period is noted, but the answer is still the chart's own: 60 minutes give 3600.
    if (period != PERIOD_CURRENT && period != Period())
        Terminal().Failures.push_back("PeriodSeconds of another period than the chart's");
    return Terminal().ChartPeriod * 60;
}
int Digits() {
    return Terminal().ChartDigits;
}

datetime iTime(const string& symbol, ENUM_TIMEFRAMES timeframe, int shift) {
    // A wrong series is noted, and the newest bar's time is returned all the same, so the
    // indicator keeps running.
    if (!SameSeries(symbol, timeframe, shift))
        Terminal().Failures.push_back("iTime asked for another series than the chart's newest bar");
    return Terminal().NewestBarTime;
}

double iClose(const string& symbol, ENUM_TIMEFRAMES timeframe, int shift) {
    if (!SameSeries(symbol, timeframe, shift))
        Terminal().Failures.push_back("iClose asked for another series than the chart's newest bar");
    return Terminal().NewestClose;
}

string FileReadString(int handle, int length) {
    // -1 is the default; another length is noted and then ignored.
    if (length != -1) Terminal().Failures.push_back("FileReadString of a length in a text file");
    return mql4::FileReadString(handle);
}

long FileGetInteger(const string& name, int property, bool commonFolder) {
    if (commonFolder) Terminal().Failures.push_back("FileGetInteger in the common folder");
    return mql4::FileGetInteger(name, property);
}

bool ObjectCreate(long chartId, const string& name, int type, int subWindow, datetime time1, double price1,
                  datetime time2, double price2) {
    if (!ThisChart(chartId, "ObjectCreate")) return false;
    if (type != OBJ_TREND && type != OBJ_TEXT) {
        Terminal().Failures.push_back("ObjectCreate of type " + std::to_string(type));
        return false;
    }
    // The stored type is MQL4's constant, not MQL5's number, because the setters below and the
    // tests compare it with mql4::OBJ_TREND and mql4::OBJ_TEXT.
    if (!mql4::ObjectCreate(name, type == OBJ_TREND ? mql4::OBJ_TREND : mql4::OBJ_TEXT, subWindow, time1,
                            price1, time2, price2))
        return false;
    // Reached only after a successful creation, so at() finds the object. From here the line has a
    // ray only if the indicator sets OBJPROP_RAY_RIGHT.
    Terminal().Objects.at(name).Ray = false;  // MetaTrader 5 draws a new trend line without a ray
    return true;
}

bool ObjectSetInteger(long chartId, const string& name, int property, long value) {
    if (!ThisChart(chartId, "ObjectSetInteger")) return false;
    ChartObject* object = Find(name, "ObjectSetInteger");
    if (object == nullptr) return false;
    // Each property that is stored returns true at once. A break leads to the failure noted after
    // the switch.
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
        case OBJPROP_RAY_RIGHT:
            // A ray on a text, like an anchor on a trend line below, is noted as a failure and
            // changes nothing.
            if (object->Type != mql4::OBJ_TREND) break;
            object->Ray = value != 0;
            return true;
        case OBJPROP_ANCHOR:
            if (object->Type != mql4::OBJ_TEXT) break;
            object->Anchor = static_cast<int>(value);
            return true;
        case OBJPROP_FONTSIZE:
            object->FontSize = static_cast<int>(value);
            return true;
        default:
            break;
    }
    Terminal().Failures.push_back("ObjectSetInteger of property " + std::to_string(property) + " on \"" +
                                  name + "\"");
    return false;
}

bool ObjectSetString(long chartId, const string& name, int property, const string& value) {
    if (!ThisChart(chartId, "ObjectSetString")) return false;
    ChartObject* object = Find(name, "ObjectSetString");
    if (object == nullptr) return false;
    // Only text and font are string properties here; any other number is noted and refused.
    if (property == OBJPROP_TEXT) {
        object->Text = value;
        return true;
    }
    if (property == OBJPROP_FONT) {
        object->Font = value;
        return true;
    }
    Terminal().Failures.push_back("ObjectSetString of property " + std::to_string(property));
    return false;
}

bool ObjectDelete(long chartId, const string& name) {
    return ThisChart(chartId, "ObjectDelete") && mql4::ObjectDelete(name);
}

int ObjectFind(long chartId, const string& name) {
    // -1 is the answer for an object that is not found, so another chart looks as if it lacked the
    // object.
    return ThisChart(chartId, "ObjectFind") ? mql4::ObjectFind(name) : -1;
}

int ObjectsTotal(long chartId, int subWindow, int type) {
    // Counting by window or type is not supported: the request is noted and all objects are
    // counted.
    if (subWindow != -1 || type != -1) Terminal().Failures.push_back("ObjectsTotal of one window or type");
    return ThisChart(chartId, "ObjectsTotal") ? mql4::ObjectsTotal() : 0;
}

string ObjectName(long chartId, int index, int subWindow, int type) {
    if (subWindow != -1 || type != -1) Terminal().Failures.push_back("ObjectName of one window or type");
    // The index runs over the same unfiltered list that ObjectsTotal counts, so a loop over both
    // stays in step.
    return ThisChart(chartId, "ObjectName") ? mql4::ObjectName(index) : "";
}

}  // namespace mql5
