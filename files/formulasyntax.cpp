// Two lexers (A1 syntax, shared by this program and .xlsx; OpenFormula) make one token list, and
// one writer turns it back into the text of any of the three syntaxes. Whatever a lexer cannot
// place exactly (an array constant, a defined name, a 3-D or external reference, the intersection
// operator) becomes a Bad token, and a list holding one is never written: the formula is kept as it was.
#include "formulasyntax.h"

#include "formula/formula.h"
#include "formula/refmoves.h"
#include "model/geometry.h"

#include <QList>

#include <functional>

namespace FormulaSyntax {

namespace {

struct Corner {
    qint64 col = 0; // from 0
    qint64 row = 0;
    bool colFixed = false;
    bool rowFixed = false;
};

struct Reference {
    QString sheet; // unquoted; empty when the reference names no sheet
    Corner first;
    Corner last;
    bool isRange = false;
};

struct Token {
    enum Kind { Number, String, Bool, Error, Ref, Function, Open, Close, Separator, Operator, Space, Bad };
    Kind kind = Bad;
    QString text; // as written, a string's content unquoted, a function's name in this program's form
    Reference ref;
};
using Tokens = QList<Token>;

enum class Dialect { Ours, Xlsx };

// The functions the file formats name with a prefix, since they came after the formats' first
// versions: .xlsx writes "_xlfn." before them, .ods "COM.MICROSOFT.".
struct Prefixed {
    const char *name;
    bool inXlsx;
    bool inOds;
};
constexpr Prefixed kPrefixed[] = {
    {"CONCAT", true, true}, {"IFS", true, true},  {"SWITCH", true, true}, {"TEXTJOIN", true, true},
    {"IFNA", true, false},  {"XOR", true, false}, {"DAYS", true, false},  {"NUMBERVALUE", true, false},
};
const QString kXlsxPrefix = QStringLiteral("_XLFN.");
const QString kXlsxSheetPrefix = QStringLiteral("_XLWS.");
const QString kOdsPrefix = QStringLiteral("COM.MICROSOFT.");

const QStringList kErrors{QStringLiteral("#DIV/0!"), QStringLiteral("#N/A"),    QStringLiteral("#NAME?"),
                          QStringLiteral("#NULL!"),  QStringLiteral("#NUM!"),   QStringLiteral("#REF!"),
                          QStringLiteral("#VALUE!"), QStringLiteral("#SPILL!"), QStringLiteral("#CALC!")};

// The deepest nesting written; this program's parser refuses deeper ones anyway.
constexpr int kMaxDepth = 256;
// The last column and row the file formats have (XFD, 1048576); a word past them is a name.
constexpr qint64 kFileColumns = 16384;
constexpr qint64 kFileRows = 1048576;

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool startsWord(QChar c)
{
    return isAsciiLetter(c) || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('\\') || c.isLetter();
}

bool continuesWord(QChar c)
{
    return startsWord(c) || isDigit(c) || c == QLatin1Char('.') || c.isLetterOrNumber();
}

Token make(Token::Kind kind, const QString &text = QString())
{
    Token t;
    t.kind = kind;
    t.text = text;
    return t;
}

// "$?LETTERS$?DIGITS" (letters in upper case unless anyCase), or "$?LETTERS" alone when
// column is set (a whole column). Within the file formats' last column and row.
bool readCorner(QStringView text, bool anyCase, Corner &corner, bool *column = nullptr)
{
    qsizetype i = 0;
    const auto dollar = [&] { return i < text.size() && text[i] == QLatin1Char('$') && ++i; };
    // A run of letters (base 26, A being 1) or digits (base 10), at most `most`; 0 for none or more.
    const auto run = [&](bool letters, qint64 most) {
        qint64 value = 0;
        for (; i < text.size() && (letters ? isAsciiLetter(text[i]) : isDigit(text[i])); ++i) {
            if (letters && !anyCase && text[i].isLower())
                return qint64(0);
            value = letters ? value * 26 + (text[i].toUpper().unicode() - u'A' + 1)
                            : value * 10 + (text[i].unicode() - u'0');
            if (value > most)
                return qint64(0);
        }
        return value;
    };
    corner = Corner();
    corner.colFixed = dollar();
    const qint64 col = run(true, kFileColumns);
    if (col == 0)
        return false;
    corner.col = col - 1;
    if (column)
        *column = i == text.size();
    if (column && *column)
        return true;
    corner.rowFixed = dollar();
    const qint64 row = run(false, kFileRows);
    corner.row = row - 1;
    return row > 0 && i == text.size();
}

// A whole column A:B read as the rows of the sheet, which is all of it this program keeps.
void wholeColumns(Reference &ref)
{
    ref.first.row = 0;
    ref.last.row = Geometry::kRows - 1;
    ref.first.rowFixed = ref.last.rowFixed = true;
}

// The end of a quoted name opening at i ("'" doubled inside), or -1.
qsizetype quoteClose(QStringView src, qsizetype i)
{
    for (++i; i < src.size(); ++i) {
        if (src[i] == QLatin1Char('\'')) {
            if (i + 1 < src.size() && src[i + 1] == QLatin1Char('\''))
                ++i;
            else
                return i;
        }
    }
    return -1;
}

QString unquoted(QStringView quoted)
{
    return quoted.mid(1, quoted.size() - 2).toString().replace(QStringLiteral("''"), QStringLiteral("'"));
}

// A string literal opening at i; false when it does not close.
bool readString(QStringView src, qsizetype &i, Token &token)
{
    QString text;
    for (qsizetype j = i + 1; j < src.size(); ++j) {
        if (src[j] != QLatin1Char('"')) {
            text += src[j];
        } else if (j + 1 < src.size() && src[j + 1] == QLatin1Char('"')) {
            text += QLatin1Char('"');
            ++j;
        } else {
            token = make(Token::String, text);
            i = j + 1;
            return true;
        }
    }
    return false;
}

// A number at i: digits with at most one dot, then an optional exponent.
Token readNumber(QStringView src, qsizetype &i)
{
    const qsizetype from = i;
    int dots = 0;
    while (i < src.size() && (isDigit(src[i]) || src[i] == QLatin1Char('.')))
        dots += src[i++] == QLatin1Char('.');
    if (i < src.size() && (src[i] == QLatin1Char('e') || src[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < src.size() && (src[j] == QLatin1Char('+') || src[j] == QLatin1Char('-')))
            ++j;
        if (j < src.size() && isDigit(src[j])) {
            while (j < src.size() && isDigit(src[j]))
                ++j;
            i = j;
        }
    }
    // A digit run followed by ":" is a row range (1:3), which this program does not read.
    if (dots > 1 || (i < src.size() && (src[i] == QLatin1Char(':') || continuesWord(src[i]))))
        return make(Token::Bad);
    return make(Token::Number, src.mid(from, i - from).toString());
}

// An error literal at i, as the dialect knows them.
bool readError(QStringView src, qsizetype &i, const QStringList &known, Token &token)
{
    for (const QString &code : known) {
        if (src.mid(i, code.size()).compare(code, Qt::CaseInsensitive) == 0) {
            token = make(Token::Error, code);
            i += code.size();
            return true;
        }
    }
    return false;
}

bool readOperator(QStringView src, qsizetype &i, Token &token)
{
    static const QStringList pairs{QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("<>")};
    for (const QString &pair : pairs) {
        if (src.mid(i, 2) == pair) {
            token = make(Token::Operator, pair);
            i += 2;
            return true;
        }
    }
    if (QStringView(u"+-*/^&=<>%").contains(src[i])) {
        token = make(Token::Operator, src[i]);
        ++i;
        return true;
    }
    return false;
}

QString wordAt(QStringView src, qsizetype &i)
{
    const qsizetype from = i;
    while (i < src.size() && continuesWord(src[i]))
        ++i;
    return src.mid(from, i - from).toString();
}

// The reference part after a qualifier (or alone) at i: a corner, or two joined by ":".
bool readA1Reference(QStringView src, qsizetype &i, Dialect dialect, Reference &ref)
{
    const QString first = wordAt(src, i);
    bool firstColumn = false;
    const bool anyCase = dialect == Dialect::Xlsx;
    if (i < src.size() && src[i] == QLatin1Char(':')) {
        qsizetype j = i + 1;
        const QString second = wordAt(src, j);
        bool secondColumn = false;
        if (readCorner(first, true, ref.first, &firstColumn) && readCorner(second, true, ref.last, &secondColumn)
            && firstColumn == secondColumn && (!firstColumn || dialect == Dialect::Xlsx)) {
            ref.isRange = true;
            if (firstColumn)
                wholeColumns(ref);
            i = j;
            return true;
        }
        return false;
    }
    if (!readCorner(first, anyCase, ref.first))
        return false;
    ref.last = ref.first;
    return true;
}

// The tokens both syntaxes share: spaces, strings, numbers, error literals, parentheses, the
// argument separator and operators. At any other character `own` reads the syntax's own token and
// moves past it, or gives a Bad token.
Tokens lex(QStringView src, const QStringList &errors, QChar separator,
           const std::function<Token(QStringView, qsizetype &)> &own)
{
    Tokens tokens;
    qsizetype i = 0;
    while (i < src.size()) {
        const QChar c = src[i];
        const qsizetype from = i;
        Token token;
        if (isSpace(c)) {
            while (i < src.size() && isSpace(src[i]))
                ++i;
            token = make(Token::Space, src.mid(from, i - from).toString());
        } else if (c == QLatin1Char('"')) {
            if (!readString(src, i, token))
                token = make(Token::Bad);
        } else if (isDigit(c) || (c == QLatin1Char('.') && i + 1 < src.size() && isDigit(src[i + 1]))) {
            token = readNumber(src, i);
        } else if (c == QLatin1Char('#')) {
            if (!readError(src, i, errors, token))
                token = make(Token::Bad);
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == separator) {
            token = make(c == separator ? Token::Separator : c == QLatin1Char('(') ? Token::Open : Token::Close, c);
            ++i;
        } else if (!readOperator(src, i, token)) {
            token = own(src, i);
        }
        if (token.kind == Token::Bad || i == from)
            return {make(Token::Bad)};
        tokens.append(token);
    }
    return tokens;
}

// A1 syntax's own tokens: references, with a sheet before "!" (quoted or bare), functions and
// truth values.
Tokens lexA1(QStringView src, Dialect dialect)
{
    static const QStringList ourErrors{Formula::Error::ref()};
    return lex(src, dialect == Dialect::Xlsx ? kErrors : ourErrors, QLatin1Char(','),
               [dialect](QStringView src, qsizetype &i) {
                   Token token = make(Token::Ref);
                   if (src[i] == QLatin1Char('\'')) {
                       const qsizetype close = quoteClose(src, i);
                       if (close < 0 || close + 1 >= src.size() || src[close + 1] != QLatin1Char('!'))
                           return make(Token::Bad);
                       token.ref.sheet = unquoted(src.mid(i, close - i + 1));
                       i = close + 2;
                       return readA1Reference(src, i, dialect, token.ref) ? token : make(Token::Bad);
                   }
                   if (!startsWord(src[i]))
                       return make(Token::Bad);
                   const qsizetype from = i;
                   QString word = wordAt(src, i);
                   const QChar after = i < src.size() ? src[i] : QChar();
                   if (after == QLatin1Char('(')) {
                       word = word.toUpper();
                       if (dialect == Dialect::Xlsx
                           && (word.startsWith(kXlsxPrefix) || word.startsWith(kXlsxSheetPrefix)))
                           word = word.mid(kXlsxPrefix.size());
                       return make(Token::Function, word);
                   }
                   if (after == QLatin1Char('!')) {
                       token.ref.sheet = word;
                       ++i;
                       return readA1Reference(src, i, dialect, token.ref) ? token : make(Token::Bad);
                   }
                   i = from;
                   if (readA1Reference(src, i, dialect, token.ref))
                       return token;
                   i = from + word.size();
                   const QString upper = word.toUpper();
                   if (upper != QLatin1String("TRUE") && upper != QLatin1String("FALSE"))
                       return make(Token::Bad);
                   return make(Token::Bool, upper);
               });
}

// One side of an OpenFormula reference at i: "$"? sheet? "." corner.
bool readOdsSide(QStringView s, qsizetype &i, QString &sheet, Corner &corner, bool &column)
{
    if (i < s.size() && s[i] == QLatin1Char('$'))
        ++i;
    if (i < s.size() && s[i] == QLatin1Char('\'')) {
        const qsizetype close = quoteClose(s, i);
        if (close < 0)
            return false;
        sheet = unquoted(s.mid(i, close - i + 1));
        i = close + 1;
    } else {
        const qsizetype from = i;
        while (i < s.size() && s[i] != QLatin1Char('.') && s[i] != QLatin1Char(':'))
            ++i;
        sheet = s.mid(from, i - from).toString();
    }
    if (i >= s.size() || s[i] != QLatin1Char('.'))
        return false;
    const qsizetype from = ++i;
    while (i < s.size() && s[i] != QLatin1Char(':'))
        ++i;
    return readCorner(s.mid(from, i - from), true, corner, &column);
}

// The inside of [...]: one side, or two joined by ":" on one sheet.
Token readOdsReference(QStringView inside)
{
    if (inside.contains(QLatin1String("#REF!"), Qt::CaseInsensitive))
        return make(Token::Error, Formula::Error::ref());
    if (inside.contains(QLatin1Char('#')))
        return make(Token::Bad); // another file's cells
    Token token = make(Token::Ref);
    Reference &ref = token.ref;
    qsizetype i = 0;
    bool firstColumn = false;
    if (!readOdsSide(inside, i, ref.sheet, ref.first, firstColumn))
        return make(Token::Bad);
    ref.last = ref.first;
    if (i < inside.size()) {
        QString sheet;
        bool lastColumn = false;
        ++i; // the ":"
        if (!readOdsSide(inside, i, sheet, ref.last, lastColumn) || i != inside.size() || firstColumn != lastColumn
            || (!sheet.isEmpty() && sheet.compare(ref.sheet, Qt::CaseInsensitive) != 0))
            return make(Token::Bad);
        ref.isRange = true;
        if (firstColumn)
            wholeColumns(ref);
    } else if (firstColumn) {
        return make(Token::Bad);
    }
    return token;
}

// OpenFormula's own tokens: references in brackets, functions (the truth functions as truth
// values) and truth values.
Tokens lexOds(QStringView src)
{
    return lex(src, kErrors, QLatin1Char(';'), [](QStringView src, qsizetype &i) {
        if (src[i] == QLatin1Char('[')) {
            qsizetype j = i + 1;
            while (j < src.size() && src[j] != QLatin1Char(']')) {
                if (src[j] == QLatin1Char('\'')) {
                    j = quoteClose(src, j);
                    if (j < 0)
                        return make(Token::Bad);
                }
                ++j;
            }
            if (j >= src.size())
                return make(Token::Bad);
            const Token token = readOdsReference(src.mid(i + 1, j - i - 1));
            i = j + 1;
            return token;
        }
        if (!startsWord(src[i]))
            return make(Token::Bad);
        QString word = wordAt(src, i).toUpper();
        const bool truth = word == QLatin1String("TRUE") || word == QLatin1String("FALSE");
        if (truth && src.mid(i, 2) == QLatin1String("()")) {
            // The truth functions OpenFormula writes for its missing literals.
            i += 2;
            return make(Token::Bool, word);
        }
        if (i < src.size() && src[i] == QLatin1Char('(')) {
            if (word.startsWith(kOdsPrefix))
                word = word.mid(kOdsPrefix.size());
            return make(Token::Function, word);
        }
        return truth ? make(Token::Bool, word) : make(Token::Bad);
    });
}

bool hasBad(const Tokens &tokens)
{
    return std::any_of(tokens.cbegin(), tokens.cend(), [](const Token &t) { return t.kind == Token::Bad; });
}

QString cornerText(const Corner &corner)
{
    QString letters;
    for (qint64 col = corner.col + 1; col > 0; col = (col - 1) / 26)
        letters.prepend(QChar(char16_t(u'A' + (col - 1) % 26)));
    return (corner.colFixed ? QStringLiteral("$") : QString()) + letters
        + (corner.rowFixed ? QStringLiteral("$") : QString()) + QString::number(corner.row + 1);
}

QString prefixedName(const QString &name, bool ods)
{
    for (const Prefixed &p : kPrefixed)
        if (name == QLatin1String(p.name) && (ods ? p.inOds : p.inXlsx))
            return (ods ? kOdsPrefix : kXlsxPrefix.toLower()) + name;
    return name;
}

QString quotedString(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

// The tokens as text of a syntax: this program's, .xlsx's (its function prefixes) or
// OpenFormula's (prefixes, bracketed references, ";" between arguments, truth functions).
enum class Syntax { Ours, Xlsx, Ods };

QString written(const Tokens &tokens, Syntax syntax)
{
    const bool ods = syntax == Syntax::Ods;
    QString out = ods ? QStringLiteral("of:=") : QString();
    for (const Token &t : tokens) {
        switch (t.kind) {
        case Token::String:
            out += quotedString(t.text);
            break;
        case Token::Function:
            out += syntax == Syntax::Ours ? t.text : prefixedName(t.text, ods);
            break;
        case Token::Separator:
            out += ods ? QLatin1Char(';') : QLatin1Char(',');
            break;
        case Token::Bool:
            // OpenFormula has no truth literals, only the functions.
            out += ods ? t.text + QStringLiteral("()") : t.text;
            break;
        case Token::Ref: {
            const QString sheet = t.ref.sheet.isEmpty() ? QString() : RefMoves::quotedSheetName(t.ref.sheet);
            if (ods)
                out += QLatin1Char('[') + (sheet.isEmpty() ? QString() : QLatin1Char('$') + sheet) + QLatin1Char('.');
            else if (!sheet.isEmpty())
                out += sheet + QLatin1Char('!');
            out += cornerText(t.ref.first);
            if (t.ref.isRange)
                out += (ods ? QStringLiteral(":.") : QStringLiteral(":")) + cornerText(t.ref.last);
            if (ods)
                out += QLatin1Char(']');
            break;
        }
        default:
            out += t.text;
        }
    }
    return out;
}

// Checks the grammar a file program holds formulas to, over the tokens without spaces:
//   expr    := operand (binary operand)*
//   operand := ("+" | "-")* primary "%"*
//   primary := number | string | bool | error | ref | "(" expr ")" | function "(" [arg ("," arg)*] ")"
//   arg     := expr | (nothing)
class Grammar {
public:
    explicit Grammar(const Tokens &all)
    {
        for (const Token &t : all)
            if (t.kind != Token::Space)
                tokens.append(t);
    }

    bool wellFormed() { return expr(0) && at == tokens.size(); }

private:
    const Token *current() const { return at < tokens.size() ? &tokens[at] : nullptr; }
    bool is(Token::Kind kind, const char *text = nullptr) const
    {
        const Token *t = current();
        return t && t->kind == kind && (!text || t->text == QLatin1String(text));
    }

    bool expr(int depth)
    {
        if (depth > kMaxDepth || !operand(depth))
            return false;
        while (is(Token::Operator) && !is(Token::Operator, "%")) {
            ++at;
            if (!operand(depth))
                return false;
        }
        return true;
    }

    bool operand(int depth)
    {
        while (is(Token::Operator, "+") || is(Token::Operator, "-"))
            ++at;
        if (!primary(depth))
            return false;
        while (is(Token::Operator, "%"))
            ++at;
        return true;
    }

    bool primary(int depth)
    {
        const Token *t = current();
        if (!t)
            return false;
        ++at;
        switch (t->kind) {
        case Token::Number:
        case Token::String:
        case Token::Bool:
        case Token::Error:
        case Token::Ref:
            return true;
        case Token::Open:
            return expr(depth + 1) && closes();
        case Token::Function:
            if (!is(Token::Open))
                return false;
            ++at;
            if (is(Token::Close))
                return closes();
            for (;;) {
                if (!is(Token::Separator) && !is(Token::Close) && !expr(depth + 1))
                    return false;
                if (is(Token::Close))
                    return closes();
                if (!is(Token::Separator))
                    return false;
                ++at;
            }
        default:
            return false;
        }
    }

    bool closes()
    {
        if (!is(Token::Close))
            return false;
        ++at;
        return true;
    }

    Tokens tokens;
    qsizetype at = 0;
};

bool isOperandEnd(const Token &t)
{
    return t.kind == Token::Ref || t.kind == Token::Close;
}

bool isOperandStart(const Token &t)
{
    return t.kind == Token::Ref || t.kind == Token::Open || t.kind == Token::Function;
}

// A space between two references is .xlsx's intersection operator, which this program lacks.
bool hasIntersection(const Tokens &tokens)
{
    for (qsizetype i = 1; i + 1 < tokens.size(); ++i)
        if (tokens[i].kind == Token::Space && isOperandEnd(tokens[i - 1]) && isOperandStart(tokens[i + 1]))
            return true;
    return false;
}

Reading reading(Tokens tokens, const QString &asWritten)
{
    Tokens ours;
    for (const Token &t : tokens) {
        // #N/A is NA() in this program; its only error literal is #REF!.
        if (t.kind == Token::Error && t.text == Formula::Error::na()) {
            ours << make(Token::Function, QStringLiteral("NA")) << make(Token::Open, QStringLiteral("("))
                 << make(Token::Close, QStringLiteral(")"));
            continue;
        }
        if (t.kind == Token::Error && t.text != Formula::Error::ref())
            return {QLatin1Char('=') + asWritten, Outcome::Unread};
        ours << t;
    }
    const bool unknown = std::any_of(ours.cbegin(), ours.cend(), [](const Token &t) {
        return t.kind == Token::Function && !Formula::isFunction(t.text);
    });
    return {QLatin1Char('=') + written(ours, Syntax::Ours), unknown ? Outcome::UnknownFunction : Outcome::Translated};
}

std::optional<Tokens> ourTokens(const QString &raw)
{
    if (!raw.startsWith(QLatin1Char('=')))
        return std::nullopt;
    const Tokens tokens = lexA1(QStringView(raw).mid(1), Dialect::Ours);
    if (hasBad(tokens) || !Grammar(tokens).wellFormed())
        return std::nullopt;
    return tokens;
}

} // namespace

Reading fromXlsx(const QString &formula)
{
    const Tokens tokens = lexA1(formula, Dialect::Xlsx);
    if (hasBad(tokens) || hasIntersection(tokens))
        return {QLatin1Char('=') + formula, Outcome::Unread};
    return reading(tokens, formula);
}

Reading fromOds(const QString &formula)
{
    // The namespace before ":=" names the syntax: OpenFormula, its predecessor's (alike for what
    // this program reads), or A1 syntax as some programs write it.
    const qsizetype colon = formula.indexOf(QLatin1String(":="));
    const QString space = colon < 0 ? QString() : formula.left(colon).toLower();
    const QString body = colon < 0 ? (formula.startsWith(QLatin1Char('=')) ? formula.mid(1) : formula)
                                   : formula.mid(colon + 2);
    if (space == QLatin1String("msoxl"))
        return fromXlsx(body);
    if (!space.isEmpty() && space != QLatin1String("of") && space != QLatin1String("oooc"))
        return {QLatin1Char('=') + body, Outcome::Unread};
    const Tokens tokens = lexOds(body);
    if (hasBad(tokens))
        return {QLatin1Char('=') + body, Outcome::Unread};
    return reading(tokens, body);
}

std::optional<QString> toXlsx(const QString &raw)
{
    const std::optional<Tokens> tokens = ourTokens(raw);
    if (!tokens)
        return std::nullopt;
    return written(*tokens, Syntax::Xlsx);
}

std::optional<QString> toOds(const QString &raw)
{
    const std::optional<Tokens> tokens = ourTokens(raw);
    if (!tokens)
        return std::nullopt;
    return written(*tokens, Syntax::Ods);
}

} // namespace FormulaSyntax
