#include "backupdialog.h"

#include "data/appdata.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

BackupDialog::BackupDialog(data::AppData& app, QWidget* parent)
    : QDialog(parent)
    , m_app(app)
{
    setObjectName(u"backupDialog"_s);
    setWindowTitle(u"数据备份"_s);
    resize(520, 300);
    auto* l = new QVBoxLayout(this);
    l->addWidget(new QLabel(u"程序关闭时会自动把数据库备份到“数据备份”文件夹中当天的文件夹里。"_s, this));
}

} // namespace admin
