// Finds the references and ranges in a formula's text, with where each of their parts stands, for
// code that rewrites them in place. It reads the text as the tokenizer cuts it (strings, numbers,
// words, a word before "(" being a call), so outside single quotes what it reports as an
// unqualified reference is what the engine reads as one, and nothing inside a string is reported.
//
// It also reads a sheet qualifier before a reference or range, which the tokenizer does not yet:
// `Sheet2!A1`, `Sheet2!a1:b9` (a bare name: letters, digits and "_", not starting with a digit)
// and `'Q1 budget'!B2` (a name in single quotes, a quote inside doubled). The part after "!"
// follows the unqualified syntax: a single reference in upper case, a range in any case. A quoted
// name holds no double quote: the tokenizer would begin a string there, and a string is never
// rewritten. Quotes that make no qualifier are passed over with what they enclose. The engine has
// no use yet for single quotes: it drops them and reads what they enclose as words, which makes
// no working formula, so such text is left as it is rather than read as the engine reads it.
#pragma once

#include <QStringView>

#include <vector>

class RefScanner {
public:
    // One corner of a range, or a single reference. Columns and rows count from 0; very long
    // letters or digits saturate at kFar, beyond any sheet.
    static constexpr qint64 kFar = qint64(1) << 40;
    struct Corner {
        qint64 col = 0;
        qint64 row = 0;
        bool colFixed = false; // "$" before the letters
        bool rowFixed = false; // "$" before the digits
        bool lowerCase = false; // letters typed in lower case
        // Positions in the scanned text.
        qsizetype lettersFrom = 0;
        qsizetype lettersTo = 0;
        qsizetype digitsFrom = 0;
        qsizetype digitsTo = 0;
    };

    struct Reference {
        qsizetype from = 0; // the whole of it, qualifier included
        qsizetype to = 0;
        QStringView sheet; // the qualifier as written (quotes included, "!" not); empty when none
        Corner first;
        Corner last; // a copy of first for a single reference
        bool isRange = false;
    };

    explicit RefScanner(QStringView text) : text(text) {}

    // The next reference after the previous one, or false at the end of the text.
    bool next(Reference &ref);

    // Whether a qualifier as written names the sheet `name`, without regard to case.
    static bool namesSheet(QStringView qualifier, QStringView name);
    // Whether a name may stand as a qualifier without quotes.
    static bool isBareSheetName(QStringView name);

private:
    qsizetype nameClose(qsizetype quote);
    bool quotedReference(qsizetype quote, qsizetype close, Reference &ref) const;
    bool wordReference(qsizetype from, qsizetype to, Reference &ref) const;
    bool readBody(qsizetype from, qsizetype to, Reference &ref) const;
    bool readCorner(qsizetype from, qsizetype to, bool anyCase, Corner &corner) const;

    QStringView text;
    qsizetype pos = 0;
    // By position: the closing quote of a name whose opening quote stands just before, or -1.
    // Made the first time a quote is met.
    std::vector<qsizetype> closes;
};
