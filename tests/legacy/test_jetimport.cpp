// Converting the earlier program's Jet files: the small file with its hand-made
// cases and the big one with 20 000 cars, read back through the program's own data
// layer and report statements; files that are not the earlier program's refused
// with nothing written.
#include "data/fileconditions.h"
#include "support/tempfolder.h"

#include "data/brandstore.h"
#include "data/connection.h"
#include "data/password.h"
#include "data/query.h"
#include "data/schema.h"
#include "data/userstore.h"
#include "legacy/jetimport.h"
#include "legacy/jetreader.h"
#include "stats/reports.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using legacy::Outcome;
using stats::ReportFilters;
using stats::ReportMode;

namespace {

// LEGACY_FIXTURES is a macro set outside this file. Every fixture path, including the photos
// folder, is resolved from it at static initialisation.
const QString kFixtures = QStringLiteral(LEGACY_FIXTURES);
const QString kSmall = kFixtures + u"/trfp.mdb"_s;
const QString kBig = kFixtures + u"/trfp_big.mdb"_s;
// A fixed day is handed to stats::computeTotals, so that report totals do not change with the
// clock on the machine running the tests.
const QDate kToday(2024, 6, 1);

// Returns an empty array when the file cannot be opened. A missing file and an empty one therefore
// look the same, which is why photos() separately checks that the source is not empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only if the file opened and every byte was written. A short write counts as failure.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Hex text rather than raw bytes, so a QCOMPARE failure prints two readable digests instead of two
// large blobs.
QString sha256(const QByteArray& b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

// A converted database, opened by the program's connection.
struct Converted {
    // Members are destroyed in reverse order of declaration, so connection closes before dir
    // deletes the folder that holds the database file.
    QTemporaryDir dir;
    legacy::ImportResult result;
    data::Connection connection;

    explicit Converted(const QString& jet)
    {
        // The database file name comes from data::Connection::fileName(), so that open() on the
        // folder finds the file importJet wrote.
        result = legacy::importJet(jet, dir.filePath(data::Connection::fileName()));
        // The connection is opened only after a successful import. An open failure is only logged
        // here; initTestCase then catches it through isOpen().
        if (result.ok() && connection.open(dir.path()) != data::Connection::Result::Opened)
            qWarning() << connection.lastError();
    }

    // One value of one row, as stored.
    QVariant value(const QString& sql)
    {
        // Reads row 0, column 0 only. When a query fails or returns no rows, it logs the SQL and
        // returns an invalid QVariant, which converts to 0 or an empty string.
        data::Query q(&connection);
        q.setSql({ sql });
        if (!q.open() || q.isEmpty()) {
            qWarning() << sql << q.lastError();
            return {};
        }
        return q.value(0, 0);
    }
    QByteArray blob(const QString& sql) { return value(sql).toByteArray(); }
};

// What a report lists: row count and the eight numbered totals.
struct Figures {
    // Starts at -1 so that a report that failed to build or open, which returns a default Figures,
    // never matches an expected row count.
    int rows = -1;
    stats::ReportTotals totals;
};

Figures report(data::Connection& c, ReportMode mode, const ReportFilters& f)
{
    // The statement depends on the connection's engine. It carries SQL lines, named parameters and
    // an error string that is empty on success.
    const auto s = stats::buildStatement(c.engine(), mode, f);
    data::Query q(&c);
    q.setSql(s.lines);
    for (const auto& [name, value] : s.params)
        q.setParam(name, value);
    // Short-circuit order matters: when buildStatement reported an error, the query is never
    // opened.
    if (!s.error.isEmpty() || !q.open()) {
        qWarning() << s.error << q.lastError();
        return {};
    }
    // Totals are computed from the open query against kToday, so a date-dependent total is
    // repeatable.
    return { q.rowCount(), stats::computeTotals(q, kToday) };
}

ReportFilters range(const QString& from, const QString& to)
{
    // Only the date bounds are set; brand, broker, salesperson and status keep their defaults.
    ReportFilters f;
    f.from = from;
    f.to = to;
    return f;
}

// A copy of the small file whose catalog names the given tables otherwise: the
// names are stored as UTF-16 in MSysObjects; the first letter changes.
QByteArray renamedTables(const QStringList& tables)
{
    // Each name is replaced everywhere it occurs as bytes, including inside longer names. For
    // example, renaming "cust" also alters the start of "cust_sp".
    QByteArray bytes = readAll(kSmall);
    for (const QString& t : tables) {
        // The QString's UTF-16 code units taken as raw bytes: two bytes per character, so "cust"
        // becomes an 8-byte pattern.
        const QByteArray name(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
        QByteArray other = name;
        // Only the first byte changes and the length stays the same, so every offset in the file
        // is kept. ASCII initials get 'x'; others get the byte 0x01.
        other[0] = t.at(0).unicode() < 0x80 ? 'x' : '\x01';
        bytes.replace(name, other);
    }
    return bytes;
}

// Every file name in a folder, hidden ones too: what a failed conversion leaves.
QStringList entries(const QString& folder)
{
    // Hidden and system entries are included, so that a temporary or journal file left by a failed
    // conversion would show up in the listing.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// These declarations let ReportMode, ReportFilters and Outcome serve as QTest data columns and be
// fetched with QFETCH.
Q_DECLARE_METATYPE(ReportMode)
Q_DECLARE_METATYPE(ReportFilters)
Q_DECLARE_METATYPE(Outcome)

class TestJetImport : public QObject {
    Q_OBJECT

    std::unique_ptr<Converted> small;
    // Both conversions are made once in initTestCase and shared by every test below. The tests
    // only run queries against them.
    std::unique_ptr<Converted> big;

private slots:
    void initTestCase()
    {
        // The message shows the fixture folder, so a wrong LEGACY_FIXTURES path is visible at
        // once.
        QVERIFY2(QFile::exists(kSmall) && QFile::exists(kBig), qPrintable(kFixtures));
        // A failing check in initTestCase makes QtTest skip every other test function, so the
        // later tests can assume both files converted and opened.
        small = std::make_unique<Converted>(kSmall);
        QVERIFY2(small->result.ok(), qPrintable(small->result.error));
        QVERIFY(small->connection.isOpen());
        big = std::make_unique<Converted>(kBig);
        QVERIFY2(big->result.ok(), qPrintable(big->result.error));
        QVERIFY(big->connection.isOpen());
    }

    void sniffsJetFiles()
    {
        QVERIFY(legacy::isJetFile(kSmall));
        QVERIFY(legacy::isJetFile(kBig));
        // The converted SQLite file must not be taken for a Jet file, nor must an image or a path
        // that does not exist. A missing file gives false rather than an error.
        QVERIFY(!legacy::isJetFile(small->connection.path()));
        QVERIFY(!legacy::isJetFile(kFixtures + u"/photos/car_a_front.jpg"_s));
        QVERIFY(!legacy::isJetFile(kFixtures + u"/no such file.mdb"_s));
    }

    void rowCounts_data()
    {
        QTest::addColumn<bool>("bigFile");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");

        // Row counts in the small file. For the big file the same counts are expected, except
        // 20000 rows in cust_sp and none in qctp.
        const QList<std::pair<QString, int>> smallRows { { u"cust_sp"_s, 60 }, { u"cust"_s, 17 }, { u"qctp"_s, 9 },
            { u"usertable"_s, 3 }, { u"zllb"_s, 3 }, { u"zlmc"_s, 11 }, { u"销货单位"_s, 1 }, { u"bktime"_s, 1 } };
        for (const auto& [table, rows] : smallRows) {
            QTest::addRow("trfp.mdb %s", qPrintable(table)) << false << table << rows;
            QTest::addRow("trfp_big.mdb %s", qPrintable(table)) << true << table
                                                                << (table == u"cust_sp"_s       ? 20000
                                                                           : table == u"qctp"_s ? 0
                                                                                                : rows);
        }
    }

    void rowCounts()
    {
        QFETCH(bool, bigFile);
        QFETCH(QString, table);
        QFETCH(int, rows);
        Converted& c = bigFile ? *big : *small;
        // The table name is double-quoted because some names, such as 销货单位, are not plain
        // identifiers.
        QCOMPARE(c.value(u"select count(*) from \"%1\""_s.arg(table)).toInt(), rows);
        // The count is checked twice: once as stored in SQLite and once as reported in
        // ImportResult::tables. The flag also makes the test fail when a table is missing from
        // that report.
        bool reported = false;
        for (const auto& t : c.result.tables)
            if (t.table == table) {
                QCOMPARE(t.rows, rows);
                reported = true;
            }
        QVERIFY(reported);
    }

    // Exactly the tables of the program: the file's tables of an earlier use are
    // left behind, and the new file opens as the program's own.
    void schemaOnly()
    {
        QStringList tables;
        // The expected set is the program's own schema from data::tables(). SQLite's internal
        // tables, whose names start with "sqlite", are excluded from the actual set.
        for (const auto& t : data::tables())
            tables << t.name;
        tables.sort();
        data::Query q(&small->connection);
        q.setSql(
            { u"select name from sqlite_master where type = 'table' and name not like 'sqlite%' order by name"_s });
        QVERIFY(q.open());
        QStringList have;
        for (int r = 0; r < q.rowCount(); ++r)
            have << q.value(r, 0).toString();
        have.sort();
        QCOMPARE(have, tables);
        // Deleted rows stay behind; the keys of the others come along.
        QCOMPARE(small->value(u"select count(*) from cust_sp where id in (17, 41)"_s).toInt(), 0);
        // Keys run from 1 to 62 with 17 and 41 absent. That is 62 minus 2, giving the 60 rows that
        // rowCounts expects for cust_sp.
        QCOMPARE(small->value(u"select min(id) || '-' || max(id) from cust_sp"_s).toString(), u"1-62"_s);
        QCOMPARE(small->value(u"select count(*) from qctp where tpid = 10"_s).toInt(), 0);
    }

    void nullAndEmpty_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("type"); // typeof() of the stored value

        // Each row gives the SQL and the typeof() text expected for its value, separating Null
        // from the empty string.
        QTest::newRow("car 9 status Null") << u"select typeof(汽车状态) from cust_sp where id = 9"_s << u"null"_s;
        QTest::newRow("car 10 status empty") << u"select typeof(汽车状态) from cust_sp where id = 10"_s << u"text"_s;
        for (const auto& col : { u"车主邮箱"_s, u"车主QQ"_s, u"车主电话"_s })
            QTest::addRow("car 27 %s empty", qPrintable(col))
                << u"select typeof(%1) || length(%1) from cust_sp where id = 27"_s.arg(col) << u"text0"_s;
        QTest::newRow("car 9 profit Null") << u"select typeof(利润) from cust_sp where id = 9"_s << u"null"_s;
        QTest::newRow("car 13 price Null") << u"select typeof(购车价格) from cust_sp where id = 13"_s << u"null"_s;
        QTest::newRow("Admin password Null")
            << u"select typeof(密码) from usertable where 用户 = 'Admin'"_s << u"null"_s;
        QTest::newRow("操作员 password empty")
            << u"select typeof(密码) || length(密码) from usertable where 用户 = '操作员'"_s << u"text0"_s;
        // SQLite's multi-argument max is NULL as soon as one argument is NULL. value() reads the
        // first row that comes back.
        QTest::newRow("unused columns Null") << u"select typeof(max(商品编号, 售价, 图片)) from cust_sp"_s << u"null"_s;
        QTest::newRow("earlier-use money") << u"select typeof(已收金额) from cust where psid = 1"_s << u"integer"_s;
        QTest::newRow("no company logo") << u"select typeof(公司图标) from 销货单位"_s << u"null"_s;
    }

    void nullAndEmpty()
    {
        QFETCH(QString, sql);
        QFETCH(QString, type);
        // The invalid QVariant from a failed query converts to an empty string, which matches none
        // of the expected type names.
        QCOMPARE(small->value(sql).toString(), type);
    }

    // The program's on-sale filter keeps the empty status and not the Null one.
    void onSaleFilter()
    {
        // NULL <> '已卖出' yields NULL in SQL, so car 9 with a Null status drops out while car 10
        // with an empty status is counted among the 22.
        QCOMPARE(small->value(u"select count(*) from cust_sp where (汽车状态 <>'已卖出')"_s).toInt(), 22);
        // group_concat of the matching ids shows that car 10 is the only one whose status is the
        // empty string.
        QCOMPARE(small->value(u"select group_concat(id) from cust_sp where 汽车状态 = ''"_s).toString(), u"10"_s);
    }

    void exactValues()
    {
        // The eight bytes of each double as the file holds them.
        const double third = 0.1 + 0.2;
        // 0.1 + 0.2 as a double is not 0.3. This value's exact bits must survive conversion
        // unchanged.
        QCOMPARE(third, 0.30000000000000004);
        // Bit patterns are compared because QCOMPARE on doubles is fuzzy and would accept a
        // neighbouring value.
        const auto bits = [](double v) {
            quint64 b;
            std::memcpy(&b, &v, sizeof b);
            return b;
        };
        // Total other costs of car 13 hold exactly 0.1 + 0.2, and its profit holds the exact
        // negation.
        QCOMPARE(bits(small->value(u"select 其它总费用 from cust_sp where id = 13"_s).toDouble()), bits(third));
        QCOMPARE(bits(small->value(u"select 利润 from cust_sp where id = 13"_s).toDouble()), bits(-third));
        QCOMPARE(small->value(u"select 漆面费用1 from cust_sp where id = 13"_s).toDouble(), 0.1);
        QCOMPARE(small->value(u"select 内饰费用1 from cust_sp where id = 13"_s).toDouble(), 0.2);
        QCOMPARE(small->value(u"select 购车欠款 from cust_sp where id = 4"_s).toDouble(), 800.5);
        // Currency in ten-thousandths, whole numbers as integers.
        QCOMPARE(testing::sqlite3Tool(small->connection.path(), u"select 已收金额 from cust where psid = 1"_s),
            u"12345600"_s);
        // The stored integer 12345600 is ten-thousandths: 12345600 / 10000 = 1234.56, which is
        // what the data layer's value() returns.
        QCOMPARE(small->value(u"select 已收金额 from cust where psid = 1"_s).toDouble(), 1234.56);
        // typeof must say integer, not real, for a whole number. Here the stored value is 16.
        QCOMPARE(
            small->value(u"select typeof(FatherId) || FatherId from cust where psid = 5"_s).toString(), u"integer16"_s);
        // Yes/no as 0 and 1.
        QCOMPARE(small
                     ->value(u"select 是否按客户 || 是否打印标志 || 不显示单价 || 是否追加 || 标准主题 || 是否删除 "
                             u"from 销货单位"_s)
                     .toString(),
            u"100000"_s);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("stored");

        // Dates are stored as text: date and time when there is a time of day, and the date alone
        // at midnight.
        QTest::newRow("bought at 09:30") << u"select 购车日期 from cust_sp where id = 16"_s << u"2011-07-15 09:30:00"_s;
        QTest::newRow("sold at 16:45 (short date format)")
            << u"select 卖出日期 from cust_sp where id = 16"_s << u"2011-08-02 16:45:00"_s;
        QTest::newRow("midnight: no time") << u"select 购车日期 from cust_sp where id = 1"_s << u"2010-03-08"_s;
        QTest::newRow("last day of a year") << u"select 卖出日期 from cust_sp where id = 12"_s << u"2012-12-31"_s;
        // ifnull turns a Null date into the word Null, so it is not confused with an empty text.
        QTest::newRow("no sale date") << u"select ifnull(卖出日期, 'Null') from cust_sp where id = 7"_s << u"Null"_s;
    }

    void dates()
    {
        QFETCH(QString, sql);
        QFETCH(QString, stored);
        QCOMPARE(small->value(sql).toString(), stored);
    }

    void dateNumbers_data()
    {
        // The number of days since day zero. The whole part counts days and the fraction is the
        // time of day.
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text"); // empty: out of range

        QTest::newRow("day zero") << 0.0 << u"1899-12-30"_s;
        // 1.25 is one day after day zero plus 0.25 × 24 = 6 hours.
        QTest::newRow("a day and a quarter") << 1.25 << u"1899-12-31 06:00:00"_s;
        // The whole part -1 steps back a day, while the fraction .25 still adds 6 hours forward
        // rather than subtracting them.
        QTest::newRow("before day zero, time counts forward") << -1.25 << u"1899-12-29 06:00:00"_s;
        // 86399.6 / 86400 is 0.4 s short of midnight. It rounds up to the following day with no
        // time part.
        QTest::newRow("half a second before midnight rounds to the next day")
            << 40000.0 + (86399.6 / 86400.0) << u"2009-07-07"_s;
        // The fraction is (16 × 3600 + 45 × 60) / 86400 = 60300 / 86400 of a day, giving 16:45:00.
        QTest::newRow("2011-08-02 16:45") << 40757.0 + (16 * 3600 + 45 * 60) / 86400.0 << u"2011-08-02 16:45:00"_s;
        QTest::newRow("beyond 9999") << 3e6 << QString();
        QTest::newRow("not a number") << std::nan("") << QString();
    }

    void dateNumbers()
    {
        QFETCH(double, days);
        QFETCH(QString, text);
        // jetDateText returns an empty optional for NaN and for day numbers past year 9999.
        // value_or turns that into the empty string the data expects.
        QCOMPARE(legacy::jetDateText(days).value_or(QString()), text);
    }

    void texts()
    {
        // Quotes, a tab, CRLF and full-width punctuation must all come through unchanged.
        QCOMPARE(small->value(u"select 汽车备注 from cust_sp where id = 15"_s).toString(),
            u"外观\"九成新\",内饰\t一般\r\n第二行：\"原厂\"轮毂"_s);
        QVERIFY(small->value(u"select 汽车备注 from cust_sp where id = 1"_s).toString().contains(u"\r\n"_s));
        // SQLite's length counts characters, not bytes, so these are Chinese texts of exactly 100
        // and 250 characters.
        QCOMPARE(
            small->value(u"select length(名称) || '/' || length(汽车备注) from cust_sp where id = 14"_s).toString(),
            u"100/250"_s);
        QCOMPARE(small->value(u"select 客户名称 from cust_sp where id = 12"_s).toString(), u"路虎'揽胜"_s);
        QCOMPARE(small->value(u"select 配件8 from cust_sp where id = 1"_s).toString(), u"行车记录仪"_s);
        // A memo of 311 characters from its own page.
        QCOMPARE(small->value(u"select length(备注) from cust where psid = 1"_s).toInt(), 311);
        // The backslashes of the stored path are kept as text; only the SQL concatenation adds the
        // '|'.
        QCOMPARE(small->value(u"select bk_time || '|' || bk_path from bktime"_s).toString(),
            u"2012/3/5 14:03:22|C:\\二手车\\数据备份\\20120305"_s);
        QCOMPARE(small->value(u"select 中文名称 || '|' || 中文简称 from 销货单位"_s).toString(), u"示例二手车行|A"_s);
        // The option entries in the order the file holds them.
        QCOMPARE(small->value(u"select group_concat(zid || 名称, ',') from (select * from zlmc order by _rowkey)"_s)
                     .toString(),
            u"1张伟,2轮胎,1李娜,2机油滤芯,2刹车片,1王强,2雨刮器,1张伟,2蓄电池,3车辆保险,9无类别条目"_s);
    }

    void photos_data()
    {
        QTest::addColumn<int>("tpid");
        QTest::addColumn<int>("car");
        QTest::addColumn<QString>("file");

        QTest::newRow("1 on one page") << 1 << 3 << u"car_a_front.jpg"_s;
        QTest::newRow("2 PNG") << 2 << 3 << u"car_a_side.png"_s;
        QTest::newRow("3") << 3 << 3 << u"car_a_papers.jpg"_s;
        // tpid 4 and 7 repeat the bytes of earlier photos, so identical blobs must be stored once
        // per row.
        QTest::newRow("4 the same file twice") << 4 << 3 << u"car_a_front.jpg"_s;
        QTest::newRow("5 on a chain of pages") << 5 << 4 << u"car_b_big.jpg"_s;
        QTest::newRow("6") << 6 << 4 << u"car_b_rear.png"_s;
        QTest::newRow("7 same file, other car") << 7 << 5 << u"car_a_side.png"_s;
        QTest::newRow("8 inline, not an image") << 8 << 5 << u"car_c_note.bin"_s;
        // Car 17 is gone from cust_sp (see schemaOnly), yet its photo row is still imported with
        // id 17.
        QTest::newRow("9 of a deleted car") << 9 << 17 << u"deleted_car.jpg"_s;
    }

    void photos()
    {
        QFETCH(int, tpid);
        QFETCH(int, car);
        QFETCH(QString, file);
        const QByteArray source = readAll(kFixtures + u"/photos/"_s + file);
        // readAll returns empty on failure, so this catches a missing photo file before any
        // comparison is made.
        QVERIFY(!source.isEmpty());
        QCOMPARE(small->value(u"select id from qctp where tpid = %1"_s.arg(tpid)).toInt(), car);
        const QByteArray stored = small->blob(u"select 图片 from qctp where tpid = %1"_s.arg(tpid));
        // Sizes first, so a truncated blob fails with a clear length mismatch; the hashes then
        // compare the contents.
        QCOMPARE(stored.size(), source.size());
        QCOMPARE(sha256(stored), sha256(source));
    }

    // 路虎'揽胜 hangs under 英系, whose key is higher than its own.
    void brandTree()
    {
        data::BrandStore brands(small->connection);
        const auto all = brands.all();
        QVERIFY2(all, qPrintable(brands.lastError()));
        // Keys are indexed in a hash because the tree's order does not follow the keys: key 5
        // hangs under key 16.
        QCOMPARE(all->size(), 17);
        QHash<qint64, data::BrandRow> byKey;
        for (const auto& b : *all)
            byKey.insert(b.key, b);
        QCOMPARE(byKey.value(5).name, u"路虎'揽胜"_s);
        QCOMPARE(byKey.value(5).parent.toLongLong(), 16);
        QCOMPARE(byKey.value(16).name, u"英系"_s);
        QCOMPARE(byKey.value(12).parent.toLongLong(), 2);
        QCOMPARE(byKey.value(2).parent.toLongLong(), 1);
        // The chain 12 → 2 → 1 ends with parent 0, which marks a top-level brand.
        QCOMPARE(byKey.value(1).parent.toLongLong(), 0);
    }

    void signInWithOldPasswords()
    {
        data::UserStore users(small->connection);
        // Only one password is hashed. The Null password of Admin and the empty one of 操作员 are
        // kept as they are.
        QCOMPARE(small->result.passwordsHashed, 1);
        const auto finance = users.find(u"财务员"_s);
        QVERIFY(finance);
        QVERIFY(data::isPasswordHash(finance->password.toString()));
        QVERIFY(data::passwordMatches(finance->password.toString(), u"cw123"_s));
        // A password one character longer must fail, showing the hash is checked and not just
        // matched by prefix.
        QVERIFY(!data::passwordMatches(finance->password.toString(), u"cw1234"_s));
        QCOMPARE(finance->right, u"财务"_s);
        const auto admin = users.find(u"Admin"_s);
        QVERIFY(admin && admin->password.isNull() && admin->right == u"管理"_s);
        const auto clerk = users.find(u"操作员"_s);
        QVERIFY(clerk && !clerk->password.isNull() && clerk->password.toString().isEmpty());
        // No password is left in the clear, in either file.
        for (Converted* c : { small.get(), big.get() })
            QCOMPARE(
                c->value(u"select count(*) from usertable where 密码 <> '' and 密码 not like '$argon2id$%'"_s).toInt(),
                0);
    }

    void smallFileFigures_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<ReportFilters>("filters");
        QTest::addColumn<int>("rows");
        // Each pair is an index into ReportTotals::sums and the sum expected there. Indices left
        // out are not checked.
        QTest::addColumn<QList<std::pair<int, double>>>("totals"); // numbered total and its sum

        using T = QList<std::pair<int, double>>;
        QTest::newRow("sold: profit and the other sums")
            << ReportMode::Profit << ReportFilters {} << 37
            << T { { 4, 93709 }, { 1, 4301800 }, { 2, 4089000 }, { 3, 119091 }, { 5, 13300 }, { 6, 30600 } };
        QTest::newRow("every car") << ReportMode::SalesDetail << ReportFilters {} << 60
                                   << T { { 1, 4301800 }, { 2, 6535500 }, { 3, 168126.3 }, { 4, -2348826.3 } };
        QTest::newRow("sold in 2010") << ReportMode::Profit << range(u"2010-01-01"_s, u"2010-12-31"_s) << 7
                                      << T { { 4, 31855 } };
        QTest::newRow("sold in 2011") << ReportMode::Profit << range(u"2011-01-01"_s, u"2011-12-31"_s) << 6
                                      << T { { 4, 14815 } };
        QTest::newRow("sold in 2012, last day included")
            << ReportMode::Profit << range(u"2012-01-01"_s, u"2012-12-31"_s) << 14 << T { { 4, 26600 } };
        QTest::newRow("sold in 2013, first day included")
            << ReportMode::Profit << range(u"2013-01-01"_s, u"2013-12-31"_s) << 9 << T { { 4, 11524 } };
        // The program's upper bound takes in the whole day: the car sold at 16:45
        // on that day is listed (the earlier program's engine did not list it).
        QTest::newRow("sold on 2011-08-02 at 16:45")
            << ReportMode::Profit << range(u"2011-08-02"_s, u"2011-08-02"_s) << 1 << T { { 4, 950 } };
        ReportFilters byd;
        byd.brand = u"比亚迪"_s;
        QTest::newRow("brand 比亚迪") << ReportMode::Profit << byd << 10 << T { { 4, 4964 } };
        ReportFilters quote;
        quote.brand = u"路虎'揽胜"_s;
        QTest::newRow("brand with a quote") << ReportMode::Profit << quote << 1 << T { { 4, 32550 } };
        ReportFilters liu;
        liu.broker = u"刘中介"_s;
        QTest::newRow("broker 刘中介") << ReportMode::BrokerFees << liu << 4 << T { { 5, 3400 } };
        QTest::newRow("broker fees, bought in 2010")
            << ReportMode::BrokerFees << range(u"2010-01-01"_s, u"2010-12-31"_s) << 7 << T { { 5, 2500 } };
        ReportFilters zhang;
        zhang.salesperson = u"张伟"_s;
        QTest::newRow("commission 张伟") << ReportMode::Commission << zhang << 17 << T { { 6, 13500 } };
        ReportFilters zhao;
        zhao.salesperson = u"赵六"_s;
        QTest::newRow("commission 赵六") << ReportMode::Commission << zhao << 1 << T { { 6, 1500 } };
        ReportFilters onSale;
        onSale.status = u"在售"_s;
        QTest::newRow("on sale") << ReportMode::SalesDetail << onSale << 21 << T { { 2, 2341500 } };
        // This range filters the SalesDetail report by purchase date, unlike the Profit ranges
        // above, which filter by sale date (the debt-free figures are listed in totals 1 to 4).
        QTest::newRow("bought in 2010") << ReportMode::SalesDetail << range(u"2010-01-01"_s, u"2010-12-31"_s) << 8
                                        << T { { 4, -85245 } };
        QTest::newRow("bought on 2011-07-15 at 09:30")
            << ReportMode::SalesDetail << range(u"2011-07-15"_s, u"2011-07-15"_s) << 1 << T { { 2, 52000 } };
        QTest::newRow("debts") << ReportMode::Debts << ReportFilters {} << 7 << T { { 7, 18800.5 }, { 8, 20600 } };
    }

    // Both figure tests share figures(); only the converted file differs.
    void smallFileFigures() { figures(*small); }

    void bigFileFigures_data()
    {
        QTest::addColumn<ReportMode>("mode");
        QTest::addColumn<ReportFilters>("filters");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<std::pair<int, double>>>("totals");

        using T = QList<std::pair<int, double>>;
        QTest::newRow("sold") << ReportMode::Profit << ReportFilters {} << 16005
                              << T { { 4, 68297885 }, { 1, 2097569300 }, { 2, 1979511000 }, { 3, 49760415 },
                                     { 5, 4813500 }, { 6, 13675300 } };
        QTest::newRow("every car") << ReportMode::SalesDetail << ReportFilters {} << 20000
                                   << T { { 1, 2097569300 }, { 2, 2477184500 }, { 3, 58741585 }, { 4, -438356785 } };
        // Each tuple is a year, the cars sold in it, and their profit. 3589 + 4303 + 4414 + 3699 =
        // 16005, every sold car, and the four profits add up to 68297885, the "sold" total 4.
        const QList<std::tuple<int, int, double>> years { { 2010, 3589, 14593805 }, { 2011, 4303, 18183940 },
            { 2012, 4414, 19756015 }, { 2013, 3699, 15764125 } };
        for (const auto& [year, n, profit] : years)
            QTest::addRow("sold in %d", year)
                << ReportMode::Profit << range(u"%1-01-01"_s.arg(year), u"%1-12-31"_s.arg(year)) << n
                << T { { 4, profit } };
        QTest::newRow("debts") << ReportMode::Debts << ReportFilters {} << 376 << T { { 7, 450000 }, { 8, 153000 } };
    }

    void bigFileFigures() { figures(*big); }

    void bigFileBrandsAndStatus()
    {
        // collate binary gives a fixed order for the Chinese status texts. 3995 + 16005 = 20000
        // cars.
        QCOMPARE(big->value(u"select group_concat(n, ',') from (select 汽车状态 || count(*) as n from cust_sp "
                            u"group by 汽车状态 order by 汽车状态 collate binary)"_s)
                     .toString(),
            u"在售3995,已卖出16005"_s);
        const QString brands = big->value(u"select group_concat(n, ',') from (select 客户名称 || count(*) as n "
                                          u"from cust_sp group by 客户名称 order by 客户名称 collate binary)"_s)
                                   .toString();
        // The ten brand counts add up to 20000, every car in cust_sp.
        QCOMPARE(brands,
            u"一汽大众1811,上汽大众1749,丰田2459,别克1869,吉利1788,大众1867,奥迪1818,宝马1887,本田2441,比亚迪2311"_s);
    }

    void progress()
    {
        QTemporaryDir dir;
        QVector<legacy::ImportProgress> seen;
        // The callback returns true to keep going. Every progress report is kept so the sequence
        // can be checked afterwards.
        const auto r = legacy::importJet(kSmall, dir.filePath(u"trfp.mdb"_s), [&](const legacy::ImportProgress& p) {
            seen << p;
            return true;
        });
        QVERIFY2(r.ok(), qPrintable(r.error));
        QStringList finished;
        for (int i = 0; i < seen.size(); ++i) {
            const auto& p = seen[i];
            QCOMPARE(p.tableCount, 8);
            QVERIFY(p.done <= p.total);
            QVERIFY(!p.title.isEmpty());
            // done may only grow while consecutive reports concern the same table.
            if (i > 0 && seen[i - 1].table == p.table)
                QVERIFY(p.done >= seen[i - 1].done);
            // A table counts as finished the first time done reaches total. The resulting list
            // shows the order in which tables were converted.
            if (p.done == p.total && !finished.contains(p.table))
                finished << p.table;
        }
        QCOMPARE(finished,
            (QStringList { u"cust_sp"_s, u"cust"_s, u"qctp"_s, u"usertable"_s, u"zllb"_s, u"zlmc"_s, u"销货单位"_s,
                u"bktime"_s }));
        QCOMPARE(seen.first().title, u"车辆"_s);
        // The last report belongs to bktime, whose single row makes done end at 1.
        QCOMPARE(seen.last().done, 1);
    }

    // Files that are not a whole database of the earlier program: refused with a
    // reason, the source as it was, and in the target's folder neither a target nor
    // anything half-written; an existing target keeps its bytes.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("says");

        const QByteArray whole = readAll(kSmall);
        // Half the file plus 1000 bytes ends partway through a 4096-byte page.
        QTest::newRow("cut in the middle of a page")
            << whole.left(whole.size() / 2 + 1000) << Outcome::Damaged << u"截断"_s;
        QTest::newRow("cut at a page boundary, within the photos")
            << whole.left(100 * 4096) << Outcome::Damaged << u"长数据"_s;
        QTest::newRow("the header page only") << whole.left(4096) << Outcome::Damaged << u"截断"_s;
        QTest::newRow("another program's Access file") << renamedTables(
            { u"cust_sp"_s, u"cust"_s, u"qctp"_s, u"usertable"_s, u"zllb"_s, u"zlmc"_s, u"销货单位"_s, u"bktime"_s })
                                                       << Outcome::Foreign << u"不是旧版程序的数据库"_s;
        QTest::newRow("the earlier program's file without its users")
            << renamedTables({ u"usertable"_s }) << Outcome::Damaged << u"缺少表“usertable”"_s;
        // Changing one byte of the header must make the file read as another Access version,
        // rejected as Foreign.
        QByteArray access97 = whole;
        access97[0x14] = 0;
        QTest::newRow("an Access 97 file") << access97 << Outcome::Foreign << u"其他版本的 Access 数据库"_s;
        QByteArray garbage(64 * 1024, '\0');
        // A fixed seed makes the random bytes the same on every run.
        QRandomGenerator rng(13);
        for (auto& c : garbage)
            c = static_cast<char>(rng.bounded(256));
        QTest::newRow("garbage") << garbage << Outcome::NotJet << u"不是旧版程序的数据库"_s;
        // A valid first page followed by noise passes the first check and must then fail as
        // damaged.
        QByteArray jetHeadGarbage = whole.left(4096) + garbage;
        QTest::newRow("a Jet header over garbage") << jetHeadGarbage << Outcome::Damaged << u"损坏"_s;
        QTest::newRow("empty file") << QByteArray() << Outcome::NotJet << u"不是旧版程序的数据库"_s;
        QTest::newRow("a database of this program")
            << readAll(small->connection.path()) << Outcome::NotJet << u"不是旧版程序的数据库"_s;
    }

    void refused()
    {
        QFETCH(QByteArray, content);
        QFETCH(Outcome, outcome);
        QFETCH(QString, says);

        QTemporaryDir source;
        const QString jet = source.filePath(u"trfp.mdb"_s);
        QVERIFY(writeAll(jet, content));
        // Each file is tried twice: once with no target, and once where a target already exists
        // and must keep its bytes.
        for (bool targetExists : { false, true }) {
            QTemporaryDir target;
            const QString path = target.filePath(u"new.mdb"_s);
            const QByteArray before = "an earlier target";
            if (targetExists)
                QVERIFY(writeAll(path, before));
            const auto r = legacy::importJet(jet, path);
            QCOMPARE(r.outcome, outcome);
            QVERIFY2(r.error.contains(says), qPrintable(r.error));
            // Every refusal must also say that nothing was changed.
            QVERIFY2(r.error.contains(u"没有被改动"_s), qPrintable(r.error));
            QVERIFY(r.tables.isEmpty());
            // Only the earlier target may remain in the target folder; no half-written file is
            // left.
            QCOMPARE(entries(target.path()), targetExists ? QStringList { u"new.mdb"_s } : QStringList());
            if (targetExists)
                QCOMPARE(readAll(path), before);
        }
        // The source must come out byte for byte as it went in.
        QCOMPARE(readAll(jet), content);
    }

    // Whatever page a copy stopped at, the file is told damaged, never taken for
    // another program's file and never converted with rows missing.
    void everyCutAtAPageIsDamaged()
    {
        const QByteArray whole = readAll(kSmall);
        QTemporaryDir dir;
        const QString jet = dir.filePath(u"trfp.mdb"_s);
        const QString target = dir.filePath(u"new.mdb"_s);
        // Every proper page-aligned prefix is tried. For a file of N pages, that is cuts of 1 to N
        // - 1 pages.
        for (qsizetype pages = 1; pages < whole.size() / 4096; ++pages) {
            QVERIFY(writeAll(jet, whole.left(pages * 4096)));
            const auto r = legacy::importJet(jet, target);
            QVERIFY2(r.outcome == Outcome::Damaged, qPrintable(u"%1 pages: %2"_s.arg(pages).arg(r.error)));
            // The target sits in the same folder, so this listing checks both that no target was
            // made and that nothing was left behind.
            QCOMPARE(entries(dir.path()), QStringList { u"trfp.mdb"_s });
        }
    }

    // A stop asked for midway, a folder that takes no file, and the source itself
    // as the target: nothing is written, nothing is left.
    void nothingLeftBehind()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"trfp.mdb"_s);
        int calls = 0;
        // Returning false as soon as qctp is reported asks for a stop midway, after cust_sp and
        // cust.
        auto r = legacy::importJet(kSmall, target, [&](const legacy::ImportProgress& p) {
            ++calls;
            return p.table != u"qctp"_s;
        });
        QCOMPARE(r.outcome, Outcome::Cancelled);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(calls > 2);
        QCOMPARE(entries(dir.path()), QStringList());

        const QString copy = dir.filePath(u"old.mdb"_s);
        QVERIFY(QFile::copy(kSmall, copy));
        // The source given as its own target must fail and leave the file's bytes untouched.
        r = legacy::importJet(copy, copy);
        QCOMPARE(r.outcome, Outcome::Failed);
        QCOMPARE(readAll(copy), readAll(kSmall));

        QTemporaryDir locked;
        testing::Unwritable unwritable(locked.path());
        // QSKIP ends this function here, but the two cases above have already been checked.
        if (!unwritable.ok())
            QSKIP("this machine cannot make a folder unwritable");
        r = legacy::importJet(kSmall, locked.filePath(u"trfp.mdb"_s));
        QCOMPARE(r.outcome, Outcome::Failed);
        QVERIFY2(r.error.contains(u"无法在文件夹"_s), qPrintable(r.error));
        // The folder is made writable again before it is listed and before QTemporaryDir removes
        // it.
        unwritable.release();
        QCOMPARE(entries(locked.path()), QStringList());
    }

    // A good conversion replaces an earlier file at the target in one step.
    void replacesTarget()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(u"trfp.mdb"_s);
        QVERIFY(writeAll(target, "an earlier target"));
        // The existing file at the target is replaced; the folder must hold only the new database.
        const auto r = legacy::importJet(kSmall, target);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(entries(dir.path()), QStringList { u"trfp.mdb"_s });
        data::Connection c;
        QCOMPARE(c.open(dir.path()), data::Connection::Result::Opened);
        // The replaced target must open through data::Connection and pass SQLite's own integrity
        // check.
        QCOMPARE(testing::sqlite3Tool(target, u"pragma integrity_check"_s), u"ok"_s);
    }

private:
    void figures(Converted& c)
    {
        QFETCH(ReportMode, mode);
        QFETCH(ReportFilters, filters);
        QFETCH(int, rows);
        using T = QList<std::pair<int, double>>;
        QFETCH(T, totals);
        const Figures f = report(c.connection, mode, filters);
        QCOMPARE(f.rows, rows);
        for (const auto& [index, sum] : totals) {
            // sums is indexed by the total's number, as given in the data columns.
            const double got = f.totals.sums[index];
            // An absolute tolerance of 1e-6. The failure message prints six decimals, so both
            // values show in full.
            QVERIFY2(std::abs(got - sum) < 1e-6,
                qPrintable(u"total %1: %2, not %3"_s.arg(index).arg(got, 0, 'f', 6).arg(sum, 0, 'f', 6)));
        }
    }
};

// A main without a GUI application, which is enough because nothing here uses widgets.
QTEST_GUILESS_MAIN(TestJetImport)
#include "test_jetimport.moc"
