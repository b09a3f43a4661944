// The insert-function dialog: a searchable list of the functions the sheet offers, with the chosen
// one's arguments and what it does. Filtering only hides and shows names; it works with the
// keyboard alone: type to filter, Up and Down to choose, Enter to insert.
#pragma once

#include <QString>

class QWidget;

class InsertFunctionDialog {
public:
    InsertFunctionDialog() = delete;

    // Runs the dialog modally; returns the call to write into the current cell ("=NAME()"), or
    // an empty text when the user chose nothing.
    static QString choose(QWidget *parent);
};
