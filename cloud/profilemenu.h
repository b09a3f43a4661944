// The account button at the right end of the toolbar, its menu and the accent colours.
#pragma once

#include <QString>

class QToolButton;
class QWidget;

class ProfileMenu {
public:
    ProfileMenu() = delete;

    static QToolButton *makeButton(QWidget *window, const QString &settingsApp, const QString &appKey,
                                   const QString &version);
};
