// Help while a formula is typed into a line edit (the cell editor, the formula bar). After "=" and
// the start of a name, a list of the functions whose names begin so, each with its arguments and
// what it does: Up and Down choose, Tab or Enter put "NAME(" in place of what was typed, Escape
// closes the list. Inside a call, a tip shows the function's arguments with the one the cursor is
// in marked. Neither takes the focus from the editor.
#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;

class FormulaAssist : public QObject {
    Q_OBJECT

public:
    // Lives as long as the editor, as its child.
    explicit FormulaAssist(QLineEdit *editor);
    ~FormulaAssist() override;

    // The start of a function name at the cursor: where it begins and what is typed so far.
    struct Word {
        int start = 0;
        QString text;
    };
    static std::optional<Word> nameAt(const QString &text, int cursor);
    // The innermost call the cursor is in: its name and which argument (from 0).
    struct Call {
        QString name;
        int argument = 0;
    };
    static std::optional<Call> callAt(const QString &text, int cursor);

    // The open list's names, for what sees it; empty while it is closed.
    QStringList offered() const;
    // The tip's text as shown (rich text), empty while there is none.
    QString tip() const;

    // A key the editor got: true when the list took it (a choice, an insertion, closing).
    bool takeKey(const QKeyEvent &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();
    void accept();
    void close();

    QLineEdit *editor;
    QListWidget *list;
    QLabel *tipLabel;
};
