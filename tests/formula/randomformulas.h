// Random formulas for property tests of reference rewriting, built from pieces whose references
// are known by their structure: a test can say what a rewrite must give without reading the text
// back. The pieces are always separated by an operator, a comma or a parenthesis, so the tokens of
// a formula are the tokens of its pieces one after another. They mix calls (some named like
// references), operators, numbers, strings holding things that look like references, names that
// are not references, "$" marks, ranges in lower case and sheet-qualified references.
#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

struct Place {
    int col = 0;
    int row = 0;
    bool colFixed = false;
    bool rowFixed = false;
    bool lowerCase = false;
};

struct Piece {
    QString text;
    bool isReference = false;
    QString sheet; // the qualifier as written, quotes included; empty when none
    Place first;
    Place last;
    bool isRange = false;
};

// Columns up to AB: the generator goes two beyond Z.
inline QString columnLetters(int col)
{
    return col < 26 ? QString(QChar(u'A' + col)) : QLatin1Char('A') + QString(QChar(u'A' + col - 26));
}

// The place as the tokenizer writes it as a key: no "$", upper case.
inline QString keyOf(const Place &p)
{
    return columnLetters(p.col) + QString::number(p.row + 1);
}

inline QString cornerText(const Place &p)
{
    QString letters = columnLetters(p.col);
    if (p.lowerCase)
        letters = letters.toLower();
    return (p.colFixed ? QStringLiteral("$") : QString()) + letters + (p.rowFixed ? QStringLiteral("$") : QString())
        + QString::number(p.row + 1);
}

inline QString referenceText(const Piece &p)
{
    const QString body = p.isRange ? cornerText(p.first) + QLatin1Char(':') + cornerText(p.last) : cornerText(p.first);
    return p.sheet.isEmpty() ? body : p.sheet + QLatin1Char('!') + body;
}

inline QString joined(const QList<Piece> &pieces)
{
    QString text;
    for (const Piece &p : pieces)
        text += p.text;
    return text;
}

class FormulaMaker {
public:
    // On the sheet, places keep to columns A..U and rows 1..45, so that an insert of up to five
    // rows or columns never pushes one off; one place in ten lies beyond the sheet.
    static constexpr int kMaxCol = 20;
    static constexpr int kMaxRow = 44;

    explicit FormulaMaker(quint32 seed) : rng(seed) {}

    QList<Piece> make()
    {
        pieces.clear();
        add(QStringLiteral("="));
        expression(0);
        return pieces;
    }

private:
    int below(int n) { return int(rng.bounded(quint32(n))); }
    bool oneIn(int n) { return below(n) == 0; }
    const QString &pick(const QStringList &from) { return from.at(below(int(from.size()))); }

    void add(const QString &text)
    {
        Piece p;
        p.text = text;
        pieces.append(p);
    }
    void space()
    {
        if (oneIn(3))
            add(QString(1 + below(2), QLatin1Char(' ')));
    }

    void expression(int depth)
    {
        static const QStringList operators{"+", "-", "*", "/", "^", "&", "=", "<>", "<=", ">=", "<", ">"};
        // Function names in any case, two of them shaped like references: a word before "(" is a call.
        static const QStringList functions{"SUM", "sum", "If", "LOG10", "A1", "b2", "IFERROR"};
        switch (depth > 3 ? 0 : below(6)) {
        case 0:
        case 1:
            operand();
            break;
        case 2:
            expression(depth + 1);
            space();
            add(pick(operators));
            space();
            expression(depth + 1);
            break;
        case 3: {
            add(pick(functions) + QLatin1Char('('));
            for (int k = below(4); k > 0; --k) {
                space();
                expression(depth + 1);
                space();
                if (k > 1)
                    add(QStringLiteral(","));
            }
            add(QStringLiteral(")"));
            break;
        }
        case 4:
            add(QStringLiteral("("));
            expression(depth + 1);
            add(QStringLiteral(")"));
            break;
        default:
            add(QStringLiteral("-"));
            expression(depth + 1);
            break;
        }
        if (oneIn(12))
            add(QStringLiteral("%"));
    }

    void operand()
    {
        static const QStringList numbers{"1", "2.5", "1E3", ".5", "10"};
        // Doubled quotes inside, and texts that read as references anywhere else.
        static const QStringList strings{"\"A1\"",     "\"'x'!B2\"", "\"Sheet2!C3:d4\"", "\"say \"\"B2\"\"\"",
                                         "\" $A$1 \"", "\"\""};
        // Words the tokenizer does not read as references, qualified or not.
        static const QStringList names{"b7",  "foo",     "A1.5",     "x_1",  "TRUE",
                                       "a1b", "Sheet1!", "A1:B2:C3", "$$A1", "R2D2x"};
        const int kind = below(20);
        if (kind < 9)
            reference();
        else if (kind < 12)
            add(pick(numbers));
        else if (kind < 15)
            add(pick(strings));
        else if (kind < 18)
            add(pick(names));
        else
            add(oneIn(2) ? QStringLiteral("#REF!") : QStringLiteral("#ref!"));
    }

    Place place(bool anyCase)
    {
        Place p;
        const bool beyond = oneIn(10);
        p.col = beyond && oneIn(2) ? 26 + below(2) : below(kMaxCol + 1);
        p.row = beyond && p.col <= kMaxCol ? 50 + below(6) : below(kMaxRow + 1);
        p.colFixed = oneIn(3);
        p.rowFixed = oneIn(3);
        p.lowerCase = anyCase && oneIn(2);
        return p;
    }

    void reference()
    {
        // Bare and quoted qualifiers; two quoted names hold words that would read as references.
        static const QStringList sheets{"Sheet2", "data_1", QString::fromUtf8("Öl"), "'Q1 budget'", "'Bob''s'",
                                        "'A1'",   "'x-y'"};
        Piece p;
        p.isReference = true;
        p.isRange = oneIn(2);
        p.first = place(p.isRange);
        p.last = p.isRange ? place(true) : p.first;
        if (oneIn(4))
            p.sheet = pick(sheets);
        p.text = referenceText(p);
        pieces.append(p);
    }

    QRandomGenerator rng;
    QList<Piece> pieces;
};
