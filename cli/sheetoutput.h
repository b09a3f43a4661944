// What the tool prints: every cell's shown text as the grid shows it without a number format, in
// one of three layouts.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class Formula;

class SheetOutput {
public:
    using Map = QHash<QString, QString>;

    // Evaluates the whole sheet once, in one pass of the engine, as a display recompute does.
    SheetOutput(const Map &cells, Formula &engine);

    // Every cell with non-empty raw text, in row-major order (A1, B1, ..., Z1, A2, ...).
    QString json() const;
    // Rows 1 to the last used row, columns A to the last used column, RFC 4180 quoting.
    QString csv() const;
    // The same rectangle aligned under column letters, each row led by its number.
    QString table() const;

private:
    static constexpr int kRows = 50;
    static constexpr int kColumns = 26;

    const QString &shownAt(int row, int col) const { return shown[row * kColumns + col]; }

    QStringList shown;   // row-major, kRows * kColumns
    QList<bool> used;    // raw text non-empty
    int lastRow = -1;    // last used row and column, -1 for an empty sheet
    int lastCol = -1;
};
