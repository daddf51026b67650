// Frame detection and aggregation on arbitrary bytes as a price file: every derived frame's bars
// strictly in time order (the file's own may repeat a time), no more of them than the file's, each within the
// prices the file holds; never a crash.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>

#include "data/Errors.h"
#include "data/FrameAggregation.h"
#include "data/PriceHistory.h"
#include "data/TimeFrame.h"

namespace {

class InputBuffer : public std::streambuf {
public:
    InputBuffer(const std::uint8_t* data, std::size_t size) {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    InputBuffer buffer(data, size);
    std::istream stream(&buffer);
    TextFileReader file(stream, "fuzz60.csv");
    auto history = std::make_shared<PriceHistory>();
    try {
        LoadPriceFile(file, *history);
    } catch (const KorvaneError&) {
        return 0;
    }
    InferTimeFrame(history->Bars);
    double low = history->Bars.front().Low;
    double high = history->Bars.front().High;
    for (const TBar& bar : history->Bars) {
        low = std::min({low, bar.Open, bar.High, bar.Low, bar.Close});
        high = std::max({high, bar.Open, bar.High, bar.Low, bar.Close});
    }
    for (const FrameHistory& frame : DeriveFrames(history)) {
        const std::vector<TBar>& bars = frame.History->Bars;
        if (bars.empty() || bars.size() > history->Bars.size()) __builtin_trap();
        if (!frame.Derived) continue;  // the file's own bars, as it holds them
        for (std::size_t i = 0; i < bars.size(); ++i) {
            if (i > 0 && !(bars[i - 1].DateTime < bars[i].DateTime)) __builtin_trap();
            if (bars[i].High > high || bars[i].Low < low) __builtin_trap();
        }
    }
    return 0;
}
