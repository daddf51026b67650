/*
 * Detaches the children of every result, sorts them as a list and attaches them again, so results
 * and deeper waves stay put. The numbers compared are those stored under SortKeyRole when the tree
 * items were filled.
 */
#include "app/ResultTreeOrder.h"

#include <algorithm>

namespace korvane {
namespace {

double RunPlace(const QTreeWidgetItem* item) {
    return item->data(0, SortKeyRole).toDouble();
}

}  // namespace

void SortCounts(QTreeWidget& tree, int column, Qt::SortOrder order) {
    for (int r = 0; r < tree.topLevelItemCount(); ++r) {
        QTreeWidgetItem* result = tree.topLevelItem(r);
        QList<QTreeWidgetItem*> counts = result->takeChildren();
        const bool numeric = std::any_of(counts.begin(), counts.end(), [column](const QTreeWidgetItem* item) {
            return item->data(column, SortKeyRole).isValid();
        });
        std::stable_sort(counts.begin(), counts.end(),
                         [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
                             // Column 0 holds run places, not a value to rank by; letting it in
                             // here would turn the run's order round for a descending sort.
                             if (numeric && column != 0) {
                                 const QVariant x = a->data(column, SortKeyRole);
                                 const QVariant y = b->data(column, SortKeyRole);
                                 // A count without the number goes last either way.
                                 if (x.isValid() != y.isValid()) return x.isValid();
                                 // With 0.7, none and 0.9, descending gives 0.9, 0.7, none and
                                 // ascending 0.7, 0.9, none. Equal numbers fall through to the
                                 // run's place.
                                 if (x.isValid() && x.toDouble() != y.toDouble())
                                     return order == Qt::DescendingOrder ? x.toDouble() > y.toDouble()
                                                                         : x.toDouble() < y.toDouble();
                             }
                             return RunPlace(a) < RunPlace(b);
                         });
        result->addChildren(counts);
    }
}

}  // namespace korvane
