#include "profilemenu.h"

#include <QToolButton>

QToolButton *ProfileMenu::makeButton(QWidget *window, const QString &settingsApp, const QString &appKey,
                                     const QString &version)
{
    Q_UNUSED(settingsApp);
    Q_UNUSED(appKey);
    Q_UNUSED(version);
    auto *button = new QToolButton(window);
    button->setText(QStringLiteral("U"));
    button->setToolTip(QStringLiteral("Account"));
    return button;
}
