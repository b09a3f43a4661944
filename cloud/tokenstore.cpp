#include "tokenstore.h"

#include <QSettings>

namespace TokenStore {

QString load()
{
    QSettings settings(QStringLiteral("Zentoria"), QStringLiteral("Vadide"));
    return settings.value(QStringLiteral("token")).toString();
}

void store(const QString &token)
{
    QSettings settings(QStringLiteral("Zentoria"), QStringLiteral("Vadide"));
    settings.setValue(QStringLiteral("token"), token);
}

void remove()
{
    QSettings settings(QStringLiteral("Zentoria"), QStringLiteral("Vadide"));
    settings.remove(QStringLiteral("token"));
}

}
