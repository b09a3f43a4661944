// The endpoints, one registration function per resource; each lives in its own file.
#pragma once

#include "router.h"
#include "storage.h"

#include <QString>

class PasswordPool;
class SignInLimits;

void addAuthRoutes(Router &router, PasswordPool &passwords, const SignInLimits &limits); // auth.cpp
void addDocumentRoutes(Router &router); // documents.cpp
void addDriveRoutes(Router &router); // drive.cpp
void addAccountRoutes(Router &router, const QString &latestVersion); // account.cpp

// The answer to a listing of the caller's documents or files of one application (?app=NAME),
// read by list, under key: objects with "id" and "title", most recently updated first.
using Listing = StoreStatus (Storage::*)(qint64 owner, const QString &app, QList<ListEntry> &out);
QHttpServerResponse listingReply(const Router::Call &call, Storage &storage, Listing list,
                                 const QString &key); // documents.cpp
