// The reference scanner. It steps over the text token by token with the tokenizer's own rules
// (formula_p.h, Syntax), so a reference is found only where tokenize() would make a Ref or Range
// token of it, plus the sheet-qualified forms described in refscanner.h.
#include "formula/refscanner.h"
#include "formula/formula_p.h"

#include <QString>

#include <algorithm>

namespace {
bool isAsciiUpper(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

// Column letters read as a number from 1, either case; 0 when one is not an ASCII letter.
qint64 columnNumber(QStringView letters)
{
    qint64 col = 0;
    for (QChar c : letters) {
        char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            u -= u'a' - u'A';
        if (u < u'A' || u > u'Z')
            return 0;
        col = std::min(col * 26 + (u - u'A' + 1), RefScanner::kFar);
    }
    return col;
}
} // namespace

bool RefScanner::next(Reference &ref)
{
    const qsizetype n = text.size();
    while (pos < n) {
        const QChar c = text.at(pos);
        if (c == QLatin1Char('"')) {
            pos = std::min(Syntax::stringClose(text, pos) + 1, n);
        } else if (c == QLatin1Char('\'')) {
            const qsizetype close = nameClose(pos);
            if (close > pos && quotedReference(pos, close, ref)) {
                pos = ref.to;
                return true;
            }
            // Quotes that make no qualifier are passed over with all they enclose, as a later
            // reader of qualifiers would; reading on inside would let a rewrite elsewhere (a
            // qualified reference turned into #REF! takes its quotes along) pair them anew.
            pos = close > pos ? close + 1 : pos + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && pos + 1 < n && text.at(pos + 1).isDigit())) {
            pos += Syntax::numberLength(text, pos);
        } else if (Syntax::startsWord(c)) {
            const qsizetype from = pos;
            for (++pos; pos < n && Syntax::continuesWord(text.at(pos));)
                ++pos;
            if (wordReference(from, pos, ref))
                return true;
        } else {
            ++pos;
        }
    }
    return false;
}

bool RefScanner::namesSheet(QStringView qualifier, QStringView name)
{
    if (!qualifier.startsWith(QLatin1Char('\'')))
        return qualifier.compare(name, Qt::CaseInsensitive) == 0;
    const QStringView inner = qualifier.mid(1, qualifier.size() - 2);
    if (!inner.contains(QLatin1Char('\'')))
        return inner.compare(name, Qt::CaseInsensitive) == 0;
    return inner.toString().replace(QStringLiteral("''"), QStringLiteral("'")).compare(name, Qt::CaseInsensitive) == 0;
}

bool RefScanner::isBareSheetName(QStringView name)
{
    if (name.isEmpty() || Syntax::isAsciiDigit(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](QChar c) { return c.isLetter() || Syntax::isAsciiDigit(c) || c == QLatin1Char('_'); });
}

qsizetype RefScanner::nameClose(qsizetype quote)
{
    // Where a name opened at each position would close, found once for the whole text from its
    // end: asking each quote afresh would read a text full of quotes once for every quote.
    if (closes.empty()) {
        const qsizetype n = text.size();
        closes.assign(size_t(n) + 2, -1);
        for (qsizetype k = n - 1; k >= 0; --k) {
            const QChar c = text.at(k);
            if (c == QLatin1Char('"'))
                continue;
            if (c != QLatin1Char('\''))
                closes[k] = closes[k + 1];
            else if (k + 1 < n && text.at(k + 1) == QLatin1Char('\''))
                closes[k] = closes[k + 2];
            else
                closes[k] = k;
        }
    }
    return closes[quote + 1];
}

bool RefScanner::quotedReference(qsizetype quote, qsizetype close, Reference &ref) const
{
    const qsizetype n = text.size();
    const qsizetype bodyFrom = close + 2;
    if (close <= quote + 1 || bodyFrom >= n || text.at(close + 1) != QLatin1Char('!')
        || !Syntax::startsWord(text.at(bodyFrom)))
        return false;
    qsizetype bodyTo = bodyFrom + 1;
    while (bodyTo < n && Syntax::continuesWord(text.at(bodyTo)))
        ++bodyTo;
    if ((bodyTo < n && text.at(bodyTo) == QLatin1Char('('))
        || text.mid(bodyFrom, bodyTo - bodyFrom).contains(QLatin1Char('!')))
        return false;
    ref.from = quote;
    ref.to = bodyTo;
    ref.sheet = text.mid(quote, close + 1 - quote);
    return readBody(bodyFrom, bodyTo, ref);
}

bool RefScanner::wordReference(qsizetype from, qsizetype to, Reference &ref) const
{
    // A word before "(" is a call, whatever it looks like.
    if (to < text.size() && text.at(to) == QLatin1Char('('))
        return false;
    const QStringView word = text.mid(from, to - from);
    const qsizetype bang = word.lastIndexOf(QLatin1Char('!'));
    ref.sheet = QStringView();
    if (bang >= 0) {
        if (!isBareSheetName(word.left(bang)))
            return false;
        ref.sheet = word.left(bang);
    }
    ref.from = from;
    ref.to = to;
    return readBody(from + bang + 1, to, ref);
}

bool RefScanner::readBody(qsizetype from, qsizetype to, Reference &ref) const
{
    // As the tokenizer reads a word: no colon, a single reference in upper case; one colon
    // between two corners, a range in any case; more colons, a name.
    const qsizetype colon = text.mid(from, to - from).indexOf(QLatin1Char(':'));
    if (colon < 0) {
        ref.isRange = false;
        if (!readCorner(from, to, false, ref.first))
            return false;
        ref.last = ref.first;
        return true;
    }
    const qsizetype middle = from + colon;
    ref.isRange = true;
    return readCorner(from, middle, true, ref.first) && readCorner(middle + 1, to, true, ref.last);
}

bool RefScanner::readCorner(qsizetype from, qsizetype to, bool anyCase, Corner &corner) const
{
    const QStringView piece = text.mid(from, to - from);
    Syntax::RefSpans spans;
    if (!Syntax::splitRef(piece, spans, anyCase ? Syntax::Letters::Any : Syntax::Letters::Upper))
        return false;
    const QStringView letters = piece.mid(spans.lettersFrom, spans.lettersTo - spans.lettersFrom);
    // A range's corners are read upper-cased, and a few letters outside ASCII upper-case into
    // ASCII ("ı" into "I", "ß" into "SS"), so those count as the tokenizer counts them.
    const bool ascii = std::all_of(letters.begin(), letters.end(), &Syntax::isAsciiLetter);
    const qint64 col = columnNumber(ascii ? letters : QStringView(letters.toString().toUpper()));
    if (col == 0)
        return false;
    qint64 row = 0;
    for (QChar digit : piece.mid(spans.digitsFrom))
        row = std::min(row * 10 + (digit.unicode() - u'0'), kFar);
    corner.col = col - 1;
    corner.row = row - 1;
    corner.colFixed = spans.lettersFrom > 0;
    corner.rowFixed = spans.digitsFrom > spans.lettersTo;
    corner.lowerCase = !isAsciiUpper(letters.front());
    corner.lettersFrom = from + spans.lettersFrom;
    corner.lettersTo = from + spans.lettersTo;
    corner.digitsFrom = from + spans.digitsFrom;
    corner.digitsTo = to;
    return true;
}
