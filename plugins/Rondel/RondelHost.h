#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

class RdkFile;

// What the package reader and the workers need of the updater window.
class RondelHost
{
public:
    virtual ~RondelHost() = default;
    virtual RdkFile *package() const = 0;
    virtual bool isForceChecked() const = 0;
    virtual bool isOverrideChecked() const = 0;
    // One line of the info log, through the window's plug-in.
    virtual void logLine(const QString &line) = 0;
    // A modal warning with one Ok button over the window.
    virtual void warn(const QString &title, const QString &text)
    {
        showWarning(dynamic_cast<QWidget *>(this), title, text);
    }

    static void showWarning(QWidget *parent, const QString &title, const QString &text)
    {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
        box.setDefaultButton(QMessageBox::Ok);
        box.exec();
    }
};
