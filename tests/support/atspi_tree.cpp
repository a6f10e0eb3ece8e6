// GLib's headers come before Qt's: Qt's keyword macros would rename their fields.
#include <atspi/atspi.h>

#include "support/atspi_tree.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace atspi {

namespace {

// Bounds for a tree that another program describes and that could be endless. The root has depth
// 0, so a node at depth 64 is still read but its children are not.
constexpr int kMaxDepth = 64;
constexpr int kMaxNodes = 20000;
constexpr int kMaxText = 100000;

// Takes over the string and frees it, so a library result can be passed in directly. Null gives a
// null QString, and g_free() accepts null.
QString takeString(gchar *s)
{
    const QString out = s ? QString::fromUtf8(s) : QString();
    g_free(s);
    return out;
}

// GLib expects a null error pointer on entry to a call. Resetting it after each one lets the same
// variable serve the next; a failed call leaves its value empty or at a default and the reading
// goes on.
void dropError(GError **error)
{
    if (*error)
        g_clear_error(error);
}

QString stateNick(AtspiStateType type)
{
    // The class reference is taken once and never released, which keeps the nick strings valid. A
    // state the enum does not know is written as its number.
    static GEnumClass *klass = static_cast<GEnumClass *>(g_type_class_ref(atspi_state_type_get_type()));
    const GEnumValue *v = g_enum_get_value(klass, int(type));
    return v ? QString::fromLatin1(v->value_nick) : QString::number(int(type));
}

// The node's own data; its children are read by the caller.
void readNode(AtspiAccessible *obj, Node &node)
{
    GError *error = nullptr;
    node.role = takeString(atspi_accessible_get_role_name(obj, &error));
    dropError(&error);
    node.name = takeString(atspi_accessible_get_name(obj, &error));
    dropError(&error);
    node.description = takeString(atspi_accessible_get_description(obj, &error));
    dropError(&error);
    if (AtspiStateSet *set = atspi_accessible_get_state_set(obj)) {
        if (GArray *states = atspi_state_set_get_states(set)) {
            for (guint i = 0; i < states->len; ++i)
                node.states << stateNick(g_array_index(states, AtspiStateType, i));
            g_array_free(states, TRUE);
        }
        g_object_unref(set);
    }
    if (GArray *names = atspi_accessible_get_interfaces(obj)) {
        for (guint i = 0; i < names->len; ++i) {
            gchar *n = g_array_index(names, gchar *, i);
            node.interfaces << QString::fromUtf8(n);
            g_free(n);
        }
        g_array_free(names, TRUE);
    }
    if (node.interfaces.contains(u"Action"))
        if (AtspiAction *action = atspi_accessible_get_action_iface(obj)) {
            const int n = atspi_action_get_n_actions(action, &error);
            dropError(&error);
            for (int i = 0; i < n && i < 32; ++i) {
                node.actions << takeString(atspi_action_get_action_name(action, i, &error));
                dropError(&error);
            }
            g_object_unref(action);
        }
    if (node.interfaces.contains(u"Value"))
        if (AtspiValue *value = atspi_accessible_get_value_iface(obj)) {
            node.hasValue = true;
            node.value = atspi_value_get_current_value(value, &error);
            dropError(&error);
            g_object_unref(value);
        }
    if (node.interfaces.contains(u"Text"))
        if (AtspiText *text = atspi_accessible_get_text_iface(obj)) {
            node.hasText = true;
            const int count = atspi_text_get_character_count(text, &error);
            dropError(&error);
            if (count > 0) {
                node.text = takeString(atspi_text_get_text(text, 0, std::min(count, kMaxText), &error));
                dropError(&error);
            }
            // The attribute runs from the start, as a reader walks them: each
            // from the end of the one before, until one ends where it began.
            for (int offset = 0, guard = 0; offset < std::min(count, kMaxText) && guard < 100; ++guard) {
                int start = 0, end = 0;
                if (GHashTable *run = atspi_text_get_attribute_run(text, offset, FALSE, &start, &end, &error))
                    g_hash_table_unref(run);
                dropError(&error);
                // With 10 characters and a format change after the fourth, the runs are (0,4) and
                // (4,10), and offset 10 then ends the loop. If a call leaves both bounds at 0,
                // that pair is recorded too before the loop breaks. The guard stops after 100
                // runs.
                node.textRuns << QPair<int, int>(start, end);
                if (end <= offset)
                    break;
                offset = end;
            }
            g_object_unref(text);
        }
    if (node.interfaces.contains(u"Component"))
        if (AtspiComponent *component = atspi_accessible_get_component_iface(obj)) {
            if (AtspiRect *r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error)) {
                node.extents = QRect(r->x, r->y, r->width, r->height);
                g_free(r);
            }
            dropError(&error);
            g_object_unref(component);
        }
}

void readTree(AtspiAccessible *obj, Node &node, int depth, int &budget)
{
    readNode(obj, node);
    if (depth >= kMaxDepth)
        return;
    GError *error = nullptr;
    const int count = atspi_accessible_get_child_count(obj, &error);
    dropError(&error);
    // The budget is one counter for the whole recursion. Once a deep branch has used it up, the
    // loops of the levels above stop as well.
    for (int i = 0; i < count && budget > 0; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(obj, i, &error);
        dropError(&error);
        Node c;
        c.path = node.path;
        // A path lists child indices from the root: {0, 2} is the third child of the first child.
        // Reader::at() follows the same indices to find the object again.
        c.path << i;
        --budget;
        if (child) {
            readTree(child, c, depth + 1, budget);
            g_object_unref(child);
        } else {
            // An entry is added for an unreadable child as well, so that a position in children
            // stays equal to the last index of its path.
            c.role = QStringLiteral("(missing)");
        }
        node.children << c;
    }
}

pid_t g_display = 0;

void stopDisplay()
{
    // kill() with pid 0 would signal the whole process group, this process included. Waiting after
    // the signal reaps the child and lets the server finish its clean-up.
    if (g_display > 0) {
        kill(g_display, SIGTERM);
        waitpid(g_display, nullptr, 0);
        g_display = 0;
    }
}

} // namespace

// Depth first, the node itself before its children, so the first match in reading order wins. The
// pointer goes into this tree and is valid only while the tree lives unchanged.
const Node *Node::find(const std::function<bool(const Node &)> &match) const
{
    if (match(*this))
        return this;
    for (const Node &c : children)
        if (const Node *n = c.find(match))
            return n;
    return nullptr;
}

QList<const Node *> Node::findAll(const std::function<bool(const Node &)> &match) const
{
    QList<const Node *> out;
    if (match(*this))
        out << this;
    for (const Node &c : children)
        out << c.findAll(match);
    return out;
}

QString Node::dump(int depth) const
{
    QString out = QString(depth * 2, u' ') + role + QStringLiteral(" \"") + name + u'"';
    if (hasText)
        out += QStringLiteral(" text=\"%1\"").arg(text.left(60));
    if (hasValue)
        out += QStringLiteral(" value=%1").arg(value);
    out += QStringLiteral(" [%1] at %2,%3 %4x%5")
               .arg(states.join(u' '))
               .arg(extents.x())
               .arg(extents.y())
               .arg(extents.width())
               .arg(extents.height());
    out += u'\n';
    for (const Node &c : children)
        out += c.dump(depth + 1);
    return out;
}

// Has to run before the QGuiApplication is made, because Qt picks its platform from the
// environment at that point. A second call finds the server started and changes nothing.
bool startDisplay(QString *error)
{
    if (g_display > 0)
        return true;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        if (error)
            *error = QStringLiteral("pipe failed");
        return false;
    }
    // The server ends with this process, also when it dies: a server left
    // behind holds the test's output open, and CTest waits for it.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl() took effect, and then no signal would come; a
        // changed parent id shows this. _exit() leaves without running the exit handlers copied
        // from the parent.
        if (getppid() != parent)
            _exit(127);
        // Only the write end passes to the server, as its -displayfd.
        dup2(fds[1], 3);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x900x24", "-nolisten", "tcp", "-noreset",
               static_cast<char *>(nullptr));
        // Reached when Xvfb cannot be executed. The write end closes with the child, and the
        // parent reads end of file and reports that there is no display.
        _exit(127);
    }
    // Saved first, since close() may overwrite errno.
    const int forkError = errno;
    // With this copy of the write end open, the parent would get no end of file after the server
    // has died, and the loop below would wait out its 15 seconds.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        if (error)
            *error = QStringLiteral("Xvfb did not start: %1").arg(QString::fromLocal8Bit(strerror(forkError)));
        return false;
    }
    // The server writes its display number once it accepts clients.
    QByteArray number;
    const QDeadlineTimer deadline(15000);
    // The number may come in pieces; the newline marks it complete. From 99 and a newline DISPLAY
    // becomes :99.
    while (!deadline.hasExpired() && !number.endsWith('\n')) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
            break;
        char buf[16];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, n);
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        if (error)
            *error = QStringLiteral("Xvfb gave no display");
        return false;
    }
    g_display = pid;
    std::atexit(stopDisplay);
    qputenv("DISPLAY", ":" + number.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    // Turns on Qt's accessibility bridge even if no screen reader is running.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qunsetenv("WAYLAND_DISPLAY");
    return true;
}

// State behind Reader. The library is used on a thread of its own, which runs a GLib main loop:
// run() sends jobs there, and onEvent() is called there for the events heard. The waiting thread
// keeps handling Qt events, because the application being read may live on it and has to answer
// the reader's calls.
struct Reader::Private {
    GMainContext *context = nullptr;
    GMainLoop *loop = nullptr;
    std::thread thread;
    QString error;
    bool ready = false;
    // Touched on the reader's thread only.
    AtspiAccessible *app = nullptr;
    AtspiEventListener *listener = nullptr;
    Node last;
    std::unique_ptr<QObject> waker; // on the thread that waits; none without an application
    mutable QMutex mutex;           // guards events and wanted
    QList<Event> events;
    QStringList wanted;               // the types listen() was given
    bool allObjectEvents = false;     // "object:" registered
    std::atomic<bool> closing{false}; // the reader goes: events are dropped unread

    // Runs the job on the reader's thread; waits for it with this thread's
    // events processed. A job that times out still runs to its end there.
    bool run(std::function<void()> job, int timeoutMs)
    {
        struct Call {
            std::function<void()> job;
            std::atomic<bool> done{false};
        };
        // Shared between the waiter and the job, because run() may return on a timeout while the
        // job is still to come. For the same reason the jobs put their results into shared
        // pointers and not into locals of the caller.
        auto call = std::make_shared<Call>();
        call->job = std::move(job);
        QObject *wake = waker.get();
        struct Held {
            std::shared_ptr<Call> call;
            QObject *wake;
        };
        g_main_context_invoke_full(
            context, G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                auto *h = static_cast<Held *>(data);
                h->call->job();
                h->call->done = true;
                // Wakes the waiting thread at once.
                if (h->wake)
                    QCoreApplication::postEvent(h->wake, new QEvent(QEvent::User));
                return G_SOURCE_REMOVE;
            },
            new Held{call, wake}, [](gpointer data) { delete static_cast<Held *>(data); });
        const QDeadlineTimer deadline(timeoutMs);
        // Each call to an in-process client is answered by this thread's
        // event loop: it waits for events, not for a time slice.
        QTimer tick;
        if (wake) {
            // processEvents() with WaitForMoreEvents can sleep without limit. The tick wakes it
            // every 20 ms so that the deadline is checked even if nothing else happens.
            tick.setInterval(20);
            tick.start();
        }
        while (!call->done && !deadline.hasExpired()) {
            if (wake)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            else
                QThread::usleep(500);
        }
        // Read again after the loop: a job that ended just at the deadline still counts.
        return call->done;
    }

    // The callback owns the event it is given, so each way out frees it.
    static void onEvent(AtspiEvent *event, void *data)
    {
        auto *d = static_cast<Private *>(data);
        // The application may no longer answer (it waits for this thread).
        if (d->closing) {
            g_boxed_free(ATSPI_TYPE_EVENT, event);
            return;
        }
        Event e;
        e.type = QString::fromUtf8(event->type);
        {
            // The lock covers the filter and later the append, but not the calls in between that
            // ask for role and name. The application may answer those on a thread that is itself
            // inside events(); holding the mutex would make the two wait for each other.
            QMutexLocker lock(&d->mutex);
            // Wanted types match as prefixes: object:state-changed lets
            // object:state-changed:focused through. This also drops what the wide object:
            // registration brings in unasked, before a call is spent on it.
            if (std::none_of(d->wanted.cbegin(), d->wanted.cend(),
                             [&](const QString &w) { return e.type.startsWith(w); })) {
                g_boxed_free(ATSPI_TYPE_EVENT, event);
                return;
            }
        }
        e.detail1 = event->detail1;
        e.detail2 = event->detail2;
        if (G_VALUE_HOLDS_STRING(&event->any_data))
            e.data = QString::fromUtf8(g_value_get_string(&event->any_data));
        if (event->source) {
            GError *error = nullptr;
            e.sourceRole = takeString(atspi_accessible_get_role_name(event->source, &error));
            dropError(&error);
            e.sourceName = takeString(atspi_accessible_get_name(event->source, &error));
            dropError(&error);
        }
        g_boxed_free(ATSPI_TYPE_EVENT, event);
        QMutexLocker lock(&d->mutex);
        if (d->events.size() < 10000)
            d->events << e;
    }

    // Returns a new reference the caller has to release, or null if nothing is attached or a step
    // of the path has no child. An empty path gives the application itself.
    AtspiAccessible *at(const QList<int> &path)
    {
        if (!app)
            return nullptr;
        // An extra reference, because the loop releases each object it leaves and would otherwise
        // give up the one app holds.
        AtspiAccessible *obj = static_cast<AtspiAccessible *>(g_object_ref(app));
        for (int i : path) {
            GError *error = nullptr;
            AtspiAccessible *next = atspi_accessible_get_child_at_index(obj, i, &error);
            dropError(&error);
            g_object_unref(obj);
            if (!next)
                return nullptr;
            obj = next;
        }
        return obj;
    }
};

// Failure is reported through isReady() and error(). A return before the thread starts leaves loop
// and context null, which the destructor allows for.
Reader::Reader() : d(std::make_unique<Private>())
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        d->error = QStringLiteral("no session bus (run the test under dbus-run-session)");
        return;
    }
    if (QCoreApplication::instance())
        d->waker = std::make_unique<QObject>();
    d->context = g_main_context_new();
    d->loop = g_main_loop_new(d->context, FALSE);
    // Initialised here while this thread waits: until the library's
    // connection is moved to the reader's context it sits on the default
    // one, which this thread's event loop would otherwise dispatch.
    std::atomic<int> started{-1};
    d->thread = std::thread([this, &started] {
        // This makes the reader's thread the owner of the context, so g_main_context_invoke_full()
        // in run() queues a job here instead of running it on the calling thread.
        g_main_context_push_thread_default(d->context);
        const int rc = atspi_init();
        if (rc == 0 || rc == 1) {
            atspi_set_main_context(d->context);
            // Calls to an application that does not answer end.
            atspi_set_timeout(5000, 15000);
        }
        started = rc;
        started.notify_all();
        if (rc == 0 || rc == 1)
            g_main_loop_run(d->loop);
        g_main_context_pop_thread_default(d->context);
    });
    started.wait(-1);
    if (started != 0 && started != 1) {
        d->error = QStringLiteral("atspi_init failed: %1").arg(started.load());
        return;
    }
    d->ready = true;
}

Reader::~Reader()
{
    // Set before the clean-up job, so that onEvent() drops events still in the queue and the job
    // is not held up behind calls to the application.
    d->closing = true;
    if (d->thread.joinable()) {
        if (d->ready)
            d->run(
                [this] {
                    if (d->listener) {
                        atspi_event_listener_deregister(d->listener, nullptr, nullptr);
                        g_object_unref(d->listener);
                        d->listener = nullptr;
                    }
                    if (d->app)
                        g_object_unref(d->app);
                    d->app = nullptr;
                },
                5000);
        // The order matters: the job above needs a running loop, join() needs it to end, and the
        // thread uses loop and context until it has been joined.
        g_main_loop_quit(d->loop);
        d->thread.join();
    }
    if (d->loop)
        g_main_loop_unref(d->loop);
    if (d->context)
        g_main_context_unref(d->context);
}

// Gives a reader attached to this very process, or null with the reason in error. The checks run
// in order and the first that fails names the reason; accessibility gets 5 seconds to become
// active.
std::unique_ptr<Reader> readThisProcess(QString *error)
{
    auto reader = std::make_unique<Reader>();
    QString why;
    if (!reader->isReady())
        why = reader->error();
    else if (!reader->attach(QCoreApplication::applicationPid()))
        why = QStringLiteral("the application is not on the bus");
    else if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
        why = QStringLiteral("accessibility stays off");
    if (why.isEmpty())
        return reader;
    if (error)
        *error = why;
    return nullptr;
}

bool Reader::isReady() const { return d->ready; }
QString Reader::error() const { return d->error; }

bool Reader::attach(qint64 pid, int timeoutMs)
{
    if (!d->ready)
        return false;
    // Qt makes its bridge to the bus when first asked whether a client is there.
    if (pid == QCoreApplication::applicationPid() && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QAccessible::isActive();
    const QDeadlineTimer deadline(timeoutMs);
    do {
        auto found = std::make_shared<bool>(false);
        const bool answered = d->run(
            [this, pid, found] {
                AtspiAccessible *desktop = atspi_get_desktop(0);
                if (!desktop)
                    return;
                atspi_accessible_set_cache_mask(desktop, ATSPI_CACHE_NONE);
                GError *error = nullptr;
                const int count = atspi_accessible_get_child_count(desktop, &error);
                dropError(&error);
                for (int i = 0; i < count && !*found; ++i) {
                    AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, &error);
                    dropError(&error);
                    if (!app)
                        continue;
                    if (qint64(atspi_accessible_get_process_id(app, &error)) == pid) {
                        atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
                        if (d->app)
                            g_object_unref(d->app);
                        // The reference passes to app, so this branch does not release it; that of
                        // an earlier attach() is dropped first.
                        d->app = app;
                        *found = true;
                    } else {
                        g_object_unref(app);
                    }
                    dropError(&error);
                }
                g_object_unref(desktop);
            },
            int(std::max<qint64>(1, deadline.remainingTime())));
        if (!answered)
            return false;
        if (*found)
            return true;
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    return false;
}

// Empty if the reader is not ready, nothing is attached or the job takes too long.
std::optional<Node> Reader::read(int timeoutMs)
{
    if (!d->ready)
        return std::nullopt;
    auto tree = std::make_shared<std::optional<Node>>();
    const bool answered = d->run(
        [this, tree] {
            if (!d->app)
                return;
            Node root;
            int budget = kMaxNodes;
            readTree(d->app, root, 0, budget);
            *tree = std::move(root);
        },
        timeoutMs);
    if (!answered || !*tree)
        return std::nullopt;
    d->last = **tree;
    return d->last;
}

// Reads the whole tree anew on each try and at least once. The node is returned as a copy, since
// the tree it was found in is gone after the try.
std::optional<Node> Reader::waitFor(const std::function<bool(const Node &)> &match, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    do {
        if (std::optional<Node> tree = read(int(std::max<qint64>(1, deadline.remainingTime()))))
            if (const Node *n = tree->find(match))
                return *n;
        QTest::qWait(20);
    } while (!deadline.hasExpired());
    return std::nullopt;
}

const Node &Reader::lastTree() const { return d->last; }

// The path is followed in the tree as it is now, so if children were added or removed since it was
// read, it may lead to another object.
bool Reader::doAction(const QList<int> &path, const QString &action, int timeoutMs)
{
    if (!d->ready)
        return false;
    auto done = std::make_shared<bool>(false);
    const bool answered = d->run(
        [this, path, action, done] {
            AtspiAccessible *obj = d->at(path);
            if (!obj)
                return;
            if (AtspiAction *a = atspi_accessible_get_action_iface(obj)) {
                GError *error = nullptr;
                const int n = atspi_action_get_n_actions(a, &error);
                dropError(&error);
                for (int i = 0; i < n && !*done; ++i) {
                    if (takeString(atspi_action_get_action_name(a, i, &error)) == action)
                        *done = atspi_action_do_action(a, i, &error);
                    dropError(&error);
                }
                g_object_unref(a);
            }
            g_object_unref(obj);
        },
        timeoutMs);
    return answered && *done;
}

bool Reader::listen(const QStringList &types, int timeoutMs)
{
    if (!d->ready)
        return false;
    // Object events are registered as one family: Qt 6.4 does not always
    // send an object event to a listener of that event alone, and a listener
    // of both would hear it twice. The types asked for are kept here.
    QStringList toRegister;
    {
        // The types are stored before the registration, so an event that comes right after it
        // already passes the filter.
        QMutexLocker lock(&d->mutex);
        for (const QString &type : types) {
            if (!d->wanted.contains(type))
                d->wanted << type;
            // Asking for object:state-changed:focused and window:activate registers object: and
            // window:activate. A later request for another object event registers nothing new, it
            // only widens the filter.
            if (!type.startsWith(u"object:"))
                toRegister << type;
            else if (!d->allObjectEvents)
                toRegister << QStringLiteral("object:");
            if (type.startsWith(u"object:"))
                d->allObjectEvents = true;
        }
        toRegister.removeDuplicates();
    }
    auto ok = std::make_shared<bool>(true);
    const bool answered = d->run(
        [this, toRegister, ok] {
            if (!d->listener)
                d->listener = atspi_event_listener_new(&Private::onEvent, d.get(), nullptr);
            for (const QString &type : toRegister) {
                // The registration stands left of the &&, so one refused type does not keep the
                // rest from being tried.
                GError *error = nullptr;
                *ok = atspi_event_listener_register(d->listener, type.toUtf8().constData(), &error) && *ok;
                dropError(&error);
            }
        },
        timeoutMs);
    if (!answered || !*ok)
        return false;
    // An application in this process learns of the listener from the
    // registry's signal, which its bus connection hands to this thread's
    // loop later. A call to the registry on that connection returns after
    // the signal has come in, and the events processed then deliver it.
    QDBusConnection bus(QStringLiteral("a11y"));
    // The events are processed here only on the application's own thread. If no connection named
    // a11y exists, isConnected() is false and the step is left out.
    if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread() &&
        bus.isConnected()) {
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
                                                QStringLiteral("/org/a11y/atspi/registry"),
                                                QStringLiteral("org.a11y.atspi.Registry"),
                                                QStringLiteral("GetRegisteredEvents")),
                 QDBus::Block, timeoutMs);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return true;
}

// Returns a copy taken under the lock, so a caller can go through it while the reader's thread
// adds more.
QList<Event> Reader::events() const
{
    QMutexLocker lock(&d->mutex);
    return d->events;
}

void Reader::clearEvents()
{
    QMutexLocker lock(&d->mutex);
    d->events.clear();
}

// Searches the recorded events from the start on each poll, so one that came before this call
// counts. Call clearEvents() ahead of the action to be observed if older ones must not match.
std::optional<Event> Reader::waitForEvent(const std::function<bool(const Event &)> &match, int timeoutMs)
{
    std::optional<Event> found;
    const bool seen = QTest::qWaitFor(
        [&] {
            for (const Event &e : events())
                if (match(e)) {
                    found = e;
                    return true;
                }
            return false;
        },
        timeoutMs);
    return seen ? found : std::nullopt;
}

} // namespace atspi
