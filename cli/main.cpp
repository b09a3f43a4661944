// vadide-cli: a workbook's shown values without the window, for scripts, checks and conversions.
//   vadide-cli eval [--json | --csv] FILE
// Exit status 0 on success, 1 for a file that cannot be read or is not workbook JSON (one line on
// stderr naming the file), 2 for a usage error (the usage text on stderr).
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
                      "Prints the shown value of every cell of a workbook.\n"
                      "\n"
                      "  FILE    workbook content JSON, a .csv file read as Import CSV reads it,\n"
                      "          or - for workbook content JSON on standard input\n"
                      "  --json  one JSON object from cell key to shown text, in row-major order\n"
                      "  --csv   the shown texts as CSV, from A1 to the last used row and column\n"
                      "\n"
                      "Without an option the values are printed as a table under column letters.\n";

enum class Layout { Table, Json, Csv };

struct Options {
    Layout layout = Layout::Table;
    QString file;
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

bool parseArgs(const QStringList &args, Options &options)
{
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

bool readJson(const QByteArray &json, SheetModel &model, QString &error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("invalid JSON: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    // The window opens anything else as an empty sheet; for a tool that silence would hide a
    // wrong file, so it is reported.
    if (!doc.isObject()) {
        error = QStringLiteral("invalid JSON: workbook content must be an object");
        return false;
    }
    model.open(doc.object());
    return true;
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

    SheetModel model;
    if (options.file == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return fail(QStringLiteral("standard input"), in.errorString());
        QString error;
        if (!readJson(in.readAll(), model, error))
            return fail(QStringLiteral("standard input"), error);
    } else {
        // A leading ':' would make QFile look among the program's resources instead of on disk.
        QFile in(options.file.startsWith(QLatin1Char(':')) ? QStringLiteral("./") + options.file : options.file);
        const bool isCsv = options.file.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
        if (!in.open(isCsv ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::ReadOnly))
            return fail(options.file, QStringLiteral("cannot read file: ") + in.errorString());
        if (isCsv) {
            model.importCsv(in);
        } else {
            QString error;
            if (!readJson(in.readAll(), model, error))
                return fail(options.file, error);
        }
        if (in.error() != QFileDevice::NoError)
            return fail(options.file, QStringLiteral("cannot read file: ") + in.errorString());
    }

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
