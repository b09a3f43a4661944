#include "insertfunction.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// Every name the function library knows, in alphabetical order, except N: the library accepts it
// but the dialog does not offer it.
const char kFunctionNames[] =
    "ABS,AND,AVERAGE,AVERAGEIF,CEILING,CHAR,CHOOSE,CODE,COLUMNS,CONCAT,CONCATENATE,COUNT,COUNTA,"
    "COUNTBLANK,COUNTIF,COUNTIFS,DATE,DATEDIF,DAY,DAYS,EDATE,EXACT,EXP,FALSE,FIND,FLOOR,HLOOKUP,IF,"
    "IFERROR,IFNA,IFS,INDEX,INT,ISBLANK,ISERR,ISERROR,ISLOGICAL,ISNA,ISNUMBER,ISTEXT,LEFT,LEN,LN,LOG,"
    "LOG10,LOWER,MATCH,MAX,MEDIAN,MID,MIN,MOD,MONTH,NA,NOT,NOW,NUMBERVALUE,OR,PI,POWER,PRODUCT,PROPER,"
    "REPLACE,REPT,RIGHT,ROUND,ROUNDDOWN,ROUNDUP,ROWS,SEARCH,SIGN,SQRT,STDEV,SUBSTITUTE,SUM,SUMIF,SUMIFS,"
    "SUMPRODUCT,SWITCH,TEXT,TEXTJOIN,TODAY,TRIM,TRUE,TRUNC,UPPER,VALUE,VAR,VLOOKUP,WEEKDAY,XOR,YEAR";

} // namespace

QString InsertFunctionDialog::choose(QWidget *parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Insert Function"));
    dialog.resize(340, 420);
    auto *layout = new QVBoxLayout(&dialog);

    auto *search = new QLineEdit;
    search->setPlaceholderText(QStringLiteral("Search 92 functions"));
    layout->addWidget(search, 0);

    auto *list = new QListWidget;
    list->addItems(QString::fromLatin1(kFunctionNames).split(QLatin1Char(',')));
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
