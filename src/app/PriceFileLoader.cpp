/*
 * Reads the price file on a worker thread and hands progress and outcome back as queued calls. An
 * abandoned read is stopped from inside: the next progress report sees the flag and throws,
 * unwinding LoadPriceFile back into Load.
 */
#include "app/PriceFileLoader.h"

#include <utility>

namespace korvane {

namespace {

struct LoadAbandoned {};

// Hands each report to `report`, and ends the load once it has been abandoned.
template <typename Report>
class AbandonableProgress : public LoadProgress {
public:
    AbandonableProgress(const std::atomic<bool>& abandoned, Report report)
        : abandoned_(abandoned), report_(std::move(report)) {}

    void BytesRead(std::uint64_t bytesRead, std::uint64_t fileBytes) override {
        if (abandoned_) throw LoadAbandoned();
        report_(bytesRead, fileBytes);
    }

private:
    const std::atomic<bool>& abandoned_;
    Report report_;
};

}  // namespace

PriceFileLoader::PriceFileLoader(std::string path)
    : thread_([this, path = std::move(path)] { Load(path); }) {}

PriceFileLoader::~PriceFileLoader() {
    // Set before the join, which would otherwise wait for the whole file to be read.
    abandoned_ = true;
    thread_.join();
}

void PriceFileLoader::Load(const std::string& path) {
    auto loaded = std::make_shared<LoadedPriceFile>();
    AbandonableProgress progress(abandoned_, [this](std::uint64_t bytesRead, std::uint64_t fileBytes) {
        Post([this, bytesRead, fileBytes] { emit BytesRead(bytesRead, fileBytes); });
    });
    try {
        loaded->Range = LoadPriceFile(path, loaded->History, &progress);
    } catch (const LoadAbandoned&) {
        return;
    } catch (...) {
        // An exception leaving the thread's function would terminate the program, so it travels
        // inside the result instead.
        loaded->Failure = std::current_exception();
    }
    Post([this, loaded] { emit Finished(loaded); });
}

}  // namespace korvane
