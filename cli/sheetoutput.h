// What the tool prints: every cell's shown text as the grid shows it without a number format, in
// one of three layouts.
#pragma once

#include <QString>

class SheetModel;

class SheetOutput {
public:
    // Recomputes the model's sheet once, as the window does, and lays out what it shows.
    explicit SheetOutput(SheetModel &model);

    // Every cell with non-empty raw text, in row-major order (A1, B1, ..., Z1, A2, ...).
    QString json() const;
    // Rows 1 to the last used row, columns A to the last used column, RFC 4180 quoting.
    QString csv() const;
    // The same rectangle aligned under column letters, each row led by its number.
    QString table() const;

private:
    const QString &shownAt(int row, int col) const;
    bool isUsed(int row, int col) const;

    const SheetModel &model;
    int lastRow = -1; // last used row and column, -1 for an empty sheet
    int lastCol = -1;
};
