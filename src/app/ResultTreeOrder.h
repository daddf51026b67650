#pragma once
// The order of a result's counts in the tree: the run's own (best first) or by a column a trader
// clicks. Only the counts directly under each result move; their waves keep their order.

#include <QTreeWidget>

namespace korvane {

// Where an item keeps its place in the run's order (column 0) and the number a numeric column
// sorts by (the score, the confidence); a column without one sorts by the run's order.
inline constexpr int SortKeyRole = Qt::UserRole + 2;

// Sorts the counts under every result of `tree` by `column`: by its SortKeyRole numbers where
// the column has them, else by the run's order; `order` applies to the numbers, the run's order
// is always best first. Ties keep the run's order.
void SortCounts(QTreeWidget& tree, int column, Qt::SortOrder order);

}  // namespace korvane
