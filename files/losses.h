// What a reading or a writing could not carry over, counted by kind, and the one-line notes that
// tell a user about it. Invariant: every kind of loss becomes at most one note, which gives its
// count, and nothing is left out without being counted here.
#pragma once

#include <QStringList>

#include <array>

class Losses {
public:
    enum Kind {
        CellsOutside, // content past A1:Z50
        SheetsBeyond, // sheets past the most a workbook holds
        UnknownFunctions, // formulas calling a function the engine does not have, kept as written
        UnreadFormulas, // formulas in syntax this program cannot read, kept as written
        ArrayFormulas, // array formulas read as ordinary ones
        FormulasAsText, // formulas the file's syntax cannot hold, written as text
        Formats, // number formats other than this program's
        ThemeColours, // colours given by a theme or a palette rather than as RGB
        MergedCells,
        Comments,
        Drawings, // charts, pictures and shapes
        LongTexts, // texts cut to the longest a cell takes
        ControlCharacters, // texts that lost characters the format cannot store
        RenamedSheets, // sheet names the format does not allow, changed
        KindCount
    };

    void add(Kind kind, qint64 count = 1) { counts[kind] += count; }
    qint64 count(Kind kind) const { return counts[kind]; }
    // One line per kind of loss, in the order of Kind.
    QStringList notes() const;

private:
    std::array<qint64, KindCount> counts{};
};
