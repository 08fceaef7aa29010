#include "appdata.h"

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace data {

AppData::AppData(const QString& folder, QObject* parent)
    : QObject(parent)
    , programFolder(folder.endsWith(u'/') ? folder : folder + u'/')
    , userqry(&cnn, this)
    , xhqry(&cnn, this)
    , sele_qry(&cnn, this)
    , seledt_qry(&cnn, this)
    , skhqry(&cnn, this)
    , shpqry(&cnn, this)
    , sjsrqry(&cnn, this)
    , sywqry(&cnn, this)
    , q2(&cnn, this)
{
    userqry.setSql({ u"select * from usertable"_s });
    xhqry.setSql({ u"select  * from 销货单位 order by 中文简称"_s });
    sele_qry.setSql({ u"select * from cust order by 客户名称"_s });
    skhqry.setSql({ u"select distinct 客户名称 from cust_sp order by 客户名称"_s });
    shpqry.setSql({ u"select distinct 名称 from cust_sp order by 名称"_s });
    sjsrqry.setSql({ u"select distinct 介绍人 from cust_sp"_s });
    sywqry.setSql({ u"select distinct 业务员 from cust_sp order by 业务员"_s });
}

QString AppData::signedInRight()
{
    if (!signedIn || signedInUser == 0 || !cnn.handle())
        return {};
    sqlite3_stmt* st = nullptr;
    QString right;
    if (sqlite3_prepare_v2(cnn.handle(), "select 权限 from usertable where rowid = ?", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, signedInUser);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT)
            right = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    return right;
}

} // namespace data
