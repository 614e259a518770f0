/*
 * Edits a command string either as plain text or as hex bytes separated by spaces, with buttons
 * that insert marker characters and boxes that add CR and LF. A cmdStrData object holds the value,
 * while the line edit shows it without line ends. User input reaches onEditChanged through the
 * event filter, the buttons or the boxes; it tidies the text, stores it, writes it back to the
 * edit and emits the signals. Data from outside enters by onSetData and onDataChanged and ends in
 * the same method. m_cursor carries the cursor position across these rewrites, so it must be
 * updated before onEditChanged runs. Appearance setters only store values, which paintEvent
 * applies.
 */
#include "VmCmdStr.h"

#include "cmdStrData.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Returns true only if the visibility had to change. isHidden() reads the widget's own state, so a
// child of a window not yet shown does not count as hidden and causes no needless change.
bool setShown(QWidget *widget, bool shown)
{
    if (widget->isHidden() != shown)
        return false;
    widget->setVisible(shown);
    return true;
}

QString withoutLineEnds(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// Marker "X" and label "Wild" give "X = Wild"; the leading 0 only holds the marker's place.
QString legendText(const QString &label, QChar marker)
{
    QString text = QStringLiteral("0 = %1").arg(label);
    text[0] = marker;
    return text;
}

} // namespace

VmCmdStr::VmCmdStr(QWidget *parent)
    : QWidget(parent)
    , m_parent(parent)
    , m_name(QStringLiteral("Cmd"))
    , m_wildLabel(QStringLiteral("Wild"))
    , m_param1Label(QStringLiteral("Param 1"))
    , m_param2Label(QStringLiteral("Param 2"))
{
    // Registering the type lets s_Data travel through queued connections.
    qRegisterMetaType<VmCmdStr::s_Data>("VmCmdStr::s_Data");
    m_data = new cmdStrData(this);
    buildLayout();
    for (QPushButton *b : {m_wildButton, m_param1Button, m_param2Button}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        // Without focus on click, the buttons leave the edit focused, so pressing one causes no
        // FocusOut and the marker lands at the cursor the user left.
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_edit->installEventFilter(this);

    // clicked comes from user action and not from setChecked(), so code that sets a box must call
    // the matching handler itself.
    connect(m_hexBox, &QCheckBox::clicked, this, &VmCmdStr::onBinary);
    connect(m_wildButton, &QPushButton::clicked, this, &VmCmdStr::onWild);
    connect(m_param1Button, &QPushButton::clicked, this, &VmCmdStr::onParam1);
    connect(m_param2Button, &QPushButton::clicked, this, &VmCmdStr::onParam2);
    connect(m_crBox, &QCheckBox::clicked, this, &VmCmdStr::onCr);
    connect(m_lfBox, &QCheckBox::clicked, this, &VmCmdStr::onLf);
    connect(m_data, &cmdStrData::dataChanged, this, &VmCmdStr::onDataChanged);

    setFocusProxy(m_hexBox);
    setFocusPolicy(Qt::TabFocus);
    setTabOrder(m_hexBox, m_edit);
    setTabOrder(m_edit, m_crBox);
    setTabOrder(m_crBox, m_lfBox);
}

VmCmdStr::~VmCmdStr() = default;

// Builds a legend above its button and hands both back through the reference parameters. The group
// owns them and is itself a child of this widget, so paintEvent can show or hide the pair as one.
QWidget *VmCmdStr::markerGroup(QLabel *&legend, QPushButton *&button, QChar marker)
{
    auto *group = new QWidget(this);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    legend = new QLabel(group);
    button = new QPushButton(QString(marker), group);
    layout->addWidget(legend);
    layout->addWidget(button);
    return group;
}

void VmCmdStr::buildLayout()
{
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(3);

    m_hexBox = new QCheckBox(QStringLiteral("Hex Values"), this);
    main->addWidget(m_hexBox);

    auto *editRow = new QHBoxLayout;
    editRow->setContentsMargins(0, 0, 0, 0);
    editRow->setSpacing(3);
    m_edit = new QLineEdit(this);
    m_edit->setMaxLength(m_maxLength);
    editRow->addWidget(m_edit, 1);
    main->addLayout(editRow);

    auto *markerRow = new QHBoxLayout;
    markerRow->setContentsMargins(0, 0, 0, 0);
    markerRow->setSpacing(6);
    m_wildGroup = markerGroup(m_wildLegend, m_wildButton, cmdStrData::WildChar);
    m_param1Group = markerGroup(m_param1Legend, m_param1Button, cmdStrData::Param1Char);
    m_param2Group = markerGroup(m_param2Legend, m_param2Button, cmdStrData::Param2Char);
    markerRow->addWidget(m_wildGroup);
    markerRow->addWidget(m_param1Group);
    markerRow->addWidget(m_param2Group);
    markerRow->addItem(new QSpacerItem(1, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Item 3 is the spacer after the three marker groups (0 to 2). It takes the spare width and
    // pushes the CR/LF boxes to the right edge.
    markerRow->setStretch(3, 1);

    m_crlfGroup = new QWidget(this);
    auto *crlf = new QHBoxLayout(m_crlfGroup);
    crlf->setContentsMargins(0, 0, 0, 0);
    crlf->setSpacing(0);
    m_crBox = new QCheckBox(QStringLiteral("CR"), m_crlfGroup);
    m_lfBox = new QCheckBox(QStringLiteral("LF"), m_crlfGroup);
    crlf->addWidget(m_crBox);
    crlf->addWidget(m_lfBox);
    markerRow->addWidget(m_crlfGroup);
    main->addLayout(markerRow);
    m_built = true;
}

QByteArray VmCmdStr::getBytes() const
{
    return m_data->bytes();
}

QString VmCmdStr::getString() const
{
    return m_data->text();
}

// Reads the mode held with the data, whereas Binary() reads the check box. onBinary and onSetData
// bring the two together.
bool VmCmdStr::getBinary() const
{
    return m_data->flag();
}

bool VmCmdStr::Binary() const
{
    return m_hexBox->isChecked();
}

void VmCmdStr::setBinary(bool hex)
{
    m_hexBox->setChecked(hex);
    // setChecked() emits no clicked signal, so the handler is called directly.
    onBinary();
    update();
}

// Takes a value from outside. One equal to the value held is dropped, so an echo of this widget's
// own dataChanged does not move the cursor, take the focus away or emit again.
void VmCmdStr::onSetData(VmCmdStr::s_Data data)
{
    if (m_data->flag() == data.binary && m_data->bytes() == data.bytes)
        return;
    m_data->setBytes(data.binary, data.bytes);
    {
        const QSignalBlocker block(m_hexBox);
        m_hexBox->setChecked(data.binary);
    }
    onDataChanged();
}

void VmCmdStr::onBinary()
{
    // The flag must be set first, because onEditChanged chooses between hex and text by it.
    m_data->setFlag(m_hexBox->isChecked());
    m_edit->setMaxLength(m_data->flag() ? 255 : 126);
    onEditChanged();
}

void VmCmdStr::insertMarker(QChar marker)
{
    QString text = m_edit->text();
    // m_cursor may date from a longer text, so it is held within the current one.
    const int at = qBound(0, m_cursor, text.size());
    if (m_data->flag()) {
        // Spaces keep the marker a piece of its own in hex mode. Inserting X at the end of "12"
        // gives "12 X ", and the cursor goes from 2 to 4, just after the marker.
        text.insert(at, QLatin1Char(' ') + QString(marker) + QLatin1Char(' '));
        m_cursor = at + 2;
    } else {
        text.insert(at, marker);
        m_cursor = at + 1;
    }
    {
        const QSignalBlocker block(m_edit);
        m_edit->setText(text);
    }
    onEditChanged();
}

void VmCmdStr::onWild()
{
    insertMarker(cmdStrData::WildChar);
}

void VmCmdStr::onParam1()
{
    insertMarker(cmdStrData::Param1Char);
}

void VmCmdStr::onParam2()
{
    insertMarker(cmdStrData::Param2Char);
}

void VmCmdStr::onCr()
{
    onEditChanged();
}

void VmCmdStr::onLf()
{
    onEditChanged();
}

// Every edit ends here. In hex mode the text is cut into pieces and checked; a piece that is too
// long is split in the edit and the loop starts again, until all pieces fit or one is refused. The
// result is stored, shown again and emitted, even when the value is the same as before.
void VmCmdStr::onEditChanged()
{
    if (m_data->flag()) {
        static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
        for (;;) {
            const QString editText = m_edit->text();
            // Splitting drops a space at the end, yet the user needs it to begin the next byte, so
            // it is remembered and put back on joining.
            const bool trailingSpace = editText.endsWith(QLatin1Char(' '));
            QStringList pieces = editText.split(whiteSpace, Qt::SkipEmptyParts);
            int longPiece = -1;
            int badPiece = -1;
            for (int i = 0; i < pieces.size(); ++i) {
                const QString &piece = pieces.at(i);
                // Pieces holding a marker are exempt from the length and hex checks.
                if (cmdStrData::hasMarker(piece))
                    continue;
                if (piece.size() > 2) {
                    longPiece = i;
                    break;
                }
                // Signed or prefixed forms ("-1", "+f") are refused, not read as a byte.
                if (!cmdStrData::isHexByte(piece)) {
                    badPiece = i;
                    break;
                }
            }
            if (longPiece >= 0) {
                const QString piece = pieces.at(longPiece);
                // This finds longPiece again: an equal piece further left would have stopped the
                // scan earlier.
                const int u = pieces.indexOf(piece);
                pieces.removeAt(u);
                if (piece.size() == 3) {
                    // The third digit typed into a pair starts a new piece on its side.
                    if (m_cursor < 3 * (u + 1)) {
                        pieces.insert(u, piece.left(1));
                        pieces.insert(u + 1, piece.mid(1));
                    } else {
                        pieces.insert(u, piece.left(2));
                        pieces.insert(u + 1, piece.mid(2));
                        m_cursor += 1;
                    }
                } else {
                    // Longer (pasted) pieces are cut into pairs from the left.
                    int chunks = 0;
                    for (int at = 0; at < piece.size(); at += 2)
                        pieces.insert(u + chunks++, piece.mid(at, 2));
                    // Each cut adds a space. "123456" becomes "12 34 56", three chunks, so a
                    // cursor at 6 moves by 2 to 8, still at the end.
                    if (m_cursor > 3 * u)
                        m_cursor += chunks - 1;
                }
                const QSignalBlocker block(m_edit);
                m_edit->setText(pieces.join(QLatin1Char(' '))
                                + (trailingSpace ? QStringLiteral(" ") : QString()));
                // Reads the edit again, since another long piece may follow.
                continue;
            }
            if (badPiece >= 0) {
                QMessageBox box(QMessageBox::Warning, QStringLiteral("Invalid Data"),
                                QStringLiteral("The message is not valid HEX values space "
                                               "delimited."),
                                QMessageBox::Ok, this);
                box.exec();
                m_edit->setFocus(Qt::OtherFocusReason);
                // Refused input stays in the edit for correction; nothing is stored or emitted.
                return;
            }
            m_data->setText(pieces.join(QLatin1Char(' '))
                            + (trailingSpace ? QStringLiteral(" ") : QString()));
            break;
        }
    } else {
        m_data->setText(m_edit->text());
    }

    QString text = m_data->text();
    // The edit never shows line ends, so they are added from the boxes on each pass. CR goes
    // first, so with both ticked the text ends in "\r\n".
    if (m_crBox->isChecked())
        text += QLatin1Char('\r');
    if (m_lfBox->isChecked())
        text += QLatin1Char('\n');
    m_data->setText(text);

    // setText() drops the selection and moves the cursor, so the selection is read beforehand and
    // one or the other restored afterwards.
    const int selectionStart = m_edit->selectionStart();
    const int selectionLength = m_edit->selectedText().size();
    {
        const QSignalBlocker block(m_edit);
        m_edit->setText(withoutLineEnds(text));
        if (selectionLength < 1)
            m_edit->setCursorPosition(m_cursor);
        else
            m_edit->setSelection(selectionStart, selectionLength);
    }
    emit dataChanged(VmCmdStr::s_Data{m_data->flag(), getBytes()});
    emit parametersChanged();
}

// Shows the stored value: line ends become ticks in the boxes and the rest goes into the edit. The
// boxes must be set before onEditChanged, which adds the line ends back from them; a box left
// unticked would lose its character from the data.
void VmCmdStr::onDataChanged()
{
    QString text = m_data->text();
    {
        const QSignalBlocker crBlock(m_crBox);
        const QSignalBlocker lfBlock(m_lfBox);
        m_crBox->setChecked(false);
        m_lfBox->setChecked(false);
        if (text.contains(QLatin1Char('\r'))) {
            text.remove(QLatin1Char('\r'));
            m_crBox->setChecked(true);
        }
        if (text.contains(QLatin1Char('\n'))) {
            text.remove(QLatin1Char('\n'));
            m_lfBox->setChecked(true);
        }
    }
    const QSignalBlocker block(m_edit);
    m_edit->setText(text);
    m_edit->deselect();
    onEditChanged();
    m_edit->setCursorPosition(m_edit->text().size());
    m_edit->clearFocus();
}

// Watches the line edit. Key presses pass through so that the edit changes its own text, and the
// release then starts the processing. Alt combinations are swallowed in both directions.
bool VmCmdStr::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent *>(event)->modifiers() & Qt::AltModifier) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->modifiers() & Qt::AltModifier) || key->key() == Qt::Key_Alt) {
            event->accept();
            return true;
        }
        // A release without a key code discards what the edit shows and puts back the stored text.
        if (key->key() == 0) {
            event->accept();
            m_edit->setText(withoutLineEnds(m_data->text()));
            return true;
        }
        if (key->key() == Qt::Key_Return)
            return false;
        // The cursor is taken after the edit has handled the key and before onEditChanged rewrites
        // the text.
        m_cursor = m_edit->cursorPosition();
        onEditChanged();
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_cursor = m_edit->cursorPosition();
        onEditChanged();
        return false;
    case QEvent::FocusOut:
        // Losing focus to another window is ignored. The warning box in onEditChanged causes just
        // that, and handling it would check the same bad text again.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::ActiveWindowFocusReason) {
            m_cursor = m_edit->cursorPosition();
            onEditChanged();
        }
        return false;
    default:
        return false;
    }
}

// Brings the child widgets in line with the stored settings and draws nothing itself. Each value
// is compared before it is set, since setting a font or text can ask for another paint. While the
// widget is not painted, new settings wait.
void VmCmdStr::paintEvent(QPaintEvent *)
{
    if (!m_built)
        return;
    // Only a visible change asks the parent to repaint, so the two never loop.
    bool changed = setShown(m_crlfGroup, m_showCRLF && !m_data->flag());
    // |= evaluates its right side each time, so every group is updated even after an earlier one
    // has changed.
    changed |= setShown(m_hexBox, m_showBinary);
    changed |= setShown(m_wildGroup, m_showWild);
    changed |= setShown(m_param1Group, m_showParam1);
    changed |= setShown(m_param2Group, m_showParam2);
    for (QLabel *legend : {m_wildLegend, m_param1Legend, m_param2Legend})
        if (legend->font() != m_labelFont)
            legend->setFont(m_labelFont);
    if (m_edit->maxLength() != m_maxLength)
        m_edit->setMaxLength(m_maxLength);
    const QString legends[] = {legendText(m_wildLabel, cmdStrData::WildChar),
                               legendText(m_param1Label, cmdStrData::Param1Char),
                               legendText(m_param2Label, cmdStrData::Param2Char)};
    QLabel *labels[] = {m_wildLegend, m_param1Legend, m_param2Legend};
    for (int i = 0; i < 3; ++i)
        if (labels[i]->text() != legends[i])
            labels[i]->setText(legends[i]);
    if (changed && m_parent)
        m_parent->update();
}

// A hidden check box cannot take the focus, so the edit becomes the focus proxy when the hex box
// is not shown. Like the setters below, this takes visible effect at the next paint, not on
// return.
void VmCmdStr::setShowBinary(bool show)
{
    m_showBinary = show;
    setFocusProxy(show ? static_cast<QWidget *>(m_hexBox) : static_cast<QWidget *>(m_edit));
    update();
}

bool VmCmdStr::ShowBinary() const
{
    return m_showBinary;
}

// The boxes appear only outside hex mode, whatever is set here. Hiding them does not untick them:
// onEditChanged still adds the line ends of ticked boxes.
void VmCmdStr::setShowCRLF(bool show)
{
    m_showCRLF = show;
    update();
}

bool VmCmdStr::showCRLF() const
{
    return m_showCRLF;
}

void VmCmdStr::setShowWild(bool show)
{
    m_showWild = show;
    update();
}

bool VmCmdStr::ShowWild() const
{
    return m_showWild;
}

void VmCmdStr::setShowParam1(bool show)
{
    m_showParam1 = show;
    update();
}

bool VmCmdStr::ShowParam1() const
{
    return m_showParam1;
}

void VmCmdStr::setShowParam2(bool show)
{
    m_showParam2 = show;
    update();
}

bool VmCmdStr::ShowParam2() const
{
    return m_showParam2;
}

// Changes only the legend beside the marker; the button keeps showing the bare marker character.
void VmCmdStr::setWildLabel(const QString &label)
{
    m_wildLabel = label;
    update();
}

QString VmCmdStr::wildLabel() const
{
    return m_wildLabel;
}

void VmCmdStr::setParam1Label(const QString &label)
{
    m_param1Label = label;
    update();
}

QString VmCmdStr::param1Label() const
{
    return m_param1Label;
}

void VmCmdStr::setParam2Label(const QString &label)
{
    m_param2Label = label;
    update();
}

QString VmCmdStr::param2Label() const
{
    return m_param2Label;
}

void VmCmdStr::setName(const QString &name)
{
    m_name = name;
    update();
}

QString VmCmdStr::Name() const
{
    return m_name;
}

// Applies to the three marker legends, not to the edit, the buttons or the check boxes.
void VmCmdStr::setLabelFont(const QFont &font)
{
    m_labelFont = font;
    update();
}

QFont VmCmdStr::labelFont() const
{
    return m_labelFont;
}

void VmCmdStr::setMaxLength(int length)
{
    m_maxLength = length;
    update();
}

// Returns the configured limit; the edit itself takes it over when paintEvent runs.
int VmCmdStr::maxLength() const
{
    return m_maxLength;
}
