// How a user made a cell look, apart from its text and number format: bold, italic, underline, a
// fill and a font colour. Colours are 0xRRGGBB numbers, so that the model needs no GUI types; a
// colour that is not set leaves the view's own.
#pragma once

#include <QtGlobal>

#include <optional>

struct CellStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<quint32> fill;
    std::optional<quint32> color;

    bool isPlain() const { return !bold && !italic && !underline && !fill && !color; }

    friend bool operator==(const CellStyle &a, const CellStyle &b)
    {
        return a.bold == b.bold && a.italic == b.italic && a.underline == b.underline && a.fill == b.fill
            && a.color == b.color;
    }
    friend bool operator!=(const CellStyle &a, const CellStyle &b) { return !(a == b); }
};
