// Reading and writing the files of other spreadsheets (.xlsx, .ods), CSV and this program's own
// workbook content JSON, all through the workbook content (model/workbook.h) with its sheets.
// Invariant: what a file holds that the workbook cannot (cells outside A1:Z50, functions the
// engine lacks, features it does not have) is never dropped without a note saying how much; a
// file that cannot be read at all gives an error and no content.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace SheetFiles {
enum class Kind { Csv, Xlsx, Ods, Workbook, Unknown };

// By the name's extension, in any case: .csv, .xlsx, .ods, .json.
Kind kindOf(const QString &path);

struct Read {
    QJsonObject content;
    QStringList notes; // one line per kind of loss, for the status
    QString error; // why nothing was read, without the file's name; empty on success
    bool ok() const { return error.isEmpty(); }
};

// A .csv file becomes one sheet as Import CSV reads it. A file of an unknown kind is an error.
Read read(const QString &path);
Read read(const QString &path, Kind kind);
// The same from bytes already read (what a fuzzer or a test hands over).
Read readBytes(const QByteArray &bytes, Kind kind);

struct Written {
    QStringList notes;
    QString error; // why nothing was written; empty on success
    bool ok() const { return error.isEmpty(); }
};

// Writes the content to path, replacing it only once the whole file is written. A .csv file gets
// the shown values of the sheet at index `sheet` (the first when out of range), as Export CSV
// writes them; the other kinds take every sheet.
Written write(const QString &path, const QJsonObject &content, int sheet = 0);
Written write(const QString &path, Kind kind, const QJsonObject &content, int sheet = 0);
// The bytes of an .xlsx, .ods or workbook JSON file; empty with an error for the other kinds.
QByteArray writeBytes(Kind kind, const QJsonObject &content, Written &written);
} // namespace SheetFiles
