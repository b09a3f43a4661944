// The parser: recursive descent over the token list, one function per precedence level, loosest
// first. It never reports an error: a missing operand is the number 0, an unclosed parenthesis or
// argument list is closed by the end of the text, and tokens after the expression are ignored.
//
//   compare := concat (("=" | "<>" | "<" | ">" | "<=" | ">=") concat)*
//   concat  := add ("&" add)*
//   add     := mul (("+" | "-") mul)*
//   mul     := pw (("*" | "/") pw)*
//   pw      := un ("^" un)*                 left-grouping: 2^3^2 is (2^3)^2
//   un      := ("+" | "-") un | prim "%"*   a sign binds tighter than "^": -2^2 is 4
//   prim    := num | str | bool | error | ref | range | name | func args | "(" compare ")"?
//
// Two bounds keep hostile text from exhausting the stack: nesting (parentheses, signs, calls)
// deeper than kMaxNesting, and formulas longer than kMaxTokens (whose left-grouped chains would
// build trees too tall to walk). Either cuts the parse as formula.h describes, and parsed() hands
// the evaluator no tree.
#include "formula/formula.h"
#include "formula/formula_p.h"

namespace {
// Runs one nested parse with the nesting counter raised, and lowers it however the parse ends.
// One level too deep cuts the parse; the caller then returns without descending.
class Nested {
public:
    explicit Nested(Formula::PS &ps) : ps(ps)
    {
        if (++ps.depth > Bounds::kMaxNesting)
            ps.cut = true;
    }
    ~Nested() { --ps.depth; }
    Nested(const Nested &) = delete;
    Nested &operator=(const Nested &) = delete;

private:
    Formula::PS &ps;
};

using Level = std::shared_ptr<Formula::Node> (*)(Formula::PS &);

// The sheet a reference or range token reads: the formula's own, or the one it names; -1 for a
// name that is no sheet of the workbook.
int sheetOf(const Formula::PS &ps, const Formula::Tok &t)
{
    if (!t.qualified)
        return ps.sheet;
    return ps.sheets ? ps.sheets->value(t.sheet.toCaseFolded(), -1) : -1;
}

// One left-grouping binary level: operands from the tighter level, joined by the given operators.
std::shared_ptr<Formula::Node> binaryLevel(Formula::PS &ps, Level tighter, std::initializer_list<const char *> ops)
{
    std::shared_ptr<Formula::Node> tree = tighter(ps);
    while (ps.opIs(ops)) {
        auto node = Formula::mk(Formula::Node::Bin);
        node->op = ps.cur().text;
        node->code = NodeCode::binary(node->op);
        ps.next();
        node->lhs = tree;
        node->rhs = tighter(ps);
        tree = node;
    }
    return tree;
}
} // namespace

bool Formula::PS::opIs(std::initializer_list<const char *> ops) const
{
    const Tok &t = cur();
    if (cut || t.kind != Tok::Op)
        return false;
    // Every operator is one or two characters, compared in place: this runs at each level of the
    // parser for each operand, and a call per comparison was a tenth of parsing.
    const qsizetype n = t.text.size();
    for (const char *op : ops) {
        if (n > 0 && t.text[0] == QLatin1Char(op[0])
            && (n == 1 ? op[1] == '\0' : n == 2 && op[1] != '\0' && t.text[1] == QLatin1Char(op[1]) && op[2] == '\0'))
            return true;
    }
    return false;
}

std::shared_ptr<Formula::Node> Formula::mk(Node::Kind kind)
{
    auto n = std::make_shared<Node>();
    n->kind = kind;
    return n;
}

std::shared_ptr<Formula::Node> Formula::compare(PS &ps)
{
    if (ps.toks.size() > Bounds::kMaxTokens) {
        ps.cut = true;
        return nullptr;
    }
    return binaryLevel(ps, &Formula::concat, {"=", "<>", "<", ">", "<=", ">="});
}

std::shared_ptr<Formula::Node> Formula::concat(PS &ps)
{
    return binaryLevel(ps, &Formula::add, {"&"});
}

std::shared_ptr<Formula::Node> Formula::add(PS &ps)
{
    return binaryLevel(ps, &Formula::mul, {"+", "-"});
}

std::shared_ptr<Formula::Node> Formula::mul(PS &ps)
{
    return binaryLevel(ps, &Formula::pw, {"*", "/"});
}

std::shared_ptr<Formula::Node> Formula::pw(PS &ps)
{
    return binaryLevel(ps, &Formula::un, {"^"});
}

std::shared_ptr<Formula::Node> Formula::un(PS &ps)
{
    if (ps.opIs({"+", "-"})) {
        auto node = mk(Node::Unary);
        node->op = ps.cur().text;
        node->code = NodeCode::of(*node);
        ps.next();
        Nested nested(ps);
        if (ps.cut)
            return nullptr;
        node->operand = un(ps);
        return node;
    }
    std::shared_ptr<Node> tree = prim(ps);
    while (ps.opIs({"%"})) {
        ps.next();
        auto node = mk(Node::Unary);
        node->op = QStringLiteral("%");
        node->code = NodeCode::Percent;
        node->operand = tree;
        tree = node;
    }
    return tree;
}

std::shared_ptr<Formula::Node> Formula::prim(PS &ps)
{
    const Tok &t = ps.cur();
    const Tok::Kind kind = t.kind;
    if (kind == Tok::Eof) {
        auto zero = mk(Node::Num);
        zero->code = NodeCode::Num;
        return zero;
    }
    if (kind == Tok::Op && t.text == QLatin1String("(")) {
        ps.next();
        Nested nested(ps);
        if (ps.cut)
            return nullptr;
        std::shared_ptr<Node> inner = compare(ps);
        if (ps.opIs({")"}))
            ps.next();
        return inner;
    }
    if (kind == Tok::Func) {
        auto node = mk(Node::Call);
        node->code = NodeCode::Call;
        node->fnName = t.text;
        ps.next(); // the name
        ps.next(); // the "(" that always follows it
        Nested nested(ps);
        if (ps.cut)
            return nullptr;
        if (!ps.opIs({")"})) {
            node->args.append(compare(ps));
            while (ps.opIs({","})) {
                ps.next();
                node->args.append(compare(ps));
            }
        }
        if (ps.opIs({")"}))
            ps.next();
        return node;
    }

    std::shared_ptr<Node> node;
    if (kind == Tok::Num) {
        node = mk(Node::Num);
        node->num = t.num;
    } else if (kind == Tok::Str) {
        node = mk(Node::Str);
        node->text = t.text;
    } else if (kind == Tok::Bool) {
        node = mk(Node::Bool);
        node->boolean = t.boolean;
    } else if (kind == Tok::Err) {
        node = mk(Node::Err);
        node->text = t.text;
    } else if ((kind == Tok::Ref || kind == Tok::Range) && sheetOf(ps, t) < 0) {
        node = mk(Node::Err);
        node->text = Error::ref();
    } else if (kind == Tok::Ref) {
        node = mk(Node::Ref);
        // The tokenizer normalises references, so evaluation can use the text as the key.
        node->text = sheetKey(sheetOf(ps, t), t.text);
        node->code = NodeCode::RefKey;
    } else if (kind == Tok::Range) {
        node = mk(Node::Range);
        node->from = t.parts.value(0);
        node->to = t.parts.value(1);
        node->bounds = Cells::bounds(*node);
        node->boundsRead = true;
        node->sheet = sheetOf(ps, t);
    } else {
        // A bare name, or an operator where an operand belongs, stands for 0.
        node = mk(Node::Num);
    }
    if (!node->code)
        node->code = NodeCode::of(*node);
    ps.next();
    return node;
}

std::shared_ptr<Formula::Node> Formula::parsed(const QString &body, int sheet)
{
    // Tokens and trees depend only on the text and its sheet, so one tree serves every later
    // evaluation of it. A text cut by a bound is remembered as a null tree, which the caller shows
    // as a cut.
    const auto hit = parseCache.constFind(ParseKey{sheet, body});
    if (hit != parseCache.cend())
        return hit->tree;
    // Callers pass a view into their own text; what the cache and the tree keep must own its characters.
    const QString text(body.constData(), body.size());
    const QList<Tok> toks = tokenize(text);
    const qint64 cost = body.size() + toks.size() * Bounds::kParseCostPerToken;
    PS ps{toks};
    ps.sheet = sheet;
    ps.sheets = &sheetIndex;
    std::shared_ptr<Node> tree = compare(ps);
    if (ps.cut)
        tree = nullptr;
    if (cost > Bounds::kMaxParseCacheCost)
        return tree;
    // The oldest trees make room, so a sheet larger than the cache still finds most of its
    // formulas parsed on the next pass instead of all of them gone at once.
    while (!parseOrder.empty()
           && (parseCache.size() >= Bounds::kMaxParseCache || parseCacheCost + cost > Bounds::kMaxParseCacheCost)) {
        parseCacheCost -= parseCache.take(parseOrder.front()).cost;
        parseOrder.pop_front();
    }
    parseCache.insert(ParseKey{sheet, text}, {tree, cost});
    parseOrder.push_back(ParseKey{sheet, text});
    parseCacheCost += cost;
    return tree;
}
