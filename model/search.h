// Find and replace on one cell's text: what matches (part of the text or the whole of it, with or
// without regard to case) and the text with every match replaced.
#pragma once

#include <QString>

namespace Search {

struct Options {
    bool formulas = false; // look in formulas as written instead of in the values shown
    bool matchCase = false;
    bool wholeCell = false;
};

bool matches(const QString &text, const QString &needle, const Options &options);
// text with every match of needle replaced; count is how many were.
QString replaced(const QString &text, const QString &needle, const QString &replacement, const Options &options,
                 int &count);

} // namespace Search
