// "Check for updates": asks the service for the newest client version and, when it differs from
// the running one, offers the download, which the desktop's browser then performs.
#pragma once

#include <QString>

class QWidget;

class UpdateCheck {
public:
    UpdateCheck() = delete;

    // Returns at once; the outcome is a message box parented to window.
    static void start(QWidget *window, const QString &appKey, const QString &version);
};
