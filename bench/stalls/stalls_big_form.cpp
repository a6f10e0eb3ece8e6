// A form reply of many labels, from its bytes to the section page showing
// it: the longest stall of the whole road. A form past the layout's bound is
// refused at once, with nothing laid out.

#include "stalls/stall_meter.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "form_widgets/form_widget_factory.h"
#include "json_models/button_model.h"
#include "models/app_context.h"
#include "models/form_model.h"
#include "section/form_section.h"
#include "section/section_screens.h"
#include "ui/navigator.h"

namespace {

QByteArray labelsReply(int labels)
{
    QByteArray entries;
    entries.reserve(qsizetype(labels) * 120);
    for (int i = 0; i < labels; ++i) {
        const QByteArray n = QByteArray::number(i);
        if (i > 0)
            entries += ',';
        entries += R"("L)" + n + R"(":{"Type":"TLabel","Left":"10","Top":")" + QByteArray::number(10 + i * 24) +
                   R"(","Width":"380","Height":"20","Text":"Строка )" + n + R"( формы"})";
    }
    return R"({"Name":"B","Form":{"Type":"TForm","Name":"big","Width":"410","Height":")" +
           QByteArray::number(40 + qint64(labels) * 24) +
           R"(","Left":"0","Top":"0","Font-name":"PT Sans","Font-size":"12","Font-style":"","Font-color":"",)"
           R"("Back-color":"","Anchors":"лево,верх","OnOpen":"",)" +
           entries + "}}";
}

// The road of a form reply: decoded off the UI thread, then handed to the command interpreter.
QCoro::Task<> formRoad(FormModel *form, QByteArray bytes, bool *done)
{
    Result<ButtonModel> decoded = co_await decodeReplyInBackground(std::move(bytes));
    if (!decoded.ok())
        std::fprintf(stderr, "form reply not decoded: %s\n", qPrintable(decoded.error()));
    if (decoded.ok()) {
        ButtonModel reply = std::move(decoded).value();
        co_await form->tokenEvent(std::move(reply), nullptr);
    }
    *done = true;
}

// What follows a form shown whole: nothing, back to the page before, or a
// small form in its place. The stall then counts from that step alone.
enum class Then { Stay, Leave, Replace };

StallResult bigFormRow(int labels, bool refused, Then then = Then::Stay)
{
    StallResult result;
    {
        auto context = std::make_unique<AppContext>();
        auto nav = std::make_unique<Navigator>();
        nav->resize(410, 720);
        nav->setRoot(new QWidget);
        context->setPageHost(nav.get());
        installFormScreens(context.get());
        installSectionScreens(context.get());
        nav->show();
        FormModel &form = context->form();
        form.sections().sectionID = QStringLiteral("S1");
        QElapsedTimer rebuild;
        double rebuildMs = 0;
        QObject::connect(&form.sections(), &FormSections::changed, [&] { rebuild.start(); });
        QPointer<FormSection> page = new FormSection(context.get(), 0);
        QObject::connect(&form.sections(), &FormSections::changed,
                         [&] { rebuildMs = std::max(rebuildMs, double(rebuild.nsecsElapsed()) / 1e6); });
        nav->pushPage(page);
        QByteArray bytes = labelsReply(labels);
        StallMeter meter;
        meter.spinFor(200);
        meter.start();
        bool done = false;
        formRoad(&form, std::move(bytes), &done);
        const bool finished = meter.spinUntil([&] { return done; }, 120000);
        meter.spinFor(300);
        const int made = form.sections().sectionWidgets ? form.sections().sectionWidgets->size() : 0;
        bool stepDone = true;
        if (finished && then != Then::Stay) {
            meter.stop();
            meter.spinFor(200);
            meter.start();
            if (then == Then::Leave) {
                meter.measure([&] { nav->pop(); });
            } else {
                done = false;
                formRoad(&form, labelsReply(3), &done);
                stepDone = meter.spinUntil([&] { return done; }, 120000);
            }
            meter.spinFor(300);
        }
        result.longestMs = meter.stop();
        result.note = QStringLiteral("widgets=%1 page_rebuild_ms=%2").arg(made).arg(rebuildMs, 0, 'f', 1);
        if (!finished)
            result.failure = QStringLiteral("the form road did not end");
        else if (refused ? made != 0 : made != labels)
            result.failure = QStringLiteral("%1 widgets made of %2 labels").arg(made).arg(labels);
        else if (!stepDone)
            result.failure = QStringLiteral("the small form's road did not end");
        nav->closeAll();
        nav.reset();
        context.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // A sheet of many widgets is deleted over the next turns.
        meter.spinFor(500);
    }
    result.rssAfterMiB = residentMiB();
    return result;
}

} // namespace

LK_STALL_ROW(form_20000_labels, 100) { return bigFormRow(20000, false); }
LK_STALL_ROW(form_200000_refused, 100) { return bigFormRow(200000, true); }
LK_STALL_ROW(form_20000_left, 100) { return bigFormRow(20000, false, Then::Leave); }
LK_STALL_ROW(form_20000_replaced, 100) { return bigFormRow(20000, false, Then::Replace); }
