/*
 * Sorts an HTTP status into a reason, then words that reason for the user, keeping the number so
 * that the service-fault and refusal messages can quote it.
 */
#include "failure.h"

Failure Failure::fromStatus(int status)
{
    if (status == 0)
        return {Reason::Unreachable, 0};
    if (status == 413)
        return {Reason::TooLarge, status};
    if (status == 401)
        return {Reason::SignedOut, status};
    if (status == 404)
        return {Reason::Gone, status};
    if (status == 412)
        return {Reason::Conflict, status};
    // Takes 500 and above, so 503 becomes ServiceFault; a status that matches no test, such as
    // 403, ends as Refused.
    if (status >= 500)
        return {Reason::ServiceFault, status};
    return {Reason::Refused, status};
}

QString Failure::text(const QString &verb) const
{
    switch (reason) {
    case Reason::Unreachable:
        return QStringLiteral("  Couldn't %1 the workbook. Check your connection.").arg(verb);
    // The verb is not used here or for Conflict: both texts speak of saving, whatever was asked.
    case Reason::TooLarge:
        return QStringLiteral("  This workbook is too large to save.");
    case Reason::SignedOut:
        return QStringLiteral("  Couldn't %1 the workbook: your session has ended. Sign in again.").arg(verb);
    case Reason::Gone:
        return QStringLiteral("  Couldn't %1 the workbook: it is no longer on the service.").arg(verb);
    case Reason::ServiceFault:
        return QStringLiteral("  Couldn't %1 the workbook: the service has a problem (HTTP %2). Try again later.")
            .arg(verb)
            .arg(status);
    case Reason::Conflict:
        return QStringLiteral("  Not saved: the workbook was changed on another device.");
    // Leaves the switch for the return below it, so every path yields a text.
    case Reason::Refused:
        break;
    }
    return QStringLiteral("  Couldn't %1 the workbook: the service refused it (HTTP %2).").arg(verb).arg(status);
}
