// The engine's internal limits and the per-pass value cache. Not part of the engine's interface:
// only the engine's own stages include it.
#pragma once

#include "formula/formula.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

// Each bound cuts the work short as formula.h describes.
namespace Bounds {
// Parentheses, signs and calls nested deeper than anyone writes by hand.
constexpr int kMaxNesting = 256;
// Longer formulas would build left-grouped chains too tall to walk or free on the stack.
constexpr int kMaxTokens = 4096;
// Nested evaluation frames, counting both a tree's depth and reference chains through cells.
constexpr int kMaxEvalDepth = 3000;
// Stack that one evaluation may use, half of the usual 8 MB main-thread stack: in builds with
// larger frames (no optimisation) this bound cuts before kMaxEvalDepth is reached. Under
// AddressSanitizer a frame is several times larger (a chain of a thousand cells needs about
// 4.7 MB), so those builds may use three quarters of the stack and still compute what a normal
// build computes.
#if defined(__SANITIZE_ADDRESS__)
#define VADIDE_ASAN_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VADIDE_ASAN_FRAMES 1
#endif
#endif
#ifdef VADIDE_ASAN_FRAMES
constexpr qptrdiff kMaxStackBytes = 6 * 1024 * 1024;
#else
constexpr qptrdiff kMaxStackBytes = 4 * 1024 * 1024;
#endif
// Cells beyond the sheet are empty, so a few million cells per range loses nothing real.
constexpr qint64 kMaxRangeCells = qint64(1) << 22;
// Work (nodes evaluated plus cells resolved) that one pass may spend; once spent, each further
// top-level evaluation still gets kFloorWork, enough for a formula over the whole 50 x 26 sheet,
// so ordinary formulas keep their values. An acyclic sheet needs far less than kPassWork (each
// cell is computed once). A step costs from a tenth of a microsecond (a node) to nearly one
// (a cell of a huge range, mostly memory), so a sheet whose every cell explodes through cycles
// or reaches far beyond the grid still finishes its pass in about a second.
constexpr qint64 kPassWork = 1'000'000;
constexpr qint64 kFloorWork = 1536;
// Longest text, in UTF-16 units, that "&" or a function builds; doubling a text through a chain
// of cells, or REPT with a count in the billions, would otherwise fill memory.
constexpr qsizetype kMaxText = 4'000'000;
// Text built by "&" and the text functions counts against the work allowance, this many
// characters a step. Copying 32 characters takes far less time than a step's worth, so ordinary
// text sheets (some thousands of characters a pass) are never cut; a workbook whose every cell
// builds megabytes spends the pass's allowance within a few cells, and every later cell may build
// only kFloorWork * 32 characters, so it is refused before the text is built.
constexpr qint64 kCharsPerStep = 32;
// Distinct formula texts whose trees are kept between passes, and their total cost, a
// character of text counting 1 and a token (which becomes a node of some 250 bytes) 64: long
// formulas must not pile up in memory over a session. A full sheet of ordinary formulas costs
// under 2,000,000.
constexpr int kMaxParseCache = 8192;
constexpr qint64 kMaxParseCacheCost = 8'000'000;
constexpr qint64 kParseCostPerToken = 64;
}

// The folded texts (fn::foldedText) of range cells, each made at most once per pass: a lookup
// table or criteria range that fifty formulas read is one payload in the pass's range cache, so
// its cells are folded once, not once per formula. An entry holds its payload, so no other payload
// can take its address during the pass. Only so many cells are held; beyond that a call folds
// what it compares for itself.
struct FoldedRanges {
    static constexpr qint64 kMaxCells = qint64(1) << 18;
    struct Entry {
        std::shared_ptr<QList<QList<Formula::Value>>> payload;
        std::vector<QString> texts; // by the cell's place in the range, row by row
        std::vector<bool> made;
    };
    std::unordered_map<const void *, Entry> entries;
    qint64 cells = 0;

    // The entry of a range of `count` cells, made on first use; null when the store is full.
    Entry *entryFor(const std::shared_ptr<QList<QList<Formula::Value>>> &payload, qint64 count)
    {
        const auto hit = entries.find(payload.get());
        if (hit != entries.end())
            return &hit->second;
        if (cells + count > kMaxCells)
            return nullptr;
        cells += count;
        Entry &entry = entries[payload.get()];
        entry.payload = payload;
        entry.texts.resize(size_t(count));
        entry.made.resize(size_t(count));
        return &entry;
    }
};
// The pass's store, lent to the function call under way by the evaluator as the text allowance
// is; null outside a call or a pass.
FoldedRanges *&foldedRanges();

struct Formula::PassCache {
    // Values of cells whose evaluation met no cycle cut: the same on every path, so reusable.
    // Cells of one letter and a row number of up to three digits (every cell of the usual sheet)
    // live in a flat table by position, which spares hashing the key of each reference; each
    // sheet's table grows only as far as the lowest row remembered there, and the first sheet's
    // is reached without a lookup of the sheet. Other keys live in the hash.
    static constexpr int kGridColumns = 26;
    static constexpr int kSheetSlots = 999 * kGridColumns;
    // Sheets whose cells have table positions; the int positions of more would overflow.
    static constexpr int kTableSheets = 65536;
    QHash<QString, Value> values;
    std::vector<Value> grid;
    std::vector<bool> inGrid;
    struct Table {
        std::vector<Value> grid;
        std::vector<bool> in;
    };
    std::vector<Table> otherSheets; // sheet n > 0 at n - 1
    std::vector<int> filled; // the slots marked, so that emptying costs what the pass used

    // The table position of a key, or -1 for a key the table does not hold: anything but an
    // upper-case letter followed by a row number written without leading zeros, after the
    // sheet's number and "!" on a sheet but the first (Formula::sheetKey).
    static int slotOf(const QString &key)
    {
        qsizetype n = key.size();
        if (n < 2)
            return -1;
        const QChar *at = key.constData();
        int base = 0;
        const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
        if (isDigit(*at)) {
            int sheet = 0;
            while (n > 0 && isDigit(*at) && sheet < kTableSheets) {
                sheet = sheet * 10 + (at->unicode() - u'0');
                ++at;
                --n;
            }
            if (n < 3 || *at != QLatin1Char('!') || sheet == 0 || sheet >= kTableSheets)
                return -1;
            ++at;
            --n;
            base = sheet * kSheetSlots;
        }
        if (n > 4 || at[1] == QLatin1Char('0'))
            return -1;
        const char16_t letter = at[0].unicode();
        if (letter < u'A' || letter > u'Z')
            return -1;
        int row = 0;
        for (qsizetype i = 1; i < n; ++i) {
            const char16_t digit = at[i].unicode();
            if (digit < u'0' || digit > u'9')
                return -1;
            row = row * 10 + (digit - u'0');
        }
        return base + (row - 1) * kGridColumns + (letter - u'A');
    }

    // The table position of a cell by its sheet and 0-based row and column, as slotOf() gives it
    // for the key.
    static int slotAt(int sheet, qint64 row, qint64 col)
    {
        return sheet >= 0 && sheet < kTableSheets && row >= 0 && row < 999 && col >= 0 && col < kGridColumns
            ? int(sheet * kSheetSlots + row * kGridColumns + col)
            : -1;
    }

    const Value *atSlot(int slot) const
    {
        if (slot < kSheetSlots)
            return size_t(slot) < inGrid.size() && inGrid[slot] ? &grid[slot] : nullptr;
        const size_t sheet = size_t(slot / kSheetSlots) - 1;
        if (sheet >= otherSheets.size())
            return nullptr;
        const Table &table = otherSheets[sheet];
        const size_t within = size_t(slot % kSheetSlots);
        return within < table.in.size() && table.in[within] ? &table.grid[within] : nullptr;
    }

    const Value *find(const QString &key, int slot) const
    {
        if (slot < 0) {
            const auto hit = values.constFind(key);
            return hit != values.cend() ? &*hit : nullptr;
        }
        return atSlot(slot);
    }

    void insert(const QString &key, int slot, const Value &v)
    {
        if (slot < 0) {
            values.insert(key, v);
            return;
        }
        std::vector<Value> *values = &grid;
        std::vector<bool> *in = &inGrid;
        size_t within = size_t(slot);
        if (slot >= kSheetSlots) {
            const size_t sheet = size_t(slot / kSheetSlots) - 1;
            if (sheet >= otherSheets.size())
                otherSheets.resize(sheet + 1);
            values = &otherSheets[sheet].grid;
            in = &otherSheets[sheet].in;
            within = size_t(slot % kSheetSlots);
        }
        if (within >= values->size()) {
            values->resize(within + 1);
            in->resize(within + 1);
        }
        (*values)[within] = v;
        if (!(*in)[within]) {
            (*in)[within] = true;
            filled.push_back(slot);
        }
    }

    // Ranges whose cells met no cycle cut, by their sheet and bounds (top, bottom, left, right):
    // a lookup table named by fifty formulas is read once per pass, not fifty times. Ranges
    // larger than kMaxRangeCells are read afresh: they are mostly empty cells beyond the sheet,
    // and keeping them would hold memory for the rest of the pass.
    static constexpr qint64 kMaxRangeCells = 65536;
    using RangeKey = std::array<qint64, 5>;
    static RangeKey rangeKey(int sheet, const std::array<qint64, 4> &bounds)
    {
        return {sheet, bounds[0], bounds[1], bounds[2], bounds[3]};
    }
    template<size_t N>
    struct BoundsHash {
        size_t operator()(const std::array<qint64, N> &bounds) const noexcept
        {
            quint64 h = 0xcbf29ce484222325ULL;
            for (qint64 x : bounds)
                h = (h ^ quint64(x)) * 0x100000001b3ULL;
            return size_t(h ^ (h >> 29));
        }
    };
    std::unordered_map<RangeKey, Value, BoundsHash<5>> ranges;
    // The bottom rows of the kept ranges, by their sheet, top row and columns (rangeSharingTop).
    std::unordered_map<std::array<qint64, 4>, std::vector<qint64>, BoundsHash<4>> bottoms;
    FoldedRanges folds;

    bool hasRange(const RangeKey &range) const { return ranges.count(range) > 0; }

    void keepRange(const RangeKey &range, Value v)
    {
        if (ranges.emplace(range, std::move(v)).second)
            bottoms[{range[0], range[1], range[3], range[4]}].push_back(range[2]);
    }

    // A kept range with the same top row and columns as bounds, to start bounds' rows from: the
    // shortest reaching at least as far down, or else the longest that stops short of its bottom.
    // Running totals read A$1:A2, A$1:A3, ...: each then shares the rows read before (a row's list
    // is shared, not copied) and reads only what is new. Null when there is none.
    const Value *rangeSharingTop(const RangeKey &range) const
    {
        const auto kept = bottoms.find({range[0], range[1], range[3], range[4]});
        if (kept == bottoms.end())
            return nullptr;
        const qint64 bottom = range[2];
        const auto serves = [bottom](qint64 a, qint64 b) { // whether a serves better than b
            if ((a >= bottom) != (b >= bottom))
                return a >= bottom;
            return a >= bottom ? a < b : a > b;
        };
        qint64 best = kept->second.front();
        for (qint64 at : kept->second) {
            if (serves(at, best))
                best = at;
        }
        return &ranges.find({range[0], range[1], best, range[3], range[4]})->second;
    }
    qint64 workUsed = 0;

    // Empties the cache for the next pass, keeping the table's memory: allocating it afresh on
    // every pass costs a small edit's pass more than its formulas.
    void clear()
    {
        values.clear();
        for (int slot : filled) {
            if (slot < kSheetSlots) {
                grid[slot] = Value();
                inGrid[slot] = false;
                continue;
            }
            Table &table = otherSheets[size_t(slot / kSheetSlots) - 1];
            table.grid[size_t(slot % kSheetSlots)] = Value();
            table.in[size_t(slot % kSheetSlots)] = false;
        }
        filled.clear();
        ranges.clear();
        bottoms.clear();
        folds = FoldedRanges();
        workUsed = 0;
    }
};

// The characters the function call under way may still build, set by the evaluator for each call
// from what is left of the evaluation's work (Bounds::kCharsPerStep); outside an evaluation, the
// text bound alone. A function that would build more sets `exceeded` instead, and the evaluator
// cuts the evaluation whatever the function returned.
struct TextAllowance {
    qint64 chars = Bounds::kMaxText;
    bool exceeded = false;
};
TextAllowance &textAllowance();

// What a formula reads, in the order its evaluation reads it: the tree's references and ranges
// depth first, left to right. Every operand and argument is evaluated (there is no short cut, not
// even in IF), so this order is the order in which the evaluation resolves cells.
struct Formula::Reads {
    struct Area {
        QString key; // a single cell; empty for a range
        std::array<qint64, 4> bounds{}; // a range's top, bottom, left and right
        int sheet = 0; // a range's sheet
    };
    std::vector<Area> areas;
};

// One formula in the work list of an evaluation in dependency order (worklist.cpp): the cells it
// reads are resolved one by one, a formula cell among them by a Step of its own pushed on top,
// and only then is its tree evaluated, finding every cell it reads already known.
struct Formula::Step {
    QString key; // empty for the formula the evaluation started with, which is not on the path
    std::shared_ptr<Node> tree;
    std::shared_ptr<const Reads> reads;
    size_t area = 0; // the next area of reads to resolve
    quint64 cutsBefore = 0;
    // The range under way: its cells so far, the next cell, its column letters, the cycle cuts
    // before it, the current row's number and a buffer for its keys. Kept apart, and only while
    // a range is read, since a chain through the whole sheet puts a Step for every cell on the list.
    struct RangeRead {
        std::shared_ptr<QList<QList<Value>>> rows;
        qint64 cell = 0;
        QStringList letters;
        QString prefix; // the sheet's part of each key (Cells::keyPrefix)
        quint64 cutsBefore = 0;
        QString rowNumber; // of numberedRow, 0-based
        qint64 numberedRow = -1;
        QString keyBuffer;
    };
    std::unique_ptr<RangeRead> range; // null when no range is under way
    // Values that met a cycle cut: right only for this formula on this path, so they are kept
    // here, for this formula's tree alone, and not in the pass.
    QHash<QString, Value> cells;
    std::vector<std::pair<PassCache::RangeKey, Value>> ranges;

    const Value *rangeAt(const PassCache::RangeKey &range) const
    {
        for (const auto &[at, v] : ranges) {
            if (at == range)
                return &v;
        }
        return nullptr;
    }
};

// The function table's row for a name (functions/dispatch.cpp), null for a name it lacks; and a
// call through it, as callFn makes it. A call node finds its row once (Node::function).
struct FunctionEntry;
const FunctionEntry *functionEntry(const QString &name);
Formula::Value callEntry(const FunctionEntry *entry, QList<Formula::Value> &args);
// Whether the row's function receives error arguments instead of answering with the first.
bool seesErrors(const FunctionEntry *entry);

// Shared by references.cpp and worklist.cpp.
namespace Cells {
// Column letters from a 0-based column: A..Z, AA, AB, ...
QString columnLetters(qint64 col);
// The key of a range's cell on sheet (Formula::sheetKey) into key, which is emptied first;
// prefix is the sheet's part of the key, empty on the first sheet.
inline void rangeCellKey(QString &key, const QString &prefix, const QString &column, const QString &row)
{
    key.truncate(0);
    key.append(prefix).append(column).append(row);
}
// The part of a key before a cell of the sheet: "" on the first sheet, "2!" on sheet 2.
QString keyPrefix(int sheet);
// The 1-based number of a 0-based row, as a key writes it. Rows of the sheet and a little beyond
// share texts made once: a cycle through a column range builds a key for each of its cells on
// every path, and the number was most of that key's cost.
QString rowNumber(qint64 row);
// A number as QStringView::toDouble reads it, ok set alike; numbers of at most fifteen digits,
// one dot and an optional minus (most in formulas and cells) read by hand, at a part of its cost.
double readNumber(QStringView text, bool *ok);
// A raw text that is not a formula read as a number, a truth value or a text.
Formula::Value literal(const QString &raw);
// A range node's top, bottom, left and right, whichever way its corners are written.
std::array<qint64, 4> bounds(const Formula::Node &n);
inline qint64 cellCount(const std::array<qint64, 4> &b)
{
    return (b[1] - b[0] + 1) * (b[3] - b[2] + 1);
}
} // namespace Cells

// The tokenizer's lexical rules, shared with the reference scanner (refscanner.cpp): both must cut
// a text into the same strings, numbers and words, or a rewrite could touch what the engine reads
// as a string or miss what it reads as a reference.
namespace Syntax {
inline bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

inline bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

inline bool startsWord(QChar c)
{
    return isAsciiLetter(c) || c == QLatin1Char('$') || c == QLatin1Char('_') || c.isLetter();
}

inline bool continuesWord(QChar c)
{
    switch (c.unicode()) {
    case u'_':
    case u'$':
    case u'.':
    case u':':
    case u'!':
        return true;
    default:
        return isAsciiLetter(c) || isAsciiDigit(c) || c.isLetterOrNumber();
    }
}

// Length of the number that starts at i: digits and dots, then an optional exponent.
inline qsizetype numberLength(QStringView src, qsizetype i)
{
    const qsizetype n = src.size();
    qsizetype j = i + 1;
    while (j < n && (src.at(j).isDigit() || src.at(j) == QLatin1Char('.')))
        ++j;
    if (j + 1 < n && (src.at(j) == QLatin1Char('e') || src.at(j) == QLatin1Char('E'))) {
        const QChar after = src.at(j + 1);
        if (after.isDigit()) {
            j += 1;
            while (j < n && src.at(j).isDigit())
                ++j;
        } else if (after == QLatin1Char('+') || after == QLatin1Char('-')) {
            j += 2;
            while (j < n && src.at(j).isDigit())
                ++j;
        }
    }
    return j - i;
}

// Where the string literal that opens at i closes: the index of its closing quote (a doubled
// quote stands for one and does not close it), or the text's size when nothing closes it.
inline qsizetype stringClose(QStringView src, qsizetype i)
{
    const qsizetype n = src.size();
    for (++i; i < n; ++i) {
        if (src.at(i) == QLatin1Char('"')) {
            if (i + 1 < n && src.at(i + 1) == QLatin1Char('"'))
                ++i;
            else
                return i;
        }
    }
    return n;
}

// Whether the error literal "#REF!", in any case, stands at i as a word of its own. Any other
// "#" begins no token, so "#REF!x" still reads as the name REF!X, as it did before the literal.
inline bool isRefLiteral(QStringView src, qsizetype i)
{
    static constexpr qsizetype kLength = 5;
    return src.mid(i, kLength).compare(QLatin1String("#REF!"), Qt::CaseInsensitive) == 0
        && (i + kLength == src.size() || !continuesWord(src.at(i + kLength)));
}

// Where the letters and the digits of "$?LETTERS$?DIGITS" lie in text, the whole of which must
// match. Letters::Upper takes A to Z, as the reference pattern does; Letters::Any takes any run
// of characters other than "$" and ASCII digits, for readers that upper-case the letters later.
enum class Letters { Upper, Any };
struct RefSpans {
    qsizetype lettersFrom = 0;
    qsizetype lettersTo = 0;
    qsizetype digitsFrom = 0;
};
inline bool splitRef(QStringView text, RefSpans &spans, Letters letters)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && text.at(i) == QLatin1Char('$'))
        ++i;
    spans.lettersFrom = i;
    const auto isLetter = [letters](QChar c) {
        return letters == Letters::Upper ? c >= QLatin1Char('A') && c <= QLatin1Char('Z')
                                         : c != QLatin1Char('$') && !isAsciiDigit(c);
    };
    while (i < n && isLetter(text.at(i)))
        ++i;
    spans.lettersTo = i;
    if (i < n && text.at(i) == QLatin1Char('$'))
        ++i;
    spans.digitsFrom = i;
    while (i < n && isAsciiDigit(text.at(i)))
        ++i;
    return i == n && spans.lettersTo > spans.lettersFrom && i > spans.digitsFrom;
}
} // namespace Syntax

// A node's kind and operator in one number. Parsed nodes carry it; a node built by hand gets it
// from its kind and operator on each visit, so both are evaluated alike.
namespace NodeCode {
enum : int {
    Unknown = 0,
    Num,
    Str,
    Bool,
    Ref, // a reference as written: normalised on each visit
    RefKey, // a reference the tokenizer has already normalised: its text is the cell key
    Range,
    Call,
    Plus,
    Minus,
    Percent, // unary; Plus stands for any sign but "-" and "%"
    Concat,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge, // binary, text and comparison
    Add,
    Sub,
    Mul,
    Div,
    Pow,
    OtherBin, // binary, arithmetic (OtherBin evaluates to "#ERR")
    Other, // an unknown kind, "#ERR"
    Err // an error literal
};

inline int binary(const QString &op)
{
    static const QHash<QString, int> codes{{QStringLiteral("&"), Concat}, {QStringLiteral("="), Eq},
                                           {QStringLiteral("<>"), Ne},    {QStringLiteral("<"), Lt},
                                           {QStringLiteral(">"), Gt},     {QStringLiteral("<="), Le},
                                           {QStringLiteral(">="), Ge},    {QStringLiteral("+"), Add},
                                           {QStringLiteral("-"), Sub},    {QStringLiteral("*"), Mul},
                                           {QStringLiteral("/"), Div},    {QStringLiteral("^"), Pow}};
    return codes.value(op, OtherBin);
}

inline int of(const Formula::Node &n)
{
    switch (n.kind) {
    case Formula::Node::Num:
        return Num;
    case Formula::Node::Str:
        return Str;
    case Formula::Node::Bool:
        return Bool;
    case Formula::Node::Ref:
        return Ref;
    case Formula::Node::Range:
        return Range;
    case Formula::Node::Unary:
        if (n.op == QLatin1String("%"))
            return Percent;
        if (n.op == QLatin1String("-"))
            return Minus;
        return Plus;
    case Formula::Node::Bin:
        return binary(n.op);
    case Formula::Node::Call:
        return Call;
    case Formula::Node::Err:
        return Err;
    case Formula::Node::Other:
        break;
    }
    return Other;
}
} // namespace NodeCode
