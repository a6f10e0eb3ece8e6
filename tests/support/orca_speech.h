#pragma once

// What a real screen reader says: Orca run on the test's private display and
// session bus (atspi::startDisplay() first), keys typed on that display as a
// person types them (XTest through xdotool), and the speech read back from
// Orca's debug log, one "SPEECH OUTPUT" line an utterance.
//
// Orca gets a settings folder and home of its own. It is never started with
// --replace, and it runs under a process name of its own: Orca's launcher
// refuses to start beside any other Orca of the same user and kills them all
// on --replace, which on a shared machine would reach other people's.
//
// Every wait below processes this thread's events (an in-process client
// answers Orca only from its event loop) and is bounded by its timeout.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class OrcaSpeech {
public:
    OrcaSpeech();
    ~OrcaSpeech();
    OrcaSpeech(const OrcaSpeech &) = delete;
    OrcaSpeech &operator=(const OrcaSpeech &) = delete;

    // Starts Orca and waits until it has said that it runs.
    bool start(int timeoutMs = 30000);
    QString error() const { return m_error; }
    bool isRunning() const;

    // Every utterance so far, in order.
    QStringList spoken() const;
    // Forgets what was said so far: spokenSinceMark() starts here.
    void mark();
    QStringList spokenSinceMark() const;
    // Waits until an utterance since the mark matches.
    bool waitFor(const std::function<bool(const QString &)> &match, int timeoutMs = 10000);
    bool waitForText(const QString &part, int timeoutMs = 10000);
    // Waits until Orca has said and logged nothing new for quietMs (bounded
    // by timeoutMs): it has then dealt with every event sent so far.
    void settle(int quietMs = 700, int timeoutMs = 8000);

    // Runs this thread's event loop until the condition holds or timeoutMs
    // pass, and says whether it holds. Unlike QTest::qWaitFor, which sleeps
    // between passes, the loop answers each of Orca's calls at once: Orca
    // asks the client dozens of questions an event, and would fall seconds
    // behind.
    static bool loopUntil(const std::function<bool()> &done, int timeoutMs);

    // Types xdotool key names on the display ("Tab", "space", "shift+Tab").
    bool keys(const QStringList &names);
    // Types text as characters.
    bool type(const QString &text);

    // What was said since the mark, one utterance a line: for failure messages.
    QString transcript() const;
    // Orca's whole debug log, kept when LK_ORCA_KEEP_LOG is set.
    QString logPath() const { return m_logPath; }

private:
    bool runXdotool(const QStringList &args);
    void readLog() const;

    QTemporaryDir m_dir;
    QProcess m_orca;
    QString m_logPath;
    QString m_error;
    mutable qint64 m_logOffset = 0;
    mutable QByteArray m_partial;
    mutable QStringList m_spoken;
    qsizetype m_mark = 0;
};
