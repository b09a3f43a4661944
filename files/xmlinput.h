// One XML part of a file read as untrusted input. Invariant: a document type declaration ends the
// reading with an error (so no entity the file declares is ever expanded, and QXmlStreamReader
// resolves no external one), the expansion of any entity is bounded all the same, and the number
// of elements read from one part is capped.
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace Limits {
// Elements of one part: a sheet of four million cells is read (and what lies outside A1:Z50
// counted) in a few seconds; beyond it a file is refused rather than read for minutes.
constexpr qint64 kMaxElements = 16 * 1024 * 1024;
// Characters one entity may expand into; only the five predefined ones are ever met.
constexpr int kMaxEntityExpansion = 64;
} // namespace Limits

class XmlInput {
public:
    // part names the part in error messages.
    XmlInput(const QByteArray &bytes, const QString &part);

    // Moves to the next start or end of an element; false at the end of the part or on an error.
    bool next();
    bool isStart() const { return xml.isStartElement(); }
    bool isEnd() const { return xml.isEndElement(); }
    bool isStart(QLatin1String localName) const { return xml.isStartElement() && xml.name() == localName; }
    bool isEnd(QLatin1String localName) const { return xml.isEndElement() && xml.name() == localName; }
    QStringView name() const { return xml.name(); }
    QStringView namespaceUri() const { return xml.namespaceUri(); }
    // An attribute without a namespace, or with the given one.
    QStringView attribute(QLatin1String localName) const { return xml.attributes().value(localName); }
    QStringView attribute(QLatin1String ns, QLatin1String localName) const
    {
        return xml.attributes().value(ns, localName);
    }
    // The text of the element that just started, its children's included; ends at its end.
    QString text();
    // Skips to the end of the element that just started.
    void skip();
    // The reader itself, for mixed content read token by token.
    QXmlStreamReader &reader() { return xml; }
    // Call after a token-by-token read, so that refused tokens and limits are checked.
    bool check();

    // Empty unless the part is not well-formed XML or broke a rule above.
    QString error() const;

private:
    QXmlStreamReader xml;
    QString part;
    QString refused;
    qint64 elements = 0;
};
