/*
 * Runs the folder search on a worker thread while a local event loop serves the window, then
 * returns the worker's result.
 */
#include "app/TerminalSearchDialog.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <atomic>
#include <memory>

namespace korvane {

TerminalSearch SearchTerminalFoldersWithProgress(QWidget* parent, const TerminalSearchLimits& limits) {
    std::atomic<bool> cancelled{false};
    TerminalSearch found;
    const std::unique_ptr<QThread> worker(QThread::create(
        [&] { found = FindWineTerminalFolders(limits, [&cancelled] { return cancelled.load(); }); }));
    // A busy note without steps; a search that ends at once shows none.
    QProgressDialog note(QStringLiteral("Поиск папок терминалов..."), QStringLiteral("Отмена"), 0, 0, parent);
    note.setWindowModality(Qt::WindowModal);
    note.setMinimumDuration(400);
    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QObject::connect(&note, &QProgressDialog::canceled, &loop, [&cancelled] { cancelled = true; });
    worker->start();
    // Cancelling only sets the flag; the loop ends when the worker finishes. Waiting for the
    // thread afterwards ensures that `found` is fully written and the captured locals are no
    // longer in use.
    loop.exec();
    worker->wait();
    return found;
}

}  // namespace korvane
