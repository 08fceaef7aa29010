/*
 * Reads and changes rows of usertable through Store's helpers. Every read uses the four columns of
 * kColumns, and recordAt maps them by position into a UserRecord. Name and right comparisons in
 * WHERE clauses come from the engine's textEquals. find() then filters the rows again by exact
 * text. hashClearPasswords() reads every account first, then updates each plain-text password only
 * if it still holds the value that was read. The free functions define how sign-in matches names.
 */
#include "userstore.h"

#include "engine.h"
#include "password.h"
#include "query.h"

using namespace Qt::StringLiterals;

namespace data {
namespace {

// recordAt reads these columns by index: 0 key, 1 用户, 2 密码, 3 权限. Reordering them breaks it.
const QString kColumns = u"select _rowkey, 用户, 密码, 权限 from usertable"_s;

UserRecord recordAt(const Query& q, int row)
{
    // The password stays a QVariant, so a Null password remains distinct from empty text.
    return { q.value(row, 0).toLongLong(), q.value(row, 1).toString(), q.value(row, 2), q.value(row, 3).toString() };
}

// Only the letters a to z change case, as sign-in has always compared names.
QString upperAscii(QString s)
{
    // Other letters keep their case, so "é" and "É" stay different names.
    for (auto& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return s;
}

} // namespace

QString trimControls(const QString& s)
{
    qsizetype b = 0, e = s.size();
    // Code points up to 0x20 cover the space and the C0 control characters. For example "  bob\t"
    // gives "bob", and an all-blank string gives an empty one.
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

bool sameUserName(const QString& a, const QString& b)
{
    // For example " alice\n" and "ALICE" match.
    return upperAscii(trimControls(a)) == upperAscii(trimControls(b));
}

QStringList UserStore::accountsStatement() const
{
    const Engine& d = dialect();
    // Only the statement text is built here; the caller runs it.
    return { u"select * from usertable order by "_s + d.orderByText(u"用户"_s) + u',' + d.orderByText(u"权限"_s) };
}

std::optional<int> UserStore::adminCount(qint64 exceptKey)
{
    Query q(&m_connection);
    if (!select(q,
            { u"select count(*) from usertable"_s,
                u"where "_s + dialect().textEquals(u"权限"_s, u":right"_s) + u" and _rowkey <> :key"_s },
            { { u"right"_s, u"管理"_s }, { u"key"_s, exceptKey } }))
        return std::nullopt;
    // count(*) returns one row with one column.
    return q.value(0, 0).toInt();
}

std::optional<int> UserStore::hashClearPasswords()
{
    const auto users = all();
    if (!users)
        return std::nullopt;
    int replaced = 0;
    for (const UserRecord& u : *users) {
        const QString stored = u.password.toString();
        // Null, empty and already-hashed values are left alone.
        if (u.password.isNull() || stored.isEmpty() || isPasswordHash(stored))
            continue;
        // Sign-in compares the stored text without its outer blanks: so is it hashed.
        const QString hash = hashPassword(trimControls(stored));
        if (hash.isEmpty()) {
            fail(u"无法加密保存密码。"_s);
            return std::nullopt;
        }
        // Only over the text read: a password another seat set meanwhile stays.
        Query q(&m_connection);
        q.setSql({ u"update usertable set 密码 = :password"_s,
            u"where _rowkey = :key and "_s + dialect().textEquals(u"密码"_s, u":was"_s) });
        q.setParam(u"password"_s, hash);
        q.setParam(u"key"_s, u.key);
        q.setParam(u"was"_s, stored);
        if (!q.execute()) {
            fail(q.lastError());
            return std::nullopt;
        }
        // A row changed meanwhile adds 0, so the count holds only real replacements.
        replaced += q.rowsAffected();
    }
    return replaced;
}

std::optional<QVector<UserRecord>> UserStore::all()
{
    Query q(&m_connection);
    // A select failure returns nothing, and select has already filled lastError().
    if (!select(q, { kColumns, u"order by _rowkey"_s }))
        return std::nullopt;
    QVector<UserRecord> users;
    for (int r = 0; r < q.rowCount(); ++r)
        users << recordAt(q, r);
    return users;
}

std::optional<UserRecord> UserStore::find(const QString& name)
{
    Query q(&m_connection);
    // textEquals may match several rows. The loop returns the first exact match in key order. With
    // rows "Bob" (key 3) and "bob" (key 5), find("bob") returns key 5.
    if (!select(q, { kColumns, u"where "_s + dialect().textEquals(u"用户"_s, u":name"_s), u"order by _rowkey"_s },
            { { u"name"_s, name } }))
        return std::nullopt;
    // The column compares without case; the name chosen is taken exactly.
    for (int r = 0; r < q.rowCount(); ++r)
        if (q.value(r, 1).toString() == name)
            return recordAt(q, r);
    // select cleared the error, so a missing name gives nothing with an empty lastError(), unlike
    // a failed query.
    return std::nullopt;
}

std::optional<UserRecord> UserStore::byKey(qint64 key)
{
    Query q(&m_connection);
    // A missing key also gives nothing with an empty lastError().
    if (!select(q, { kColumns, u"where _rowkey = :key"_s }, { { u"key"_s, key } }) || q.isEmpty())
        return std::nullopt;
    return recordAt(q, 0);
}

bool UserStore::setPassword(qint64 key, const QVariant& stored)
{
    // `stored` may be a hash, empty text or Null, and is written as given.
    return run({ u"update usertable set 密码 = :password"_s, u"where _rowkey = :key"_s },
        { { u"password"_s, stored }, { u"key"_s, key } });
}

} // namespace data
