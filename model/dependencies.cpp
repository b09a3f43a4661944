// The dependency record. Both directions are kept so that replacing one formula's reads touches
// only the positions it read before and reads now.
#include "dependencies.h"
#include "geometry.h"

#include <algorithm>

Dependencies::Dependencies(int positions) : readers(size_t(positions)), reads(size_t(positions)) {}

void Dependencies::setReads(int at, const QList<Formula::Area> &areas)
{
    for (int read : reads[at]) {
        std::vector<int> &list = readers[read];
        list.erase(std::find(list.begin(), list.end(), at));
    }
    std::vector<int> &now = reads[at];
    now.clear();
    for (const Formula::Area &area : areas) {
        const qint64 top = std::max<qint64>(area.top, 0);
        const qint64 bottom = std::min<qint64>(area.bottom, Geometry::kRows - 1);
        const qint64 left = std::max<qint64>(area.left, 0);
        const qint64 right = std::min<qint64>(area.right, Geometry::kColumns - 1);
        for (qint64 row = top; row <= bottom; ++row) {
            for (qint64 col = left; col <= right; ++col)
                now.push_back(int(row * Geometry::kColumns + col));
        }
    }
    // A position named twice is read once, and must be a reader once, or removing it later would
    // leave a copy behind.
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    for (int read : now)
        readers[read].push_back(at);
}

QList<int> Dependencies::reach(const QList<int> &from) const
{
    std::vector<char> seen(readers.size(), 0);
    std::vector<int> todo;
    for (int at : from) {
        if (!seen[at]) {
            seen[at] = 1;
            todo.push_back(at);
        }
    }
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        for (int reader : readers[at]) {
            if (!seen[reader]) {
                seen[reader] = 1;
                todo.push_back(reader);
            }
        }
    }
    QList<int> reached;
    for (int at = 0; at < int(seen.size()); ++at) {
        if (seen[at])
            reached.append(at);
    }
    return reached;
}
