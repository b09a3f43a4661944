// The endpoints, one registration function per resource; each lives in its own file.
#pragma once

#include "storage.h"

#include <QJsonArray>
#include <QString>

class PasswordPool;
class Router;
class SignInLimits;

void addAuthRoutes(Router &router, PasswordPool &passwords, const SignInLimits &limits); // auth.cpp
void addDocumentRoutes(Router &router); // documents.cpp
void addDriveRoutes(Router &router); // drive.cpp
void addAccountRoutes(Router &router, const QString &latestVersion); // account.cpp

// A document or file listing as the client reads it: objects with "id" and "title".
QJsonArray listingJson(const QList<ListEntry> &entries); // documents.cpp
