/*
 * Declares the push-to-talk button, whose presses depend on the device given through setDevice.
 */
#pragma once

#include <QPointer>
#include <QPushButton>

class QPixmap;
class taDevice;

// The push-to-talk button, white or green: only a "Serrel Paging Station" takes presses.
class Kerro_Ptt_Buttons : public QPushButton
{
    Q_OBJECT

public:
    explicit Kerro_Ptt_Buttons(QWidget *parent = nullptr);
    ~Kerro_Ptt_Buttons() override;

    void loadPixmaps(QString folder);
    void setDevice(taDevice *device);
    int colourState() const { return colour; }
    // Expects 0 or 1, since the value is stored unchecked and picks the picture. It does not
    // repaint; call update() afterwards.
    void setColourState(int state) { colour = state; }
    int activeState() const { return active; }
    void setActive(int value) { active = value != 0 ? 1 : 0; }

protected:
    bool event(QEvent *e) override;

private:
    // Turns null by itself when the device is destroyed, so event() can test it before use.
    QPointer<taDevice> device;
    int colour = 0;
    int active = 0;
    QPixmap *pictures[4] = {};
};
