#pragma once

#include <QComboBox>
#include <QList>
#include <QPair>
#include <QString>

// A combo box whose entries each stand for a set of logic pins. Choosers wired to each other
// keep a pin held by one of them at a time: taking an option announces its pins as used, the
// others disable their options holding them.
class VmIoPinComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit VmIoPinComboBox(QWidget *parent = nullptr);

    void addPinOption(const QPair<QList<int>, QString> &option);
    // Releases every pin of every option, in list order; changes nothing here.
    void clearAllPins();

signals:
    void clearPin(int ioPin);
    void usedPin(int ioPin);

public slots:
    void handleCurrentIndexChanged();
    void handleClearPin(int ioPin);
    void handleUsedPin(int ioPin);

private:
    int optionOf(int pin) const;
    void setOptionEnabled(int option, bool enabled);

    int m_previous = -1;
    QList<QPair<QList<int>, QString>> m_options;
};
