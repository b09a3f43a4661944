#include "merge.h"

#include <QJsonArray>
#include <QSet>

namespace Merge {

namespace {

const QString kSheets = QStringLiteral("sheets");

struct Merger {
    bool preferMine;
    QStringList conflicts;

    // The place of a value in the content, for naming a conflict.
    struct Place {
        QStringList path;
        int sheet = -1; // the index in "sheets" the path passes through
        QString sheetName;
    };

    static bool isCell(const Place &place)
    {
        const qsizetype n = place.path.size();
        return place.sheet >= 0 && n == 4 && place.path.at(2) == QLatin1String("cells");
    }

    void conflict(const Place &place)
    {
        if (isCell(place)) {
            const QString &key = place.path.last();
            conflicts << (place.sheet == 0 ? key : place.sheetName + QLatin1Char('!') + key);
        } else {
            conflicts << place.path.join(QLatin1Char('/'));
        }
    }

    QJsonValue value(const QJsonValue &base, const QJsonValue &mine, const QJsonValue &theirs, const Place &place)
    {
        if (mine == theirs || theirs == base)
            return mine;
        if (mine == base)
            return theirs;
        // Both changed it, differently. A cell is changed as a whole; anything holding cells is
        // merged within.
        if (!isCell(place)) {
            if (place.path == QStringList{kSheets} && mine.isArray() && theirs.isArray()
                && (base.isArray() || base.isUndefined()))
                return sheets(base.toArray(), mine.toArray(), theirs.toArray());
            if (mine.isObject() && theirs.isObject() && (base.isObject() || base.isUndefined()))
                return object(base.toObject(), mine.toObject(), theirs.toObject(), place);
            if (mine.isArray() && theirs.isArray() && mine.toArray().size() == theirs.toArray().size()
                && (base.isUndefined() || (base.isArray() && base.toArray().size() == mine.toArray().size())))
                return array(base.toArray(), mine.toArray(), theirs.toArray(), place);
        }
        conflict(place);
        return preferMine ? mine : theirs;
    }

    QJsonObject object(const QJsonObject &base, const QJsonObject &mine, const QJsonObject &theirs, const Place &place)
    {
        QSet<QString> keys;
        for (const QJsonObject *side : {&base, &mine, &theirs})
            for (auto it = side->constBegin(); it != side->constEnd(); ++it)
                keys.insert(it.key());
        QJsonObject merged;
        for (const QString &key : std::as_const(keys)) {
            Place inner = place;
            inner.path << key;
            const QJsonValue v = value(base.value(key), mine.value(key), theirs.value(key), inner);
            if (!v.isUndefined())
                merged.insert(key, v);
        }
        return merged;
    }

    QJsonArray array(const QJsonArray &base, const QJsonArray &mine, const QJsonArray &theirs, const Place &place)
    {
        QJsonArray merged;
        for (qsizetype i = 0; i < mine.size(); ++i) {
            Place inner = place;
            inner.path << QString::number(i);
            merged.append(value(i < base.size() ? base.at(i) : QJsonValue(QJsonValue::Undefined), mine.at(i),
                                theirs.at(i), inner));
        }
        return merged;
    }

    static QString nameOf(const QJsonValue &sheet) { return sheet.toObject().value(QStringLiteral("name")).toString(); }

    // For each sheet of a side, the base sheet it is, or -1 for one the side added. Sheets are the
    // same by name, in any case; the side's sheets of names the base lacks, when as many as the
    // base's sheets the side lacks, are those renamed, in order.
    static QList<int> matchSheets(const QJsonArray &base, const QJsonArray &side)
    {
        QList<int> baseOf(side.size(), -1);
        QList<bool> taken(base.size(), false);
        for (qsizetype i = 0; i < side.size(); ++i) {
            for (qsizetype j = 0; j < base.size(); ++j) {
                if (!taken[j] && nameOf(side.at(i)).compare(nameOf(base.at(j)), Qt::CaseInsensitive) == 0) {
                    baseOf[i] = int(j);
                    taken[j] = true;
                    break;
                }
            }
        }
        QList<int> added;
        QList<int> gone;
        for (qsizetype i = 0; i < side.size(); ++i)
            if (baseOf[i] < 0)
                added << int(i);
        for (qsizetype j = 0; j < base.size(); ++j)
            if (!taken[j])
                gone << int(j);
        if (added.size() == gone.size())
            for (qsizetype k = 0; k < added.size(); ++k)
                baseOf[added[k]] = gone[k];
        return baseOf;
    }

    // The sheets merged one by one, each with the same sheet of the other side and the base
    // wherever they stand, so that a sheet moved, added, renamed or deleted on one device keeps
    // the other device's edits of the sheets it did not touch. The order is that of the side
    // that changed it (mine when both did); a sheet added on one side joins; a sheet deleted on
    // one side and changed on the other is a conflict, kept or not as the side preferred says.
    QJsonArray sheets(const QJsonArray &base, const QJsonArray &mine, const QJsonArray &theirs)
    {
        const QList<int> mineBase = matchSheets(base, mine);
        const QList<int> theirsBase = matchSheets(base, theirs);
        QList<int> unchangedOrder;
        for (qsizetype j = 0; j < base.size(); ++j)
            unchangedOrder << int(j);
        const bool mineLeads = mineBase != unchangedOrder || theirsBase == unchangedOrder;
        const QJsonArray &lead = mineLeads ? mine : theirs;
        const QJsonArray &other = mineLeads ? theirs : mine;
        const QList<int> &leadBase = mineLeads ? mineBase : theirsBase;
        const QList<int> &otherBase = mineLeads ? theirsBase : mineBase;
        QList<int> inOther(base.size(), -1);
        for (qsizetype i = 0; i < other.size(); ++i)
            if (otherBase[i] >= 0)
                inOther[otherBase[i]] = int(i);
        QList<bool> otherPlaced(other.size(), false);

        QJsonArray merged;
        // One sheet as the two sides and the base hold it; undefined where a side has none.
        auto add = [&](const QJsonValue &b, const QJsonValue &leadSheet, const QJsonValue &otherSheet) {
            const QJsonValue &m = mineLeads ? leadSheet : otherSheet;
            const QJsonValue &t = mineLeads ? otherSheet : leadSheet;
            Place inner;
            inner.path = QStringList{kSheets, QString::number(merged.size())};
            inner.sheet = int(merged.size());
            inner.sheetName = nameOf(m.isUndefined() ? t : m);
            if (m.isUndefined() || t.isUndefined()) {
                const QJsonValue &kept = m.isUndefined() ? t : m;
                if (b.isUndefined()) { // added on one side
                    merged.append(kept);
                    return;
                }
                // Deleted on one side: gone unless the other side changed it, which asks.
                if (kept == b)
                    return;
                conflicts << QStringLiteral("the sheet %1").arg(nameOf(kept));
                if (preferMine == !m.isUndefined())
                    merged.append(kept);
                return;
            }
            merged.append(value(b, m, t, inner));
        };
        for (qsizetype i = 0; i < lead.size(); ++i) {
            const int b = leadBase[i];
            if (b >= 0) {
                const int o = inOther[b];
                if (o >= 0)
                    otherPlaced[o] = true;
                add(base.at(b), lead.at(i), o >= 0 ? other.at(o) : QJsonValue(QJsonValue::Undefined));
                continue;
            }
            // Added here; the other side may have added one of the same name.
            qsizetype same = -1;
            for (qsizetype o = 0; o < other.size() && same < 0; ++o)
                if (otherBase[o] < 0 && !otherPlaced[o]
                    && nameOf(other.at(o)).compare(nameOf(lead.at(i)), Qt::CaseInsensitive) == 0)
                    same = o;
            if (same >= 0)
                otherPlaced[same] = true;
            add(QJsonValue(QJsonValue::Undefined), lead.at(i),
                same >= 0 ? other.at(same) : QJsonValue(QJsonValue::Undefined));
        }
        for (qsizetype o = 0; o < other.size(); ++o) {
            if (otherPlaced[o])
                continue;
            const int b = otherBase[o];
            if (b < 0)
                merged.append(other.at(o)); // added there
            else
                add(base.at(b), QJsonValue(QJsonValue::Undefined), other.at(o)); // deleted here
        }
        return merged;
    }
};

} // namespace

Result threeWay(const QJsonObject &base, const QJsonObject &mine, const QJsonObject &theirs, bool preferMine)
{
    Merger merger{preferMine, {}};
    const QJsonObject content = merger.object(base, mine, theirs, {});
    merger.conflicts.sort();
    return {content, merger.conflicts};
}

} // namespace Merge
