/*
 * Declares a dialog that only collects credentials: setServer supplies the server to show, and
 * whatever is connected to the signals does the signing in and out.
 */
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Sign-in to a Dante domain manager; made once by the main window and only ever hidden.
class DanteDomainLoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DanteDomainLoginDialog(QWidget *parent = nullptr);

    void setServer(QString host, quint16 port);
    QString host() const { return m_host; }
    quint16 port() const { return m_port; }

signals:
    // Emitted after the dialog is hidden and the password field cleared.
    void sign_in(QString user, QString password);
    void sign_out();

public slots:
    void openDialog();
    void clearLogin();
    void on_sign_in_pushButton_clicked();
    void on_sign_out_pushButton_clicked();
    void on_cancel_pushButton_clicked();

private:
    QString m_host;
    // Stays zero, and m_host empty, until setServer is called.
    quint16 m_port = 0;
    QLabel *m_addressLabel;
    QLabel *m_portLabel;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QPushButton *m_signIn;
    QPushButton *m_signOut;
    QPushButton *m_cancel;
};
