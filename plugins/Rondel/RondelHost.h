#pragma once

#include <QString>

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
};
