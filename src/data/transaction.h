#pragma once
// A transaction that rolls back unless it was committed: statements run between
// its making and commit() change the database together or not at all. On a
// read-only database it does not start (isActive() false, lastError() says why).
#include <QString>

namespace data {

class Connection;

class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool isActive() const { return m_active; }
    bool commit();
    QString lastError() const { return m_error; }

private:
    Connection& m_connection;
    bool m_active = false;
    QString m_error;
};

} // namespace data
