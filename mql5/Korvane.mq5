//+------------------------------------------------------------------+
//| Korvane.mq5: draws the wave count that Korvane exported for this  |
//| chart on MetaTrader 5, and draws it again whenever Korvane writes |
//| a new one. The same drawing as Korvane.mq4 draws on MetaTrader 4. |
//+------------------------------------------------------------------+
// Korvane writes "ResultAnalysis" + the price file's name into the terminal's files folder
// (here MQL5\Files of the data folder), in the system's ANSI code page with CR LF line ends: a
// line "//Modify: yyyy.mm.dd hh:nn:ss", then one line per exported count, its tokens separated
// by one blank:
//
//   DEGREE WAVES NAME {LABEL PRICE yyyy.mm.dd hh:nn} [Select] [Targets PRICE {PRICE}]
//
// DEGREE is 0 for the finest count, WAVES is 3 or 5, and each point of the count comes as its
// wave label, its price and its bar's time; a point that is not known (the start of a wave that
// began before the data, the end of one still running) is left out, or written with price 0.
// "Select" marks the count chosen in Korvane, "Targets" the price levels of its running wave.
// After the counts come lines about them, which begin with "//" like the time stamp:
//
//   //Invalidation LINE [below PRICE] [above PRICE]
//   //Passed LINE FLAG {FLAG}
//
// LINE is the file line of the count meant (the time stamp is line 1). Invalidation gives the
// prices that break the count; Passed has one flag per target of the count, 1 for a target
// that the market has already reached.
//
// The default file name carries the chart's period in minutes, as the MetaTrader 4 export's
// name does ("ResultAnalysisEURUSD60.csv" on an H1 chart): MQL5's Period() is an enumeration,
// so the minutes come from PeriodSeconds().
//
// Written, as Korvane.mq4 is, in the subset of MQL5 that is C++ as well, so that the tests
// compile it with g++ against stand-ins for the terminal's functions: every function defined
// before its first use; no arrays as parameters and no dynamic arrays; no string + number;
// colours by their clr names; the inputs plain globals behind the word input; what C++ cannot
// read (#property, OnCalculate with its array parameters) in the two blocks that the test build
// skips by defining KORVANE_HOST_BUILD.

#ifndef KORVANE_HOST_BUILD
#property indicator_chart_window
#property indicator_buffers 0
#property indicator_plots 0
#property description "Draws the wave count exported by Korvane for this chart."
#endif

input string ResultFileName = "";        // Result file in MQL5\Files (empty: ResultAnalysis + symbol + period + .csv)
input string ObjectPrefix = "Korvane ";  // Name prefix of every object this indicator draws
input int    CheckSeconds = 1;           // Seconds between two checks of the result file
input int    ShownDegrees = 2;           // Degrees drawn, from the top count's down
input bool   AlertOnCross = false;       // Alert once when the price crosses a target or an invalidation level

// Points 0..5 of a five-wave count.
#define MaxCountPoints 6

// The count line last parsed by ParseCountLine.
int      CountDegree;
string   CountName;
bool     CountSelected;
int      CountPoints;                   // the points written on the line, in their order
string   PointLabel[MaxCountPoints];
string   PointPriceText[MaxCountPoints];
double   PointPrice[MaxCountPoints];    // 0 for a point written as not known
datetime PointTime[MaxCountPoints];
int      TargetsAt;                     // where the target prices begin on the line; -1 for none

// What the drawing of the file keeps by file line: whether the count there is drawn, where its
// running wave starts and its name. Lines beyond MaxLines are not drawn.
#define MaxLines 1024
int      TopDegree = -1;                // the first count's degree; -1 before it is read
bool     LineDrawn[MaxLines];
datetime LineStart[MaxLines];
string   LineCount[MaxLines];

// The levels watched for the alert: each target and invalidation level drawn, with its text,
// the count line and target number it belongs to (0 for an invalidation level), and whether
// it is done with (alerted, or a target already passed).
#define MaxWatched 256
int      WatchCount = 0;
double   WatchPrice[MaxWatched];
string   WatchText[MaxWatched];
int      WatchLine[MaxWatched];
int      WatchTarget[MaxWatched];
bool     WatchDone[MaxWatched];
double   LastPrice = 0;                 // the price at the last check; 0 before the first

// The result file as it was when it was last drawn: its modification time and size, -1 when
// it was not there.
long DrawnModifyTime = -1;
long DrawnSize = -1;

// The result file this chart shows.
string ResultFile()
  {
   if(ResultFileName != "")
      return ResultFileName;
   return "ResultAnalysis" + Symbol() + IntegerToString(PeriodSeconds() / 60) + ".csv";
  }

// The token of `line` that begins at or after `position`, and moves `position` past it; ""
// when the line has no more tokens.
string NextToken(const string &line, int &position)
  {
   int length = StringLen(line);
   while(position < length && StringGetCharacter(line, position) == ' ')
      position++;
   int start = position;
   while(position < length && StringGetCharacter(line, position) != ' ')
      position++;
   return StringSubstr(line, start, position - start);
  }

// True when `text` has `count` decimal digits from `from` on.
bool IsDigits(const string &text, int from, int count)
  {
   if(count <= 0 || StringLen(text) < from + count)
      return false;
   for(int i = from; i < from + count; i++)
     {
      ushort c = StringGetCharacter(text, i);
      if(c < '0' || c > '9')
         return false;
     }
   return true;
  }

// A number as Korvane writes one: an optional '-', digits, an optional '.' part and an optional
// exponent ("1.10027", "1E-5", "12").
bool IsNumber(const string &text)
  {
   int length = StringLen(text);
   int i = 0;
   if(i < length && StringGetCharacter(text, i) == '-')
      i++;
   int digits = 0;
   while(i < length && IsDigits(text, i, 1))
     {
      i++;
      digits++;
     }
   if(i < length && StringGetCharacter(text, i) == '.')
     {
      i++;
      while(i < length && IsDigits(text, i, 1))
        {
         i++;
         digits++;
        }
     }
   if(digits == 0)
      return false;
   if(i < length && StringGetCharacter(text, i) == 'E')
     {
      i++;
      if(i < length && (StringGetCharacter(text, i) == '-' || StringGetCharacter(text, i) == '+'))
         i++;
      if(!IsDigits(text, i, length - i))
         return false;
      i = length;
     }
   return i == length;
  }

// A bar time as Korvane writes one: "yyyy.mm.dd" and "hh:nn".
bool IsBarTime(const string &date, const string &time)
  {
   return StringLen(date) == 10 && IsDigits(date, 0, 4) && StringGetCharacter(date, 4) == '.' &&
          IsDigits(date, 5, 2) && StringGetCharacter(date, 7) == '.' && IsDigits(date, 8, 2) &&
          StringLen(time) == 5 && IsDigits(time, 0, 2) && StringGetCharacter(time, 2) == ':' &&
          IsDigits(time, 3, 2);
  }

// Reads one count line into the Count* and Point* globals and TargetsAt. False for a line that
// is not a count as Korvane writes it; the globals are then of no use.
bool ParseCountLine(const string &line)
  {
   int position = 0;
   string degree = NextToken(line, position);
   string waves = NextToken(line, position);
   CountName = NextToken(line, position);
   if(!IsDigits(degree, 0, StringLen(degree)) || (waves != "3" && waves != "5") || CountName == "")
      return false;
   CountDegree = (int)StringToInteger(degree);
   CountSelected = false;
   CountPoints = 0;
   TargetsAt = -1;
   int pointLimit = 4;
   if(waves == "5")
      pointLimit = 6;

   string token = NextToken(line, position);
   while(token != "")
     {
      if(token == "Targets")
        {
         TargetsAt = position;
         string target = NextToken(line, position);
         if(target == "")
            return false;
         while(target != "")
           {
            if(!IsNumber(target))
               return false;
            target = NextToken(line, position);
           }
         return true;
        }
      // "Select" comes last but for the targets; anything else after it makes it a label.
      int afterToken = position;
      string next = NextToken(line, afterToken);
      if(token == "Select" && !CountSelected && (next == "" || next == "Targets"))
        {
         CountSelected = true;
         token = next;
         position = afterToken;
         continue;
        }
      string price = next;
      position = afterToken;
      string date = NextToken(line, position);
      string time = NextToken(line, position);
      if(CountPoints == pointLimit || !IsNumber(price) || !IsBarTime(date, time))
         return false;
      PointLabel[CountPoints] = token;
      PointPriceText[CountPoints] = price;
      PointPrice[CountPoints] = StringToDouble(price);
      PointTime[CountPoints] = StringToTime(date + " " + time);
      CountPoints++;
      token = NextToken(line, position);
     }
   return true;
  }

// The colour of a degree: neighbouring degrees differ, and a degree keeps its colour from one
// export to the next.
color DegreeColor(int degree)
  {
   switch(degree % 6)
     {
      case 0:
         return clrDodgerBlue;
      case 1:
         return clrOrange;
      case 2:
         return clrMagenta;
      case 3:
         return clrLimeGreen;
      case 4:
         return clrRed;
     }
   return clrGold;
  }

// A text object's text, font, size and colour: MQL5 sets each as a property of its own.
void SetCaption(const string &name, const string &text, int fontSize, color colour)
  {
   ObjectSetString(0, name, OBJPROP_TEXT, text);
   ObjectSetString(0, name, OBJPROP_FONT, "Arial");
   ObjectSetInteger(0, name, OBJPROP_FONTSIZE, fontSize);
   ObjectSetInteger(0, name, OBJPROP_COLOR, colour);
  }

// True when point k of the parsed count is a top: above a known neighbour.
bool IsTop(int k)
  {
   if(k > 0 && PointPrice[k - 1] != 0)
      return PointPrice[k] > PointPrice[k - 1];
   if(k + 1 < CountPoints && PointPrice[k + 1] != 0)
      return PointPrice[k] > PointPrice[k + 1];
   return true;
  }

// Draws the parsed count, which stands on line `lineNumber` of the file: a line for every wave
// between two known points, the wave label at every known point (above a top, below a bottom),
// and every target as a dashed horizontal ray from the running wave's start with its price.
// Higher degrees draw wider lines and larger labels; the chosen count one pixel wider still.
// A point that already has a label keeps it: a count's first and last points are points of the
// count it subdivides, which comes before it in the file, or of the wave before it, so every
// point shows the label of the highest degree that has it.
// Watches `price` for the alert.
void Watch(double price, const string &text, int lineNumber, int target)
  {
   if(WatchCount == MaxWatched)
      return;
   WatchPrice[WatchCount] = price;
   WatchText[WatchCount] = text;
   WatchLine[WatchCount] = lineNumber;
   WatchTarget[WatchCount] = target;
   WatchDone[WatchCount] = false;
   WatchCount++;
  }

// The number of degrees drawn, at least one.
int Degrees()
  {
   if(ShownDegrees < 1)
      return 1;
   return ShownDegrees;
  }

void DrawCount(const string &line, int lineNumber)
  {
   if(TopDegree < 0)
      TopDegree = CountDegree;
   if(CountDegree <= TopDegree - Degrees() || lineNumber >= MaxLines)
      return;
   string base = ObjectPrefix + IntegerToString(lineNumber);
   color colour = DegreeColor(CountDegree);
   int width = 1 + CountDegree;
   if(width > 4)
      width = 4;
   if(CountSelected)
      width++;
   int fontSize = 8 + 2 * CountDegree;
   if(fontSize > 14)
      fontSize = 14;

   datetime runningStart = iTime(Symbol(), PERIOD_CURRENT, 0);
   for(int k = 0; k < CountPoints; k++)
     {
      if(PointPrice[k] == 0)
         continue;
      runningStart = PointTime[k];
      string label = ObjectPrefix + "label " + IntegerToString((long)PointTime[k]) + " " + PointPriceText[k];
      if(ObjectFind(0, label) < 0 && ObjectCreate(0, label, OBJ_TEXT, 0, PointTime[k], PointPrice[k]))
        {
         SetCaption(label, PointLabel[k], fontSize, colour);
         if(IsTop(k))
            ObjectSetInteger(0, label, OBJPROP_ANCHOR, ANCHOR_LOWER);
         else
            ObjectSetInteger(0, label, OBJPROP_ANCHOR, ANCHOR_UPPER);
        }
      if(k == 0 || PointPrice[k - 1] == 0)
         continue;
      string wave = base + " wave " + IntegerToString(k);
      if(ObjectCreate(0, wave, OBJ_TREND, 0, PointTime[k - 1], PointPrice[k - 1], PointTime[k], PointPrice[k]))
        {
         ObjectSetInteger(0, wave, OBJPROP_RAY_RIGHT, false);
         ObjectSetInteger(0, wave, OBJPROP_COLOR, colour);
         ObjectSetInteger(0, wave, OBJPROP_WIDTH, width);
         ObjectSetInteger(0, wave, OBJPROP_STYLE, STYLE_SOLID);
         ObjectSetString(0, wave, OBJPROP_TEXT, CountName + " " + PointLabel[k]);
        }
     }
   LineDrawn[lineNumber] = true;
   LineStart[lineNumber] = runningStart;
   LineCount[lineNumber] = CountName;
   if(TargetsAt < 0)
      return;
   int position = TargetsAt;
   string text = NextToken(line, position);
   for(int j = 1; text != ""; j++)
     {
      double price = StringToDouble(text);
      string shown = DoubleToString(price, Digits());
      string target = base + " target " + IntegerToString(j);
      // A ray needs two different times; it runs on to the right from the first.
      if(ObjectCreate(0, target, OBJ_TREND, 0, runningStart, price, runningStart + PeriodSeconds(), price))
        {
         ObjectSetInteger(0, target, OBJPROP_RAY_RIGHT, true);
         ObjectSetInteger(0, target, OBJPROP_COLOR, colour);
         ObjectSetInteger(0, target, OBJPROP_WIDTH, 1);  // the terminal dashes only lines 1 pixel wide
         ObjectSetInteger(0, target, OBJPROP_STYLE, STYLE_DASH);
         ObjectSetString(0, target, OBJPROP_TEXT, CountName + " " + shown);
        }
      string caption = target + " price";
      if(ObjectCreate(0, caption, OBJ_TEXT, 0, runningStart, price))
        {
         SetCaption(caption, shown, 8, colour);
         ObjectSetInteger(0, caption, OBJPROP_ANCHOR, ANCHOR_LEFT_LOWER);
        }
      Watch(price, "target " + shown + " of " + CountName, lineNumber, j);
      text = NextToken(line, position);
     }
  }

// A target the market has reached: its line grey and one bar short, its caption grey, and no
// alert for it.
void MarkPassed(int lineNumber, int j)
  {
   string target = ObjectPrefix + IntegerToString(lineNumber) + " target " + IntegerToString(j);
   if(ObjectFind(0, target) < 0)
      return;
   ObjectSetInteger(0, target, OBJPROP_RAY_RIGHT, false);
   ObjectSetInteger(0, target, OBJPROP_COLOR, clrGray);
   ObjectSetInteger(0, target + " price", OBJPROP_COLOR, clrGray);
   for(int i = 0; i < WatchCount; i++)
      if(WatchLine[i] == lineNumber && WatchTarget[i] == j)
         WatchDone[i] = true;
  }

// The price beyond which the count of `lineNumber` is broken, on `side` ("below" or "above"): a
// dotted ray from its running wave's start with the price rounded to the symbol's digits.
void DrawInvalidation(int lineNumber, const string &side, double price)
  {
   string name = ObjectPrefix + IntegerToString(lineNumber) + " invalidation " + side;
   string shown = DoubleToString(price, Digits());
   datetime start = LineStart[lineNumber];
   if(ObjectCreate(0, name, OBJ_TREND, 0, start, price, start + PeriodSeconds(), price))
     {
      ObjectSetInteger(0, name, OBJPROP_RAY_RIGHT, true);
      ObjectSetInteger(0, name, OBJPROP_COLOR, clrMaroon);
      ObjectSetInteger(0, name, OBJPROP_WIDTH, 1);
      ObjectSetInteger(0, name, OBJPROP_STYLE, STYLE_DOT);
      ObjectSetString(0, name, OBJPROP_TEXT, LineCount[lineNumber] + " invalidation " + side + " " + shown);
     }
   string caption = name + " price";
   if(ObjectCreate(0, caption, OBJ_TEXT, 0, start, price))
     {
      SetCaption(caption, "invalidation " + shown, 8, clrMaroon);
      ObjectSetInteger(0, caption, OBJPROP_ANCHOR, ANCHOR_LEFT_LOWER);
     }
   Watch(price, "invalidation " + side + " " + shown + " of " + LineCount[lineNumber], lineNumber, 0);
  }

// Reads a "//Invalidation" or "//Passed" line and shows it on the count it names, when that is
// drawn. False for such a line that is not as Korvane writes it.
bool ReadLevelLine(const string &line)
  {
   int position = 0;
   string kind = NextToken(line, position);
   string number = NextToken(line, position);
   if(!IsDigits(number, 0, StringLen(number)))
      return false;
   int countLine = (int)StringToInteger(number);
   bool drawn = countLine < MaxLines && LineDrawn[countLine];
   string token = NextToken(line, position);
   if(token == "")
      return false;
   for(int j = 1; token != ""; j++)
     {
      if(kind == "//Passed")
        {
         if(token != "0" && token != "1")
            return false;
         if(drawn && token == "1")
            MarkPassed(countLine, j);
        }
      else
        {
         string price = NextToken(line, position);
         if((token != "below" && token != "above") || !IsNumber(price))
            return false;
         if(drawn)
            DrawInvalidation(countLine, token, StringToDouble(price));
        }
      token = NextToken(line, position);
     }
   return true;
  }

// Draws every count of the result file; a line that is not a count is reported in the
// journal and left out. Nothing when the file is not there.
void DrawResultFile(const string &name)
  {
   int file = FileOpen(name, FILE_READ | FILE_TXT | FILE_ANSI | FILE_SHARE_READ | FILE_SHARE_WRITE);
   if(file == INVALID_HANDLE)
      return;
   int lineNumber = 0;
   while(!FileIsEnding(file))
     {
      string line = FileReadString(file);
      lineNumber++;
      if(StringFind(line, "//Invalidation ") == 0 || StringFind(line, "//Passed ") == 0)
        {
         if(!ReadLevelLine(line))
            Print("Korvane: " + name + ", line " + IntegerToString(lineNumber) + " is not a level line: " + line);
         continue;
        }
      if(line == "" || StringFind(line, "//") == 0)
         continue;
      if(ParseCountLine(line))
         DrawCount(line, lineNumber);
      else
         Print("Korvane: " + name + ", line " + IntegerToString(lineNumber) + " is not a count: " + line);
     }
   FileClose(file);
  }

// Removes every object of this indicator.
void DeleteObjects()
  {
   for(int i = ObjectsTotal(0, -1, -1) - 1; i >= 0; i--)
     {
      string name = ObjectName(0, i, -1, -1);
      if(StringFind(name, ObjectPrefix) == 0)
         ObjectDelete(0, name);
     }
  }

// Draws the result file anew and notes its state. The state is read before the file, so that
// a file rewritten meanwhile is drawn again at the next check.
void Redraw()
  {
   DeleteObjects();
   TopDegree = -1;
   WatchCount = 0;
   for(int i = 0; i < MaxLines; i++)
      LineDrawn[i] = false;
   string name = ResultFile();
   DrawnModifyTime = FileGetInteger(name, FILE_MODIFY_DATE);
   DrawnSize = FileGetInteger(name, FILE_SIZE);
   DrawResultFile(name);
   ChartRedraw();
  }

int OnInit()
  {
   // Without a prefix the clean-up would remove the trader's own objects.
   if(ObjectPrefix == "")
     {
      Print("Korvane: the object name prefix must not be empty");
      return INIT_PARAMETERS_INCORRECT;
     }
   Redraw();
   int seconds = CheckSeconds;
   if(seconds < 1)
      seconds = 1;
   EventSetTimer(seconds);
   return INIT_SUCCEEDED;
  }

// With AlertOnCross: one Alert for each watched level that the price has crossed since the
// last check, and none for it again.
void CheckAlerts()
  {
   if(!AlertOnCross)
      return;
   double price = iClose(Symbol(), PERIOD_CURRENT, 0);
   if(LastPrice != 0)
      for(int i = 0; i < WatchCount; i++)
        {
         double level = WatchPrice[i];
         if(!WatchDone[i] && ((LastPrice < level && price >= level) || (LastPrice > level && price <= level)))
           {
            WatchDone[i] = true;
            Alert("Korvane: " + Symbol() + " crossed " + WatchText[i]);
           }
        }
   LastPrice = price;
  }

// The modification time has whole seconds: the size catches most rewrites within one second.
void OnTimer()
  {
   string name = ResultFile();
   if(FileGetInteger(name, FILE_MODIFY_DATE) != DrawnModifyTime || FileGetInteger(name, FILE_SIZE) != DrawnSize)
      Redraw();
   CheckAlerts();
  }

void OnDeinit(const int reason)
  {
   EventKillTimer();
   DeleteObjects();
   ChartRedraw();
  }
#ifndef KORVANE_HOST_BUILD
// The drawing follows the result file, checked by the timer; a new price is checked against the
// watched levels at once.
int OnCalculate(const int rates_total, const int prev_calculated, const datetime &time[],
                const double &open[], const double &high[], const double &low[],
                const double &close[], const long &tick_volume[], const long &volume[],
                const int &spread[])
  {
   CheckAlerts();
   return rates_total;
  }
#endif
//+------------------------------------------------------------------+
