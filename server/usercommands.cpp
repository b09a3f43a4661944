// Accounts are made on the command line only: the service has no sign-up. Passwords arrive on
// standard input, never as arguments, so they stay out of shell history and process listings.
#include "usercommands.h"

#include "credentials.h"
#include "options.h"
#include "storage.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// One line of standard input without its line ending; on a terminal the typing is not echoed.
bool readSecretLine(const char *prompt, QByteArray &line)
{
    // Piped input gets no prompt and no terminal calls, which would have no terminal to act on.
    const bool terminal = isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        // Silence first, prompt after: what is typed once the prompt shows is neither echoed
        // nor flushed away.
        tcgetattr(STDIN_FILENO, &saved);
        // Only the echo bit is cleared in the copy. Line editing stays on, and saved keeps the
        // settings to put back.
        termios silent = saved;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        // Prompts go to stderr, so redirected stdout holds only the command's result.
        std::fputs(prompt, stderr);
        std::fflush(stderr);
    }
    std::string text;
    const bool read = bool(std::getline(std::cin, text));
    // Echo is restored before the outcome of the read matters, so end of input does not leave the
    // terminal silent. The newline stands in for the Enter that was not echoed.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    // getline drops only the line feed; input with CRLF endings would otherwise leave a carriage
    // return in the password.
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    line = QByteArray::fromStdString(text);
    return read;
}

// Reads a new password (twice on a terminal) and hashes it.
bool readNewPasswordHash(QString &hash)
{
    QByteArray password;
    if (!readSecretLine("Password: ", password) || password.isEmpty()) {
        std::fputs("vadide-server: no password given on standard input.\n", stderr);
        return false;
    }
    // Length is counted in code points, not bytes: an emoji of four UTF-8 bytes counts as one
    // character.
    if (QString::fromUtf8(password).toUcs4().size() < Credentials::kMinPasswordLength) {
        std::fprintf(stderr, "vadide-server: the password must have at least %d characters; nothing was changed.\n",
                     Credentials::kMinPasswordLength);
        return false;
    }
    // A script sends the password once; only a terminal is asked again.
    if (isatty(STDIN_FILENO)) {
        QByteArray again;
        if (!readSecretLine("Repeat password: ", again) || again != password) {
            std::fputs("vadide-server: the passwords differ; nothing was changed.\n", stderr);
            return false;
        }
    }
    hash = Credentials::hashPassword(password);
    if (hash.isEmpty()) {
        std::fputs("vadide-server: not enough memory to hash the password.\n", stderr);
        return false;
    }
    return true;
}

int reportStorageFailure(const Storage &storage)
{
    std::fprintf(stderr, "vadide-server: storage failed: %s\n", qPrintable(storage.lastError()));
    return 1;
}

// The password is read and hashed before storage is touched, so a refused password changes
// nothing, and an existing account is reported only after it was typed.
int addUser(const Options &options, Storage &storage)
{
    QString hash;
    if (!readNewPasswordHash(hash))
        return 1;
    const Account account{0, options.email, options.name, options.planLabel, options.included};
    switch (storage.addAccount(account, hash)) {
    case StoreStatus::Ok:
        std::printf("Added %s.\n", qPrintable(options.email));
        return 0;
    case StoreStatus::Exists:
        std::fprintf(stderr,
                     "vadide-server: %s already has an account; use \"user passwd\" "
                     "to change its password.\n",
                     qPrintable(options.email));
        return 1;
    default:
        return reportStorageFailure(storage);
    }
}

int changePassword(const Options &options, Storage &storage)
{
    QString hash;
    if (!readNewPasswordHash(hash))
        return 1;
    // An unknown email also surfaces only here, after the password was entered. Any status other
    // than Ok and NotFound is reported as a storage failure.
    switch (storage.setPassword(options.email, hash)) {
    case StoreStatus::Ok:
        std::printf("Changed the password of %s; its sessions have ended.\n", qPrintable(options.email));
        return 0;
    case StoreStatus::NotFound:
        std::fprintf(stderr, "vadide-server: no account for %s.\n", qPrintable(options.email));
        return 1;
    default:
        return reportStorageFailure(storage);
    }
}

// One line per account with four tab-separated fields, the last being "included" or "-". With no
// accounts it prints nothing and still returns 0.
int listUsers(Storage &storage)
{
    QList<Account> accounts;
    if (storage.accounts(accounts) != StoreStatus::Ok)
        return reportStorageFailure(storage);
    for (const Account &account : accounts)
        std::printf("%s\t%s\t%s\t%s\n", qPrintable(account.email), qPrintable(account.name),
                    qPrintable(account.planLabel), account.included ? "included" : "-");
    return 0;
}

} // namespace

// Returns 2 for a command that is not an account command, which sets it apart from the 1 of a
// failed one.
int runUserCommand(const Options &options, Storage &storage)
{
    switch (options.command) {
    case Options::Command::UserAdd:
        return addUser(options, storage);
    case Options::Command::UserPasswd:
        return changePassword(options, storage);
    case Options::Command::UserList:
        return listUsers(storage);
    default:
        return 2;
    }
}
