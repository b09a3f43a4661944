// The account button: initials on a round accent-coloured button, a menu with who is signed in,
// the settings page, the update check, the accent swatches and sign-out. The chosen accent is
// kept in the settings store and applied from the start of the next run.
#include "profilemenu.h"

#include "buildconfig.h"

#include "session.h"
#include "tokenstore.h"
#include "updatecheck.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTextBoundaryFinder>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>

// Everything hangs off makeButton, which styles a tool button from the saved accent, builds its
// menu and then asks the service who is signed in. That request is not awaited: placeholders show
// until the reply fills in the labels and the initials. Picking a swatch restyles the running
// program and saves the colour that storedAccent reads back next time. Signing out closes the
// window, forgets the token, starts a new copy and quits, in that order. Session::token must be
// set before makeButton is called, because the request header is built there.
const std::array<ProfileMenu::Accent, 7> ProfileMenu::kAccents = {{
    {"Green", "#107C41"},
    {"Blue", "#2F6FED"},
    {"Orange", "#C4581C"},
    {"Red", "#C62F22"},
    {"Purple", "#6D3BD1"},
    {"Teal", "#0F8F8F"},
    {"Slate", "#334155"},
}};

// The lambda picks the static two-argument form, since QProcess::startDetached is overloaded and
// has further default parameters.
std::function<bool(const QString &, const QStringList &)> ProfileMenu::startDetached =
    [](const QString &program, const QStringList &arguments) { return QProcess::startDetached(program, arguments); };

namespace {

// The radius is half the fixed 28px side, which makes the square a circle. The empty
// menu-indicator image hides the arrow that a button with a menu would otherwise draw.
QString buttonStyle(const QString &color)
{
    return QStringLiteral("QToolButton{background:%1;color:white;font-weight:bold;border:none;"
                          "border-radius:14px;min-width:28px;max-width:28px;min-height:28px;"
                          "max-height:28px;}QToolButton::menu-indicator{image:none;}")
        .arg(color);
}

// One arg() call fills all three %1 places. The result is set on the whole application, so it
// replaces any sheet set there before; ztPrimary is matched against a button's object name.
QString applicationStyle(const QString &color)
{
    return QStringLiteral("QTabBar::tab:selected{color:%1;border-bottom:2px solid %1;}"
                          "QPushButton#ztPrimary{background:%1;color:white;}")
        .arg(color);
}

QString planStyle(const QString &color)
{
    return QStringLiteral("color:%1;font-size:11px;font-weight:bold;").arg(color);
}

QString swatchStyle(const QString &color)
{
    return QStringLiteral("QToolButton{background:%1;border:none;border-radius:10px;min-width:20px;"
                          "max-width:20px;min-height:20px;max-height:20px;}")
        .arg(color);
}

// The stored accent, when it is a colour: the value goes into style sheets.
QString storedAccent(const QString &settingsApp)
{
    const QString stored =
        QSettings(QStringLiteral("Zentoria"), settingsApp).value(QStringLiteral("accent")).toString();
    static const QRegularExpression colour(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return colour.match(stored).hasMatch() ? stored : QString();
}

void signOut(QWidget *window)
{
    // Closing first lets the window ask about unsaved changes; Cancel there cancels the sign-out.
    if (window && !window->close())
        return;
    // The token goes only after the window has closed, so a request built during the close still
    // carries it. Memory and store are both emptied before the new copy starts, or that copy could
    // load the old token and be signed in again.
    Session::token.clear();
    TokenStore::remove();
    ProfileMenu::startDetached(QCoreApplication::applicationFilePath(), {});
    QCoreApplication::quit();
}

}

// Gives at most two characters, from the first two parts of the name, or of the address before its
// @ sign when the name is blank. A blank name with the local part "web-shop_team" splits into web,
// shop and team and gives "WS". A source with nothing but separators gives "U".
QString ProfileMenu::initials(const QString &name, const QString &email)
{
    QString source = name;
    if (name.trimmed().isEmpty()) {
        const int at = email.indexOf(QLatin1Char('@'));
        source = at < 0 ? email : email.left(at);
    }
    static const QRegularExpression separators(QStringLiteral("[ ._-]+"));
    const QStringList parts = source.split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("U");
    // The first whole character of a part: a surrogate pair or a letter with its combining marks
    // is one character to a reader, and half of one paints as a broken glyph.
    const auto firstCharacter = [](const QString &part) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, part);
        // toNextBoundary returns -1 when it finds no boundary; the next line then falls back to
        // one code unit.
        const qsizetype end = graphemes.toNextBoundary();
        return part.left(end > 0 ? end : 1);
    };
    QString result = firstCharacter(parts.at(0));
    if (parts.size() > 1)
        result += firstCharacter(parts.at(1));
    return result.toUpper();
}

// The button is the context object of every connection made here, so no handler runs once it is
// destroyed, even if the reply arrives later.
QToolButton *ProfileMenu::makeButton(QWidget *window, const QString &settingsApp, const QString &appKey,
                                     const QString &version)
{
    auto *button = new QToolButton(window);
    button->setText(QStringLiteral("U"));
    button->setToolTip(QStringLiteral("Account"));
    button->setCursor(Qt::PointingHandCursor);
    button->setPopupMode(QToolButton::InstantPopup);

    const QString stored = storedAccent(settingsApp);
    const QString accent = stored.isEmpty() ? QString::fromLatin1(kDefaultAccent) : stored;
    button->setStyleSheet(buttonStyle(accent));
    // The application sheet is left alone until a colour has been saved. The default accent
    // colours just the button and the plan label, whereas picking Green saves the same #107C41 and
    // does set the sheet on the next start.
    if (!stored.isEmpty())
        qApp->setStyleSheet(applicationStyle(stored));

    // Parented to the button because setMenu does not take ownership.
    auto *menu = new QMenu(button);

    auto *header = new QWidget(menu);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    auto *nameLabel = new QLabel(QStringLiteral("<b>User</b>"), header);
    nameLabel->setObjectName(QStringLiteral("nameLabel"));
    auto *emailLabel = new QLabel(header);
    emailLabel->setObjectName(QStringLiteral("emailLabel"));
    emailLabel->setStyleSheet(QStringLiteral("color:#777;font-size:11px;"));
    auto *planLabel = new QLabel(header);
    planLabel->setObjectName(QStringLiteral("planLabel"));
    planLabel->setStyleSheet(planStyle(accent));
    headerLayout->addWidget(nameLabel);
    headerLayout->addWidget(emailLabel);
    headerLayout->addWidget(planLabel);
    auto *headerAction = new QWidgetAction(menu);
    // The action takes ownership of the widget and shows it in place of a text item.
    headerAction->setDefaultWidget(header);
    menu->addAction(headerAction);

    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Profile settings")), &QAction::triggered, button,
                     [] { QDesktopServices::openUrl(QUrl(QString::fromUtf8(BuildConfig::kAccountPage))); });
    QObject::connect(menu->addAction(QStringLiteral("Check for updates")), &QAction::triggered, button,
                     [window, appKey, version] { UpdateCheck::start(window, appKey, version); });

    auto *theme = new QWidget(menu);
    auto *themeLayout = new QVBoxLayout(theme);
    themeLayout->setContentsMargins(0, 0, 0, 0);
    auto *themeLabel = new QLabel(QStringLiteral("Theme"), theme);
    themeLabel->setStyleSheet(QStringLiteral("color:#777;font-size:10px;margin-left:12px;"));
    themeLayout->addWidget(themeLabel);
    auto *row = new QWidget(theme);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(12, 4, 12, 8);
    for (const Accent &entry : kAccents) {
        const QString color = QString::fromLatin1(entry.color);
        auto *swatch = new QToolButton(row);
        swatch->setToolTip(QString::fromLatin1(entry.name));
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setStyleSheet(swatchStyle(color));
        rowLayout->addWidget(swatch);
        // The colour is captured by value, as the click comes long after this loop pass has ended.
        // All three sheets are set again because each has the colour written into its text.
        QObject::connect(swatch, &QToolButton::clicked, button, [button, planLabel, settingsApp, color] {
            qApp->setStyleSheet(applicationStyle(color));
            button->setStyleSheet(buttonStyle(color));
            planLabel->setStyleSheet(planStyle(color));
            QSettings(QStringLiteral("Zentoria"), settingsApp).setValue(QStringLiteral("accent"), color);
        });
    }
    themeLayout->addWidget(row);
    auto *themeAction = new QWidgetAction(menu);
    themeAction->setDefaultWidget(theme);
    menu->addAction(themeAction);

    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Sign out")), &QAction::triggered, button,
                     [window] { signOut(window); });
    button->setMenu(menu);

    // This manager serves a single request. The window owns it in case the button goes first and
    // the handler below never runs.
    auto *net = new QNetworkAccessManager(window);
    // Even a refused request finishes on a later turn of the event loop, so connecting after send
    // misses nothing.
    QNetworkReply *reply = Session::send(net, Session::Verb::Get, Session::apiReq(QStringLiteral("/api/me")));
    QObject::connect(reply, &QNetworkReply::finished, button, [net, reply, button, nameLabel, emailLabel, planLabel] {
        // Deletion waits for the event loop, so the reply, which belongs to the manager, can still
        // be read below.
        net->deleteLater();
        // Success is not tested: missing fields read as empty strings. After a failure with no
        // body the name stays "User", the other two labels are blank and the button shows "U".
        const QJsonObject account = Session::take(reply).json;
        const QJsonObject user = account.value(QStringLiteral("user")).toObject();
        const QString name = user.value(QStringLiteral("name")).toString();
        const QString email = user.value(QStringLiteral("email")).toString();
        const QString plan = account.value(QStringLiteral("plan_label")).toString();
        const bool included =
            account.value(QStringLiteral("zentoria")).toObject().value(QStringLiteral("included")).toBool();
        if (!name.isEmpty())
            nameLabel->setText(QStringLiteral("<b>") + name.toHtmlEscaped() + QStringLiteral("</b>"));
        emailLabel->setText(email.toHtmlEscaped());
        // With a plan label of "Pro" and the included flag set, this reads "Pro  ·  Zentoria
        // included".
        planLabel->setText(included ? plan + QStringLiteral("  \u00B7  Zentoria included") : plan);
        button->setText(initials(name, email));
    });
    return button;
}
