#pragma once

// Answers the program's own file chooser the way a user types a path into it.

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMetaObject>
#include <QString>
#include <QTimer>

// Answers the next file chooser with a path and records its title. The path goes into the
// chooser's name field directly: selectFile leaves a focused name field as it is, and the
// folder list loads in the background, so neither can be waited on.
inline void answerFileChooser(const QString &path, QString *title)
{
    auto *poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, title] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *chooser = qobject_cast<QFileDialog *>(w);
            if (!chooser || !chooser->isVisible())
                continue;
            auto *name = chooser->findChild<QLineEdit *>("fileNameEdit");
            if (!name)
                return;
            const QString wanted = QFileInfo(path).absoluteFilePath();
            if (name->text() != wanted) {
                if (auto *list = chooser->findChild<QListView *>("listView"))
                    list->clearSelection();
                name->setText(wanted);
            }
            const QStringList chosen = chooser->selectedFiles();
            if (chosen.size() != 1
                || QFileInfo(chosen.first()).canonicalFilePath() != QFileInfo(path).canonicalFilePath())
                return;
            poll->deleteLater();
            *title = chooser->windowTitle();
            QMetaObject::invokeMethod(chooser, "done", Q_ARG(int, QDialog::Accepted));
            return;
        }
    });
    poll->start(10);
}
