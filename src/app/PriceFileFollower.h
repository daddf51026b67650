#pragma once
// Follows the loaded price file on disk: when the terminal appends bars or exports the file
// anew, the file is read again once it has stayed unchanged for a settle time (a half-written
// file is not read), and the new bars are handed over with how they differ from the shown ones.

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <memory>

#include "app/PriceFileLoader.h"
#include "data/BarSeriesChange.h"

namespace korvane {

class PriceFileFollower : public QObject {
    Q_OBJECT

public:
    // `shown` is the window's loaded series, which the bars read again are compared with.
    explicit PriceFileFollower(const PriceHistory& shown, QObject* parent = nullptr);
    ~PriceFileFollower() override;

    // Follows `path` from now on, in place of the file followed before.
    void Follow(const QString& path);
    // How long the file must stay unchanged before it is read; 500 ms unless set.
    void SetSettleTime(int milliseconds) { settle_.setInterval(milliseconds); }

signals:
    // The file holds other bars than the shown ones: more after them, or others (Replaced).
    void BarsChanged(std::shared_ptr<LoadedPriceFile> loaded, SeriesChange change);
    // The file cannot be read, is gone, or holds fewer bars: `message` says which; the shown
    // bars stay.
    void FollowFailed(const QString& message);

private:
    void Touched();
    void Settled();
    void Loaded(const std::shared_ptr<LoadedPriceFile>& loaded);

    const PriceHistory& shown_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    QString path_;
    // The file as last read: a change to another file of its folder (a result file written
    // beside it) leaves both as they were and reads nothing.
    qint64 readSize_ = -1;
    QDateTime readModified_;
    std::unique_ptr<PriceFileLoader> loader_;
    std::unique_ptr<PriceFileLoader> endedLoader_;  // ended: its thread ends by itself
    bool touchedWhileLoading_ = false;
};

}  // namespace korvane
