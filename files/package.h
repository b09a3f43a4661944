// The zip container of .xlsx and .ods files, read as untrusted input and written for other
// programs. Invariant: reading never holds more than the limits below, whatever the archive's
// headers claim; sizes are counted while inflating, so a part that lies about its size is cut off
// at the limit and reported, never inflated further.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class QuaZip;
class QBuffer;

namespace Limits {
// A file larger than this is refused before it is opened. Well above any workbook of 26 sheets of
// A1:Z50 that another program writes, yet small enough to hold in memory.
constexpr qint64 kMaxFileSize = 64 * 1024 * 1024;
// One part, inflated: a sheet of another program may hold far more than A1:Z50 (all of it is read
// to count what is left out), so this matches the file limit.
constexpr qint64 kMaxPartSize = 64 * 1024 * 1024;
// All parts read from one file, inflated: a zip bomb stops here.
constexpr qint64 kMaxTotalSize = 256 * 1024 * 1024;
// Entries of the archive's directory; a workbook needs a few dozen.
constexpr int kMaxEntries = 10000;
} // namespace Limits

class PackageReader {
public:
    explicit PackageReader(const QByteArray &bytes);
    ~PackageReader();
    PackageReader(const PackageReader &) = delete;
    PackageReader &operator=(const PackageReader &) = delete;

    // Empty when the archive opened and its directory is within the limits.
    const QString &error() const { return failure; }
    bool contains(const QString &name) const { return entries.contains(name); }
    // The part inflated, or a null array with error() saying why (no such part, damaged, over a limit).
    QByteArray part(const QString &name);

private:
    QByteArray data;
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QuaZip> zip;
    QHash<QString, int> entries; // name -> index in the directory
    qint64 inflated = 0; // bytes of all parts read so far
    QString failure;
};

// Parts added in order; the first is stored uncompressed when asked (an .ods's "mimetype").
class PackageWriter {
public:
    PackageWriter();
    ~PackageWriter();
    PackageWriter(const PackageWriter &) = delete;
    PackageWriter &operator=(const PackageWriter &) = delete;

    void add(const QString &name, const QByteArray &bytes, bool stored = false);
    // The archive, or a null array if zipping failed.
    QByteArray finish();

private:
    QByteArray data;
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QuaZip> zip;
    bool failed = false;
};
