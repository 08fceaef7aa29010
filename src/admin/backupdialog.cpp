#include "backupdialog.h"

#include "backup.h"
#include "copyprogressbar.h"

#include "data/appdata.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

BackupDialog::BackupDialog(data::AppData& app, QWidget* parent)
    : QDialog(parent)
    , m_app(app)
    , m_now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"backupDialog"_s);
    setWindowTitle(u"数据备份"_s);
    setModal(true);
    buildUi();
    connect(m_chooseButton, &QToolButton::clicked, this, &BackupDialog::chooseFolder);
    connect(m_backupButton, &QPushButton::clicked, this, &BackupDialog::backUp);
    connect(m_closeButton, &QPushButton::clicked, this, &BackupDialog::reject);
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, m_backupButton, &QPushButton::click);
}

void BackupDialog::buildUi()
{
    QFont f(u"新宋体"_s);
    f.setFamilies({ u"新宋体"_s, u"WenQuanYi Zen Hei"_s });
    f.setPixelSize(15);
    setFont(f);
    setFixedSize(374, 230);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);

    m_lastTimeLabel = new QLabel(panel);
    m_lastTimeLabel->setObjectName(u"lastTimeLabel"_s);
    m_lastFolderBox = new QPlainTextEdit(panel);
    m_lastFolderBox->setObjectName(u"lastFolderBox"_s);
    m_lastFolderBox->setReadOnly(true);
    m_lastFolderBox->setFixedSize(241, 45);
    m_folderEdit = new QLineEdit(panel);
    m_folderEdit->setObjectName(u"folderEdit"_s);
    m_folderEdit->setReadOnly(true);
    m_folderEdit->setFixedWidth(319);
    m_chooseButton = new QToolButton(panel);
    m_chooseButton->setObjectName(u"chooseButton"_s);
    m_chooseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_chooseButton->setToolTip(u"选择保存路径"_s);
    m_chooseButton->setAutoRaise(true);
    m_chooseButton->setCursor(Qt::PointingHandCursor);
    const auto button = [panel](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, panel);
        b->setObjectName(name);
        b->setFixedSize(90, 27);
        b->setCursor(Qt::PointingHandCursor);
        b->setAutoDefault(false);
        return b;
    };
    m_backupButton = button(u"备份 F2"_s, u"backupButton"_s);
    m_closeButton = button(u"关闭 Esc"_s, u"closeButton"_s);
    m_progressBar = new QProgressBar(panel);
    m_progressBar->setObjectName(u"progressBar"_s);
    m_progressBar->setFixedWidth(360);
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 8, 6, 4);
    grid->setVerticalSpacing(6);
    grid->addWidget(new QLabel(u"上次备份时间："_s, panel), 0, 0);
    grid->addWidget(m_lastTimeLabel, 0, 1, 1, 2);
    grid->addWidget(new QLabel(u"上次保存路径："_s, panel), 1, 0, Qt::AlignTop);
    grid->addWidget(m_lastFolderBox, 1, 1, 1, 2);
    grid->addWidget(new QLabel(u"数据备份保存路径:"_s, panel), 2, 0, 1, 3);
    auto* folderRow = new QHBoxLayout;
    folderRow->setSpacing(2);
    folderRow->addWidget(m_folderEdit);
    folderRow->addWidget(m_chooseButton);
    folderRow->addStretch(1);
    grid->addLayout(folderRow, 3, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_backupButton);
    buttons->addSpacing(30);
    buttons->addWidget(m_closeButton);
    buttons->addStretch(1);
    grid->addLayout(buttons, 4, 0, 1, 3);
    grid->addWidget(m_progressBar, 5, 0, 1, 3, Qt::AlignHCenter);
    grid->setColumnStretch(2, 1);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(u"statusBar"_s);
    m_statusBar->setSizeGripEnabled(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(panel, 1);
    outer->addWidget(m_statusBar);
}

void BackupDialog::showEvent(QShowEvent* e)
{
    refill();
    QDialog::showEvent(e);
}

// Today's folder is made and proposed at every show: after midnight it is the new day's.
void BackupDialog::refill()
{
    const QString folder = dayFolder(m_app.programFolder(), m_now().date());
    makeDayFolder(folder); // a folder that cannot be made shows when the copy fails
    m_folderEdit->setText(QDir::toNativeSeparators(folder));
    if (const auto last = m_app.backupRecord().last()) {
        if (!last->time.isEmpty())
            m_lastTimeLabel->setText(backupTimeText(last->time));
        if (!last->folder.isEmpty())
            m_lastFolderBox->setPlainText(last->folder);
    }
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
}

void BackupDialog::chooseFolder()
{
    const QString chosen = ui::dialogs().getExistingDirectory(this, u"选择保存路径"_s, m_folderEdit->text());
    m_folderEdit->setText(QDir::toNativeSeparators(chosen));
}

bool BackupDialog::backUp()
{
    if (isCopying())
        return false;
    const QString folder = QDir::fromNativeSeparators(m_folderEdit->text());
    if (folder.isEmpty()) {
        ui::warn(this, u"信息"_s, u"数据备份保存路径不能为空!"_s);
        return false;
    }
    QString error;
    CopyProgressBar progress(m_progressBar, m_statusBar);
    for (QWidget* w : std::initializer_list<QWidget*> { m_backupButton, m_closeButton, m_chooseButton })
        w->setEnabled(false);
    const bool ok = admin::backUp(m_app.connection(), m_app.backupRecord(), m_now(), folder, &error, &progress);
    for (QWidget* w : std::initializer_list<QWidget*> { m_backupButton, m_closeButton, m_chooseButton })
        w->setEnabled(true);
    if (!ok) {
        m_progressBar->setRange(0, 100);
        m_progressBar->setValue(0);
        m_statusBar->clearMessage();
        ui::showError(this, u"数据备份失败！\n"_s + error);
        return false;
    }
    progress.finish();
    ui::dialogs().message(this, u"信息"_s, u"数据备份完毕!"_s, ui::Icon::None);
    return true;
}

void BackupDialog::reject()
{
    if (!isCopying())
        QDialog::reject();
}

} // namespace admin
