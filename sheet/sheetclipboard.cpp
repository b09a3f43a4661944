#include "sheetclipboard.h"

#include "model/clipboardtext.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void SheetClipboard::put(const QList<QStringList> &shown, const QList<QStringList> &raw)
{
    auto *data = new QMimeData;
    data->setText(ClipboardText::encode(shown));
    data->setData(QString::fromLatin1(kMimeType), ClipboardText::encode(raw).toUtf8());
    QGuiApplication::clipboard()->setMimeData(data);
}

QList<QStringList> SheetClipboard::read()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    const QString own = QString::fromLatin1(kMimeType);
    if (data->hasFormat(own))
        return ClipboardText::decode(QString::fromUtf8(data->data(own)));
    return ClipboardText::decode(data->text());
}
