/*
 * Sends GETDEVICENAME, NETCFG and QUERY to one device in turn, with a nextState() needed between
 * them. Each step's slot goes through ask(), which records the request and emits it; stepReply()
 * checks an incoming reply against that record and emits nextState(). The end step emits
 * sm_finished() and then stops the machine. setup() must run before start(), since QStateMachine
 * refuses to start without an initial state.
 */
#include "AES67PluginQueryStateMachine.h"

#include "QueryChain.h"
#include "taDevice.h"

#include <QStateMachine>
#include <QTimer>

#include <cctype>

AES67PluginQueryStateMachine::AES67PluginQueryStateMachine(QObject *parent)
    : QObject(parent)
    , m_machine(new QStateMachine(this))
    , m_steps(new QueryChain(this))
{
    connect(this, &AES67PluginQueryStateMachine::nextState, this,
        &AES67PluginQueryStateMachine::nextStateHandled);
}

AES67PluginQueryStateMachine::~AES67PluginQueryStateMachine()
{
    if (m_machine) {
        m_machine->stop();
        // Deleting it here takes down its transitions, which hold a plain pointer to m_steps,
        // while m_steps still exists.
        delete m_machine;
        m_machine = nullptr;
    }
    m_device = nullptr;
}

QState *AES67PluginQueryStateMachine::addStep(QState *previous, const char *entered)
{
    return m_steps->addStep(m_machine, entered, previous);
}

void AES67PluginQueryStateMachine::setup()
{
    QState *step = addStep(nullptr, SLOT(enter_get_name()));
    step = addStep(step, SLOT(enter_get_netcfg()));
    step = addStep(step, SLOT(enter_query()));
    addStep(step, SLOT(enter_sm_done()));
}

void AES67PluginQueryStateMachine::ask(const QByteArray &request)
{
    if (!m_device)
        return;
    m_phase = 1;
    // Stored before the emit, so a reply delivered from inside the signal is already compared with
    // this request.
    m_request = request;
    emit sendVelmarAsciiGetRequest(m_device->name(), request, QPrivateSignal());
}

void AES67PluginQueryStateMachine::enter_get_name()
{
    ask(QByteArrayLiteral("GETDEVICENAME\r"));
}

void AES67PluginQueryStateMachine::enter_get_netcfg()
{
    ask(QByteArrayLiteral("NETCFG\r"));
}

void AES67PluginQueryStateMachine::enter_query()
{
    ask(QByteArrayLiteral("QUERY\r"));
}

// The owner may replace this machine from its finish handler.
void AES67PluginQueryStateMachine::finish()
{
    if (m_steps->finish([this] { emit sm_finished(); }, [this] { return m_machine; }))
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
    // nextStateHandled() leads here 25 ms after a nextState(); while a step still waits the phase
    // is 1 and nothing happens.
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
    // "NACK QUERY\r" matches at 1 and the key ends at 10, on the "\r", so it counts. A longer word
    // only moves the search on: "ACK QUERYX ACK QUERY" matches at 11.
    for (int at = reply.indexOf(key); at >= 0; at = reply.indexOf(key, at + 1)) {
        const int end = at + key.size();
        // The word must end there: "ACK QUERYX" does not answer "QUERY".
        if (end == reply.size())
            return true;
        const char next = reply.at(end);
        // The cast matters for bytes above 127: isalnum() is undefined for negative values other
        // than EOF.
        if (!std::isalnum(static_cast<unsigned char>(next)) && next != '_')
            return true;
    }
    return false;
}

void AES67PluginQueryStateMachine::stepReply(QString dev_name, QByteArray reply)
{
    if (!m_device || m_device->name() != dev_name || !m_steps->awaitingReply())
        return;
    if (answersCurrentStep(reply))
        emit nextState();
}
