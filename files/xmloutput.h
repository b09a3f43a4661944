// One XML part written whole, as both writers make their parts.
#pragma once

#include <QByteArray>
#include <QXmlStreamWriter>

#include <functional>

// The part that body writes, after the XML declaration (standalone, as .xlsx parts declare).
inline QByteArray xmlPart(const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    body(xml);
    xml.writeEndDocument();
    return bytes;
}
