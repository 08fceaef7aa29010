/*
 * Builds and runs the backup window. The constructor lays out the shared copy frame, adds the
 * keep-rule and second-place rows, and wires the buttons, spin boxes and F2. Every show refills
 * the window from the clock, the backup record and this computer's settings, making today's day
 * folder first. A copy runs inside backUp through backUpAndKeep, with the frame marked busy and a
 * progress bar fed by the copy, and isCopying turns away a second copy or a close while one runs.
 * Settings are written whenever a keep box or the second folder changes, and again just before
 * each copy.
 */
#include "backupdialog.h"

#include "backup.h"
#include "backupkeep.h"
#include "backupsettings.h"
#include "copyprogressbar.h"

#include "data/backuprecordstore.h"
#include "data/connection.h"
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
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace admin {

// m_now reads the wall clock unless setClock replaces it; refill and backUp both take the date and
// time from it.
BackupDialog::BackupDialog(
    data::Connection& connection, data::BackupRecordStore& record, const QString& programFolder, QWidget* parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_record(record)
    , m_programFolder(programFolder)
    , m_now([] { return QDateTime::currentDateTime(); })
{
    setObjectName(u"backupDialog"_s);
    setWindowTitle(u"数据备份"_s);
    setModal(true);
    buildUi();
    connect(m_chooseButton, &QToolButton::clicked, this, &BackupDialog::chooseFolder);
    connect(m_backupButton, &QPushButton::clicked, this, &BackupDialog::backUp);
    connect(m_closeButton, &QPushButton::clicked, this, &BackupDialog::reject);
    connect(m_secondChooseButton, &QToolButton::clicked, this, &BackupDialog::chooseSecondFolder);
    // A change in either spin box is saved at once; refill blocks these signals while it loads the
    // stored values, so loading does not write them straight back.
    connect(m_keepDaysBox, &QSpinBox::valueChanged, this, &BackupDialog::saveSettings);
    connect(m_keepMonthsBox, &QSpinBox::valueChanged, this, &BackupDialog::saveSettings);
    connect(m_secondFolderEdit, &QLineEdit::editingFinished, this, &BackupDialog::saveSettings);
    // F2 clicks the backup button rather than calling backUp itself, so it reaches backUp through
    // the same connection as a mouse click.
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, m_backupButton, &QPushButton::click);
}

void BackupDialog::buildUi()
{
    QFont f(u"新宋体"_s);
    f.setFamilies({ u"新宋体"_s, u"WenQuanYi Zen Hei"_s });
    f.setPixelSize(15);
    setFont(f);
    setFixedSize(374, 420);

    // The frame builds the path row, the buttons, the progress bar and the status bar; the dialog
    // keeps its own pointers to those widgets.
    m_frame = CopyWindowFrame::make(this,
        { u"folderEdit"_s, 319, QStyle::SP_DirOpenIcon, u"选择保存路径"_s, u"备份 F2"_s, u"backupButton"_s, 360 });
    m_folderEdit = m_frame.pathEdit;
    m_chooseButton = m_frame.chooseButton;
    m_backupButton = m_frame.actionButton;
    m_closeButton = m_frame.closeButton;
    m_progressBar = m_frame.progressBar;
    m_statusBar = m_frame.statusBar;
    m_lastTimeLabel = new QLabel(m_frame.panel);
    m_lastTimeLabel->setObjectName(u"lastTimeLabel"_s);
    m_lastFolderBox = new QPlainTextEdit(m_frame.panel);
    m_lastFolderBox->setObjectName(u"lastFolderBox"_s);
    m_lastFolderBox->setReadOnly(true);
    m_lastFolderBox->setFixedSize(241, 45);

    auto* grid = new QGridLayout(m_frame.panel);
    grid->setContentsMargins(6, 8, 6, 4);
    grid->setVerticalSpacing(6);
    grid->addWidget(new QLabel(u"上次备份时间："_s, m_frame.panel), 0, 0);
    grid->addWidget(m_lastTimeLabel, 0, 1, 1, 2);
    grid->addWidget(new QLabel(u"上次保存路径："_s, m_frame.panel), 1, 0, Qt::AlignTop);
    grid->addWidget(m_lastFolderBox, 1, 1, 1, 2);
    grid->addWidget(new QLabel(u"数据备份保存路径:"_s, m_frame.panel), 2, 0, 1, 3);
    grid->addLayout(m_frame.pathRow, 3, 0, 1, 3);

    // How many copies stay, and the second place: settings of this computer.
    const auto spin = [this](const QString& name, int minimum, int maximum) {
        auto* box = new QSpinBox(m_frame.panel);
        box->setObjectName(name);
        box->setRange(minimum, maximum);
        box->setFixedWidth(64);
        return box;
    };
    // At least one day always stays, while months may be 0; with days 1 and months 0, keptDays
    // keeps today and the last copy of each year only.
    m_keepDaysBox = spin(u"keepDaysBox"_s, 1, 3650);
    m_keepMonthsBox = spin(u"keepMonthsBox"_s, 0, 1200);
    const auto line = [this](const QString& before, QSpinBox* box, const QString& after) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(before, m_frame.panel);
        label->setBuddy(box);
        // The accessible name reads the text on both sides of the box with N standing for the
        // number.
        box->setAccessibleName(before + u" N "_s + after);
        row->addWidget(label);
        row->addWidget(box);
        row->addWidget(new QLabel(after, m_frame.panel), 1);
        return row;
    };
    grid->addLayout(line(u"保留最近"_s, m_keepDaysBox, u"天的每一份备份，"_s), 4, 0, 1, 3);
    grid->addLayout(line(u"以及最近"_s, m_keepMonthsBox, u"个月每月的最后一份；"_s), 5, 0, 1, 3);
    grid->addWidget(new QLabel(u"更早的每年保留最后一份。"_s, m_frame.panel), 6, 0, 1, 3);
    m_keptLabel = new QLabel(m_frame.panel);
    m_keptLabel->setObjectName(u"keptLabel"_s);
    m_keptLabel->setWordWrap(true);
    // Two lines are reserved so the layout does not jump when keptText wraps.
    m_keptLabel->setMinimumHeight(m_keptLabel->fontMetrics().lineSpacing() * 2);
    grid->addWidget(m_keptLabel, 7, 0, 1, 3);

    auto* secondLabel = new QLabel(u"第二备份位置（移动硬盘或网络文件夹）:"_s, m_frame.panel);
    grid->addWidget(secondLabel, 8, 0, 1, 3);
    m_secondFolderEdit = new QLineEdit(m_frame.panel);
    m_secondFolderEdit->setObjectName(u"secondFolderEdit"_s);
    m_secondFolderEdit->setFixedWidth(319);
    m_secondFolderEdit->setPlaceholderText(u"不复制到第二个位置"_s);
    secondLabel->setBuddy(m_secondFolderEdit);
    m_secondChooseButton = new QToolButton(m_frame.panel);
    m_secondChooseButton->setObjectName(u"secondChooseButton"_s);
    m_secondChooseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_secondChooseButton->setToolTip(u"选择第二备份位置"_s);
    m_secondChooseButton->setAccessibleName(u"选择第二备份位置"_s);
    auto* secondRow = new QHBoxLayout;
    secondRow->addWidget(m_secondFolderEdit);
    secondRow->addWidget(m_secondChooseButton);
    secondRow->addStretch(1);
    grid->addLayout(secondRow, 9, 0, 1, 3);

    grid->addLayout(m_frame.buttonRow, 10, 0, 1, 3);
    grid->addWidget(m_progressBar, 11, 0, 1, 3, Qt::AlignHCenter);
    grid->setColumnStretch(2, 1);
}

void BackupDialog::showEvent(QShowEvent* e)
{
    refill();
    QDialog::showEvent(e);
}

// Today's folder is made and proposed at every show: after midnight it is the new day's.
void BackupDialog::refill()
{
    const QString folder = dayFolder(m_programFolder, m_now().date());
    makeDayFolder(folder); // a folder that cannot be made shows when the copy fails
    m_folderEdit->setText(QDir::toNativeSeparators(folder));
    // Each field replaces its label only when it is non-empty; with no record, or an empty field,
    // the widget keeps the text it had before.
    if (const auto last = m_record.last()) {
        if (!last->time.isEmpty())
            m_lastTimeLabel->setText(backupTimeText(last->time));
        if (!last->folder.isEmpty())
            m_lastFolderBox->setPlainText(last->folder);
    }
    // The bar goes back to 0 of 100 at each show, so a finished bar from the last copy is not left
    // showing.
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    const KeepRule rule = settings::keepRule();
    // The blockers stop setValue from firing valueChanged, which would call saveSettings halfway
    // through loading, with one box new and the other old.
    const QSignalBlocker days(m_keepDaysBox), months(m_keepMonthsBox);
    m_keepDaysBox->setValue(rule.days);
    m_keepMonthsBox->setValue(rule.months);
    m_secondFolderEdit->setText(QDir::toNativeSeparators(settings::secondFolder()));
    showKept();
}

void BackupDialog::showKept()
{
    m_keptLabel->setText(keptText(backupRoot(m_programFolder)));
}

void BackupDialog::saveSettings()
{
    settings::setKeepRule({ m_keepDaysBox->value(), m_keepMonthsBox->value() });
    // The text is trimmed and stored with forward slashes; an empty box stores an empty folder,
    // which the placeholder shows as no copy to a second place.
    settings::setSecondFolder(QDir::fromNativeSeparators(m_secondFolderEdit->text().trimmed()));
}

void BackupDialog::chooseSecondFolder()
{
    const QString chosen = ui::dialogs().getExistingDirectory(this, u"选择第二备份位置"_s, m_secondFolderEdit->text());
    // Cancel gives an empty name, and the box and settings are left as they were.
    if (chosen.isEmpty())
        return;
    m_secondFolderEdit->setText(QDir::toNativeSeparators(chosen));
    saveSettings();
}

void BackupDialog::chooseFolder()
{
    const QString chosen = ui::dialogs().getExistingDirectory(this, u"选择保存路径"_s, m_folderEdit->text());
    // Unlike chooseSecondFolder, this writes the empty answer from Cancel into the box, and backUp
    // then refuses the empty path.
    m_folderEdit->setText(QDir::toNativeSeparators(chosen));
}

bool BackupDialog::backUp()
{
    // A copy already under way is refused silently: this returns false with no message.
    if (isCopying())
        return false;
    const QString folder = QDir::fromNativeSeparators(m_folderEdit->text());
    if (folder.isEmpty()) {
        ui::warn(this, u"信息"_s, u"数据备份保存路径不能为空!"_s);
        return false;
    }
    // The progress object drives the dialog's bar and status bar and lives only for this call.
    CopyProgressBar progress(m_progressBar, m_statusBar);
    m_frame.setBusy(true);
    // This saves again before the copy, so a second folder typed but never confirmed with
    // editingFinished is stored as well.
    saveSettings();
    // WhenUnchanged::Copy makes a copy even when the data matches the last copy, because the user
    // asked for one.
    const auto run
        = backUpAndKeep(m_connection, m_record, m_programFolder, folder, m_now(), WhenUnchanged::Copy, &progress);
    m_frame.setBusy(false);
    // The count and size of the kept copies are refreshed after success and failure alike.
    showKept();
    if (!run.ok) {
        progress.clear();
        ui::showError(this, u"数据备份失败！\n"_s + run.error);
        return false;
    }
    progress.finish();
    ui::dialogs().message(this, u"信息"_s, u"数据备份完毕!"_s, ui::Icon::None);
    // A notice about the second place or about copies that could not be removed follows the
    // success message; it is never shown after a failure.
    if (!run.notice.isEmpty())
        ui::warn(this, u"信息"_s, run.notice);
    return true;
}

void BackupDialog::reject()
{
    // Escape, the close button and the title bar's close all do nothing while a copy runs.
    if (!isCopying())
        QDialog::reject();
}

} // namespace admin
