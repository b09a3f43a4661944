// The account button at the right end of the toolbar, its menu and the accent colours.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QToolButton;
class QWidget;

class ProfileMenu {
public:
    ProfileMenu() = delete;

    struct Accent {
        const char *name;
        const char *color; // #RRGGBB
    };
    static const std::array<Accent, 7> kAccents;
    static constexpr const char *kDefaultAccent = "#107C41";

    static QToolButton *makeButton(QWidget *window, const QString &settingsApp, const QString &appKey,
                                   const QString &version);

    // The initials shown on the button for an account's name and e-mail address.
    static QString initials(const QString &name, const QString &email);

    // Starts the fresh copy of the program after sign-out; tests replace it to watch the restart.
    static std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
};
