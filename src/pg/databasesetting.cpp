/*
 * Reads trfp.conf from the program folder into a DatabaseSetting. A missing file, or an engine
 * that is empty or sqlite, leaves the default SQLite setting with no error. readKeys accepts only
 * engine and conninfo, each once, at the top or under [database]; any other line stops reading
 * with a message naming the file and line. For postgresql, conninfo goes through libpq's own
 * parser to check that it is readable and holds no password. Any refusal lands in
 * DatabaseSetting::error, so callers must check ok() before using engine or conninfo.
 */
#include "databasesetting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace pg {
namespace {

// Whether a libpq connection string (key=value or URI form) carries a password.
// Nothing for a string libpq cannot read, with its reason.
std::optional<bool> holdsPassword(const QString& conninfo, QString* why)
{
    // libpq sets error only when parsing fails.
    char* error = nullptr;
    const QByteArray text = conninfo.toUtf8();
    PQconninfoOption* options = PQconninfoParse(text.constData(), &error);
    if (!options) {
        if (why)
            *why = error ? QString::fromUtf8(error).trimmed() : QString();
        PQfreemem(error);
        return std::nullopt;
    }
    bool found = false;
    // The option array ends at an entry with a null keyword. A password written empty counts as
    // none, so "host=db password=" gives false.
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            found = true;
    PQconninfoFree(options);
    return found;
}

// A value as written, or its text between double quotes (where \" and \\ stand for
// " and \).
QString unquoted(const QString& value)
{
    // A lone quote character (size 1) or an unbalanced quote is kept as written.
    if (value.size() < 2 || !value.startsWith(u'"') || !value.endsWith(u'"'))
        return value;
    QString out;
    const QString inner = value.mid(1, value.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner[i] == u'\\' && i + 1 < inner.size() && (inner[i + 1] == u'"' || inner[i + 1] == u'\\'))
            ++i;
        out += inner[i];
    }
    return out;
}

struct Keys {
    struct Value {
        QString text;
        // Real line numbers start at 1, so a nonzero value also marks a key already seen.
        int line = 0; // 0: not written
    };
    Value engine;
    Value conninfo;
};

// The two keys of the file, at the top or in [database]. Anything else is refused
// with its line number in `error` (`shown` names the file).
Keys readKeys(const QString& text, const QString& shown, QString* error)
{
    Keys keys;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        QString line = lines[i].trimmed();
        // Only the first line can carry the mark.
        if (i == 0 && line.startsWith(QChar(0xFEFF))) // the byte order mark some editors write
            line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // Sections are compared trimmed and without case, so [ Database ] is accepted, and
        // [database] may appear more than once.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString section = line.mid(1, line.size() - 2).trimmed();
            if (section.compare(u"database"_s, Qt::CaseInsensitive) != 0) {
                *error = u"设置文件“%1”第 %2 行的节 [%3] 无法识别：只能有 [database] 一节，或者不写节名。"_s.arg(
                    shown, QString::number(number), section);
                return {};
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // A line with no '=' or starting with '=' gives an empty key and is refused.
        const QString key = eq > 0 ? line.left(eq).trimmed() : QString();
        if (key.isEmpty()) {
            *error
                = u"设置文件“%1”第 %2 行无法识别：每行只能是“名称=值”、节名 [database]，或以 ; 或 # 开头的注释。"_s.arg(
                    shown, QString::number(number));
            return {};
        }
        Keys::Value* value = key.compare(u"engine"_s, Qt::CaseInsensitive) == 0 ? &keys.engine
            : key.compare(u"conninfo"_s, Qt::CaseInsensitive) == 0              ? &keys.conninfo
                                                                                : nullptr;
        if (!value) {
            *error = u"设置文件“%1”第 %2 行的 %3 无法识别：只能写 engine 和 conninfo 两项。"_s.arg(
                shown, QString::number(number), key);
            return {};
        }
        if (value->line != 0) {
            *error = u"设置文件“%1”第 %2 行又写了一次 %3（第 %4 行已写过）：每项只能写一次。"_s.arg(
                shown, QString::number(number), key, QString::number(value->line));
            return {};
        }
        *value = { unquoted(line.mid(eq + 1).trimmed()), number };
    }
    // Every refusal above returns an empty Keys with error set, so the caller tests the error, not
    // the keys.
    return keys;
}

} // namespace

QString settingFileName()
{
    return u"trfp.conf"_s;
}

DatabaseSetting readDatabaseSetting(const QString& programFolder)
{
    DatabaseSetting s;
    const QString path = QDir(programFolder).filePath(settingFileName());
    // No file is no error: SQLite with trfp.mdb.
    if (!QFileInfo::exists(path))
        return s;
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        s.error = u"设置文件“%1”无法读取或格式不对。"_s.arg(shown);
        return s;
    }
    const Keys keys = readKeys(QString::fromUtf8(file.readAll()), shown, &s.error);
    if (!s.ok())
        return s;
    // Lowered, so engine=PostgreSQL is accepted; conninfo is not required.
    const QString engine = keys.engine.text.toLower();
    if (engine.isEmpty() || engine == u"sqlite"_s)
        return s;
    if (engine != u"postgresql"_s) {
        s.error
            = u"设置文件“%1”中的 engine=%2 无法识别：只能是 sqlite（本机数据库文件）或 postgresql（数据库服务器）。"_s
                  .arg(shown, engine);
        return s;
    }
    // Engine is set before conninfo is checked, so a refused setting can still say PostgreSql with
    // error set.
    s.engine = DatabaseSetting::Engine::PostgreSql;
    s.conninfo = keys.conninfo.text;
    QString why;
    const auto password = holdsPassword(s.conninfo, &why);
    if (!password) {
        s.error = u"设置文件“%1”中的 conninfo 写法不对：%2"_s.arg(shown, why);
    } else if (*password) {
        s.error = u"设置文件“%1”中写有密码。为了安全，密码不能写在这个文件里：请删去 conninfo 中的密码，"
                  u"改用 PostgreSQL 的密码文件（~/.pgpass）或环境变量 PGPASSWORD。"_s.arg(shown);
    }
    return s;
}

} // namespace pg
