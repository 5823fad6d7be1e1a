#pragma once
#include <QString>
#include <stdexcept>

namespace kv {

// The program's own failure: carries a message a user can act on. Raised where a fault is found
// and caught only at a handler boundary (kv::guarded), which shows it in the standard error box.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

} // namespace kv
