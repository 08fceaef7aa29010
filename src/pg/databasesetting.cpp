#include "databasesetting.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <libpq-fe.h>

using namespace Qt::StringLiterals;

namespace pg {
namespace {

// Whether a libpq connection string (key=value or URI form) carries a password.
// Nothing for a string libpq cannot read, with its reason.
std::optional<bool> holdsPassword(const QString& conninfo, QString* why)
{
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
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            found = true;
    PQconninfoFree(options);
    return found;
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
    if (!QFileInfo::exists(path))
        return s;
    const QString shown = QDir::toNativeSeparators(path);
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        s.error = u"设置文件“%1”无法读取或格式不对。"_s.arg(shown);
        return s;
    }
    const QString engine = ini.value(u"engine"_s).toString().trimmed().toLower();
    if (engine.isEmpty() || engine == u"sqlite"_s)
        return s;
    if (engine != u"postgresql"_s) {
        s.error
            = u"设置文件“%1”中的 engine=%2 无法识别：只能是 sqlite（本机数据库文件）或 postgresql（数据库服务器）。"_s
                  .arg(shown, engine);
        return s;
    }
    s.engine = DatabaseSetting::Engine::PostgreSql;
    s.conninfo = ini.value(u"conninfo"_s).toString().trimmed();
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
