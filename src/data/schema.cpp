/*
 * Describes the database layout in code: the tables as first created, then numbered layout steps
 * that append columns, whole tables and seed rows, applied in order up to a wanted version. The
 * current layout and the step list are each built once, on first use, and kept in function-local
 * statics. The remaining functions turn these definitions into SQLite text: CREATE TABLE with
 * column types and CHECK constraints, a SELECT that reads a file of an older layout with NULL for
 * the columns it lacks, and an INSERT that adds a seed row only when its key is absent.
 */
#include "schema.h"

#include "sqlhelpers.h"

using namespace Qt::StringLiterals;

namespace data {
namespace {

// These helpers build {name, type, size} aggregates. Size matters only for Text, where 0 means no
// length limit, both in toStored and in sqlType.
ColumnDef text(const QString& n, int size)
{
    return { n, ColType::Text, size };
}
ColumnDef num(const QString& n)
{
    return { n, ColType::Number, 0 };
}
ColumnDef money(const QString& n)
{
    return { n, ColType::Money, 0 };
}
ColumnDef date(const QString& n)
{
    return { n, ColType::DateTime, 0 };
}
ColumnDef yesno(const QString& n)
{
    return { n, ColType::YesNo, 0 };
}
ColumnDef pic(const QString& n)
{
    return { n, ColType::Picture, 0 };
}
ColumnDef whole(const QString& n)
{
    return { n, ColType::Whole, 0 };
}
ColumnDef autonum(const QString& n)
{
    return { n, ColType::AutoNumber, 0 };
}
// Every row-key column has this one name; selectAtLayout reads it as rowid.
ColumnDef rowkey()
{
    return { u"_rowkey"_s, ColType::RowKey, 0 };
}

// The tables of the first layout. Later layouts add to them by layoutSteps() only:
// a column appended here would be missing from the files already made.
QVector<TableDef> firstLayout()
{
    QVector<TableDef> t;

    TableDef car { u"cust_sp"_s, {}, {} };
    car.columns = {
        autonum(u"id"_s),
        text(u"汽车状态"_s, 50),
        text(u"客户名称"_s, 50),
        text(u"名称"_s, 100),
        date(u"购车日期"_s),
        num(u"购车价格"_s),
        num(u"购车欠款"_s),
        text(u"车主名称"_s, 100),
        text(u"车主身份证号"_s, 50),
        text(u"车主手机"_s, 50),
        text(u"车主电话"_s, 50),
        text(u"车主邮箱"_s, 50),
        text(u"车主QQ"_s, 50),
        text(u"车主地址"_s, 200),
        text(u"汽车备注"_s, 250),
        text(u"介绍人"_s, 50),
        text(u"中介手机"_s, 50),
        num(u"介绍费"_s),
        num(u"漆面费用1"_s),
        num(u"漆面费用2"_s),
        num(u"漆面费用3"_s),
        num(u"漆面费用4"_s),
        num(u"内饰费用1"_s),
        num(u"内饰费用2"_s),
        num(u"内饰费用3"_s),
        num(u"内饰费用4"_s),
        num(u"抛光费用"_s),
        num(u"过户费用"_s),
        num(u"上牌费用"_s),
        num(u"迁出费用"_s),
    };
    // Adds 配件1 to 配件8 as text, then 配件费用1 to 配件费用8 as numbers. The column order here is the order
    // of the created table.
    for (int i = 1; i <= 8; ++i)
        car.columns << text(u"配件"_s + QString::number(i), 50);
    for (int i = 1; i <= 8; ++i)
        car.columns << num(u"配件费用"_s + QString::number(i));
    car.columns << text(u"业务员"_s, 50) << num(u"业务提成"_s) << num(u"其它总费用"_s) << date(u"卖出日期"_s)
                << num(u"卖出价格"_s) << num(u"客户欠款"_s) << num(u"利润"_s) << text(u"客户名称1"_s, 100)
                << text(u"客户身份证号"_s, 50) << text(u"客户手机"_s, 50) << text(u"客户电话"_s, 50)
                << text(u"客户邮箱"_s, 50) << text(u"客户QQ"_s, 50) << text(u"客户地址"_s, 200)
                << text(u"客户备注"_s, 250);
    // Columns of an earlier use: kept so that "select *" sees the whole row.
    for (const auto& n :
        { u"商品编号"_s, u"规格型号"_s, u"产地"_s, u"单位"_s, u"类别"_s, u"条码"_s, u"散数单位"_s, u"采购单号"_s })
        car.columns << text(n, 50);
    car.columns << text(u"备注"_s, 200);
    for (const auto& n : { u"数量"_s, u"折扣"_s, u"散数"_s, u"税率"_s, u"含税单价"_s, u"单位数量"_s })
        car.columns << num(n);
    for (const auto& n : { u"售价"_s, u"金额"_s, u"散数单价"_s, u"税额"_s })
        car.columns << money(n);
    car.columns << pic(u"图片"_s);

    TableDef brand { u"cust"_s, {}, {} };
    brand.columns = { autonum(u"psid"_s), whole(u"FatherId"_s), text(u"客户名称"_s, 255) };
    for (const auto& n : { u"送货地址"_s, u"联系电话"_s, u"客户编号"_s, u"订单号码"_s, u"联系人"_s, u"手机"_s,
             u"送货车牌"_s, u"开票方式"_s, u"发货方式"_s, u"收款方式"_s, u"业务员"_s })
        brand.columns << text(n, 255);
    brand.columns << money(u"已收金额"_s) << money(u"欠款金额"_s) << text(u"备注"_s, 0);

    // The third member carries further statements for the table, here an index on id.
    TableDef photo { u"qctp"_s, { autonum(u"tpid"_s), whole(u"id"_s), pic(u"图片"_s) },
        { u"CREATE INDEX qctp_id ON qctp (id)"_s } };

    TableDef users { u"usertable"_s,
        { rowkey(), text(u"用户"_s, 255), text(u"密码"_s, 255), text(u"职务"_s, 255), text(u"权限"_s, 255) }, {} };
    TableDef cats { u"zllb"_s, { rowkey(), whole(u"zid"_s), text(u"资料类别"_s, 255) }, {} };
    TableDef entries { u"zlmc"_s, { rowkey(), whole(u"zid"_s), text(u"名称"_s, 255) }, {} };

    TableDef settings { u"销货单位"_s, { rowkey() }, {} };
    for (const auto& n : { u"中文名称"_s, u"中文简称"_s, u"英文名称"_s, u"公司地址"_s, u"公司电话"_s, u"公司传真"_s,
             u"公司网址"_s, u"公司邮箱"_s, u"手机"_s })
        settings.columns << text(n, 255);
    // Size 0: text without a length check.
    settings.columns << text(u"经营范围"_s, 0);
    for (const auto& n : { u"联系人"_s, u"月天格式"_s, u"默认格式"_s, u"自定格式"_s })
        settings.columns << text(n, 255);
    settings.columns << pic(u"公司图标"_s);
    for (const auto& n :
        { u"是否打印标志"_s, u"不显示单价"_s, u"是否追加"_s, u"标准主题"_s, u"是否删除"_s, u"是否按客户"_s })
        settings.columns << yesno(n);

    TableDef backup { u"bktime"_s, { rowkey(), text(u"bk_time"_s, 255), text(u"bk_path"_s, 255) }, {} };

    // This order is the order tables() returns and findTable searches.
    t << car << brand << photo << users << cats << entries << settings << backup;
    return t;
}

QVector<LayoutStep> buildSteps()
{
    QVector<LayoutStep> steps;

    // 2: the car's identity; the shop's contract terms; the option list of body colours.
    LayoutStep identity;
    // A step takes part in buildAt once the wanted version reaches `to`, and in stepsFrom(v) for
    // any v below it.
    identity.to = 2;
    const auto car = [&](const ColumnDef& c) { identity.columns.append({ u"cust_sp"_s, c }); };
    car(text(u"车牌号码"_s, 50));
    car(text(u"车架号"_s, 50));
    car(text(u"发动机号"_s, 50));
    car(date(u"初次登记日期"_s));
    car(date(u"年检到期"_s));
    car(date(u"交强险到期"_s));
    car(whole(u"表显里程"_s));
    car(text(u"车身颜色"_s, 50));
    identity.columns.append({ u"销货单位"_s, text(u"合同条款"_s, 0) });
    // A seed row: its table, the key column, the key value the NOT EXISTS check of
    // insertMissingSql looks for, then the column values.
    identity.rows.append({ u"zllb"_s, u"zid"_s, 3, { { u"zid"_s, 3 }, { u"资料类别"_s, u"车身颜色"_s } } });
    steps << identity;

    // 3: a small picture beside each photo, for the strip; photos stored before have
    // none until the program makes it.
    LayoutStep thumbs;
    thumbs.to = 3;
    thumbs.columns.append({ u"qctp"_s, pic(u"缩略图"_s) });
    steps << thumbs;

    return steps;
}

QVector<TableDef> buildAt(int version)
{
    QVector<TableDef> t = firstLayout();
    // The break relies on the steps being in ascending `to` order, as buildSteps appends them.
    for (const LayoutStep& step : layoutSteps()) {
        if (step.to > version)
            break;
        // Matched by exact table name, unlike findTable. A step naming an absent table adds
        // nothing.
        for (const auto& [table, column] : step.columns)
            for (TableDef& def : t)
                if (def.name == table)
                    def.columns << column;
        t << step.tables;
    }
    return t;
}

QString sqlType(const ColumnDef& c)
{
    const QString q = u'"' + c.name + u'"';
    switch (c.type) {
    case ColType::Text:
        // For example, text(名称, 100) gives TEXT COLLATE NOCASE CHECK (length("名称") <= 100), so
        // comparisons ignore case.
        return c.size > 0 ? u"TEXT COLLATE NOCASE CHECK (length(%1) <= %2)"_s.arg(q).arg(c.size)
                          : u"TEXT COLLATE NOCASE"_s;
    case ColType::Number:
        return u"REAL"_s;
    case ColType::Money:
        // INTEGER because toStored gives money as whole ten-thousandths.
        return u"INTEGER"_s;
    case ColType::DateTime:
        return u"TEXT"_s;
    case ColType::AutoNumber:
        return u"INTEGER PRIMARY KEY AUTOINCREMENT"_s;
    case ColType::Whole:
        return u"INTEGER"_s;
    case ColType::YesNo:
        // Matches toStored, which always gives 0 or 1 for YesNo.
        return u"INTEGER CHECK (%1 IN (0, 1))"_s.arg(q);
    case ColType::Picture:
        return u"BLOB"_s;
    case ColType::RowKey:
        // In SQLite an INTEGER PRIMARY KEY column is the rowid itself.
        return u"INTEGER PRIMARY KEY"_s;
    }
    return {};
}

} // namespace

// Case-insensitive; the first match wins.
const ColumnDef* TableDef::column(const QString& n) const
{
    for (const auto& c : columns)
        if (c.name.compare(n, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const QVector<TableDef>& tables()
{
    static const QVector<TableDef> all = buildAt(kSchemaVersion);
    return all;
}

const QVector<LayoutStep>& layoutSteps()
{
    static const QVector<LayoutStep> all = buildSteps();
    return all;
}

QVector<LayoutStep> stepsFrom(int from)
{
    QVector<LayoutStep> later;
    for (const LayoutStep& step : layoutSteps())
        if (step.to > from)
            later << step;
    return later;
}

QVector<TableDef> tablesAt(int version)
{
    // Any version at or above kSchemaVersion gets the cached current layout.
    return version >= kSchemaVersion ? tables() : buildAt(version);
}

// True when no later step adds the column or the whole table. At version 2, qctp's 缩略图 is added by
// step 3, so false. Names are compared exactly.
bool inLayout(int version, const QString& table, const QString& column)
{
    for (const LayoutStep& step : stepsFrom(version)) {
        for (const auto& [t, c] : step.columns)
            if (t == table && c.name == column)
                return false;
        for (const TableDef& t : step.tables)
            if (t.name == table)
                return false;
    }
    return true;
}

// One item per column of t, in t's order, so rows read from an older file line up with the current
// layout. Reading qctp at version 2 selects tpid, id, 图片, then NULL.
QString selectAtLayout(const TableDef& t, int version)
{
    QStringList read;
    for (const ColumnDef& c : t.columns)
        read << (c.type == ColType::RowKey          ? u"rowid"_s
                : inLayout(version, t.name, c.name) ? detail::quoted(c.name)
                                                    : u"NULL"_s);
    return u"SELECT "_s + read.join(u", "_s) + u" FROM "_s + detail::quoted(t.name);
}

// Seed rows of every step, whatever the version. insertMissingSql skips a row whose key is already
// present.
QVector<AddedRow> addedRows()
{
    QVector<AddedRow> rows;
    for (const LayoutStep& step : layoutSteps())
        rows << step.rows;
    return rows;
}

// Values get ?1 to ?n in their order, and the key ?n+1. The zllb seed row gives ?1, ?2 and key ?3,
// so the caller binds in that order.
QString insertMissingSql(const AddedRow& row)
{
    const auto mark = [](qsizetype i) -> QString { return u"?"_s + QString::number(i); };
    const auto quote = detail::quoted;
    QStringList names, marks;
    for (const auto& v : row.values) {
        names << quote(v.first);
        marks << mark(marks.size() + 1);
    }
    return u"INSERT INTO "_s + quote(row.table) + u" ("_s + names.join(u", "_s) + u") SELECT "_s + marks.join(u", "_s)
        + u" WHERE NOT EXISTS (SELECT 1 FROM "_s + quote(row.table) + u" WHERE "_s + quote(row.keyColumn) + u" = "_s
        + mark(names.size() + 1) + u')';
}

QString columnSql(const ColumnDef& c)
{
    return sqlType(c);
}

QString newerLayoutText(const QString& what, int version, int known)
{
    return u"%1的资料结构版本为 %2，是较新版本的程序建立或更新的；本程序只认识到版本 %3，不能使用它。"_s.arg(what)
        .arg(version)
        .arg(known);
}

const TableDef* findTable(const QString& name)
{
    for (const auto& t : tables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

QString createTableSql(const TableDef& table)
{
    QStringList cols;
    for (const auto& c : table.columns)
        cols << u'"' + c.name + u"\" "_s + sqlType(c);
    return u"CREATE TABLE \""_s + table.name + u"\" (\n  "_s + cols.join(u",\n  "_s) + u"\n)"_s;
}

// True only for strictly more than half: of the eight current tables, at least five must be
// present.
bool holdsMostTables(const std::function<bool(const TableDef&)>& present)
{
    qsizetype ours = 0;
    for (const auto& t : tables())
        ours += present(t) ? 1 : 0;
    return ours * 2 > tables().size();
}

} // namespace data
