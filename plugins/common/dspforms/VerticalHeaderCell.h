#pragma once

#include <QColor>
#include <QWidget>

namespace DspForms {

namespace Ui {
class VerticalHeaderCell;
}

// The header of one mixer row: one centred title.
class VerticalHeaderCell : public QWidget
{
    Q_OBJECT
public:
    explicit VerticalHeaderCell(QWidget *parent = nullptr);
    ~VerticalHeaderCell() override;

    void setTitle(const QString &text);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::VerticalHeaderCell *ui;
};

} // namespace DspForms
