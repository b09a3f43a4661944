/*
 * Matching and replacing share one reading of the options: replaced asks matches first, then
 * counts and replaces with the same case rule.
 */
#include "search.h"

namespace Search {

namespace {
Qt::CaseSensitivity caseOf(const Options &options)
{
    return options.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
}
} // namespace

bool matches(const QString &text, const QString &needle, const Options &options)
{
    // An empty needle is contained in any text, and the counting loop in replaced, which steps on
    // by the needle's size, would never advance.
    if (needle.isEmpty())
        return false;
    if (options.wholeCell)
        return text.compare(needle, caseOf(options)) == 0;
    return text.contains(needle, caseOf(options));
}

QString replaced(const QString &text, const QString &needle, const QString &replacement, const Options &options,
                 int &count)
{
    count = 0;
    if (!matches(text, needle, options))
        return text;
    // A whole cell that matches is replaced entirely, as one match.
    if (options.wholeCell) {
        count = 1;
        return replacement;
    }
    // Matches that do not overlap, as replace() takes them.
    for (qsizetype at = text.indexOf(needle, 0, caseOf(options)); at >= 0;
         at = text.indexOf(needle, at + needle.size(), caseOf(options)))
        ++count;
    QString result = text;
    return result.replace(needle, replacement, caseOf(options));
}

} // namespace Search
