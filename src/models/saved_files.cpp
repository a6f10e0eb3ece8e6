// Files written from what the server sends.

#include "models/saved_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>

namespace {

// Linux file systems bound a name by 255 bytes of UTF-8.
constexpr qsizetype kMaxFileNameBytes = 255;
// An extension longer than this is no extension to keep.
constexpr qsizetype kMaxExtension = 16;

bool reservedDeviceName(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])$"),
                                       QRegularExpression::CaseInsensitiveOption);
    // "CON.txt" names the device too.
    const QString stem = name.section(u'.', 0, 0).trimmed();
    return re.match(stem).hasMatch();
}

QString withoutTrailingDotsAndSpaces(QString name)
{
    while (!name.isEmpty() && (name.endsWith(u'.') || name.endsWith(u' ')))
        name.chop(1);
    return name;
}

// Characters a name never keeps: controls, the characters Windows forbids,
// format characters (the bidirectional overrides, zero-width joiners), line
// and paragraph separators and the blank-looking fillers. A name with them
// could show as another name, or as another kind of file.
bool droppedFromName(char32_t c)
{
    if (c < 32 || c == 127 || (c < 128 && QStringView(u"<>:\"|?*").contains(QChar(char16_t(c)))))
        return true;
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    // Combining grapheme joiner, Hangul fillers, the Braille blank.
    return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x3164 || c == 0xFFA0 || c == 0x2800;
}

// The extension kept when a name is shortened or numbered: ".png" of "pic.png".
qsizetype extensionStart(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 && name.size() - dot <= kMaxExtension ? dot : name.size();
}

// stem + suffix + ext within the byte bound, the stem cut at a whole character.
QString fitted(QString stem, const QString &suffix, const QString &ext)
{
    const qsizetype room = kMaxFileNameBytes - suffix.toUtf8().size() - ext.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype keep = 0;
    while (keep < stem.size()) {
        const qsizetype step = stem.at(keep).isHighSurrogate() && keep + 1 < stem.size() ? 2 : 1;
        const qsizetype size = QStringView(stem).mid(keep, step).toUtf8().size();
        if (bytes + size > room)
            break;
        bytes += size;
        keep += step;
    }
    stem.truncate(keep);
    return withoutTrailingDotsAndSpaces(stem) + suffix + ext;
}

// "pic.png" -> "pic (n).png", within the byte bound.
QString numbered(const QString &name, int n)
{
    const qsizetype dot = extensionStart(name);
    return fitted(name.left(dot), QStringLiteral(" (%1)").arg(n), name.mid(dot));
}

} // namespace

QString safeFileName(const QString &serverName)
{
    QString name = serverName;
    const int cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = name.mid(cut + 1);
    if (name.size() >= 2 && name.at(1) == u':' && name.at(0).isLetter() && name.at(0).unicode() < 128)
        name = name.mid(2);
    // A lone surrogate is no name at all.
    if (!QStringView(name).isValidUtf16())
        return QStringLiteral("file");
    QString clean;
    for (const char32_t c : QStringView(name).toUcs4()) {
        if (droppedFromName(c))
            continue;
        // Blanks of other widths look like a blank and are one.
        if (QChar::category(c) == QChar::Separator_Space) {
            clean += u' ';
        } else if (QChar::requiresSurrogates(c)) {
            clean += QChar(QChar::highSurrogate(c));
            clean += QChar(QChar::lowSurrogate(c));
        } else {
            clean += QChar(char16_t(c));
        }
    }
    // Never a hidden file (".profile", ".bash_login"), nor one that starts with a blank.
    qsizetype lead = 0;
    while (lead < clean.size() && (clean.at(lead) == u'.' || clean.at(lead) == u' '))
        ++lead;
    clean.remove(0, lead);
    clean = withoutTrailingDotsAndSpaces(clean);
    if (clean.toUtf8().size() > kMaxFileNameBytes) {
        const qsizetype dot = extensionStart(clean);
        clean = fitted(clean.left(dot), QString(), clean.mid(dot));
    }
    if (clean.isEmpty() || reservedDeviceName(clean))
        return QStringLiteral("file");
    return clean;
}

std::optional<QByteArray> decodeRcdata(const QString &rcdata)
{
    // Checked in place: a file of tens of megabytes is not copied twice over.
    for (const QChar c : rcdata) {
        if (c.unicode() > 0x7F)
            return std::nullopt; // not ASCII at all
    }
    QByteArray text = rcdata.toLatin1();
    text.replace('\n', QByteArray());
    auto decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    // Qt drops a lone last character; no Base64 text has 4n+1 characters.
    if (!decoded || text.size() % 4 == 1)
        return std::nullopt;
    return *decoded;
}

Result<> writeWholeFile(QSaveFile &file, const QByteArray &bytes)
{
    const QString name = QFileInfo(file.fileName()).fileName();
    // Unbuffered: a write the disk refuses shows here, not in a flush that
    // commit() does not report (Qt 6.4 renames a short file into place).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Failure{QStringLiteral("Не удалось сохранить файл «%1»: %2").arg(name, file.errorString())};
    if (file.write(bytes) != bytes.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        const QStorageInfo disk(QFileInfo(file.fileName()).absolutePath());
        if (disk.isValid() && disk.bytesAvailable() < bytes.size())
            return Failure{QStringLiteral("Не удалось сохранить файл «%1»: на диске недостаточно места").arg(name),
                           why};
        return Failure{QStringLiteral("Не удалось сохранить файл «%1»: ошибка записи (%2)").arg(name, why), why};
    }
    if (!file.commit())
        return Failure{QStringLiteral("Не удалось сохранить файл «%1»: %2").arg(name, file.errorString())};
    return {};
}

Result<QString> saveNewFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    if (folder.isEmpty())
        return Failure{QStringLiteral("Папка для файлов не найдена")};
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return Failure{QStringLiteral("Папка «%1» недоступна").arg(QDir::toNativeSeparators(folder))};
    const QString safe = safeFileName(name);
    QString candidate = safe;
    for (int n = 1; QFileInfo::exists(dir.filePath(candidate)); ++n) {
        if (n > 9999)
            return Failure{QStringLiteral("Не удалось подобрать имя для файла «%1»").arg(safe)};
        candidate = numbered(safe, n);
    }
    const QString path = dir.filePath(candidate);
    QSaveFile file(path);
    Result<> written = writeWholeFile(file, bytes);
    if (!written)
        return written.failureOf();
    return path;
}
