// The tokenizer and the reference syntax. tokenize() never fails: characters that begin no token
// are dropped, malformed numbers read as 0, and every list ends with exactly one end token (Eof).
// "#" begins a token only in the error literal #REF!, which reference rewriting writes in place of
// a reference that no longer names a cell. A reference or range may name its sheet as the
// reference scanner reads one (refscanner.h): Sheet2!A1, 'Q1 budget'!B2:C9; a single quote that
// opens no such name is dropped, as any character that begins no token.
#include "formula/formula.h"
#include "formula/formula_p.h"
#include "formula/refscanner.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>

namespace {
using Syntax::isAsciiDigit;

// The reference pattern's two groups, found without the regex: the same answer as refRe() on any
// text. The pattern's "$" also matches just before a final line break, which neither group takes.
bool matchRef(QStringView text, QStringView &letters, QStringView &digits)
{
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    Syntax::RefSpans spans;
    if (!Syntax::splitRef(text, spans, Syntax::Letters::Upper))
        return false;
    letters = text.mid(spans.lettersFrom, spans.lettersTo - spans.lettersFrom);
    digits = text.mid(spans.digitsFrom);
    return true;
}

Formula::Tok token(Formula::Tok::Kind kind)
{
    Formula::Tok t;
    t.kind = kind;
    return t;
}

bool isReference(const Formula::Tok &t)
{
    return t.kind == Formula::Tok::Ref || t.kind == Formula::Tok::Range;
}

Formula::Tok wordToken(const QString &w, bool callFollows)
{
    const QString upper = w.toUpper();
    if (callFollows) {
        Formula::Tok t = token(Formula::Tok::Func);
        t.text = upper;
        return t;
    }
    if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
        Formula::Tok t = token(Formula::Tok::Bool);
        t.boolean = upper == QLatin1String("TRUE");
        return t;
    }
    if (const qsizetype bang = w.lastIndexOf(QLatin1Char('!')); bang >= 0) {
        const QString sheet = w.left(bang);
        if (RefScanner::isBareSheetName(sheet)) {
            Formula::Tok t = wordToken(w.mid(bang + 1), false);
            if (isReference(t)) {
                t.sheet = sheet;
                t.qualified = true;
                return t;
            }
        }
    } else if (w.contains(QLatin1Char(':'))) {
        const QStringList pieces = w.split(QLatin1Char(':'));
        if (pieces.size() == 2 && Formula::parseRef(pieces[0]).ok && Formula::parseRef(pieces[1]).ok) {
            Formula::Tok t = token(Formula::Tok::Range);
            t.parts = QStringList{Formula::normRef(pieces[0]), Formula::normRef(pieces[1])};
            return t;
        }
    } else if (Formula::isRef(w)) {
        // Only upper-case column letters make a single reference: b7 stays a name.
        Formula::Tok t = token(Formula::Tok::Ref);
        t.text = Formula::normRef(w);
        return t;
    }
    Formula::Tok t = token(Formula::Tok::Name);
    t.text = upper;
    return t;
}
// A reference or range after a sheet name in single quotes, the quote opening it at i: its token,
// and through end where it ends; nothing when the quote opens no such name.
std::optional<Formula::Tok> quotedReference(const QString &src, int i, int &end)
{
    const int n = src.size();
    int close = -1;
    for (int j = i + 1; j < n && close < 0; ++j) {
        const QChar c = src.at(j);
        if (c == QLatin1Char('"'))
            return std::nullopt;
        if (c == QLatin1Char('\'')) {
            if (j + 1 < n && src.at(j + 1) == QLatin1Char('\''))
                ++j;
            else
                close = j;
        }
    }
    const int from = close + 2;
    if (close <= i + 1 || from >= n || src.at(close + 1) != QLatin1Char('!') || !Syntax::startsWord(src.at(from)))
        return std::nullopt;
    int to = from + 1;
    while (to < n && Syntax::continuesWord(src.at(to)))
        ++to;
    const QString body = src.mid(from, to - from);
    if ((to < n && src.at(to) == QLatin1Char('(')) || body.contains(QLatin1Char('!')))
        return std::nullopt;
    Formula::Tok t = wordToken(body, false);
    if (!isReference(t))
        return std::nullopt;
    t.sheet = src.mid(i + 1, close - i - 1).replace(QStringLiteral("''"), QStringLiteral("'"));
    t.qualified = true;
    end = to;
    return t;
}

// The value of a number of at most fifteen digits with at most one dot and no exponent, or
// nothing. Such a number is a whole number below 2^53 divided by a power of ten no larger than
// 10^15, both exact as doubles, so the one division rounds exactly as the full conversion does,
// at a small part of its cost: most numbers in formulas are such.
std::optional<double> plainNumber(QStringView text)
{
    qint64 whole = 0;
    int digits = 0;
    int decimals = -1;
    for (QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (decimals >= 0)
                return std::nullopt;
            decimals = 0;
            continue;
        }
        if (!isAsciiDigit(c) || ++digits > 15)
            return std::nullopt;
        whole = whole * 10 + (c.unicode() - u'0');
        if (decimals >= 0)
            ++decimals;
    }
    if (digits == 0)
        return std::nullopt;
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    return double(whole) / kPowers[std::max(decimals, 0)];
}

} // namespace

double Cells::readNumber(QStringView text, bool *ok)
{
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (const std::optional<double> plain = plainNumber(text.mid(negative ? 1 : 0))) {
        *ok = true;
        return negative ? -*plain : *plain;
    }
    return text.toDouble(ok);
}

const QRegularExpression &Formula::refRe()
{
    static const QRegularExpression re(QStringLiteral("^\\$?([A-Z]+)\\$?(\\d+)$"));
    return re;
}

bool Formula::isRef(const QString &s)
{
    QStringView letters;
    QStringView digits;
    return matchRef(s, letters, digits);
}

Formula::RefPos Formula::parseRef(const QString &s)
{
    RefPos pos;
    QStringView letters;
    QStringView digits;
    const QString upper = s.toUpper();
    if (!matchRef(upper, letters, digits))
        return pos;
    // Seven or more letters overflow an int; such columns saturate and simply name no cell.
    qint64 col = 0;
    for (QChar c : letters)
        col = std::min<qint64>(col * 26 + (c.unicode() - 'A' + 1), std::numeric_limits<int>::max());
    pos.col = static_cast<int>(col - 1);
    pos.row = digits.toInt() - 1; // 0 when the digits do not fit an int
    pos.ok = true;
    return pos;
}

QString Formula::normRef(const QString &s)
{
    QString upper = s.toUpper();
    QStringView letters;
    QStringView digits;
    if (!matchRef(upper, letters, digits))
        return upper;
    if (letters.size() + digits.size() == upper.size())
        return upper;
    QString key;
    key.reserve(letters.size() + digits.size());
    key.append(letters).append(digits);
    return key;
}

QList<Formula::Tok> Formula::tokenize(const QString &src)
{
    static const QString operators = QStringLiteral("+-*/^%&=<>(),");
    static const QStringList operatorTexts = [] {
        QStringList texts;
        for (QChar c : operators)
            texts.append(QString(c));
        return texts;
    }();
    static const QStringList operatorPairs{QStringLiteral("<="), QStringLiteral("<>"), QStringLiteral(">=")};
    const int n = src.size();
    QList<Tok> toks;
    toks.reserve(n / 2 + 2);
    int i = 0;
    std::optional<Tok> quoted;
    while (i < n) {
        const QChar c = src.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            ++i;
        } else if (c == QLatin1Char('"')) {
            const int close = int(Syntax::stringClose(src, i));
            Tok t = token(Tok::Str);
            t.text = src.mid(i + 1, close - i - 1);
            if (t.text.contains(QLatin1Char('"')))
                t.text.replace(QStringLiteral("\"\""), QStringLiteral("\""));
            toks.append(std::move(t));
            i = std::min(close + 1, n);
        } else if (int end = 0; c == QLatin1Char('\'') && (quoted = quotedReference(src, i, end))) {
            toks.append(std::move(*quoted));
            i = end;
        } else if (c == QLatin1Char('#') && Syntax::isRefLiteral(src, i)) {
            Tok t = token(Tok::Err);
            t.text = Formula::Error::ref();
            toks.append(std::move(t));
            i += 5;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && src.at(i + 1).isDigit())) {
            const int len = int(Syntax::numberLength(src, i));
            const QStringView text = QStringView(src).mid(i, len);
            Tok t = token(Tok::Num);
            bool ok = false;
            const double x = Cells::readNumber(text, &ok);
            t.num = ok ? x : 0;
            toks.append(std::move(t));
            i += len;
        } else if (Syntax::startsWord(c)) {
            int j = i + 1;
            while (j < n && Syntax::continuesWord(src.at(j)))
                ++j;
            const bool callFollows = j < n && src.at(j) == QLatin1Char('(');
            toks.append(wordToken(src.mid(i, j - i), callFollows));
            i = j;
        } else {
            const QChar second = i + 1 < n ? src.at(i + 1) : QChar();
            const bool pair = (c == QLatin1Char('<') && (second == QLatin1Char('=') || second == QLatin1Char('>')))
                || (c == QLatin1Char('>') && second == QLatin1Char('='));
            // The operators' texts share their static data, so an operator token allocates nothing.
            const qsizetype op = pair ? -1 : operators.indexOf(c);
            if (pair || op >= 0) {
                Tok t = token(Tok::Op);
                t.text = pair ? operatorPairs.at(c == QLatin1Char('>')            ? 2
                                                     : second == QLatin1Char('=') ? 0
                                                                                  : 1)
                              : operatorTexts.at(op);
                toks.append(std::move(t));
            }
            i += pair ? 2 : 1;
        }
    }
    toks.append(token(Tok::Eof));
    return toks;
}
