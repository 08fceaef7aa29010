#pragma once
// Databases of the first layout, made the way the program made them before its
// layouts were numbered: the tables and columns below are frozen (they must not
// follow later changes of data::tables()); the column types are the program's own.
// A file gets user_version 1, a server "_schema" version 2 with its row-version
// trigger and change notes.
#include "data/schema.h"
#include "pg/server.h"
#include "pg/serverschema.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <sqlite3.h>
#include <utility>

namespace testing {

inline const QVector<std::pair<QString, QStringList>>& firstLayoutColumns()
{
    using namespace Qt::StringLiterals;
    static const QVector<std::pair<QString, QStringList>> all {
        { u"cust_sp"_s,
            { u"id"_s, u"汽车状态"_s, u"客户名称"_s, u"名称"_s, u"购车日期"_s, u"购车价格"_s, u"购车欠款"_s,
                u"车主名称"_s, u"车主身份证号"_s, u"车主手机"_s, u"车主电话"_s, u"车主邮箱"_s, u"车主QQ"_s,
                u"车主地址"_s, u"汽车备注"_s, u"介绍人"_s, u"中介手机"_s, u"介绍费"_s, u"漆面费用1"_s, u"漆面费用2"_s,
                u"漆面费用3"_s, u"漆面费用4"_s, u"内饰费用1"_s, u"内饰费用2"_s, u"内饰费用3"_s, u"内饰费用4"_s,
                u"抛光费用"_s, u"过户费用"_s, u"上牌费用"_s, u"迁出费用"_s, u"配件1"_s, u"配件2"_s, u"配件3"_s,
                u"配件4"_s, u"配件5"_s, u"配件6"_s, u"配件7"_s, u"配件8"_s, u"配件费用1"_s, u"配件费用2"_s,
                u"配件费用3"_s, u"配件费用4"_s, u"配件费用5"_s, u"配件费用6"_s, u"配件费用7"_s, u"配件费用8"_s,
                u"业务员"_s, u"业务提成"_s, u"其它总费用"_s, u"卖出日期"_s, u"卖出价格"_s, u"客户欠款"_s, u"利润"_s,
                u"客户名称1"_s, u"客户身份证号"_s, u"客户手机"_s, u"客户电话"_s, u"客户邮箱"_s, u"客户QQ"_s,
                u"客户地址"_s, u"客户备注"_s, u"商品编号"_s, u"规格型号"_s, u"产地"_s, u"单位"_s, u"类别"_s, u"条码"_s,
                u"散数单位"_s, u"采购单号"_s, u"备注"_s, u"数量"_s, u"折扣"_s, u"散数"_s, u"税率"_s, u"含税单价"_s,
                u"单位数量"_s, u"售价"_s, u"金额"_s, u"散数单价"_s, u"税额"_s, u"图片"_s } },
        { u"cust"_s,
            { u"psid"_s, u"FatherId"_s, u"客户名称"_s, u"送货地址"_s, u"联系电话"_s, u"客户编号"_s, u"订单号码"_s,
                u"联系人"_s, u"手机"_s, u"送货车牌"_s, u"开票方式"_s, u"发货方式"_s, u"收款方式"_s, u"业务员"_s,
                u"已收金额"_s, u"欠款金额"_s, u"备注"_s } },
        { u"qctp"_s, { u"tpid"_s, u"id"_s, u"图片"_s } },
        { u"usertable"_s, { u"_rowkey"_s, u"用户"_s, u"密码"_s, u"职务"_s, u"权限"_s } },
        { u"zllb"_s, { u"_rowkey"_s, u"zid"_s, u"资料类别"_s } },
        { u"zlmc"_s, { u"_rowkey"_s, u"zid"_s, u"名称"_s } },
        { u"销货单位"_s,
            { u"_rowkey"_s, u"中文名称"_s, u"中文简称"_s, u"英文名称"_s, u"公司地址"_s, u"公司电话"_s, u"公司传真"_s,
                u"公司网址"_s, u"公司邮箱"_s, u"手机"_s, u"经营范围"_s, u"联系人"_s, u"月天格式"_s, u"默认格式"_s,
                u"自定格式"_s, u"公司图标"_s, u"是否打印标志"_s, u"不显示单价"_s, u"是否追加"_s, u"标准主题"_s,
                u"是否删除"_s, u"是否按客户"_s } },
        { u"bktime"_s, { u"_rowkey"_s, u"bk_time"_s, u"bk_path"_s } },
    };
    return all;
}

// The first layout's tables, each column typed as the program types it.
inline QVector<data::TableDef> firstLayoutTables()
{
    QVector<data::TableDef> out;
    for (const auto& [name, columns] : firstLayoutColumns()) {
        const data::TableDef* now = data::findTable(name);
        if (!now)
            qFatal("table %s is gone", qPrintable(name));
        data::TableDef t { now->name, {}, now->indexes };
        for (const QString& c : columns) {
            const data::ColumnDef* def = now->column(c);
            if (!def)
                qFatal("column %s.%s is gone", qPrintable(name), qPrintable(c));
            t.columns << *def;
        }
        out << t;
    }
    return out;
}

// The first rows a new database of the first layout had.
inline QStringList firstLayoutRows()
{
    using namespace Qt::StringLiterals;
    return { u"INSERT INTO zllb (zid, 资料类别) VALUES (1, '业务员')"_s,
        u"INSERT INTO zllb (zid, 资料类别) VALUES (2, '配件')"_s,
        u"INSERT INTO usertable (用户, 密码, 职务, 权限) VALUES ('Admin', NULL, NULL, '管理')"_s };
}

// A trfp.mdb of the first layout at `path` (replaced when there), with the first
// rows and then `more` statements. Fatal on failure.
inline void makeFirstLayoutFile(const QString& path, const QStringList& more = {})
{
    using namespace Qt::StringLiterals;
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        qFatal("cannot make %s", qPrintable(path));
    QStringList sql { u"BEGIN"_s };
    for (const auto& t : firstLayoutTables())
        sql << data::createTableSql(t) << t.indexes;
    sql << firstLayoutRows() << more << u"PRAGMA user_version = 1"_s << u"COMMIT"_s;
    for (const QString& s : sql) {
        char* error = nullptr;
        if (sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
            qFatal("%s: %s", qPrintable(s), error);
    }
    sqlite3_close(db);
}

// Makes the first layout on an empty server database (server layout 2), with the
// first rows and then `more` statements. Fatal on failure.
inline void makeFirstLayoutServer(pg::Server& s, const QStringList& more = {})
{
    using namespace Qt::StringLiterals;
    QStringList sql { u"BEGIN"_s,
        u"CREATE COLLATION IF NOT EXISTS pinyin (provider = icu, locale = 'zh-u-co-pinyin')"_s,
        u"CREATE OR REPLACE FUNCTION \"_next_rowversion\"() RETURNS trigger LANGUAGE plpgsql AS $$\n"
        u"BEGIN\n  NEW.\"_rowversion\" := OLD.\"_rowversion\" + 1;\n  RETURN NEW;\nEND\n$$"_s };
    for (const auto& t : firstLayoutTables())
        sql << pg::createTableSql(t) << t.indexes << pg::rowVersionTriggerSql(t);
    sql << u"CREATE TABLE \"_schema\" (version integer NOT NULL)"_s << pg::changeNoteSql()
        << u"INSERT INTO \"_schema\" (version) VALUES (2)"_s << firstLayoutRows() << more << u"COMMIT"_s;
    for (const QString& statement : sql)
        if (!s.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(s.lastError()));
}

} // namespace testing
