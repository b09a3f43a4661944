#include "merge.h"

#include <QJsonArray>
#include <QSet>

namespace Merge {

namespace {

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
            if (place.path == QStringList{QStringLiteral("sheets")}) {
                inner.sheet = int(i);
                inner.sheetName = mine.at(i).toObject().value(QStringLiteral("name")).toString();
            }
            merged.append(value(i < base.size() ? base.at(i) : QJsonValue(QJsonValue::Undefined), mine.at(i),
                                theirs.at(i), inner));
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
