#include "AES67PluginQueryStateMachine.h"

#include "taDevice.h"

#include <QFinalState>
#include <QSignalTransition>
#include <QState>
#include <QStateMachine>
#include <QTimer>

#include <cctype>

// A step is left only once its request has been asked for, and only once per request: a
// nextState that arrives before (a reply meant for an earlier machine) moves nothing.
class AwaitedReplyTransition : public QSignalTransition
{
public:
    AwaitedReplyTransition(AES67PluginQueryStateMachine *owner, QState *source)
        : QSignalTransition(owner, SIGNAL(nextState()), source)
        , m_owner(owner)
    { }

protected:
    bool eventTest(QEvent *event) override
    {
        return QSignalTransition::eventTest(event) && m_owner->m_awaitingReply;
    }
    void onTransition(QEvent *) override { m_owner->m_awaitingReply = false; }

private:
    AES67PluginQueryStateMachine *m_owner;
};

AES67PluginQueryStateMachine::AES67PluginQueryStateMachine(QObject *parent)
    : QObject(parent)
    , m_machine(new QStateMachine(this))
{
    connect(this, &AES67PluginQueryStateMachine::nextState, this,
        &AES67PluginQueryStateMachine::nextStateHandled);
    connect(this, &AES67PluginQueryStateMachine::sendVelmarAsciiGetRequest, this,
        [this](const QString &, const QByteArray &bytes) {
            m_request = bytes;
            m_awaitingReply = true;
        });
}

AES67PluginQueryStateMachine::~AES67PluginQueryStateMachine()
{
    if (m_machine) {
        m_machine->stop();
        delete m_machine;
        m_machine = nullptr;
    }
    m_device = nullptr;
}

QState *AES67PluginQueryStateMachine::addStep(QState *previous, const char *entered)
{
    auto *step = new QState(m_machine);
    auto *inner = new QState(step);
    auto *done = new QFinalState(step);
    step->setInitialState(inner);
    connect(inner, SIGNAL(entered()), this, entered, Qt::QueuedConnection);
    auto *leave = new AwaitedReplyTransition(this, inner);
    leave->setTargetState(done);
    if (previous)
        previous->addTransition(previous, SIGNAL(finished()), step);
    else
        m_machine->setInitialState(step);
    return step;
}

void AES67PluginQueryStateMachine::setup()
{
    QState *step = addStep(nullptr, SLOT(enter_get_name()));
    step = addStep(step, SLOT(enter_get_netcfg()));
    step = addStep(step, SLOT(enter_query()));
    addStep(step, SLOT(enter_sm_done()));
}

void AES67PluginQueryStateMachine::ask(const char *request)
{
    if (!m_device)
        return;
    m_phase = 1;
    emit sendVelmarAsciiGetRequest(m_device->name(), QByteArray(request));
}

void AES67PluginQueryStateMachine::enter_get_name()
{
    ask("GETDEVICENAME\r");
}

void AES67PluginQueryStateMachine::enter_get_netcfg()
{
    ask("NETCFG\r");
}

void AES67PluginQueryStateMachine::enter_query()
{
    ask("QUERY\r");
}

void AES67PluginQueryStateMachine::finish()
{
    emit sm_finished();
    if (m_machine)
        m_machine->stop();
    m_phase = 0;
}

void AES67PluginQueryStateMachine::enter_sm_done()
{
    if (m_device)
        m_phase = 2;
    if (m_machine)
        finish();
}

void AES67PluginQueryStateMachine::nextStateHandled()
{
    if (m_device)
        QTimer::singleShot(25, this, &AES67PluginQueryStateMachine::delayed_start);
}

void AES67PluginQueryStateMachine::start()
{
    if (m_machine)
        m_machine->start();
}

void AES67PluginQueryStateMachine::delayed_start()
{
    if (m_machine && m_phase == 2)
        finish();
}

void AES67PluginQueryStateMachine::timedOut()
{
    if (m_machine)
        m_phase = 3;
}

bool AES67PluginQueryStateMachine::answersCurrentStep(const QByteArray &reply) const
{
    QByteArray word = m_request.trimmed();
    if (word.isEmpty() || word.startsWith('{'))
        return true;
    const int blank = word.indexOf(' ');
    if (blank >= 0)
        word.truncate(blank);
    const QByteArray key = "ACK " + word;
    for (int at = reply.indexOf(key); at >= 0; at = reply.indexOf(key, at + 1)) {
        const int end = at + key.size();
        // The word must end there: "ACK QUERYX" does not answer "QUERY".
        if (end == reply.size())
            return true;
        const char next = reply.at(end);
        if (!std::isalnum(static_cast<unsigned char>(next)) && next != '_')
            return true;
    }
    return false;
}

void AES67PluginQueryStateMachine::stepReply(QString dev_name, QByteArray reply)
{
    if (!m_device || m_device->name() != dev_name || !m_awaitingReply)
        return;
    if (answersCurrentStep(reply))
        emit nextState();
}
