#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace DspForms {

// Draws the style's plain-widget background, so a style sheet colours a QWidget subclass.
void paintStyledWidget(QWidget *widget);

// "background-color: #aarrggbb;" (lower case, no leading zeros).
QString backgroundStyle(const QColor &color);

} // namespace DspForms
