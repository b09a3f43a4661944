/*
 * Helps while a formula is typed into a line edit, by listing functions that complete the name
 * before the cursor or by showing the arguments of the call around it. Every edit and cursor move
 * runs update(), which works both out again from the text and cursor position alone. The list
 * takes precedence, and the tip appears when there is nothing to list. An event filter on the
 * editor lets the visible list take its keys first, and closes both popups when the editor loses
 * focus or is hidden. Accepting an entry writes the name and an opening bracket, after which
 * update() can show its tip.
 */
#include "formulaassist.h"

#include "formula/formula.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

namespace {

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// Whether the cursor stands outside a string literal of the formula.
bool outsideStrings(const QString &text, int cursor)
{
    // An even number of quotes before the cursor means each string is closed. A doubled quote
    // inside a string adds two and leaves the parity as it was.
    return text.left(cursor).count(QLatin1Char('"')) % 2 == 0;
}

const Formula::Function *functionNamed(const QString &name)
{
    for (const Formula::Function &function : Formula::functions())
        if (function.name.compare(name, Qt::CaseInsensitive) == 0)
            return &function;
    return nullptr;
}

} // namespace

// The editor is the parent and so owns this object, but the two popups are created without a
// parent and are deleted in the destructor.
FormulaAssist::FormulaAssist(QLineEdit *editor)
    : QObject(editor), editor(editor), list(new QListWidget), tipLabel(new QLabel)
{
    // Windows of their own that never take the focus: the user goes on typing in the editor.
    for (QWidget *popup : std::initializer_list<QWidget *>{list, tipLabel}) {
        popup->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
        popup->setAttribute(Qt::WA_ShowWithoutActivating);
        popup->setFocusPolicy(Qt::NoFocus);
    }
    list->setAccessibleName(QStringLiteral("Functions"));
    tipLabel->setAccessibleName(QStringLiteral("Function arguments"));
    tipLabel->setTextFormat(Qt::RichText);
    tipLabel->setStyleSheet(QStringLiteral("QLabel { background: #ffffe1; border: 1px solid #999; padding: 2px; }"));
    // textEdited reports typing only, not setText; cursor moves are connected too, because they
    // can change the word or call in question.
    connect(editor, &QLineEdit::textEdited, this, &FormulaAssist::update);
    connect(editor, &QLineEdit::cursorPositionChanged, this, &FormulaAssist::update);
    connect(list, &QListWidget::itemClicked, this, &FormulaAssist::accept);
    editor->installEventFilter(this);
}

FormulaAssist::~FormulaAssist()
{
    delete list;
    delete tipLabel;
}

// Scans back from the cursor, never past the equals sign. In "=A1+SU" with the cursor at the end,
// it stops at the plus and gives start 4 and "SU". A word that begins with a digit, such as "2E",
// is refused.
std::optional<FormulaAssist::Word> FormulaAssist::nameAt(const QString &text, int cursor)
{
    if (!text.startsWith(QLatin1Char('=')) || cursor < 2 || cursor > text.size() || !outsideStrings(text, cursor))
        return std::nullopt;
    if (cursor < text.size() && isNameChar(text.at(cursor)))
        return std::nullopt; // in the middle of a word
    int start = cursor;
    while (start > 1 && isNameChar(text.at(start - 1)))
        --start;
    if (start == cursor || !text.at(start).isLetter())
        return std::nullopt;
    return Word{start, text.mid(start, cursor - start)};
}

// Keeps a stack of the brackets still open before the cursor, each with the commas seen at its own
// level. "=SUM(1,IF(A1,2" leaves SUM and IF open, both at argument 1 counted from zero, and the
// inner IF is returned if the library knows it.
std::optional<FormulaAssist::Call> FormulaAssist::callAt(const QString &text, int cursor)
{
    if (!text.startsWith(QLatin1Char('=')))
        return std::nullopt;
    QList<Call> open;
    bool inString = false;
    for (int i = 1; i < cursor && i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            inString = !inString;
        } else if (inString) {
            continue;
        } else if (c == QLatin1Char('(')) {
            // The name is whatever directly precedes the bracket; it is empty for a bracket that
            // only groups.
            int start = i;
            while (start > 1 && isNameChar(text.at(start - 1)))
                --start;
            open.append({text.mid(start, i - start).toUpper(), 0});
        } else if (c == QLatin1Char(',') && !open.isEmpty()) {
            ++open.last().argument;
        } else if (c == QLatin1Char(')') && !open.isEmpty()) {
            open.removeLast();
        }
    }
    // Dropped after the scan, not during it, so that commas inside such a bracket are not counted
    // for the function around it.
    while (!open.isEmpty() && !functionNamed(open.last().name))
        open.removeLast(); // a bracket of its own, or a name the library lacks
    if (inString || open.isEmpty())
        return std::nullopt;
    return open.last();
}

QStringList FormulaAssist::offered() const
{
    QStringList names;
    if (list->isVisible())
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->data(Qt::UserRole).toString();
    return names;
}

QString FormulaAssist::tip() const
{
    return tipLabel->isVisible() ? tipLabel->text() : QString();
}

void FormulaAssist::update()
{
    const QString text = editor->text();
    const int cursor = editor->cursorPosition();
    const QPoint below = editor->mapToGlobal(QPoint(0, editor->height()));

    // Emptied first, so that a count of zero below also covers the case of no name at the cursor.
    list->clear();
    if (const std::optional<Word> word = nameAt(text, cursor)) {
        for (const Formula::Function &function : Formula::functions()) {
            if (!function.name.startsWith(word->text, Qt::CaseInsensitive))
                continue;
            auto *item = new QListWidgetItem(
                QStringLiteral("%1(%2)  \u2014  %3").arg(function.name, function.arguments, function.summary), list);
            // The bare name is stored beside the display text, for accept() to insert and
            // offered() to report.
            item->setData(Qt::UserRole, function.name);
        }
    }
    if (list->count() > 0) {
        list->setCurrentRow(0);
        // At most eight rows high; further entries are reached by scrolling.
        list->setFixedSize(list->sizeHintForColumn(0) + 24, std::min(list->count(), 8) * list->sizeHintForRow(0) + 4);
        list->move(below);
        list->show();
    } else {
        list->hide();
    }

    const std::optional<Call> call = list->isVisible() ? std::nullopt : callAt(text, cursor);
    const Formula::Function *function = call ? functionNamed(call->name) : nullptr;
    if (!function) {
        tipLabel->hide();
        return;
    }
    // The arguments with the one the cursor is in marked; past the last, the repeating one.
    QStringList arguments = function->arguments.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    if (!arguments.isEmpty()) {
        const int marked = std::min(call->argument, int(arguments.size()) - 1);
        // A trailing "..." stands for more of the argument before it. For "a, b, ..." and the
        // fifth argument (index 4), 3 - 2 = 1 marks b. If "..." were the sole entry this would
        // give -1, hence the check below.
        const int at = arguments.last() == QLatin1String("...") && call->argument >= arguments.size() - 1
            ? int(arguments.size()) - 2
            : marked;
        if (at >= 0)
            arguments[at] = QStringLiteral("<b>%1</b>").arg(arguments[at].toHtmlEscaped());
    }
    tipLabel->setText(QStringLiteral("%1(%2)").arg(function->name, arguments.join(QStringLiteral(", "))));
    tipLabel->adjustSize();
    tipLabel->move(below);
    tipLabel->show();
}

void FormulaAssist::accept()
{
    const QListWidgetItem *chosen = list->currentItem();
    const std::optional<Word> word = nameAt(editor->text(), editor->cursorPosition());
    if (!chosen || !word) {
        close();
        return;
    }
    // Copied out before the text is set, since the cursor move can run update(), which clears the
    // list and deletes the chosen item.
    const QString inserted = chosen->data(Qt::UserRole).toString() + QLatin1Char('(');
    QString text = editor->text();
    text.replace(word->start, word->text.size(), inserted);
    editor->setText(text);
    editor->setCursorPosition(word->start + int(inserted.size()));
    list->hide();
    update();
}

void FormulaAssist::close()
{
    list->hide();
    tipLabel->hide();
}

// Returns true for keys the list has used, which then never reach the editor; Enter therefore
// accepts the entry instead of finishing the edit. With the list hidden, every key passes through,
// even while the tip is showing.
bool FormulaAssist::takeKey(const QKeyEvent &key)
{
    if (!list->isVisible())
        return false;
    switch (key.key()) {
    case Qt::Key_Up:
        list->setCurrentRow(std::max(0, list->currentRow() - 1));
        return true;
    case Qt::Key_Down:
        list->setCurrentRow(std::min(list->count() - 1, list->currentRow() + 1));
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}

bool FormulaAssist::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor) {
        if (event->type() == QEvent::KeyPress && takeKey(*static_cast<QKeyEvent *>(event)))
            return true;
        // The popups are separate windows and would otherwise stay on screen. The event itself
        // still goes on to the editor.
        if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide)
            close();
    }
    return QObject::eventFilter(watched, event);
}
