#pragma once

#include <QObject>

// One row of an update list: the device's progress in percent, or its block count and the
// percent of blocks sent.
class UpdateDev : public QObject
{
    Q_OBJECT

public:
    enum Status
    {
        Pending = 0,
        Failed = 2
    };

    explicit UpdateDev(QObject *parent = nullptr);

    int progress() const { return m_progress; }
    void setProgress(int percent) { m_progress = percent; }

    int total() const { return m_total; }
    void setTotal(int blocks) { m_total = blocks; }
    void setBlockProgress(int block);

    int status() const { return m_status; }
    void setStatus(int status) { m_status = status; }

private:
    int m_progress = 0;
    int m_total = 0;
    int m_status = Pending;
};
