/*
 * Turns the difference between two orderings of store rows into steps a grid can apply without a
 * reset. planViewUpdate marks which rows are in each ordering, decides whether the re-read rows
 * have to move, takes the removals from removalRuns, then replays the steps on a working copy so
 * that later positions fit what earlier steps left. Row indexes must lie between 0 and rowCount -
 * 1, as they index the marks directly.
 */
#include "viewupdate.h"

#include <algorithm>
#include <vector>

namespace lantira {

QVector<ViewUpdate::Run> removalRuns(const QVector<int> &view, const std::function<bool(int row)> &leaves)
{
    QVector<ViewUpdate::Run> runs;
    for (int end = int(view.size()) - 1; end >= 0; --end) {
        if (!leaves(view[end]))
            continue;
        int begin = end;
        while (begin > 0 && leaves(view[begin - 1]))
            --begin;
        runs.append({begin, {}, end - begin + 1});
        end = begin;
    }
    return runs;
}

ViewUpdate planViewUpdate(const QVector<int> &from, const QVector<int> &to, const QVector<int> &reread,
                          int rowCount)
{
    std::vector<char> inOld(rowCount, 0);
    std::vector<char> inNew(rowCount, 0);
    std::vector<char> moving(rowCount, 0);
    for (int row : from)
        inOld[row] = 1;
    for (int row : to)
        inNew[row] = 1;
    // Rows shown before and after keep their order unless a re-read row moved among them.
    for (qsizetype a = 0, b = 0;; ++a, ++b) {
        while (a < from.size() && !inNew[from[a]])
            ++a;
        while (b < to.size() && !inOld[to[b]])
            ++b;
        if (a == from.size() || b == to.size())
            break;
        // Leaving and arriving rows are already skipped, so a mismatch means that kept rows
        // changed order. From {0,1,2,3} to {0,2,1,3} with row 1 re-read, 1 meets 2: row 1 is
        // removed at position 1 and inserted again at 2.
        if (from[a] != to[b]) {
            for (int row : reread)
                moving[row] = 1;
            break;
        }
    }

    ViewUpdate update;
    QVector<int> view = from;
    update.removals = removalRuns(view, [&](int row) { return !inNew[row] || moving[row]; });
    for (const ViewUpdate::Run &run : std::as_const(update.removals))
        view.remove(run.first, run.count);
    for (int p = 0; p < to.size();) {
        if (p < view.size() && view[p] == to[p]) {
            ++p;
            continue;
        }
        int end = p;
        while (end < to.size() && (!inOld[to[end]] || moving[to[end]]))
            ++end;
        // This row is neither in place nor due for insertion, so p cannot advance and the loop has
        // to end.
        if (end == p)
            break;
        const QVector<int> rows(to.begin() + p, to.begin() + end);
        update.insertions.append({p, rows, end - p});
        view.insert(p, end - p, 0);
        std::copy(rows.begin(), rows.end(), view.begin() + p);
        p = end;
    }
    std::vector<char> stayed(rowCount, 0);
    for (int row : reread)
        stayed[row] = inOld[row] && !moving[row];
    for (int p = 0; p < to.size(); ++p)
        if (stayed[to[p]])
            update.changed.append(p);
    return update;
}

} // namespace lantira
