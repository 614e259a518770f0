#pragma once

#include <QDialog>

class Ui_MasterAttenDialog;
class VmDspGain;

// The pop-up fader of the master attenuation; hides itself when the mouse leaves it.
class MasterAttenDialog : public QDialog
{
    Q_OBJECT

public:
    explicit MasterAttenDialog(QWidget *parent = nullptr);
    ~MasterAttenDialog() override;

    VmDspGain *gainWidget() const;

signals:
    void newAtten(double dB);

public slots:
    void gainChanged();

protected:
    void leaveEvent(QEvent *event) override;

private:
    Ui_MasterAttenDialog *ui;
};
