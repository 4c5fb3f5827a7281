#pragma once

#include <QVector>

#include <functional>

namespace lantira {

// How the shown rows (store indexes in the order shown) pass from one state to the next as a grid
// sees it: runs of rows removed, runs inserted, rows changed in place. Never a reset, so a grid
// keeps its place, its selection and its scroll.
struct ViewUpdate
{
    struct Run
    {
        int first = 0;       // position in the view as it is when the step is applied
        QVector<int> rows;   // the store indexes inserted (empty for a removal)
        int count = 0;       // rows removed or inserted
    };
    // Applied in this order, each on the view the previous one left.
    QVector<Run> removals;
    QVector<Run> insertions;
    // Positions in the new view whose rows were re-read but stayed in place.
    QVector<int> changed;
};

// The runs of positions of `view` whose rows `leaves` picks, bottom run first, each position as it is
// once the runs below it are gone.
QVector<ViewUpdate::Run> removalRuns(const QVector<int> &view, const std::function<bool(int row)> &leaves);

// The steps from `from` to `to` over a store of `rowCount` rows, of which `reread` were read again:
// rows shown before and after keep their order unless a re-read row moved among them, in which case
// the re-read rows leave and come back at their new places.
ViewUpdate planViewUpdate(const QVector<int> &from, const QVector<int> &to, const QVector<int> &reread,
                          int rowCount);

} // namespace lantira
