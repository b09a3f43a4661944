// Reading goes through QuaZip over the bytes already in memory (never the path again, so the file
// checked is the file read). Each part is inflated in chunks, counting what came out, and given up
// the moment its own or the file's total passes its limit.
#include "package.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>

namespace {
constexpr qint64 kChunk = 64 * 1024;

// A damaged archive makes the zip reader seek past the end; that is its failure to report, not
// a warning for the program's output.
class QuietBuffer : public QBuffer {
public:
    explicit QuietBuffer(QByteArray *data) : QBuffer(data) {}
    bool seek(qint64 pos) override { return pos >= 0 && pos <= size() && QBuffer::seek(pos); }
};
} // namespace

PackageReader::PackageReader(const QByteArray &bytes) : data(bytes), buffer(std::make_unique<QuietBuffer>(&data))
{
    zip = std::make_unique<QuaZip>(buffer.get());
    if (!zip->open(QuaZip::mdUnzip)) {
        failure = QStringLiteral("it is not a zip archive, or a damaged one");
        return;
    }
    if (zip->getEntriesCount() > Limits::kMaxEntries) {
        failure = QStringLiteral("it holds more than %1 parts").arg(Limits::kMaxEntries);
        return;
    }
    int index = 0;
    for (bool more = zip->goToFirstFile(); more; more = zip->goToNextFile()) {
        if (++index > Limits::kMaxEntries) {
            failure = QStringLiteral("it holds more than %1 parts").arg(Limits::kMaxEntries);
            return;
        }
        const QString name = zip->getCurrentFileName();
        if (!entries.contains(name))
            entries.insert(name, index - 1);
    }
    if (zip->getZipError() != UNZ_OK)
        failure = QStringLiteral("its list of parts is damaged");
}

PackageReader::~PackageReader() = default;

QByteArray PackageReader::part(const QString &name)
{
    if (!failure.isEmpty())
        return QByteArray();
    if (!entries.contains(name) || !zip->setCurrentFile(name, QuaZip::csSensitive)) {
        failure = QStringLiteral("its part %1 is missing").arg(name);
        return QByteArray();
    }
    QuaZipFile file(zip.get());
    if (!file.open(QIODevice::ReadOnly)) {
        failure = QStringLiteral("its part %1 cannot be read (damaged or encrypted)").arg(name);
        return QByteArray();
    }
    QByteArray out;
    for (;;) {
        const qint64 room = std::min(Limits::kMaxPartSize - out.size(), Limits::kMaxTotalSize - inflated);
        // One byte past the room tells a part that would go over from one that fits exactly.
        const QByteArray chunk = file.read(std::min(kChunk, room + 1));
        if (chunk.isEmpty())
            break;
        if (chunk.size() > room) {
            failure = out.size() + chunk.size() > Limits::kMaxPartSize
                ? QStringLiteral("its part %1 is larger than %2 MiB inflated").arg(name).arg(Limits::kMaxPartSize >> 20)
                : QStringLiteral("its parts are larger than %1 MiB inflated").arg(Limits::kMaxTotalSize >> 20);
            return QByteArray();
        }
        out += chunk;
        inflated += chunk.size();
    }
    file.close();
    if (file.getZipError() != UNZ_OK) {
        failure = QStringLiteral("its part %1 is damaged").arg(name);
        return QByteArray();
    }
    // A part that is empty but present reads as an empty, non-null array.
    return out.isNull() ? QByteArray("") : out;
}

PackageWriter::PackageWriter() : buffer(std::make_unique<QBuffer>(&data))
{
    zip = std::make_unique<QuaZip>(buffer.get());
    failed = !zip->open(QuaZip::mdCreate);
}

PackageWriter::~PackageWriter() = default;

void PackageWriter::add(const QString &name, const QByteArray &bytes, bool stored)
{
    if (failed)
        return;
    QuaZipFile file(zip.get());
    QuaZipNewInfo info(name);
    // A fixed time keeps written files alike from run to run: 1 January 2000.
    info.dateTime = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, stored ? 0 : Z_DEFLATED,
                   stored ? 0 : Z_DEFAULT_COMPRESSION)) {
        failed = true;
        return;
    }
    failed = file.write(bytes) != bytes.size();
    file.close();
    failed = failed || file.getZipError() != ZIP_OK;
}

QByteArray PackageWriter::finish()
{
    zip->close();
    if (failed || zip->getZipError() != ZIP_OK)
        return QByteArray();
    return data;
}
