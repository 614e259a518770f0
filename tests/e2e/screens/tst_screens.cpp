// Every plug-in of the plug-ins folder opens its window the way the host opens it, at the
// window's own size with the host's style and the default font at the X server's dpi, and again
// held by the host in the room the main window leaves it on a 1366x768 screen: the window is
// saved as <Model>.png and <Model>.1366x768.png (and one picture per further tab page). No label,
// button, field, combo box, spin box, group-box title or tab of it may cut its text, neither in
// width nor in height; no meter scale may set its labels on top of each other, and no picture or
// icon of it may be a plain patch of one or two colours. There the main window must stay on the
// screen and a window that does not fit must scroll to all of itself.
#include "AES67Devices.h"
#include "MainWindow.h"
#include "PluginHost.h"
#include "ShellPrompts.h"
#include "DanteDevices.h"
#include "TavroPlugin.h"
#include "TavroPluginFactory.h"
#include "VCTRLDevices.h"
#include "VMMeterScale.h"
#include "VMMeterValue.h"
#include "VmMeter.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QMainWindow>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPluginLoader>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionSpinBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QtMath>
#include <QtTest>

#include <memory>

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

// A combo box sets its current text in the edit field the style leaves between its frame and
// its arrow.
void checkComboBox(QComboBox *combo, QList<Cut> &cuts)
{
    // The option the box paints itself with.
    struct Box : QComboBox
    {
        using QComboBox::initStyleOption;
    };
    QStyleOptionComboBox opt;
    static_cast<Box *>(combo)->initStyleOption(&opt);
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
    if (heightCut(fm, opt.currentText.isEmpty() ? ordinaryText : opt.currentText, field,
            Qt::AlignVCenter, &need))
        cuts << Cut { combo, opt.currentText, "text height", need, field.height() };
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
    struct Spin : QAbstractSpinBox
    {
        using QAbstractSpinBox::initStyleOption;
    };
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(edit->parentWidget());
        spin && spin->buttonSymbols() != QAbstractSpinBox::NoButtons) {
        QStyleOptionSpinBox sopt;
        static_cast<Spin *>(spin)->initStyleOption(&sopt);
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
void checkMeterScale(VMMeter *meter, QList<Cut> &cuts)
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
        // A bar is a narrow strip beside its scale; one far wider reads as a grey slab.
        for (VMMeterValue *bar : meter->findChildren<VMMeterValue *>())
            if (bar->isVisible() && bar->width() > 2 * scale->width())
                cuts << Cut { meter, bar->objectName(), "meter bar width", bar->width(),
                    2 * scale->width() };
    }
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

QList<Cut> cutTexts(QWidget *window)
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
            checkMeterScale(meter, cuts);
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

} // namespace

class ScreensTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void window_data();
    void window();

private:
    void closeStrayDialogs();

    QDir m_plugins { QStringLiteral(TAVRO_PLUGIN_DIR) };
    QDir m_screens { QStringLiteral(TAVRO_SCREENS_DIR) };
    QString m_styleSheet;
    QTimer m_strays;
    QStringList m_strayTitles;
    QTemporaryDir m_home;
    // The program's main window on a 1366x768 screen, less the window manager's title bar.
    std::unique_ptr<MainWindow> m_main;
};

void ScreensTest::initTestCase()
{
    QVERIFY2(m_plugins.exists(), TAVRO_PLUGIN_DIR);
    // A run at another dpi keeps its pictures apart, so both runs may go at once.
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    if (dpi != 96)
        m_screens.setPath(m_screens.filePath(QString("%1dpi").arg(dpi)));
    QVERIFY(QDir().mkpath(m_screens.absolutePath()));
    for (const QString &old : m_screens.entryList({ "*.png" }, QDir::Files))
        m_screens.remove(old);
    QFile sheet(QStringLiteral(TAVRO_STYLE_SHEET));
    QVERIFY2(sheet.open(QIODevice::ReadOnly), TAVRO_STYLE_SHEET);
    m_styleSheet = QString::fromUtf8(sheet.readAll());
    qInfo("platform %s at %d dpi, default font %s", qPrintable(QGuiApplication::platformName()),
        dpi, qPrintable(QApplication::font().toString()));
    // A window that asks something while it opens is answered so the row goes on.
    connect(&m_strays, &QTimer::timeout, this, &ScreensTest::closeStrayDialogs);
    m_strays.start(100);

    // The main window, its settings in a home of its own, going on without a network.
    QVERIFY(m_home.isValid());
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (m_home.path() + "/config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (m_home.path() + "/data").toLocal8Bit());
    ShellPrompts::runBox = [](QMessageBox &box) {
        return box.standardButtons() & QMessageBox::Yes ? int(QMessageBox::Yes)
                                                        : int(QMessageBox::Ok);
    };
    ShellPrompts::runDialog = [](QDialog &) { return int(QDialog::Rejected); };
    ShellPrompts::exitProcess = [](int) {};
    m_main = std::make_unique<MainWindow>();
    m_main->resize(1366, 768 - 30);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    QTRY_COMPARE(m_main->size(), QSize(1366, 768 - 30));
    settle(m_main.get());
    const QWidget *view = m_main->findChild<QWidget *>("DeviceView");
    QVERIFY(view);
    qInfo("the main window at 1366x738 leaves a panel %dx%d", view->width(), view->height());
}

void ScreensTest::cleanupTestCase()
{
    m_main.reset();
    ShellPrompts::restoreDefaults();
}

void ScreensTest::closeStrayDialogs()
{
    if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        m_strayTitles << dialog->windowTitle();
        dialog->reject();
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

    // Each page of the window at a size, looked at and saved; a cut seen on an earlier page or
    // size is listed once.
    QList<Cut> cuts;
    QStringList sizes;
    const auto look = [&](const QString &suffix) {
        for (QTabWidget *tabs : window->findChildren<QTabWidget *>())
            tabs->setCurrentIndex(0);
        settle(window);
        sizes << QString("%1x%2").arg(window->width()).arg(window->height());
        const auto add = [&](const QList<Cut> &found) {
            for (const Cut &cut : found) {
                const bool seen = std::any_of(cuts.cbegin(), cuts.cend(), [&](const Cut &c) {
                    return c.widget == cut.widget && c.text == cut.text && c.what == cut.what;
                });
                if (!seen)
                    cuts << cut;
            }
        };
        add(cutTexts(window));
        QList<Cut> gaps;
        checkCaptionGaps(window, gaps);
        add(gaps);
        window->grab().save(m_screens.filePath(model + suffix + ".png"));
        const auto pages = tabPages(window);
        for (int i = 0; i < pages.size() && window; ++i) {
            reveal(pages.at(i).second, window);
            settle(window);
            add(cutTexts(window));
            window->grab().save(m_screens.filePath(QString("%1%2.tab%3-%4.png")
                                                       .arg(model, suffix)
                                                       .arg(i + 1)
                                                       .arg(fileSafe(pages.at(i).first))));
        }
    };
    look(QString());
    // At its own size a window shows all of itself: a scroll area that holds a page of it
    // scrolls only on a smaller screen.
    for (QScrollArea *area : window->findChildren<QScrollArea *>()) {
        if (!area->isVisible() || !area->widgetResizable())
            continue;
        for (QScrollBar *bar : { area->horizontalScrollBar(), area->verticalScrollBar() })
            if (bar->isVisible())
                cuts << Cut { area, area->objectName(), "scroll bar at the own size",
                    bar->maximum() + bar->pageStep(), bar->pageStep() };
    }
    // On a laptop screen of 1366x768 the window is held where the main window holds it, in the
    // room its device view leaves. The main window must stay on that screen, and the window must
    // fit that room or scroll to all of itself there: the host scrolls a panel taller than a small
    // screen instead of cutting it.
    if (window) {
        PluginHost *host = m_main->pluginHost();
        QVERIFY(host);
        host->hold(window);
        window->show();
        settle(m_main.get());
        settle(window);
        const QSize screen(1366, 768 - 30);
        const QSize main = m_main->frameGeometry().size();
        if (main.width() > screen.width())
            cuts << Cut { window, window->windowTitle(), "main window width", main.width(),
                screen.width() };
        if (main.height() > screen.height())
            cuts << Cut { window, window->windowTitle(), "main window height", main.height(),
                screen.height() };
        // Measured in what shows it: the host's view, or whatever else the window was put in.
        const bool held = window->parentWidget() == host->viewport();
        if (!held)
            cuts << Cut { window, window->windowTitle(), "not held by the host", 0, 0 };
        const QSize room = window->parentWidget()->size();
        const struct
        {
            QScrollBar *bar;
            int extent;
            int shown;
            const char *what;
        } ways[] = { { host->horizontalScrollBar(), window->width(), room.width(), "held width" },
            { host->verticalScrollBar(), window->height(), room.height(), "held height" } };
        for (const auto &way : ways) {
            const bool scrolls = held && way.bar->isVisible()
                && way.bar->maximum() >= way.extent - way.shown;
            if (way.extent > way.shown && !scrolls)
                cuts << Cut { window, window->windowTitle(), way.what, way.extent, way.shown };
        }
        look(".1366x768");
    }
    QStringList report;
    for (const Cut &cut : cuts)
        report << QString("%1 \"%2\": %3 %4 px, room %5 px")
                      .arg(window ? pathOf(cut.widget, window) : QString(),
                          QString(cut.text).replace('\n', "\\n"), cut.what)
                      .arg(cut.need)
                      .arg(cut.room);
    if (!m_strayTitles.isEmpty())
        qInfo("%s: dialogs answered while opening: %s", qPrintable(model),
            qPrintable(m_strayTitles.join(", ")));
    delete plugin;
    QVERIFY2(window.isNull(), "the plug-in left its window behind");

    // Every cut on a line of its own: the failure message is cut short by the test library.
    for (const QString &line : report)
        qInfo("%s: %s", qPrintable(model), qPrintable(line));
    QVERIFY2(report.isEmpty(),
        qPrintable(QString("%1 at %2 cuts %3 text(s), listed above; first: %4")
                       .arg(model, sizes.join(" and "))
                       .arg(report.size())
                       .arg(report.value(0))));
}

int main(int argc, char **argv)
{
    qRegisterMetaType<taDevice::e_dev_type>("taDevice::e_dev_type");
    // As the program starts.
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QApplication::setStyle("fusion");
    ScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screens.moc"
