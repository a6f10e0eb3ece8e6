// The pickers and sheets that show long lists, and the drawer's last reply:
// the longest stall while each opens and while the user works with it.

#include "stalls/stall_meter.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QWidget>

#include <memory>

#include "form_widgets/form_field_widget/list_pickers.h"
#include "form_widgets/form_field_widget/sign_bottom_sheet.h"
#include "form_widgets/form_field_widget/tree_dialog.h"
#include "json_models/tree_list_model.h"
#include "models/app_context.h"
#include "models/form_model.h"
#include "models/image_button_model.h"
#include "quorvit/models/certificate.h"
#include "section/form_drawer.h"
#include "ui/navigator.h"

namespace {

// A shown window of phone size with the models and a navigator.
struct Screen {
    std::unique_ptr<AppContext> app = std::make_unique<AppContext>();
    std::unique_ptr<Navigator> nav = std::make_unique<Navigator>();
    QWidget *root = new QWidget;

    Screen()
    {
        nav->resize(410, 720);
        nav->setRoot(root);
        app->setPageHost(nav.get());
        nav->show();
        warmUp();
    }
    // The first text a process draws loads the font database; that is the
    // start of the process, not the list.
    static void warmUp()
    {
        static bool done = false;
        if (done)
            return;
        done = true;
        QImage image(200, 50, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        for (const int px : {12, 14, 15, 16, 20}) {
            QFont f = QApplication::font();
            f.setPixelSize(px);
            p.setFont(f);
            p.drawText(0, 40, QStringLiteral("Подразделение №1 «Иванов»"));
            f.setBold(true);
            p.setFont(f);
            p.drawText(0, 40, QStringLiteral("Подразделение №1 «Иванов»"));
        }
    }
    FormModel &form() { return app->form(); }

    // Closes everything and lets the deferred deletions run; the resident
    // memory afterwards.
    double closeAll(StallMeter &meter)
    {
        nav->closeAll();
        meter.spinFor(200);
        const double stall = meter.stop();
        nav.reset();
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        lastStall = stall;
        return residentMiB();
    }
    double lastStall = -1;
};

StallResult finish(Screen &screen, StallMeter &meter)
{
    StallResult result;
    result.rssAfterMiB = screen.closeAll(meter);
    result.longestMs = screen.lastStall;
    return result;
}

// Groups of 40 leaves each: group g has ID g (0..74, unfoldable), its leaves
// follow when unfolded.
QList<TreeItems> treeTop(int rows)
{
    QList<TreeItems> out;
    for (int i = 0; i < rows; ++i) {
        out << TreeItems(QString::number(i < 400 ? i : 1000 + i),
                         QStringLiteral("Подразделение %1 «Управление делами и хозяйственного обеспечения»").arg(i),
                         i < 400 ? u"0" : u"1");
    }
    return out;
}

QList<TreeItems> treeChildren(int group, int count)
{
    QList<TreeItems> out;
    for (int i = 0; i < count; ++i) {
        out << TreeItems(QString::number(100000 + group * 100 + i), QStringLiteral("Отдел %1.%2").arg(group).arg(i),
                         u"1");
    }
    return out;
}

// The tree picker over 3,000 rows: opening, then (work) one unfold of a group
// in the middle: the group's children arrive and are inserted under it.
StallResult treeRow(bool unfold)
{
    Screen screen;
    FormModel &form = screen.form();
    form.dataSets().treeRows = treeTop(3000);
    StallMeter meter;
    meter.start();
    TreeDialog *dialog = nullptr;
    meter.measure([&] {
        dialog = treeDialog(screen.app.get(), screen.root, QStringLiteral("tree/1"), QStringLiteral("R1"),
                            QStringLiteral("Выберите подразделение"));
    });
    meter.spinFor(300);
    if (!dialog) {
        StallResult failed;
        failed.failure = QStringLiteral("no tree picker");
        return failed;
    }
    if (unfold) {
        meter.stop();
        meter.start();
        // What FormDataSets::getGroupTree does with the reply for group 200.
        meter.measure([&] {
            form.dataSets().treeExpanded.insert(QStringLiteral("200"));
            const QList<TreeItems> children = treeChildren(200, 40);
            for (int i = 0; i < children.size(); ++i)
                form.dataSets().treeRows.insert(200 + 1 + i, children.at(i));
            emit form.dataSets().changed();
        });
        meter.spinFor(300);
    }
    return finish(screen, meter);
}

LK_STALL_ROW(tree_3000_open, 100) { return treeRow(false); }
LK_STALL_ROW(tree_3000_unfold, 100) { return treeRow(true); }

QList<Certificate> certificates(int count)
{
    QList<Certificate> out;
    for (int i = 0; i < count; ++i) {
        Certificate c;
        c.serialNumber = QStringLiteral("7c00%1a1b2c3d4e5f60718293a4b5c6d").arg(i, 6, 10, QLatin1Char('0'));
        c.alias = QStringLiteral("Иванов Иван Иванович %1").arg(i);
        c.notAfterDate = QStringLiteral("2027-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        c.algorithm.name = QStringLiteral("ГОСТ Р 34.10-2012 256 бит");
        c.subjectDN = QStringLiteral("CN=Иванов Иван Иванович %1, O=ООО «Ромашка», C=RU").arg(i);
        out << c;
    }
    return out;
}

// The certificate choice sheet with count cards: opening (the cards arrive
// with the notification that ends loading), then (work) one more
// notification that changes nothing about the cards.
StallResult certificateRow(int count, bool notify)
{
    Screen screen;
    FormModel &form = screen.form();
    form.certificates().certificatesLoaded = false;
    StallMeter meter;
    meter.start();
    sign_bottom_sheet::CertificateSheet *sheet = nullptr;
    meter.measure([&] { sheet = showSignBottomSheet(screen.app.get(), screen.root, QStringLiteral("R2")); });
    meter.spinFor(100);
    meter.measure([&] {
        form.certificates().certificates = certificates(count);
        form.certificates().certificatesLoaded = true;
        emit form.certificates().changed();
    });
    meter.spinFor(300);
    if (!sheet) {
        StallResult failed;
        failed.failure = QStringLiteral("no certificate sheet");
        return failed;
    }
    if (notify) {
        meter.stop();
        meter.start();
        meter.measure([&] { emit form.certificates().changed(); });
        meter.spinFor(300);
    }
    return finish(screen, meter);
}

LK_STALL_ROW(certificates_200_open, 100) { return certificateRow(200, false); }
LK_STALL_ROW(certificates_200_notify, 100) { return certificateRow(200, true); }
LK_STALL_ROW(certificates_2000_open, 100) { return certificateRow(2000, false); }
LK_STALL_ROW(certificates_2000_notify, 100) { return certificateRow(2000, true); }

// The pick list of 3,000 entries: opening, then (work) one keystroke in the
// search field.
StallResult pickListRow(bool search)
{
    Screen screen;
    FormModel &form = screen.form();
    QStringList entries;
    for (int i = 0; i < 3000; ++i)
        entries << QStringLiteral("Вид деятельности %1: торговля оптовая прочими товарами").arg(i);
    form.fields().pickList = entries;
    screen.app->imageButton().setOptions(entries);
    FSectionEditor editor;
    editor.name = QStringLiteral("Вид");
    editor.hint = QStringLiteral("Вид деятельности");
    StallMeter meter;
    meter.start();
    ListPickerDialog *picker = nullptr;
    meter.measure([&] { picker = dropdownDialogForm(screen.app.get(), screen.root, editor); });
    meter.spinFor(300);
    if (!picker || !picker->searchField()) {
        StallResult failed;
        failed.failure = QStringLiteral("no pick list with a search field");
        return failed;
    }
    if (search) {
        meter.stop();
        meter.start();
        // "1" keeps about a third of the entries.
        meter.measure([&] { picker->searchField()->insert(QStringLiteral("1")); });
        meter.spinFor(300);
    }
    return finish(screen, meter);
}

LK_STALL_ROW(picklist_3000_open, 100) { return pickListRow(false); }
LK_STALL_ROW(picklist_3000_search, 100) { return pickListRow(true); }

// The form drawer in developer mode over a last reply of one line of JSON.
StallResult drawerRow(int bytes)
{
    Screen screen;
    FormModel &form = screen.form();
    QString reply = QStringLiteral("{\"Items\":[");
    for (int i = 0; reply.size() < bytes; ++i)
        reply += QStringLiteral("{\"id\":\"%1\",\"text\":\"Запись номер %1\"},").arg(i);
    reply += QStringLiteral("{}]}");
    form.session().setLastReply(reply);
    form.switches().adminMode = true;
    StallMeter meter;
    meter.start();
    meter.measure([&] {
        auto *drawer = new FormDrawer(screen.app.get(), FormDrawer::Page::Section, screen.root);
        drawer->open();
    });
    meter.spinFor(300);
    return finish(screen, meter);
}

LK_STALL_ROW(drawer_reply_128k, 100) { return drawerRow(128 * 1024); }
LK_STALL_ROW(drawer_reply_512k, 100) { return drawerRow(512 * 1024); }
LK_STALL_ROW(drawer_reply_2m, 100) { return drawerRow(2 * 1024 * 1024); }

} // namespace
