/*
 * Decodes small JSON forms and checks both the records that come back and the documents that must
 * be refused. Entries are wrapped by a helper that adds the required form keys, then passed to the
 * decoder. Table rows compare the whole element tree as one line of text, built by templates that
 * call each other recursively from container to child. The remaining tests read single fields to
 * pin defaults, alternative key spellings and kinds of value. Nothing is shared between tests
 * apart from the environment set up before the first one.
 */
#include <QtTest>

#include "json_models/personal_account_model.h"
#include "support/test_env.h"

namespace {
// Required form keys, so that a row only shows what it is about.
const QByteArray kFormKeys =
    R"("Width":"410","Height":"720","Left":"0","Top":"0","Font-name":"PTSans",)"
    R"("Font-size":"12","Font-style":"","Font-color":"","Back-color":"","Anchors":"лево,верх",)"
    R"("OnOpen":"")";

// `entries` is the inside of a JSON object: comma-separated pairs with no leading comma. The comma
// after the required keys is added here when there is something to follow it, so formDoc({}) is
// still valid JSON. For example `"L":{"Type":"TLabel"}` ends up as the last member of "Form",
// after "OnOpen".
QByteArray formDoc(const QByteArray &entries)
{
    return "{\"Form\":{" + kFormKeys + (entries.isEmpty() ? QByteArray() : "," + entries) + "}}";
}

QString items(const QList<MenuItem> &list);

// Renders one list as name[a,b], asking `describe` for the text of each record. Labels L1 and L2
// give "label[L1,L2]". A record whose own text is empty still prints its brackets, so
// "tabbedPages[]" in an expected string means one unnamed record, not an empty list.
template <class L, class F>
QString kind(const char *name, const L &list, F &&describe)
{
    // An empty list gives an empty string, which join() then drops, so expected strings mention
    // just the kinds that are present.
    if (list.isEmpty())
        return {};
    QStringList parts;
    for (const auto &e : list)
        parts << describe(e);
    return QLatin1StringView(name) + u'[' + parts.join(u',') + u']';
}

// Puts one space between the parts that have text. Without dropping the empty ones, a form with a
// single label would come out padded with a separator for each absent kind.
QString join(const QStringList &parts)
{
    QStringList nonEmpty;
    for (const auto &p : parts)
        if (!p.isEmpty())
            nonEmpty << p;
    return nonEmpty.join(u' ');
}

// The element lists of a form or a container as text: each non-empty list
// with the names of its records in order, containers with their children.
template <class C>
QString lists(const C &c);

// The parentheses appear only when there are children. The name may be empty while the children
// are not, which gives text such as "(page[p])".
QString named(const QString &name, const QString &inner) { return inner.isEmpty() ? name : name + u'(' + inner + u')'; }

// Pages are shown by their Text, and each one goes back into lists() for its children. That call
// needs the declaration of the template above, since the definition comes later and itself refers
// to this function.
QString describePages(const FTabbedPages &t)
{
    return named(t.text, kind("page", t.tabPagePanel, [](const FTabPagePanel &p) { return named(p.text, lists(p)); }));
}

// The group shows its `text`, which the rows below expect to be the entry key, while its panels
// show their caption.
QString describeGroup(const FCategoryPanelGroup &g)
{
    return named(g.text,
                 kind("panel", g.categoryPanel, [](const FCategoryPanel &p) { return named(p.caption, lists(p)); }));
}

// Works for the form, a gradient panel, a tab page and a category panel, so each of these must
// keep the same set of list members. The kinds come out in the fixed order written here, whatever
// their order in the document; only records of one kind keep document order. Recursion ends at a
// container without children. A new element kind has to be added here, or the table cannot see it.
template <class C>
QString lists(const C &c)
{
    return join(
        {kind("label", c.label, [](const FLabel &e) { return e.labelName; }),
         kind("button", c.button,
              [](const FButton &e) {
                  // A button shows its pictures as children, so "button[B(image[I1,I2])]" is a
                  // button B holding two of them.
                  return named(e.nameText, kind("image", e.image, [](const FImage &i) { return i.nameText; }));
              }),
         kind("image", c.image, [](const FImage &e) { return e.nameText; }),
         kind("memo", c.memo, [](const FMemo &e) { return e.name; }),
         kind("checkBox", c.sectionCheckBox, [](const FSectionCheckBox &e) { return e.nameText; }),
         kind("editor", c.sectionEditor, [](const FSectionEditor &e) { return e.name; }),
         kind("sectionPanel", c.sectionPanel, [](const FSectionPanel &e) { return e.name; }),
         kind("radio", c.radioButton, [](const FRadioButton &e) { return e.name; }),
         kind("shape", c.shape, [](const FShape &e) { return e.name; }),
         kind("gradientPanel", c.gradientPanel, [](const FGradientPanel &e) { return named(e.nameText, lists(e)); }),
         kind("tabbedPages", c.tabbedPages, describePages), kind("group", c.categoryPanelGroup, describeGroup)});
}

// Calls itself for submenus, so an item "a" with items "a1" and "a2" reads "a(item[a1,a2])".
QString items(const QList<MenuItem> &list)
{
    return kind("item", list, [](const MenuItem &m) { return named(m.name, items(m.menuItems)); });
}

// Popup menus and the floating button are added here rather than in lists() because they belong to
// the form, not to its containers. A form without a floating button adds nothing, while one whose
// ProgID is empty adds "floating[]"; the two cases stay distinguishable.
QString describeForm(const PAForm &f)
{
    return join({lists(f),
                 kind("popupMenu", f.popupMenu, [](const PopupMenu &m) { return named(m.name, items(m.menuItems)); }),
                 f.floatingButton ? QStringLiteral("floating[%1]").arg(f.floatingButton->progID) : QString()});
}

// For tests that expect success. QVERIFY cannot be used here, as it returns without a value from
// the enclosing function, so a failed decode prints its reason and yields a default form. The
// caller's own comparisons then have to report the failure.
PAForm decodeOk(const QByteArray &doc)
{
    const auto r = decodeForm(doc);
    if (!r.ok())
        qWarning() << r.error();
    return r.ok() ? r.value().form : PAForm();
}
} // namespace

// Qt Test calls the private slots in declaration order, and a slot named like a test with `_data`
// added supplies that test's rows.
class TestFormDescription final : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before any decoding.
    void initTestCase() { initTestEnvironment(); }

    void dispatch_data();
    void dispatch();
    void rootDefaults();
    void buttonCaptions();
    void labelDefaultsAndAlternatives();
    void buttonImageAndMemo();
    void editorsAndChoices();
    void buttonKindsShareTheirFields_data();
    void buttonKindsShareTheirFields();
    void containerDefaults();
    void shapesMenusAndFloatingButton();
    void readByName();
    void failureReason();
};

// Each row gives the entries placed inside "Form" and the text describeForm() must produce for
// them. Rows come in contrasting pairs: the same value may be skipped in one kind of element and
// make the whole document fail in another. When changing the decoder, compare neighbouring rows
// before relaxing or tightening a check.
void TestFormDescription::dispatch_data()
{
    QTest::addColumn<QByteArray>("entries");
    QTest::addColumn<QString>("expected"); // "invalid" when the document must fail

    const QString invalid = QStringLiteral("invalid");
    // B1 stands between the labels in the document but is printed after them, since the text is
    // grouped by kind. L2 carries a Name of "x" and must still be shown by its entry key.
    QTest::newRow("label button label")
        << QByteArray(R"("L1":{"Type":"TLabel"},"B1":{"Type":"TButton"},"L2":{"Type":"TLabel","Name":"x"})")
        << u"label[L1,L2] button[B1]"_qs;
    QTest::newRow("text and whole numbers are properties")
        << QByteArray(R"("Caption":"x","Count":5,"L":{"Type":"TLabel"})") << u"label[L]"_qs;
    // Directly in the form, text and whole numbers pass as properties, but a fraction, a boolean,
    // a null or an array fails the document as a whole instead of being skipped.
    QTest::newRow("real entry") << QByteArray(R"("Scale":1.5)") << invalid;
    QTest::newRow("true entry") << QByteArray(R"("Flag":true)") << invalid;
    QTest::newRow("null entry") << QByteArray(R"("Nothing":null)") << invalid;
    QTest::newRow("array entry") << QByteArray(R"("List":[])") << invalid;
    // The element is dropped without a look at its properties: the number under "Left" in "U" does
    // no harm, though the same number in a label fails. A Type that is a number is treated like a
    // missing one.
    QTest::newRow("unknown or missing Type ignored")
        << QByteArray(R"("U":{"Type":"TChart","Left":5},"N":{"Left":"1"},"T":{"Type":7},"L":{"Type":"TLabel"})")
        << u"label[L]"_qs;
    // Shows where each kind takes its displayed name from. Labels, buttons, images, check boxes,
    // gradient panels and groups use the entry key (L, B, I, C, G, Grp); memos, editors, section
    // panels, radio buttons, shapes and popup menus use Name; tabbed pages use Text and the
    // floating button its ProgID.
    QTest::newRow("every kind at the top")
        << QByteArray(R"("L":{"Type":"TLabel"},"B":{"Type":"TButton"},"I":{"Type":"TImage"},)"
                      R"("M":{"Type":"TMemo","Name":"memo"},"C":{"Type":"TSectionCheckBox"},)"
                      R"("E":{"Type":"TSectionEditor","Name":"ed"},"S":{"Type":"TSectionPanel","Name":"sp"},)"
                      R"("R":{"Type":"TRadioButton","Name":"rb"},"Sh":{"Type":"TShape","Name":"sh"},)"
                      R"("G":{"Type":"TGradientPanel"},"T":{"Type":"TTabbedPages","Height":"10","Text":"tp"},)"
                      R"("Grp":{"Type":"TCategoryPanelGroup"},"P":{"Type":"TPopupMenu","Name":"pm"},)"
                      R"("F":{"Type":"TFloatingButton","ProgID":"7"})")
        << u"label[L] button[B] image[I] memo[memo] checkBox[C] editor[ed] sectionPanel[sp] radio[rb] shape[sh] "
           u"gradientPanel[G] tabbedPages[tp] group[Grp] popupMenu[pm] floating[7]"_qs;
    // A "text" property in the entry must not replace the key as the group's name.
    QTest::newRow("category panel group named by entry key")
        << QByteArray(R"("G1":{"Type":"TCategoryPanelGroup","text":"own"})") << u"group[G1]"_qs;
    // P2 is a child of P1, so its button B2 must be listed under P2 and not among P1's own
    // buttons.
    QTest::newRow("nested gradient panels")
        << QByteArray(
               R"("P1":{"Type":"TGradientPanel","L1":{"Type":"TLabel"},"B":{"Type":"TButton"},"L2":{"Type":"TLabel"},)"
               R"("P2":{"Type":"TGradientPanel","B2":{"Type":"TButton"}}})")
        << u"gradientPanel[P1(label[L1,L2] button[B] gradientPanel[P2(button[B2])])]"_qs;
    QTest::newRow("tab pages, panels inside panels, any depth")
        << QByteArray(R"("TP":{"Type":"TTabbedPages","Height":"200","Text":"tabs",)"
                      R"("A":{"Type":"TTabPagePanel","Text":"one","G":{"Type":"TGradientPanel",)"
                      R"("G2":{"Type":"TGradientPanel","L":{"Type":"TLabel"}}}},)"
                      R"("B":{"Type":"TTabPagePanel","Text":"two"}})")
        << u"tabbedPages[tabs(page[one(gradientPanel[G(gradientPanel[G2(label[L])])]),two])]"_qs;
    // Height is required for tabbed pages, unlike the other positions and sizes, which have
    // defaults or stay empty. The next row shows that null does not satisfy the requirement.
    QTest::newRow("tabbed pages without Height") << QByteArray(R"("TP":{"Type":"TTabbedPages","Text":"x"})") << invalid;
    QTest::newRow("tabbed pages with Height null")
        << QByteArray(R"("TP":{"Type":"TTabbedPages","Height":null})") << invalid;
    // The same two kinds are put into three containers. In the tab page they take the entry keys
    // E2 and S2 even though Name is given; in the gradient panel and the category panel they keep
    // Name. The tabbed pages have no Text here, hence the "(" right after the bracket. I3 comes
    // last in the document but first in the text, because images precede editors in lists().
    QTest::newRow("editors and shapes named by entry key in a tab page only")
        << QByteArray(R"("G":{"Type":"TGradientPanel","E1":{"Type":"TSectionEditor","Name":"gE"},)"
                      R"("S1":{"Type":"TShape","Name":"gS"}},)"
                      R"("T":{"Type":"TTabbedPages","Height":"1","P":{"Type":"TTabPagePanel","Text":"p",)"
                      R"("E2":{"Type":"TSectionEditor","Name":"tE"},"S2":{"Type":"TShape","Name":"tS"}}},)"
                      R"("C":{"Type":"TCategoryPanelGroup","K":{"Type":"TCategoryPanel","Caption":"k",)"
                      R"("E3":{"Type":"TSectionEditor","Name":"cE"},"S3":{"Type":"TShape","Name":"cS"},)"
                      R"("I3":{"Type":"TImage"}}})")
        << u"gradientPanel[G(editor[gE] shape[gS])] tabbedPages[(page[p(editor[E2] shape[S2])])] "
           u"group[C(panel[k(image[I3] editor[cE] shape[cS])])]"_qs;
    // Known kinds in the wrong container are left out without failing the document. A popup menu
    // or floating button inside a gradient panel must also not surface at form level.
    QTest::newRow("kinds a container does not take are dropped")
        << QByteArray(R"("T":{"Type":"TTabbedPages","Height":"1","L":{"Type":"TLabel"}},)"
                      R"("G":{"Type":"TGradientPanel","P":{"Type":"TTabPagePanel"},"M":{"Type":"TPopupMenu"},)"
                      R"("F":{"Type":"TFloatingButton"}},)"
                      R"("C":{"Type":"TCategoryPanelGroup","L":{"Type":"TLabel"}})")
        << u"gradientPanel[G] tabbedPages[] group[C]"_qs;
    // A gradient panel tolerates a whole number as the form itself does. The four rows that follow
    // put the same number into the other containers, where it fails.
    QTest::newRow("whole number in a gradient panel is skipped")
        << QByteArray(R"("G":{"Type":"TGradientPanel","Count":3})") << u"gradientPanel[G]"_qs;
    QTest::newRow("whole number in a tab page")
        << QByteArray(R"("T":{"Type":"TTabbedPages","Height":"1","P":{"Type":"TTabPagePanel","Count":3}})") << invalid;
    QTest::newRow("whole number in a category panel")
        << QByteArray(R"("C":{"Type":"TCategoryPanelGroup","K":{"Type":"TCategoryPanel","Count":3}})") << invalid;
    QTest::newRow("whole number in tabbed pages")
        << QByteArray(R"("T":{"Type":"TTabbedPages","Height":"1","Count":3})") << invalid;
    QTest::newRow("whole number in a category panel group")
        << QByteArray(R"("C":{"Type":"TCategoryPanelGroup","Count":3})") << invalid;
    // Here null is an error, whereas a null "Left" in a label falls back to the next spelling or
    // the default.
    QTest::newRow("null in a gradient panel") << QByteArray(R"("G":{"Type":"TGradientPanel","Text":null})") << invalid;
    QTest::newRow("button pictures in order, other kinds ignored")
        << QByteArray(R"("B":{"Type":"TButton","I1":{"Type":"TImage"},"X":{"Type":"TLabel"},"I2":{"Type":"TImage"}})")
        << u"button[B(image[I1,I2])]"_qs;
    // A button refuses a number even under a key it does not list. The next row shows a label
    // passing over a number, an array and an object in the same position.
    QTest::newRow("number under an unlisted key of a button")
        << QByteArray(R"("B":{"Type":"TButton","Count":1})") << invalid;
    QTest::newRow("number under an unlisted key of a label")
        << QByteArray(R"("L":{"Type":"TLabel","Count":1,"List":[1],"Obj":{}})") << u"label[L]"_qs;
    // The label's tolerance covers unlisted keys only: once a key is read, its value has to be
    // text. The rows down to the floating button check this for properties that look numeric or
    // boolean, such as TabOrder and Visible.
    QTest::newRow("number under a read key") << QByteArray(R"("L":{"Type":"TLabel","Left":5})") << invalid;
    QTest::newRow("memo TabOrder number") << QByteArray(R"("M":{"Type":"TMemo","TabOrder":1})") << invalid;
    QTest::newRow("editor OnChange number") << QByteArray(R"("E":{"Type":"TSectionEditor","OnChange":1})") << invalid;
    QTest::newRow("radio Tag number") << QByteArray(R"("R":{"Type":"TRadioButton","Tag":2})") << invalid;
    QTest::newRow("check box ReadOnly number")
        << QByteArray(R"("C":{"Type":"TSectionCheckBox","ReadOnly":0})") << invalid;
    QTest::newRow("gradient panel BevelWidth number")
        << QByteArray(R"("G":{"Type":"TGradientPanel","BevelWidth":1})") << invalid;
    QTest::newRow("floating button Visible number")
        << QByteArray(R"("F":{"Type":"TFloatingButton","Visible":1})") << invalid;
    // Like a label, a shape ignores values of other kinds under keys it does not list.
    QTest::newRow("shape with true under an unlisted key")
        << QByteArray(R"("S":{"Type":"TShape","Name":"s","Extra":true})") << u"shape[s]"_qs;
    // Nesting and order are both checked: a1 and a2 stay under a, and the label between a and b
    // leaves no gap.
    QTest::newRow("menu items, nested, label ignored")
        << QByteArray(
               R"("PM":{"Type":"TPopupMenu","Name":"m","A":{"Type":"TMenuItem","Name":"a",)"
               R"("A1":{"Type":"TMenuItem","Name":"a1"},"A2":{"Type":"TMenuItem","Name":"a2"}},)"
               R"("L":{"Type":"TLabel"},"B":{"Type":"TMenuItem","Name":"b"},"C":{"Type":"TMenuItem","Name":"c"}})")
        << u"popupMenu[m(item[a(item[a1,a2]),b,c])]"_qs;
    // Menus are strict: a number in the menu, or a null or true in one of its items, fails the
    // document.
    QTest::newRow("popup menu with a number") << QByteArray(R"("PM":{"Type":"TPopupMenu","N":1})") << invalid;
    QTest::newRow("menu item with null") << QByteArray(
                                                R"("PM":{"Type":"TPopupMenu","A":{"Type":"TMenuItem","X":null}})")
                                         << invalid;
    QTest::newRow("menu item with true") << QByteArray(
                                                R"("PM":{"Type":"TPopupMenu","A":{"Type":"TMenuItem","X":true}})")
                                         << invalid;
    // F2 has no ProgID, so the empty brackets prove that it replaces F1 completely. If the two
    // were merged, the 5 of F1 would still show.
    QTest::newRow("later floating button wins")
        << QByteArray(R"("F1":{"Type":"TFloatingButton","ProgID":"5"},"F2":{"Type":"TFloatingButton"})")
        << u"floating[]"_qs;
    // A whole number is skipped under an arbitrary form key such as "Count", but this key is read,
    // so the number fails.
    QTest::newRow("Yscroll must be text") << QByteArray(R"("Yscroll":-1)") << invalid;
}

void TestFormDescription::dispatch()
{
    QFETCH(QByteArray, entries);
    QFETCH(QString, expected);
    const auto r = decodeForm(formDoc(entries));
    // The marker cannot collide with a real description, which is either empty or contains
    // brackets.
    if (expected == u"invalid") {
        QVERIFY2(!r.ok(), "the document must be invalid");
        // A refusal must come with a reason, not just a false result.
        QVERIFY(!r.error().isEmpty());
        // There is no form to describe after a failure, so value() is not reached.
        return;
    }
    // Prints the decoder's reason when a row that should decode does not.
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(describeForm(r.value().form), expected);
}

void TestFormDescription::rootDefaults()
{
    // No "Form": an empty form.
    auto r = decodeForm(R"({"Path":"p","Name":"n"})");
    QVERIFY(r.ok());
    QCOMPARE(r->path, u"p"_qs);
    QCOMPARE(r->name, u"n"_qs);
    // The reply text is kept as it was received, with its keys in the same order and no
    // reformatting.
    QCOMPARE(r->jsbody, u"{\"Path\":\"p\",\"Name\":\"n\"}"_qs);
    // Comparing with QString() accepts both a null and an empty text, here and in the tests below.
    // Where the difference matters, isNull() has to be asked separately.
    QCOMPARE(r->form.width, QString());
    QCOMPARE(r->form.onOpen, QString());
    QCOMPARE(describeForm(r->form), QString());
    QVERIFY(!r->form.floatingButton);

    // An empty object is a valid reply, and its button captions are the default list.
    r = decodeForm("{}");
    QVERIFY(r.ok());
    QCOMPARE(r->buttons, PersonalAccountModel::defaultButtons());

    // The form's own properties.
    r = decodeForm(formDoc(R"("Type":"TForm","Path":"m/1","Name":"Main","Enabled":"1")"));
    QVERIFY2(r.ok(), qPrintable(r.error()));
    QCOMPARE(r->form.type, u"TForm"_qs);
    QCOMPARE(r->form.width, u"410"_qs);
    QCOMPARE(r->form.anchors, u"лево,верх"_qs);
    QCOMPARE(r->form.path, u"m/1"_qs);
    QCOMPARE(r->form.name, u"Main"_qs);
    QCOMPARE(r->form.enabled, u"1"_qs);

    // "Enabled" may be missing, "OnOpen" may not; "Form" must be an object.
    QVERIFY(decodeForm(formDoc({})).ok());
    // Every required key except "OnOpen" is present, even if empty, so the missing key is the one
    // cause of failure.
    QVERIFY(!decodeForm(R"({"Form":{"Width":"1","Height":"1","Left":"0","Top":"0","Font-name":"","Font-size":"",)"
                        R"("Font-style":"","Font-color":"","Back-color":"","Anchors":""}})")
                 .ok());
    QVERIFY(!decodeForm(R"({"Form":"x"})").ok());
    QVERIFY(!decodeForm(R"({"Form":[]})").ok());
    // A null "Form" counts as absent, while a string or an array in its place is an error.
    QVERIFY(decodeForm(R"({"Form":null})").ok());
    QVERIFY(!decodeForm(R"({"Path":5})").ok());
    // formDoc() already supplies a textual Width, so that pair is cut out and the number 410 is
    // left as the form's only Width. The failure is then about the kind of the value, not about a
    // duplicate key.
    QVERIFY(!decodeForm(formDoc(R"("Width":410)").replace("\"Width\":\"410\",", "")).ok());
}

// A root key made of "Кнопка$" and a default caption replaces that caption at its place in the
// list. Order matters, as the captions are looked up by index.
void TestFormDescription::buttonCaptions()
{
    auto r = decodeForm(R"({"Кнопка$Отмена":"Закрыть"})");
    QVERIFY(r.ok());
    QStringList expected = PersonalAccountModel::defaultButtons();
    // Starting from the full default list also proves that the other captions are untouched.
    expected[1] = u"Закрыть"_qs;
    QCOMPARE(r->buttons, expected);

    // One key is the beginning of the other, so matching by prefix would mix them up. "Да для
    // всех" must change index 9 alone, and the null leaves index 2 at its default.
    r = decodeForm(R"({"Кнопка$Да для всех":"Всем","Кнопка$Да":null})");
    QVERIFY(r.ok());
    QCOMPARE(r->buttons.at(9), u"Всем"_qs);
    QCOMPARE(r->buttons.at(2), u"Да"_qs);

    QVERIFY(!decodeForm(R"({"Кнопка$Нет":1})").ok());
}

void TestFormDescription::labelDefaultsAndAlternatives()
{
    PAForm f = decodeOk(formDoc(R"("Lbl":{"Type":"TLabel"})"));
    QCOMPARE(f.label.size(), 1);
    // Refers into the list held by `f`, so it must not be used once `f` is assigned the next
    // document below.
    const FLabel &l = f.label.first();
    QCOMPARE(l.type, u"TLabel"_qs);
    QCOMPARE(l.left, u"0"_qs);
    QCOMPARE(l.top, u"0"_qs);
    QCOMPARE(l.width, u"100"_qs);
    QCOMPARE(l.height, u"20"_qs);
    QCOMPARE(l.fontSize, u"12"_qs);
    QCOMPARE(l.visible, u"1"_qs);
    QCOMPARE(l.ellipsis, u"0"_qs);
    QCOMPARE(l.tag, u"0"_qs);
    QCOMPARE(l.labelName, u"Lbl"_qs);
    // These properties have no default: a missing key leaves them empty.
    for (const FormText *s :
         {&l.alignment, &l.fontName, &l.fontStyle, &l.fontColor, &l.backColor, &l.anchors, &l.enabled, &l.text,
          &l.reference, &l.autoSize, &l.wordWrap, &l.onClick, &l.content, &l.namePopupMenu, &l.painting})
        QCOMPARE(*s, QString());

    // The capitalised key is tried first, then the lower-case one, then the default. A has just
    // "left" and gives 5; B has both and gives 7; C has a null "Left" and falls through to 9; D
    // has nothing usable and gives 0. In F the spaces around the text must survive.
    f = decodeOk(formDoc(R"("A":{"Type":"TLabel","left":"5"},"B":{"Type":"TLabel","left":"5","Left":"7"},)"
                         R"("C":{"Type":"TLabel","Left":null,"left":"9"},"D":{"Type":"TLabel","Left":null},)"
                         R"("E":{"Type":"TLabel","Left":"3","left":5},"F":{"Type":"TLabel","Text":"  keep  "})"));
    QCOMPARE(f.label.size(), 6);
    QCOMPARE(f.label[0].left, u"5"_qs);
    QCOMPARE(f.label[1].left, u"7"_qs);
    QCOMPARE(f.label[2].left, u"9"_qs);
    QCOMPARE(f.label[3].left, u"0"_qs);
    QCOMPARE(f.label[4].left, u"3"_qs); // an unused alternative of another kind does no harm
    QCOMPARE(f.label[5].text, u"  keep  "_qs);

    // The alternative is used, so its kind matters.
    QVERIFY(!decodeForm(formDoc(R"("A":{"Type":"TLabel","left":5})")).ok());
}

// Lower-case spellings are accepted per kind and per property, not in general: a button takes
// "text" but not "anchors", while an image does take "anchors".
void TestFormDescription::buttonImageAndMemo()
{
    const PAForm f = decodeOk(formDoc(R"("B":{"Type":"TButton","text":"OK","anchors":"лево,право"},)"
                                      R"("I":{"Type":"TImage","anchors":"право","Painting":"светлым","rCDATA":"AAA="},)"
                                      R"("M":{"Type":"TMemo","Alignment":"центр"})"));
    const FButton &b = f.button.first();
    QCOMPARE(b.text, u"OK"_qs);
    // Unlike a label, which defaults to 100, a button without Width stays without one.
    QCOMPARE(b.width, QString());
    QCOMPARE(b.anchors, QString());
    QCOMPARE(b.fontSize, u"12"_qs);
    QCOMPARE(b.drawFrame, u"0"_qs);
    QCOMPARE(b.mobileNotEdit, u"0"_qs);
    QCOMPARE(b.verticalScroll, u"-1"_qs);
    QCOMPARE(b.visible, u"1"_qs);
    const FImage &i = f.image.first();
    QCOMPARE(i.anchors, u"право"_qs);
    // The document does give a "Painting" for this image, yet the field must stay empty.
    QCOMPARE(i.painting, QString());
    QCOMPARE(i.rCDATA, u"AAA="_qs);
    QCOMPARE(i.nameText, u"I"_qs);
    const FMemo &m = f.memo.first();
    QCOMPARE(m.backColor, u"250:249:245"_qs);
    QCOMPARE(m.anchors, u"лево,верх"_qs);
    QCOMPARE(m.width, u"50"_qs);
    QCOMPARE(m.height, u"0"_qs);
    // The memo's "Alignment" lands in `align`, and toJson() writes it back under the different key
    // "Align".
    QCOMPARE(m.align, u"центр"_qs);
    QCOMPARE(m.toJson().value(u"Align").toString(), u"центр"_qs);
}

// Several properties given here are expected not to arrive, which pins the exact keys each kind
// reads.
void TestFormDescription::editorsAndChoices()
{
    const PAForm f = decodeOk(formDoc(R"("E":{"Type":"TSectionEditor","content":"x","Content":"y"},)"
                                      R"("P":{"Type":"TSectionPanel","EditStyle":"дата","Content":"C"},)"
                                      R"("P2":{"Type":"TSectionPanel","content":"html"},)"
                                      R"("C":{"Type":"TSectionCheckBox"},)"
                                      R"("R":{"Type":"TRadioButton","checked":"1","rCDATA":"QQ=="})"));
    const FSectionEditor &e = f.sectionEditor.first();
    QCOMPARE(e.name, QString());
    QCOMPARE(e.enabled, u"0"_qs);
    QCOMPARE(e.readOnly, u"0"_qs);
    QCOMPARE(e.tag, u"0"_qs);
    QCOMPARE(e.fontSize, u"12"_qs);
    QCOMPARE(e.visible, u"1"_qs);
    // Neither spelling of the content reaches an editor.
    QCOMPARE(e.content, QString());
    QCOMPARE(e.checked, QString());
    // The style is fixed: the "дата" in the document does not change it.
    QCOMPARE(f.sectionPanel[0].editStyle, u"address"_qs);
    // A section panel reads its content from the lower-case key alone, so "Content" is lost here
    // and "content" is kept in the second panel.
    QCOMPARE(f.sectionPanel[0].content, QString());
    QCOMPARE(f.sectionPanel[1].content, u"html"_qs);
    QCOMPARE(f.sectionPanel[0].tag, u"0"_qs);
    const FSectionCheckBox &c = f.sectionCheckBox.first();
    QCOMPARE(c.width, u"20"_qs);
    QCOMPARE(c.height, u"20"_qs);
    // Check boxes have no default font size, unlike the editor above with its 12.
    QCOMPARE(c.fontSize, QString());
    QCOMPARE(c.checked, u"0"_qs);
    QCOMPARE(c.nameText, u"C"_qs);
    const FRadioButton &r = f.radioButton.first();
    // The lower-case "checked" is not read, so the default stands although the document says 1.
    QCOMPARE(r.checked, u"0"_qs);
    QCOMPARE(r.rCDATA, u"QQ=="_qs);
}

// A push button and a radio button read the same run of properties with the
// same keys, alternatives and defaults, and write the same diagnostic keys.
void TestFormDescription::buttonKindsShareTheirFields_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::newRow("push button") << QByteArray("TButton");
    QTest::newRow("radio button") << QByteArray("TRadioButton");
}

void TestFormDescription::buttonKindsShareTheirFields()
{
    QFETCH(QByteArray, type);
    // Each document holds one element, so whichever list is filled decides the kind. The common
    // part is returned by value because the form passed in is a temporary that is gone after the
    // full expression.
    const auto shared = [](const PAForm &f) -> ButtonFields {
        if (!f.button.isEmpty())
            return f.button.first();
        return f.radioButton.first();
    };
    // Left without its closing brace, so that callers can either close it at once or append more
    // properties starting with a comma.
    const QByteArray head = R"("X":{"Type":")" + type + '"';
    const ButtonFields bare = shared(decodeOk(formDoc(head + "}")));
    const QStringList defaults{bare.type,     bare.left,     bare.top,       bare.width,      bare.height,
                               bare.fontName, bare.fontSize, bare.fontStyle, bare.fontColor,  bare.backColor,
                               bare.anchors,  bare.enabled,  bare.text,      bare.imageIndex, bare.drawFrame,
                               bare.onClick,  bare.visible,  bare.rCDATA};
    // Same order as `defaults` above; {} stands for an empty text. Only the position, font size,
    // frame and visibility have defaults, and the type repeats what the document gave.
    QCOMPARE(defaults, (QStringList{QString::fromLatin1(type),
                                    u"0"_qs,
                                    u"0"_qs,
                                    {},
                                    {},
                                    {},
                                    u"12"_qs,
                                    {},
                                    {},
                                    {},
                                    {},
                                    {},
                                    {},
                                    {},
                                    u"0"_qs,
                                    {},
                                    u"1"_qs,
                                    {}}));

    // No value equals the property's default, so a property that is not read shows up as a
    // difference.
    const ButtonFields full = shared(decodeOk(formDoc(
        head +
        R"(,"Left":"1","Top":"2","Width":"3","Height":"4","Font-name":"F","Font-size":"9","Font-style":"жирный",)"
        R"("Font-color":"красный","Back-color":"синий","Anchors":"право","Enabled":"0","text":"t",)"
        R"("ImageIndex":"5","DrawFrame":"1","OnClick":"c","Visible":"0","rCDATA":"QQ=="})")));
    const QStringList read{full.left,       full.top,       full.width,     full.height,  full.fontName, full.fontSize,
                           full.fontStyle,  full.fontColor, full.backColor, full.anchors, full.enabled,  full.text,
                           full.imageIndex, full.drawFrame, full.onClick,   full.visible, full.rCDATA};
    QCOMPARE(read,
             (QStringList{u"1"_qs, u"2"_qs, u"3"_qs, u"4"_qs, u"F"_qs, u"9"_qs, u"жирный"_qs, u"красный"_qs,
                          u"синий"_qs, u"право"_qs, u"0"_qs, u"t"_qs, u"5"_qs, u"1"_qs, u"c"_qs, u"0"_qs, u"QQ=="_qs}));
    // Sorted so that the check does not depend on the order of the keys. Visible was read as 0
    // above but is not among the written keys; "text" and "rCDATA" are written as "Text" and
    // "RCDATA".
    QStringList keys = full.toJson().keys();
    keys.sort();
    QCOMPARE(keys,
             (QStringList{u"Anchors"_qs, u"Back-color"_qs, u"DrawFrame"_qs, u"Enabled"_qs, u"Font-color"_qs,
                          u"Font-name"_qs, u"Font-size"_qs, u"Font-style"_qs, u"Height"_qs, u"ImageIndex"_qs,
                          u"Left"_qs, u"OnClick"_qs, u"RCDATA"_qs, u"Text"_qs, u"Top"_qs, u"Type"_qs, u"Width"_qs}));
    QCOMPARE(full.toJson().value(u"Text").toString(), u"t"_qs);
    QCOMPARE(full.toJson().value(u"RCDATA").toString(), u"QQ=="_qs);
    // A present value of another kind fails either.
    QVERIFY(!decodeForm(formDoc(head + R"(,"Left":1})")).ok());
}

void TestFormDescription::containerDefaults()
{
    // Height is given for the tabbed pages because they fail without it; the other elements are as
    // bare as the decoder allows.
    const PAForm f = decodeOk(formDoc(
        R"("GP":{"Type":"TGradientPanel"},)"
        R"("TP":{"Type":"TTabbedPages","Height":"200","A":{"Type":"TTabPagePanel"},"B":{"Type":"TTabPagePanel","Text":""}},)"
        R"("CG":{"Type":"TCategoryPanelGroup","K":{"Type":"TCategoryPanel"}})"));
    const FGradientPanel &g = f.gradientPanel.first();
    QCOMPARE(g.left, u"0"_qs);
    QCOMPARE(g.top, u"0"_qs);
    QCOMPARE(g.width, u"50"_qs);
    QCOMPARE(g.height, u"0"_qs);
    QCOMPARE(g.fontSize, u"12"_qs);
    QCOMPARE(g.backColor, u"250:249:245"_qs);
    QCOMPARE(g.anchors, u"лево,верх"_qs);
    QCOMPARE(g.radius, u"0"_qs);
    QCOMPARE(g.borderWidth, u"0"_qs);
    QCOMPARE(g.scrolling, u"0"_qs);
    QCOMPARE(g.shadow, u"0"_qs);
    QCOMPARE(g.visible, u"1"_qs);
    QCOMPARE(g.horizontalScroll, u"0"_qs);
    // The two scroll defaults differ: 0 for horizontal, -1 for vertical.
    QCOMPARE(g.verticalScroll, u"-1"_qs);
    QCOMPARE(g.nameText, u"GP"_qs);
    for (const FormText *s : {&g.fontName, &g.fontStyle, &g.fontColor, &g.enabled, &g.frameEdges, &g.text, &g.align,
                              &g.edges, &g.clientColor, &g.bevelInner, &g.bevelOuter, &g.gradient, &g.changed,
                              &g.eventHandler, &g.name, &g.namePopupMenu, &g.painting})
        QCOMPARE(*s, QString());
    const FTabbedPages &t = f.tabbedPages.first();
    QCOMPARE(t.width, QString());
    QCOMPARE(t.height, u"200"_qs);
    QCOMPARE(t.fontSize, u"12"_qs);
    QCOMPARE(t.index, u"0"_qs);
    QCOMPARE(t.visible, u"1"_qs);
    QCOMPARE(t.tabPagePanel.size(), 2);
    // The default title applies to a page without Text. The second page has Text set to "", and
    // that empty title must not be replaced.
    QCOMPARE(t.tabPagePanel[0].text, u"Секция"_qs);
    QCOMPARE(t.tabPagePanel[1].text, QString(u""_qs));
    QVERIFY(!t.tabPagePanel[1].text.isNull() || t.tabPagePanel[1].text.isEmpty());
    QCOMPARE(t.tabPagePanel[0].index, u"0"_qs);
    QCOMPARE(t.tabPagePanel[0].visible, u"1"_qs);
    const FCategoryPanelGroup &cg = f.categoryPanelGroup.first();
    // No text was given, so the group shows its entry key.
    QCOMPARE(cg.text, u"CG"_qs);
    QCOMPARE(cg.visible, u"1"_qs);
    QCOMPARE(cg.categoryPanel.size(), 1);
    QCOMPARE(cg.categoryPanel[0].fontSize, u"12"_qs);
}

void TestFormDescription::shapesMenusAndFloatingButton()
{
    const PAForm f = decodeOk(formDoc(
        R"("S":{"Type":"TShape"},"PM":{"Type":"TPopupMenu","Name":"menu","I":{"Type":"TMenuItem","Caption":"Открыть"}},)"
        R"("F1":{"Type":"TFloatingButton","ProgID":"12","Visible":"1"})"));
    // A bare shape has zero width and height, not the 100 by 20 of a label, and its type of shape
    // stays empty.
    const FShape &s = f.shape.first();
    QCOMPARE(s.left, u"0"_qs);
    QCOMPARE(s.width, u"0"_qs);
    QCOMPARE(s.height, u"0"_qs);
    QCOMPARE(s.visible, u"1"_qs);
    QCOMPARE(s.widthLine, u"0"_qs);
    QCOMPARE(s.shapeType, QString());
    const PopupMenu &m = f.popupMenu.first();
    QCOMPARE(m.left, u"0"_qs);
    QCOMPARE(m.menuItems.size(), 1);
    QCOMPARE(m.menuItems[0].caption, u"Открыть"_qs);
    QVERIFY(m.menuItems[0].menuItems.isEmpty());
    // Checked before the dereferences below, since a form may have no floating button.
    QVERIFY(f.floatingButton);
    QCOMPARE(f.floatingButton->progID, u"12"_qs);
    QCOMPARE(f.floatingButton->type, u"TFloatingButton"_qs);
}

// The element functions answer for any kind of record through one reference type, hiding which
// field holds the value in each kind.
void TestFormDescription::readByName()
{
    const PAForm f =
        decodeOk(formDoc(R"("L":{"Type":"TLabel","Left":"1","Top":"2","Width":"3","Height":"4","Anchors":"лево"},)"
                         R"("M":{"Type":"TMemo","Name":"memo1","Hint":"Подсказка"},)"
                         R"("P":{"Type":"TSectionPanel","Name":"addr"},"G":{"Type":"TGradientPanel","Name":"own"})"));
    // Made from a pointer into `f`, so the form has to outlive the reference.
    const FElementRef label = &f.label.first();
    // Four different digits joined in a fixed order: if two of the functions were swapped, the
    // text would no longer read 1234.
    QCOMPARE(elementLeft(label) + elementTop(label) + elementWidth(label) + elementHeight(label), u"1234"_qs);
    QCOMPARE(elementAnchors(label), u"лево"_qs);
    QCOMPARE(elementName(label), u"L"_qs);
    QCOMPARE(elementType(label), u"TLabel"_qs);
    const FElementRef memo = &f.memo.first();
    QCOMPARE(elementName(memo), u"memo1"_qs);
    QCOMPARE(elementHint(memo), u"Подсказка"_qs);
    QCOMPARE(elementType(memo), u"TMemo"_qs);
    // A section panel has no hint; a gradient panel is named by its entry key.
    QCOMPARE(elementHint(FElementRef(&f.sectionPanel.first())), QString());
    QCOMPARE(elementName(FElementRef(&f.sectionPanel.first())), u"addr"_qs);
    // The document gives this panel the Name "own", which must not win over the key.
    QCOMPARE(elementName(FElementRef(&f.gradientPanel.first())), u"G"_qs);
    QCOMPARE(elementAnchors(FElementRef(&f.gradientPanel.first())), u"лево,верх"_qs);
}

// The reason has to lead to the bad value: the entry keys from "Form" down to the property, joined
// by dots. Here the number sits in label L inside panel P, which gives Form.P.L.Left. The wording
// around the path is left open.
void TestFormDescription::failureReason()
{
    const auto r = decodeForm(formDoc(R"("P":{"Type":"TGradientPanel","L":{"Type":"TLabel","Left":5}})"));
    QVERIFY(!r.ok());
    QVERIFY2(r.error().contains(u"Form.P.L.Left"), qPrintable(r.error()));
}

QTEST_MAIN(TestFormDescription)
#include "tst_form_description.moc"
