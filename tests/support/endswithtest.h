// Ties a program a test starts to the test's own life: when the test program ends, however it
// ends (a failed check, a crash, ctest's kill at its time-out), the kernel sends the program a
// signal, so no server is left running behind a test. Header-only; Linux.
#pragma once

#include <QProcess>

#include <csignal>
#include <functional>
#include <sys/prctl.h>
#include <unistd.h>

// Call before process.start(), in place of setChildProcessModifier: alsoInChild is run after it in
// the child, before the program starts. The signal comes when the thread that started the
// process ends, which for a test is the test program's main thread.
inline void endsWithTest(QProcess &process, const std::function<void()> &alsoInChild = {}, int signal = SIGKILL)
{
    const pid_t test = ::getpid();
    process.setChildProcessModifier([test, signal, alsoInChild] {
        ::prctl(PR_SET_PDEATHSIG, signal);
        // The test may have ended between the fork and the line above, and would then never
        // send the signal.
        if (::getppid() != test)
            ::_exit(1);
        if (alsoInChild)
            alsoInChild();
    });
}
