#include "transaction.h"

#include "connection.h"

using namespace Qt::StringLiterals;

namespace data {

Transaction::Transaction(Connection& connection)
    : m_connection(connection)
{
    // A read-only database takes no changes: refused before anything starts.
    if (m_connection.isReadOnly()) {
        m_error = m_connection.readOnlyText();
        return;
    }
    m_active = m_connection.exec(u"BEGIN"_s);
    if (!m_active)
        m_error = m_connection.lastError();
}

Transaction::~Transaction()
{
    if (m_active)
        m_connection.exec(u"ROLLBACK"_s);
}

bool Transaction::commit()
{
    if (!m_active)
        return false;
    if (!m_connection.exec(u"COMMIT"_s)) {
        m_error = m_connection.lastError();
        return false; // still active: the destructor rolls back
    }
    m_active = false;
    return true;
}

} // namespace data
