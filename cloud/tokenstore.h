// The bearer token's persistent copy in the settings store ("Zentoria", "Vadide", key "token").
#pragma once

#include <QString>

namespace TokenStore {
QString load();
void store(const QString &token);
void remove();
}
