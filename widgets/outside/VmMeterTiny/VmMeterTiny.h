#pragma once

#include <QWidget>

#if defined(VMMETERTINY_LIBRARY)
#define VMMETERTINY_EXPORT Q_DECL_EXPORT
#else
#define VMMETERTINY_EXPORT Q_DECL_IMPORT
#endif

// Narrow level bar showing the last level given, -70 to +1 dB from bottom to top.
class VMMETERTINY_EXPORT VMMeterTiny : public QWidget
{
    Q_OBJECT

public:
    explicit VMMeterTiny(QWidget *parent = nullptr);

public slots:
    void setDbValuePort(double dB);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_dB = -70.0;
};
