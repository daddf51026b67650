#include "app/PriceFileFollower.h"

#include <QFileInfo>

namespace korvane {
namespace {

// The terminal rewrites its history file at every tick, but a history file reads in whole
// records at any moment: its reading waits for no pause in the writing.
bool ReadsWholeRecords(const PriceHistory& shown) {
    return shown.Format == PriceFileFormat::MetaTrader4History;
}

}  // namespace

PriceFileFollower::PriceFileFollower(const PriceHistory& shown, QObject* parent)
    : QObject(parent), shown_(shown) {
    settle_.setSingleShot(true);
    settle_.setInterval(500);
    connect(&settle_, &QTimer::timeout, this, &PriceFileFollower::Settled);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &PriceFileFollower::Touched);
    // Terminals and editors replace the file by another of the same name: its own watch ends
    // with the old one, the folder's sees the new one arrive.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &PriceFileFollower::Touched);
}

PriceFileFollower::~PriceFileFollower() = default;

void PriceFileFollower::Follow(const QString& path) {
    if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    settle_.stop();
    if (loader_) {
        loader_->Abandon();
        endedLoader_ = std::move(loader_);
    }
    path_ = QFileInfo(path).absoluteFilePath();
    const QFileInfo read(path_);
    readSize_ = read.size();
    readModified_ = read.lastModified();
    watcher_.addPath(QFileInfo(path_).absolutePath());
    watcher_.addPath(path_);
}

void PriceFileFollower::Touched() {
    // A file replaced by a new one leaves the watch: watch the new one.
    if (!watcher_.files().contains(path_) && QFileInfo::exists(path_)) watcher_.addPath(path_);
    if (loader_) touchedWhileLoading_ = true;
    if (ReadsWholeRecords(shown_) && settle_.isActive()) return;
    settle_.start();  // again from the start: the file is still being written
}

void PriceFileFollower::Settled() {
    if (loader_) return;  // read once the load under way ends
    if (!QFileInfo::exists(path_)) {
        emit FollowFailed(path_ + QStringLiteral(": файл исчез; результаты прежние"));
        return;
    }
    const QFileInfo now(path_);
    if (now.size() == readSize_ && now.lastModified() == readModified_) return;
    readSize_ = now.size();
    readModified_ = now.lastModified();
    touchedWhileLoading_ = false;
    loader_ = std::make_unique<PriceFileLoader>(path_.toStdString());
    connect(loader_.get(), &PriceFileLoader::Finished, this, &PriceFileFollower::Loaded);
}

void PriceFileFollower::Loaded(const std::shared_ptr<LoadedPriceFile>& loaded) {
    // Kept, not destroyed: this call comes from the loader's own event.
    endedLoader_ = std::move(loader_);
    if (touchedWhileLoading_) {
        // Written again while it was read: what was read may be half of it.
        settle_.start();
        if (!ReadsWholeRecords(shown_)) return;
    }
    if (loaded->Failure) {
        try {
            std::rethrow_exception(loaded->Failure);
        } catch (const std::exception& error) {
            emit FollowFailed(QString::fromStdString(error.what()) + QStringLiteral("; результаты прежние"));
        }
        return;
    }
    const SeriesChange change = CompareFollowedSeries(shown_, loaded->History);
    if (change == SeriesChange::Unchanged) return;
    if (change == SeriesChange::Shrank) {
        emit FollowFailed(path_ + QStringLiteral(": в файле меньше баров (") +
                          QString::number(loaded->History.Bars.size()) + QStringLiteral(" вместо ") +
                          QString::number(shown_.Bars.size()) + QStringLiteral("); результаты прежние"));
        return;
    }
    emit BarsChanged(loaded, change);
}

}  // namespace korvane
