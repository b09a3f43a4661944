// Why a request to the service did not succeed, told apart by what the user can do about it, and
// the one place that says it in words.
#pragma once

#include <QString>

struct Failure {
    enum class Reason {
        Unreachable, // no answer: no connection, refused, or silent for the time-out
        TooLarge, // the body is more than the service takes
        SignedOut, // the token is no longer valid
        Gone, // the document is no longer on the service
        ServiceFault, // the service has a problem of its own
        Refused, // any other refusal
        Conflict, // another device saved in between, and the user kept their version back
    };

    Reason reason = Reason::Unreachable;
    int status = 0; // the HTTP status, for the message; 0 when no answer came

    // From a reply's HTTP status (0 when none came).
    static Failure fromStatus(int status);
    // What the status label says when verb ("open", "save") failed.
    QString text(const QString &verb) const;
};
