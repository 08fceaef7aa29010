#include "connection.h"
#include "schema.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace data {
namespace {

QString sqliteText(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

bool isAscii(const QByteArray& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

int asciiNoCase(const QByteArray& a, const QByteArray& b)
{
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Sort keys of recently compared strings: sorting a list by status compares the
// same two words many thousand times.
const QCollatorSortKey& sortKey(const QByteArray& raw)
{
    static QCollator collator { QLocale(QLocale::Chinese, QLocale::China) };
    static QHash<QByteArray, QCollatorSortKey> cache;
    if (cache.size() > 4096)
        cache.clear();
    // The caller's bytes are SQLite's own (fromRawData): hash and keep a copy.
    const QByteArray s(raw.constData(), raw.size());
    auto it = cache.find(s);
    if (it == cache.end())
        it = cache.insert(s, collator.sortKey(QString::fromUtf8(s)));
    return *it;
}

int collateNoCase(void*, int la, const void* a, int lb, const void* b)
{
    return Connection::compareText(QByteArray::fromRawData(static_cast<const char*>(a), la),
        QByteArray::fromRawData(static_cast<const char*>(b), lb));
}

} // namespace

int Connection::compareText(const QByteArray& a, const QByteArray& b)
{
    if (a == b)
        return 0;
    const int plain = asciiNoCase(a, b);
    if (plain == 0 || (isAscii(a) && isAscii(b)))
        return plain;
    // A copy of the first key: looking up the second may rehash or clear the cache.
    const QCollatorSortKey ka = sortKey(a);
    const int c = ka.compare(sortKey(b));
    if (c != 0)
        return c < 0 ? -1 : 1;
    return plain;
}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void Connection::setup()
{
    sqlite3_busy_timeout(m_db, 3000);
    sqlite3_extended_result_codes(m_db, 1);
    // Same name as SQLite's own NOCASE, so other tools still read the file; here
    // Chinese text sorts by pinyin ("在售" before "已卖出" in descending order).
    sqlite3_create_collation(m_db, "NOCASE", SQLITE_UTF8, nullptr, collateNoCase);
}

Connection::Result Connection::open(const QString& folder)
{
    close();
    m_error.clear();
    m_foreign = false;
    m_path = QDir(folder).absoluteFilePath(fileName());
    const QFileInfo info(m_path);

    if (!info.exists())
        return create(m_path) ? Result::Created : Result::Failed;

    // Look at the header before SQLite does anything with the file.
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = u"无法读取数据库文件“%1”：%2"_s.arg(QDir::toNativeSeparators(m_path), f.errorString());
        return Result::Failed;
    }
    const QByteArray head = f.read(16);
    f.close();
    if (head != QByteArray("SQLite format 3\0", 16)) {
        m_error = foreignText();
        return Result::NotOurs;
    }

    // One thread does all database work: the connection needs no mutex of its own.
    const QByteArray p = m_path.toUtf8();
    if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        m_error = u"无法打开数据库文件“%1”：%2"_s.arg(QDir::toNativeSeparators(m_path), sqliteText(m_db));
        close();
        return Result::Failed;
    }
    setup();
    if (!checkSchema()) {
        close();
        return m_foreign ? Result::NotOurs : Result::Failed;
    }
    return Result::Opened;
}

// True when every table and column the program needs is there. Sets m_foreign for a
// file that is not ours, m_error for an engine error (locked, unreadable).
bool Connection::checkSchema()
{
    const auto engineError = [this] {
        const int code = sqlite3_errcode(m_db);
        if (code == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT) {
            m_error = foreignText();
            m_foreign = true;
        } else {
            m_error = u"无法打开数据库文件“%1”：%2"_s.arg(QDir::toNativeSeparators(m_path), sqliteText(m_db));
        }
        return false;
    };
    for (const auto& t : tables()) {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = (u"PRAGMA table_info(\""_s + t.name + u"\")"_s).toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return engineError();
        }
        QSet<QString> have;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            have.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))).toLower());
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            return engineError();
        for (const auto& c : t.columns) {
            if (c.type != ColType::RowKey && !have.contains(c.name.toLower())) {
                m_error = foreignText();
                m_foreign = true;
                return false;
            }
        }
    }
    return true;
}

QString Connection::foreignText() const
{
    return u"文件“%1”不是本程序的数据库，程序不能使用它。\n该文件没有被改动。"_s.arg(QDir::toNativeSeparators(m_path));
}

bool Connection::create(const QString& path)
{
    // Built under a temporary name and renamed at the end, so that a failure never
    // leaves a half-made file that the next start would take for a foreign one.
    const QString tmp = path + u".new"_s;
    QFile::remove(tmp);
    const QByteArray p = tmp.toUtf8();
    const auto fail = [&](const QString& why) {
        m_error = u"无法创建数据库文件“%1”：%2"_s.arg(QDir::toNativeSeparators(path), why);
        close();
        QFile::remove(tmp);
        QFile::remove(tmp + u"-journal"_s);
        return false;
    };
    if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return fail(sqliteText(m_db));
    setup();
    QStringList sql { u"BEGIN"_s };
    for (const auto& t : tables()) {
        sql << createTableSql(t);
        sql << t.indexes;
    }
    sql << u"INSERT INTO zllb (zid, 资料类别) VALUES (1, '业务员')"_s
        << u"INSERT INTO zllb (zid, 资料类别) VALUES (2, '配件')"_s
        << u"INSERT INTO usertable (用户, 密码, 职务, 权限) VALUES ('Admin', NULL, NULL, '管理')"_s
        << u"PRAGMA user_version = %1"_s.arg(kSchemaVersion) << u"COMMIT"_s;
    for (const auto& s : sql)
        if (!exec(s))
            return fail(m_error);
    close();
    if (!QFile::rename(tmp, path)) {
        QFile::remove(tmp);
        m_error = u"无法创建数据库文件“%1”。"_s.arg(QDir::toNativeSeparators(path));
        return false;
    }
    const QByteArray fp = path.toUtf8();
    if (sqlite3_open_v2(fp.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        m_error = u"无法打开数据库文件“%1”：%2"_s.arg(QDir::toNativeSeparators(path), sqliteText(m_db));
        close();
        return false;
    }
    setup();
    return true;
}

bool Connection::exec(const QString& sql)
{
    char* err = nullptr;
    const QByteArray s = sql.toUtf8();
    if (sqlite3_exec(m_db, s.constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        m_error = err ? QString::fromUtf8(err) : sqliteText(m_db);
        sqlite3_free(err);
        return false;
    }
    return true;
}

bool Connection::backupTo(const QString& target)
{
    if (!m_db) {
        m_error = u"数据库没有打开。"_s;
        return false;
    }
    const QString tmp = target + u".part"_s;
    QFile::remove(tmp);
    sqlite3* dest = nullptr;
    const QByteArray p = tmp.toUtf8();
    bool ok = sqlite3_open_v2(p.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_backup* b = sqlite3_backup_init(dest, "main", m_db, "main");
        ok = b != nullptr;
        if (b) {
            int rc;
            do {
                rc = sqlite3_backup_step(b, 256);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(20);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            ok = rc == SQLITE_DONE;
            sqlite3_backup_finish(b);
        }
        if (!ok)
            m_error = sqliteText(dest);
    } else {
        m_error = dest ? sqliteText(dest) : u"无法创建备份文件。"_s;
    }
    sqlite3_close_v2(dest);
    if (!ok) {
        QFile::remove(tmp);
        return false;
    }
    // Replace the earlier copy only once the new one is complete.
    const QString old = target + u".old"_s;
    QFile::remove(old);
    const bool hadOld = QFile::exists(target);
    if (hadOld && !QFile::rename(target, old)) {
        QFile::remove(tmp);
        m_error = u"无法替换原有的备份文件“%1”。"_s.arg(QDir::toNativeSeparators(target));
        return false;
    }
    if (!QFile::rename(tmp, target)) {
        if (hadOld)
            QFile::rename(old, target);
        QFile::remove(tmp);
        m_error = u"无法写入备份文件“%1”。"_s.arg(QDir::toNativeSeparators(target));
        return false;
    }
    QFile::remove(old);
    return true;
}

} // namespace data
