#pragma once

// The client as lk-client makes it, in its own window, signed in to the demo
// server (a program of its own, on a free port), for the benchmarks that go
// through the real window.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTimer>

#include <ctime>
#include <memory>

#include "app/main_window.h"
#include "app/my_app.h"
#include "authorization/home.h"
#include "form_widgets/file_screens.h"
#include "form_widgets/form_field_widget/sign_bottom_sheet.h"
#include "form_widgets/form_widget_factory.h"
#include "models/app_context.h"
#include "models/authorization_model.h"
#include "models/form_model.h"
#include "models/load_model.h"
#include "platform/credential_store.h"
#include "section/form_section.h"
#include "section/section_screens.h"
#include "ui/navigator.h"

namespace demo_client {

// Seconds of CPU this thread has used: the work of the UI thread, without
// the waits for the server.
inline double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

inline void settle() { QCoreApplication::processEvents(); }

// Ends as soon as done() holds; the limit only bounds a failure, and is long
// enough for a sign-in under callgrind.
template <class F>
inline bool waitFor(F &&done, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    // Sleeps between events (no spinning, so the CPU time is the client's
    // own); the tick wakes it to look at the time.
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

template <class T = QAbstractButton>
T *byText(QWidget *root, const QString &text)
{
    for (T *b : root->findChildren<T *>())
        if ((b->text() == text || b->accessibleName() == text) && b->isVisible())
            return b;
    return nullptr;
}

// The demo server as a program of its own, on a free port.
struct DemoServer {
    QProcess process;
    QString base;

    bool start(const QString &program)
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, {QStringLiteral("--port"), QStringLiteral("0")});
        if (!process.waitForStarted(10000))
            return false;
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput();
        if (!out.startsWith("port "))
            return false;
        base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(out.mid(5).trimmed());
        return true;
    }
    ~DemoServer()
    {
        process.kill();
        process.waitForFinished(3000);
    }

    // The section form reply as the client receives it.
    QByteArray sectionReply(const QByteArray &sectionId) const
    {
        QNetworkAccessManager net;
        QNetworkRequest request(QUrl(base + QStringLiteral("/mobile~forms/GetSectionForm")));
        request.setRawHeader("SectionID", sectionId);
        std::unique_ptr<QNetworkReply> reply(net.get(request));
        waitFor([&] { return reply->isFinished(); });
        return reply->readAll();
    }
};

// The client as main() makes it, signed in to the demo's region.
struct Client {
    AppContext context;
    MainWindow window{&context};
    MyApp app{&context, &window};

    Client()
    {
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());
        installFormScreens(&context);
        installSectionScreens(&context);
        installCertificateScreens(&context);
        installFileScreens(&context);
        window.show();
        app.setHomeOpenedSource([this] { return context.authorization().homeOpened; });
        app.build(QStringLiteral("/"));
    }

    Navigator *nav() const { return window.navigator(); }

    // Through the region list on a first start, or straight to the stored
    // region's sign-in on a later one.
    bool signIn()
    {
        QAbstractButton *enter = nullptr;
        auto find = [&] {
            if (QAbstractButton *region = byText(&window, QStringLiteral("Демо-регион")))
                region->click();
            enter = byText(&window, QStringLiteral("Войти"));
            return enter != nullptr;
        };
        if (!waitFor(find))
            return false;
        for (QLineEdit *e : window.findChildren<QLineEdit *>()) {
            if (!e->isVisible())
                continue;
            e->setText(QStringLiteral("demo"));
            emit e->textEdited(e->text());
        }
        enter->click();
        return waitFor([&] {
            auto *home = qobject_cast<Home *>(nav()->topPage());
            return home && home->isLoaded() && !context.load().isBlocked();
        });
    }

    QStringList sectionNames() const
    {
        QStringList names;
        if (auto *home = qobject_cast<Home *>(nav()->topPage()))
            for (HomeSectionRow *r : home->rows())
                names << r->text();
        return names;
    }

    // Seconds from the tap on the section's row to its form shown, then back;
    // `cpu` gets the UI thread's CPU seconds of the same span.
    double openSection(const QString &name, double *cpu = nullptr)
    {
        auto *home = qobject_cast<Home *>(nav()->topPage());
        if (!home)
            return -1;
        HomeSectionRow *row = nullptr;
        for (HomeSectionRow *r : home->rows())
            if (r->text() == name)
                row = r;
        if (!row)
            return -1;
        QElapsedTimer t;
        const double cpu0 = threadCpuSeconds();
        t.start();
        row->click();
        const bool shown = waitFor([&] {
            auto *page = qobject_cast<FormSection *>(nav()->topPage());
            const FormModel &form = context.form();
            return page && page->isVisible() && form.sections().sectionWidgets &&
                   !form.sections().sectionWidgets->isEmpty() && !context.load().isBlocked();
        });
        settle();
        const double s = double(t.nsecsElapsed()) / 1e9;
        if (cpu)
            *cpu = threadCpuSeconds() - cpu0;
        if (!shown)
            return -1;
        nav()->pop();
        settle();
        return s;
    }
};


// The resident memory of this process, in KiB; 0 when unknown.
inline long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace demo_client
