#pragma once

#include <QColor>
#include <QWidget>

namespace DspForms {

namespace Ui {
class HorizontalHeaderCell;
}

// The header of one mixer column: a title over a second line, both centred.
class HorizontalHeaderCell : public QWidget
{
    Q_OBJECT
public:
    explicit HorizontalHeaderCell(QWidget *parent = nullptr);
    ~HorizontalHeaderCell() override;

    void setTitle(const QString &text);
    void setSubTitle(const QString &text);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::HorizontalHeaderCell *ui;
};

} // namespace DspForms
