/*
 * Builds the login form in code and turns its button clicks into the sign_in and sign_out signals;
 * it performs no login itself. setServer fills in the address and port shown, and openDialog
 * decides from the user name field which of Sign In and Sign Out is enabled. That field is the
 * state the methods share: it keeps its text after a sign-in and is emptied by clearLogin, while
 * the password field is emptied in both cases.
 */
#include "DomainLoginDialog.h"
#include "WindowCentring.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

QLabel *namedLabel(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The object name must match the middle of a slot name: sign_in_pushButton leads to
// on_sign_in_pushButton_clicked.
QPushButton *namedButton(const char *name, const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

DanteDomainLoginDialog::DanteDomainLoginDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::WindowStaysOnTopHint);
    resize(362, 192);
    setWindowTitle("Dante Domain Login");

    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox("Dante Domain", this);
    group->setObjectName("groupBox");
    layout->addWidget(group, 1);
    auto *groupLayout = new QVBoxLayout(group);
    const QMargins margins = groupLayout->contentsMargins();
    groupLayout->setContentsMargins(margins.left(), 23, margins.right(), margins.bottom());
    auto *grid = new QGridLayout;
    grid->setVerticalSpacing(0);
    groupLayout->addLayout(grid);

    m_addressLabel = namedLabel("domain_srvr_addr_label", QString(), group);
    m_portLabel = namedLabel("domain_srvr_port_label", QString(), group);
    m_user = new QLineEdit(group);
    m_user->setObjectName("user_lineEdit");
    m_user->setMaxLength(99);
    m_password = new QLineEdit(group);
    m_password->setObjectName("password_lineEdit");
    m_password->setMaxLength(99);
    m_password->setEchoMode(QLineEdit::Password);
    grid->addWidget(namedLabel("label_3", "Address:", group), 1, 0);
    grid->addWidget(m_addressLabel, 1, 1);
    grid->addWidget(namedLabel("label_4", "Port:", group), 2, 0);
    grid->addWidget(m_portLabel, 2, 1);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum), 3, 0);
    grid->addWidget(namedLabel("label", "User ID:", group), 4, 0);
    grid->addWidget(m_user, 4, 1);
    grid->addWidget(namedLabel("label_2", "Password:", group), 5, 0);
    grid->addWidget(m_password, 5, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_signIn = namedButton("sign_in_pushButton", "Sign In", this);
    m_signOut = namedButton("sign_out_pushButton", "Sign Out", this);
    m_cancel = namedButton("cancel_pushButton", "Cancel", this);
    // With autoDefault off, Enter in a line edit presses none of these buttons; QDialog would
    // otherwise pick one.
    for (QPushButton *button : { m_signIn, m_signOut, m_cancel }) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    setTabOrder(m_user, m_password);
    setTabOrder(m_password, m_signIn);
    setTabOrder(m_signIn, m_signOut);
    setTabOrder(m_signOut, m_cancel);
    // Comes last because it looks up existing children by object name: a button created or named
    // after this call would stay unconnected.
    QMetaObject::connectSlotsByName(this);
}

void DanteDomainLoginDialog::setServer(QString host, quint16 port)
{
    m_host = host;
    m_port = port;
    m_addressLabel->setText(host);
    m_portLabel->setText(QString::number(port));
}

void DanteDomainLoginDialog::openDialog()
{
    // Text in the user field selects Sign Out; an empty field selects Sign In and also drops a
    // password typed earlier.
    if (!m_user->text().isEmpty()) {
        m_signIn->setEnabled(false);
        m_signOut->setEnabled(true);
    } else {
        clearLogin();
        m_signIn->setEnabled(true);
        m_signOut->setEnabled(false);
    }
    show();
    TavroWindows::centreOnWindow(this);
}

void DanteDomainLoginDialog::clearLogin()
{
    m_user->clear();
    m_password->clear();
    // While the dialog is hidden, Qt remembers this as the widget to focus at the next show.
    m_user->setFocus();
}

void DanteDomainLoginDialog::on_sign_in_pushButton_clicked()
{
    hide();
    const QString user = m_user->text();
    QString password = m_password->text();
    // The password stays nowhere once it is handed on; the user name marks the sign-in.
    m_password->clear();
    emit sign_in(user, password);
    // Overwrites this local copy before it is freed. If a receiver kept the string, QString
    // detaches first, so the receiver's text stays intact.
    password.fill(QChar(0));
}

void DanteDomainLoginDialog::on_sign_out_pushButton_clicked()
{
    hide();
    // Emptying the user name makes the next openDialog offer Sign In again.
    clearLogin();
    emit sign_out();
}

void DanteDomainLoginDialog::on_cancel_pushButton_clicked()
{
    hide();
}
