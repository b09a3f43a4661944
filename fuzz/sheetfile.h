// What the .xlsx and .ods fuzzers share. An input starting "PK" is a whole file; any other is split
// at NUL bytes into the package's XML parts, which the harness zips into a file of the format, so
// that mutations reach the XML readers instead of stopping at the zip's checksums. Both ways, a
// file read must be within the workbook's bounds and survive writing and reading again; and the
// input as a formula, once written in the format's syntax, must read back as the same formula.
#pragma once

#include "files/formulasyntax.h"
#include "files/package.h"
#include "files/sheetfiles.h"
#include "model/geometry.h"

#include <QJsonArray>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace FuzzSheetFile {
inline void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}

// The named parts, in order, from the NUL-separated pieces of the input; a part with no piece
// takes its default.
inline QByteArray zipped(const QByteArray &input, const QList<std::pair<QString, QByteArray>> &parts)
{
    const QList<QByteArray> pieces = input.split('\0');
    PackageWriter writer;
    for (qsizetype i = 0; i < parts.size(); ++i)
        writer.add(parts[i].first, i < pieces.size() ? pieces[i] : parts[i].second, parts[i].first == "mimetype");
    return writer.finish();
}

inline bool insideTheSheet(const QString &key)
{
    if (key.size() < 2 || key.front() < QLatin1Char('A') || key.front() > QLatin1Char('Z'))
        return false;
    bool ok = false;
    const int row = key.mid(1).toInt(&ok);
    return ok && row >= 1 && row <= Geometry::kRows && QString::number(row) == key.mid(1);
}

inline void checkContent(const QJsonObject &content)
{
    const QJsonArray sheets = content.value(QStringLiteral("sheets")).toArray();
    check(!sheets.isEmpty() && sheets.size() <= 26, "a file read gave no sheet or more than 26");
    for (const QJsonValue &sheet : sheets) {
        const QJsonObject cells = sheet.toObject().value(QStringLiteral("cells")).toObject();
        for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
            check(insideTheSheet(it.key()), "a file read gave a cell outside A1:Z50");
            check(it.value().toObject().value(QStringLiteral("v")).toString().size() <= Geometry::kMaxCellText,
                  "a file read gave a text longer than a cell takes");
        }
    }
}

inline void run(const uint8_t *data, size_t size, SheetFiles::Kind kind,
                const QList<std::pair<QString, QByteArray>> &parts)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray file = input.startsWith("PK") ? input : zipped(input, parts);
    const SheetFiles::Read read = SheetFiles::readBytes(file, kind);
    if (read.ok()) {
        checkContent(read.content);
        SheetFiles::Written written;
        const QByteArray again = SheetFiles::writeBytes(kind, read.content, written);
        check(written.ok(), "a file read could not be written");
        const SheetFiles::Read reread = SheetFiles::readBytes(again, kind);
        check(reread.ok(), "a file written could not be read");
        checkContent(reread.content);
        check(reread.content.value(QStringLiteral("sheets")).toArray().size()
                  == read.content.value(QStringLiteral("sheets")).toArray().size(),
              "a file written and read again has another number of sheets");
    } else {
        check(read.content.isEmpty(), "a file refused still gave content");
    }

    const QString formula = QLatin1Char('=') + QString::fromUtf8(input.left(512));
    const bool xlsx = kind == SheetFiles::Kind::Xlsx;
    if (const auto written = xlsx ? FormulaSyntax::toXlsx(formula) : FormulaSyntax::toOds(formula)) {
        const FormulaSyntax::Reading back = xlsx ? FormulaSyntax::fromXlsx(*written) : FormulaSyntax::fromOds(*written);
        check(back.outcome != FormulaSyntax::Outcome::Unread, "a formula written in a file's syntax did not read back");
        check((xlsx ? FormulaSyntax::toXlsx(back.raw) : FormulaSyntax::toOds(back.raw)) == written,
              "a formula read back is written otherwise");
    }
}
} // namespace FuzzSheetFile
