// Unsaved work kept on this computer, so that a crash, a kill, a power cut or a close whose save
// failed loses nothing. One entry per document (and one for a workbook that is not on the service
// yet), plus one per document for edits set aside when the user chose another device's version.
// Each entry is a small JSON file, replaced atomically, readable by its owner only, in a folder
// under the program's data location.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

class RecoveryStore {
public:
    enum class Kind {
        Unsaved, // the sheet's edits that are not stored yet, kept as they are made
        SetAside, // edits the user gave up for another device's version, kept to be offered again
    };

    struct Entry {
        Kind kind = Kind::Unsaved;
        QString docId; // empty: a workbook with no document yet
        QString title;
        QDateTime written; // UTC
        QJsonObject content; // the workbook content as it stood
    };

    // folder defaults to "recovery" under the program's writable data location.
    explicit RecoveryStore(const QString &folder = QString());

    // Replaces the entry of kind for docId; false, with lastError set, when it could not be written.
    bool keep(Kind kind, const QString &docId, const QString &title, const QJsonObject &content);
    void remove(Kind kind, const QString &docId);
    void remove(const Entry &entry) { remove(entry.kind, entry.docId); }
    // Every readable entry, the most recently written first.
    QList<Entry> entries() const;
    // The entries for docId (empty: the workbook with no document), the most recent first.
    QList<Entry> entriesFor(const QString &docId) const;

    QString lastError() const { return error; }
    QString folder() const { return dir; }

private:
    QString fileName(Kind kind, const QString &docId) const;

    QString dir;
    QString error;
};
