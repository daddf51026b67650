// Frame detection and aggregation on arbitrary bytes as a price file: every derived frame's bars
// in time order, no more of them than the file's, each within the file's prices; never a crash.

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
        low = std::min({low, bar.Low, bar.High});
        high = std::max({high, bar.High, bar.Low});
    }
    for (const FrameHistory& frame : DeriveFrames(history)) {
        const std::vector<TBar>& bars = frame.History->Bars;
        if (bars.empty() || bars.size() > history->Bars.size()) __builtin_trap();
        for (std::size_t i = 0; i < bars.size(); ++i) {
            if (i > 0 && !(bars[i - 1].DateTime < bars[i].DateTime)) __builtin_trap();
            if (frame.Derived && (bars[i].High > high || bars[i].Low < low)) __builtin_trap();
        }
    }
    return 0;
}
