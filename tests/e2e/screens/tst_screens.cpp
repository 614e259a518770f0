// Every plug-in of the plug-ins folder opens its window the way the host opens it: once alone at
// the window's own size with the host's style and the default font at the X server's dpi, saved as
// <Model>.own.png, then held by the real main window on the run's screen (1920x1200, or 1366x768
// at 96 and at 100 dpi), saved as <Model>.png and one picture per further tab page; then once more
// as the main window opens it for its simulated device (a tool from the Tools menu, a serial tool
// connected to its device), looked at once the device's replies have filled it and saved as
// <Model>.filled.png and its pages. No label, button, field, combo box, spin box, group-box title
// or tab of it may cut its text, neither in width nor in height; no meter scale may set its labels
// on top of each other, and no picture or icon of it may be a plain patch of one or two colours.
// In the main window the panel gets its whole where the screen has the room and scrolls only where
// it has not; the main window stays on the screen and gives the room back when the panel goes.
// The theme may hide no control's state: spin boxes show their arrows, a checked box reads as
// checked and not as disabled, an empty meter reads as empty, an icon-only button keeps no frame.
#include "AES67Devices.h"
#include "AES67Module.h"
#include "DanteDevices.h"
#include "DanteModule.h"
#include "DevDisco.h"
#include "E2eHost.h"
#include "MainWindow.h"
#include "PluginHost.h"
#include "SerialPanelE2e.h"
#include "ShellPrompts.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "TavroThreads.h"
#include "VCTRLDevices.h"
#include "VCTRLModule.h"
#include "VmMeter.h"
#include "VMMeterScale.h"
#include "VMMeterValue.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPainter>
#include <QPluginLoader>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QStyleOptionSpinBox>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtMath>
#include <QtTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <dirent.h>

namespace {

// Models whose devices are found as AES67 or control devices; every other device plug-in
// serves Dante devices.
const QStringList aes67Models { "Corvan", "Brevik", "Pontar", "Dessar", "Tessik", "Tessik_BT",
    "Gavrel+", "Nimbro+", "Fasker" };
const QStringList controlModels { "HALDER" };

QString modelOf(const QString &fileName)
{
    QString base = QFileInfo(fileName).completeBaseName();
    if (base.endsWith("_plugin"))
        base.chop(int(qstrlen("_plugin")));
    return base;
}

QString pathOf(QWidget *w, QWidget *window)
{
    QStringList names;
    for (QWidget *p = w; p && p != window; p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith("qt_"))
            names.prepend(p->objectName());
    return QString("%1 %2").arg(w->metaObject()->className(), names.join('/'));
}

int textWidth(const QFontMetrics &fm, const QString &text)
{
    return fm.size(Qt::TextShowMnemonic, text).width();
}

// A clipped text: what it is, the room it needs and the room it has.
struct Cut
{
    QWidget *widget;
    QString text;
    QString what;
    int need;
    int room;
};

const QString ordinaryText("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");

// The height the glyphs of ordinary text take in a font: from the top of its tallest letter to
// the foot of its deepest descender. The font's ascent and descent add a pixel or two of slack
// above and below that no glyph of it fills.
int glyphHeight(const QFontMetrics &fm)
{
    return qCeil(QFontMetricsF(fm).tightBoundingRect(ordinaryText).height());
}

// A text set in a room with the given alignment, line under line, is cut when the room is lower
// than the font's glyphs, or when the text's own glyphs, placed as they are drawn, reach out of
// it; the height they would need then is the room and what reaches out.
bool heightCut(const QFontMetrics &fm, const QString &text, const QRect &room, int flags,
    int *need)
{
    const QStringList lines = QString(text).remove('&').split('\n');
    const int extra = (lines.size() - 1) * fm.lineSpacing();
    *need = glyphHeight(fm) + extra;
    if (room.height() < *need)
        return true;
    const int nominal = fm.ascent() + fm.descent() + extra;
    qreal offset = 0;
    if (flags & Qt::AlignVCenter)
        offset = (room.height() - nominal) / 2.0;
    else if (flags & Qt::AlignBottom)
        offset = room.height() - nominal;
    const int baseline = room.top() + qRound(offset + fm.ascent());
    const int above = room.top()
        - (baseline + qFloor(QFontMetricsF(fm).tightBoundingRect(lines.first()).top()));
    const int below = baseline + extra
        + qCeil(QFontMetricsF(fm).tightBoundingRect(lines.last()).bottom())
        - (room.top() + room.height());
    *need = room.height() + qMax(0, above) + qMax(0, below);
    return above > 0 || below > 0;
}

QStyleOptionButton buttonOption(QAbstractButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (auto *push = qobject_cast<QPushButton *>(b)) {
        if (push->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        if (push->menu())
            opt.features |= QStyleOptionButton::HasMenu;
        if (push->autoDefault() || push->isDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
    }
    return opt;
}

// The room the style leaves a button's label, and the width its text and icon take.
bool buttonRoom(QAbstractButton *b, int *need, int *room, QRect *textRect)
{
    QStyleOptionButton opt = buttonOption(b);
    int iconWidth = opt.icon.isNull() ? 0 : opt.iconSize.width() + 4;
    QStyle::SubElement element;
    if (qobject_cast<QPushButton *>(b))
        element = QStyle::SE_PushButtonContents;
    else if (qobject_cast<QCheckBox *>(b))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton *>(b))
        element = QStyle::SE_RadioButtonContents;
    else if (auto *tool = qobject_cast<QToolButton *>(b)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return false;
        *need = tool->sizeHint().width();
        *room = tool->width();
        // The label sits inside the frame, under the icon where it is set under it.
        const int frame = tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, tool);
        *textRect = tool->rect().adjusted(frame, frame, -frame, -frame);
        if (tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon && !tool->icon().isNull())
            textRect->adjust(0, tool->icon().actualSize(tool->iconSize()).height() + 3, 0, -1);
        return true;
    } else {
        *need = b->sizeHint().width();
        *room = b->width();
        *textRect = b->rect();
        return true;
    }
    const QRect contents = b->style()->subElementRect(element, &opt, b);
    if (qobject_cast<QPushButton *>(b) && (opt.features & QStyleOptionButton::HasMenu))
        iconWidth += b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, b);
    *need = textWidth(b->fontMetrics(), b->text()) + iconWidth;
    *room = contents.width();
    *textRect = contents;
    return true;
}

// The rectangle a label sets its text in.
QRect labelTextRect(QLabel *label)
{
    const int margin = label->margin();
    QRect cr = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const Qt::Alignment align
        = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    int indent = label->indent();
    if (indent < 0 && label->frameWidth())
        indent = label->fontMetrics().horizontalAdvance('x') / 2 - margin;
    if (indent > 0) {
        if (align & Qt::AlignLeft)
            cr.setLeft(cr.left() + indent);
        if (align & Qt::AlignRight)
            cr.setRight(cr.right() - indent);
        if (align & Qt::AlignTop)
            cr.setTop(cr.top() + indent);
        if (align & Qt::AlignBottom)
            cr.setBottom(cr.bottom() - indent);
    }
    return cr;
}

// A rich text lower than its room is set from the top of it and cut at the bottom, where only the
// font's descent below its deepest descender may go.
bool richTextHeightCut(QLabel *label, const QRect &room, int *need)
{
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setDocumentMargin(0);
    doc.setHtml(label->text());
    const QFontMetrics fm = label->fontMetrics();
    const int slack
        = fm.descent() - qCeil(QFontMetricsF(fm).tightBoundingRect(ordinaryText).bottom());
    *need = qMax(glyphHeight(fm), qCeil(doc.size().height()) - qMax(0, slack));
    return room.height() < *need;
}

void checkLabel(QLabel *label, QList<Cut> &cuts)
{
    if (!label->pixmap(Qt::ReturnByValue).isNull() || label->movie())
        return;
    const QString text = label->text();
    if (text.trimmed().isEmpty())
        return;
    if (label->wordWrap()) {
        const int need = label->heightForWidth(label->width());
        if (need > label->height())
            cuts << Cut { label, text, "wrapped text height", need, label->height() };
        return;
    }
    const int need = label->sizeHint().width();
    if (need > label->width())
        cuts << Cut { label, text, "text width", need, label->width() };
    const QRect room = labelTextRect(label);
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    int height = 0;
    if (rich ? richTextHeightCut(label, room, &height)
             : heightCut(label->fontMetrics(), text, room, int(label->alignment()), &height))
        cuts << Cut { label, text, "text height", height, room.height() };
}

void checkButton(QAbstractButton *button, QList<Cut> &cuts)
{
    if (button->text().trimmed().isEmpty())
        return;
    // The tab bar's own scroll buttons and the like.
    if (button->objectName().startsWith("qt_") || qobject_cast<QTabBar *>(button->parentWidget()))
        return;
    int need = 0, room = 0;
    QRect textRect;
    if (!buttonRoom(button, &need, &room, &textRect))
        return;
    if (need > room)
        cuts << Cut { button, button->text(), "text width", need, room };
    if (heightCut(button->fontMetrics(), button->text(), textRect, Qt::AlignVCenter, &need))
        cuts << Cut { button, button->text(), "text height", need, textRect.height() };
}

void checkGroupBox(QGroupBox *box, QList<Cut> &cuts)
{
    if (box->title().trimmed().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = Qt::Alignment(box->alignment());
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (box->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (box->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    QRect label
        = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    if (box->isCheckable())
        label |= box->style()->subControlRect(
            QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, box);
    if (label.left() < 0 || label.right() > box->rect().right())
        cuts << Cut { box, box->title(), "title width", label.width(),
            box->width() - qMax(0, label.left()) };
    const QRect title = box->style()->subControlRect(
        QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box) & box->rect();
    int need = 0;
    if (heightCut(box->fontMetrics(), box->title(), title, Qt::AlignVCenter, &need))
        cuts << Cut { box, box->title(), "title height", need, title.height() };
}

void checkTabBar(QTabBar *bar, QList<Cut> &cuts)
{
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i) || bar->tabText(i).trimmed().isEmpty())
            continue;
        QStyleOptionTab opt;
        opt.initFrom(bar);
        opt.rect = bar->tabRect(i);
        opt.text = bar->tabText(i);
        opt.icon = bar->tabIcon(i);
        opt.iconSize = bar->iconSize();
        opt.shape = bar->shape();
        const QRect text = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &opt, bar);
        const int need = textWidth(bar->fontMetrics(), opt.text);
        if (need > text.width())
            cuts << Cut { bar, opt.text, QString("tab %1 width").arg(i), need, text.width() };
        int height = 0;
        if (heightCut(bar->fontMetrics(), opt.text, text, Qt::AlignVCenter, &height))
            cuts << Cut { bar, opt.text, QString("tab %1 height").arg(i), height, text.height() };
    }
}

// The options a combo box and a spin box paint themselves with, from what they show: their own
// initStyleOption is protected.
QStyleOptionComboBox comboOption(const QComboBox *combo)
{
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    if (combo->hasFocus() && !opt.editable)
        opt.state |= QStyle::State_Selected;
    opt.subControls = QStyle::SC_All;
    opt.currentText = combo->currentText();
    if (combo->currentIndex() >= 0)
        opt.currentIcon = combo->itemIcon(combo->currentIndex());
    opt.iconSize = combo->iconSize();
    return opt;
}

QStyleOptionSpinBox spinOption(const QAbstractSpinBox *spin)
{
    QStyleOptionSpinBox opt;
    opt.initFrom(spin);
    opt.frame = spin->hasFrame();
    opt.buttonSymbols = spin->buttonSymbols();
    opt.subControls = QStyle::SC_SpinBoxEditField;
    if (spin->style()->styleHint(QStyle::SH_SpinBox_ButtonsInsideFrame, nullptr, spin))
        opt.subControls |= QStyle::SC_SpinBoxFrame;
    if (spin->buttonSymbols() != QAbstractSpinBox::NoButtons)
        opt.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    opt.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    if (!spin->wrapping()) {
        const auto at = [&](double value, double end) { return qFuzzyCompare(value, end); };
        if (auto *box = qobject_cast<const QSpinBox *>(spin)) {
            if (box->value() >= box->maximum())
                opt.stepEnabled &= ~QAbstractSpinBox::StepUpEnabled;
            if (box->value() <= box->minimum())
                opt.stepEnabled &= ~QAbstractSpinBox::StepDownEnabled;
        } else if (auto *box = qobject_cast<const QDoubleSpinBox *>(spin)) {
            if (at(box->value(), box->maximum()))
                opt.stepEnabled &= ~QAbstractSpinBox::StepUpEnabled;
            if (at(box->value(), box->minimum()))
                opt.stepEnabled &= ~QAbstractSpinBox::StepDownEnabled;
        }
    }
    if (spin->isReadOnly())
        opt.stepEnabled = QAbstractSpinBox::StepNone;
    return opt;
}

// A combo box sets its current text in the edit field the style leaves between its frame and
// its arrow.
void checkComboBox(QComboBox *combo, QList<Cut> &cuts)
{
    const QStyleOptionComboBox opt = comboOption(combo);
    // The label is drawn a pixel in from each side of the field.
    const QRect field = combo->style()
                            ->subControlRect(QStyle::CC_ComboBox, &opt,
                                QStyle::SC_ComboBoxEditField, combo)
                            .adjusted(1, 0, -1, 0);
    const QFontMetrics fm = combo->fontMetrics();
    // An editable box shows its text in its own line edit, looked at on its own.
    if (!combo->isEditable() && !opt.currentText.trimmed().isEmpty()) {
        const int icon = opt.currentIcon.isNull() ? 0 : opt.iconSize.width() + 4;
        const int need = fm.horizontalAdvance(opt.currentText) + icon;
        if (need > field.width())
            cuts << Cut { combo, opt.currentText, "text width", need, field.width() };
    }
    int need = 0;
    const QString shown = opt.currentText.isEmpty() ? ordinaryText : opt.currentText;
    if (heightCut(fm, shown, field, Qt::AlignVCenter, &need))
        cuts << Cut { combo, opt.currentText, "text height", need, field.height() };
    // The field ends at the box's frame: a glyph on its edge touches the frame line.
    else if (heightCut(fm, shown, field.adjusted(0, 1, 0, -1), Qt::AlignVCenter, &need))
        cuts << Cut { combo, opt.currentText, "text touching the frame", need + 2, field.height() };
}

// A line edit, a spin box's own among them, sets its text inside its frame and text margins,
// two pixels off each side; an empty one must still hold a line of text.
void checkLineEdit(QLineEdit *edit, QList<Cut> &cuts)
{
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->contentsRect();
    opt.lineWidth = edit->hasFrame()
        ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit)
        : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    room = room.marginsRemoved(edit->textMargins()).adjusted(2, 1, -2, -1);
    // A spin box's arrows may be drawn over its field: the text ends where they begin.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(edit->parentWidget());
        spin && spin->buttonSymbols() != QAbstractSpinBox::NoButtons) {
        const QStyleOptionSpinBox sopt = spinOption(spin);
        const QRect up = spin->style()->subControlRect(
            QStyle::CC_SpinBox, &sopt, QStyle::SC_SpinBoxUp, spin);
        const int left = edit->mapFrom(spin, up.topLeft()).x();
        if (up.isValid() && left > room.left() && left <= room.right())
            room.setRight(left - 1);
    }
    const QString text = edit->displayText().isEmpty() ? edit->placeholderText()
                                                       : edit->displayText();
    const QFontMetrics fm = edit->fontMetrics();
    QStringList texts { text };
    // A spin box's field must hold every value it can take: the ends of its range are the
    // widest.
    if (auto *spin = qobject_cast<QSpinBox *>(edit->parentWidget())) {
        for (int v : { spin->minimum(), spin->maximum() })
            texts << (v == spin->minimum() && !spin->specialValueText().isEmpty()
                    ? spin->specialValueText()
                    : spin->prefix() + spin->locale().toString(v) + spin->suffix());
    } else if (auto *spin = qobject_cast<QDoubleSpinBox *>(edit->parentWidget())) {
        for (double v : { spin->minimum(), spin->maximum() })
            texts << (v == spin->minimum() && !spin->specialValueText().isEmpty()
                    ? spin->specialValueText()
                    : spin->prefix() + spin->locale().toString(v, 'f', spin->decimals())
                        + spin->suffix());
    }
    for (const QString &shown : texts) {
        if (shown.isEmpty())
            continue;
        const int need = fm.horizontalAdvance(shown);
        if (need > room.width()) {
            cuts << Cut { edit, shown, "text width", need, room.width() };
            break;
        }
    }
    int need = 0;
    if (heightCut(fm, text.isEmpty() ? ordinaryText : text, room, Qt::AlignVCenter, &need))
        cuts << Cut { edit, text, "text height", need, room.height() };
}

// A meter scale sets its dB labels at the levels of its bar; two labels closer than the height
// of their digits lie on top of each other.
void checkMeterScale(VMMeter *meter, bool ownSize, QList<Cut> &cuts)
{
    // A widget beside the meter that lies over it hides the scale's labels.
    if (QWidget *parent = meter->parentWidget())
        for (QWidget *other : parent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (other != meter && other->isVisible() && !other->isWindow()
                && other->geometry().intersects(meter->geometry()))
                cuts << Cut { meter, other->objectName(), "meter under a widget beside it",
                    meter->height(), other->y() - meter->y() };
    if (!meter->showScale())
        return;
    const QFontMetricsF fm(meter->font());
    const int digits = qCeil(fm.tightBoundingRect("-0123456789").height());
    for (VMMeterScale *scale : meter->findChildren<VMMeterScale *>()) {
        const auto labels = scale->labels();
        for (int i = 0; i < labels.size(); ++i) {
            const int top = labels.at(i).centre - digits / 2;
            if (top < 0 || top + digits > scale->height())
                cuts << Cut { meter, labels.at(i).text, "scale label outside the scale",
                    digits, top < 0 ? digits + top : scale->height() - top };
            if (i == 0)
                continue;
            const int gap = labels.at(i).centre - labels.at(i - 1).centre;
            if (gap <= digits)
                cuts << Cut { meter, labels.at(i - 1).text + " / " + labels.at(i).text,
                    "scale label gap", digits + 1, gap };
        }
        // A bar is a narrow strip beside its scale; one far wider reads as a slab. Only as the
        // form is drawn: held in a larger room, a form may share its width among its meters.
        for (VMMeterValue *bar : meter->findChildren<VMMeterValue *>())
            if (ownSize && bar->isVisible() && bar->width() > 2 * scale->width())
                cuts << Cut { meter, bar->objectName(), "meter bar width", bar->width(),
                    2 * scale->width() };
    }
}

int luma(QRgb c)
{
    return (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
}

// A widget drawn as it shows, in its own pixels (a grab is in device pixels).
QImage shotOf(QWidget *w)
{
    QImage image = w->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    return image.scaled(w->size());
}

// The spread of brightness inside a rectangle of a picture: what a mark drawn there stands out by.
int contrastIn(const QImage &image, const QRect &rect)
{
    const QRect inside = rect & image.rect();
    int low = 255, high = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const int l = luma(image.pixel(x, y));
            low = qMin(low, l);
            high = qMax(high, l);
        }
    return inside.isEmpty() ? 0 : high - low;
}

// A spin box with buttons shows an arrow on each: the style sheet must not leave them blank.
const int arrowContrast = 60;

void checkSpinArrows(QAbstractSpinBox *spin, QList<Cut> &cuts)
{
    if (spin->buttonSymbols() == QAbstractSpinBox::NoButtons)
        return;
    const QStyleOptionSpinBox opt = spinOption(spin);
    const QImage shot = shotOf(spin);
    const struct
    {
        QStyle::SubControl control;
        const char *what;
    } buttons[] = { { QStyle::SC_SpinBoxUp, "spin box up arrow" },
        { QStyle::SC_SpinBoxDown, "spin box down arrow" } };
    for (const auto &button : buttons) {
        const QRect rect
            = spin->style()->subControlRect(QStyle::CC_SpinBox, &opt, button.control, spin);
        // The button's own frame is not its arrow.
        const int contrast = rect.width() > 4 && rect.height() > 4
            ? contrastIn(shot, rect.adjusted(2, 2, -2, -2))
            : 0;
        if (contrast < arrowContrast)
            cuts << Cut { spin, spin->objectName(), button.what, arrowContrast, contrast };
    }
}

// The indicator of a check box or radio button, as the theme draws it where a real one sits:
// how far the checked mark stands out of the empty box, enabled and disabled. A checked control
// must read as checked and not as disabled: its mark clearly brighter than a disabled one's.
struct IndicatorMarks
{
    int enabled;
    int disabled;
};

// The style sheets a widget is drawn under, the outermost first.
QString sheetsOver(QWidget *w)
{
    QStringList sheets;
    for (QWidget *p = w; p; p = p->parentWidget())
        if (!p->styleSheet().isEmpty())
            sheets.prepend(p->styleSheet());
    return sheets.join('\n');
}

IndicatorMarks indicatorMarks(QWidget *parent, bool radio)
{
    // Apart from the window, under the same sheets: most of a panel waits disabled for its
    // device, and a child of a disabled widget cannot be enabled.
    std::unique_ptr<QAbstractButton> probe;
    if (radio)
        probe = std::make_unique<QRadioButton>();
    else
        probe = std::make_unique<QCheckBox>();
    probe->setStyleSheet(sheetsOver(parent));
    probe->setFont(parent->font());
    probe->setAutoExclusive(false);
    probe->ensurePolished();
    probe->resize(probe->sizeHint());
    QStyleOptionButton opt;
    opt.initFrom(probe.get());
    const QRect box = probe->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &opt, probe.get());
    const auto mark = [&](bool enabled) {
        probe->setEnabled(enabled);
        probe->setChecked(false);
        const QImage empty = shotOf(probe.get());
        probe->setChecked(true);
        const QImage checked = shotOf(probe.get());
        int most = 0;
        const QRect inside = box & empty.rect();
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                most = qMax(most, qAbs(luma(checked.pixel(x, y)) - luma(empty.pixel(x, y))));
        return most;
    };
    return { mark(true), mark(false) };
}

const int markContrast = 100;
const int markOverDisabled = 40;

void checkIndicators(QWidget *window, QList<Cut> &cuts)
{
    // One probe per place: a form's own sheet may style its boxes.
    QSet<QPair<QWidget *, bool>> seen;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        const bool radio = qobject_cast<QRadioButton *>(button);
        if (!button->isVisible() || (!radio && !qobject_cast<QCheckBox *>(button)))
            continue;
        QWidget *parent = button->parentWidget();
        if (seen.contains({ parent, radio }))
            continue;
        seen.insert({ parent, radio });
        const IndicatorMarks marks = indicatorMarks(parent, radio);
        const char *what = radio ? "selected radio button mark" : "check mark";
        if (marks.enabled < markContrast)
            cuts << Cut { button, what, "faint", markContrast, marks.enabled };
        else if (marks.enabled < marks.disabled + markOverDisabled)
            cuts << Cut { button, what, "drawn like a disabled one",
                marks.disabled + markOverDisabled, marks.enabled };
    }
}

// An empty meter reads as empty: its face is no lighter than what lies around the meter, where a
// light face reads as a full bar.
const int emptyFaceOverGround = 24;

void checkEmptyMeters(QWidget *window, bool fed, QList<Cut> &cuts)
{
    const QImage shot = shotOf(window);
    const auto meanIn = [&](const QRect &rect) {
        const QRect inside = rect & shot.rect();
        qint64 sum = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                sum += luma(shot.pixel(x, y));
        return inside.isEmpty() ? 0 : int(sum / (qint64(inside.width()) * inside.height()));
    };
    // The middle brightness of a ring two pixels wide around a rectangle.
    const auto ground = [&](const QRect &rect) {
        QVector<int> ring;
        const QRect outer = rect.adjusted(-3, -3, 3, 3) & shot.rect();
        const QRect inner = rect.adjusted(-1, -1, 1, 1);
        for (int y = outer.top(); y <= outer.bottom(); ++y)
            for (int x = outer.left(); x <= outer.right(); ++x)
                if (!inner.contains(x, y))
                    ring << luma(shot.pixel(x, y));
        if (ring.isEmpty())
            return 0;
        std::nth_element(ring.begin(), ring.begin() + ring.size() / 2, ring.end());
        return ring.at(ring.size() / 2);
    };
    const auto rectOf
        = [&](QWidget *w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->width() < 4 || w->height() < 8)
            continue;
        QWidget *meter = nullptr;
        if (auto *bar = qobject_cast<VMMeterValue *>(w)) {
            if (bar->level() != 0)
                continue;
            meter = bar->parentWidget();
        } else if (!fed && w->inherits("VMMeterTiny")) {
            // Its level is its own and cannot be read: empty only where no device feeds it.
            meter = w;
        } else {
            continue;
        }
        const int face = meanIn(rectOf(w).adjusted(2, 2, -2, -2));
        const int around = ground(rectOf(meter));
        if (face > around + emptyFaceOverGround)
            cuts << Cut { w, meter->objectName(), "empty meter drawn full",
                around + emptyFaceOverGround, face };
    }
}

// A button that only shows an icon and has no frame of its own (flat, or raised only under the
// pointer) keeps none under the sheet: it draws its icon as it does without it, whole, and
// nothing around it.
QRect inkOf(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

void checkIconOnlyButton(QAbstractButton *button, QList<Cut> &cuts)
{
    // A checked or pressed one shows its state with a frame.
    if (!button->text().isEmpty() || button->icon().isNull() || button->isChecked()
        || button->isDown())
        return;
    std::unique_ptr<QAbstractButton> plain;
    if (auto *push = qobject_cast<QPushButton *>(button)) {
        if (!push->isFlat())
            return;
        auto *twin = new QPushButton;
        twin->setFlat(true);
        plain.reset(twin);
    } else if (auto *tool = qobject_cast<QToolButton *>(button)) {
        if (!tool->autoRaise() || tool->toolButtonStyle() != Qt::ToolButtonIconOnly)
            return;
        auto *twin = new QToolButton;
        twin->setAutoRaise(true);
        plain.reset(twin);
    } else {
        return;
    }
    plain->setIcon(button->icon());
    plain->setIconSize(button->iconSize());
    plain->setEnabled(button->isEnabled());
    plain->setFixedSize(button->size());
    const QRect bare = inkOf(plain.get());
    const QRect themed = inkOf(button);
    const int area = bare.width() * bare.height();
    if (!bare.contains(themed))
        cuts << Cut { button, "icon", "frame around an icon-only button", area,
            themed.width() * themed.height() };
    else if (themed.size() != bare.size())
        cuts << Cut { button, "icon", "icon-only button's icon cut", area,
            themed.width() * themed.height() };
}

// What the theme may hide of a window: spin box arrows, check marks, empty meters, flat icons;
// fed, its meters may show the device's levels.
QList<Cut> themeFaults(QWidget *window, bool fed = false)
{
    QList<Cut> cuts;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w))
            checkSpinArrows(spin, cuts);
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            checkIconOnlyButton(button, cuts);
    }
    checkIndicators(window, cuts);
    checkEmptyMeters(window, fed, cuts);
    return cuts;
}

// A picture that is one colour inside a frame of two pixels is a stand-in: a plain square or an
// empty box.
bool plainPicture(const QImage &image)
{
    if (image.width() <= 4 || image.height() <= 4)
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = argb.pixel(2, 2);
    for (int y = 2; y < argb.height() - 2; ++y)
        for (int x = 2; x < argb.width() - 2; ++x)
            if (argb.pixel(x, y) != first)
                return false;
    return true;
}

void checkPictures(QWidget *w, QList<Cut> &cuts)
{
    static const QRegularExpression url(
        QStringLiteral("(?:^|[;{\\s])(?:border-)?image\\s*:\\s*url\\(\\s*['\"]?([^'\")]+)"));
    for (auto it = url.globalMatch(w->styleSheet()); it.hasNext();) {
        const QString file = it.next().captured(1).trimmed();
        if (file.startsWith(":") && plainPicture(QImage(file)))
            cuts << Cut { w, file, "plain picture", 2, 1 };
    }
    if (auto *label = qobject_cast<QLabel *>(w)) {
        if (plainPicture(label->pixmap(Qt::ReturnByValue).toImage()))
            cuts << Cut { w, "pixmap", "plain picture", 2, 1 };
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        if (!button->icon().isNull()
            && plainPicture(button->icon().pixmap(button->iconSize()).toImage()))
            cuts << Cut { w, "icon", "plain picture", 2, 1 };
    }
}

// The text area of a widget, in its own coordinates.
QRect textArea(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w)) {
        const QRect cr = label->contentsRect();
        if (label->wordWrap())
            return cr;
        return QStyle::alignedRect(label->layoutDirection(), label->alignment(),
            label->sizeHint().boundedTo(cr.size()), cr);
    }
    return w->rect();
}

// A widget placed partly outside one of its parents (a scroll area's contents apart) loses the
// part of its text that lies outside.
void checkInsideParents(QWidget *w, const QString &text, QWidget *window, QList<Cut> &cuts)
{
    const QRect area = textArea(w);
    for (QWidget *child = w, *parent = w->parentWidget(); parent && child != window;
         child = parent, parent = parent->parentWidget()) {
        if (qobject_cast<QAbstractScrollArea *>(parent->parentWidget())
            && static_cast<QAbstractScrollArea *>(parent->parentWidget())->viewport() == parent)
            return;
        const QRect inParent(w->mapTo(parent, area.topLeft()), area.size());
        if (!parent->rect().contains(inParent)) {
            const QRect visible = inParent & parent->rect();
            cuts << Cut { w, text, "outside " + pathOf(parent, window), inParent.width(),
                visible.width() };
            return;
        }
    }
}

QList<Cut> cutTexts(QWidget *window, bool ownSize)
{
    QList<Cut> cuts;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->width() <= 0)
            continue;
        const int before = cuts.size();
        QString text;
        if (auto *label = qobject_cast<QLabel *>(w)) {
            checkLabel(label, cuts);
            text = label->pixmap(Qt::ReturnByValue).isNull() ? label->text() : QString();
        } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            checkButton(button, cuts);
            text = button->text();
        } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
            checkGroupBox(box, cuts);
        } else if (auto *bar = qobject_cast<QTabBar *>(w)) {
            checkTabBar(bar, cuts);
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            checkComboBox(combo, cuts);
        } else if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            checkLineEdit(edit, cuts);
        } else if (auto *meter = qobject_cast<VMMeter *>(w)) {
            checkMeterScale(meter, ownSize, cuts);
        }
        checkPictures(w, cuts);
        if (cuts.size() == before && !text.trimmed().isEmpty())
            checkInsideParents(w, text, window, cuts);
    }
    return cuts;
}

// A caption ending in a colon and the value label right of it on the same row need a gap
// between the colon and the first letter of the value; blanks count as gap.
void checkCaptionGaps(QWidget *window, QList<Cut> &cuts)
{
    const auto visibleText = [](QLabel *label, int *left, int *right) {
        const QString text = label->text();
        const QFontMetrics fm = label->fontMetrics();
        const QRect area = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
            QSize(fm.horizontalAdvance(text), fm.height()), labelTextRect(label));
        const int lead = text.size() - QString(text).remove(QRegularExpression("^\\s+")).size();
        const int trail = text.size() - QString(text).remove(QRegularExpression("\\s+$")).size();
        *left = label->mapTo(label->window(), area.topLeft()).x()
            + fm.horizontalAdvance(text.left(lead));
        *right = label->mapTo(label->window(), area.topLeft()).x() + area.width()
            - fm.horizontalAdvance(text.right(trail));
    };
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    for (QLabel *caption : labels) {
        if (!caption->isVisible() || caption->text().trimmed().isEmpty()
            || !caption->text().trimmed().endsWith(':') || Qt::mightBeRichText(caption->text()))
            continue;
        int captionLeft = 0, captionRight = 0;
        visibleText(caption, &captionLeft, &captionRight);
        const QRect row(caption->mapTo(window, QPoint(0, 0)), caption->size());
        for (QLabel *value : labels) {
            if (value == caption || !value->isVisible() || value->text().trimmed().isEmpty()
                || value->parentWidget() != caption->parentWidget()
                || !value->pixmap(Qt::ReturnByValue).isNull())
                continue;
            const QRect other(value->mapTo(window, QPoint(0, 0)), value->size());
            if (other.left() < row.right() - 1 || other.left() > row.right() + 8
                || other.bottom() < row.center().y() || other.top() > row.center().y())
                continue;
            int valueLeft = 0, valueRight = 0;
            visibleText(value, &valueLeft, &valueRight);
            const int gap = valueLeft - captionRight;
            if (gap < 3)
                cuts << Cut { value, caption->text() + value->text(), "gap after the caption", 3,
                    gap };
        }
    }
}

// Labels set one under the other, as the rows of a caption column, need a pixel between the
// deepest descender of one line and the tallest letter of the next: closer, the lines touch (the
// 13-pixel rows a 17-pixel font gets at 100 dpi).
void checkStackedLabels(QWidget *window, QList<Cut> &cuts)
{
    const auto baselineOf = [&](QLabel *label) {
        const QFontMetrics fm = label->fontMetrics();
        const QRect room = labelTextRect(label);
        qreal offset = 0;
        if (label->alignment() & Qt::AlignVCenter)
            offset = (room.height() - (fm.ascent() + fm.descent())) / 2.0;
        else if (label->alignment() & Qt::AlignBottom)
            offset = room.height() - (fm.ascent() + fm.descent());
        return label->mapTo(window, QPoint(0, room.top())).y() + qRound(offset + fm.ascent());
    };
    const auto single = [](QLabel *label) {
        return label->isVisible() && !label->wordWrap() && label->pixmap(Qt::ReturnByValue).isNull()
            && !label->text().trimmed().isEmpty() && !label->text().contains('\n')
            && !Qt::mightBeRichText(label->text());
    };
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    for (QLabel *upper : labels) {
        if (!single(upper))
            continue;
        const QRect top(upper->mapTo(window, QPoint(0, 0)), upper->size());
        for (QLabel *lower : labels) {
            if (lower == upper || !single(lower) || lower->parentWidget() != upper->parentWidget())
                continue;
            const QRect below(lower->mapTo(window, QPoint(0, 0)), lower->size());
            // The next row of the same column: right under it, overlapping it across.
            if (below.top() < top.bottom() - 1 || below.top() > top.bottom() + 3
                || below.left() > top.right() || below.right() < top.left())
                continue;
            const int line
                = qMax(glyphHeight(upper->fontMetrics()), glyphHeight(lower->fontMetrics())) + 1;
            const int pitch = baselineOf(lower) - baselineOf(upper);
            if (pitch < line)
                cuts << Cut { lower, upper->text() + " / " + lower->text(), "line pitch", line,
                    pitch };
        }
    }
}

// Shows each page of every tab widget of the window in turn, then the first pages again.
QList<QPair<QString, QWidget *>> tabPages(QWidget *window)
{
    QList<QPair<QString, QWidget *>> pages;
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>())
        for (int i = 1; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i))
                pages << qMakePair(tabs->tabText(i), tabs->widget(i));
    return pages;
}

// Brings a page to the front: every tab widget and stacked page on its way up is switched.
void reveal(QWidget *page, QWidget *window)
{
    for (QWidget *w = page; w && w != window; w = w->parentWidget())
        if (auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget()))
            if (qobject_cast<QTabWidget *>(stack->parentWidget()))
                static_cast<QTabWidget *>(stack->parentWidget())->setCurrentWidget(w);
}

void settle(QWidget *window)
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    if (window->layout())
        window->layout()->activate();
}

QString fileSafe(QString text)
{
    text.remove('&');
    for (QChar &c : text)
        if (!c.isLetterOrNumber() && c != '+' && c != '-')
            c = '_';
    return text;
}

// A scroll area that holds a page of a window and scrolls.
void innerScrollBars(QWidget *window, const char *what, QList<Cut> &cuts)
{
    for (QScrollArea *area : window->findChildren<QScrollArea *>()) {
        if (!area->isVisible() || !area->widgetResizable())
            continue;
        for (QScrollBar *bar : { area->horizontalScrollBar(), area->verticalScrollBar() })
            if (bar->isVisible())
                cuts << Cut { area, area->objectName(), what, bar->maximum() + bar->pageStep(),
                    bar->pageStep() };
    }
}

// What is wrong with the room a window held by the main window has: the main window off the
// screen, the window not held, held below its whole where the screen has room or cut where it has
// none.
QList<Cut> hostFaults(MainWindow *main, QWidget *window)
{
    QList<Cut> cuts;
    PluginHost *holder = main->pluginHost();
    const QRect screen = main->screen()->availableGeometry();
    const QRect outer = main->frameGeometry();
    if (!screen.contains(outer))
        cuts << Cut { window, window->windowTitle(), "main window off the screen",
            outer.width() * 10000 + outer.height(), screen.width() * 10000 + screen.height() };
    const bool held = window->parentWidget() == holder->viewport();
    if (!held)
        cuts << Cut { window, window->windowTitle(), "not held by the host", 0, 0 };
    // The panel's whole: its size hint within its own limits.
    const QSize want = window->sizeHint()
                           .expandedTo(window->minimumSizeHint())
                           .expandedTo(window->minimumSize())
                           .boundedTo(window->maximumSize());
    // The most the main window can leave the host on this screen.
    const QSize chrome = outer.size() - holder->size();
    QSize most = screen.size() - chrome;
    // A way that scrolls takes its scroll bar's room from the other.
    const QSize bars(holder->verticalScrollBar()->sizeHint().width(),
        holder->horizontalScrollBar()->sizeHint().height());
    most = QSize(most.width() - (want.height() > most.height() ? bars.width() : 0),
        most.height() - (want.width() > most.width() ? bars.height() : 0));
    const QSize room = window->parentWidget()->size();
    const struct
    {
        QScrollBar *bar;
        int want;
        int most;
        int extent;
        int shown;
        const char *what;
    } ways[] = { { holder->horizontalScrollBar(), want.width(), most.width(), window->width(),
                     room.width(), "width" },
        { holder->verticalScrollBar(), want.height(), most.height(), window->height(),
            room.height(), "height" } };
    for (const auto &way : ways) {
        if (way.want <= way.most) {
            if (held && way.bar->isVisible())
                cuts << Cut { window, window->windowTitle(),
                    QString("scrolls its %1 where the screen has room").arg(way.what), way.want,
                    way.shown };
            else if (way.extent < way.want)
                cuts << Cut { window, window->windowTitle(),
                    QString("held below its %1 where the screen has room").arg(way.what), way.want,
                    way.extent };
            continue;
        }
        const bool scrolls
            = held && way.bar->isVisible() && way.bar->maximum() >= way.extent - way.shown;
        if (way.extent > way.shown && !scrolls)
            cuts << Cut { window, window->windowTitle(), QString("held %1").arg(way.what),
                way.extent, way.shown };
    }
    if (want.width() <= most.width() && want.height() <= most.height())
        innerScrollBars(window, "scroll bar in the main window with room", cuts);
    return cuts;
}

// The cuts as report lines, each with the path of its widget in the window.
QStringList reportOf(const QList<Cut> &cuts, QWidget *window)
{
    QStringList report;
    for (const Cut &cut : cuts)
        report << QString("%1 \"%2\": %3 %4 px, room %5 px")
                      .arg(window ? pathOf(cut.widget, window) : QString(),
                          QString(cut.text).replace('\n', "\\n"), cut.what)
                      .arg(cut.need)
                      .arg(cut.room);
    return report;
}

// What a window shows, in words: its whole's size and the text, value and state of every shown
// control. Replies change it; it stands once they are in.
QString shownState(QWidget *window)
{
    QStringList parts { QString("%1x%2").arg(window->sizeHint().width()).arg(
        window->sizeHint().height()) };
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        QString state;
        if (auto *label = qobject_cast<QLabel *>(w))
            state = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            state = button->text() + (button->isChecked() ? "+" : "-");
        else if (auto *edit = qobject_cast<QLineEdit *>(w))
            state = edit->text();
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            state = combo->currentText();
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            state = box->title() + (box->isChecked() ? "+" : "-");
        else
            continue;
        parts << pathOf(w, window) + (w->isEnabled() ? "=" : "#") + state;
    }
    return parts.join('\n');
}

// The replies the simulated devices sent, counted per device from the simulator's logs as they
// grow; a serial device's log names no device and counts under the key it is followed with.
class DeviceReplies
{
public:
    void follow(const QString &path, const QString &key = QString())
    {
        m_logs.push_back(std::make_unique<Log>());
        m_logs.back()->file.setFileName(path);
        m_logs.back()->key = key;
    }

    int of(const QString &device)
    {
        for (auto &log : m_logs) {
            if (!log->file.isOpen() && !log->file.open(QIODevice::ReadOnly))
                continue;
            log->partial += log->file.readAll();
            int end;
            while ((end = log->partial.indexOf('\n')) >= 0) {
                const QJsonObject o = QJsonDocument::fromJson(log->partial.left(end)).object();
                log->partial.remove(0, end + 1);
                const QString event = o.value("event").toString();
                if (log->key.isEmpty() ? replyEvents.contains(event) : event == "tx")
                    ++m_count[log->key.isEmpty() ? o.value("device").toString() : log->key];
            }
        }
        return m_count.value(device);
    }

private:
    // What a device sends back: over UDP, through the conmon server, over the attenuator's TCP
    // link and as AES67 configuration.
    const QSet<QString> replyEvents { "udp_reply", "conmon_reply", "acm_tx", "aes67_reply" };
    struct Log
    {
        QFile file;
        QString key;
        QByteArray partial;
    };
    std::vector<std::unique_ptr<Log>> m_logs;
    QHash<QString, int> m_count;
};

} // namespace

class ScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void theme();
    void window_data();
    void window();
    void cleanup();

private:
    void closeStrayDialogs();
    // Looks at each page of a window and saves it from what shows it; a cut seen on an earlier
    // page or size is listed once.
    void look(QPointer<QWidget> window, const QString &name, QWidget *shown, bool allPages,
        bool fed, QList<Cut> &cuts, QStringList &sizes);
    taDevice *recordFor(TavroPluginFactory *factory, void (MainWindow::**open)(QString));
    void lookFilled(TavroPluginFactory *factory, const QString &model, QStringList &sizes,
        QStringList &report);
    bool closeOpenPlugin();

    QDir m_plugins { QStringLiteral(TAVRO_PLUGIN_DIR) };
    QDir m_screens { QStringLiteral(TAVRO_SCREENS_DIR) };
    QString m_styleSheet;
    QTimer m_strays;
    QStringList m_strayTitles;
    QTemporaryDir m_home;
    E2eHost m_host;
    QTemporaryDir m_ports { "/tmp/tvXXXXXX" };
    // The serial tools' devices, by model.
    std::map<QString, std::unique_ptr<SerialSim>> m_serial;
    DeviceReplies m_replies;
    // The program's main window on the run's screen, on the test network.
    std::unique_ptr<MainWindow> m_main;
};

void ScreensTest::initTestCase()
{
    QVERIFY2(m_plugins.exists(), TAVRO_PLUGIN_DIR);
    // Each screen and dpi keeps its pictures apart, so the runs may go at once.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi = qRound(screen->logicalDotsPerInchY());
    QString folder = QString("%1x%2").arg(screen->size().width()).arg(screen->size().height());
    if (dpi != 96)
        folder = QString("%1dpi").arg(dpi);
    m_screens.setPath(m_screens.filePath(folder));
    QVERIFY(QDir().mkpath(m_screens.absolutePath()));
    for (const QString &old : m_screens.entryList({ "*.png" }, QDir::Files))
        m_screens.remove(old);
    QFile sheet(QStringLiteral(TAVRO_STYLE_SHEET));
    QVERIFY2(sheet.open(QIODevice::ReadOnly), TAVRO_STYLE_SHEET);
    m_styleSheet = QString::fromUtf8(sheet.readAll());
    qInfo("platform %s at %d dpi, default font %s", qPrintable(QGuiApplication::platformName()),
        dpi, qPrintable(QApplication::font().toString()));
    // The pointer out of the way: a control under it is drawn hovered.
    QCursor::setPos(screen->geometry().bottomRight());
    // A window that asks something while it opens is answered so the row goes on.
    connect(&m_strays, &QTimer::timeout, this, &ScreensTest::closeStrayDialogs);
    m_strays.start(100);

    // The main window, its settings in a home of its own, on the test network with one simulated
    // device of each model; the serial tools' devices on pseudo-terminals of their own.
    if (!m_host.inTestNetwork())
        QSKIP("needs the simulator in the test network (run through ctest as root)");
    QVERIFY(m_home.isValid());
    m_host.prepare(m_home.path());
    m_replies.follow(m_host.deviceLog);
    m_replies.follow(m_host.hostLog);
    // The port list shows the link's path: one about as short as a real port's name.
    QVERIFY(m_ports.isValid());
    for (const char *model : { "lark", "saffin", "vesk" }) {
        auto sim = std::make_unique<SerialSim>();
        QVERIFY2(sim->start(QStringLiteral(SIM_DIR), m_ports.path(), model), model);
        m_replies.follow(sim->log, QString("serial:") + model);
        m_serial[model] = std::move(sim);
    }
    // A closed panel's unsaved settings are left unsaved.
    ShellPrompts::runBox = [](QMessageBox &box) {
        if (box.windowTitle() == "Configuration Warning")
            return int(QMessageBox::Close);
        return box.standardButtons() & QMessageBox::Yes ? int(QMessageBox::Yes)
                                                        : int(QMessageBox::Ok);
    };
    ShellPrompts::runDialog = [](QDialog &) { return int(QDialog::Rejected); };
    ShellPrompts::exitProcess = [](int) {};
    // At the size it takes on a first start on this screen.
    m_main = std::make_unique<MainWindow>();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    settle(m_main.get());
    const QWidget *view = m_main->findChild<QWidget *>("DeviceView");
    QVERIFY(view);
    qInfo("on a %dx%d screen the main window is %dx%d and leaves a panel %dx%d",
        screen->size().width(), screen->size().height(), m_main->width(), m_main->height(),
        view->width(), view->height());
}

void ScreensTest::cleanupTestCase()
{
    m_main.reset();
    ShellPrompts::restoreDefaults();
    for (auto &sim : m_serial)
        sim.second->stop();
}

void ScreensTest::closeStrayDialogs()
{
    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        m_strayTitles << dialog->windowTitle();
        dialog->reject();
    }
}

// The main window's own parts under the theme, and one of each control whose state it could hide,
// held where a panel is: a regression of the sheet shows here even where no panel has the control
// enabled.
void ScreensTest::theme()
{
    QList<Cut> cuts;
    // The empty device view (every start, after each close) and the help page read as the window's
    // background, not as a light block.
    auto *stack = m_main->findChild<QStackedWidget *>("stackedWidget");
    QVERIFY(stack);
    const int ground = luma(m_main->palette().color(QPalette::Window).rgb());
    for (const char *name : { "DeviceView", "HelpView" }) {
        auto *page = m_main->findChild<QWidget *>(name);
        QVERIFY(page);
        stack->setCurrentWidget(page);
        settle(m_main.get());
        const QImage shot = shotOf(m_main.get());
        const QRect area(page->mapTo(m_main.get(), QPoint(0, 0)), page->size());
        qint64 sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                sum += luma(shot.pixel(x, y));
        const int mean = int(sum / (qint64(area.width()) * area.height()));
        if (qAbs(mean - ground) > 16)
            cuts << Cut { page, name, "page unlike the window", ground, mean };
        shot.save(m_screens.filePath(QString("main.%1.png").arg(name)));
    }
    m_main->findChild<QAction *>("actionDeviceView")->trigger();

    // The file chooser's Back, Forward, Up, New Folder, List and Detail buttons show their icons.
    QFileDialog chooser(m_main.get(), "Select File", m_home.path());
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    settle(&chooser);
    int toolButtons = 0;
    for (QToolButton *button : chooser.findChildren<QToolButton *>())
        if (button->isVisible() && !button->icon().isNull()) {
            ++toolButtons;
            checkIconOnlyButton(button, cuts);
        }
    QVERIFY(toolButtons >= 4);
    chooser.grab().save(m_screens.filePath("file-chooser.png"));
    chooser.hide();

    // The firmware dialogs draw a row's progress with a bar of their own under the dialog's sheet:
    // its "0%" stands out of the bar.
    QProgressBar bar;
    bar.setStyleSheet(m_styleSheet);
    bar.setRange(0, 100);
    bar.setValue(0);
    bar.resize(200, bar.sizeHint().height());
    const QImage withText = shotOf(&bar);
    bar.setTextVisible(false);
    const QImage without = shotOf(&bar);
    int text = 0;
    for (int y = 0; y < withText.height(); ++y)
        for (int x = 0; x < withText.width(); ++x)
            text = qMax(text, qAbs(luma(withText.pixel(x, y)) - luma(without.pixel(x, y))));
    if (text < markContrast)
        cuts << Cut { &bar, "0%", "progress text faint", markContrast, text };

    // A panel of one of each, enabled and disabled.
    auto *panel = new QWidget;
    panel->setObjectName("themeProbe");
    auto *grid = new QGridLayout(panel);
    QPixmap lock(16, 16);
    lock.fill(Qt::transparent);
    {
        QPainter painter(&lock);
        painter.setPen(QPen(QColor(0xd0, 0xa0, 0x20), 2));
        painter.drawArc(QRect(4, 1, 8, 9), 0, 180 * 16);
        painter.fillRect(QRect(2, 7, 12, 8), QColor(0xd0, 0xa0, 0x20));
    }
    for (int row = 0; row < 2; ++row) {
        const bool enabled = row == 0;
        auto *spin = new QSpinBox;
        spin->setRange(0, 255);
        spin->setValue(100);
        auto *check = new QCheckBox("Phantom");
        check->setChecked(true);
        auto *radio = new QRadioButton("A [RCA - L]");
        radio->setChecked(true);
        auto *flat = new QPushButton;
        flat->setObjectName("danteLock_image");
        flat->setFlat(true);
        flat->setFixedSize(16, 18);
        flat->setIcon(QIcon(lock));
        auto *tool = new QToolButton;
        tool->setAutoRaise(true);
        tool->setIcon(QIcon(lock));
        tool->setFixedSize(19, 19);
        auto *meter = new VMMeter(nullptr);
        meter->setPorts(2);
        meter->setMinimumHeight(120);
        const QList<QWidget *> widgets { spin, check, radio, flat, tool, meter };
        for (int i = 0; i < widgets.size(); ++i) {
            widgets.at(i)->setEnabled(enabled);
            grid->addWidget(widgets.at(i), row, i);
        }
    }
    PluginHost *holder = m_main->pluginHost();
    holder->hold(panel);
    panel->show();
    settle(m_main.get());
    cuts << themeFaults(panel);
    m_main->grab().save(m_screens.filePath("main.theme.png"));
    QStringList report;
    for (const Cut &cut : cuts)
        report << QString("%1 \"%2\": %3 %4, found %5")
                      .arg(cut.widget->metaObject()->className(), cut.text, cut.what)
                      .arg(cut.need)
                      .arg(cut.room);
    delete holder->release();
    settle(m_main.get());
    for (const QString &line : report)
        qInfo("theme: %s", qPrintable(line));
    QVERIFY2(report.isEmpty(), qPrintable(report.value(0)));
}

void ScreensTest::look(QPointer<QWidget> window, const QString &name, QWidget *shown,
    bool allPages, bool fed, QList<Cut> &cuts, QStringList &sizes)
{
    const auto add = [&](const QList<Cut> &found) {
        for (const Cut &cut : found) {
            const bool seen = std::any_of(cuts.cbegin(), cuts.cend(), [&](const Cut &c) {
                return c.widget == cut.widget && c.text == cut.text && c.what == cut.what;
            });
            if (!seen)
                cuts << cut;
        }
    };
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>())
        tabs->setCurrentIndex(0);
    settle(shown);
    settle(window);
    sizes << QString("%1x%2").arg(window->width()).arg(window->height());
    const auto lookAtPage = [&](const QString &file) {
        add(cutTexts(window, shown == window));
        add(themeFaults(window, fed));
        shown->grab().save(m_screens.filePath(file));
    };
    QList<Cut> gaps;
    checkCaptionGaps(window, gaps);
    checkStackedLabels(window, gaps);
    add(gaps);
    lookAtPage(name + ".png");
    if (!allPages)
        return;
    const auto pages = tabPages(window);
    for (int i = 0; i < pages.size() && window; ++i) {
        reveal(pages.at(i).second, window);
        settle(shown);
        settle(window);
        lookAtPage(
            QString("%1.tab%2-%3.png").arg(name).arg(i + 1).arg(fileSafe(pages.at(i).first)));
    }
}

void ScreensTest::window_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = m_plugins.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QVERIFY2(!files.isEmpty(), "no plug-ins built");
    for (const QString &file : files)
        QTest::newRow(qPrintable(modelOf(file))) << file;
}

void ScreensTest::window()
{
    QFETCH(QString, file);
    const QString model = modelOf(file);
    // Never unloaded, as in the host.
    QPluginLoader loader(m_plugins.absoluteFilePath(file));
    auto *factory = qobject_cast<TavroPluginFactory *>(loader.instance());
    QVERIFY2(factory, qPrintable(loader.errorString()));

    DanteDevices dante;
    AES67Devices aes67;
    VCTRLDevices control;
    taDevices all;
    taDevice *device = nullptr;
    if (factory->pluginKind() == 0) {
        const QString modelId = factory->modelIds().value(0);
        const auto describe = [&](taDevice *d, const QString &mcu, const QString &firmware) {
            d->setName(model + "-1");
            d->setModel(modelId);
            d->setAddress(QHostAddress("192.0.2.10"));
            d->setMacAddress("00:1d:c1:00:00:0a");
            d->setManufacturer(factory->manufacturerName());
            d->setProductId(factory->productId().toUInt());
            d->setMcuVersion(mcu.count('.') == 1 ? taDevices::twoPartVersion(mcu)
                                                 : taDevices::threePartVersion(mcu));
            d->setFirmwareVersion(taDevices::threePartVersion(firmware));
            d->setPluginFactory(factory);
        };
        // The AES67 and control lists keep a copy of the announced record.
        if (aes67Models.contains(model)) {
            auto *d = new AES67Device;
            describe(d, "1.7.0", "2.4.1");
            aes67.addDevice(d);
            device = aes67.findByName(model + "-1");
        } else if (controlModels.contains(model)) {
            auto *d = new VCTRLDevice;
            describe(d, "1.2.0", "1.2.0");
            control.addDevice(d);
            device = control.findByName(model + "-1");
        } else {
            auto *d = new DanteDevice(&dante);
            describe(d, "9.9", "4.6.0");
            d->setDanteModel(modelId);
            d->setCapabilities(0x80000011u);
            d->setTxChannelNames({ "Mic 1", "Mic 2", "Line 3", "Line 4" });
            d->setRxChannelNames({ "Out 1", "Out 2" });
            d->setTxFlows({ 2 });
            d->setDanteDevices(&dante);
            dante.addDevice(d);
            device = d;
        }
        QVERIFY(device);
        device->setPresent(true);
    }
    all.appendDevices(&dante);
    all.appendDevices(&aes67);
    all.appendDevices(&control);

    // The host's window hands its style sheet on to the plug-in's window.
    QWidget host;
    host.setStyleSheet(m_styleSheet);
    m_strayTitles.clear();
    QPointer<TavroPlugin> plugin = factory->createPlugin(&host);
    QVERIFY(plugin);
    plugin->setDebugFromFramework(false);
    factory->initPlugin(plugin, &all, device);
    plugin->setNetInterface(QNetworkInterface::interfaceFromName("tvh0").index());
    QPointer<QWidget> window = plugin->mainWindow();
    QVERIFY(window);
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        main->setAttribute(Qt::WA_DeleteOnClose, false);
        if (QStatusBar *bar = main->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly))
            bar->setSizeGripEnabled(false);
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    settle(window);

    // Each page of the window, looked at and saved from what shows it; a cut seen on an earlier
    // page or size is listed once.
    QList<Cut> cuts;
    QStringList sizes;
    look(window, model + ".own", window, false, false, cuts, sizes);
    // At its own size a window shows all of itself: a scroll area that holds a page of it
    // scrolls only on a smaller screen.
    innerScrollBars(window, "scroll bar at the own size", cuts);

    // Then where the program shows it: held by the main window on this screen. The host gives the
    // panel its size hint, growing the main window by what the device view lacks as far as the
    // screen allows; the main window stays on the screen; a panel scrolls only where the screen
    // has no room for it, and there it scrolls to all of itself.
    QVERIFY(window);
    PluginHost *holder = m_main->pluginHost();
    QVERIFY(holder);
    const QSize mainBefore = m_main->size();
    holder->hold(window);
    window->show();
    settle(m_main.get());
    settle(window);
    cuts << hostFaults(m_main.get(), window);
    look(window, model, m_main.get(), true, false, cuts, sizes);
    QStringList report = reportOf(cuts, window);
    if (!m_strayTitles.isEmpty())
        qInfo("%s: dialogs answered while opening: %s", qPrintable(model),
            qPrintable(m_strayTitles.join(", ")));
    delete plugin;
    QVERIFY2(window.isNull(), "the plug-in left its window behind");
    // The room the panel took goes back with it.
    QTRY_COMPARE(m_main->size(), mainBefore);

    // And as the program opens it for its device, once the device's replies have filled it.
    lookFilled(factory, model, sizes, report);

    // Every cut on a line of its own: the failure message is cut short by the test library.
    for (const QString &line : report)
        qInfo("%s: %s", qPrintable(model), qPrintable(line));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE(m_main->size(), mainBefore);
    QVERIFY2(report.isEmpty(),
        qPrintable(QString("%1 at %2 cuts %3 text(s), listed above; first: %4")
                       .arg(model, sizes.join(" and "))
                       .arg(report.size())
                       .arg(report.value(0))));
}

// The discovered record a device plug-in serves, and how it is opened; null while there is none
// or its discovery is not done.
taDevice *ScreensTest::recordFor(TavroPluginFactory *factory, void (MainWindow::**open)(QString))
{
    TavroThreads *threads = m_main->threads();
    const struct
    {
        taDevices *list;
        void (MainWindow::*open)(QString);
    } lists[] = { { threads->getDanteModule()->getDanteDevices(),
                      &MainWindow::handleDevTreeItemDblClick },
        { threads->getAES67Module()->getAES67Devices(), &MainWindow::handleAESDevTreeItemDblClick },
        { threads->getVCTRLModule()->getVCTRLDevices(),
            &MainWindow::handleVCTRLDevTreeItemDblClick } };
    // A plug-in of several models is opened for its first.
    taDevice *found = nullptr;
    for (const auto &list : lists)
        for (taDevice *d : list.list->devices())
            if (d->isPresent() && d->pluginFactory()
                && d->pluginFactory()->pluginName() == factory->pluginName()
                && (!found || d->model() == factory->modelIds().value(0))) {
                found = d;
                *open = list.open;
            }
    if (found && found->devType() == taDevice::DEV_TYPE_DANTE) {
        const DevDisco *disco = static_cast<DanteDevice *>(found)->discoveryMachine();
        if (!disco || disco->state() != DevDisco::StateDone)
            return nullptr;
    }
    return found;
}

// The plug-in opened by the main window as the user opens it (the device's row in its tree, the
// tool's entry in the Tools menu, the serial tool connected to its device), held, looked at and
// closed once its device's replies are in; the cuts found go to the report.
void ScreensTest::lookFilled(TavroPluginFactory *factory, const QString &model,
    QStringList &sizes, QStringList &report)
{
    const QString serial = factory->modelIds().value(0).toLower();
    const bool serialTool = m_serial.count(serial) > 0;
    QString key = serialTool ? "serial:" + serial : QString();
    if (factory->pluginKind() == 0) {
        taDevice *record = nullptr;
        void (MainWindow::*open)(QString) = nullptr;
        QVERIFY2(QTest::qWaitFor(
                     [&] { return (record = recordFor(factory, &open)) != nullptr; }, 90000),
            "no discovered device for the plug-in");
        key = record->name();
        (m_main.get()->*open)(key);
    } else {
        QAction *tool = nullptr;
        for (QAction *a : m_main->findChild<QMenu *>("menuTools")->actions())
            if (a->text() == factory->pluginName())
                tool = a;
        QVERIFY2(tool, "no Tools menu entry");
        tool->trigger();
    }
    const auto opened = [&] {
        TavroPlugin *p = m_main->openPlugin();
        return p && p->factory()->pluginName() == factory->pluginName() && p->mainWindow()
            && p->mainWindow()->isVisible();
    };
    QVERIFY2(QTest::qWaitFor(opened, 20000), "the main window did not open the plug-in");
    QPointer<TavroPlugin> plugin = m_main->openPlugin();
    QPointer<QWidget> window = plugin->mainWindow();
    const int repliesBefore = m_replies.of(key);
    if (serialTool) {
        auto *port = window->findChild<QComboBox *>(serial == "saffin" ? "comboBox"
                                                                       : "com_port_comboBox");
        auto *connectButton = window->findChild<QPushButton *>("connect_pushButton");
        QVERIFY2(port && connectButton, "no port list or connect button");
        const QString link = m_serial.at(serial)->link;
        if (port->findText(link) < 0)
            port->addItem(link);
        port->setCurrentIndex(port->findText(link));
        connectButton->click();
    }

    // Filled: the device has answered, nothing the panel asked waits for its reply, and for a
    // while it has asked nothing more and shows nothing new. A poll sent without waiting may go
    // on.
    QElapsedTimer lastSent;
    lastSent.start();
    QObject watch;
    connect(plugin, &TavroPlugin::sendVelmarAsciiMsg, &watch, [&] { lastSent.restart(); });
    connect(plugin, &TavroPlugin::sendVelmarAES67Msg, &watch, [&] { lastSent.restart(); });
    QString shown;
    QElapsedTimer lastChange;
    lastChange.start();
    const int quietMs = 300;
    const auto filled = [&] {
        if (!plugin)
            return true;
        const QString now = shownState(window);
        if (now != shown || !plugin->asciiRequestInFlight().isEmpty()) {
            shown = now;
            lastChange.restart();
        }
        return (key.isEmpty() || m_replies.of(key) > repliesBefore)
            && qMin(lastChange.elapsed(), lastSent.elapsed()) >= quietMs;
    };
    QElapsedTimer waited;
    waited.start();
    bool answered = false;
    while (!(answered = filled()) && waited.elapsed() < 15000)
        QTest::qWait(50);
    QVERIFY2(plugin, "the plug-in closed while its device answered");
    QVERIFY2(answered || key.isEmpty() || m_replies.of(key) > repliesBefore,
        qPrintable("no reply from " + key));
    if (!answered)
        qInfo("%s: still changing after %lld ms, looked at as it is", qPrintable(model),
            waited.elapsed());
    else
        qInfo("%s: filled after %lld ms", qPrintable(model), waited.elapsed());

    QList<Cut> cuts;
    settle(m_main.get());
    settle(window);
    cuts << hostFaults(m_main.get(), window);
    look(window, model + ".filled", m_main.get(), true, true, cuts, sizes);
    for (const QString &line : reportOf(cuts, window))
        report << "once its device answered: " + line;
    QVERIFY2(closeOpenPlugin(), "the plug-in did not close");
}

// A tool that only closes itself is closed by its own button.
bool ScreensTest::closeOpenPlugin()
{
    QPointer<TavroPlugin> plugin = m_main->openPlugin();
    if (!plugin)
        return true;
    if (!m_main->closeOpenPlugin() && plugin && plugin->mainWindow())
        if (auto *button = plugin->mainWindow()->findChild<QPushButton *>("close_pushButton"))
            button->click();
    return QTest::qWaitFor([&] { return !plugin; }, 10000);
}

// A row that failed with its plug-in open does not hold up the next ones.
void ScreensTest::cleanup()
{
    if (m_main && !closeOpenPlugin())
        qWarning("the plug-in stayed open");
}

namespace {

int otherThreads()
{
    int tasks = 0;
    if (DIR *dir = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(dir))
            tasks += entry->d_name[0] != '.';
        closedir(dir);
    }
    return tasks - 1;
}

// Qt 5 runs its threads detached: one that Qt stops and waits for as the program ends (the D-Bus
// thread the X11 platform's accessibility bridge starts, held in static data of Qt's D-Bus
// library) is still on its way out when the wait returns. The leak checker that runs next stops
// every thread to scan it, and a thread that ends meanwhile can crash it: the program ends only
// once its other threads are gone.
void awaitOtherThreads()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (otherThreads() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

int main(int argc, char **argv)
{
    // Registered before Qt makes its D-Bus thread, so it runs after Qt has stopped that thread.
    std::atexit(awaitOtherThreads);
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    // As the program starts.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QApplication::setStyle("fusion");
    // The screen the run is for (run_screens.sh): one of another size would look at other rooms.
    const QByteArray wanted = qgetenv("TAVRO_SCREENS_SIZE");
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (!wanted.isEmpty()
        && wanted
            != QByteArray::number(screen.width()) + 'x' + QByteArray::number(screen.height())) {
        qInfo("SKIP: the run is for a %s screen, the platform gives %dx%d", wanted.constData(),
            screen.width(), screen.height());
        return 77;
    }
    ScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screens.moc"
