#include "data_parsers/logger.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <cstdio>

Logger &logger()
{
    static Logger instance;
    return instance;
}

namespace {
// A JSON text inside JSON text, escaped once or more: it opens with a run of
// backslashes and a quote and ends at the next run of the same length and a
// quote; longer runs with a quote are the quotes of texts inside it.
QString escapedTextPattern()
{
    return QStringLiteral(R"re((\\+)"(?:(?!(?<!\\)\4")(?:[^\\]|\\+"|\\+(?=[^"\\])))*(?<!\\)\4")re");
}

// A value after "key=" / "key: " / "\"key\":": JSON text, a JSON text inside
// an escaped JSON text, a quoted text, or a bare word.
QString valuePattern()
{
    return QStringLiteral(R"(("(?:[^"\\]|\\.)*"|)") + escapedTextPattern() +
           QStringLiteral(R"(|'[^']*'|[^&\s"',;}\\]*))");
}
// A cookie's value runs to the end of the line: "a=1; b=2".
QString cookieValuePattern()
{
    return QStringLiteral(R"(("(?:[^"\\]|\\.)*"|)") + escapedTextPattern() + QStringLiteral(R"(|[^\r\n"\\]*))");
}
QString separatorPattern() { return QStringLiteral(R"((\\*["']?\s*[=:]\s*))"); }

QString maskedValue(const QString &value)
{
    if (value.startsWith(u'"'))
        return QStringLiteral("\"***\"");
    if (value.startsWith(u'\\')) {
        const QString run(value.indexOf(u'"'), u'\\');
        return run + QStringLiteral("\"***") + run + u'"';
    }
    if (value.startsWith(u'\''))
        return QStringLiteral("'***'");
    return QStringLiteral("***");
}

// U+FFFD in place of every surrogate that is not half of a pair.
QString withoutLoneSurrogates(const QString &text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

// Keeps groups 1 and 2 (key and separator), masks group 3 (the value).
QString maskValues(const QString &text, const QRegularExpression &re)
{
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(last, m.capturedStart(3) - last);
        out += maskedValue(m.captured(3));
        last = m.capturedEnd(3);
    }
    out += QStringView(text).mid(last);
    return out;
}
} // namespace

QString Logger::mask(const QString &text)
{
    static const QRegularExpression uuid(
        QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}"));
    constexpr auto options = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
    // "LicGUID", "Guid" and every other key that ends in "guid" (matched from
    // the start of a word only, so a long word costs one pass).
    static const QRegularExpression guidValue(QStringLiteral("((?<!\\w)\\w*?GUID)") + separatorPattern() +
                                                  valuePattern(),
                                              options);
    static const QRegularExpression password(QStringLiteral("((?:pass(?:word)?|pwd|psw|парол)\\w*)") +
                                                 separatorPattern() + valuePattern(),
                                             options);
    // Personal data: the login, e-mail, INN, SNILS and the parts of the name.
    static const QRegularExpression personal(
        QStringLiteral("((?<![\\w-])(?:login|user_?name|e-?mail|inn|snils|(?:last|first|middle)_?name))") +
            separatorPattern() + valuePattern(),
        options);
    // Tokens, secrets and PIN codes ("access_token", "X-Auth-Token",
    // "client_secret", "pin", "pin_code", "ПИН-код"); the reply's own "Token"
    // names its command and stays.
    static const QRegularExpression secret(QStringLiteral(
                                               R"(((?<![\w-])(?:(?!(?-i:Token)(?![\w-]))[\w-]*?(?:token|secret)[\w-]*|)"
                                               R"((?:\w*[_-])?(?:pin|пин)(?:[_-]?(?:code|код))?(?![\w-]))))") +
                                               separatorPattern() + valuePattern(),
                                           options);
    // Cookies, as headers and as keys.
    static const QRegularExpression cookie(QStringLiteral(R"(((?<![\w-])(?:set-)?cookie2?))") + separatorPattern() +
                                               cookieValuePattern(),
                                           options);
    // The password of a URL's user information: scheme://user:password@host.
    static const QRegularExpression urlPassword(
        QStringLiteral(R"((\b[A-Za-z][A-Za-z0-9+.-]*://[^\s/?#@:]*)(:)([^\s/?#@]*)(?=@))"));
    // Basic credentials carry the password.
    static const QRegularExpression authorization(QStringLiteral(
                                                      R"(((?:Proxy-)?Authorization)(\s*:\s*)(\S+(?: \S+)?))"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // Credentials as a key of JSON, escaped JSON, a query or "k=v"; a bare
    // value may be a scheme and its credentials ("Basic dXNl").
    static const QRegularExpression authorizationKey(
        QStringLiteral(R"(((?<![\w-])(?:proxy-)?authorization))") + separatorPattern() +
            QStringLiteral(R"(("(?:[^"\\]|\\.)*"|)") + escapedTextPattern() +
            QStringLiteral(R"(|'[^']*'|(?:[A-Za-z][\w-]* +(?=[^\s&"',;}\\]))?[^&\s"',;}\\]*))"),
        options);
    // PCRE2 refuses a subject with a lone surrogate (Qt's JSON reader makes
    // such texts), which would leave the whole line unmasked.
    QString out = QStringView(text).isValidUtf16() ? text : withoutLoneSurrogates(text);
    out.replace(uuid, QStringLiteral("********-****-****-****-************"));
    out = maskValues(out, guidValue);
    out = maskValues(out, password);
    out = maskValues(out, personal);
    out = maskValues(out, secret);
    out = maskValues(out, cookie);
    out = maskValues(out, urlPassword);
    out = maskValues(out, authorization);
    out = maskValues(out, authorizationKey);
    return out;
}

QStringList Logger::wrap(const QString &text, int width)
{
    QStringList lines;
    for (const QString &line : text.split(u'\n')) {
        if (line.isEmpty()) {
            lines << line;
            continue;
        }
        for (qsizetype i = 0; i < line.size(); i += width)
            lines << line.mid(i, width);
    }
    return lines;
}

bool Logger::writes() { return kConsole || logger().m_hasSink.load(std::memory_order_relaxed); }

void Logger::write(Level level, const QString &message)
{
    if (!kConsole && !m_hasSink.load(std::memory_order_relaxed))
        return;
    const QString masked = mask(message);
    const std::lock_guard lock(m_mutex);
    if (m_sink) {
        m_sink(level, masked);
        return;
    }
    if (!kConsole)
        return;
    const char *tag = level == Level::Info ? "INFO " : "ERROR";
    const QStringList lines = wrap(masked, 120 - 8);
    for (const QString &line : lines)
        std::fprintf(stderr, "│ %s %s\n", tag, line.toLocal8Bit().constData());
}
