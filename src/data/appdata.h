#pragma once
// The program's data: the one connection (on trfp.mdb of the folder of the data,
// or on the database server trfp.conf there names), the car list dataset that
// several windows share, the stores, and who signed in. The program object makes
// it before any window and drops it after the last one. The folder of the data is
// the program's own for a portable copy, the user's data folder for an installed
// one, or the one given with --data.
#include "backuprecordstore.h"
#include "brandstore.h"
#include "connection.h"
#include "optionliststore.h"
#include "photostore.h"
#include "query.h"
#include "settingsstore.h"
#include "userstore.h"

#include <QObject>
#include <functional>

namespace data {

class AppData : public QObject {
    Q_OBJECT
public:
    // Opens nothing yet. `programFolder`: the folder of the data.
    explicit AppData(const QString& programFolder, QObject* parent = nullptr);

    // Opens (or on the first start creates) trfp.mdb of the folder of the data. Passwords
    // still kept in plain text (older files) are replaced by their hashes at once.
    Connection::Result openDatabase();
    // Statements go to `server` in place of trfp.mdb: a database server the caller
    // opened and whose tables it made or checked. Passwords in plain text are hashed
    // as for a file.
    void useServer(std::unique_ptr<Engine> server);
    bool onServer() const { return m_onServer; }
    bool isReady() const { return m_connection.isOpen(); }
    // Closes every dataset and the file, runs `whileClosed` (a restore puts another
    // file in place then), opens the file again and reopens the datasets that were
    // open. False with the reason when `whileClosed` fails (the file is reopened all
    // the same) or the file cannot be opened again. On a server the connection stays
    // open: only the datasets are closed and read again.
    bool reopenDatabase(QString* error, const std::function<bool(QString*)>& whileClosed = {});
    // Puts the data of `file` (a trfp.mdb of this program) in place of the data in
    // use, the data as it is now kept at `safetyCopy` first (Connection::restoreFrom),
    // and reads everything again. The backup record tells of the copies on this disk,
    // which a restore leaves as they are: it is carried over, not taken from the file.
    bool restoreFrom(const QString& file, const QString& safetyCopy, CopyProgress* progress, QString* error);
    // Stores the changes every dataset still holds; false with the first reason
    // when one cannot be stored (that one keeps its changes).
    bool storePendingEdits(QString* error);
    // Drops the changes every dataset still holds.
    void cancelPendingEdits();

    // The folder of the data (trfp.mdb, trfp.conf, 数据备份, 导出); ends in a separator.
    QString programFolder() const { return m_programFolder; }
    Connection& connection() { return m_connection; }

    // The car list; its current row is the current car of the whole program.
    Query& cars() { return m_cars; }

    UserStore& users() { return m_users; }
    SettingsStore& settings() { return m_settings; }
    BrandStore& brands() { return m_brands; }
    OptionListStore& optionLists() { return m_optionLists; }
    PhotoStore& photos() { return m_photos; }
    BackupRecordStore& backupRecord() { return m_backupRecord; }

    // The account that signed in; rights are read from that record, fresh.
    void signIn(qint64 userKey);
    bool isSignedIn() const { return m_signedIn; }
    qint64 signedInUser() const { return m_signedInUser; }
    // The right (权限) of the signed-in user; empty when that record is gone.
    QString signedInRight();

private:
    QString m_programFolder;
    Connection m_connection;
    Query m_cars;
    UserStore m_users;
    SettingsStore m_settings;
    BrandStore m_brands;
    OptionListStore m_optionLists;
    PhotoStore m_photos;
    BackupRecordStore m_backupRecord;
    qint64 m_signedInUser = 0;
    bool m_signedIn = false;
    bool m_onServer = false;
};

} // namespace data
