// The formula engine: values, tokens, syntax trees, evaluation and the function library.
// Needs Qt Core only. Failures of a formula are values of kind Err.
//
// Work that reaches one of the bounds in formula_p.h is cut short the same way while parsing and
// while evaluating: the stage sets a cut flag (PS::cut, Evaluation::cut), every stage that sees it
// returns at once, the parser's tree is dropped, and eval() shows the formula as "#ERR". Nothing
// throws for a cut: unwinding an exception through thousands of evaluator frames once made a
// single sheet take over ten seconds.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QDate;
class QRegularExpression;
struct FunctionEntry;

class Formula {
public:
    // The error codes, as a cell shows them, each written once. Every one is a literal: naming
    // an error builds no string.
    struct Error {
        static QString divZero() { return QStringLiteral("#DIV/0!"); }
        static QString na() { return QStringLiteral("#N/A"); }
        static QString ref() { return QStringLiteral("#REF!"); }
        static QString value() { return QStringLiteral("#VALUE!"); }
        static QString name() { return QStringLiteral("#NAME?"); }
        static QString num() { return QStringLiteral("#NUM!"); }
        // The engine's own failure: an evaluation cut short, a node it cannot read, a failing cell source.
        static QString err() { return QStringLiteral("#ERR"); }
    };

    struct Value {
        // The numbering is fixed: callers group Bool..Range (2 to 5) together.
        enum Kind : int { Num = 0, Str = 1, Bool = 2, Empty = 3, Err = 4, Range = 5 };

        int kind = Num;
        double num = 0;
        QString text;
        bool boolean = false;
        std::shared_ptr<QList<QList<Value>>> range;

        static Value makeNum(double n);
        static Value makeStr(const QString &s);
        static Value makeBool(bool b);
        static Value makeEmpty();
        static Value makeErr(const QString &code);
        static Value makeRange(std::shared_ptr<QList<QList<Value>>> rows);

        bool isErr() const { return kind == Err; }
    };

    struct Tok {
        // Err is the literal #REF!, its text the error's code.
        enum Kind { Num, Str, Bool, Ref, Range, Name, Func, Op, Err, Eof };
        Kind kind = Eof;
        double num = 0;
        QString text;
        bool boolean = false;
        QStringList parts;
        // On a reference or range written with a sheet before "!": that sheet's name, without the
        // quotes around it and with a doubled quote made one.
        QString sheet;
        bool qualified = false;
    };

    struct RefPos {
        int col = 0;
        int row = 0;
        bool ok = false;
    };

    // What a formula reads, in the order its evaluation reads it (formula_p.h).
    struct Reads;

    struct Node {
        // Err is an error literal, its text the error's code. Other stands for a kind no parser
        // makes, which evaluates to "#ERR".
        enum Kind { Num, Str, Bool, Ref, Range, Unary, Bin, Call, Err, Other };
        Kind kind = Other;
        double num = 0;
        QString text;
        bool boolean = false;
        QString op;
        QString from;
        QString to;
        std::shared_ptr<Node> lhs;
        std::shared_ptr<Node> rhs;
        std::shared_ptr<Node> operand;
        QList<std::shared_ptr<Node>> args;
        QString fnName;
        // Kind and operator as one small number (NodeCode), set by the parser so that evaluation
        // need not compare operator texts; 0 on a node built by hand, which is then read from its
        // kind and operator.
        int code = 0;
        // On a range the parser made: its top, bottom, left and right, read once from its corners
        // instead of on every evaluation.
        std::array<qint64, 4> bounds{};
        bool boundsRead = false;
        // On a range: the sheet it lies on, as the workbook orders its sheets (sheetKey).
        int sheet = 0;
        // On the root of a tree the engine has evaluated: its references and ranges, in order.
        std::shared_ptr<const Reads> reads;
        // On a call the engine has evaluated: its row of the function table (null for an unknown
        // name) and whether the function sees error arguments, looked up by name once.
        const FunctionEntry *function = nullptr;
        bool guardedCall = false;
        bool functionFound = false;
    };

    struct PS {
        const QList<Tok> &toks;
        int pos = 0;
        int depth = 0; // nesting guard, see the parser
        // Once set, no operator is seen any more, so every level returns with what it has.
        bool cut = false;
        // The sheet the formula lives on, which a reference without a sheet reads, and the sheets
        // a qualified one may name (by case-folded name); none outside a workbook.
        int sheet = 0;
        const QHash<QString, int> *sheets = nullptr;
        const Tok &cur() const { return toks.at(pos); }
        void next()
        {
            if (pos < toks.size() - 1)
                ++pos;
        }
        bool opIs(std::initializer_list<const char *> ops) const;
    };

    // Reuses, for the rest of one pass, the value of every cell whose evaluation met no
    // cycle cut beneath it. Construct one around a batch of eval() calls that see one
    // unchanged cell map (a display recompute, a colour scale, a chart).
    class Pass {
    public:
        explicit Pass(Formula &engine);
        ~Pass();
        Pass(const Pass &) = delete;
        Pass &operator=(const Pass &) = delete;

    private:
        Formula &engine;
        bool owner = false; // an inner Pass leaves the outer one's cache in place
    };

    Formula();
    ~Formula();

    std::function<QString(const QString &key)> cellSource;

    // The workbook's sheets, in order. A cell of the first is keyed as a reference writes it
    // ("B2"); a cell of sheet n > 0 gets the sheet's number in front ("2!B2"), so a key names one
    // cell whatever sheet the formula reading it lives on, and no sheet name, which a rename
    // changes, is ever part of one. A formula is read on the sheet of the cell that holds it;
    // a reference that names a sheet not in the list reads "#REF!". Without a list (a formula
    // outside a workbook) every reference that names a sheet reads "#REF!".
    void setSheets(const QStringList &names);
    int sheetCount() const { return int(sheetNames.size()); }
    static QString sheetKey(int sheet, const QString &cell);
    // The sheet of a key and, through cell, the key of its cell on that sheet.
    static int sheetOfKey(QStringView key, QStringView *cell = nullptr);

    // When false, every reference is resolved afresh even inside a Pass (the reference
    // behaviour, kept for tests that compare both modes).
    void setCaching(bool on) { caching = on; }
    bool isCaching() const { return caching; }

    // What a cell shows: the text, the kind of the value behind it (Value::Num, Str, Bool, Empty or
    // Err; never Range, which shows its top-left cell) and whether a bound cut its evaluation
    // short, so that nobody reads the text again to learn what the engine knew.
    struct Shown {
        QString text;
        int kind = Value::Empty;
        bool cut = false;
    };

    QString eval(const QString &src);
    // eval() of the raw text of the cell `key`, with its kind. Inside a Pass, a value that met no
    // cycle cut is then remembered under the key, as if another formula had read the cell.
    Shown evalCell(const QString &key, const QString &src);
    // Inside a Pass: the value remembered for a cell, or null. Row and column, when given, are
    // those of the key's cell when it is one letter and a row number, as for knownSource.
    const Value *remembered(const QString &key, int row = -1, int col = -1) const;
    // Inside a pass, asked for a cell the pass has not met yet: a value to remember, which the
    // source vouches for (the cell's value as the pass would compute it, met no cycle cut), or
    // null. Offers many values without copying those no formula reads.
    // Sheet, row and column (from 0) come with a key whose cell is one letter and a row number,
    // which most keys are, so the source need not read them from the key, which may then be
    // empty; otherwise all three are -1 and the key is given.
    std::function<const Value *(const QString &key, int sheet, int row, int col)> knownSource;
    // How much of the pass's work allowance is spent, from 0 to 1 and beyond; 0 outside a pass.
    double passWorkShare() const;

    // A rectangle of cells of one sheet, rows and columns counted from 0.
    struct Area {
        qint64 top = 0;
        qint64 bottom = 0;
        qint64 left = 0;
        qint64 right = 0;
        int sheet = 0;
    };
    // The cells a formula (its text with or without the "=") on the given sheet reads through
    // references and ranges; none for a text cut while parsing, nor for a reference to a sheet
    // that does not exist. Every reference is evaluated, so this is what its value depends on.
    QList<Area> cellsRead(const QString &src, int sheet = 0);
    Value evalAst(const std::shared_ptr<Node> &n, QSet<QString> &visiting);
    Value evalBin(const std::shared_ptr<Node> &n, QSet<QString> &visiting);
    Value evalCall(const std::shared_ptr<Node> &n, QSet<QString> &visiting);
    Value resolveCell(const QString &ref, QSet<QString> &visiting);

    // Conversions.
    static double toNum(const Value &v);
    static QString toStr(const Value &v);
    static bool toBool(const Value &v);
    static bool isNumV(const Value &v);
    static Value scalar(const Value &v);
    static double toSerial(const QDate &d);
    static QDate fromSerial(double x);
    static QString numberText(double x);
    // What a value shows in a cell, with its kind.
    static Shown shownOf(const Value &value);

    // Tokenizer and reference syntax.
    static QList<Tok> tokenize(const QString &src);
    static const QRegularExpression &refRe();
    // Whether refRe() matches s, answered without running it.
    static bool isRef(const QString &s);
    static RefPos parseRef(const QString &s);
    static QString normRef(const QString &s);

    // Parser: one function per precedence level, loosest first.
    static std::shared_ptr<Node> compare(PS &ps);
    static std::shared_ptr<Node> concat(PS &ps);
    static std::shared_ptr<Node> add(PS &ps);
    static std::shared_ptr<Node> mul(PS &ps);
    static std::shared_ptr<Node> pw(PS &ps);
    static std::shared_ptr<Node> un(PS &ps);
    static std::shared_ptr<Node> prim(PS &ps);
    static std::shared_ptr<Node> mk(Node::Kind kind);

    static QList<Value> flatRange(const Value &v);

    // Function library.
    static Value callFn(const QString &name, QList<Value> &args);
    static QList<double> flatNums(const QList<Value> &args);
    static QList<Value> flatAll(const QList<Value> &args);
    static bool matchCrit(const Value &value, const Value &criterion);
    static QString textFn(const Value &value, const QString &format);
    // A function of the library as the sheet offers it to a user: its name, its arguments as a
    // call writes them ("number1, [number2], ...") and one line on what it does.
    struct Function {
        QString name;
        QString arguments;
        QString summary;
        bool offered = true;
    };
    // The functions a user is offered, by name; the library accepts a few more (N).
    static const QList<Function> &functions();
    // Whether the library has a function of this name (upper case), offered or not.
    static bool isFunction(const QString &name);

private:
    struct PassCache;
    struct Step;
    // What one top-level evaluation has spent and met. eval() builds one for each formula, so
    // nothing of an earlier evaluation can reach the next.
    struct Evaluation {
        explicit Evaluation(qint64 workLimit) : workLimit(workLimit) {}
        qint64 workUsed = 0;
        qint64 workLimit;
        int depth = 0; // evaluation frames on the stack
        quintptr stackBase = 0; // where the outermost frame lies
        quint64 cuts = 0; // cycle cuts: a value is cached only if none happened beneath it
        bool cut = false; // a bound was reached
        QSet<QString> path; // formula cells being evaluated, to cut cycles
        Step *step = nullptr; // the formula whose tree is being evaluated in dependency order
    };
    class Running;
    Value evalRange(const std::shared_ptr<Node> &n, QSet<QString> &visiting);
    // The pass's value of a cell, or the one knownSource offers (then kept in the pass); null if neither.
    const Value *knownInPass(const QString &key, int slot);
    // knownInPass() for a place in the pass's table that holds nothing yet: what knownSource offers.
    const Value *offeredAt(int slot);
    Value resolveKey(const QString &key, QSet<QString> &visiting);
    Value evalFormula(const std::shared_ptr<Node> &tree, QSet<QString> &visiting);
    Value evalInOrder(const std::shared_ptr<Node> &tree, QSet<QString> &visiting);
    bool plainArithmetic(const Node &root, double &result);
    bool arithmeticOf(const Node &n, int depth, qint64 &nodes, double &result);
    static std::shared_ptr<const Reads> readsOf(const std::shared_ptr<Node> &tree);
    Shown evalShown(const QString &src, const QString *key);
    // The tree of a formula's text (without its "=") as read on the given sheet.
    std::shared_ptr<Node> parsed(const QString &body, int sheet = 0);
    bool charge(qint64 steps = 1);
    Value cutShort();

    bool caching = true;
    std::unique_ptr<PassCache> pass; // lives for one pass
    std::unique_ptr<PassCache> sparePass; // the last pass's, emptied, for the next
    // Trees by formula text, kept across passes within the bounds of formula_p.h; the texts in
    // the order they were parsed, oldest first, to evict by age.
    struct Parsed {
        std::shared_ptr<Node> tree;
        qint64 cost = 0;
    };
    // By sheet and text: a reference without a sheet reads the formula's own, so one text makes a
    // tree of its own on each sheet.
    struct ParseKey {
        int sheet = 0;
        QString text;
        friend bool operator==(const ParseKey &a, const ParseKey &b) { return a.sheet == b.sheet && a.text == b.text; }
        // The seed goes to the text's hash: a pair would hash its members unseeded, which takes
        // Qt's slowest string hash on every lookup.
        friend size_t qHash(const ParseKey &key, size_t seed) { return qHash(key.text, seed ^ size_t(key.sheet)); }
    };
    QHash<ParseKey, Parsed> parseCache;
    std::deque<ParseKey> parseOrder;
    QStringList sheetNames;
    QHash<QString, int> sheetIndex; // case-folded name -> place in sheetNames
    qint64 parseCacheCost = 0;
    // Direct calls of evalAst or resolveCell outside eval() share this allowance until the next
    // eval() ends.
    Evaluation loose;
    Evaluation *run = &loose; // the evaluation under way
    // The table of the last evaluation's path, empty again and lent to the next: building one
    // for each formula costs a dense sheet's pass a tenth more work.
    QSet<QString> spareTable;
    // The last work list, emptied, lent to the next evaluation in dependency order in the same way.
    std::vector<Step> spareSteps;
    // Argument lists of finished calls, emptied with their memory kept, for the calls to come.
    std::vector<QList<Value>> spareArgs;
    friend class Pass;
};

// Neither holds a pointer into itself, so lists of them move by copying bytes.
Q_DECLARE_TYPEINFO(Formula::Value, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(Formula::Tok, Q_RELOCATABLE_TYPE);
