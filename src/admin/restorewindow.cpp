/*
 * A window that restores a chosen backup file over the live database. Each time it is shown,
 * refill() takes the last backup time and a default file path from the app's backup record, and
 * the user may pick another file. restore() asks for confirmation and stores or drops pending
 * edits. It then runs restoreDatabase() on this thread with a CopyProgressBar, with the buttons
 * disabled meanwhile. While isCopying() is true, the close button, Esc and the window's close do
 * nothing.
 */
#include "restorewindow.h"

#include "backup.h"
#include "copyprogressbar.h"

#include "data/appdata.h"
#include "data/connection.h"
#include "ui/dialogs.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

RestoreWindow::RestoreWindow(data::AppData& app, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_app(app)
    , m_now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"restoreWindow"_s);
    setWindowTitle(u"数据恢复"_s);
    buildUi();
    connect(m_chooseButton, &QToolButton::clicked, this, &RestoreWindow::chooseFile);
    connect(m_restoreButton, &QPushButton::clicked, this, &RestoreWindow::restore);
    connect(m_closeButton, &QPushButton::clicked, this, &RestoreWindow::closeWindow);
    // F2 and Esc click the buttons, and a disabled button ignores click(), so neither key acts
    // during a restore.
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, m_restoreButton, &QPushButton::click);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, m_closeButton, &QPushButton::click);
}

void RestoreWindow::buildUi()
{
    QFont f(u"宋体"_s);
    f.setFamilies({ u"宋体"_s, u"WenQuanYi Zen Hei"_s });
    f.setPixelSize(15);
    setFont(f);
    setFixedSize(364, 240);

    // Path box 305 wide with the open-file icon, and a progress bar 352 wide in the 364-wide
    // window.
    m_frame = CopyWindowFrame::make(this,
        { u"fileEdit"_s, 305, QStyle::SP_DialogOpenButton, u"选择备份文件"_s, u"恢复 F2"_s, u"restoreButton"_s, 352 });
    m_fileEdit = m_frame.pathEdit;
    m_chooseButton = m_frame.chooseButton;
    m_restoreButton = m_frame.actionButton;
    m_closeButton = m_frame.closeButton;
    m_progressBar = m_frame.progressBar;
    m_statusBar = m_frame.statusBar;
    m_lastTimeLabel = new QLabel(m_frame.panel);
    m_lastTimeLabel->setObjectName(u"lastTimeLabel"_s);

    auto* grid = new QGridLayout(m_frame.panel);
    grid->setContentsMargins(6, 12, 6, 4);
    grid->setVerticalSpacing(10);
    grid->addWidget(new QLabel(u"上次备份时间："_s, m_frame.panel), 0, 0);
    grid->addWidget(m_lastTimeLabel, 0, 1);
    grid->addWidget(new QLabel(u"数据保存路径："_s, m_frame.panel), 1, 0, 1, 2);
    grid->addLayout(m_frame.pathRow, 2, 0, 1, 2);
    grid->addLayout(m_frame.buttonRow, 3, 0, 1, 2);
    grid->addWidget(m_progressBar, 4, 0, 1, 2, Qt::AlignHCenter);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
}

void RestoreWindow::showEvent(QShowEvent* e)
{
    refill();
    QWidget::showEvent(e);
}

// A file chosen earlier stays when the record has nothing to offer.
void RestoreWindow::refill()
{
    // Each field is set only when the record holds it. The path is the record's folder joined with
    // the database's file name, in native separators.
    if (const auto last = m_app.backupRecord().last()) {
        if (!last->time.isEmpty())
            m_lastTimeLabel->setText(backupTimeText(last->time));
        if (!last->folder.isEmpty())
            m_fileEdit->setText(QDir::toNativeSeparators(
                QDir(QDir::fromNativeSeparators(last->folder)).filePath(data::Connection::fileName())));
    }
}

void RestoreWindow::chooseFile()
{
    const QString current = QDir::fromNativeSeparators(m_fileEdit->text());
    // The chooser opens in the current file's folder, or in the program folder when the box is
    // empty.
    const QString start = current.isEmpty() ? m_app.programFolder() : QFileInfo(current).absolutePath();
    const QString chosen = ui::dialogs().getOpenFileName(this, QString(), start);
    m_fileEdit->setText(QDir::toNativeSeparators(chosen));
}

bool RestoreWindow::restore()
{
    // A second call during a restore, from F2 say, returns at once.
    if (isCopying())
        return false;
    const QString source = QDir::fromNativeSeparators(m_fileEdit->text());
    if (source.isEmpty()) {
        ui::warn(this, u"提示信息"_s, u"数据保存路径不能为空!"_s);
        return false;
    }
    if (!ui::dialogs().ask(this, u"提示信息"_s, u"您是否确定恢复备份资料吗?"_s, ui::Icon::Warning))
        return false;
    // What is being typed elsewhere is stored first, or dropped only when the user says so.
    QString error;
    // Pending edits are stored before the file is replaced. If that fails, the restore goes on
    // only when the user agrees to drop them.
    if (!m_app.storePendingEdits(&error)) {
        ui::showError(this, error);
        if (!ui::dialogs().ask(this, u"信息"_s, u"有修改没有保存成功。仍然要恢复吗？（这些修改将会丢失）"_s))
            return false;
        m_app.cancelPendingEdits();
    }

    // The buttons are disabled around the copy and enabled again on both outcomes. progress lives
    // only for this call.
    m_frame.setBusy(true);
    CopyProgressBar progress(m_progressBar, m_statusBar);
    QString keptAt;
    const bool ok = restoreDatabase(m_app, source, m_now(), &error, &keptAt, &progress);
    m_frame.setBusy(false);
    if (!ok) {
        // On failure the bar is emptied and the error shown, and restored() is not sent.
        progress.clear();
        ui::showError(this, error);
        return false;
    }
    progress.finish();
    ui::dialogs().message(this, u"信息"_s, restoredText(keptAt), ui::Icon::None);
    // Sent after the message box closes, so the user reads where the old data is kept before the
    // windows move to the restored data.
    emit restored(keptAt);
    return true;
}

QString RestoreWindow::restoredText(const QString& keptAt)
{
    return u"数据恢复完毕。原来的数据保存在 %1，请重新登录。"_s.arg(QDir::toNativeSeparators(keptAt));
}

void RestoreWindow::closeWindow()
{
    // Hides rather than closes, so the next show reuses the window and refills it.
    if (!isCopying())
        hide();
}

void RestoreWindow::closeEvent(QCloseEvent* e)
{
    // A close during a copy is ignored, just as the close button is.
    if (isCopying())
        e->ignore();
    else
        QWidget::closeEvent(e);
}

} // namespace admin
