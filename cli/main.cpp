// vadide-cli: a workbook's shown values without the window, for scripts, checks and conversions.
//   vadide-cli eval [--json | --csv] [--sheet NAME] FILE
//   vadide-cli convert [--sheet NAME] IN OUT
// Exit status 0 on success, 1 for a file that cannot be read or written (one line on stderr naming
// the file), 2 for a usage error (the usage text on stderr). What a file held that the workbook
// cannot goes to stderr as notes, one line each, without changing the status.
#include "files/sheetfiles.h"
#include "model/sheetmodel.h"
#include "model/workbook.h"
#include "sheetoutput.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <cstdio>

namespace {
enum Exit { Ok = 0, Failed = 1, Usage = 2 };

const char kUsage[] = "Usage: vadide-cli eval [--json | --csv] [--sheet NAME] FILE\n"
                      "       vadide-cli convert [--sheet NAME] IN OUT\n"
                      "Prints the shown value of every cell of one sheet of a workbook, or converts a\n"
                      "workbook from one file type to another.\n"
                      "\n"
                      "  FILE    an .xlsx or .ods file, a .csv file read as Import CSV reads it,\n"
                      "          workbook content JSON (any other name), or - for workbook content\n"
                      "          JSON on standard input\n"
                      "  --json  one JSON object from cell key to shown text, in row-major order\n"
                      "  --csv   the shown texts as CSV, from A1 to the last used row and column\n"
                      "  IN OUT  .xlsx, .ods, .csv or .json (workbook content JSON), told by the name;\n"
                      "          a .csv OUT gets the shown values of one sheet\n"
                      "  --sheet NAME  the sheet to print or to write as .csv, by its name in any\n"
                      "          case; the first sheet without it\n"
                      "\n"
                      "Without an option the values are printed as a table under column letters.\n";

enum class Layout { Table, Json, Csv };

struct Options {
    bool convert = false;
    Layout layout = Layout::Table;
    QString file; // eval's FILE, convert's IN
    QString out;
    QString sheet; // the sheet to print, or to write to a .csv OUT; empty for the first
};

void write(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int fail(const QString &file, const QString &problem)
{
    write(stderr, QStringLiteral("vadide-cli: %1: %2\n").arg(file, problem));
    return Failed;
}

// eval [--json | --csv] [--sheet NAME] FILE, or convert [--sheet NAME] IN OUT; "--" ends the options.
bool parseArgs(const QStringList &args, Options &options)
{
    if (args.isEmpty() || (args.first() != QLatin1String("eval") && args.first() != QLatin1String("convert")))
        return false;
    options.convert = args.first() == QLatin1String("convert");
    bool layoutGiven = false;
    bool sheetGiven = false;
    bool optionsEnded = false;
    QStringList files;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool isOption = !optionsEnded && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-");
        if (!isOption) {
            files << arg;
        } else if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--sheet")) {
            if (sheetGiven || i + 1 >= args.size())
                return false;
            options.sheet = args[++i];
            sheetGiven = true;
        } else if (!options.convert && !layoutGiven
                   && (arg == QLatin1String("--json") || arg == QLatin1String("--csv"))) {
            options.layout = arg == QLatin1String("--json") ? Layout::Json : Layout::Csv;
            layoutGiven = true;
        } else {
            return false;
        }
    }
    if (files.size() != (options.convert ? 2 : 1))
        return false;
    options.file = files[0];
    options.out = options.convert ? files[1] : QString();
    return true;
}

// The place of the sheet named `wanted` (in any case) among names: the first sheet when none is
// wanted, -1 when no sheet has that name.
int sheetIndex(const QStringList &names, const QString &wanted)
{
    if (wanted.isEmpty())
        return 0;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].compare(wanted, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int noSuchSheet(const QString &file, const QString &wanted, const QStringList &names)
{
    return fail(file,
                QStringLiteral("no sheet is called %1 (the sheets: %2)").arg(wanted, names.join(QStringLiteral(", "))));
}

// The file's kind from its name; a name of no known kind is read as workbook content JSON.
SheetFiles::Kind inputKind(const QString &file)
{
    const SheetFiles::Kind kind = SheetFiles::kindOf(file);
    return kind == SheetFiles::Kind::Unknown ? SheetFiles::Kind::Workbook : kind;
}

void writeNotes(const QString &file, const QStringList &notes)
{
    for (const QString &note : notes)
        write(stderr, QStringLiteral("vadide-cli: %1: %2\n").arg(file, note));
}

int convert(const Options &options)
{
    const SheetFiles::Kind outKind = SheetFiles::kindOf(options.out);
    if (outKind == SheetFiles::Kind::Unknown) {
        write(stderr,
              QStringLiteral("vadide-cli: %1: the name must end in .xlsx, .ods, .csv or .json\n").arg(options.out));
        write(stderr, QString::fromLatin1(kUsage));
        return Usage;
    }
    const SheetFiles::Read read = SheetFiles::read(options.file, inputKind(options.file));
    if (!read.ok())
        return fail(options.file, read.error);
    writeNotes(options.file, read.notes);
    QStringList names;
    for (const Workbook::Data &sheet : Workbook::read(read.content).sheets)
        names << sheet.name;
    const int sheet = sheetIndex(names, options.sheet);
    if (sheet < 0)
        return noSuchSheet(options.file, options.sheet, names);
    const SheetFiles::Written written = SheetFiles::write(options.out, outKind, read.content, sheet);
    if (!written.ok())
        return fail(options.out, written.error);
    writeNotes(options.out, written.notes);
    return Ok;
}
} // namespace

int main(int argc, char *argv[])
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() == 1 && (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h"))) {
        write(stdout, QString::fromLatin1(kUsage));
        return Ok;
    }
    Options options;
    if (!parseArgs(args, options)) {
        write(stderr, QString::fromLatin1(kUsage));
        return Usage;
    }

    if (options.convert)
        return convert(options);

    SheetFiles::Read read;
    QString name = options.file;
    if (options.file == QLatin1String("-")) {
        name = QStringLiteral("standard input");
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return fail(name, in.errorString());
        read = SheetFiles::readBytes(in.readAll(), SheetFiles::Kind::Workbook);
    } else {
        read = SheetFiles::read(options.file, inputKind(options.file));
    }
    if (!read.ok())
        return fail(name, read.error);
    writeNotes(name, read.notes);
    SheetModel model;
    model.open(read.content);
    const int sheet = sheetIndex(model.sheetNames(), options.sheet);
    if (sheet < 0)
        return noSuchSheet(name, options.sheet, model.sheetNames());
    model.setCurrentSheet(sheet);

    const SheetOutput output(model);
    switch (options.layout) {
    case Layout::Json:
        write(stdout, output.json());
        break;
    case Layout::Csv:
        write(stdout, output.csv());
        break;
    case Layout::Table:
        write(stdout, output.table());
        break;
    }
    return std::fflush(stdout) == 0 ? Ok : fail(QStringLiteral("standard output"), QStringLiteral("write failed"));
}
