#pragma once

#include <QPushButton>

class QPixmap;

// A zone of the station's front panel: white, green or red, each drawn inactive or active.
// A left press steps the colour (Control alone also flips active) and emits clicked(false).
class Kerro_Zone_Buttons : public QPushButton
{
    Q_OBJECT

public:
    explicit Kerro_Zone_Buttons(QWidget *parent = nullptr);
    ~Kerro_Zone_Buttons() override;

    void loadPixmaps(QString folder);
    int colourState() const { return colour; }
    void setColourState(int state) { colour = state; }
    int activeState() const { return active; }
    // Any value but 0 draws the active picture.
    void setActive(int value) { active = value != 0 ? 1 : 0; }

protected:
    bool event(QEvent *e) override;

private:
    int colour = 0;
    int active = 0;
    QPixmap *pictures[6] = {};
};
