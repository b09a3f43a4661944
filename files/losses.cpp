// The note texts, one per kind of loss: the first form is for a count of one.
#include "losses.h"

#include "model/geometry.h"

namespace {
// The pairs are looked up by kind, so a kind added in the middle of Losses::Kind needs its pair at
// the same place here. The array's size comes from KindCount: one pair too many does not compile,
// but one missing at the end does, and leaves null pointers.
struct Text {
    const char *one;
    const char *many;
};

// In the order of Losses::Kind; %1 is the count.
constexpr std::array<Text, Losses::KindCount> kTexts{{
    {"1 cell outside A1:Z50 was left out", "%1 cells outside A1:Z50 were left out"},
    {"1 sheet past the 26th was left out", "%1 sheets past the 26th were left out"},
    {"1 formula uses a function this program does not have; it was kept as written",
     "%1 formulas use functions this program does not have; they were kept as written"},
    {"1 formula could not be read; it was kept as written", "%1 formulas could not be read; they were kept as written"},
    {"1 array formula was read as an ordinary formula", "%1 array formulas were read as ordinary formulas"},
    {"1 formula could not be written as a formula of this file type; it was saved as text",
     "%1 formulas could not be written as formulas of this file type; they were saved as text"},
    {"1 cell's number format was left out (only currency, percent, comma and date are kept)",
     "%1 cells' number formats were left out (only currency, percent, comma and date are kept)"},
    {"1 colour set from a theme or palette was left out", "%1 colours set from a theme or palette were left out"},
    {"1 merged area was left out; its cells are separate", "%1 merged areas were left out; their cells are separate"},
    {"1 comment was left out", "%1 comments were left out"},
    {"1 chart, picture or drawing was left out", "%1 charts, pictures or drawings were left out"},
    {"1 text longer than 8192 characters was cut", "%1 texts longer than 8192 characters were cut"},
    {"1 text lost characters this file type cannot hold", "%1 texts lost characters this file type cannot hold"},
    {"1 sheet name was changed to one this file type allows",
     "%1 sheet names were changed to ones this file type allows"},
}};
// The length is spelled out in the text above, so a change of the limit stops the build until the
// note is changed with it.
static_assert(Geometry::kMaxCellText == 8192, "the note on long texts names the length");
} // namespace

// A kind with no losses gives no line, so a reading that lost nothing gives an empty list. With
// CellsOutside at 1 and Comments at 3 the list is "1 cell outside A1:Z50 was left out", then "3
// comments were left out".
QStringList Losses::notes() const
{
    QStringList lines;
    for (int kind = 0; kind < KindCount; ++kind) {
        const qint64 n = counts[kind];
        if (n > 0)
            lines << (n == 1 ? QString::fromUtf8(kTexts[kind].one) : QString::fromUtf8(kTexts[kind].many).arg(n));
    }
    return lines;
}
