#pragma once

// The client's accessibility tree read as a screen reader reads it: over the
// AT-SPI accessibility bus through at-spi2-core's client library.
//
// Qt exports its tree to the bus only on a platform that has the bridge: xcb
// does, offscreen does not. A test program that holds the client itself
// calls atspi::startDisplay() before it makes the application object (or
// uses LK_ATSPI_TEST_MAIN): a private Xvfb (display found by -displayfd),
// QT_QPA_PLATFORM=xcb and QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. The server ends
// with the thread that started it (call it from main()), also when the
// program dies. A client run as a child process needs the same environment
// (startDisplay() sets it in this process, so children inherit it).
//
// libatspi's calls block until the application answers, and an in-process
// client answers only from its own event loop. So the reader makes its calls
// on a thread of its own (with a GLib context of its own, which also
// delivers events), and every call below waits for its answer while it
// processes this thread's events, bounded by its timeout. It therefore works
// with the client in this process (on the GUI thread) or in a child process.
// Nothing is cached on the reader's side: every read asks the application.
//
// A program that uses the reader is listed in LK_ATSPI_TESTS (tests/CMakeLists.txt):
// those run one at a time, as they share the session's accessibility bus.

#include <QList>
#include <QMetaType>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace atspi {

// One node as the bus reports it.
struct Node {
    QString role; // the AT-SPI role name: "push button", "dialog", "text"…
    QString name;
    QString description;
    QStringList states; // state nicks: "focusable", "selected", "expanded"…
    QStringList interfaces;
    QStringList actions;   // Action interface names
    bool hasValue = false; // Value interface
    double value = 0;
    bool hasText = false; // Text interface
    QString text;
    // The text's attribute runs (start, end) as a reader walks them from the
    // first character: a run that ends where it began stops the walk.
    QList<QPair<int, int>> textRuns;
    QRect extents;   // on the screen; empty without a Component
    QList<int> path; // child indices from the application
    QList<Node> children;

    bool has(const QString &state) const { return states.contains(state); }
    // Depth first, this node included.
    const Node *find(const std::function<bool(const Node &)> &match) const;
    QList<const Node *> findAll(const std::function<bool(const Node &)> &match) const;
    // Role and name, indented per level: for failure messages.
    QString dump(int depth = 0) const;
};

// One event the bus delivered, as its source was when it came.
struct Event {
    QString type; // "object:state-changed:selected", "object:property-change:accessible-value"…
    QString sourceRole;
    QString sourceName;
    int detail1 = 0;
    int detail2 = 0;
    QString data; // the string the event carries, if any
};

bool startDisplay(QString *error = nullptr);

class Reader;
// A reader of the client in this process, attached, with Qt's accessibility
// on; nothing when that failed, and why in *error.
std::unique_ptr<Reader> readThisProcess(QString *error);

class Reader {
public:
    Reader();
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // False when there is no accessibility bus; error() says why.
    bool isReady() const;
    QString error() const;

    // Waits until the application of this process id is on the bus.
    bool attach(qint64 pid, int timeoutMs = 15000);
    // The application's whole tree, read now; nothing when the read failed
    // or took longer than the timeout.
    std::optional<Node> read(int timeoutMs = 15000);
    // Reads until a node matches; the last tree read stays in lastTree().
    std::optional<Node> waitFor(const std::function<bool(const Node &)> &match, int timeoutMs = 10000);
    const Node &lastTree() const;
    // Runs the named action of the node at this path, as a screen reader's
    // "press" does.
    bool doAction(const QList<int> &path, const QString &action, int timeoutMs = 5000);

    // Records events of these types from now on ("object:state-changed",
    // "object:property-change:accessible-value", "object:text-changed"…).
    bool listen(const QStringList &types, int timeoutMs = 5000);
    QList<Event> events() const;
    void clearEvents();
    std::optional<Event> waitForEvent(const std::function<bool(const Event &)> &match, int timeoutMs = 5000);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace atspi

// A Qt Test main for a widget test that reads the client over the bus.
#define LK_ATSPI_TEST_MAIN(TestObject)                                                                                 \
    int main(int argc, char **argv)                                                                                    \
    {                                                                                                                  \
        atspi::startDisplay();                                                                                         \
        QApplication app(argc, argv);                                                                                  \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                       \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&tc, argc, argv);                                                                          \
    }
