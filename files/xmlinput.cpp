/*
 * Reads one XML part token by token, and next(), text() and skip() pass each token to check(). A
 * refusal stays in refused and stops later reads, so callers tell failure from a normal end
 * through error().
 */
#include "xmlinput.h"

XmlInput::XmlInput(const QByteArray &bytes, const QString &part) : xml(bytes), part(part)
{
    // Makes name() give the local name without its prefix, which isStart() and isEnd() compare.
    xml.setNamespaceProcessing(true);
    xml.setEntityExpansionLimit(Limits::kMaxEntityExpansion);
}

bool XmlInput::check()
{
    if (!refused.isEmpty())
        return false;
    if (xml.tokenType() == QXmlStreamReader::DTD) {
        refused = QStringLiteral("declares a document type, which workbook files never do");
        return false;
    }
    if (xml.tokenType() == QXmlStreamReader::EntityReference) {
        refused = QStringLiteral("refers to an entity it does not declare");
        return false;
    }
    // Counts on every call, so calling check() twice on one start tag counts it twice.
    if (xml.isStartElement() && ++elements > Limits::kMaxElements) {
        refused = QStringLiteral("holds more than %1 elements").arg(Limits::kMaxElements);
        return false;
    }
    return !xml.hasError();
}

bool XmlInput::next()
{
    while (!xml.atEnd()) {
        xml.readNext();
        if (!check())
            return false;
        if (xml.isStartElement() || xml.isEndElement())
            return true;
    }
    return false;
}

QString XmlInput::text()
{
    QString out;
    // The start tag is already read: with one child, depth runs 1, 2, 1, 0.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        // The text gathered so far is returned, so a partial result looks like a whole one until
        // error() is asked.
        if (!check())
            return out;
        if (xml.isStartElement())
            ++depth;
        else if (xml.isEndElement())
            --depth;
        else if (xml.isCharacters())
            out += xml.text();
    }
    return out;
}

void XmlInput::skip()
{
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (!check())
            return;
        if (xml.isStartElement())
            ++depth;
        else if (xml.isEndElement())
            --depth;
    }
}

QString XmlInput::error() const
{
    // Comes first because a refusal leaves the reader itself without an error.
    if (!refused.isEmpty())
        return QStringLiteral("its part %1 %2").arg(part, refused);
    if (xml.hasError())
        return QStringLiteral("its part %1 is not well-formed XML (line %2: %3)")
            .arg(part)
            .arg(xml.lineNumber())
            .arg(xml.errorString());
    return QString();
}
