#include "insertfunction.h"

#include "formula/formula.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

QString InsertFunctionDialog::choose(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Insert Function"));
    dialog.resize(340, 420);
    auto *layout = new QVBoxLayout(&dialog);

    auto *search = new QLineEdit;
    const QList<Formula::Function> &functions = Formula::functions();
    search->setPlaceholderText(QStringLiteral("Search %1 functions").arg(functions.size()));
    layout->addWidget(search, 0);

    auto *list = new QListWidget;
    for (const Formula::Function &function : functions)
        list->addItem(function.name);
    layout->addWidget(list, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons, 0);

    QObject::connect(search, &QLineEdit::textChanged, &dialog, [list](const QString &text) {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem *item = list->item(i);
            item->setHidden(item->text().indexOf(text, 0, Qt::CaseInsensitive) < 0);
        }
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QListWidgetItem *chosen = list->currentItem();
    return chosen ? QLatin1Char('=') + chosen->text() + QStringLiteral("()") : QString();
}
