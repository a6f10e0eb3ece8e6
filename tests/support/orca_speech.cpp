/*
 * Runs the Orca screen reader with a home folder of its own and turns its debug log into a list of
 * utterances. start() writes the settings and a launcher script, runs Python on it and waits for
 * Orca's greeting. Later queries go through readLog(), which appends what the log has gained to
 * m_spoken. A test calls mark(), then keys() or type(), then waitFor(), because waitFor() and
 * transcript() look at what was said since the mark. These waits run the Qt event loop, so a
 * client in this thread can answer Orca.
 */
#include "support/orca_speech.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTimer>

#include <csignal>

namespace {

// Orca's own launcher, less its one-Orca-a-user rule and its process name
// (see the header), its debug log kept to the informative level (the finest
// level slows Orca down several times over) and written line by line (not
// in blocks that hold the last utterances back): everything else runs as
// the package ships it.
const char kLauncher[] = R"PY(
import sys
g = {'__name__': 'lk_orca', '__file__': '/usr/bin/orca'}
with open('/usr/bin/orca') as f:
    exec(compile(f.read(), '/usr/bin/orca', 'exec'), g)
g['otherOrcas'] = lambda: []
g['setProcessName'] = lambda name: None
from orca import debug, orca as core
_run = core.main
def run(*args, **kwargs):
    debug.debugLevel = debug.LEVEL_INFO
    # Line by line, so that each utterance is in the file once said.
    if debug.debugFile:
        name = debug.debugFile.name
        debug.debugFile.close()
        debug.debugFile = open(name, 'a', buffering=1)
    return _run(*args, **kwargs)
core.main = run
sys.argv = ['orca'] + sys.argv[1:]
sys.exit(g['main']())
)PY";

// Speech through speech-dispatcher and espeak-ng, as a user has it; the
// rest as Orca's defaults, key echo included.
const char kSettings[] = R"JSON({
    "general": {
        "enableSpeech": true,
        "speechServerFactory": "orca.speechdispatcherfactory",
        "enableTutorialMessages": false
    },
    "keybindings": {},
    "profiles": {
        "default": {"profile": ["Default", "default"]}
    },
    "pronunciations": {}
}
)JSON";

constexpr char kMarker[] = "SPEECH OUTPUT: '";

} // namespace

// done() is asked at once, then every 20 ms from a nested event loop, and once more at the end, so
// it must be cheap and bear repeated calls. A success found in that last call counts even past the
// deadline.
bool OrcaSpeech::loopUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

// Setting the variable to anything, even an empty value, keeps the folder and its logs after the
// run.
OrcaSpeech::OrcaSpeech() { m_dir.setAutoRemove(!qEnvironmentVariableIsSet("LK_ORCA_KEEP_LOG")); }

OrcaSpeech::~OrcaSpeech()
{
    if (m_orca.state() == QProcess::NotRunning)
        return;
    // Orca shuts down on SIGTERM; a hung one is killed.
    ::kill(pid_t(m_orca.processId()), SIGTERM);
    if (!m_orca.waitForFinished(5000)) {
        m_orca.kill();
        m_orca.waitForFinished(3000);
    }
}

bool OrcaSpeech::start(int timeoutMs)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString prefs = m_dir.filePath(QStringLiteral("prefs"));
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QDir().mkpath(prefs);
    QDir().mkpath(home + QStringLiteral("/.config"));
    QDir().mkpath(home + QStringLiteral("/.local/share"));
    QFile settings(prefs + QStringLiteral("/user-settings.conf"));
    QFile launcher(m_dir.filePath(QStringLiteral("orca-launcher.py")));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(kSettings) < 0 || !launcher.open(QIODevice::WriteOnly) ||
        launcher.write(kLauncher) < 0) {
        m_error = QStringLiteral("cannot write Orca's settings");
        return false;
    }
    // Closing flushes both files, which must be complete on disk before Python starts.
    settings.close();
    launcher.close();
    m_logPath = m_dir.filePath(QStringLiteral("orca-debug.log"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Orca sees these folders instead of the user's own, so personal settings do not change what
    // it says.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("GTK_MODULES"), QString());
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // Orca's own words ("push button", "checked") in English whatever the
    // machine's language, as the tests read them.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // gettext puts LANGUAGE ahead of LC_ALL, so it has to go too.
    env.remove(QStringLiteral("LANGUAGE"));
    // Orca's own Qt settings must not leak into the client's.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_orca.setProcessEnvironment(env);
    // Python reports errors on standard error; merged into the output file, they reach the message
    // built below when the start fails.
    m_orca.setProcessChannelMode(QProcess::MergedChannels);
    m_orca.setStandardOutputFile(m_dir.filePath(QStringLiteral("orca-output.log")));
    m_orca.start(QStringLiteral("/usr/bin/python3"),
                 {launcher.fileName(), QStringLiteral("--user-prefs"), prefs, QStringLiteral("--debug"),
                  QStringLiteral("--debug-file"), m_logPath});
    if (!m_orca.waitForStarted(5000)) {
        m_error = QStringLiteral("Orca did not start: %1").arg(m_orca.errorString());
        return false;
    }
    // An exit ends the wait as well, so a crash at startup does not use up the timeout; the state
    // check afterwards tells the two apart. The greeting must be a whole utterance, as contains()
    // compares complete list entries.
    const bool on = loopUntil(
        [this] {
            readLog();
            return m_orca.state() != QProcess::Running || m_spoken.contains(QStringLiteral("Screen reader on."));
        },
        timeoutMs);
    if (!on || m_orca.state() != QProcess::Running) {
        QFile out(m_dir.filePath(QStringLiteral("orca-output.log")));
        out.open(QIODevice::ReadOnly);
        m_error = QStringLiteral("Orca did not come up: %1").arg(QString::fromUtf8(out.readAll().right(2000)));
        return false;
    }
    return true;
}

bool OrcaSpeech::isRunning() const { return m_orca.state() == QProcess::Running; }

// Reads on from m_logOffset, so a call takes in only what is new. The offset also covers an
// unfinished last line, which waits in m_partial for its rest: after reading ab, a line break and
// cd, ab is handled and cd is kept.
void OrcaSpeech::readLog() const
{
    QFile log(m_logPath);
    if (!log.open(QIODevice::ReadOnly) || log.size() <= m_logOffset)
        return;
    log.seek(m_logOffset);
    const QByteArray chunk = log.readAll();
    m_logOffset += chunk.size();
    m_partial += chunk;
    // Whole records only: a record's later lines are indented by 18 blanks.
    const qsizetype end = m_partial.lastIndexOf('\n');
    if (end < 0)
        return;
    const QStringList lines = QString::fromUtf8(m_partial.left(end)).split(u'\n');
    m_partial.remove(0, end + 1);
    // Matches the closing quote and what the log puts after the text. In the record Save' None it
    // matches from index 4, which leaves Save; the quote in don't is passed over because other
    // text follows it.
    static const QRegularExpression tail(QStringLiteral("'\\s*(?:voice=\\S+)?(?:\\{[^{}]*\\}|None)?\\s*$"));
    const QString indent(18, u' ');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype at = lines.at(i).indexOf(QLatin1String(kMarker));
        if (at < 0)
            continue;
        QString record = lines.at(i).mid(at + qsizetype(sizeof kMarker) - 1);
        // Moves i past an utterance's further lines, so the outer loop does not look at them
        // again.
        while (i + 1 < lines.size() && lines.at(i + 1).startsWith(indent))
            record += u'\n' + lines.at(++i).mid(indent.size());
        const QRegularExpressionMatch m = tail.match(record);
        m_spoken << (m.hasMatch() ? record.left(m.capturedStart()) : record);
    }
}

QStringList OrcaSpeech::spoken() const
{
    readLog();
    return m_spoken;
}

void OrcaSpeech::mark()
{
    // Catches up first, so that speech already in the log counts as before the mark.
    readLog();
    m_mark = m_spoken.size();
}

QStringList OrcaSpeech::spokenSinceMark() const
{
    readLog();
    return m_spoken.mid(m_mark);
}

bool OrcaSpeech::waitFor(const std::function<bool(const QString &)> &match, int timeoutMs)
{
    return loopUntil(
        [&] {
            // Speech between the mark and this call counts too, so an answer that came before the
            // wait began is found.
            const QStringList said = spokenSinceMark();
            return std::any_of(said.cbegin(), said.cend(), match);
        },
        timeoutMs);
}

bool OrcaSpeech::waitForText(const QString &part, int timeoutMs)
{
    return waitFor([&part](const QString &s) { return s.contains(part, Qt::CaseInsensitive); }, timeoutMs);
}

void OrcaSpeech::settle(int quietMs, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    readLog();
    // Quiet means no growth of the log at all, not just no speech. With quietMs 300 and new bytes
    // seen after 250 ms, the quiet time starts over and ends at about 550 ms. Reaching timeoutMs
    // returns in the same way, with no sign to the caller.
    qint64 seen = m_logOffset;
    QDeadlineTimer quiet(quietMs);
    while (!deadline.hasExpired()) {
        (void)loopUntil([&] { return deadline.hasExpired(); }, 50);
        readLog();
        if (m_logOffset != seen) {
            seen = m_logOffset;
            quiet.setRemainingTime(quietMs);
        } else if (quiet.hasExpired()) {
            return;
        }
    }
}

bool OrcaSpeech::runXdotool(const QStringList &args)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    if (!xdotool.waitForStarted(5000))
        return false;
    // The client answers Orca from this thread's loop while keys go in.
    const bool done = loopUntil([&xdotool] { return xdotool.state() == QProcess::NotRunning; }, 15000);
    if (!done) {
        xdotool.kill();
        xdotool.waitForFinished(2000);
        return false;
    }
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

bool OrcaSpeech::keys(const QStringList &names)
{
    return runXdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120")} + names);
}

// At 120 ms a key, 125 characters fill the 15 seconds runXdotool() allows, so text has to be
// shorter.
bool OrcaSpeech::type(const QString &text)
{
    return runXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("120"), text});
}

QString OrcaSpeech::transcript() const
{
    // Two utterances since the mark come out as «Save» «Cancel».
    const QStringList said = spokenSinceMark();
    return said.isEmpty() ? QStringLiteral("(silence)") : QStringLiteral("«") + said.join(QStringLiteral("» «")) + u'»';
}
