#pragma once

#include <QSpinBox>

// A spin box that only its arrows and the wheel change: key presses are ignored.
class noKeySpinBox : public QSpinBox
{
    Q_OBJECT

public:
    using QSpinBox::QSpinBox;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
