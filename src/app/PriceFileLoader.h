#pragma once
// A price file loaded off the window thread by a worker object that hands the outcome back
// once, through a signal on the thread that created it.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "data/PriceHistory.h"

namespace korvane {

// What a load ends with: the bars and the proposed range, or the error that ended it.
struct LoadedPriceFile {
    PriceHistory History;
    ProposedDateRange Range;
    std::exception_ptr Failure;
};

// Starts loading at construction, on a thread of its own. Its signals are emitted on the
// creating thread; an abandoned load emits nothing more, and neither does a destroyed one.
// Lives on the creating thread and is used from there only.
class PriceFileLoader : public QObject {
    Q_OBJECT

public:
    explicit PriceFileLoader(std::string path);
    // Abandons an unfinished load and waits for its thread, which stops at its next report.
    ~PriceFileLoader() override;
    PriceFileLoader(const PriceFileLoader&) = delete;
    PriceFileLoader& operator=(const PriceFileLoader&) = delete;

    // The load stops at its next report of progress and its outcome is dropped.
    void Abandon() { abandoned_ = true; }

signals:
    // How far the load has read.
    void BytesRead(std::uint64_t bytesRead, std::uint64_t fileBytes);
    // The load has ended, loaded or failed; once, and never for an abandoned load.
    void Finished(std::shared_ptr<LoadedPriceFile> loaded);

private:
    void Load(const std::string& path);
    // Runs `call` on the creating thread unless the load has been abandoned by then.
    template <typename Call>
    void Post(Call call) {
        QMetaObject::invokeMethod(
            this,
            [this, call = std::move(call)] {
                if (!abandoned_) call();
            },
            Qt::QueuedConnection);
    }

    std::atomic<bool> abandoned_{false};
    std::thread thread_;  // declared last: started after everything it uses
};

}  // namespace korvane
