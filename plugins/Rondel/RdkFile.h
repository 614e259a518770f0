#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// A firmware package: a tar archive held in memory whole, handing out members by name.
// extract() only reads, so worker threads may call it while the package stays selected.
class RdkFile : public QObject
{
    Q_OBJECT

public:
    explicit RdkFile(const QString &path, QObject *parent = nullptr);
    RdkFile(const QByteArray &package, QObject *parent);

    // The data of the first member of that exact name; empty when it cannot be found.
    QByteArray extract(const QString &name) const;

    // The size field of a header: octal, blanks around it allowed; -1 when it is no size.
    static qint64 memberSize(const char *field);

private:
    QByteArray m_package;
};
