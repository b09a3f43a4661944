// vadide-cli: a workbook's shown values without the window, for scripts, checks and conversions.
//   vadide-cli eval [--json | --csv] FILE
//   vadide-cli convert IN OUT
// Exit status 0 on success, 1 for a file that cannot be read or written (one line on stderr naming
// the file), 2 for a usage error (the usage text on stderr). What a file held that the workbook
// cannot goes to stderr as notes, one line each, without changing the status.
#include "files/sheetfiles.h"
#include "model/sheetmodel.h"
#include "sheetoutput.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <cstdio>

namespace {
enum Exit { Ok = 0, Failed = 1, Usage = 2 };

const char kUsage[] = "Usage: vadide-cli eval [--json | --csv] FILE\n"
                      "       vadide-cli convert IN OUT\n"
                      "Prints the shown value of every cell of a workbook's first sheet, or converts a\n"
                      "workbook from one file type to another.\n"
                      "\n"
                      "  FILE    an .xlsx or .ods file, a .csv file read as Import CSV reads it,\n"
                      "          workbook content JSON (any other name), or - for workbook content\n"
                      "          JSON on standard input\n"
                      "  --json  one JSON object from cell key to shown text, in row-major order\n"
                      "  --csv   the shown texts as CSV, from A1 to the last used row and column\n"
                      "  IN OUT  .xlsx, .ods, .csv or .json (workbook content JSON), told by the name;\n"
                      "          a .csv OUT gets the shown values of the first sheet\n"
                      "\n"
                      "Without an option the values are printed as a table under column letters.\n";

enum class Layout { Table, Json, Csv };

struct Options {
    bool convert = false;
    Layout layout = Layout::Table;
    QString file; // eval's FILE, convert's IN
    QString out;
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

bool parseConvert(const QStringList &args, Options &options)
{
    QStringList files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (!optionsEnded && args[i] == QLatin1String("--"))
            optionsEnded = true;
        else if (!optionsEnded && args[i].startsWith(QLatin1Char('-')))
            return false;
        else
            files << args[i];
    }
    if (files.size() != 2)
        return false;
    options.convert = true;
    options.file = files[0];
    options.out = files[1];
    return true;
}

bool parseArgs(const QStringList &args, Options &options)
{
    if (!args.isEmpty() && args.first() == QLatin1String("convert"))
        return parseConvert(args, options);
    if (args.isEmpty() || args.first() != QLatin1String("eval"))
        return false;
    bool layoutGiven = false;
    bool fileGiven = false;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        const bool isOption = !optionsEnded && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-");
        if (isOption && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (isOption) {
            if (layoutGiven)
                return false;
            if (arg == QLatin1String("--json"))
                options.layout = Layout::Json;
            else if (arg == QLatin1String("--csv"))
                options.layout = Layout::Csv;
            else
                return false;
            layoutGiven = true;
        } else {
            if (fileGiven)
                return false;
            options.file = arg;
            fileGiven = true;
        }
    }
    return fileGiven;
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
    const SheetFiles::Written written = SheetFiles::write(options.out, outKind, read.content);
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
