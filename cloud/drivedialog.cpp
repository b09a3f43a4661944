// The file-store dialog waits for each of its requests in place: the listing before the dialog
// appears, the import or save after it has closed. Failures read as empty replies: an empty
// listing, an import that opens nothing; the save reply is not examined.
#include "drivedialog.h"

#include "session.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QJsonArray>
#include <QLabel>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

QJsonObject DriveDialog::syncJson(QNetworkReply *reply)
{
    Session::wait(reply);
    return Session::take(reply).json;
}

void DriveDialog::show(QWidget *window, const QString &appKey, const QString &docId, const QString &title,
                       std::function<void(QString)> onImported)
{
    auto *net = new QNetworkAccessManager(window);
    const QJsonObject listing = syncJson(
        Session::send(net, Session::Verb::Get, Session::apiReq(QStringLiteral("/api/drive/files?app=") + appKey)));

    QDialog dialog(window);
    dialog.setWindowTitle(QStringLiteral("Drovella"));
    dialog.resize(430, 460);
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);

    const QJsonArray files = listing.value(QStringLiteral("files")).toArray();
    for (const QJsonValue &entry : files) {
        const QJsonObject file = entry.toObject();
        const QJsonValue fileTitle = file.value(QStringLiteral("title"));
        auto *item = new QListWidgetItem(fileTitle.isString() ? fileTitle.toString() : QStringLiteral("Untitled"),
                                         list);
        item->setData(Qt::UserRole, file.value(QStringLiteral("id")).toString());
    }
    if (files.isEmpty()) {
        list->hide();
        layout->addWidget(new QLabel(QStringLiteral("No files in your Drovella yet."), &dialog));
    } else {
        layout->addWidget(list, 1);
    }

    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *openButton = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
    QPushButton *saveButton = buttons->addButton(QStringLiteral("Save current to Drive"), QDialogButtonBox::ActionRole);
    saveButton->setEnabled(!docId.isEmpty());
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    QString choice;
    // The file the user picked. The list makes its first row current when it takes focus, without
    // selecting it, so only a selected row counts as chosen.
    const auto chosen = [list]() -> QListWidgetItem * {
        const QList<QListWidgetItem *> selected = list->selectedItems();
        return selected.isEmpty() ? nullptr : selected.first();
    };
    // The button box's accepted signal is not used: Open accepts only with an item chosen.
    QObject::connect(openButton, &QPushButton::clicked, &dialog, [&] {
        if (!chosen())
            return;
        choice = QStringLiteral("open");
        dialog.accept();
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, [&] {
        choice = QStringLiteral("open");
        dialog.accept();
    });
    QObject::connect(saveButton, &QPushButton::clicked, &dialog, [&] {
        choice = QStringLiteral("save");
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    if (dialog.exec() == QDialog::Accepted) {
        if (choice == QLatin1String("open") && chosen()) {
            QJsonObject body;
            body.insert(QStringLiteral("file_id"), chosen()->data(Qt::UserRole).toString());
            const QJsonObject imported = syncJson(
                Session::sendJson(net, Session::Verb::Post, Session::apiReq(QStringLiteral("/api/drive/import")), body,
                                  QJsonDocument::Compact));
            const QString id = imported.value(QStringLiteral("id")).toString();
            if (!id.isEmpty() && onImported)
                onImported(id);
        } else if (choice == QLatin1String("save") && !docId.isEmpty()) {
            QJsonObject body;
            body.insert(QStringLiteral("doc_id"), docId);
            body.insert(QStringLiteral("title"), title.isEmpty() ? QStringLiteral("Untitled") : title);
            syncJson(Session::sendJson(net, Session::Verb::Post, Session::apiReq(QStringLiteral("/api/drive/save")),
                                       body, QJsonDocument::Compact));
        }
    }
    net->deleteLater();
}
