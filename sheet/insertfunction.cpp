/*
 * Runs a modal dialog in which a search field filters a list of function names and a label
 * describes the current one. A change of the search text hides the names that don't match and
 * moves the current row, and the row change in turn updates the description. Names are hidden and
 * not removed, so a list row stays equal to the index in Formula::functions(), on which the
 * description relies. The current row can itself be hidden when nothing matches, so accepting by
 * Enter and building the result both test for that.
 */
#include "insertfunction.h"

#include "formula/formula.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
// Keys typed into the search field that belong to the list: moving through it and choosing.
class ListKeys : public QObject {
public:
    // The dialog is the parent and frees this filter.
    ListKeys(QListWidget *list, QDialog *dialog) : QObject(dialog), list(list), dialog(dialog) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            step(key == Qt::Key_Down ? 1 : -1);
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // When no name matches, the current row stays where it was, though hidden; Enter must
            // not choose a name the user can't see.
            if (list->currentItem() && !list->currentItem()->isHidden())
                dialog->accept();
            // Swallowed even when nothing was chosen, or the key would go on to the dialog and
            // press its default button.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // To the next shown name, up or down.
    void step(int by)
    {
        // Skips hidden rows: with only rows 3 and 7 shown, Down on 3 lands on 7. Past the last
        // shown name the current row stays.
        for (int row = list->currentRow() + by; row >= 0 && row < list->count(); row += by)
            if (!list->item(row)->isHidden()) {
                list->setCurrentRow(row);
                return;
            }
    }

    QListWidget *list;
    QDialog *dialog;
};
} // namespace

QString InsertFunctionDialog::choose(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Insert Function"));
    dialog.resize(420, 460);
    auto *layout = new QVBoxLayout(&dialog);

    // Made without a parent; adding a widget to the layout gives it to the dialog, which lives on
    // the stack and deletes it.
    auto *search = new QLineEdit;
    const QList<Formula::Function> &functions = Formula::functions();
    search->setPlaceholderText(QStringLiteral("Search %1 functions").arg(functions.size()));
    search->setAccessibleName(QStringLiteral("Search functions"));
    layout->addWidget(search, 0);

    auto *list = new QListWidget;
    for (const Formula::Function &function : functions)
        list->addItem(function.name);
    list->setCurrentRow(0);
    layout->addWidget(list, 1);

    auto *about = new QLabel;
    about->setAccessibleName(QStringLiteral("About the function"));
    about->setWordWrap(true);
    about->setTextFormat(Qt::RichText);
    about->setMinimumHeight(about->fontMetrics().height() * 3);
    layout->addWidget(about, 0);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons, 0);

    const auto describe = [about, &functions](int row) {
        if (row < 0 || row >= functions.size()) {
            about->clear();
            return;
        }
        const Formula::Function &function = functions[row];
        // The label reads rich text, so a "<" in the arguments or the summary would be taken as a
        // tag if it were not escaped.
        about->setText(QStringLiteral("<b>%1(%2)</b><br>%3")
                           .arg(function.name, function.arguments.toHtmlEscaped(), function.summary.toHtmlEscaped()));
    };
    // Row 0 was made current before the signal is connected, so the first description is set by
    // hand.
    describe(0);
    QObject::connect(list, &QListWidget::currentRowChanged, &dialog, describe);
    QObject::connect(search, &QLineEdit::textChanged, &dialog, [list](const QString &text) {
        int first = -1;
        int beginning = -1;
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            // An empty search text is found at position 0 in each name, so clearing the field
            // shows the whole list again.
            item->setHidden(item->text().indexOf(text, 0, Qt::CaseInsensitive) < 0);
            if (item->isHidden())
                continue;
            if (first < 0)
                first = i;
            // With ACOS listed before COS, typing "cos" makes ACOS the first shown but COS the
            // first that begins so, and COS becomes current.
            if (beginning < 0 && item->text().startsWith(text, Qt::CaseInsensitive))
                beginning = i;
        }
        // Enter takes the first name that begins as typed, or else the first shown.
        if (first >= 0)
            list->setCurrentRow(beginning >= 0 ? beginning : first);
    });
    search->installEventFilter(new ListKeys(list, &dialog));
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QListWidgetItem *chosen = list->currentItem();
    // The OK button accepts without looking at the current row, so a hidden one is turned into an
    // empty result here.
    return chosen && !chosen->isHidden() ? QLatin1Char('=') + chosen->text() + QStringLiteral("()") : QString();
}
