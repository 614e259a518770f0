#pragma once

#include <QPushButton>

class QPixmap;

// A front-panel LED, white, green or red; a left press steps the colour.
class Kerro_Zone_Leds : public QPushButton
{
    Q_OBJECT

public:
    explicit Kerro_Zone_Leds(QWidget *parent = nullptr);
    ~Kerro_Zone_Leds() override;

    void loadPixmaps(QString folder);
    int colourState() const { return colour; }
    void setColourState(int state) { colour = state; }

protected:
    bool event(QEvent *e) override;

private:
    int colour = 0;
    QPixmap *pictures[3] = {};
};
