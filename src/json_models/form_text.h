/*
 * Holds a text as UTF-8 and offers much of QString's reading interface on top. Bytes come in
 * through the constructors or fromUtf8 and are converted afresh by toString, on which nearly all
 * readers and operators rest. No converted text is cached, so code that reads one value repeatedly
 * does better to keep the QString.
 */
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <utility>

// A property of a form element as the server sent it: UTF-8 bytes that share
// the document's text block (see Utf8TextBlock) and become a QString where
// they are read, so a decode converts nothing. A text the client sets is kept
// as its UTF-8 as well; null and "" stay apart either way.
class FormText final {
public:
    FormText() = default;
    FormText(const QString &text) : m_utf8(utf8Of(text)) {}
    FormText(QStringView text) : m_utf8(utf8Of(text)) {}
    // Goes through QString because Latin-1 bytes above 127 are not valid UTF-8 as they stand: é is
    // the one byte E9 here but C3 A9 once stored.
    FormText(QLatin1StringView text) : FormText(QString(text)) {}

    // The bytes as they are, shared (a block's text, or UTF-8 of one's own).
    static FormText fromUtf8(QByteArray utf8)
    {
        // The bytes are not checked here; malformed UTF-8 only matters when toString converts it.
        FormText t;
        t.m_utf8 = std::move(utf8);
        return t;
    }

    QString toString() const;
    // Implicit, so a FormText can be passed where a QString is expected, at the price of one
    // conversion each time.
    operator QString() const { return toString(); }
    // The view is valid only while this object lives and its bytes are unchanged.
    QByteArrayView utf8() const { return m_utf8; }
    // The bytes, sharing their block.
    const QByteArray &utf8Bytes() const { return m_utf8; }

    QByteArray toUtf8() const { return m_utf8; }

    // A null text is also empty, so isEmpty can't tell a missing value from "".
    bool isNull() const { return m_utf8.isNull(); }
    bool isEmpty() const { return m_utf8.isEmpty(); }
    // Leaves the text null, not "".
    void clear() { m_utf8.clear(); }

    // QString's readers, on the converted text.
    qsizetype size() const { return toString().size(); }
    // Counts UTF-16 units, not bytes: "Секция" has length 6 but takes 12 bytes in utf8().
    qsizetype length() const { return size(); }
    // As with QString, null, empty or non-numeric text gives 0 and sets ok to false, so pass ok
    // where "0" must be told from no number.
    int toInt(bool *ok = nullptr, int base = 10) const { return toString().toInt(ok, base); }
    uint toUInt(bool *ok = nullptr, int base = 10) const { return toString().toUInt(ok, base); }
    qlonglong toLongLong(bool *ok = nullptr, int base = 10) const { return toString().toLongLong(ok, base); }
    double toDouble(bool *ok = nullptr) const { return toString().toDouble(ok); }
    float toFloat(bool *ok = nullptr) const { return toString().toFloat(ok); }
    // The index counts UTF-16 units and must lie within the text; front and back likewise need a
    // text that isn't empty.
    QChar at(qsizetype i) const { return toString().at(i); }
    QChar front() const { return toString().front(); }
    QChar back() const { return toString().back(); }
    // The arguments are forwarded unchanged, so each QString overload, with its case sensitivity
    // or regular expression, works here too.
    template <class... A>
    bool startsWith(A &&...a) const
    {
        return toString().startsWith(std::forward<A>(a)...);
    }
    template <class... A>
    bool endsWith(A &&...a) const
    {
        return toString().endsWith(std::forward<A>(a)...);
    }
    template <class... A>
    bool contains(A &&...a) const
    {
        return toString().contains(std::forward<A>(a)...);
    }
    template <class... A>
    qsizetype indexOf(A &&...a) const
    {
        return toString().indexOf(std::forward<A>(a)...);
    }
    template <class... A>
    qsizetype count(A &&...a) const
    {
        return toString().count(std::forward<A>(a)...);
    }
    // The parts are strings of their own, so they outlive the temporary QString they were cut
    // from.
    template <class... A>
    auto split(A &&...a) const
    {
        return toString().split(std::forward<A>(a)...);
    }
    template <class... A>
    QString section(A &&...a) const
    {
        return toString().section(std::forward<A>(a)...);
    }
    // Returns a QString rather than a view, because the converted text is gone when the call ends.
    template <class... A>
    QString mid(A &&...a) const
    {
        return toString().mid(std::forward<A>(a)...);
    }
    template <class... A>
    QString left(A &&...a) const
    {
        return toString().left(std::forward<A>(a)...);
    }
    template <class... A>
    QString right(A &&...a) const
    {
        return toString().right(std::forward<A>(a)...);
    }
    template <class... A>
    QString arg(A &&...a) const
    {
        return toString().arg(std::forward<A>(a)...);
    }
    template <class... A>
    int compare(A &&...a) const
    {
        return toString().compare(std::forward<A>(a)...);
    }
    // Unlike left, right and mid, which clamp, first, last and sliced require a range inside the
    // text: on "abc", left(5) gives "abc" but first(5) breaks the precondition.
    template <class... A>
    QString first(A &&...a) const
    {
        return toString().first(std::forward<A>(a)...);
    }
    template <class... A>
    QString last(A &&...a) const
    {
        return toString().last(std::forward<A>(a)...);
    }
    template <class... A>
    QString sliced(A &&...a) const
    {
        return toString().sliced(std::forward<A>(a)...);
    }
    QString chopped(qsizetype n) const { return toString().chopped(n); }
    QString trimmed() const { return toString().trimmed(); }
    QString simplified() const { return toString().simplified(); }
    QString toLower() const { return toString().toLower(); }
    QString toUpper() const { return toString().toUpper(); }

    // Decodes, appends and encodes the whole text again, so the result has bytes of its own and
    // long runs of appends are costly.
    FormText &operator+=(const QString &more) { return *this = FormText(toString() + more); }

    // Compares bytes without converting. Null and "" count as equal here, as they do for
    // QByteArray.
    friend bool operator==(const FormText &a, const FormText &b) { return a.m_utf8 == b.m_utf8; }
    friend bool operator==(const FormText &a, const QString &b) { return a.toString() == b; }
    friend bool operator==(const FormText &a, QStringView b) { return a.toString() == b; }
    friend bool operator==(const FormText &a, QLatin1StringView b) { return a.toString() == b; }
    friend bool operator==(const FormText &a, const char16_t *b) { return a.toString() == QStringView(b); }
    // Orders by UTF-16 units, which can differ from byte order: U+1F600 starts with unit D83D and
    // sorts before U+FF01, though its first byte F0 is above EF.
    friend bool operator<(const FormText &a, const FormText &b) { return a.toString() < b.toString(); }
    friend QString operator+(const FormText &a, const QString &b) { return a.toString() + b; }
    friend QString operator+(const QString &a, const FormText &b) { return a + b.toString(); }
    friend QString operator+(const FormText &a, QChar b) { return a.toString() + b; }
    friend QString operator+(QChar a, const FormText &b) { return a + b.toString(); }

private:
    static QByteArray utf8Of(QStringView text);

    // The only state; null bytes stand for a null text.
    QByteArray m_utf8;
};

Q_DECLARE_TYPEINFO(FormText, Q_RELOCATABLE_TYPE);

// Hashes the converted text, so equal bytes give equal hashes, as operator== requires.
size_t qHash(const FormText &text, size_t seed = 0);
// For QTest's messages.
char *toString(const FormText &text);
