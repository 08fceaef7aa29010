/*
 * Builds a demo data set directly in the program's SQLite file and reports what it added through
 * DemoResult. The fixed lists (brandList, the name and option lists) are raw material, and Gen
 * turns them into people, numbers and addresses drawn from one seeded Mersenne Twister, so the car
 * rows depend only on the seed, the count and lastDay. fillDemo needs a database already open in
 * AppData. It seeds the brand tree, the option lists and the settings row only into empty tables,
 * then inserts each car through one prepared statement that bindAll fills. Any failure rolls back
 * everything the call wrote.
 */
#pragma once
// A realistic demo stock for screenshots and benchmarks: a nested brand tree, the
// salesperson and part option lists, and N cars with Chinese names, owners and
// mobiles, dates over ten years, and costs, prices and profits that follow the
// detail window's rule (其它总费用 = the 22 further costs; 利润 = 卖出价格 − 购车价格 −
// those costs, so an unsold car has the negative of its purchase and costs).
//
// Written straight through the sqlite3 C API on the program's connection, in one
// transaction with prepared statements, so that 100 000 cars take seconds.
#include "data/appdata.h"
#include "data/sqliteengine.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>
#include <random>
#include <sqlite3.h>
#include <variant>

namespace bench {

// Counts of what one fillDemo call added; brands stays 0 when the brand tree was already there.
struct DemoResult {
    // Rows inserted into cust_sp, sold and unsold alike.
    int cars = 0;
    // How many of those cars got a sale date, a sale price and a buyer.
    int sold = 0;
    int brands = 0;
    // Otherwise the failing step's name, a colon and SQLite's message; the transaction has then
    // already been rolled back.
    QString error; // empty on success
};

namespace detail {

using namespace Qt::StringLiterals;

// One node of the brand tree. A grouping node has no models and a zero price range, and cars are
// filed only under nodes that have models.
struct Brand {
    QString name;
    int parent; // index into the list, -1 at the top level
    QStringList models;
    // Both bounds are divided by 100 before drawing, so purchase prices come out in whole hundreds
    // between them.
    int priceLow, priceHigh; // purchase price range, yuan
};

// Each entry's parent index is smaller than its own index. fillDemo relies on this: a parent row
// is inserted, and its key is known, before any of its children.
inline QVector<Brand> brandList()
{
    return {
        { u"合资品牌"_s, -1, {}, 0, 0 }, // 0
        { u"大众"_s, 0, { u"朗逸"_s, u"桑塔纳"_s }, 40000, 90000 }, // 1
        { u"一汽-大众"_s, 1, { u"速腾"_s, u"迈腾"_s, u"宝来"_s, u"捷达"_s, u"高尔夫"_s }, 40000, 160000 }, // 2
        { u"上汽大众"_s, 1, { u"帕萨特"_s, u"途观"_s, u"POLO"_s, u"途安"_s }, 35000, 180000 }, // 3
        { u"丰田"_s, 0, {}, 0, 0 }, // 4
        { u"一汽丰田"_s, 4, { u"卡罗拉"_s, u"皇冠"_s, u"RAV4"_s, u"威驰"_s }, 45000, 220000 }, // 5
        { u"广汽丰田"_s, 4, { u"凯美瑞"_s, u"汉兰达"_s, u"雷凌"_s }, 60000, 240000 }, // 6
        { u"本田"_s, 0, {}, 0, 0 }, // 7
        { u"广汽本田"_s, 7, { u"雅阁"_s, u"飞度"_s, u"缤智"_s }, 40000, 180000 }, // 8
        { u"东风本田"_s, 7, { u"思域"_s, u"CR-V"_s, u"艾力绅"_s }, 50000, 200000 }, // 9
        { u"东风日产"_s, 0, { u"轩逸"_s, u"天籁"_s, u"奇骏"_s }, 40000, 150000 }, // 10
        { u"上汽通用别克"_s, 0, { u"英朗"_s, u"君威"_s, u"君越"_s, u"GL8"_s }, 40000, 200000 }, // 11
        { u"北京现代"_s, 0, { u"伊兰特"_s, u"索纳塔"_s, u"途胜"_s }, 30000, 120000 }, // 12
        { u"自主品牌"_s, -1, {}, 0, 0 }, // 13
        { u"比亚迪"_s, 13, { u"F3"_s, u"秦"_s, u"宋"_s, u"唐"_s }, 25000, 180000 }, // 14
        { u"吉利"_s, 13, { u"帝豪"_s, u"博越"_s, u"远景"_s }, 25000, 100000 }, // 15
        { u"长城"_s, 13, { u"哈弗H6"_s, u"哈弗H2"_s, u"炮"_s }, 35000, 120000 }, // 16
        { u"奇瑞"_s, 13, { u"QQ"_s, u"瑞虎5"_s, u"艾瑞泽5"_s }, 10000, 70000 }, // 17
        { u"长安"_s, 13, { u"逸动"_s, u"CS75"_s, u"悦翔"_s }, 20000, 90000 }, // 18
        { u"上汽通用五菱"_s, 13, { u"宏光"_s, u"荣光"_s, u"之光"_s }, 12000, 50000 }, // 19
        { u"进口品牌"_s, -1, {}, 0, 0 }, // 20
        { u"宝马"_s, 20, { u"320Li"_s, u"525Li"_s, u"X1"_s, u"X5"_s }, 120000, 480000 }, // 21
        { u"奔驰"_s, 20, { u"C200L"_s, u"E300L"_s, u"GLC260"_s }, 130000, 450000 }, // 22
        { u"雷克萨斯"_s, 20, { u"ES200"_s, u"RX300"_s }, 150000, 380000 }, // 23
    };
}

// Split into single characters, with SkipEmptyParts dropping the empty pieces the empty separator
// leaves around them; built once on the first call and shared afterwards.
inline const QStringList& surnames()
{
    static const QStringList s = QString(
        u"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤"_s)
                                     .split(QString(), Qt::SkipEmptyParts);
    return s;
}

// Split the same way as surnames(); one or two of these follow a surname in Gen::person().
inline const QStringList& givenChars()
{
    static const QStringList s = QString(
        u"伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红鹏飞建国志文辉波宁浩宇欣怡晨阳子涵梓轩雪梅海燕东亮春林晓斌凯龙俊"_s)
                                     .split(QString(), Qt::SkipEmptyParts);
    return s;
}

// Written into zlmc under zid 1 and also drawn as each car's salesperson.
inline QStringList salespersons()
{
    return { u"周晓明"_s, u"郑丽"_s, u"孙浩"_s, u"马婷婷"_s, u"韩东"_s, u"冯雪"_s };
}
// Drawn as the broker of about 40% of the cars; not written to any option list.
inline QStringList brokers()
{
    return { u"老刘"_s, u"陈国强"_s, u"赵二虎"_s, u"钱多多"_s, u"吴建军"_s, u"何小平"_s, u"林峰"_s, u"朱大勇"_s };
}
// Written into zlmc under zid 2 and drawn as the names of the parts a car used.
inline QStringList parts()
{
    return { u"轮胎"_s, u"刹车片"_s, u"机油滤芯"_s, u"空调滤芯"_s, u"雨刮器"_s, u"蓄电池"_s, u"脚垫"_s, u"倒车雷达"_s,
        u"行车记录仪"_s, u"座套"_s, u"大灯总成"_s, u"前保险杠"_s };
}

// Every random value in the demo comes from this one generator, so the order of calls matters:
// adding or removing a draw anywhere in fillDemo's loop changes every car after it.
class Gen {
public:
    explicit Gen(quint32 seed)
        : m_rng(seed)
    {
    }
    // Inclusive at both ends. The distribution is made fresh on each call, so m_rng is the only
    // state.
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_rng); }
    // The draw lies in [0, 1), so p of 0 is never true and p of 1 is always true.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    // The list must not be empty, because the top of the range would then be -1.
    template <class T> const T& pick(const QList<T>& l) { return l[range(0, static_cast<int>(l.size()) - 1)]; }

    // A surname and one given character, plus a second one 70% of the time, so names are two or
    // three characters long.
    QString person()
    {
        QString n = pick(surnames()) + pick(givenChars());
        if (chance(0.7))
            n += pick(givenChars());
        return n;
    }
    // A three-digit head from the table followed by eight random digits, eleven digits in all.
    QString mobile()
    {
        static const char* const heads[] = { "130", "131", "132", "133", "135", "136", "137", "138", "139", "150",
            "151", "152", "155", "158", "159", "166", "170", "176", "177", "180", "181", "186", "187", "188", "189" };
        QString m = QString::fromLatin1(heads[range(0, std::size(heads) - 1)]);
        for (int i = 0; i < 8; ++i)
            m += QChar(u'0' + range(0, 9));
        return m;
    }
    // Six digits from the table, the birth date as yyyyMMdd and three random digits make 17
    // digits, and a check character follows.
    QString identity(QDate birth)
    {
        static const char* const regions[]
            = { "130102", "130104", "110105", "120103", "370102", "410105", "140105", "210102", "320106", "440106" };
        QString s = QString::fromLatin1(regions[range(0, std::size(regions) - 1)]) + birth.toString(u"yyyyMMdd"_s);
        for (int i = 0; i < 3; ++i)
            s += QChar(u'0' + range(0, 9));
        // One weight per digit. The weighted sum taken mod 11 indexes the check string: a
        // remainder of 0 gives '1' and a remainder of 2 gives 'X'.
        static const int w[] = { 7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2 };
        int sum = 0;
        for (int i = 0; i < 17; ++i)
            sum += (s[i].unicode() - u'0') * w[i];
        return s + QString(u"10X98765432"_s)[sum % 11];
    }
    // A place, a road, a house number from 1 to 399 and the house-number character.
    QString address()
    {
        static const QStringList places { u"河北省石家庄市长安区"_s, u"河北省石家庄市桥西区"_s, u"河北省保定市竞秀区"_s,
            u"北京市朝阳区"_s, u"天津市河西区"_s, u"山东省济南市历下区"_s, u"河南省郑州市金水区"_s,
            u"山西省太原市小店区"_s };
        static const QStringList roads { u"中山路"_s, u"建设大街"_s, u"和平路"_s, u"友谊大街"_s, u"裕华路"_s,
            u"胜利街"_s, u"人民路"_s, u"解放路"_s };
        return pick(places) + pick(roads) + QString::number(range(1, 399)) + u"号"_s;
    }

private:
    // Seeded once in the constructor; every draw advances it.
    std::mt19937 m_rng;
};

using Value = std::variant<std::monostate, QString, double>;

// Binds values[i] to parameter i + 1, because SQLite counts parameters from 1, then runs the
// statement once. Success means the step ended with SQLITE_DONE. The reset comes first so that the
// same prepared statement can run for every row. Bindings are not cleared between rows, so values
// must supply every parameter.
inline bool bindAll(sqlite3_stmt* st, const QVector<Value>& values)
{
    sqlite3_reset(st);
    for (int i = 0; i < values.size(); ++i) {
        const int at = i + 1;
        int rc = SQLITE_OK;
        if (const auto* s = std::get_if<QString>(&values[i])) {
            const QByteArray b = s->toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the temporary UTF-8 buffer may
            // go away right after the call.
            rc = sqlite3_bind_text(st, at, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
        } else if (const auto* d = std::get_if<double>(&values[i])) {
            rc = sqlite3_bind_double(st, at, *d);
        } else {
            // A monostate binds NULL, which is how a field the car does not have stays empty.
            rc = sqlite3_bind_null(st, at);
        }
        // A failed bind returns before stepping, so no row is inserted for these values.
        if (rc != SQLITE_OK)
            return false;
    }
    return sqlite3_step(st) == SQLITE_DONE;
}

// The 22 further costs, in the order the detail window adds them.
inline QStringList costColumns()
{
    // Position 0 is this column, 1–4 paint, 5–8 interior, 9–13 the five single costs and 14–21 the
    // parts; fillDemo's put() calls use these positions.
    QStringList c { u"介绍费"_s };
    for (int i = 1; i <= 4; ++i)
        c << u"漆面费用"_s + QString::number(i);
    for (int i = 1; i <= 4; ++i)
        c << u"内饰费用"_s + QString::number(i);
    c << u"抛光费用"_s << u"过户费用"_s << u"上牌费用"_s << u"迁出费用"_s << u"业务提成"_s;
    for (int i = 1; i <= 8; ++i)
        c << u"配件费用"_s + QString::number(i);
    return c;
}

} // namespace detail

// The one whole number `sql` reads (a count); -1 when it cannot be read.
inline qint64 countOf(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    qint64 n = -1;
    // -1 when either step fails, and fillDemo's "== 0" checks then skip the seeding they guard.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    // Runs even when the prepare failed; sqlite3_finalize accepts a null statement.
    sqlite3_finalize(st);
    return n;
}

// Adds `cars` cars to the open database of `app` (and, when `cust` is empty, the
// brand tree and the option-list entries). Purchase dates run over the ten years
// before `lastDay`; about half of the cars are sold.
inline DemoResult fillDemo(data::AppData& app, int cars, quint32 seed = 20240601, QDate lastDay = QDate(2024, 12, 31))
{
    using namespace Qt::StringLiterals;
    using detail::Value;
    DemoResult result;
    // A null handle ends the call before any transaction begins.
    sqlite3* db = app.connection().engine().sqlite()->handle();
    if (!db) {
        result.error = u"数据库没有打开。"_s;
        return result;
    }
    // Every failure after BEGIN goes through here. The message is read before the ROLLBACK, so it
    // still belongs to the failing step, and the rollback leaves none of this call's rows behind.
    const auto fail = [&](const QString& where) {
        result.error = where + u": "_s + QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return result;
    };
    // Prepares the UTF-8 text with its explicit byte length; true when SQLite accepted it.
    const auto prepare = [&](const QString& sql, sqlite3_stmt** st) {
        const QByteArray s = sql.toUtf8();
        return sqlite3_prepare_v2(db, s.constData(), static_cast<int>(s.size()), st, nullptr) == SQLITE_OK;
    };

    // One transaction around everything means no insert needs a commit of its own, which keeps
    // large counts fast.
    if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(u"BEGIN"_s);
    detail::Gen g(seed);
    const auto brands = detail::brandList();

    // Brand tree and option lists, once.
    if (countOf(db, "select count(*) from cust") == 0) {
        sqlite3_stmt* st = nullptr;
        if (!prepare(u"insert into cust (FatherId, 客户名称) values (?, ?)"_s, &st))
            return fail(u"cust"_s);
        // keys[i] is the rowid of brands[i], read right after its insert.
        QVector<qint64> keys;
        for (const auto& b : brands) {
            // Top-level nodes get FatherId 0. The entry at index 2, for example, gets the rowid
            // stored for index 1.
            const double father = b.parent < 0 ? 0.0 : static_cast<double>(keys[b.parent]);
            if (!detail::bindAll(st, { father, b.name })) {
                sqlite3_finalize(st);
                return fail(u"cust"_s);
            }
            keys << sqlite3_last_insert_rowid(db);
        }
        sqlite3_finalize(st);
        result.brands = static_cast<int>(brands.size());
    }
    // The option lists are seeded only when zlmc is empty, independently of the brand tree.
    if (countOf(db, "select count(*) from zlmc") == 0) {
        sqlite3_stmt* st = nullptr;
        if (!prepare(u"insert into zlmc (zid, 名称) values (?, ?)"_s, &st))
            return fail(u"zlmc"_s);
        bool ok = true;
        for (const auto& s : detail::salespersons())
            ok = ok && detail::bindAll(st, { 1.0, s });
        for (const auto& p : detail::parts())
            ok = ok && detail::bindAll(st, { 2.0, p });
        sqlite3_finalize(st);
        if (!ok)
            return fail(u"zlmc"_s);
    }

    // The settings row, as a database in use has it: the on-sale box cleared.
    if (countOf(db, "select count(*) from 销货单位") == 0
        && sqlite3_exec(db, "insert into 销货单位 (中文简称, 是否按客户) values ('本店', 0)", nullptr, nullptr, nullptr)
            != SQLITE_OK)
        return fail(u"销货单位"_s);

    // Cars.
    QStringList cols { u"汽车状态"_s, u"客户名称"_s, u"名称"_s, u"购车日期"_s, u"购车价格"_s, u"购车欠款"_s,
        u"车主名称"_s, u"车主身份证号"_s, u"车主手机"_s, u"车主电话"_s, u"车主地址"_s, u"汽车备注"_s, u"介绍人"_s,
        u"中介手机"_s, u"业务员"_s };
    // The order of cols fixes the order in which each row's values must be appended below.
    for (int i = 1; i <= 8; ++i)
        cols << u"配件"_s + QString::number(i);
    const QStringList costs = detail::costColumns();
    cols << costs;
    cols << u"其它总费用"_s << u"卖出日期"_s << u"卖出价格"_s << u"客户欠款"_s << u"利润"_s << u"客户名称1"_s
         << u"客户身份证号"_s << u"客户手机"_s << u"客户地址"_s << u"客户备注"_s;
    // One placeholder per column, 55 in all (15 + 8 + 22 + 10).
    QStringList marks;
    for (int i = 0; i < cols.size(); ++i)
        marks << u"?"_s;
    sqlite3_stmt* ins = nullptr;
    if (!prepare(
            u"insert into cust_sp ("_s + cols.join(u", "_s) + u") values ("_s + marks.join(u", "_s) + u")"_s, &ins))
        return fail(u"cust_sp"_s);

    static const QStringList carRemarks { u"一手车，无事故"_s, u"原版原漆"_s, u"轻微刮蹭，已修复"_s,
        u"4S店保养记录齐全"_s, u"发动机大修过"_s, u"前保险杠补漆"_s, u"准新车，里程少"_s, u"泡水车嫌疑，已检测排除"_s,
        u"年检到期需办理"_s, u"钥匙两把"_s };
    static const QStringList buyerRemarks { u"全款"_s, u"分期付款，首付三成"_s, u"老客户介绍"_s, u"要求过户到外地"_s,
        u"单位购车"_s, u"送一次保养"_s };
    static const QStringList trims { u"手动舒适型"_s, u"自动舒适型"_s, u"自动豪华型"_s, u"自动尊贵型"_s,
        u"手动标准型"_s };
    QVector<int> filedUnder; // brands that have cars
    for (int i = 0; i < brands.size(); ++i)
        if (!brands[i].models.isEmpty())
            filedUnder << i;
    const QStringList sales = detail::salespersons();
    const QStringList brk = detail::brokers();
    const QStringList partNames = detail::parts();
    // Ten years back plus one day, so the window ends on lastDay inclusive. span is the day
    // difference, so range(0, span) reaches both the first and the last day.
    const QDate firstDay = lastDay.addYears(-10).addDays(1);
    const int span = static_cast<int>(firstDay.daysTo(lastDay));

    for (int n = 0; n < cars; ++n) {
        // Only nodes with models are drawn, each with equal chance whatever its number of models.
        const auto& b = brands[filedUnder[g.range(0, static_cast<int>(filedUnder.size()) - 1)]];
        const QDate bought = firstDay.addDays(g.range(0, span));
        // The model year is one to eight years before the purchase year.
        const int year = bought.year() - g.range(1, 8);
        const QString name = g.pick(b.models) + u' ' + QString::number(year) + u"款 "_s + g.pick(trims);
        // A range of 40000–90000, for example, draws 400 to 900 and multiplies back, giving whole
        // hundreds.
        const double price = g.range(b.priceLow / 100, b.priceHigh / 100) * 100.0;

        // cost and has follow costColumns(); has tells a cost that is absent, written as NULL,
        // from one that is merely zero.
        QVector<double> cost(costs.size(), 0.0);
        QVector<bool> has(costs.size(), false);
        const auto put = [&](int i, double v) {
            cost[i] = v;
            has[i] = true;
        };
        // Kept for later, because the broker and broker-mobile columns are filled only for these
        // cars.
        const bool brokered = g.chance(0.4);
        if (brokered)
            put(0, g.range(3, 30) * 100.0);
        for (int i = 1; i <= 4; ++i)
            if (g.chance(i == 1 ? 0.35 : 0.1))
                put(i, g.range(2, 15) * 100.0);
        for (int i = 5; i <= 8; ++i)
            if (g.chance(i == 5 ? 0.25 : 0.08))
                put(i, g.range(1, 12) * 100.0);
        if (g.chance(0.5))
            put(9, g.range(10, 40) * 10.0);
        if (g.chance(0.8))
            put(10, g.range(20, 80) * 10.0);
        if (g.chance(0.5))
            put(11, g.range(10, 50) * 10.0);
        if (g.chance(0.3))
            put(12, g.range(10, 30) * 10.0);
        QStringList partsUsed;
        // Parts stop at the first miss, so the ones used always fill 配件1, 配件2 … without gaps, and
        // partsUsed[p] goes with cost position 14 + p.
        for (int p = 0; p < 8 && g.chance(p == 0 ? 0.35 : 0.3); ++p) {
            partsUsed << g.pick(partNames);
            // A fifth of the part costs get half a yuan added, so some totals end in .5.
            put(14 + p, g.range(5, 300) * 10.0 + (g.chance(0.2) ? 0.5 : 0.0));
        }

        // Sold about half the time, within half a year and not after the last day.
        QDate soldOn;
        // A drawn sale date after lastDay leaves the car unsold, so slightly under half of the
        // cars end up sold.
        if (g.chance(0.5)) {
            const QDate d = bought.addDays(g.range(3, 180));
            if (d <= lastDay)
                soldOn = d;
        }
        const bool sold = soldOn.isValid();
        // The commission is position 13 and exists only for sold cars.
        if (sold)
            put(13, g.range(2, 20) * 100.0); // commission
        // Sums all 22 slots, with absent ones counting 0, and is written as the total of the
        // further costs.
        double further = 0;
        for (double c : cost)
            further += c;
        // A price of 50000 with a draw of 10 gives 50000 × 1.12 = 56000, which stays 56000 after
        // rounding to hundreds; the factor runs from 1.02 to 1.24.
        const double salePrice = sold ? std::round(price * (1.02 + g.range(0, 22) / 100.0) / 100.0) * 100.0 : 0.0;
        // An unsold car has salePrice 0, so a price of 50000 with costs of 1500 gives a profit of
        // −51500.
        double profit = salePrice - price;
        for (double c : cost)
            profit -= c;

        // Values are appended in exactly the order of cols. A missing or extra value would shift
        // every later column, so both branches below add nine values.
        QVector<Value> v;
        v.reserve(cols.size());
        v << Value(sold ? u"已卖出"_s : u"在售"_s) << Value(b.name) << Value(name);
        v << Value(bought.toString(u"yyyy-MM-dd"_s)) << Value(price);
        // A purchase debt on about 8% of cars, NULL otherwise.
        v << (g.chance(0.08) ? Value(g.range(10, 200) * 100.0) : Value());
        const QDate birth = QDate(1960, 1, 1).addDays(g.range(0, 15000));
        v << Value(g.person()) << Value(g.identity(birth)) << Value(g.mobile());
        // A landline for about a fifth of the owners.
        v << (g.chance(0.2) ? Value(u"0311-8"_s + QString::number(g.range(1000000, 9999999))) : Value());
        v << Value(g.address()) << (g.chance(0.6) ? Value(g.pick(carRemarks)) : Value());
        // Both broker columns get a value either way, so the later positions stay in place.
        if (brokered)
            v << Value(g.pick(brk)) << Value(g.mobile());
        else
            v << Value() << Value();
        v << Value(g.pick(sales));
        for (int p = 0; p < 8; ++p)
            v << (p < partsUsed.size() ? Value(partsUsed[p]) : Value());
        for (int i = 0; i < costs.size(); ++i)
            v << (has[i] ? Value(cost[i]) : Value());
        v << Value(further);
        if (sold) {
            const QDate buyerBirth = QDate(1965, 1, 1).addDays(g.range(0, 13000));
            v << Value(soldOn.toString(u"yyyy-MM-dd"_s)) << Value(salePrice)
              << (g.chance(0.12) ? Value(g.range(10, 300) * 100.0) : Value()) << Value(profit) << Value(g.person())
              << Value(g.identity(buyerBirth)) << Value(g.mobile()) << Value(g.address())
              << (g.chance(0.5) ? Value(g.pick(buyerRemarks)) : Value());
            ++result.sold;
        } else {
            // Nine values, as in the sold branch; only the profit is set.
            v << Value() << Value() << Value() << Value(profit) << Value() << Value() << Value() << Value() << Value();
        }
        // On failure the statement is finalized before fail() rolls back.
        if (!detail::bindAll(ins, v)) {
            sqlite3_finalize(ins);
            return fail(u"cust_sp"_s);
        }
        ++result.cars;
    }
    sqlite3_finalize(ins);
    // The counts are returned only once COMMIT has succeeded.
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(u"COMMIT"_s);
    return result;
}

} // namespace bench
