// A small sheet for engine tests: cells given as rows of raw texts from A1, read through an
// engine whose cell source is the sheet's map.
#pragma once

#include "formula/formula.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>

struct EngineFixture {
    explicit EngineFixture(const QList<QStringList> &rows = {})
    {
        for (int r = 0; r < rows.size(); ++r) {
            for (int c = 0; c < rows[r].size(); ++c) {
                if (!rows[r][c].isEmpty())
                    cells.insert(QChar(u'A' + c) + QString::number(r + 1), rows[r][c]);
            }
        }
        engine.cellSource = [this](const QString &key) {
            ++reads;
            return cells.value(key);
        };
    }
    EngineFixture(const EngineFixture &) = delete;
    EngineFixture &operator=(const EngineFixture &) = delete;

    QString shown(const QString &key) { return engine.eval(cells.value(key)); }

    QHash<QString, QString> cells;
    Formula engine;
    int reads = 0;
};
